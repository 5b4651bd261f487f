/*
 * Turns Access-style SQL into one SQLite statement and runs it, as often as asked, with fresh
 * parameters. The text is translated once and compiled at construction, so columns and parameter
 * count are known before the first run. Each run resets the statement, picks the handle, binds and
 * takes the first step; a statement with columns then hands its live cursor to a SqliteResult,
 * while any other reports a row count and is reset at once.
 */
#include "sqlite/sqlite_backend.h"

#include "connection.h"
#include "engine/dialect.h"
#include "engine/sql_tokens.h"
#include "sqlite/sqlite_parameters.h"
#include "sqlite/sqlite_result.h"
#include "sqlite/sqlite_session.h"

#include <cctype>

namespace liteaccess {

namespace {

// A null tail counts as blank. The cast matters because isspace is undefined for negative values,
// which bytes of non-ASCII text can be where char is signed.
bool onlyBlanksAndSemicolons(const char *tail)
{
    for (; tail && *tail; ++tail) {
        if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';')
            return false;
    }
    return true;
}

// One SQLite statement. It is prepared on the session's reading handle and moves to the
// writing one the first time it runs as a write.
class SqliteQuery : public PreparedQuery {
public:
    SqliteQuery(Connection &connection, SqliteSession &session, const std::string &sql) :
        m_connection(connection), m_session(session), m_text(translateAccessSql(sql)),
        m_firstKeyword(firstKeyword(m_text))
    {
        sqlite3 *db = m_session.db();
        m_stmt = compile(db);
        m_columns = SqliteResult::describe(m_stmt, db, false);
    }
    ~SqliteQuery() override { sqlite3_finalize(m_stmt); }
    SqliteQuery(const SqliteQuery &) = delete;
    SqliteQuery &operator=(const SqliteQuery &) = delete;

    const std::vector<ColumnInfo> &columns() const override { return m_columns; }
    const std::vector<std::string> &leftOut() const override { return m_leftOut; }
    SQLSMALLINT parameterCount() const override
    {
        return static_cast<SQLSMALLINT>(sqlite3_bind_parameter_count(m_stmt));
    }

    Execution run(const std::vector<Parameter> &parameters, SQLLEN bindOffset) override
    {
        // SQLite refuses to bind to a statement that is still mid-run, so the last run's cursor is
        // ended first.
        sqlite3_reset(m_stmt);
        sqlite3 *db = m_session.dbFor(!sqlite3_stmt_readonly(m_stmt));
        if (db != sqlite3_db_handle(m_stmt)) {
            // Compiled before the old statement is finalised: if this throws, m_stmt is still
            // valid and the destructor finalises it once.
            sqlite3_stmt *moved = compile(db);
            sqlite3_finalize(m_stmt);
            m_stmt = moved;
        }
        sqlite3_clear_bindings(m_stmt);
        bindParameters(m_stmt, parameters, bindOffset);
        // Comes after binding, so a missing or invalid parameter throws before the session is
        // asked to begin anything.
        m_session.beginIfManual(db);

        const sqlite3_int64 changesBefore = sqlite3_total_changes64(db);
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            sqlite3_reset(m_stmt);
            m_session.raise(rc, db);
        }
        Execution execution;
        // Decided by columns, not by keyword, so an INSERT with RETURNING also gives a result. The
        // statement is not reset here: the result goes on stepping it, and is told whether the
        // step above found a row.
        if (sqlite3_column_count(m_stmt) > 0) {
            execution.result = std::make_unique<SqliteResult>(m_stmt, m_session, rc == SQLITE_ROW);
            return execution;
        }
        // sqlite3_changes64 leaves out rows changed by triggers, but keeps its old value after a
        // statement that changes no rows. Other statements therefore use the growth of the running
        // total: 7 before and 7 after a CREATE TABLE gives 0, and 10 then 13 for an UPDATE that
        // starts with WITH gives 3.
        const bool changesRows = m_firstKeyword == "INSERT" || m_firstKeyword == "UPDATE"
            || m_firstKeyword == "DELETE" || m_firstKeyword == "REPLACE";
        execution.rowCount
            = changesRows ? sqlite3_changes64(db) : sqlite3_total_changes64(db) - changesBefore;
        execution.searched = m_firstKeyword == "UPDATE" || m_firstKeyword == "DELETE";
        sqlite3_reset(m_stmt);
        return execution;
    }

    void closeCursor() override { sqlite3_reset(m_stmt); }

private:
    // Prepares the text on `db`: one statement, or 42000.
    sqlite3_stmt *compile(sqlite3 *db) const
    {
        const char *tail = nullptr;
        sqlite3_stmt *stmt = nullptr;
        // Each failed pass must declare one more table to go on, so a statement naming two
        // undeclared tables compiles on the third pass. Any other error is raised.
        int rc = SQLITE_OK;
        // A table the engine does not know yet may be one the backend declares on demand.
        while ((rc = sqlite3_prepare_v2(db, m_text.c_str(), static_cast<int>(m_text.size()) + 1,
                                        &stmt, &tail))
               != SQLITE_OK) {
            sqlite3_finalize(stmt);
            const std::string message = sqlite3_errmsg(db);
            const std::string missing = "no such table: ";
            if (!message.starts_with(missing)
                || !m_connection.backend().declareTable(message.substr(missing.size())))
                m_session.raise(rc, db);
        }
        // SQLite reports success with a null statement for text that is empty or holds just blanks
        // or comments.
        if (!stmt)
            throw OdbcError(Sqlstate::S42000, "The statement text is empty.");
        // The tail starts after the first statement: "SELECT 1; ;" passes, "SELECT 1; SELECT 2"
        // does not.
        if (!onlyBlanksAndSemicolons(tail)) {
            sqlite3_finalize(stmt);
            throw OdbcError(Sqlstate::S42000, "Only one statement can be run at a time.");
        }
        return stmt;
    }

    Connection &m_connection;
    SqliteSession &m_session;
    const std::string m_text; // in SQLite's dialect, for preparing again on the other handle
    // Must stay declared after m_text, which its initialiser reads.
    const std::string m_firstKeyword; // upper case
    sqlite3_stmt *m_stmt = nullptr;
    std::vector<ColumnInfo> m_columns;
    const std::vector<std::string> m_leftOut;
};

} // namespace

std::unique_ptr<PreparedQuery> prepareEngineQuery(Connection &connection, SqliteSession &session,
                                                  const std::string &sql)
{
    return std::make_unique<SqliteQuery>(connection, session, sql);
}

} // namespace liteaccess
