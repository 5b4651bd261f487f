#pragma once

#include "table_def.h"
#include "table_reader.h"

#include <string>

namespace liteaccess::jet {

class Database;

// Why rows of `table` cannot be deleted safely, one full sentence; empty when they can.
// Refused: a table that another table refers to through an enforced relationship (its rows
// may be referenced), a table with attachment or multi-value columns (their values live in
// hidden tables), and a table with an index whose keys this driver cannot rebuild.
std::string whyNotDeletable(const Database &database, const TableDef &table);

// Stages the deletion of the live row whose header is `row` in `table`, in the pages of
// `file`: the row's slot is marked deleted, and for a row moved to another page the slot it
// moved to is too. Long values stay where they are, as Access leaves them until it compacts
// the file. Throws a Corrupt JetError when the slot is not a live row of the table.
void stageRowDelete(PageFile &file, const TableDef &table, RowId row);

// Stages the table's row count, in its definition page, lowered by `removed`.
void stageRowCountDrop(PageFile &file, const TableDef &table, uint32_t removed);

} // namespace liteaccess::jet
