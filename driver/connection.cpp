#include "connection.h"

#include "access/access_backend.h"
#include "connection_string.h"
#include "engine/functions.h"
#include "environment.h"
#include "sqlite/sqlite_backend.h"
#include "statement.h"

#include <odbcinst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace liteaccess {

namespace {

// How long a statement waits for another connection's lock before it gives up.
constexpr int kBusyTimeoutMs = 3000;

std::string quoted(const std::string &path)
{
    return "'" + path + "'";
}

enum class FileKind { Sqlite, Access };

// Checks the file at `path` before a backend sees it, so that a missing path is never created
// and every refusal says what is wrong with that file. The header tells which backend reads it.
FileKind checkDatabaseFile(const std::string &path)
{
    struct stat info { };
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw OdbcError(Sqlstate::S08001,
                            "The database file " + quoted(path) + " does not exist.");
        throw OdbcError(Sqlstate::S08001,
                        "The database file " + quoted(path)
                            + " cannot be reached: " + std::strerror(errno) + ".");
    }
    if (S_ISDIR(info.st_mode))
        throw OdbcError(Sqlstate::S08001,
                        "The database path " + quoted(path) + " is a directory, not a file.");
    if (!S_ISREG(info.st_mode))
        throw OdbcError(Sqlstate::S08001,
                        "The database path " + quoted(path) + " is not a regular file.");

    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw OdbcError(Sqlstate::S08001,
                        "The database file " + quoted(path)
                            + " cannot be read: " + std::strerror(errno) + ".");
    char header[32] = {};
    const size_t size = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (size == 0)
        throw OdbcError(Sqlstate::S08001,
                        "The file " + quoted(path)
                            + " is empty, so it is neither an Access nor a SQLite database.");
    if (size >= 16 && std::memcmp(header, "SQLite format 3", 16) == 0)
        return FileKind::Sqlite;
    if (size >= 19
        && (std::memcmp(header + 4, "Standard Jet DB", 15) == 0
            || std::memcmp(header + 4, "Standard ACE DB", 15) == 0))
        return FileKind::Access;
    throw OdbcError(Sqlstate::S08001,
                    "The file " + quoted(path) + " is neither an Access nor a SQLite database.");
}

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

bool isReadOnlyFile(const std::string &path)
{
    struct stat info { };
    if (stat(path.c_str(), &info) != 0)
        return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0;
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
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '.' || c == '_') {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(hex[byte >> 4]);
            uri.push_back(hex[byte & 0xF]);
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

Connection::Connection(Environment &environment) :
    Handle(HandleKind::Connection), m_environment(environment)
{
    m_environment.adoptConnection();
}

Connection::~Connection()
{
    close();
    m_environment.releaseConnection();
}

sqlite3 *Connection::db() const
{
    if (!m_db)
        throw OdbcError(Sqlstate::S08003, "The connection is not open.");
    return m_db;
}

Backend &Connection::backend() const
{
    if (!m_backend)
        throw OdbcError(Sqlstate::S08003, "The connection is not open.");
    return *m_backend;
}

void Connection::open(const std::string &path, const std::string &password)
{
    if (m_backend)
        throw OdbcError(Sqlstate::S08002, "The connection is already open.");
    if (checkDatabaseFile(path) == FileKind::Access) {
        // The engine that runs an Access file's statements keeps nothing of its own: the
        // file's tables are virtual tables over the file.
        sqlite3 *engine = nullptr;
        if (sqlite3_open_v2(":memory:", &engine, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(engine);
            throw OdbcError(Sqlstate::SHY001, "Memory for the SQL engine ran out.");
        }
        registerAccessFunctions(engine);
        try {
            m_backend = openAccessFile(path, password, engine, *this);
        } catch (...) {
            sqlite3_close_v2(engine);
            throw;
        }
        m_db = engine;
        m_path = path;
        m_autocommit = true;
        m_readOnly = ::access(path.c_str(), W_OK) != 0;
        return;
    }
    m_readOnly = isReadOnlyFile(path);
    sqlite3 *db = nullptr;
    const int rc = openDatabase(path, m_readOnly, &db);
    if (rc != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw OdbcError(Sqlstate::S08001,
                        "The database file " + quoted(path) + " cannot be opened: " + message + ".",
                        rc);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    registerAccessFunctions(db);
    // Reading the schema proves the file is a readable database and not just its header.
    char *error = nullptr;
    const int check
        = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &error);
    if (check != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errstr(check);
        sqlite3_free(error);
        sqlite3_close_v2(db);
        throw OdbcError(Sqlstate::S08001,
                        "The file " + quoted(path) + " is not a usable SQLite database: " + message
                            + ".",
                        check);
    }
    m_db = db;
    m_backend = std::make_unique<SqliteBackend>(db, *this);
    m_path = path;
    m_autocommit = true;
    m_wal = !m_readOnly && usesWal(db);
}

std::string Connection::connect(const ConnectionString &attributes)
{
    auto path = attributes.value("DBQ");
    const auto dsn = attributes.value("DSN");
    if ((!path || path->empty()) && dsn && !dsn->empty()) {
        char buffer[4096] = {};
        SQLGetPrivateProfileString(dsn->c_str(), "DBQ", "", buffer, sizeof buffer, "odbc.ini");
        path = std::string(buffer);
        m_dsn = *dsn;
    }
    if (!path || path->empty())
        throw OdbcError(Sqlstate::S08001, "The connection string names no database file (DBQ).");
    const auto password = attributes.value("PWD");
    open(*path, password.value_or(""));
    m_driverName = attributes.value("DRIVER").value_or("");

    std::string out;
    if (!m_dsn.empty())
        out = ConnectionString::pair("DSN", m_dsn) + ";";
    else if (!m_driverName.empty())
        out = "DRIVER={" + m_driverName + "};";
    out += ConnectionString::pair("DBQ", *path);
    out += ";ExtendedAnsiSQL=" + attributes.value("ExtendedAnsiSQL").value_or("1");
    if (password && !password->empty())
        out += ";" + ConnectionString::pair("PWD", *password);
    return out;
}

void Connection::connectDsn(const std::string &dsn)
{
    ConnectionString attributes;
    attributes.set("DSN", dsn);
    connect(attributes);
}

sqlite3 *Connection::dbFor(bool writes)
{
    sqlite3 *reader = db();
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
                            "The database " + quoted(m_path)
                                + " cannot be opened for writing: " + message + ".",
                            rc);
        }
        sqlite3_busy_timeout(writer, kBusyTimeoutMs);
        registerAccessFunctions(writer);
        m_writer = writer;
    }
    return m_writer;
}

