#pragma once

#include "table_def.h"

#include <string>

namespace liteaccess::jet {

class Database;

// Where the values of an attachment, multi-value or version-history column are kept: a hidden
// table with one row per value, whose `foreignKey` column holds the number that the column holds
// in the row the value belongs to.
struct ComplexStore {
    std::string name;
    TableDef table;
    size_t foreignKey = 0; // the column's place in table.columns
};

// Finds where the values of complex column `column` of `table` are kept, from the catalogue of
// complex columns (MSysComplexColumns): the hidden table it names, whose columns are those of the
// column's value type, a number Access gives each value and the one that ties the value to its
// row. Throws an Unsupported JetError naming the column when the file does not say, or the
// hidden table is not of that shape.
ComplexStore complexStore(const Database &database, const TableDef &table, const ColumnDef &column);

} // namespace liteaccess::jet
