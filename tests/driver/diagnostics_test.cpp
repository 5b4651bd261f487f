// Diagnostic records: several at once, stable on repeated reads, the states of bad SQL and of a
// locked database, and what the viewer's error box reads from them.

#include "odbc_fixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>

namespace {

using odbctest::describe;
using odbctest::diagnostics;
using odbctest::OdbcTest;
using odbctest::sqlText;

// The values give each row at most one problem when small is read as a signed byte and name into
// four bytes: 300 lies outside -128 to 127, 'abcdefgh' does not fit, and the rest do. The locking
// test also counts on there being exactly three rows.
const char *const kScript = "CREATE TABLE t(id LONG PRIMARY KEY, small SHORT, name TEXT(20));"
                            "INSERT INTO t VALUES(1, 1, 'ab'), (2, 300, 'cd'), (3, 2, 'abcdefgh');";

class DiagnosticsTest : public OdbcTest {
protected:
    void SetUp() override
    {
        // A failed ASSERT in a called function leaves only that function. The wrapper makes SetUp
        // stop as well, so nothing connects on top of a base fixture that did not come up.
        ASSERT_NO_FATAL_FAILURE(OdbcTest::SetUp());
        m_file = createDatabase(kScript);
        ASSERT_NO_FATAL_FAILURE(connect(m_file));
    }

    // Record number 0 addresses the header of the handle's diagnostics, where SQL_DIAG_NUMBER is
    // kept. Starting from -1 keeps a call that writes nothing from passing as a count of 0, which
    // one test expects.
    SQLLEN recordCount(SQLHSTMT stmt)
    {
        SQLINTEGER number = -1;
        EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &number, 0, nullptr),
                  SQL_SUCCESS);
        return number;
    }

    std::filesystem::path m_file;
};

TEST_F(DiagnosticsTest, RowArrayFetchReportsEachProblemRow)
{
    // Row 2 does not fit a tiny integer; row 3's name does not fit four bytes.
    SQLHSTMT stmt = newStatement();
    SQLSCHAR small[3] = {};
    char names[3][4] = {};
    SQLLEN smallInd[3] = {}, nameInd[3] = {};
    SQLUSMALLINT statuses[3] = {};
    SQLULEN fetched = 0;
    // The size travels in the pointer argument itself, hence the cast. The status and count
    // attributes below do take addresses, and SQLFetch fills those variables.
    ASSERT_ODBC_OK(
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN {3}), 0),
        SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0), SQL_HANDLE_STMT,
                   stmt);
    ASSERT_ODBC_OK(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_HANDLE_STMT,
                   stmt);
    // Binding is by column, the default: row n, counted from 0, lands in small[n] and, four bytes
    // apart, in names[n]. The arrays need one element for each row of the row array.
    ASSERT_ODBC_OK(SQLBindCol(stmt, 1, SQL_C_STINYINT, small, 0, smallInd), SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLBindCol(stmt, 2, SQL_C_CHAR, names, 4, nameInd), SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLExecDirect(stmt, sqlText("SELECT small, name FROM t ORDER BY id"), SQL_NTS),
                   SQL_HANDLE_STMT, stmt);

    // One call fetches all three rows. A row in error beside rows that succeed gives
    // SQL_SUCCESS_WITH_INFO and not SQL_ERROR, so an application has to look at the statuses to
    // find it.
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO) << describe(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(statuses[0], SQL_ROW_SUCCESS);
    EXPECT_EQ(statuses[1], SQL_ROW_ERROR);
    EXPECT_EQ(statuses[2], SQL_ROW_SUCCESS_WITH_INFO);
    // small[1] is left out: the conversion of 300 failed, so the value there means nothing.
    EXPECT_EQ(small[0], 1);
    EXPECT_EQ(small[2], 2);
    EXPECT_STREQ(names[2], "abc");

    const auto records = diagnostics(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(recordCount(stmt), static_cast<SQLLEN>(records.size()));
    std::vector<std::string> states;
    for (const auto &record : records)
        states.push_back(record.state);
    // Looked up by state, because the order of the records is not tested: 22003 is the number out
    // of range in row 2, 01004 the cut text in row 3.
    EXPECT_NE(std::find(states.begin(), states.end(), "22003"), states.end()) << describe(records);
    EXPECT_NE(std::find(states.begin(), states.end(), "01004"), states.end()) << describe(records);
}

TEST_F(DiagnosticsTest, RecordsSurviveRepeatedReads)
{
    SQLHSTMT stmt = newStatement();
    ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT * FROM missing_table"), SQL_NTS), SQL_ERROR);

    // Reading must not use the records up, so the second pass has to find the same single record.
    const auto first = diagnostics(SQL_HANDLE_STMT, stmt);
    const auto second = diagnostics(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(first.size(), 1u) << describe(first);
    ASSERT_EQ(second.size(), 1u) << describe(second);
    EXPECT_EQ(first[0].state, second[0].state);
    EXPECT_EQ(first[0].native, second[0].native);
    EXPECT_EQ(first[0].message, second[0].message);
    EXPECT_EQ(recordCount(stmt), 1);

    // The same record field by field.
    char state[6] = {};
    ASSERT_EQ(
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_SQLSTATE, state, sizeof state, nullptr),
        SQL_SUCCESS);
    EXPECT_EQ(std::string(state), first[0].state);
    SQLINTEGER native = 0;
    ASSERT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_NATIVE, &native, 0, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(native, first[0].native);
    char message[512] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_MESSAGE_TEXT, message,
                              sizeof message, &length),
              SQL_SUCCESS);
    EXPECT_EQ(std::string(message), first[0].message);

    // A short buffer gets the start of the message and the full length.
    SQLCHAR shortState[6] = {};
    SQLCHAR shortMessage[8] = {};
    // Eight bytes hold seven characters and the terminator, which is why the text is compared with
    // substr(0, 7). The length still reports the whole message, so a caller can tell how large a
    // buffer it needs.
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, shortState, &native, shortMessage,
                            sizeof shortMessage, &length),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(first[0].message.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(shortMessage)), first[0].message.substr(0, 7));

    // No record past the last; the next call on the handle clears them.
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 2, shortState, &native, shortMessage,
                            sizeof shortMessage, &length),
              SQL_NO_DATA);
    ASSERT_ODBC_OK(SQLPrepare(stmt, sqlText("SELECT 1"), SQL_NTS), SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(recordCount(stmt), 0);
}

