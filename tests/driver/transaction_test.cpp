// Auto-commit and manual transactions, and an open cursor that must outlive a transaction the
// viewer ends while the grid still has rows to fetch.

#include "odbc_fixture.h"

namespace {

using odbctest::describe;
using odbctest::OdbcTest;
using odbctest::sqlText;

const char *const kScript
    = "CREATE TABLE test(id LONG PRIMARY KEY, name TEXT(20));"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120)"
      " INSERT INTO test SELECT i, 'row ' || i FROM n;";

class TransactionTest : public OdbcTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OdbcTest::SetUp());
        m_file = createDatabase(kScript);
        ASSERT_NO_FATAL_FAILURE(connect(m_file));
    }

    void setAutocommit(SQLULEN mode)
    {
        ASSERT_ODBC_OK(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(mode), SQL_IS_UINTEGER),
                       SQL_HANDLE_DBC, m_dbc);
    }

    void endTransaction(SQLSMALLINT completion)
    {
        ASSERT_ODBC_OK(SQLEndTran(SQL_HANDLE_DBC, m_dbc, completion), SQL_HANDLE_DBC, m_dbc);
    }

    std::optional<std::string> rowsWithId(int id)
    {
        return odbctest::sqliteValue(m_file,
                                     "SELECT COUNT(*) FROM test WHERE id = " + std::to_string(id));
    }

    std::filesystem::path m_file;
};

TEST_F(TransactionTest, AutocommitIsOnAndWritesAtOnce)
{
    SQLULEN mode = 12345;
    ASSERT_ODBC_OK(SQLGetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr),
                   SQL_HANDLE_DBC, m_dbc);
    EXPECT_EQ(mode, SQL_AUTOCOMMIT_ON);
    run("DELETE FROM test WHERE id = 1");
    EXPECT_EQ(rowsWithId(1), "0");
}

struct EndCase {
    const char *name;
    SQLSMALLINT completion;
    const char *rowsAfter; // how many rows with id 7 the file has afterwards
};

class TransactionEndTest : public TransactionTest,
                           public ::testing::WithParamInterface<EndCase> { };

TEST_P(TransactionEndTest, DeleteWaitsForTheEnd)
{
    const EndCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(setAutocommit(SQL_AUTOCOMMIT_OFF));
    run("DELETE FROM test WHERE id = 7");
    EXPECT_EQ(odbctest::fetchAll(run("SELECT COUNT(*) FROM test WHERE id = 7")).at(0).at(0), "0")
        << "the connection sees its own delete";
    EXPECT_EQ(rowsWithId(7), "1") << "other connections do not see an open transaction";
    ASSERT_NO_FATAL_FAILURE(endTransaction(c.completion));
    EXPECT_EQ(rowsWithId(7), c.rowsAfter);
    EXPECT_EQ(odbctest::fetchAll(run("SELECT COUNT(*) FROM test WHERE id = 7")).at(0).at(0),
              c.rowsAfter);
}

// The viewer keeps a cursor half-way through the table, deletes a row it has already shown in
// a manual transaction, ends the transaction, and then goes on fetching.
TEST_P(TransactionEndTest, OpenCursorKeepsFetching)
{
    const EndCase &c = GetParam();
    SQLHSTMT cursor = run("SELECT id FROM test ORDER BY id");
    SQLINTEGER id = 0;
    ASSERT_ODBC_OK(SQLBindCol(cursor, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_HANDLE_STMT, cursor);
    for (int expected = 1; expected <= 60; ++expected) {
        ASSERT_EQ(SQLFetch(cursor), SQL_SUCCESS) << describe(SQL_HANDLE_STMT, cursor);
        ASSERT_EQ(id, expected);
    }

    ASSERT_NO_FATAL_FAILURE(setAutocommit(SQL_AUTOCOMMIT_OFF));
    SQLHSTMT remove = newStatement();
    SQLINTEGER key = 7;
    ASSERT_ODBC_OK(SQLBindParameter(remove, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                    &key, 0, nullptr),
                   SQL_HANDLE_STMT, remove);
    ASSERT_EQ(SQLExecDirect(remove, sqlText("DELETE FROM test WHERE id = ?"), SQL_NTS),
              SQL_SUCCESS)
        << describe(SQL_HANDLE_STMT, remove);
    ASSERT_NO_FATAL_FAILURE(endTransaction(c.completion));

    int next = 61;
    SQLRETURN rc;
    while ((rc = SQLFetch(cursor)) == SQL_SUCCESS) {
        ASSERT_EQ(id, next) << "the cursor lost its place";
        ++next;
    }
    EXPECT_EQ(rc, SQL_NO_DATA) << "after " << next - 1 << ": "
                               << describe(SQL_HANDLE_STMT, cursor);
    EXPECT_EQ(next, 121) << "the cursor stopped early";
    EXPECT_EQ(rowsWithId(7), c.rowsAfter);
}

const EndCase kEnds[] = {
    {"Rollback", SQL_ROLLBACK, "1"},
    {"Commit", SQL_COMMIT, "0"},
};

INSTANTIATE_TEST_SUITE_P(Transactions, TransactionEndTest, ::testing::ValuesIn(kEnds),
                         odbctest::CaseName());

} // namespace
