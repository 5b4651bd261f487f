#pragma once

#include "backend.h"

#include <sqlite3.h>

namespace liteaccess {

class Connection;

// Prepares one statement in SQLite's engine on the connection's SQLite handle: the statement
// path of an SQLite file, and of every statement on an Access file that is not a plain read of
// a whole table.
std::unique_ptr<PreparedQuery> prepareEngineQuery(Connection &connection, const std::string &sql);

// An SQLite database: its schema, read from its schema tables with names bound as parameters
// (sqlite_schema.cpp), and its statements, with parameters, writes and the connection's
// transactions (sqlite_query.cpp).
class SqliteBackend : public Backend {
public:
    SqliteBackend(sqlite3 *db, Connection &connection) : m_db(db), m_connection(connection) { }

    std::vector<SchemaTable> tables() const override;
    std::optional<std::string> findTable(const std::string &name) const override;
    std::vector<SchemaColumn> columns(const std::string &table) const override;
    std::vector<SchemaIndex> indexes(const std::string &table) const override;
    EngineInfo engine() const override { return {"SQLite", sqlite3_libversion(), true}; }
    std::unique_ptr<PreparedQuery> prepare(const std::string &sql) override;

private:
    sqlite3 *m_db;
    Connection &m_connection;
};

} // namespace liteaccess
