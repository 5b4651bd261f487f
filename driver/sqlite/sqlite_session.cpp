#include "sqlite/sqlite_session.h"

#include "common/hex_digit.h"

#include "connection.h"
#include "diagnostics.h"
#include "engine/functions.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace liteaccess {

namespace {

// How long a statement waits for another connection's lock before it gives up.
constexpr int kBusyTimeoutMs = 3000;

// Whether the database keeps its journal in a write-ahead log, where readers and a writer do
// not block each other.
bool usesWal(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW) {
        const auto *mode = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        wal = mode && std::strcmp(mode, "wal") == 0;
    }
    sqlite3_finalize(stmt);
    return wal;
}

// True for a database in write-ahead-log mode with no log file beside it, so that the file
// alone holds all of it.
bool isWalWithoutLog(const std::string &path)
{
    unsigned char header[20] = {};
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    const size_t size = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    // Bytes 18 and 19 are the write and read format versions; 2 means write-ahead log.
    return size == sizeof header && header[18] == 2 && header[19] == 2
        && access((path + "-wal").c_str(), F_OK) != 0;
}

// The path as an SQLite URI that opens the file immutable: "file:", the path with every byte
// other than letters, digits, "/", "-", "." and "_" percent-encoded, then the parameter.
std::string immutableUri(const std::string &path)
{
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '.' || c == '_') {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(unicode::kUpperHexDigits[byte >> 4]);
            uri.push_back(unicode::kUpperHexDigits[byte & 0xF]);
        }
    }
    return uri + "?immutable=1";
}

// Opens the database for reading and writing, or for reading alone when the file is
// read-only. A read-only file in write-ahead-log mode would get -wal and -shm files made
// beside it, which a connection that cannot write never removes; when no log exists, the file
// holds everything, and it is opened immutable, which makes neither file. With a log present
// (another program is writing), the log is read as usual and its files are that program's.
int openDatabase(const std::string &path, bool readOnly, sqlite3 **db)
{
    if (readOnly && isWalWithoutLog(path))
        return sqlite3_open_v2(immutableUri(path).c_str(), db,
                               SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    return sqlite3_open_v2(path.c_str(), db,
                           readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr);
}

} // namespace

SqliteSession::SqliteSession(sqlite3 *db, const std::string &path, bool readOnly,
                             Connection &connection) :
    m_db(db),
    m_path(path), m_readOnly(readOnly), m_connection(connection)
{ }

std::unique_ptr<SqliteSession> SqliteSession::openFile(const std::string &path, bool readOnly,
                                                       Connection &connection)
{
    sqlite3 *db = nullptr;
    const int rc = openDatabase(path, readOnly, &db);
    if (rc != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw OdbcError(
            Sqlstate::S08001,
            "The database file " + quotedPath(path) + " cannot be opened: " + message + ".", rc);
    }
    // From here on the session owns the handle and closes it, whatever fails.
    std::unique_ptr<SqliteSession> session(new SqliteSession(db, path, readOnly, connection));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    registerAccessFunctions(db);
    // Reading the schema proves the file is a readable database and not just its header.
    char *error = nullptr;
    const int check
        = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &error);
    if (check != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errstr(check);
        sqlite3_free(error);
        throw OdbcError(Sqlstate::S08001,
                        "The file " + quotedPath(path)
                            + " is not a usable SQLite database: " + message + ".",
                        check);
    }
    session->m_wal = !readOnly && usesWal(db);
    return session;
}

