// The driver loaded straight into a process that is linked to the driver manager, as a program
// that uses both would have it: an entry point of the driver that relies on another must reach
// the driver's own, never the driver manager's function of the same name.

#include "odbc_fixture.h"

#include <dlfcn.h>

namespace {

using AllocHandle = SQLRETURN SQL_API (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
using FreeHandle = SQLRETURN SQL_API (*)(SQLSMALLINT, SQLHANDLE);
using FreeStmt = SQLRETURN SQL_API (*)(SQLHSTMT, SQLUSMALLINT);
using DriverConnect = SQLRETURN SQL_API (*)(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                                            SQLSMALLINT, SQLSMALLINT *, SQLUSMALLINT);
using Disconnect = SQLRETURN SQL_API (*)(SQLHDBC);
using ExecDirect = SQLRETURN SQL_API (*)(SQLHSTMT, SQLCHAR *, SQLINTEGER);

class DriverSymbolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The driver manager's own entry points are in this process from the start.
        ASSERT_NE(dlsym(RTLD_DEFAULT, "SQLFreeHandle"), nullptr);
        m_driver = dlopen(LITEACCESS_DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_driver, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (m_driver)
            dlclose(m_driver);
    }
    template <typename F> F entry(const char *name)
    {
        void *found = dlsym(m_driver, name);
        EXPECT_NE(found, nullptr) << name;
        EXPECT_NE(found, dlsym(RTLD_DEFAULT, name)) << name << " is the driver manager's";
        return reinterpret_cast<F>(found);
    }

    odbctest::TempDir m_dir;
    void *m_driver = nullptr;
};

TEST_F(DriverSymbolsTest, FreeStmtDropFreesTheDriversOwnHandle)
{
    const auto file = m_dir.path() / "test.db";
    odbctest::makeDatabase(file, "CREATE TABLE test(id INTEGER);");
    const auto allocHandle = entry<AllocHandle>("SQLAllocHandle");
    const auto freeHandle = entry<FreeHandle>("SQLFreeHandle");
    const auto freeStmt = entry<FreeStmt>("SQLFreeStmt");
    const auto driverConnect = entry<DriverConnect>("SQLDriverConnect");
    const auto disconnect = entry<Disconnect>("SQLDisconnect");
    ASSERT_FALSE(HasFailure());

    SQLHANDLE env = SQL_NULL_HANDLE, dbc = SQL_NULL_HANDLE, stmt = SQL_NULL_HANDLE;
    ASSERT_EQ(allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(allocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    std::string in = "DBQ=" + file.string();
    ASSERT_EQ(driverConnect(dbc, nullptr, odbctest::sqlText(in), SQL_NTS, nullptr, 0, nullptr,
                            SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    ASSERT_EQ(allocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);

    EXPECT_EQ(freeStmt(stmt, SQL_DROP), SQL_SUCCESS);
    // The handle is gone: the driver no longer knows it.
    EXPECT_EQ(freeStmt(stmt, SQL_CLOSE), SQL_INVALID_HANDLE);

    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(freeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(freeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

// ODBC frees a connection's statements when it disconnects, open cursors included: programs (R's
// RODBC among them) disconnect without freeing them first.
TEST_F(DriverSymbolsTest, DisconnectFreesTheConnectionsStatements)
{
    const auto file = m_dir.path() / "test.db";
    odbctest::makeDatabase(file,
                           "CREATE TABLE test(id INTEGER); INSERT INTO test VALUES (1), (2);");
    const auto allocHandle = entry<AllocHandle>("SQLAllocHandle");
    const auto freeHandle = entry<FreeHandle>("SQLFreeHandle");
    const auto freeStmt = entry<FreeStmt>("SQLFreeStmt");
    const auto driverConnect = entry<DriverConnect>("SQLDriverConnect");
    const auto disconnect = entry<Disconnect>("SQLDisconnect");
    const auto execDirect = entry<ExecDirect>("SQLExecDirect");
    ASSERT_FALSE(HasFailure());

    SQLHANDLE env = SQL_NULL_HANDLE, dbc = SQL_NULL_HANDLE;
    ASSERT_EQ(allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(allocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    std::string in = "DBQ=" + file.string();
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(driverConnect(dbc, nullptr, odbctest::sqlText(in), SQL_NTS, nullptr, 0, nullptr,
                                SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS);
        SQLHANDLE idle = SQL_NULL_HANDLE, reading = SQL_NULL_HANDLE;
        ASSERT_EQ(allocHandle(SQL_HANDLE_STMT, dbc, &idle), SQL_SUCCESS);
        ASSERT_EQ(allocHandle(SQL_HANDLE_STMT, dbc, &reading), SQL_SUCCESS);
        ASSERT_EQ(execDirect(reading, odbctest::sqlText("SELECT * FROM test"), SQL_NTS),
                  SQL_SUCCESS);

        EXPECT_EQ(disconnect(dbc), SQL_SUCCESS);
        EXPECT_EQ(freeStmt(idle, SQL_CLOSE), SQL_INVALID_HANDLE);
        EXPECT_EQ(freeStmt(reading, SQL_CLOSE), SQL_INVALID_HANDLE);
    }
    EXPECT_EQ(freeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(freeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

} // namespace
