#pragma once

#include "row_nulls.h"
#include "table_def.h"
#include "table_reader.h"

#include <string>
#include <vector>

namespace liteaccess::jet {

class Database;

// The rows one delete takes out of one table, and the rows of it that stay with references set
// to Null.
struct TableDeletes {
    std::string name;
    TableDef table;
    std::vector<RowId> rows;
    std::vector<RowNulls> nulls; // none of them among `rows`
};

// What deleting the live rows `rows` of `table` (named `name`) takes with it, as Access does
// it: the rows of other tables (or of the same one) that refer to a deleted row through an
// enforced relationship that cascades deletes, through every level; the rows that refer to a
// deleted row through one that cascades to Null, whose columns of that relationship are set to
// Null (they stay); and the rows of the hidden tables that hold the values of a deleted row's
// attachment, multi-value and version-history columns (complex_store.h). The first entry is the
// table named, with `rows`; every table appears once. Nothing is changed. Throws a JetError
// whose message names the table and why nothing may be deleted: Referenced when a row that
// stays refers to a deleted one through an enforced relationship that does not cascade;
// Unsupported when a table the delete reaches cannot be changed safely (see whyNotDeletable
// and whyNotNullable), keeps values where this driver cannot find them, or has references to a
// column set to Null.
std::vector<TableDeletes> planDeletes(const Database &database, const std::string &name,
                                      const TableDef &table, const std::vector<RowId> &rows);

// Stages every change of `plan` in `file`: its references set to Null (stageRowNulls), then its
// deletes (stageRowDeletes). Throws what those throw, with nothing staged; a message about
// setting references to Null names the table.
void stageDeletes(PageFile &file, const std::vector<TableDeletes> &plan);

} // namespace liteaccess::jet
