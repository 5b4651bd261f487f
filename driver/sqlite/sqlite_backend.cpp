/*
 * Wraps an open SQLite session as a backend that owns it, and hands it the transaction calls and,
 * together with the connection, the statements to prepare.
 */
#include "sqlite/sqlite_backend.h"

#include "sqlite/sqlite_session.h"

namespace liteaccess {

std::unique_ptr<Backend> openSqliteFile(const std::string &path, bool readOnly,
                                        Connection &connection)
{
    return std::make_unique<SqliteBackend>(SqliteSession::openFile(path, readOnly, connection),
                                           connection);
}

EngineInfo sqliteEngine()
{
    return {"SQLite", sqlite3_libversion(), true};
}

SqliteBackend::SqliteBackend(std::unique_ptr<SqliteSession> session, Connection &connection) :
    m_session(std::move(session)), m_connection(connection)
{ }

// Defined here, where SqliteSession is a complete type: the header only declares it, and
// unique_ptr cannot delete an incomplete type.
SqliteBackend::~SqliteBackend() = default;

// An SQLite file's transactions are SQLite's own, on the session's handles.
bool SqliteBackend::inTransaction() const
{
    return m_session->inTransaction();
}

void SqliteBackend::endTransaction(bool commit)
{
    m_session->endTransaction(commit);
}

std::unique_ptr<PreparedQuery> SqliteBackend::prepare(const std::string &sql)
{
    return prepareEngineQuery(m_connection, *m_session, sql);
}

} // namespace liteaccess
