// The UTF-16 entry points with Cyrillic paths, names and values, as a Unicode client uses them.

#include "odbc_fixture.h"

namespace {

using odbctest::describe;
using odbctest::OdbcTest;
using odbctest::sqlText;

// Each test connects through the wide entry points to a database that SetUp builds from this
// script, under a Cyrillic folder and file name. The tests take their expected numbers from here:
// two rows in key order, a text column of size 20, and column names of three letters.
const char *const kScript = "CREATE TABLE \"Люди\"(\"Код\" LONG PRIMARY KEY, \"Имя\" TEXT(20));"
                            "INSERT INTO \"Люди\" VALUES(1, 'Пётр'), (2, 'Анна');";

// The temporary folder's path is plain ASCII, so widening it char by char is exact.
std::u16string widen(const std::string &ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Needs a fetched row; columns count from 1. A NULL comes back as a marker, so it can't pass for
// an empty string.
std::u16string wideColumn(SQLHSTMT stmt, SQLUSMALLINT column)
{
    char16_t buffer[64] = {};
    SQLLEN indicator = 0;
    // The buffer size is in bytes here, 128 for 64 units.
    EXPECT_ODBC_OK(SQLGetData(stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator),
                   SQL_HANDLE_STMT, stmt);
    return indicator == SQL_NULL_DATA ? u"<NULL>" : std::u16string(buffer);
}

class WideTest : public OdbcTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OdbcTest::SetUp());
        const std::filesystem::path folder = m_dir.path() / "База данных";
        // The folder has to exist before a database file can be created in it.
        std::filesystem::create_directory(folder);
        m_file = folder / "Тест.db";
        ASSERT_NO_FATAL_FAILURE(odbctest::makeDatabase(m_file, kScript));

        // Cyrillic parts are UTF-16 literals because widen would turn the two UTF-8 bytes of one
        // letter into two wrong units. They must name the same file as m_file.
        m_connection = u"DRIVER={" + widen(odbctest::kDriverName) + u"};DBQ="
            + widen(m_dir.path().string()) + u"/База данных/Тест.db;ExtendedAnsiSQL=1";
        char16_t out[1024] = {};
        SQLSMALLINT length = 0;
        // Unlike SQLGetData, this call takes its buffer size in characters, hence 1024 and not
        // sizeof.
        const SQLRETURN rc = SQLDriverConnectW(m_dbc, nullptr, sqlText(m_connection), SQL_NTS,
                                               reinterpret_cast<SQLWCHAR *>(out), 1024, &length,
                                               SQL_DRIVER_NOPROMPT);
        // Set before the assertion, which leaves SetUp on failure, so the flag records either
        // outcome.
        m_connected = SQL_SUCCEEDED(rc);
        ASSERT_TRUE(m_connected) << describe(SQL_HANDLE_DBC, m_dbc);
        m_out = out;
    }

    std::filesystem::path m_file;
    std::u16string m_connection;
    std::u16string m_out;
};

TEST_F(WideTest, ConnectsToACyrillicPathAndReturnsIt)
{
    // The whole string is compared, so a dropped or reordered keyword fails too.
    EXPECT_TRUE(m_out == m_connection) << "the output connection string differs";
}

TEST_F(WideTest, DescribesAndReadsCyrillicNamesAndValues)
{
    SQLHSTMT stmt = newStatement();
    // The name is selected first, so column 1 is the text and column 2 the key, the reverse of the
    // table.
    ASSERT_ODBC_OK(SQLExecDirectW(stmt,
                                  sqlText(u"SELECT \"Имя\", \"Код\" FROM \"Люди\" "
                                          u"ORDER BY \"Код\""),
                                  SQL_NTS),
                   SQL_HANDLE_STMT, stmt);

    char16_t name[32] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    ASSERT_ODBC_OK(SQLDescribeColW(stmt, 1, reinterpret_cast<SQLWCHAR *>(name), 32, &nameLength,
                                   &type, &size, &digits, &nullable),
                   SQL_HANDLE_STMT, stmt);
    EXPECT_TRUE(std::u16string(name) == u"Имя");
    EXPECT_EQ(nameLength, 3) << "the length is in characters";
    EXPECT_EQ(type, SQL_WVARCHAR);
    // Characters again, as declared by TEXT(20), not 40 bytes.
    EXPECT_EQ(size, 20u);

    char16_t label[32] = {};
    SQLSMALLINT labelBytes = 0;
    ASSERT_ODBC_OK(
        SQLColAttributeW(stmt, 2, SQL_DESC_LABEL, label, sizeof label, &labelBytes, nullptr),
        SQL_HANDLE_STMT, stmt);
    EXPECT_TRUE(std::u16string(label) == u"Код");
    // Three letters of two bytes each, where SQLDescribeColW above counts 3.
    EXPECT_EQ(labelBytes, 6) << "the length is in bytes";

    ASSERT_ODBC_OK(SQLFetch(stmt), SQL_HANDLE_STMT, stmt);
    EXPECT_TRUE(wideColumn(stmt, 1) == u"Пётр");
    ASSERT_ODBC_OK(SQLFetch(stmt), SQL_HANDLE_STMT, stmt);
    EXPECT_TRUE(wideColumn(stmt, 1) == u"Анна");
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

TEST_F(WideTest, PreparedWideStatementWithWideParameter)
{
    SQLHSTMT stmt = newStatement();
    ASSERT_ODBC_OK(SQLPrepareW(stmt, sqlText(u"DELETE FROM \"Люди\" WHERE \"Имя\" = ?"), SQL_NTS),
                   SQL_HANDLE_STMT, stmt);
    std::u16string value = u"Анна";
    SQLLEN length = static_cast<SQLLEN>(value.size() * sizeof(char16_t));
    // The driver reads value and length at SQLExecute, so both must live until then. The length is
    // in bytes: 4 letters give 8.
    ASSERT_ODBC_OK(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 20, 0,
                                    value.data(), length, &length),
                   SQL_HANDLE_STMT, stmt);
    // Stricter than the OK macros: a delete that matches no row would give SQL_NO_DATA in ODBC 3.
    EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS) << describe(SQL_HANDLE_STMT, stmt);
    SQLLEN rows = 0;
    ASSERT_ODBC_OK(SQLRowCount(stmt, &rows), SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(rows, 1);
    // Read back directly: after a W connect, unixODBC widens ANSI statement text byte by byte,
    // so this connection's ANSI calls could not name a Cyrillic table.
    EXPECT_EQ(odbctest::sqliteValue(m_file, "SELECT group_concat(\"Имя\") FROM \"Люди\""), "Пётр");
}

TEST_F(WideTest, DiagnosticsCarryCyrillicText)
{
    SQLHSTMT stmt = newStatement();
    EXPECT_EQ(SQLExecDirectW(stmt, sqlText(u"SELECT * FROM \"Нет\""), SQL_NTS), SQL_ERROR);
    char16_t state[6] = {};
    char16_t message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Plain SQL_SUCCESS also shows that the message fitted, as truncation gives
    // SQL_SUCCESS_WITH_INFO.
    ASSERT_EQ(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, reinterpret_cast<SQLWCHAR *>(state), &native,
                             reinterpret_cast<SQLWCHAR *>(message), 512, &length),
              SQL_SUCCESS);
    EXPECT_TRUE(std::u16string(state) == u"42S02");
    const std::u16string text(message);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind(u"[LiteAccess] ", 0), 0u);
    EXPECT_NE(text.find(u"Нет"), std::u16string::npos) << "the table's name is lost";
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(text.size()));
}

} // namespace
