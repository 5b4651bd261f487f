// Input parameters: the viewer's parameterised DELETE, NULLs, and values of each C type that
// must compare equal to what the database stores.

#include "odbc_fixture.h"

#include <cstring>

namespace {

using odbctest::describe;
using odbctest::OdbcTest;
using odbctest::sqlText;

// Rows 1 and 2 hold different values in every column, so a lookup by either value can match just
// one row. Rows 3 to 6 set only id and name; their other columns are NULL and never equal a bound
// value. The big value 5000000000 does not fit in 32 bits, which shows up any narrowing on the
// way.
const char *const kScript
    = "CREATE TABLE test(id LONG PRIMARY KEY, name TEXT(50), price DOUBLE, born DATETIME,"
      " day DATE, at TIME, uid GUID, active YESNO, data OLEOBJECT, paid CURRENCY, qty SHORT,"
      " big BIGINT);"
      "INSERT INTO test VALUES(1, 'Anna', 1.25, '2001-02-03 04:05:06', '2001-02-03', '04:05:06',"
      " '{11111111-2222-3333-4444-555555555555}', 1, X'0A0B', 12.34, 7, 5000000000);"
      "INSERT INTO test VALUES(2, 'Иван', 2.5, '1999-12-31 23:59:59', '1999-12-31', '23:59:59',"
      " '{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}', 0, X'FF', 99.99, -3, -1);"
      "INSERT INTO test(id, name) VALUES(3, 'c'), (4, 'd'), (5, 'e'), (6, 'f');";

class ParameterTest : public OdbcTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OdbcTest::SetUp());
        // createDatabase is used instead of connectTo because the tests need the path afterwards,
        // to look into the file with sqliteValue.
        m_file = createDatabase(kScript);
        ASSERT_NO_FATAL_FAILURE(connect(m_file));
    }

    std::filesystem::path m_file;
};

// PHP's odbc_prepare describes every parameter and binds it as described: each is text, which
// the statement compares as the value it stands for; a parameter the statement lacks is 07009.
TEST_F(ParameterTest, DescribedParametersBindAsDescribed)
{
    SQLHSTMT stmt = newStatement();
    ASSERT_ODBC_OK(
        SQLPrepare(stmt, sqlText("SELECT COUNT(*) FROM test WHERE id = ? OR id = ?"), SQL_NTS),
        SQL_HANDLE_STMT, stmt);
    // SQLBindParameter keeps addresses, not copies, so both arrays must outlive SQLExecute and
    // cannot be locals of the loop.
    std::string values[] = {"5", "6"};
    SQLLEN lengths[] = {SQL_NTS, SQL_NTS};
    for (SQLUSMALLINT number = 1; number <= 2; ++number) {
        // Starting digits at -1 makes the later check for 0 prove that the driver wrote it.
        SQLSMALLINT type = 0, digits = -1, nullable = -1;
        SQLULEN size = 0;
        ASSERT_ODBC_OK(SQLDescribeParam(stmt, number, &type, &size, &digits, &nullable),
                       SQL_HANDLE_STMT, stmt);
        EXPECT_EQ(type, SQL_VARCHAR);
        EXPECT_GT(size, 0u);
        EXPECT_EQ(digits, 0);
        // The described type, size and digits go straight back into the binding. The buffer length
        // of 0 does no harm, because for an input string the length comes from the indicator, here
        // SQL_NTS.
        ASSERT_ODBC_OK(SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_CHAR, type, size,
                                        digits, values[number - 1].data(), 0, &lengths[number - 1]),
                       SQL_HANDLE_STMT, stmt);
    }
    SQLSMALLINT type = 0;
    // The statement has two markers, so number 3 is the first one out of range.
    EXPECT_EQ(SQLDescribeParam(stmt, 3, &type, nullptr, nullptr, nullptr), SQL_ERROR);
    // The record is read at once, because the next call on the statement clears its diagnostics.
    EXPECT_EQ(odbctest::diagnostics(SQL_HANDLE_STMT, stmt).at(0).state, "07009");
    ASSERT_ODBC_OK(SQLExecute(stmt), SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    // A count of 2 shows that the texts "5" and "6" matched the numeric ids 5 and 6.
    EXPECT_EQ(odbctest::columnText(stmt, 1), "2");
}