struct BadSqlCase {
    const char *name;
    const char *sql;
    const char *state;
    const char *sqliteText; // what SQLite says, carried in the message
};

class BadSqlTest : public DiagnosticsTest, public ::testing::WithParamInterface<BadSqlCase> { };

TEST_P(BadSqlTest, PrepareAndExecDirectFail)
{
    const BadSqlCase &c = GetParam();
    // Both ways into the driver must report alike. Each pass takes a new statement, so records
    // left by SQLPrepare cannot satisfy the check on SQLExecDirect.
    for (bool prepare : {true, false}) {
        SQLHSTMT stmt = newStatement();
        const SQLRETURN rc = prepare ? SQLPrepare(stmt, sqlText(c.sql), SQL_NTS)
                                     : SQLExecDirect(stmt, sqlText(c.sql), SQL_NTS);
        EXPECT_EQ(rc, SQL_ERROR) << (prepare ? "SQLPrepare" : "SQLExecDirect");
        const auto records = diagnostics(SQL_HANDLE_STMT, stmt);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].state, c.state);
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the tag.
        EXPECT_EQ(records[0].message.rfind(odbctest::kMessageTag, 0), 0u) << records[0].message;
        EXPECT_NE(records[0].message.find(c.sqliteText), std::string::npos) << records[0].message;
    }
}

// The delete case writes its table in brackets, but the message must show the bare name. It also
// leaves its ? unbound: the missing table has to be reported before a parameter value matters.
const BadSqlCase kBadSql[] = {
    {"Syntax", "SELEC id FROM t", "42000", "syntax error"},
    {"NoSuchTable", "SELECT * FROM nosuch", "42S02", "The table 'nosuch' does not exist."},
    {"NoSuchTableInDelete", "DELETE FROM [gone] WHERE id = ?", "42S02",
     "The table 'gone' does not exist."},
};

INSTANTIATE_TEST_SUITE_P(Diagnostics, BadSqlTest, ::testing::ValuesIn(kBadSql),
                         odbctest::CaseName());

// Runs the statement to its first row; the failing call's handle keeps the diagnostics.
SQLRETURN executeAndFetch(SQLHSTMT stmt, const std::string &sql)
{
    SQLRETURN rc = SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
    SQLSMALLINT columns = 0;
    // A DELETE has no result columns, so the result of SQLExecDirect stands; fetching would be an
    // error of its own. A SELECT goes on to its first row, since a lock may show only when the
    // engine steps.
    if (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns)) && columns > 0)
        rc = SQLFetch(stmt);
    return rc;
}

TEST_F(DiagnosticsTest, LockedDatabaseTimesOutWithHYT00)
{
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(m_file.c_str(), &other), SQLITE_OK);
    // BEGIN EXCLUSIVE takes the lock at once, without waiting for a write, and shuts out readers
    // as well as writers. That is why the SELECT below must fail like the DELETE.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    for (const char *sql : {"DELETE FROM t WHERE id = 1", "SELECT name FROM t"}) {
        SQLHSTMT stmt = newStatement();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(executeAndFetch(stmt, sql), SQL_ERROR) << sql;
        const auto waited = std::chrono::steady_clock::now() - start;
        // The wide limits of 1 and 20 seconds check that the driver waits and then gives up,
        // without tying the test to one exact timeout.
        EXPECT_GE(waited, std::chrono::seconds(1)) << sql << ": failed without waiting";
        EXPECT_LE(waited, std::chrono::seconds(20)) << sql << ": waited far too long";
        const auto records = diagnostics(SQL_HANDLE_STMT, stmt);
        ASSERT_FALSE(records.empty()) << sql;
        EXPECT_EQ(records[0].state, "HYT00") << sql;
        EXPECT_NE(records[0].message.find("database is locked"), std::string::npos)
            << records[0].message;
    }

    // Once the other connection lets go, the same work goes through.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    SQLHSTMT stmt = newStatement();
    EXPECT_EQ(executeAndFetch(stmt, "DELETE FROM t WHERE id = 1"), SQL_SUCCESS)
        << describe(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(odbctest::sqliteValue(m_file, "SELECT COUNT(*) FROM t"), "2");
}

// The driver manager answers for handles it does not know; the driver never sees them.
TEST_F(DiagnosticsTest, InvalidHandles)
{
    EXPECT_EQ(SQLExecDirect(SQL_NULL_HSTMT, sqlText("SELECT 1"), SQL_NTS), SQL_INVALID_HANDLE);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_ODBC_OK(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt), SQL_HANDLE_DBC, m_dbc);
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    // SQLFreeHandle takes the handle by value, so stmt still holds the old one. This covers a
    // freed handle, where the first check covers a null one.
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("SELECT 1"), SQL_NTS), SQL_INVALID_HANDLE);
}

} // namespace
