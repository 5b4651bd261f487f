/*
 * Wraps the ODBC calls that the driver tests repeat, and turns their failures into GoogleTest
 * failures that carry the handle's diagnostics. A test gets its environment and connection handles
 * from SetUp, connects through driverConnect, takes statements from newStatement or run, and reads
 * results with fetchAll, which calls columnText for each cell. The flag m_connected and the list
 * m_statements record what TearDown has to undo, so handles and connections should go through
 * these helpers. sqliteValue stands apart: it opens the database file itself, without the driver.
 */
#include "odbc_fixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace odbctest {

std::vector<DiagRecord> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::vector<DiagRecord> records;
    for (SQLSMALLINT number = 1;; ++number) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::vector<SQLCHAR> message(1024);
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(handleType, handle, number, state, &native, message.data(),
                                     static_cast<SQLSMALLINT>(message.size()), &length);
        // The reported length leaves out the terminator, so a length of 1024 or more means the
        // text was cut. A length of 1500 grows the buffer to 1501 and reads the same record again,
        // which works because SQLGetDiagRec does not consume records.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.resize(static_cast<std::size_t>(length) + 1);
            rc = SQLGetDiagRec(handleType, handle, number, state, &native, message.data(),
                               static_cast<SQLSMALLINT>(message.size()), &length);
        }
        // SQL_NO_DATA after the last record ends the loop, and so does an error such as an invalid
        // handle, which then yields an empty list.
        if (!SQL_SUCCEEDED(rc))
            break;
        records.push_back({reinterpret_cast<char *>(state), native,
                           std::string(reinterpret_cast<char *>(message.data()))});
    }
    return records;
}

std::string describe(const std::vector<DiagRecord> &records)
{
    std::ostringstream text;
    if (records.empty())
        text << "(no diagnostic records)";
    for (const DiagRecord &record : records)
        text << record.state << " (" << record.native << "): " << record.message << "\n";
    return text.str();
}

std::string describe(SQLSMALLINT handleType, SQLHANDLE handle)
{
    return describe(diagnostics(handleType, handle));
}

std::optional<std::string> sqliteValue(const std::filesystem::path &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    std::optional<std::string> value;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        // The NULL check comes first because sqlite3_column_text returns a null pointer for NULL,
        // and a std::string cannot be built from one.
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
            value = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    } else {
        ADD_FAILURE() << "sqlite3 cannot run " << sql << ": " << sqlite3_errmsg(db);
    }
    // The statement goes before the connection, since sqlite3_close refuses to close while a
    // statement is still open. Both calls accept null, so the failure paths need no branch of
    // their own.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

SQL_TIMESTAMP_STRUCT timestamp(int year, int month, int day, int hour, int minute, int second)
{
    SQL_TIMESTAMP_STRUCT value = {};
    value.year = static_cast<SQLSMALLINT>(year);
    value.month = static_cast<SQLUSMALLINT>(month);
    value.day = static_cast<SQLUSMALLINT>(day);
    value.hour = static_cast<SQLUSMALLINT>(hour);
    value.minute = static_cast<SQLUSMALLINT>(minute);
    value.second = static_cast<SQLUSMALLINT>(second);
    return value;
}

std::string connectionString(const std::string &dbq)
{
    // The braces keep the commas and parentheses of the driver name inside one value. The path
    // goes in without braces, so it must not contain a semicolon.
    return std::string("DRIVER={") + kDriverName + "};DBQ=" + dbq + ";ExtendedAnsiSQL=1";
}

std::optional<std::string> columnText(SQLHSTMT stmt, SQLUSMALLINT column)
{
    std::string text;
    char part[256];
    // Each call fetches the next part of the value, at most 255 bytes plus the terminator. A plain
    // ASCII value of 600 characters arrives as 255, 255 and 90: the first two calls answer
    // SQL_SUCCESS_WITH_INFO and the last SQL_SUCCESS.
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, part, sizeof part, &indicator);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            ADD_FAILURE() << "SQLGetData(" << column << ") returned " << rc << "\n"
                          << describe(SQL_HANDLE_STMT, stmt);
            return std::nullopt;
        }
        // This must come before the append, because a NULL value puts no text in part.
        if (indicator == SQL_NULL_DATA)
            return std::nullopt;
        text += part;
        if (rc == SQL_SUCCESS)
            break;
    }
    return text;
}

