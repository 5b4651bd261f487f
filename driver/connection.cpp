/*
 * Opens one database file for a connection handle and manages its lifetime, attributes and
 * transaction mode. connect settles the path, from the string or odbc.ini, and hands it to open,
 * which checks the file itself before choosing the Access or the SQLite backend by its header.
 * From then on the backend pointer is the connection's state: it is null until open succeeds and
 * again after close, and backend, inTransaction and endTransaction all test it. disconnect refuses
 * while a transaction is open, then frees the statements before the backend goes.
 */
#include "connection.h"

#include "access/access_backend.h"
#include "connection_string.h"
#include "environment.h"
#include "sqlite/sqlite_backend.h"
#include "statement.h"

#include <odbcinst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace liteaccess {

namespace {

enum class FileKind { Sqlite, Access };

// Checks the file at `path` before a backend sees it, so that a missing path is never created
// and every refusal says what is wrong with that file. The header tells which backend reads it.
FileKind checkDatabaseFile(const std::string &path)
{
    struct stat info { };
    if (stat(path.c_str(), &info) != 0) {
        // ENOTDIR means that a parent in the path is a plain file, so nothing can exist there
        // either.
        if (errno == ENOENT || errno == ENOTDIR)
            throw OdbcError(Sqlstate::S08001,
                            "The database file " + quotedPath(path) + " does not exist.");
        throw OdbcError(Sqlstate::S08001,
                        "The database file " + quotedPath(path)
                            + " cannot be reached: " + std::strerror(errno) + ".");
    }
    if (S_ISDIR(info.st_mode))
        throw OdbcError(Sqlstate::S08001,
                        "The database path " + quotedPath(path) + " is a directory, not a file.");
    if (!S_ISREG(info.st_mode))
        throw OdbcError(Sqlstate::S08001,
                        "The database path " + quotedPath(path) + " is not a regular file.");

    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw OdbcError(Sqlstate::S08001,
                        "The database file " + quotedPath(path)
                            + " cannot be read: " + std::strerror(errno) + ".");
    // Zero-filled, so a file shorter than the buffer compares as zeros; the size tests below still
    // demand enough real bytes for each signature.
    char header[32] = {};
    const size_t size = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (size == 0)
        throw OdbcError(Sqlstate::S08001,
                        "The file " + quotedPath(path)
                            + " is empty, so it is neither an Access nor a SQLite database.");
    // Sixteen bytes are compared because the signature includes the terminating zero of the
    // literal.
    if (size >= 16 && std::memcmp(header, "SQLite format 3", 16) == 0)
        return FileKind::Sqlite;
    // The Access names start at offset 4 and are 15 characters long, hence at least 19 bytes.
    if (size >= 19
        && (std::memcmp(header + 4, "Standard Jet DB", 15) == 0
            || std::memcmp(header + 4, "Standard ACE DB", 15) == 0))
        return FileKind::Access;
    throw OdbcError(Sqlstate::S08001,
                    "The file " + quotedPath(path)
                        + " is neither an Access nor a SQLite database.");
}

bool isReadOnlyFile(const std::string &path)
{
    struct stat info { };
    if (stat(path.c_str(), &info) != 0)
        return false;
    // Both tests are needed: access reports a file as writable to the superuser even when no write
    // bit is set, while the bits alone say nothing of this user's rights or of a read-only mount.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0;
}

} // namespace

Connection::Connection(Environment &environment) :
    Handle(HandleKind::Connection), m_environment(environment)
{
    m_environment.adoptConnection();
}

Connection::~Connection()
{
    // Unlike disconnect, this does not refuse an open transaction: dropping the backend rolls it
    // back.
    close();
    m_environment.releaseConnection();
}

Backend &Connection::backend() const
{
    if (!m_backend)
        throw OdbcError(Sqlstate::S08003, "The connection is not open.");
    return *m_backend;
}

// The steps that can throw come before the members are set, so a refused file leaves the
// connection closed and its read-only flag, path and auto-commit mode as they were.
void Connection::open(const std::string &path, const std::string &password)
{
    if (m_backend)
        throw OdbcError(Sqlstate::S08002, "The connection is already open.");
    const bool accessFile = checkDatabaseFile(path) == FileKind::Access;
    const bool readOnly = isReadOnlyFile(path);
    m_backend = accessFile ? openAccessFile(path, password, readOnly, *this)
                           : openSqliteFile(path, readOnly, *this);
    m_readOnly = readOnly;
    m_path = path;
    m_autocommit = true;
}

std::string Connection::connect(const ConnectionString &attributes)
{
    auto path = attributes.value("DBQ");
    const auto dsn = attributes.value("DSN");
    // A DBQ in the string wins; the DSN is looked up only when there is none, or an empty one.
    if ((!path || path->empty()) && dsn && !dsn->empty()) {
        char buffer[4096] = {};
        // A missing data source or DBQ entry yields the empty default, which the check below
        // refuses with 08001.
        SQLGetPrivateProfileString(dsn->c_str(), "DBQ", "", buffer, sizeof buffer, "odbc.ini");
        path = std::string(buffer);
        m_dsn = *dsn;
    }
    if (!path || path->empty())
        throw OdbcError(Sqlstate::S08001, "The connection string names no database file (DBQ).");
    const auto password = attributes.value("PWD");
    open(*path, password.value_or(""));
    m_driverName = attributes.value("DRIVER").value_or("");

    // The completed string names the DSN if it supplied the path, else the driver, so that
    // connecting with it again reaches the same file.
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

bool Connection::inTransaction() const
{
    return m_backend && m_backend->inTransaction();
}

// Closing a connection that is not open does nothing. The transaction test comes first, so a
// refusal leaves every statement alive and usable.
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
    m_backend.reset(); // rolls back what is open
    m_path.clear();
    m_dsn.clear();
}

void Connection::endTransaction(SQLSMALLINT completion)
{
    // The completion is checked before the backend, so a bad value gives HY012 even on a closed
    // connection.
    if (completion != SQL_COMMIT && completion != SQL_ROLLBACK)
        throw OdbcError(Sqlstate::SHY012, "");
    // A connection with nothing open has nothing to end.
    if (m_backend)
        m_backend->endTransaction(completion == SQL_COMMIT);
}

void Connection::setAttribute(SQLINTEGER attribute, SQLPOINTER value)
{
    // ODBC passes integer attributes inside the pointer argument itself, so it is converted and
    // not dereferenced.
    const auto number = static_cast<SQLULEN>(reinterpret_cast<uintptr_t>(value));
    switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT:
        if (number == SQL_AUTOCOMMIT_ON && !m_autocommit && inTransaction()) {
            // Switching auto-commit on commits the open transaction. A commit that fails is
            // rolled back, and auto-commit is on all the same, so that no later statement can
            // join a transaction left over from this one.
            try {
                endTransaction(SQL_COMMIT);
            } catch (const OdbcError &) {
                m_autocommit = true;
                throw;
            }
        }
        // Only the flag changes here; turning auto-commit off starts no transaction by itself.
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
        // Serializable is the one level attribute reports, so it is the one level accepted.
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
        // Zero means no time limit for the two timeouts.
        return AttributeValue::integer(0);
    case SQL_ATTR_CONNECTION_DEAD:
        // This tells only whether a backend is held; the file itself is not probed.
        return AttributeValue::integer(m_backend ? SQL_CD_FALSE : SQL_CD_TRUE);
    case SQL_ATTR_CURRENT_CATALOG:
        return AttributeValue::string(m_path);
    default:
        throw OdbcError(Sqlstate::SHY092, "");
    }
}

} // namespace liteaccess
