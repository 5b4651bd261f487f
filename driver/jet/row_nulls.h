#pragma once

#include "table_def.h"
#include "table_reader.h"

#include <string>
#include <vector>

namespace liteaccess::jet {

// A row that stays, and the columns (places in TableDef::columns) to set to Null in it.
struct RowNulls {
    RowId row;
    std::vector<size_t> columns;
};

// Why column `column` of `table` cannot be set to Null in its rows, one full sentence naming
// the column; empty when it can: a primary key's column, a column of an index that requires a
// value, an AutoNumber, a Yes/No column (its value is a bit of the null mask), and columns whose
// values are kept elsewhere or computed.
std::string whyNotNullable(const Format &format, const TableDef &table, size_t column);

// Stages, in the pages of `file`, each row of `rows` with its columns set to Null in place, as
// Access keeps a Null: the column's bit of the row's null mask is cleared; a fixed-size value
// keeps its bytes, as Null fixed-size values of Access's own rows do (test2V2003.mdb,
// testIndexPropertiesV2010.accdb); a variable-length value becomes empty, as every Null one in
// the files at hand is: its bytes go, the values after it move down and the row keeps its size
// with zeros between the end of its data (which the row records) and its offset table, as
// Jackcess pads a row it rewrites shorter in place; readers go by the offsets. The row's entry
// moves in every index over a changed column: out under the old key, in under the key the row
// now gives (none in an index that ignores a key all Null); index pages that empty are given
// back to the file. Throws a JetError with nothing staged: Unsupported for a column
// whyNotNullable refuses, a variable-length value in a Jet 3 row, a new key that another row
// has in a unique index (a key all Null is no duplicate), or an index page with no room for
// the new entry (insertIndexEntry); Corrupt for a row or index that is damaged or
// disagrees with the table.
void stageRowNulls(PageFile &file, const TableDef &table, const std::vector<RowNulls> &rows);

} // namespace liteaccess::jet
