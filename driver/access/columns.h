#pragma once

#include "jet/table_def.h"

#include <string>
#include <vector>

namespace liteaccess::access {

// The declared type an Access user writes for a column of `format` ("TEXT(50)", "CURRENCY",
// "DATETIME" ...). The type catalogue turns it into the reported ODBC type, as it does for the
// columns of an SQLite file, so both kinds of file report a column alike.
std::string declaration(const jet::Format &format, const jet::ColumnDef &column);

// The columns of a table that the driver shows, in the table's defined order: those whose
// values the reader decodes. A column the reader refuses (attachments, extended dates) is left
// out, with its reason kept in the column's definition.
std::vector<size_t> readableColumns(const jet::TableDef &table);

// Whether the column holds text (Text or Memo, or a calculated column giving text), which
// compares and sorts with the collation ACCESS.
bool textual(const jet::ColumnDef &column);

// Whether the column can hold Null: a Yes/No value lives in the row's null mask, so it never is.
bool nullable(const jet::ColumnDef &column);

} // namespace liteaccess::access
