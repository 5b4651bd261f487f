#pragma once

#include "backend.h"

#include <sqlite3.h>

namespace liteaccess {

// The schema of an SQLite database, read from its schema tables with names bound as
// parameters. Statements on SQLite files run through the connection's own SQLite path.
class SqliteSchema : public Backend {
public:
    explicit SqliteSchema(sqlite3 *db) : m_db(db) { }

    std::vector<SchemaTable> tables() const override;
    std::optional<std::string> findTable(const std::string &name) const override;
    std::vector<SchemaColumn> columns(const std::string &table) const override;
    std::vector<SchemaIndex> indexes(const std::string &table) const override;
    std::unique_ptr<PreparedQuery> prepare(const std::string &) override { return nullptr; }

private:
    sqlite3 *m_db;
};

} // namespace liteaccess