// Executes one prepared DELETE three times with the same binding: id 5 is deleted, then 5 again
// finds nothing, then 4 is deleted. The row count is checked after each run, so a count left over
// from the run before would be noticed.
TEST_F(ParameterTest, DeleteByKeyThenAgainGivesNoData)
{
    SQLHSTMT stmt = newStatement();
    ASSERT_ODBC_OK(SQLPrepare(stmt, sqlText("DELETE FROM test WHERE id = ?"), SQL_NTS),
                   SQL_HANDLE_STMT, stmt);
    SQLSMALLINT count = 0;
    ASSERT_ODBC_OK(SQLNumParams(stmt, &count), SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(count, 1);

    SQLINTEGER id = 5;
    // For a fixed-size C type the indicator only matters when it marks NULL, so 0 simply means
    // that a value is present.
    SQLLEN idInd = 0;
    ASSERT_ODBC_OK(
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idInd),
        SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS) << describe(SQL_HANDLE_STMT, stmt);
    SQLLEN rows = -1;
    ASSERT_ODBC_OK(SQLRowCount(stmt, &rows), SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(rows, 1);
    // This reads through a second connection, which sees only committed changes. It works right
    // after SQLExecute because an ODBC connection starts in autocommit mode.
    EXPECT_EQ(odbctest::sqliteValue(m_file, "SELECT COUNT(*) FROM test WHERE id = 5"), "0");

    // The row is gone: a searched DELETE that matches nothing answers SQL_NO_DATA.
    EXPECT_EQ(SQLExecute(stmt), SQL_NO_DATA) << describe(SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLRowCount(stmt, &rows), SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(rows, 0);

    // The bound buffer is read at each execution, not at binding.
    id = 4;
    EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS) << describe(SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLRowCount(stmt, &rows), SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(rows, 1);
    // Of the six rows from the script, 5 and 4 are gone.
    EXPECT_EQ(odbctest::sqliteValue(m_file, "SELECT group_concat(id) FROM test"), "1,2,3,6");
}

TEST_F(ParameterTest, ExecDirectWithParameter)
{
    SQLHSTMT stmt = newStatement();
    SQLINTEGER id = 6;
    // The parameter is bound before the handle has any SQL, since bindings belong to the statement
    // handle and not to its text. A null indicator pointer means the value is not NULL.
    ASSERT_ODBC_OK(
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr),
        SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("DELETE FROM test WHERE id = ?"), SQL_NTS), SQL_SUCCESS)
        << describe(SQL_HANDLE_STMT, stmt);
    SQLLEN rows = -1;
    ASSERT_ODBC_OK(SQLRowCount(stmt, &rows), SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(odbctest::sqliteValue(m_file, "SELECT COUNT(*) FROM test"), "5");
}

// Checks NULL in both directions: stored by an INSERT, and seen as NULL by an expression in a
// SELECT. In both, the indicator must win over whatever the buffer holds.
TEST_F(ParameterTest, NullParametersStoreAndCompareAsNull)
{
    SQLHSTMT insert = newStatement();
    ASSERT_ODBC_OK(
        SQLPrepare(insert, sqlText("INSERT INTO test(id, name, born) VALUES(?, ?, ?)"), SQL_NTS),
        SQL_HANDLE_STMT, insert);
    SQLINTEGER id = 10;
    // The buffer holds real text on purpose: if the driver ignored the indicator, this text would
    // be stored and the IS NULL check below would fail. The zeroed timestamp plays the same part
    // for born.
    char name[] = "not used";
    SQL_TIMESTAMP_STRUCT born = {};
    // One indicator serves several bindings, on both statements, so it must keep its value until
    // the last execution.
    SQLLEN nullData = SQL_NULL_DATA;
    ASSERT_ODBC_OK(SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id,
                                    0, nullptr),
                   SQL_HANDLE_STMT, insert);
    ASSERT_ODBC_OK(SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 50, 0,
                                    name, sizeof name, &nullData),
                   SQL_HANDLE_STMT, insert);
    ASSERT_ODBC_OK(SQLBindParameter(insert, 3, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                                    SQL_TYPE_TIMESTAMP, 19, 0, &born, 0, &nullData),
                   SQL_HANDLE_STMT, insert);
    EXPECT_EQ(SQLExecute(insert), SQL_SUCCESS) << describe(SQL_HANDLE_STMT, insert);
    EXPECT_EQ(odbctest::sqliteValue(m_file,
                                    "SELECT COUNT(*) FROM test WHERE id = 10 AND name IS NULL"
                                    " AND born IS NULL"),
              "1");

    SQLHSTMT query = newStatement();
    ASSERT_ODBC_OK(SQLBindParameter(query, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 50, 0, name,
                                    sizeof name, &nullData),
                   SQL_HANDLE_STMT, query);
    // COUNT(*) makes the query an aggregate, so it gives one row however many the table holds, and
    // the first column shows whether the parameter arrived as NULL.
    ASSERT_ODBC_OK(SQLExecDirect(query, sqlText("SELECT ? IS NULL, COUNT(*) FROM test"), SQL_NTS),
                   SQL_HANDLE_STMT, query);
    const auto rows = odbctest::fetchAll(query);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "1");
}

