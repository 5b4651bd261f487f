#pragma once

#include "backend.h"

#include <memory>
#include <string>

namespace liteaccess {

class Connection;
class SqliteSession;

// Opens the SQLite file at `path` as a backend, for reading alone when `readOnly`; 08001 when
// it cannot be opened or is not a usable SQLite database.
std::unique_ptr<Backend> openSqliteFile(const std::string &path, bool readOnly,
                                        Connection &connection);

// What SQLGetInfo tells of SQLite's engine: the answers before a connection and on SQLite files.
EngineInfo sqliteEngine();

// Prepares one statement in SQLite's engine on the session's handles: the statement path of an
// SQLite file, and of every statement on an Access file that is not a plain read of a whole
// table.
std::unique_ptr<PreparedQuery> prepareEngineQuery(Connection &connection, SqliteSession &session,
                                                  const std::string &sql);

// An SQLite database: its schema, read from its schema tables with names bound as parameters
// (sqlite_schema.cpp), and its statements, with parameters, writes and the connection's
// transactions (sqlite_query.cpp), on the session's handles.
class SqliteBackend : public Backend {
public:
    SqliteBackend(std::unique_ptr<SqliteSession> session, Connection &connection);
    ~SqliteBackend() override;

    std::vector<SchemaTable> tables() const override;
    std::optional<std::string> findTable(const std::string &name) const override;
    std::vector<SchemaColumn> columns(const std::string &table) const override;
    std::vector<SchemaIndex> indexes(const std::string &table) const override;
    EngineInfo engine() const override { return sqliteEngine(); }
    std::unique_ptr<PreparedQuery> prepare(const std::string &sql) override;
    bool inTransaction() const override;
    void endTransaction(bool commit) override;
    // The file's SQLite handles, for a caller that sets the engine's own limits (the statement
    // fuzz target).
    SqliteSession &session() const { return *m_session; }

private:
    std::unique_ptr<SqliteSession> m_session;
    Connection &m_connection;
};

} // namespace liteaccess
