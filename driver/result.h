#pragma once

#include "cell.h"
#include "types.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace liteaccess {

// What SQLDescribeCol and SQLColAttribute tell about one result column.
struct ColumnInfo {
    std::string name;
    std::string baseTable;
    std::string baseColumn;
    TypeInfo type;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    // Text that compares without regard to case (an Access file's text, an SQLite column
    // declared COLLATE NOCASE), whatever its type would say.
    bool caseInsensitive = false;
};

// The rows of an executed statement, read forward one at a time.
class Result {
public:
    virtual ~Result() = default;

    // Moves to the next row; false once the rows are exhausted.
    virtual bool next() = 0;
    // The value of a column (0-based) in the current row.
    virtual Cell cell(int column) const = 0;
    // The lock that makes a run of next() and cell() calls one critical section: the calls
    // that take and let go of it and their argument, or none for a result that needs no lock.
    // Plain calls, not virtual ones: a fetch takes it for every value it reads.
    struct Lock {
        void (*enter)(void *) = nullptr;
        void (*leave)(void *) = nullptr;
        void *handle = nullptr;
    };
    const Lock &lock() const { return m_lock; }

    const std::vector<ColumnInfo> &columns() const { return m_columns; }

protected:
    std::vector<ColumnInfo> m_columns;
    Lock m_lock;
};

// Holds a result's lock, if it has one, for as long as it lives.
class ResultLock {
public:
    explicit ResultLock(const Result &result) : m_lock(result.lock())
    {
        if (m_lock.handle)
            m_lock.enter(m_lock.handle);
    }
    ~ResultLock()
    {
        if (m_lock.handle)
            m_lock.leave(m_lock.handle);
    }
    ResultLock(const ResultLock &) = delete;
    ResultLock &operator=(const ResultLock &) = delete;

private:
    const Result::Lock m_lock;
};

// A small result built in memory, for the catalogue functions.
class TableResult : public Result {
public:
    using Value = std::variant<std::monostate, int64_t, double, std::string>;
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
