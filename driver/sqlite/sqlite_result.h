#pragma once

#include "result.h"

#include <sqlite3.h>

namespace liteaccess {

class SqliteSession;

// Rows streamed from a SQLite statement: one sqlite3_step per row, nothing kept.
class SqliteResult : public Result {
public:
    // `stmt` has been stepped once already; `hasRow` is what that step found.
    SqliteResult(sqlite3_stmt *stmt, const SqliteSession &session, bool hasRow);

    bool next() override;
    // Call with the lock held (the statement's SQLite connection's): the value is read once,
    // without locking for each of its parts.
    Cell cell(int column) const override;
    // Describes the columns of a prepared statement. Columns without a declared type (an
    // expression) are typed from the first row's values when `stepped` is set.
    static std::vector<ColumnInfo> describe(sqlite3_stmt *stmt, sqlite3 *db, bool stepped);

private:
    sqlite3_stmt *m_stmt;
    const SqliteSession &m_session;
    bool m_pending;
    bool m_done;
};

} // namespace liteaccess
