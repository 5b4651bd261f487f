#pragma once

// Shared fixture of the driver tests: a temporary folder, databases made from small SQL
// scripts, and a connection through the real unixODBC driver manager.

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace odbctest {

// The name the build registers the driver under in build/odbc/odbcinst.ini.
inline constexpr const char *kDriverName = "Microsoft Access Driver (*.mdb, *.accdb)";
// Every driver message starts with this tag.
inline constexpr const char *kMessageTag = "[LiteAccess] ";

struct DiagRecord {
    std::string state;
    SQLINTEGER native = 0;
    std::string message;
};

// Every diagnostic record of a handle, in order, read with SQLGetDiagRec.
std::vector<DiagRecord> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);
// The records as one readable line each, for failure messages.
std::string describe(SQLSMALLINT handleType, SQLHANDLE handle);
std::string describe(const std::vector<DiagRecord> &records);

using testsupport::TempDir;

using testsupport::makeDatabase;
// The first column of the first row of a query run directly through SQLite, or nullopt when
// the query gives no row or NULL. Lets a test see what really is in the file.
std::optional<std::string> sqliteValue(const std::filesystem::path &file, const std::string &sql);

// A timestamp structure with no fraction.
SQL_TIMESTAMP_STRUCT timestamp(int year, int month, int day, int hour, int minute, int second);

// "DRIVER={...};DBQ=<path>;ExtendedAnsiSQL=1", as the viewer writes it.
std::string connectionString(const std::string &dbq);

// The text of a column of the current row, read with SQLGetData in SQL_C_CHAR in as many parts
// as it takes; nullopt for NULL. Fails the test on an error.
std::optional<std::string> columnText(SQLHSTMT stmt, SQLUSMALLINT column);
// Every remaining row of a result set as text (nullopt for NULL).
using Row = std::vector<std::optional<std::string>>;
std::vector<Row> fetchAll(SQLHSTMT stmt);

// An ODBC 3 environment and a connection handle, a database folder, and statements freed at
// the end of the test.
class OdbcTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes <temp>/<name> from the script.
    std::filesystem::path createDatabase(const std::string &script,
                                         const std::string &name = "test.db");
    // SQLDriverConnect with SQL_DRIVER_NOPROMPT; returns the driver's answer as it is.
    SQLRETURN driverConnect(const std::string &connection, std::string *out = nullptr);
    // Connects to the file and fails the test when that does not work.
    void connect(const std::filesystem::path &file);
    // Makes the database and connects to it.
    void connectTo(const std::string &script);
    // A new statement handle on the connection, freed at the end of the test.
    SQLHSTMT newStatement();
    // SQLExecDirect on a new statement; fails the test unless it succeeds.
    SQLHSTMT run(const std::string &sql);

    TempDir m_dir;
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_connected = false;
    std::vector<SQLHSTMT> m_statements;
};

// Names each case of a parameterised test after its `name` field.
struct CaseName {
    template <class Param> std::string operator()(const ::testing::TestParamInfo<Param> &info) const
    {
        return info.param.name;
    }
};

// Casts for passing narrow text to the ANSI entry points.
inline SQLCHAR *sqlText(const std::string &text)
{
    return reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.c_str()));
}

// UTF-16 text for the W entry points; unixODBC's SQLWCHAR is 16 bits wide.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
inline SQLWCHAR *sqlText(const std::u16string &text)
{
    return reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(text.c_str()));
}

} // namespace odbctest

// Asserts that an ODBC call succeeded and otherwise prints the handle's diagnostics.
#define ASSERT_ODBC_OK(call, type, handle)                                                         \
    do {                                                                                           \
        SQLRETURN odbcRc_ = (call);                                                                \
        ASSERT_TRUE(SQL_SUCCEEDED(odbcRc_)) << #call << " returned " << odbcRc_ << "\n"            \
                                            << odbctest::describe(type, handle);                   \
    } while (false)

#define EXPECT_ODBC_OK(call, type, handle)                                                         \
    do {                                                                                           \
        SQLRETURN odbcRc_ = (call);                                                                \
        EXPECT_TRUE(SQL_SUCCEEDED(odbcRc_)) << #call << " returned " << odbcRc_ << "\n"            \
                                            << odbctest::describe(type, handle);                   \
    } while (false)