// A value bound in one C type that must find the one stored row it equals.
struct LookupCase {
    // CaseName turns this into the last part of the test name, so it must be unique in the table
    // and hold only letters, digits or underscores.
    const char *name;
    const char *column;
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    SQLULEN columnSize;
    SQLSMALLINT digits;
    // Kept as bytes so that one table can hold values of many C types. A std::string carries its
    // own length, so zero bytes inside a number survive.
    std::string value; // the bytes of the C value
    bool variableLength; // character and binary values pass their byte length
    int expectedId;
};

// Copies the object's memory as it lies, so T must be a plain type without pointers. SQLINTEGER
// {2} gives four bytes in the machine's own order, which is how the driver reads them back.
template <class T> std::string bytesOf(const T &value)
{
    return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

std::string wideBytes(const std::u16string &text)
{
    // The length is in bytes and there is no terminator: the four letters of "Иван" give 8 bytes,
    // and FindsTheMatchingRow passes that number as the indicator.
    return std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2);
}

SQLGUID guid(SQLUINTEGER data1, SQLUSMALLINT data2, SQLUSMALLINT data3, unsigned char fill4,
             unsigned char rest)
{
    SQLGUID value = {};
    value.Data1 = data1;
    value.Data2 = data2;
    value.Data3 = data3;
    // Data4 covers the last two groups of the written form: two bytes for the fourth and six for
    // the fifth. With 0x44 and 0x55 they read 4444-555555555555, as in row 1 of the script.
    value.Data4[0] = value.Data4[1] = fill4;
    std::memset(value.Data4 + 2, rest, 6);
    return value;
}

// 12.34 as precision 4, scale 2.
SQL_NUMERIC_STRUCT numeric1234()
{
    SQL_NUMERIC_STRUCT value = {};
    value.precision = 4;
    value.scale = 2;
    value.sign = 1;
    // val holds the unscaled integer with the lowest byte first: 1234 is 4 * 256 + 210, so val[0]
    // is 210 and val[1] is 4. Scale 2 then divides by 100, and sign 1 means positive.
    value.val[0] = 1234 % 256;
    value.val[1] = 1234 / 256;
    return value;
}

class ParameterLookupTest : public ParameterTest,
                            public ::testing::WithParamInterface<LookupCase> { };