bool Connection::inTransaction() const
{
    return (m_db && !sqlite3_get_autocommit(m_db))
        || (m_writer && !sqlite3_get_autocommit(m_writer))
        || (m_backend && m_backend->inTransaction());
}

void Connection::disconnect()
{
    if (!m_backend)
        return;
    // An open manual transaction is neither committed nor dropped behind the application's
    // back.
    if (inTransaction())
        throw OdbcError(Sqlstate::S25000,
                        "A transaction is in progress; commit or roll it back before "
                        "disconnecting.");
    // ODBC frees a connection's statements with it; each takes itself out of the set.
    while (!m_statements.empty())
        delete *m_statements.begin();
    close();
}

void Connection::close()
{
    for (sqlite3 *db : {m_writer, m_db}) {
        if (db && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
    }
    m_backend.reset();
    m_writer = nullptr;
    m_db = nullptr;
    m_wal = false;
    m_path.clear();
    m_dsn.clear();
}

void Connection::execute(sqlite3 *db, const char *sql)
{
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raise(rc, db);
}

void Connection::beginIfManual(sqlite3 *db)
{
    if (!m_autocommit && sqlite3_get_autocommit(db))
        execute(db, "BEGIN");
}

void Connection::endTransaction(SQLSMALLINT completion)
{
    if (completion != SQL_COMMIT && completion != SQL_ROLLBACK)
        throw OdbcError(Sqlstate::SHY012, "");
    // The writer first: it holds the changes, the reader at most a snapshot. A connection
    // with nothing open has nothing to end.
    for (sqlite3 *db : {m_writer, m_db}) {
        if (db && !sqlite3_get_autocommit(db))
            execute(db, completion == SQL_COMMIT ? "COMMIT" : "ROLLBACK");
    }
    if (m_backend)
        m_backend->endTransaction(completion == SQL_COMMIT);
}

void Connection::setAttribute(SQLINTEGER attribute, SQLPOINTER value)
{
    const auto number = static_cast<SQLULEN>(reinterpret_cast<uintptr_t>(value));
    switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT:
        if (number == SQL_AUTOCOMMIT_ON && !m_autocommit && inTransaction()) {
            // Switching auto-commit on commits the open transaction. When that commit fails,
            // the transaction is rolled back and auto-commit is on all the same, so that no
            // later statement can join a transaction left over from this one.
            try {
                endTransaction(SQL_COMMIT);
            } catch (const OdbcError &error) {
                endTransaction(SQL_ROLLBACK);
                m_autocommit = true;
                throw OdbcError(error.sqlstate(),
                                std::string(error.what())
                                    + ". The transaction could not be committed and was rolled "
                                      "back.",
                                error.native());
            }
        }
        m_autocommit = number == SQL_AUTOCOMMIT_ON;
        return;
    case SQL_ATTR_ACCESS_MODE:
    case SQL_ATTR_LOGIN_TIMEOUT:
    case SQL_ATTR_CONNECTION_TIMEOUT:
    case SQL_ATTR_QUIET_MODE:
    case SQL_ATTR_PACKET_SIZE:
    case SQL_ATTR_TRACE:
    case SQL_ATTR_TRACEFILE:
    case SQL_ATTR_TRANSLATE_LIB:
    case SQL_ATTR_TRANSLATE_OPTION:
    case SQL_ATTR_ODBC_CURSORS:
    case SQL_ATTR_ANSI_APP:
    case SQL_ATTR_CURRENT_CATALOG:
        return; // accepted; SQLite has nothing to set for them
    case SQL_ATTR_TXN_ISOLATION:
        if (number != SQL_TXN_SERIALIZABLE)
            throw OdbcError(Sqlstate::SHYC00, "Transactions on this file are always serializable.");
        return;
    default:
        throw OdbcError(Sqlstate::SHY092, "");
    }
}

