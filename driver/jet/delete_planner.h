#pragma once

#include "delete_plan.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The planner behind planDeletes (delete_plan.h): it walks from the rows a delete names to every
// row that relationships and complex columns take with them (delete_planner.cpp), then refuses
// the plan when a row it leaves would refer to one it deletes (delete_check.cpp).

namespace liteaccess::jet {

class DeletePlanner {
public:
    explicit DeletePlanner(const Database &database);

    // The plan of deleting `rows` of `table`, as planDeletes promises it.
    std::vector<TableDeletes> run(const std::string &name, const TableDef &table,
                                  const std::vector<RowId> &rows);

private:
    // A table of the plan: its rows to delete, the rows whose references go Null (by row), and
    // how the delete reaches it.
    struct Planned {
        TableDeletes deletes;
        std::set<uint64_t> rows;
        std::map<uint64_t, RowNulls> nulls;
        std::string reached; // empty for the table the delete names
    };
    struct Related {
        std::string name;
        TableDef table;
    };
    // A row that changes, its cells in its table's column order, and, for a row that only has
    // columns set to Null, which.
    struct Changed {
        std::vector<Value> cells;
        const RowNulls *nulls = nullptr;
    };
    using Gained = std::vector<std::pair<uint32_t, std::vector<RowId>>>;

    // Adds the rows the plan does not hold yet and returns them.
    static std::vector<RowId> add(Planned &planned, const std::vector<RowId> &rows);
    // The table defined on `page`, read once.
    const Related &related(uint32_t page);
    // The other table's half of the relationship whose half on the referenced table is `index`.
    static const IndexDef &referring(const IndexDef &index, const TableDef &other);
    // How a message names the rows of `planned` that the delete removes.
    static std::string deleted(const Planned &planned);
    // The table on `page` in the plan, which joins it through `how` when it is new.
    Planned &join(const Related &other, const std::string &how);
    // The keys in `index` of the rows `rows` of `table`; none for a row with a Null in the
    // index's columns, which no row refers to.
    std::set<std::string> keys(const TableDef &table, const IndexDef &index,
                               const std::vector<RowId> &rows) const;
    // Takes into the plan the rows that refer to the rows `added` of the table on `page`
    // through relationships that cascade deletes, and notes those that refer through one that
    // cascades to Null; returns the rows each table gained to delete.
    Gained cascade(uint32_t page, const std::vector<RowId> &added);
    // Takes into the plan the rows of the hidden tables that hold the values of the attachment,
    // multi-value and version-history columns of the rows `added` of the table on `page`;
    // returns the rows each hidden table gained.
    Gained complexValues(uint32_t page, const std::vector<RowId> &added);

    // Refuses the plan when a row it leaves refers to a row it deletes from `planned`: through a
    // relationship that does not cascade, or one that cascades to Null where the plan does not
    // set that row's reference to Null; or when a row refers to a value the plan sets to Null.
    // Values are matched as the driver matches references (text without regard to case), so
    // that no reference is ever left pointing at a row or value that is gone.
    void checkWhatStays(const Planned &planned);
    // The part of checkWhatStays for the relationship whose half on `planned`'s table is `index`.
    void checkReferences(const Planned &planned, const IndexDef &index,
                         const std::vector<Changed> &rows);

    const Database &m_database;
    const Format &m_format;
    std::map<uint32_t, Planned> m_planned; // by definition page
    std::vector<uint32_t> m_order; // the pages of m_planned, in the order they joined
    std::map<uint32_t, Related> m_related;
    // Why the rows that refer through a cascading relationship could not be matched, by the
    // referenced table's definition page and its half's number.
    std::map<std::pair<uint32_t, uint32_t>, std::string> m_unmatched;
};

// The number that tells a row from every other of its table.
inline uint64_t rowNumber(RowId row)
{
    return uint64_t(row.page) << 16 | row.slot;
}

} // namespace liteaccess::jet
