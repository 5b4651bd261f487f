#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

namespace liteaccess {

class Connection;

// The SQLite handles that run a connection's statements, and their transactions: an SQLite
// file's own handles, or the in-memory engine whose tables are an Access file's virtual tables.
// Both backends keep one. It turns SQLite's errors into ODBC errors for the connection.
class SqliteSession {
public:
    // Opens the SQLite file at `path`, for reading alone when `readOnly`, never creating one.
    // Throws 08001 naming the file when SQLite cannot open it or it is not a usable database.
    static std::unique_ptr<SqliteSession> openFile(const std::string &path, bool readOnly,
                                                   Connection &connection);
    // Opens an empty in-memory engine for the file at `path`, whose tables a backend declares
    // in it; HY001 when there is no memory for it.
    static std::unique_ptr<SqliteSession> openEngine(const std::string &path, bool readOnly,
                                                     Connection &connection);
    ~SqliteSession() { close(); }
    SqliteSession(const SqliteSession &) = delete;
    SqliteSession &operator=(const SqliteSession &) = delete;

    // The SQLite connection that reads: queries on an SQLite file.
    sqlite3 *db() const { return m_db; }
    // The SQLite connection a statement runs on. In WAL mode a statement that writes runs on a
    // second connection of this session's own, so that a cursor left open on the reading one,
    // which keeps its older snapshot, does not block it. A query runs there too while that
    // connection has a manual transaction open, so that it sees the transaction's changes. In
    // rollback-journal mode everything runs on the reading connection: a second one would
    // wait for the first one's own read lock.
    sqlite3 *dbFor(bool writes);
    // In manual-commit mode a transaction starts on `db` with the first statement after the
    // last end.
    void beginIfManual(sqlite3 *db);
    // Whether either handle has a transaction open.
    bool inTransaction() const;
    // Commits or rolls back what the handles have open, the writer first: it holds the
    // changes, the reader at most a snapshot.
    void endTransaction(bool commit);
    // Rolls back what is open and closes the handles; the session is unusable afterwards.
    void close();

    // Throws the SQLite error `rc` of `db` (by default the reading connection) as an ODBC
    // error with a fitting SQLSTATE, or as the backend's own error behind it.
    [[noreturn]] void raise(int rc, sqlite3 *db = nullptr) const;

private:
    SqliteSession(sqlite3 *db, const std::string &path, bool readOnly, Connection &connection);
    void execute(sqlite3 *db, const char *sql);

    sqlite3 *m_db;
    sqlite3 *m_writer = nullptr; // WAL mode only, opened with the first write
    bool m_wal = false;
    std::string m_path;
    bool m_readOnly;
    Connection &m_connection;
};

} // namespace liteaccess