AttributeValue Connection::attribute(SQLINTEGER attribute) const
{
    switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT:
        return AttributeValue::integer(m_autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF);
    case SQL_ATTR_ACCESS_MODE:
        return AttributeValue::integer(m_readOnly ? SQL_MODE_READ_ONLY : SQL_MODE_READ_WRITE);
    case SQL_ATTR_TXN_ISOLATION:
        return AttributeValue::integer(SQL_TXN_SERIALIZABLE);
    case SQL_ATTR_LOGIN_TIMEOUT:
    case SQL_ATTR_CONNECTION_TIMEOUT:
    case SQL_ATTR_PACKET_SIZE:
        return AttributeValue::integer(0);
    case SQL_ATTR_CONNECTION_DEAD:
        return AttributeValue::integer(m_backend ? SQL_CD_FALSE : SQL_CD_TRUE);
    case SQL_ATTR_CURRENT_CATALOG:
        return AttributeValue::string(m_path);
    default:
        throw OdbcError(Sqlstate::SHY092, "");
    }
}

void Connection::raise(int rc, sqlite3 *db) const
{
    const int primary = rc & 0xFF;
    if (!db)
        db = m_db;
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (m_backend)
        m_backend->raiseOwnError(message);
    switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw OdbcError(Sqlstate::SHYT00, message, rc);
    case SQLITE_READONLY:
        // Say what is read-only: the file, or the folder where SQLite must write its journal.
        if (m_readOnly)
            throw OdbcError(Sqlstate::SHY000,
                            "The database file " + quoted(m_path)
                                + " is read-only, so it cannot be changed.",
                            rc);
        if (m_db && sqlite3_extended_errcode(m_db) == SQLITE_READONLY_DIRECTORY)
            throw OdbcError(Sqlstate::SHY000,
                            "The folder of the database file " + quoted(m_path)
                                + " is read-only, so the change cannot be made: SQLite needs to "
                                  "create its journal file there.",
                            rc);
        throw OdbcError(
            Sqlstate::SHY000,
            "The database file " + quoted(m_path) + " cannot be changed: " + message + ".", rc);
    case SQLITE_CONSTRAINT:
        throw OdbcError(Sqlstate::S23000, message, rc);
    case SQLITE_NOMEM:
        throw OdbcError(Sqlstate::SHY001, message, rc);
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        throw OdbcError(Sqlstate::S22001, message, rc);
    case SQLITE_MISMATCH:
        throw OdbcError(Sqlstate::S22018, message, rc);
    case SQLITE_AUTH:
        throw OdbcError(Sqlstate::S42000,
                        "The statement does something that this file does not allow: only "
                        "reading rows and deleting them is.",
                        rc);
    case SQLITE_ERROR:
        // SQLite's "no such table: name" becomes a sentence that names what is missing.
        for (const auto &[prefix, state, what] :
             {std::tuple {"no such table: ", Sqlstate::S42S02, "The table '"},
              std::tuple {"no such view: ", Sqlstate::S42S02, "The view '"}}) {
            if (message.starts_with(prefix))
                throw OdbcError(
                    state, what + message.substr(std::strlen(prefix)) + "' does not exist.", rc);
        }
        if (message.starts_with("no such column: "))
            throw OdbcError(Sqlstate::S42S22, "There is no column '" + message.substr(16) + "'.",
                            rc);
        if (message.find("syntax error") != std::string::npos
            || message.starts_with("incomplete input") || message.starts_with("unrecognized token"))
            throw OdbcError(Sqlstate::S42000, message, rc);
        throw OdbcError(Sqlstate::SHY000, message, rc);
    default:
        throw OdbcError(Sqlstate::SHY000, message, rc);
    }
}

} // namespace liteaccess
