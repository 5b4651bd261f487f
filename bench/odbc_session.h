#pragma once

#include "stopwatch.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>

namespace bench {

// The resident set size of this process now, and its peak (ru_maxrss), in KiB.
long residentKb();
long peakResidentKb();

template <typename Integer> SQLPOINTER attributeValue(Integer value)
{
    return reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(value));
}

// Every diagnostic record of a handle, as "SQLSTATE message" lines.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle);
// Throws the handle's diagnostics when `rc` is not a success.
void checkOdbc(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char *what);

// The name our driver is registered under in the build's driver list.
inline constexpr const char *kOurDriver = "Microsoft Access Driver (*.mdb, *.accdb)";
// The name MDBTools' ODBC driver is registered under there, when it is installed.
inline constexpr const char *kMdbToolsDriver = "MDBTools";

// An environment, a connection through the driver manager to the file with a DSN-less string
// naming `driver`, and one statement, released in reverse order.
class OdbcSession {
public:
    explicit OdbcSession(const std::string &path, const char *driver = kOurDriver);
    ~OdbcSession() { release(); }
    OdbcSession(const OdbcSession &) = delete;
    OdbcSession &operator=(const OdbcSession &) = delete;

    SQLHDBC dbc() const { return m_dbc; }
    SQLHSTMT stmt() const { return m_stmt; }
    void check(SQLRETURN rc, const char *what) const
    {
        checkOdbc(rc, SQL_HANDLE_STMT, m_stmt, what);
    }

private:
    void connect(const std::string &path, const char *driver);
    void release();

    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    bool m_connected = false;
};

} // namespace bench
