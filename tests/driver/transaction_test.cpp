// Auto-commit and manual transactions, and an open cursor that must outlive a transaction the
// viewer ends while the grid still has rows to fetch; failed commits, disconnecting in the
// middle of a transaction, and another program writing while the cursor is open.

#include "odbc_fixture.h"

#include <sqlite3.h>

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
    ASSERT_ODBC_OK(SQLGetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr), SQL_HANDLE_DBC,
                   m_dbc);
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
    ASSERT_EQ(SQLExecDirect(remove, sqlText("DELETE FROM test WHERE id = ?"), SQL_NTS), SQL_SUCCESS)
        << describe(SQL_HANDLE_STMT, remove);
    ASSERT_NO_FATAL_FAILURE(endTransaction(c.completion));

    int next = 61;
    SQLRETURN rc;
    while ((rc = SQLFetch(cursor)) == SQL_SUCCESS) {
        ASSERT_EQ(id, next) << "the cursor lost its place";
        ++next;
    }
    EXPECT_EQ(rc, SQL_NO_DATA) << "after " << next - 1 << ": " << describe(SQL_HANDLE_STMT, cursor);
    EXPECT_EQ(next, 121) << "the cursor stopped early";
    EXPECT_EQ(rowsWithId(7), c.rowsAfter);
}

const EndCase kEnds[] = {
    {"Rollback", SQL_ROLLBACK, "1"},
    {"Commit", SQL_COMMIT, "0"},
};

INSTANTIATE_TEST_SUITE_P(Transactions, TransactionEndTest, ::testing::ValuesIn(kEnds),
                         odbctest::CaseName());

// Another program's connection to the same file, through SQLite itself. It never waits for a
// lock: a statement that meets one fails at once.
class OtherProgram {
public:
    explicit OtherProgram(const std::filesystem::path &file)
    {
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    }
    ~OtherProgram() { sqlite3_close_v2(m_db); }
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;

    // The SQLite result code of running `sql`.
    int run(const std::string &sql)
    {
        return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
    }

private:
    sqlite3 *m_db = nullptr;
};

// The first record's SQLSTATE and message, as one line.
std::string firstRecord(SQLSMALLINT type, SQLHANDLE handle)
{
    const auto records = odbctest::diagnostics(type, handle);
    return records.empty() ? std::string() : records[0].state + " " + records[0].message;
}

// A commit that cannot get its lock fails and is rolled back at once: the lock is free again,
// auto-commit can be switched back on, and the next statement is a transaction of its own.
TEST_F(TransactionTest, FailedCommitIsRolledBackAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(setAutocommit(SQL_AUTOCOMMIT_OFF));
    run("DELETE FROM test WHERE id = 7");
    OtherProgram reader(m_file);
    ASSERT_EQ(reader.run("BEGIN; SELECT count(*) FROM test;"), SQLITE_OK);

    // The failed commit is rolled back at once: it keeps no lock, and auto-commit can go on.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT), SQL_ERROR);
    const std::string error = firstRecord(SQL_HANDLE_DBC, m_dbc);
    EXPECT_EQ(error.substr(0, 5), "HYT00");
    EXPECT_NE(error.find("database is locked"), std::string::npos) << error;
    EXPECT_NE(error.find("rolled back"), std::string::npos) << error;
    EXPECT_ODBC_OK(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT,
                                     reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                                     SQL_IS_UINTEGER),
                   SQL_HANDLE_DBC, m_dbc);
    SQLULEN mode = 0;
    ASSERT_ODBC_OK(SQLGetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr), SQL_HANDLE_DBC,
                   m_dbc);
    EXPECT_EQ(mode, SQL_AUTOCOMMIT_ON);

    ASSERT_EQ(reader.run("COMMIT"), SQLITE_OK);
    OtherProgram writer(m_file);
    ASSERT_EQ(writer.run("BEGIN IMMEDIATE; COMMIT;"), SQLITE_OK) << "the lock was released";
    run("DELETE FROM test WHERE id = 8");
    EXPECT_EQ(rowsWithId(7), "1") << "the failed delete did not come back with the next one";
    EXPECT_EQ(rowsWithId(8), "0");
}

