// SQLGetInfo answers that clients read to decide how to talk to the driver.

#include "odbc_fixture.h"

#include <sqlite3.h>

namespace {

using odbctest::describe;
using odbctest::OdbcTest;

class InfoTest : public OdbcTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OdbcTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(connectTo("CREATE TABLE t(x LONG);"));
    }

    std::string text(SQLUSMALLINT type)
    {
        char value[256] = {};
        SQLSMALLINT length = 0;
        EXPECT_ODBC_OK(SQLGetInfo(m_dbc, type, value, sizeof value, &length), SQL_HANDLE_DBC,
                       m_dbc);
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::string(value).size()));
        return value;
    }

    template <class T> T number(SQLUSMALLINT type)
    {
        T value = 0;
        EXPECT_ODBC_OK(SQLGetInfo(m_dbc, type, &value, sizeof value, nullptr), SQL_HANDLE_DBC,
                       m_dbc);
        return value;
    }
};

TEST_F(InfoTest, Names)
{
    EXPECT_EQ(text(SQL_DRIVER_NAME), "libliteaccessodbc.so");
    EXPECT_EQ(text(SQL_DBMS_NAME), "SQLite");
    EXPECT_EQ(text(SQL_DBMS_VER), sqlite3_libversion());
    EXPECT_EQ(text(SQL_IDENTIFIER_QUOTE_CHAR), "\"");
    EXPECT_EQ(text(SQL_DRIVER_ODBC_VER), "03.80");
}

TEST_F(InfoTest, GetDataExtensions)
{
    EXPECT_EQ(number<SQLUINTEGER>(SQL_GETDATA_EXTENSIONS),
              static_cast<SQLUINTEGER>(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND));
}

// Open cursors go on fetching after a commit or rollback (see the transaction tests), and a
// client that reads these answers must be told so.
TEST_F(InfoTest, CursorsSurviveTransactionEnds)
{
    EXPECT_EQ(number<SQLUSMALLINT>(SQL_CURSOR_COMMIT_BEHAVIOR), SQL_CB_PRESERVE);
    EXPECT_EQ(number<SQLUSMALLINT>(SQL_CURSOR_ROLLBACK_BEHAVIOR), SQL_CB_PRESERVE);
}

} // namespace
