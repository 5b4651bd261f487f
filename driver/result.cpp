/*
 * Gives out rows one at a time from two sources behind the same interface: a SQLite statement that
 * is stepped as the rows are read, and a table held in memory. In both, next() has to return true
 * before cell() may be called. SqliteResult takes over a statement whose first step is already
 * done, so it keeps that row aside and steps again only from the second.
 */
#include "result.h"

#include "connection.h"

namespace liteaccess {

SqliteResult::SqliteResult(sqlite3_stmt *stmt, const Connection &connection, bool hasRow) :
    m_stmt(stmt), m_connection(connection), m_pending(hasRow), m_done(!hasRow)
{
    // Runs while the first row is still current, so its values can type the columns.
    m_columns = describe(stmt, sqlite3_db_handle(stmt), hasRow);
}

std::vector<ColumnInfo> SqliteResult::describe(sqlite3_stmt *stmt, sqlite3 *db, bool stepped)
{
    std::vector<ColumnInfo> columns;
    const int count = sqlite3_column_count(stmt);
    columns.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ColumnInfo column;
        const char *name = sqlite3_column_name(stmt, i);
        column.name = name ? name : "";
        const char *declared = sqlite3_column_decltype(stmt, i);
        // A column's storage type is defined only while there is a row; without one, text stands
        // in.
        const int storage = stepped ? sqlite3_column_type(stmt, i) : SQLITE_TEXT;
        column.type = typeFromDeclaration(declared ? declared : "", storage);
        const char *table = sqlite3_column_table_name(stmt, i);
        const char *origin = sqlite3_column_origin_name(stmt, i);
        const char *database = sqlite3_column_database_name(stmt, i);
        // An expression has no table or origin, so its nullable stays SQL_NULLABLE_UNKNOWN.
        if (table && origin) {
            column.baseTable = table;
            column.baseColumn = origin;
            int notNull = 0, primaryKey = 0, autoIncrement = 0;
            if (sqlite3_table_column_metadata(db, database, table, origin, nullptr, nullptr,
                                              &notNull, &primaryKey, &autoIncrement)
                == SQLITE_OK) {
                column.nullable = notNull ? SQL_NO_NULLS : SQL_NULLABLE;
                if (autoIncrement)
                    column.type.autoIncrement = true;
            }
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

bool SqliteResult::next()
{
    if (m_pending) {
        m_pending = false;
        return true;
    }
    // Stepping a finished statement would start it over and return its rows again.
    if (m_done)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    // Set before raise(), so a failed statement is not stepped again either.
    m_done = true;
    if (rc != SQLITE_DONE)
        m_connection.raise(rc, sqlite3_db_handle(m_stmt));
    return false;
}

Cell SqliteResult::cell(int column) const
{
    Cell cell;
    sqlite3_value *value = sqlite3_column_value(m_stmt, column);
    cell.storage = sqlite3_value_type(value);
    switch (cell.storage) {
    case SQLITE_INTEGER:
        cell.integer = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        cell.real = sqlite3_value_double(value);
        break;
    case SQLITE_TEXT: {
        // The text is asked for before its length, as sqlite3_value_text may convert the value to
        // UTF-8 and change the byte count.
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
        cell.bytes = std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(value)));
        break;
    }
    case SQLITE_BLOB: {
        const auto *blob = static_cast<const char *>(sqlite3_value_blob(value));
        const int size = sqlite3_value_bytes(value);
        // SQLite returns a null pointer for a blob of no bytes.
        cell.bytes = blob ? std::string_view(blob, static_cast<size_t>(size)) : std::string_view();
        break;
    }
    default:
        break;
    }
    return cell;
}

void TableResult::addColumn(const std::string &name, SQLSMALLINT sqlType, SQLULEN size)
{
    ColumnInfo column;
    column.name = name;
    column.type.sqlType = sqlType;
    column.type.typeName = sqlType == SQL_SMALLINT ? "SMALLINT"
        : sqlType == SQL_INTEGER                   ? "INTEGER"
                                                   : "TEXT";
    // 5 and 10 are the digits of the largest SMALLINT and INTEGER, 32767 and 2147483647.
    column.type.columnSize = size ? size
                                  : (sqlType == SQL_SMALLINT      ? 5
                                         : sqlType == SQL_INTEGER ? 10
                                                                  : 128);
    column.nullable = SQL_NULLABLE;
    m_columns.push_back(std::move(column));
}

bool TableResult::next()
{
    // Stops one past the end however often it is called: with 2 rows the position goes 1, 2, 3 and
    // stays at 3.
    if (m_position > m_rows.size())
        return false;
    ++m_position;
    return m_position <= m_rows.size();
}

Cell TableResult::cell(int column) const
{
    Cell cell;
    // m_position is 1-based, so position 1 reads m_rows[0].
    const Value &value = m_rows[m_position - 1][static_cast<size_t>(column)];
    // A std::monostate matches no branch and leaves the cell as it was constructed.
    if (const auto *integer = std::get_if<sqlite3_int64>(&value)) {
        cell.storage = SQLITE_INTEGER;
        cell.integer = *integer;
    } else if (const auto *real = std::get_if<double>(&value)) {
        cell.storage = SQLITE_FLOAT;
        cell.real = *real;
    } else if (const auto *text = std::get_if<std::string>(&value)) {
        cell.storage = SQLITE_TEXT;
        cell.bytes = *text;
    }
    return cell;
}

} // namespace liteaccess