TEST_P(ParameterLookupTest, FindsTheMatchingRow)
{
    const LookupCase &c = GetParam();
    SQLHSTMT stmt = newStatement();
    // The column name is joined into the SQL because a parameter marker can stand only for a
    // value, not for a name.
    const std::string sql = std::string("SELECT id FROM test WHERE ") + c.column + " = ?";
    ASSERT_ODBC_OK(SQLPrepare(stmt, sqlText(sql), SQL_NTS), SQL_HANDLE_STMT, stmt);

    // The case is const while SQLBindParameter takes a writable pointer, so the bytes are copied.
    // The buffer and length must both live until SQLExecute, which is when they are read.
    std::vector<char> buffer(c.value.begin(), c.value.end());
    // Text and binary values have no terminator in the buffer, so their exact byte count is
    // passed: 4 for "Anna", 2 for the Binary case. Fixed-size types pass 0, which only says that
    // the value is not NULL.
    SQLLEN length = c.variableLength ? static_cast<SQLLEN>(buffer.size()) : 0;
    ASSERT_ODBC_OK(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, c.cType, c.sqlType, c.columnSize,
                                    c.digits, buffer.data(), static_cast<SQLLEN>(buffer.size()),
                                    &length),
                   SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLExecute(stmt), SQL_HANDLE_STMT, stmt);
    const auto rows = odbctest::fetchAll(stmt);
    // No rows means the bound value was converted to something unequal to the stored one. The
    // check also guards the access to rows[0] below.
    ASSERT_EQ(rows.size(), 1u) << "the bound value matched " << rows.size() << " rows";
    EXPECT_EQ(rows[0][0], std::to_string(c.expectedId));
}

// Each value is copied from row 1 or row 2 of kScript, and the last field names that row, so a
// change to the script must be repeated here. The floating-point values 2.5 and 1.25 are exact in
// binary, so even the float widens to a double without a difference and can be compared with =.
const LookupCase kLookups[] = {
    {"Char", "name", SQL_C_CHAR, SQL_VARCHAR, 50, 0, "Anna", true, 1},
    {"CyrillicChar", "name", SQL_C_CHAR, SQL_WVARCHAR, 50, 0, "Иван", true, 2},
    {"CyrillicWChar", "name", SQL_C_WCHAR, SQL_WVARCHAR, 50, 0, wideBytes(u"Иван"), true, 2},
    {"Long", "id", SQL_C_SLONG, SQL_INTEGER, 0, 0, bytesOf(SQLINTEGER {2}), false, 2},
    {"ULong", "id", SQL_C_ULONG, SQL_INTEGER, 0, 0, bytesOf(SQLUINTEGER {1}), false, 1},
    {"Short", "qty", SQL_C_SSHORT, SQL_SMALLINT, 0, 0, bytesOf(SQLSMALLINT {-3}), false, 2},
    {"TinyInt", "qty", SQL_C_STINYINT, SQL_TINYINT, 0, 0, bytesOf(SQLSCHAR {7}), false, 1},
    {"BigInt", "big", SQL_C_SBIGINT, SQL_BIGINT, 0, 0, bytesOf(SQLBIGINT {5000000000LL}), false, 1},
    {"Double", "price", SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, bytesOf(2.5), false, 2},
    {"Float", "price", SQL_C_FLOAT, SQL_REAL, 0, 0, bytesOf(1.25f), false, 1},
    {"Bit", "active", SQL_C_BIT, SQL_BIT, 0, 0, bytesOf(static_cast<SQLCHAR>(1)), false, 1},
    {"Binary", "data", SQL_C_BINARY, SQL_LONGVARBINARY, 2, 0, std::string("\x0A\x0B", 2), true, 1},
    {"Timestamp", "born", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0,
     bytesOf(odbctest::timestamp(2001, 2, 3, 4, 5, 6)), false, 1},
    {"Date", "day", SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, bytesOf(SQL_DATE_STRUCT {1999, 12, 31}),
     false, 2},
    {"Time", "at", SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, 0, bytesOf(SQL_TIME_STRUCT {23, 59, 59}),
     false, 2},
    {"Guid", "uid", SQL_C_GUID, SQL_GUID, 36, 0,
     bytesOf(guid(0x11111111, 0x2222, 0x3333, 0x44, 0x55)), false, 1},
    {"Numeric", "paid", SQL_C_NUMERIC, SQL_NUMERIC, 4, 2, bytesOf(numeric1234()), false, 1},
};

INSTANTIATE_TEST_SUITE_P(Parameters, ParameterLookupTest, ::testing::ValuesIn(kLookups),
                         odbctest::CaseName());

} // namespace
