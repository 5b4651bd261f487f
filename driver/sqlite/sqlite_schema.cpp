#include "sqlite/sqlite_backend.h"

#include "sqlite/sqlite_session.h"

#include "diagnostics.h"

#include "common/case_fold.h"

namespace liteaccess {

namespace {

// A prepared query over the schema; finalised when it goes out of scope.
class Query {
public:
    // If this throws, the destructor does not run, but nothing leaks: SQLite sets the statement to
    // null when preparing fails.
    Query(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~Query() { sqlite3_finalize(m_stmt); }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    void bind(int index, const std::string &text)
    {
        if (sqlite3_bind_text(m_stmt, index, text.c_str(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT)
            != SQLITE_OK)
            fail();
    }
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    // NULL reads as an empty string, so where the two differ, ask isNull first. The order matters
    // too: reading text can convert the value, after which its reported type is no longer
    // reliable.
    std::string text(int column) const
    {
        const auto *p = sqlite3_column_text(m_stmt, column);
        return p ? reinterpret_cast<const char *>(p) : "";
    }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    sqlite3_int64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    // Call it straight after the failing call, since the next call on the handle replaces the
    // message and code.
    [[noreturn]] void fail() const
    {
        throw OdbcError(Sqlstate::SHY000, sqlite3_errmsg(m_db), sqlite3_errcode(m_db));
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace

std::vector<SchemaTable> SqliteBackend::tables() const
{
    std::vector<SchemaTable> found;
    Query query(m_session->db(),
                "SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') "
                "ORDER BY name");
    while (query.step()) {
        const std::string name = query.text(0);
        // SQLite reserves this prefix for its internal tables, such as sqlite_sequence, which
        // keeps the AUTOINCREMENT counters.
        const bool system = name.starts_with("sqlite_");
        found.push_back({name,
                         system                        ? "SYSTEM TABLE"
                             : query.text(1) == "view" ? "VIEW"
                                                       : "TABLE"});
    }
    return found;
}

// Searches the list from tables(), so views and system tables are found as well, and returns the
// stored spelling.
std::optional<std::string> SqliteBackend::findTable(const std::string &name) const
{
    // The catalogue matches names as it does in Access files, in every script; SQLite itself
    // folds only ASCII letters, so a statement may still need the stored spelling.
    const std::vector<SchemaTable> all = tables();
    const auto found = unicode::findByName(all, name, &SchemaTable::name);
    if (found == all.end())
        return std::nullopt;
    return found->name;
}

std::vector<SchemaColumn> SqliteBackend::columns(const std::string &table) const
{
    std::vector<SchemaColumn> found;
    Query query(m_session->db(),
                "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)");
    query.bind(1, table);
    while (query.step()) {
        // The default is the SQL text of its expression, so a string default keeps its quotes, and
        // no default stays distinct from an empty one. The last value is the column's place in the
        // primary key, counted from 1, or 0 outside it: a key on (a, b) gives 1 and 2.
        found.push_back({query.text(0), typeFromDeclaration(query.text(1), Storage::Text),
                         query.integer(2) != 0,
                         query.isNull(3) ? std::nullopt : std::optional(query.text(3)),
                         static_cast<int>(query.integer(4))});
    }
    return found;
}

std::vector<SchemaIndex> SqliteBackend::indexes(const std::string &table) const
{
    std::vector<SchemaIndex> found;
    // A rowid table's INTEGER PRIMARY KEY has no index of its own and does not appear here;
    // columns() reports it.
    Query indexes(m_session->db(),
                  "SELECT name, \"unique\" FROM pragma_index_list(?1) ORDER BY name");
    indexes.bind(1, table);
    while (indexes.step()) {
        SchemaIndex index {indexes.text(0), indexes.integer(1) != 0, {}};
        // index_xinfo also lists columns SQLite adds to find the row, marked key = 0. An index on
        // (a DESC, b) of a rowid table has three rows there, and the filter keeps a and b, in
        // index order.
        Query parts(m_session->db(),
                    "SELECT name, \"desc\" FROM pragma_index_xinfo(?1) WHERE key = 1 "
                    "ORDER BY seqno");
        parts.bind(1, index.name);
        // The name is NULL when the part is an expression and not a column, which is passed on as
        // nullopt.
        while (parts.step())
            index.parts.push_back({parts.isNull(0) ? std::nullopt : std::optional(parts.text(0)),
                                   parts.integer(1) != 0});
        found.push_back(std::move(index));
    }
    return found;
}

} // namespace liteaccess