std::vector<Row> fetchAll(SQLHSTMT stmt)
{
    std::vector<Row> rows;
    SQLSMALLINT columns = 0;
    EXPECT_ODBC_OK(SQLNumResultCols(stmt, &columns), SQL_HANDLE_STMT, stmt);
    for (;;) {
        SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            ADD_FAILURE() << "SQLFetch returned " << rc << "\n" << describe(SQL_HANDLE_STMT, stmt);
            break;
        }
        Row row;
        for (SQLUSMALLINT column = 1; column <= columns; ++column)
            row.push_back(columnText(stmt, column));
        rows.push_back(std::move(row));
    }
    return rows;
}

void OdbcTest::SetUp()
{
    ASSERT_NE(std::getenv("ODBCSYSINI"), nullptr)
        << "ODBCSYSINI must point at the build's odbc folder (CTest sets it)";
    ASSERT_ODBC_OK(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env), SQL_HANDLE_ENV, m_env);
    // The version has to be set before the connection handle is allocated, or the driver manager
    // refuses the allocation. The number itself is passed in place of a pointer.
    ASSERT_ODBC_OK(
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_HANDLE_ENV, m_env);
    ASSERT_ODBC_OK(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc), SQL_HANDLE_ENV, m_env);
}

// GoogleTest runs this even when SetUp stopped halfway, hence the null checks. Handles are
// released from the inside out: statements, connection, environment.
void OdbcTest::TearDown()
{
    // SQLDisconnect frees any statements left on the connection, so freeing them afterwards would
    // use dead handles.
    for (SQLHSTMT stmt : m_statements)
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    m_statements.clear();
    if (m_connected) {
        // A test may leave a transaction open; give it back before disconnecting.
        SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
        EXPECT_ODBC_OK(SQLDisconnect(m_dbc), SQL_HANDLE_DBC, m_dbc);
    }
    if (m_dbc != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    if (m_env != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

std::filesystem::path OdbcTest::createDatabase(const std::string &script, const std::string &name)
{
    std::filesystem::path file = m_dir.path() / name;
    makeDatabase(file, script);
    return file;
}

SQLRETURN OdbcTest::driverConnect(const std::string &connection, std::string *out)
{
    std::vector<SQLCHAR> buffer(4096);
    SQLSMALLINT length = 0;
    SQLRETURN rc
        = SQLDriverConnect(m_dbc, nullptr, sqlText(connection), SQL_NTS, buffer.data(),
                           static_cast<SQLSMALLINT>(buffer.size()), &length, SQL_DRIVER_NOPROMPT);
    if (SQL_SUCCEEDED(rc)) {
        // Set only on success, because TearDown rolls back and disconnects by this flag. A test
        // that calls SQLDisconnect itself must reset it.
        m_connected = true;
        if (out)
            *out = reinterpret_cast<char *>(buffer.data());
    }
    return rc;
}

void OdbcTest::connect(const std::filesystem::path &file)
{
    ASSERT_ODBC_OK(driverConnect(connectionString(file.string())), SQL_HANDLE_DBC, m_dbc);
}

void OdbcTest::connectTo(const std::string &script)
{
    const std::filesystem::path file = m_dir.path() / "test.db";
    // A fatal assertion only leaves the function it stands in, so each step is wrapped to keep a
    // failed one from running into the next.
    ASSERT_NO_FATAL_FAILURE(makeDatabase(file, script));
    ASSERT_NO_FATAL_FAILURE(connect(file));
}

SQLHSTMT OdbcTest::newStatement()
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << describe(SQL_HANDLE_DBC, m_dbc);
    // Only a handle that was really allocated is recorded. TearDown frees it, so a test must not
    // free it as well.
    if (SQL_SUCCEEDED(rc))
        m_statements.push_back(stmt);
    return stmt;
}

SQLHSTMT OdbcTest::run(const std::string &sql)
{
    SQLHSTMT stmt = newStatement();
    // SQL_NO_DATA does not count as success here, so a DELETE that may match nothing needs its own
    // SQLExecDirect call.
    EXPECT_ODBC_OK(SQLExecDirect(stmt, sqlText(sql), SQL_NTS), SQL_HANDLE_STMT, stmt);
    return stmt;
}

} // namespace odbctest
