#pragma once

#include "table_def.h"
#include "table_reader.h"

#include <string>

namespace liteaccess::jet {

// Why rows of `table` cannot be deleted safely, one full sentence; empty when they can: a table
// with an index whose keys this driver cannot rebuild is refused. What a delete does to the rows
// of other tables (those that refer to the row, the values of its attachment and multi-value
// columns) is planned apart (delete_plan.h).
std::string whyNotDeletable(const Format &format, const TableDef &table);

// Stages the deletion of the live rows whose headers are `rows` in `table`, in the pages of
// `file`: each row's slot is marked deleted (and, for a row moved to another page, the slot it
// moved to), its entry is taken out of every index of the table, with the key rebuilt from the
// row's stored bytes, index pages that empty are given back to the file, and the table's row
// count is lowered. Long values stay where they are, as Access
// leaves them until it compacts the file. Throws a JetError, with nothing staged, when a slot
// is not a live row of the table, an index lacks the row's entry (Corrupt), or a value's key
// cannot be built (Unsupported).
void stageRowDeletes(PageFile &file, const TableDef &table, const std::vector<RowId> &rows);

// Whether the change staged in `file` has deleted the row at `row` already, as the cascade of
// another row of its own table does: its page is staged and its slot is marked deleted there.
bool deletedByStagedChange(const PageFile &file, RowId row);

} // namespace liteaccess::jet
