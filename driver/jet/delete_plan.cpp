/*
 * Builds the plan of a delete and stages such a plan as one unit: the references go to Null in
 * every table first, and only then do the rows go.
 */
#include "delete_plan.h"

#include "delete_planner.h"
#include "error.h"
#include "row_delete.h"

namespace liteaccess::jet {

std::vector<TableDeletes> planDeletes(const Database &database, const std::string &name,
                                      const TableDef &table, const std::vector<RowId> &rows)
{
    return DeletePlanner(database).run(name, table, rows);
}

void stageDeletes(PageFile &file, const std::vector<TableDeletes> &plan)
{
    // Taken before the first change, so that a failure midway brings back whatever was staged when
    // the call began.
    const PageChanges before = file.staged();
    try {
        for (const TableDeletes &deletes : plan) {
            try {
                stageRowNulls(file, deletes.table, deletes.nulls);
            } catch (const JetError &error) {
                throw JetError(error.kind(),
                               "The references of rows of table '" + deletes.name
                                   + "' cannot be set to Null: " + error.what());
            }
        }
        for (const TableDeletes &deletes : plan)
            stageRowDeletes(file, deletes.table, deletes.rows);
    } catch (...) {
        file.restoreStaged(before);
        throw;
    }
}

} // namespace liteaccess::jet
