/*
 * Describes the columns of an in-memory result and walks its rows through one shared position,
 * which next() advances and cell() reads.
 */
#include "result.h"

namespace liteaccess {

void TableResult::addColumn(const std::string &name, SQLSMALLINT sqlType, SQLULEN size)
{
    ColumnInfo column;
    column.name = name;
    column.type.sqlType = sqlType;
    column.type.typeName = sqlType == SQL_SMALLINT ? "SMALLINT"
        : sqlType == SQL_INTEGER                   ? "INTEGER"
                                                   : "TEXT";
    // A size of 0 asks for the type's default, so SQL_INTEGER without a size reports 10.
    column.type.columnSize = size ? size
                                  : (sqlType == SQL_SMALLINT      ? 5
                                         : sqlType == SQL_INTEGER ? 10
                                                                  : 128);
    column.nullable = SQL_NULLABLE;
    m_columns.push_back(std::move(column));
}

bool TableResult::next()
{
    // The position stops one past the last row: with two rows it goes 1, 2, 3, and further calls
    // return false without moving it.
    if (m_position > m_rows.size())
        return false;
    ++m_position;
    return m_position <= m_rows.size();
}

Cell TableResult::cell(int column) const
{
    Cell cell;
    // Valid only after next() returned true, since position 0 would wrap the index.
    const Value &value = m_rows[m_position - 1][static_cast<size_t>(column)];
    if (const auto *integer = std::get_if<int64_t>(&value)) {
        cell.storage = Storage::Integer;
        cell.integer = *integer;
    } else if (const auto *real = std::get_if<double>(&value)) {
        cell.storage = Storage::Real;
        cell.real = *real;
    } else if (const auto *text = std::get_if<std::string>(&value)) {
        cell.storage = Storage::Text;
        cell.bytes = *text;
    }
    // A monostate value matches no branch and leaves the cell as default-constructed.
    return cell;
}

} // namespace liteaccess
