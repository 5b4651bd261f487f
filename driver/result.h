#pragma once

#include "cell.h"
#include "types.h"

#include <string>
#include <variant>
#include <vector>

namespace liteaccess {

class Connection;

// What SQLDescribeCol and SQLColAttribute tell about one result column.
struct ColumnInfo {
    std::string name;
    std::string baseTable;
    std::string baseColumn;
    TypeInfo type;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
};

// The rows of an executed statement, read forward one at a time.
class Result {
public:
    virtual ~Result() = default;

    // Moves to the next row; false once the rows are exhausted.
    virtual bool next() = 0;
    // The value of a column (0-based) in the current row.
    virtual Cell cell(int column) const = 0;
    // The lock that makes a run of next() and cell() calls one critical section, or nullptr.
    virtual sqlite3_mutex *mutex() const { return nullptr; }

    const std::vector<ColumnInfo> &columns() const { return m_columns; }

protected:
    std::vector<ColumnInfo> m_columns;
};

// Holds a result's lock, if it has one, for as long as it lives.
class ResultLock {
public:
    explicit ResultLock(const Result &result) : m_mutex(result.mutex())
    {
        if (m_mutex)
            sqlite3_mutex_enter(m_mutex);
    }
    ~ResultLock()
    {
        if (m_mutex)
            sqlite3_mutex_leave(m_mutex);
    }
    ResultLock(const ResultLock &) = delete;
    ResultLock &operator=(const ResultLock &) = delete;

private:
    sqlite3_mutex *m_mutex;
};

// Rows streamed from a SQLite statement: one sqlite3_step per row, nothing kept.
class SqliteResult : public Result {
public:
    // `stmt` has been stepped once already; `hasRow` is what that step found.
    SqliteResult(sqlite3_stmt *stmt, const Connection &connection, bool hasRow);

    bool next() override;
    // Call with mutex() held: the value is read once, without locking for each of its parts.
    Cell cell(int column) const override;
    sqlite3_mutex *mutex() const override { return sqlite3_db_mutex(sqlite3_db_handle(m_stmt)); }

    // Describes the columns of a prepared statement. Columns without a declared type (an
    // expression) are typed from the first row's values when `stepped` is set.
    static std::vector<ColumnInfo> describe(sqlite3_stmt *stmt, sqlite3 *db, bool stepped);

private:
    sqlite3_stmt *m_stmt;
    const Connection &m_connection;
    bool m_pending;
    bool m_done;
};

// A small result built in memory, for the catalogue functions.
class TableResult : public Result {
public:
    using Value = std::variant<std::monostate, sqlite3_int64, double, std::string>;
    using Row = std::vector<Value>;

    // Adds a column reported with the given SQL type ("name", SQL_WVARCHAR, 128, ...).
    void addColumn(const std::string &name, SQLSMALLINT sqlType, SQLULEN size = 0);
    void addRow(Row row) { m_rows.push_back(std::move(row)); }
    std::vector<Row> &rows() { return m_rows; }

    bool next() override;
    Cell cell(int column) const override;

private:
    std::vector<Row> m_rows;
    size_t m_position = 0; // 1-based once fetching has begun
};

} // namespace liteaccess