// ODBC refuses to disconnect in the middle of a transaction (25000) rather than end it silently.
TEST_F(TransactionTest, DisconnectInTheMiddleOfATransactionIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(setAutocommit(SQL_AUTOCOMMIT_OFF));
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_ODBC_OK(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt), SQL_HANDLE_DBC, m_dbc);
    ASSERT_ODBC_OK(SQLExecDirect(stmt, sqlText("DELETE FROM test WHERE id = 7"), SQL_NTS),
                   SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    EXPECT_EQ(SQLDisconnect(m_dbc), SQL_ERROR);
    EXPECT_EQ(firstRecord(SQL_HANDLE_DBC, m_dbc).substr(0, 5), "25000");
    EXPECT_EQ(rowsWithId(7), "1");
    ASSERT_NO_FATAL_FAILURE(endTransaction(SQL_COMMIT));
    EXPECT_ODBC_OK(SQLDisconnect(m_dbc), SQL_HANDLE_DBC, m_dbc);
    m_connected = false;
    EXPECT_EQ(rowsWithId(7), "0");
}

// The viewer's situation: a cursor part-way through the table, another program writes, then a
// delete. In WAL mode the other program's write goes through and the delete still works; in
// rollback-journal mode the open cursor's read lock keeps the other program out instead. A
// record the other program removed is simply not found.
struct JournalCase {
    const char *name;
    const char *mode;
    bool otherWrites; // whether the other program's write gets through
};

class WriterWhileReadingTest : public TransactionTest,
                               public ::testing::WithParamInterface<JournalCase> { };

TEST_P(WriterWhileReadingTest, DeleteWorksWhileTheCursorIsOpen)
{
    const JournalCase &c = GetParam();
    // The journal mode changes while nobody else has the file open; the connection reads it
    // when it opens.
    ASSERT_ODBC_OK(SQLDisconnect(m_dbc), SQL_HANDLE_DBC, m_dbc);
    m_connected = false;
    ASSERT_EQ(OtherProgram(m_file).run(std::string("PRAGMA journal_mode = ") + c.mode), SQLITE_OK);
    ASSERT_NO_FATAL_FAILURE(connect(m_file));

    SQLHSTMT cursor = run("SELECT id FROM test ORDER BY id");
    SQLINTEGER id = 0;
    ASSERT_ODBC_OK(SQLBindCol(cursor, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_HANDLE_STMT, cursor);
    for (int expected = 1; expected <= 60; ++expected)
        ASSERT_EQ(SQLFetch(cursor), SQL_SUCCESS) << describe(SQL_HANDLE_STMT, cursor);

    OtherProgram other(m_file);
    const int rc = other.run("UPDATE test SET name = 'changed' WHERE id = 9; "
                             "DELETE FROM test WHERE id = 8;");
    EXPECT_EQ(rc == SQLITE_OK, c.otherWrites) << "SQLite result " << rc;

    for (bool manual : {false, true}) {
        if (manual) {
            ASSERT_NO_FATAL_FAILURE(setAutocommit(SQL_AUTOCOMMIT_OFF));
        }
        const int key = manual ? 10 : 7;
        SQLHSTMT remove = newStatement();
        const std::string sql = "DELETE FROM test WHERE id = " + std::to_string(key);
        ASSERT_EQ(SQLExecDirect(remove, sqlText(sql), SQL_NTS), SQL_SUCCESS)
            << describe(SQL_HANDLE_STMT, remove);
        SQLLEN count = 0;
        ASSERT_ODBC_OK(SQLRowCount(remove, &count), SQL_HANDLE_STMT, remove);
        EXPECT_EQ(count, 1);
        if (manual) {
            ASSERT_NO_FATAL_FAILURE(endTransaction(SQL_COMMIT));
            ASSERT_NO_FATAL_FAILURE(setAutocommit(SQL_AUTOCOMMIT_ON));
        }
        EXPECT_EQ(rowsWithId(key), "0");
    }
    SQLHSTMT again = newStatement();
    EXPECT_EQ(SQLExecDirect(again, sqlText("DELETE FROM test WHERE id = 8"), SQL_NTS),
              c.otherWrites ? SQL_NO_DATA : SQL_SUCCESS)
        << describe(SQL_HANDLE_STMT, again);

    int next = 61;
    SQLRETURN fetched;
    while ((fetched = SQLFetch(cursor)) == SQL_SUCCESS)
        ASSERT_EQ(id, next++);
    EXPECT_EQ(fetched, SQL_NO_DATA) << describe(SQL_HANDLE_STMT, cursor);
    EXPECT_EQ(next, 121) << "the cursor went on to the end";
    EXPECT_EQ(odbctest::sqliteValue(m_file, "SELECT count(*) FROM test"), "117");
}

const JournalCase kJournals[] = {
    {"Wal", "wal", true},
    {"RollbackJournal", "delete", false},
};

INSTANTIATE_TEST_SUITE_P(Transactions, WriterWhileReadingTest, ::testing::ValuesIn(kJournals),
                         odbctest::CaseName());

} // namespace
