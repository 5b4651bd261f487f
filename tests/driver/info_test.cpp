// SQLGetInfo answers that clients read to decide how to talk to the driver.

#include "odbc_fixture.h"

#include "jet_files.h"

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

// An Access file tells what it is and claims only the SQL it runs: every query, and deletes but
// no other writes; an SQLite file claims SQLite's.
TEST_F(InfoTest, EachFileKindClaimsWhatItRuns)
{
    EXPECT_EQ(text(SQL_DESCRIBE_PARAMETER), "Y");
    EXPECT_NE(number<SQLUINTEGER>(SQL_UNION), 0u);
    EXPECT_NE(number<SQLUINTEGER>(SQL_CREATE_TABLE), 0u);
    EXPECT_EQ(text(SQL_OUTER_JOINS), "Y");

    struct Case {
        const char *file;
        const char *version;
    };
    for (const Case &c :
         {Case {"testV1997.mdb", "03.50.0000"}, Case {"delTestV2000.mdb", "04.00.0000"},
          Case {"testV2010.accdb", "14.00.0000"}}) {
        SCOPED_TRACE(c.file);
        ASSERT_ODBC_OK(SQLDisconnect(m_dbc), SQL_HANDLE_DBC, m_dbc);
        m_connected = false;
        ASSERT_NO_FATAL_FAILURE(connect(jettest::fixture(c.file)));
        EXPECT_EQ(text(SQL_DBMS_NAME), "ACCESS");
        EXPECT_EQ(text(SQL_DBMS_VER), c.version);
        // Queries run in SQLite's engine; rows are only read and deleted.
        EXPECT_EQ(text(SQL_OUTER_JOINS), "Y");
        for (const SQLUSMALLINT type :
             {SQL_UNION, SQL_SUBQUERIES, SQL_OJ_CAPABILITIES, SQL_AGGREGATE_FUNCTIONS})
            EXPECT_NE(number<SQLUINTEGER>(type), 0u) << type;
        for (const SQLUSMALLINT type :
             {SQL_CREATE_TABLE, SQL_DROP_TABLE, SQL_INSERT_STATEMENT, SQL_ALTER_TABLE})
            EXPECT_EQ(number<SQLUINTEGER>(type), 0u) << type;
    }
}

// Open cursors go on fetching after a commit or rollback (see the transaction tests), and a
// client that reads these answers must be told so.
TEST_F(InfoTest, CursorsSurviveTransactionEnds)
{
    EXPECT_EQ(number<SQLUSMALLINT>(SQL_CURSOR_COMMIT_BEHAVIOR), SQL_CB_PRESERVE);
    EXPECT_EQ(number<SQLUSMALLINT>(SQL_CURSOR_ROLLBACK_BEHAVIOR), SQL_CB_PRESERVE);
}

} // namespace
