#pragma once

#include "table_def.h"
#include "table_reader.h"

#include <string>
#include <vector>

namespace liteaccess::jet {

class Database;

// The rows one delete takes out of one table.
struct TableDeletes {
    std::string name;
    TableDef table;
    std::vector<RowId> rows;
};

// What deleting the live rows `rows` of `table` (named `name`) takes with it, as Access does
// it: the rows of other tables (or of the same one) that refer to a deleted row through an
// enforced relationship that cascades deletes, through every level, and the rows of the hidden
// tables that hold the values of a deleted row's attachment, multi-value and version-history
// columns (complex_store.h). The first entry is the table named, with `rows`; every table
// appears once. Nothing is changed. Throws a JetError
// whose message names the table and why nothing may be deleted: Referenced when a row that
// stays refers to a deleted one through an enforced relationship that does not cascade;
// Unsupported when a relationship would set the references of rows to Null (that needs new
// index entries, which this driver does not make), or when a table the delete reaches cannot
// be changed safely (see whyNotDeletable), or keeps values where this driver cannot find them.
std::vector<TableDeletes> planDeletes(const Database &database, const std::string &name,
                                      const TableDef &table, const std::vector<RowId> &rows);

// Stages every delete of `plan` in `file` (see stageRowDeletes). Throws what stageRowDeletes
// throws, with nothing staged.
void stageDeletes(PageFile &file, const std::vector<TableDeletes> &plan);

} // namespace liteaccess::jet