std::unique_ptr<SqliteSession> SqliteSession::openEngine(const std::string &path, bool readOnly,
                                                         Connection &connection)
{
    // The engine that runs an Access file's statements keeps nothing of its own: the
    // file's tables are virtual tables over the file.
    sqlite3 *engine = nullptr;
    if (sqlite3_open_v2(":memory:", &engine, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(engine);
        throw OdbcError(Sqlstate::SHY001, "Memory for the SQL engine ran out.");
    }
    std::unique_ptr<SqliteSession> session(new SqliteSession(engine, path, readOnly, connection));
    registerAccessFunctions(engine);
    return session;
}

sqlite3 *SqliteSession::dbFor(bool writes)
{
    sqlite3 *reader = m_db;
    const bool writerInTransaction = m_writer && !sqlite3_get_autocommit(m_writer);
    if (!m_wal || (!writes && !writerInTransaction))
        return reader;
    if (!m_writer) {
        sqlite3 *writer = nullptr;
        const int rc = sqlite3_open_v2(m_path.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            const std::string message = writer ? sqlite3_errmsg(writer) : sqlite3_errstr(rc);
            sqlite3_close_v2(writer);
            throw OdbcError(Sqlstate::SHY000,
                            "The database " + quotedPath(m_path)
                                + " cannot be opened for writing: " + message + ".",
                            rc);
        }
        sqlite3_busy_timeout(writer, kBusyTimeoutMs);
        registerAccessFunctions(writer);
        m_writer = writer;
    }
    return m_writer;
}

bool SqliteSession::inTransaction() const
{
    return (m_db && !sqlite3_get_autocommit(m_db))
        || (m_writer && !sqlite3_get_autocommit(m_writer));
}

void SqliteSession::close()
{
    for (sqlite3 *db : {m_writer, m_db}) {
        if (db && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
    }
    m_writer = nullptr;
    m_db = nullptr;
    m_wal = false;
}

void SqliteSession::execute(sqlite3 *db, const char *sql)
{
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raise(rc, db);
}

void SqliteSession::beginIfManual(sqlite3 *db)
{
    if (!m_connection.autocommit() && sqlite3_get_autocommit(db))
        execute(db, "BEGIN");
}

void SqliteSession::endTransaction(bool commit)
{
    bool written = false; // the writer's changes are in the file
    try {
        for (sqlite3 *db : {m_writer, m_db}) {
            if (!db || sqlite3_get_autocommit(db))
                continue;
            execute(db, commit ? "COMMIT" : "ROLLBACK");
            written = written || (commit && db == m_writer);
        }
    } catch (const OdbcError &error) {
        // A commit that fails is rolled back at once, so that it keeps no lock and no later
        // statement joins it; the reader's snapshot ends with it.
        for (sqlite3 *db : {m_writer, m_db}) {
            if (db && !sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        if (!commit || written)
            throw;
        std::string message = error.what();
        message += message.ends_with('.') ? " " : ". ";
        throw OdbcError(error.sqlstate(),
                        message + "The transaction could not be committed and was rolled back.",
                        error.native());
    }
}

void SqliteSession::raise(int rc, sqlite3 *db) const
{
    const int primary = rc & 0xFF;
    if (!db)
        db = m_db;
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (m_connection.connected())
        m_connection.backend().raiseOwnError(message);
    switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw OdbcError(Sqlstate::SHYT00, message, rc);
    case SQLITE_READONLY:
        // Say what is read-only: the file, or the folder where SQLite must write its journal.
        if (m_readOnly)
            throw OdbcError(Sqlstate::SHY000,
                            "The database file " + quotedPath(m_path)
                                + " is read-only, so it cannot be changed.",
                            rc);
        if (m_db && sqlite3_extended_errcode(m_db) == SQLITE_READONLY_DIRECTORY)
            throw OdbcError(Sqlstate::SHY000,
                            "The folder of the database file " + quotedPath(m_path)
                                + " is read-only, so the change cannot be made: SQLite needs to "
                                  "create its journal file there.",
                            rc);
        throw OdbcError(
            Sqlstate::SHY000,
            "The database file " + quotedPath(m_path) + " cannot be changed: " + message + ".", rc);
    case SQLITE_CONSTRAINT:
        throw OdbcError(Sqlstate::S23000, message, rc);
    case SQLITE_NOMEM:
        throw OdbcError(Sqlstate::SHY001, message, rc);
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        throw OdbcError(Sqlstate::S22001, message, rc);
    case SQLITE_MISMATCH:
        throw OdbcError(Sqlstate::S22018, message, rc);
    case SQLITE_AUTH: // only an Access file's connection has an authorizer
        throw OdbcError(Sqlstate::S42000,
                        "The statement does something that this file does not allow: only "
                        "reading rows and deleting them is.",
                        rc);
    case SQLITE_ERROR:
        // SQLite's "no such table: name" becomes a sentence that names what is missing.
        for (const std::string_view what : {"table", "view"}) {
            const std::string prefix = "no such " + std::string(what) + ": ";
            if (message.starts_with(prefix))
                throw OdbcError(Sqlstate::S42S02,
                                "The " + std::string(what) + " '" + message.substr(prefix.size())
                                    + "' does not exist.",
                                rc);
        }
        if (const std::string_view prefix = "no such column: "; message.starts_with(prefix))
            throw OdbcError(Sqlstate::S42S22,
                            "There is no column '" + message.substr(prefix.size()) + "'.", rc);
        if (message.find("syntax error") != std::string::npos
            || message.starts_with("incomplete input") || message.starts_with("unrecognized token"))
            throw OdbcError(Sqlstate::S42000, message, rc);
        throw OdbcError(Sqlstate::SHY000, message, rc);
    default:
        throw OdbcError(Sqlstate::SHY000, message, rc);
    }
}

} // namespace liteaccess
