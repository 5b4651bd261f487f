#pragma once

#include "row_decoder.h"
#include "table_def.h"

#include <span>
#include <string>

namespace liteaccess::jet {

// Why the entries of the physical index behind `index` cannot be built from rows by this
// driver: a column kind or a flag it does not know, or text it has no sort order for. Empty
// when they can.
std::string indexKeyProblem(const Format &format, const TableDef &table, const IndexDef &index);

// The first reason why the entries of one of the table's indexes cannot be built, naming the
// index; empty when every index's can. A change to a table's rows that must keep its indexes
// up to date refuses the table when this is not empty.
std::string tableKeyProblem(const Format &format, const TableDef &table);

// The byte that opens a column's part of an entry key when it holds a value (not Null).
char keyValueFlag(bool ascending);

// Appends to `key` one column's part of an entry key: the byte that tells a value from Null in
// the column's direction, then the value's bytes, built from its stored form `field` as
// buildIndexKey builds them. The same errors as buildIndexKey for the column.
void appendColumnKey(const Format &format, const ColumnDef &column, bool ascending,
                     const StoredField &field, std::string &key);

// Builds into `key` the entry key that the index behind `index` holds for a row whose stored
// fields (one per column of the table) are `fields`, and returns true; returns false when the
// index holds no entry for the row (an index that ignores nulls, for a row whose indexed
// columns are all Null). The key is made from the stored bytes only. Throws an Unsupported
// JetError for an index that indexKeyProblem refuses, and a Corrupt one for a stored value of
// the wrong size.
bool buildIndexKey(const Format &format, const TableDef &table, const IndexDef &index,
                   std::span<const StoredField> fields, std::string &key);

} // namespace liteaccess::jet
