/*
 * Opens one ODBC connection with a single statement and turns driver failures into exceptions that
 * carry the driver's own messages; two helpers report the process's memory. The constructor runs
 * connect, which takes the environment, the connection and the statement in that order, each from
 * the one before. Any failure goes through checkOdbc and diagnostics, and release then frees
 * whatever had been obtained.
 */
#include "odbc_session.h"

#include <cstdio>
#include <stdexcept>

#include <sys/resource.h>
#include <unistd.h>

namespace bench {

namespace {

// The DSN-less connection string for a driver; a path with ODBC's special characters is
// braced, with "}" doubled.
std::string connectionString(const std::string &path, const char *driver)
{
    std::string dbq = path;
    // The path "a;b}.mdb" becomes "{a;b}}.mdb}", so its semicolon does not end the DBQ value.
    if (path.find_first_of(";{}") != std::string::npos || path.front() == ' '
        || path.back() == ' ') {
        std::string braced(1, '{');
        for (char c : path) {
            braced.push_back(c);
            if (c == '}')
                braced.push_back('}');
        }
        braced.push_back('}');
        dbq = std::move(braced);
    }
    return std::string("DRIVER={") + driver + "};DBQ=" + dbq;
}

} // namespace

// The second field of statm counts resident pages: 2500 pages of 4096 bytes give 10000 KiB. A
// failed open or parse gives 0.
long residentKb()
{
    long pages = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        long size = 0;
        if (std::fscanf(statm, "%ld %ld", &size, &pages) != 2)
            pages = 0;
        std::fclose(statm);
    }
    return pages * (sysconf(_SC_PAGESIZE) / 1024);
}

// This high-water mark covers the whole life of the process and does not fall when memory is
// freed.
long peakResidentKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Records count from 1 and are read until the driver has no more. Call it before another ODBC call
// on the handle, which would discard them.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    std::string text;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {};
        SQLCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, record, state, &native, message,
                                         sizeof message, &length)))
            break;
        text += (text.empty() ? "" : "; ") + std::string(reinterpret_cast<char *>(state)) + " "
            + reinterpret_cast<char *>(message);
    }
    return text.empty() ? "no diagnostic record" : text;
}

void checkOdbc(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char *what)
{
    if (!SQL_SUCCEEDED(rc))
        throw std::runtime_error(std::string(what) + " failed: " + diagnostics(type, handle));
}

OdbcSession::OdbcSession(const std::string &path, const char *driver)
{
    try {
        connect(path, driver);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so handles taken so
        // far are freed here.
        release();
        throw;
    }
}

void OdbcSession::connect(const std::string &path, const char *driver)
{
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)))
        throw std::runtime_error("cannot allocate an ODBC environment");
    // The driver manager wants the version set before a connection is allocated from the
    // environment.
    checkOdbc(SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, attributeValue(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, m_env, "SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION)");
    // A failed allocation leaves no new handle to ask, so the diagnostics come from the parent.
    checkOdbc(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc), SQL_HANDLE_ENV, m_env,
              "SQLAllocHandle(SQL_HANDLE_DBC)");
    std::string text = connectionString(path, driver);
    checkOdbc(SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR *>(text.data()), SQL_NTS,
                               nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, m_dbc, "SQLDriverConnect");
    // Set only after success, so that release disconnects only a connection that was opened.
    m_connected = true;
    checkOdbc(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt), SQL_HANDLE_DBC, m_dbc,
              "SQLAllocHandle(SQL_HANDLE_STMT)");
}

// Children go before parents, and the connection is closed before its handle is freed. Clearing
// the members makes a second call do nothing.
void OdbcSession::release()
{
    if (m_stmt)
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    if (m_connected)
        SQLDisconnect(m_dbc);
    if (m_dbc)
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    if (m_env)
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    m_stmt = SQL_NULL_HSTMT;
    m_dbc = SQL_NULL_HDBC;
    m_env = SQL_NULL_HENV;
    m_connected = false;
}

} // namespace bench
