// Access files (Jet 3, Jet 4, ACE) through the driver: the same driver name opens them by their
// header, answers the catalogue from the file, reads every row, and refuses every statement but
// those. The expected rows come from the Jet reader, whose own tests compare it with mdb-export.

#include "odbc_fixture.h"

#include "jet_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using odbctest::describe;
using odbctest::OdbcTest;
using odbctest::sqlText;

struct AccessTable {
    const char *file;
    const char *table;
};

// Every kind the tables hold: text (UTF-16, compressed, code page), numbers, currency, dates
// before 1900, GUIDs, binary, memo and decimals.
const AccessTable kTables[] = {
    {"testV2010.accdb", "Table1"},         {"testIndexCodesV1997.mdb", "Table13"},
    {"testV1997.mdb", "Table1"},           {"binIdxTestV2010.accdb", "Test"},
    {"fixedNumericTestV2000.mdb", "test"}, {"oldDatesV2007.accdb", "Table1"},
    {"testUnicodeCompV2003.mdb", "Table"}, {"overflowTestV2000.mdb", "Table1"},
    {"delTestV2000.mdb", "Table"},
};

std::string doubleText(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

bool isFloating(SQLSMALLINT sqlType)
{
    return sqlType == SQL_DOUBLE || sqlType == SQL_REAL || sqlType == SQL_FLOAT;
}

std::vector<SQLSMALLINT> columnTypes(SQLHSTMT stmt)
{
    SQLSMALLINT count = 0;
    EXPECT_ODBC_OK(SQLNumResultCols(stmt, &count), SQL_HANDLE_STMT, stmt);
    std::vector<SQLSMALLINT> types;
    for (SQLUSMALLINT i = 1; i <= count; ++i) {
        SQLSMALLINT type = 0;
        EXPECT_ODBC_OK(
            SQLDescribeCol(stmt, i, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr),
            SQL_HANDLE_STMT, stmt);
        types.push_back(type);
    }
    return types;
}

// The rows as the reader's tests write them: floating values fetched as doubles, the rest as
// text, NULL as <NULL>.
std::vector<std::vector<std::string>> rowsWithGetData(SQLHSTMT stmt)
{
    const auto types = columnTypes(stmt);
    std::vector<std::vector<std::string>> rows;
    while (true) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        EXPECT_ODBC_OK(rc, SQL_HANDLE_STMT, stmt);
        if (!SQL_SUCCEEDED(rc))
            break;
        std::vector<std::string> row;
        for (SQLUSMALLINT i = 1; i <= types.size(); ++i) {
            if (isFloating(types[i - 1u])) {
                double value = 0;
                SQLLEN indicator = 0;
                EXPECT_ODBC_OK(SQLGetData(stmt, i, SQL_C_DOUBLE, &value, 0, &indicator),
                               SQL_HANDLE_STMT, stmt);
                row.push_back(indicator == SQL_NULL_DATA ? "<NULL>" : doubleText(value));
            } else {
                row.push_back(odbctest::columnText(stmt, i).value_or("<NULL>"));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The same with every column bound, a block of seven rows at a time.
std::vector<std::vector<std::string>> rowsWithBoundArrays(SQLHSTMT stmt)
{
    constexpr SQLULEN kBlock = 7;
    constexpr SQLLEN kWidth = 8192;
    const auto types = columnTypes(stmt);
    std::vector<std::vector<char>> buffers(types.size(), std::vector<char>(kBlock * kWidth));
    std::vector<std::vector<SQLLEN>> indicators(types.size(), std::vector<SQLLEN>(kBlock));
    SQLULEN fetched = 0;
    EXPECT_ODBC_OK(
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0),
        SQL_HANDLE_STMT, stmt);
    EXPECT_ODBC_OK(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_HANDLE_STMT,
                   stmt);
    for (SQLUSMALLINT i = 1; i <= types.size(); ++i) {
        const SQLSMALLINT cType = isFloating(types[i - 1u]) ? SQL_C_DOUBLE : SQL_C_CHAR;
        EXPECT_ODBC_OK(SQLBindCol(stmt, i, cType, buffers[i - 1u].data(),
                                  cType == SQL_C_DOUBLE ? sizeof(double) : kWidth,
                                  indicators[i - 1u].data()),
                       SQL_HANDLE_STMT, stmt);
    }
    // Bound by column, each column's values lie at the stride of its own element size.
    std::vector<std::vector<std::string>> rows;
    while (true) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        // Binary values come as hex text, with a warning that says so.
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << describe(SQL_HANDLE_STMT, stmt);
        if (!SQL_SUCCEEDED(rc))
            break;
        for (SQLULEN r = 0; r < fetched; ++r) {
            std::vector<std::string> row;
            for (size_t c = 0; c < types.size(); ++c) {
                const char *data = buffers[c].data();
                if (indicators[c][r] == SQL_NULL_DATA) {
                    row.emplace_back("<NULL>");
                } else if (isFloating(types[c])) {
                    double value = 0;
                    std::memcpy(&value, data + r * sizeof(double), sizeof value);
                    row.push_back(doubleText(value));
                } else {
                    row.emplace_back(data + r * kWidth);
                }
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// A column of a result: its SQL type, and for numbers its size and decimal digits.
struct ResultColumn {
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    bool currency() const { return type == SQL_NUMERIC && size == 19 && digits == 4; }
};

std::vector<ResultColumn> resultColumns(SQLHSTMT stmt)
{
    SQLSMALLINT count = 0;
    EXPECT_ODBC_OK(SQLNumResultCols(stmt, &count), SQL_HANDLE_STMT, stmt);
    std::vector<ResultColumn> columns(static_cast<size_t>(count));
    for (SQLUSMALLINT i = 1; i <= count; ++i) {
        ResultColumn &c = columns[i - 1u];
        EXPECT_ODBC_OK(
            SQLDescribeColW(stmt, i, nullptr, 0, nullptr, &c.type, &c.size, &c.digits, nullptr),
            SQL_HANDLE_STMT, stmt);
    }
    return columns;
}

// The C type that holds a column's values as they are: a timestamp, currency as a numeric
// structure, a GUID, a double, a bit, a 64-bit integer, binary as bytes; text, and decimals
// (which keep their own text), as text.
SQLSMALLINT ownCType(const ResultColumn &column)
{
    switch (column.type) {
    case SQL_TYPE_TIMESTAMP:
        return SQL_C_TYPE_TIMESTAMP;
    case SQL_NUMERIC:
        return column.currency() ? SQL_C_NUMERIC : SQL_C_CHAR;
    case SQL_GUID:
        return SQL_C_GUID;
    case SQL_BIT:
        return SQL_C_BIT;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return SQL_C_SBIGINT;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return SQL_C_BINARY;
    default:
        return isFloating(column.type) ? SQL_C_DOUBLE : SQL_C_CHAR;
    }
}

// A value bound as `cType`, in the form the reader's tests write it.
std::string ownTypeText(SQLSMALLINT cType, const char *data, SQLLEN length)
{
    char text[128];
    switch (cType) {
    case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT t {};
        std::memcpy(&t, data, sizeof t);
        int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", t.year, t.month,
                              t.day, t.hour, t.minute, t.second);
        if (t.fraction)
            std::snprintf(text + n, sizeof text - size_t(n), ".%03u", t.fraction / 1'000'000);
        return text;
    }
    case SQL_C_NUMERIC: {
        SQL_NUMERIC_STRUCT numeric {};
        std::memcpy(&numeric, data, sizeof numeric);
        __extension__ unsigned __int128 magnitude = 0;
        for (int i = SQL_MAX_NUMERIC_LEN - 1; i >= 0; --i)
            magnitude = magnitude << 8 | numeric.val[i];
        std::string digits;
        do {
            digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
            magnitude /= 10;
        } while (magnitude != 0 || digits.size() <= size_t(numeric.scale));
        if (numeric.scale > 0)
            digits.insert(digits.size() - size_t(numeric.scale), 1, '.');
        return (numeric.sign ? "" : "-") + digits;
    }
    case SQL_C_GUID: {
        SQLGUID g {};
        std::memcpy(&g, data, sizeof g);
        std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                      unsigned(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                      g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
        return text;
    }
    case SQL_C_BIT:
        return std::to_string(int(*data));
    case SQL_C_SBIGINT: {
        SQLBIGINT value = 0;
        std::memcpy(&value, data, sizeof value);
        return std::to_string(value);
    }
    case SQL_C_DOUBLE: {
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        return doubleText(value);
    }
    case SQL_C_BINARY: {
        std::string hex;
        for (SQLLEN i = 0; i < length; ++i) {
            std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(data[i]));
            hex += text;
        }
        return hex;
    }
    default:
        return std::string(data, size_t(length));
    }
}

// Every row with each column bound in the C type that holds it, a block of five rows at a
// time. Every fetch must succeed without a warning: such a value is handed out as stored.
std::vector<std::vector<std::string>> rowsInOwnTypes(SQLHSTMT stmt)
{
    constexpr SQLULEN kBlock = 5;
    constexpr SQLLEN kWidth = 8192;
    const auto columns = resultColumns(stmt);
    std::vector<std::vector<char>> buffers(columns.size(), std::vector<char>(kBlock * kWidth));
    std::vector<std::vector<SQLLEN>> indicators(columns.size(), std::vector<SQLLEN>(kBlock));
    SQLULEN fetched = 0;
    EXPECT_ODBC_OK(
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0),
        SQL_HANDLE_STMT, stmt);
    EXPECT_ODBC_OK(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_HANDLE_STMT,
                   stmt);
    for (SQLUSMALLINT i = 1; i <= columns.size(); ++i)
        EXPECT_ODBC_OK(SQLBindCol(stmt, i, ownCType(columns[i - 1u]), buffers[i - 1u].data(),
                                  kWidth, indicators[i - 1u].data()),
                       SQL_HANDLE_STMT, stmt);
    std::vector<std::vector<std::string>> rows;
    while (true) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        EXPECT_EQ(rc, SQL_SUCCESS) << describe(SQL_HANDLE_STMT, stmt);
        if (!SQL_SUCCEEDED(rc))
            break;
        for (SQLULEN r = 0; r < fetched; ++r) {
            std::vector<std::string> row;
            for (size_t c = 0; c < columns.size(); ++c) {
                // Fixed-size C types lie at the stride of their own size, the others at kWidth.
                const SQLSMALLINT cType = ownCType(columns[c]);
                const SQLLEN stride = cType == SQL_C_TYPE_TIMESTAMP   ? sizeof(SQL_TIMESTAMP_STRUCT)
                    : cType == SQL_C_NUMERIC                          ? sizeof(SQL_NUMERIC_STRUCT)
                    : cType == SQL_C_GUID                             ? sizeof(SQLGUID)
                    : cType == SQL_C_BIT                              ? 1
                    : cType == SQL_C_SBIGINT || cType == SQL_C_DOUBLE ? 8
                                                                      : kWidth;
                const SQLLEN length = indicators[c][r];
                row.push_back(
                    length == SQL_NULL_DATA
                        ? "<NULL>"
                        : ownTypeText(cType, buffers[c].data() + SQLLEN(r) * stride, length));
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::string fileBytes(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AccessRowsTest : public OdbcTest, public ::testing::WithParamInterface<AccessTable> { };

TEST_P(AccessRowsTest, EveryRowAsTheReaderReadsIt)
{
    const AccessTable &c = GetParam();
    const auto file = jettest::fixture(c.file);
    const liteaccess::jet::Database db(file.string());
    const auto expected = jettest::readRows(db, c.table);
    ASSERT_FALSE(expected.empty());
    ASSERT_NO_FATAL_FAILURE(connect(file));
    // As the data layer sends it: mixed case, CR LF and a bracketed name.
    const std::string sql = std::string("SeLeCt  * \r\nfrom [") + c.table + "]";
    EXPECT_EQ(rowsWithGetData(run(sql)), expected);
    EXPECT_EQ(rowsWithBoundArrays(run(sql)), expected);
    EXPECT_EQ(rowsInOwnTypes(run(sql)), expected);
}

INSTANTIATE_TEST_SUITE_P(Access, AccessRowsTest, ::testing::ValuesIn(kTables),
                         [](const auto &param) {
                             std::string name
                                 = std::string(param.param.file) + "_" + param.param.table;
                             std::erase_if(name,
                                           [](char ch) { return !std::isalnum(ch) && ch != '_'; });
                             return name;
                         });

class AccessCatalogueTest : public OdbcTest, public ::testing::WithParamInterface<const char *> { };

// The same table in an ACE file and in a Jet 3 file.
TEST_P(AccessCatalogueTest, AnswersFromTheFile)
{
    {
        ASSERT_NO_FATAL_FAILURE(connect(jettest::fixture(GetParam())));

        SQLHSTMT tables = newStatement();
        ASSERT_ODBC_OK(
            SQLTables(tables, nullptr, 0, nullptr, 0, nullptr, 0, sqlText("TABLE"), SQL_NTS),
            SQL_HANDLE_STMT, tables);
        std::vector<std::string> names;
        for (const auto &row : odbctest::fetchAll(tables))
            names.push_back(row.at(2).value_or(""));
        EXPECT_EQ(names, (std::vector<std::string> {"Table1", "Table2", "Table3", "Table4"}));

        // COLUMN_NAME, DATA_TYPE, COLUMN_SIZE, DECIMAL_DIGITS of each column in order.
        SQLHSTMT columns = newStatement();
        ASSERT_ODBC_OK(
            SQLColumns(columns, nullptr, 0, nullptr, 0, sqlText("Table1"), SQL_NTS, nullptr, 0),
            SQL_HANDLE_STMT, columns);
        std::vector<std::string> described;
        for (const auto &row : odbctest::fetchAll(columns))
            described.push_back(row.at(3).value_or("") + " " + row.at(4).value_or("") + " "
                                + row.at(6).value_or("") + " " + row.at(8).value_or("-"));
        const std::vector<std::string> expected = {
            "A -9 50 -", // Text(50): wide varchar of 50 characters
            "B -9 100 -", // Text(100)
            "C -6 3 0", // Byte: tinyint
            "D 5 5 0", // Integer: smallint
            "E 4 10 0", // Long: integer
            "F 8 15 0", // Double
            "G 93 19 0", // Date/Time: timestamp
            "H 2 19 4", // Currency: numeric(19,4)
            "I -7 1 -", // Yes/No: bit
        };
        EXPECT_EQ(described, expected);

        SQLHSTMT keys = newStatement();
        ASSERT_ODBC_OK(SQLPrimaryKeys(keys, nullptr, 0, nullptr, 0, sqlText("table1"), SQL_NTS),
                       SQL_HANDLE_STMT, keys);
        const auto keyRows = odbctest::fetchAll(keys);
        ASSERT_EQ(keyRows.size(), 1u);
        EXPECT_EQ(keyRows[0].at(2), "Table1");
        EXPECT_EQ(keyRows[0].at(3), "A");
        EXPECT_EQ(keyRows[0].at(4), "1");

        SQLHSTMT special = newStatement();
        ASSERT_ODBC_OK(SQLSpecialColumns(special, SQL_BEST_ROWID, nullptr, 0, nullptr, 0,
                                         sqlText("Table1"), SQL_NTS, SQL_SCOPE_CURROW,
                                         SQL_NULLABLE),
                       SQL_HANDLE_STMT, special);
        const auto specialRows = odbctest::fetchAll(special);
        ASSERT_EQ(specialRows.size(), 1u);
        EXPECT_EQ(specialRows[0].at(1), "A");

        SQLHSTMT statistics = newStatement();
        ASSERT_ODBC_OK(SQLStatistics(statistics, nullptr, 0, nullptr, 0, sqlText("Table1"), SQL_NTS,
                                     SQL_INDEX_UNIQUE, SQL_QUICK),
                       SQL_HANDLE_STMT, statistics);
        const auto indexRows = odbctest::fetchAll(statistics);
        ASSERT_FALSE(indexRows.empty());
        bool keyIndex = false;
        for (const auto &row : indexRows)
            keyIndex = keyIndex || (row.at(5) == "PrimaryKey" && row.at(8) == "A");
        EXPECT_TRUE(keyIndex);
    }
}

INSTANTIATE_TEST_SUITE_P(Access, AccessCatalogueTest,
                         ::testing::Values("testV2010.accdb", "testV1997.mdb"));

struct Kind {
    const char *file;
    const char *table;
    const char *column;
    SQLSMALLINT sqlType;
    SQLULEN size;
    SQLSMALLINT digits;
};

class AccessTypeTest : public OdbcTest, public ::testing::WithParamInterface<Kind> { };

// The kinds Table1 of the catalogue test does not hold.
TEST_P(AccessTypeTest, ReportsTheKindsType)
{
    const Kind &kind = GetParam();
    {
        ASSERT_NO_FATAL_FAILURE(connect(jettest::fixture(kind.file)));
        SQLHSTMT stmt = run(std::string("select * from ") + kind.table);
        SQLSMALLINT count = 0;
        ASSERT_ODBC_OK(SQLNumResultCols(stmt, &count), SQL_HANDLE_STMT, stmt);
        bool found = false;
        for (SQLUSMALLINT i = 1; i <= count; ++i) {
            SQLCHAR name[128] = {};
            SQLSMALLINT type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            ASSERT_ODBC_OK(SQLDescribeCol(stmt, i, name, sizeof name, nullptr, &type, nullptr,
                                          &digits, &nullable),
                           SQL_HANDLE_STMT, stmt);
            ASSERT_ODBC_OK(
                SQLDescribeColW(stmt, i, nullptr, 0, nullptr, nullptr, &size, nullptr, nullptr),
                SQL_HANDLE_STMT, stmt);
            if (std::string(reinterpret_cast<char *>(name)) != kind.column)
                continue;
            found = true;
            EXPECT_EQ(type, kind.sqlType);
            EXPECT_EQ(size, kind.size);
            EXPECT_EQ(digits, kind.digits);
        }
        EXPECT_TRUE(found);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Access, AccessTypeTest,
    ::testing::Values(
        Kind {"testIndexCodesV1997.mdb", "Table13", "data", SQL_GUID, 36, 0},
        Kind {"fixedNumericTestV2000.mdb", "test", "col1", SQL_WLONGVARCHAR, 1073741823, 0},
        Kind {"fixedNumericTestV2000.mdb", "test", "col2", SQL_NUMERIC, 18, 0},
        // A Binary column of 200 bytes, its size as the definition gives it.
        Kind {"binIdxTestV2010.accdb", "Test", "BinAsc", SQL_VARBINARY, 200, 0},
        // Calculated columns, as the kinds of their results.
        Kind {"calcFieldTestV2010.accdb", "Table1", "LastFirst", SQL_WVARCHAR, 243, 0},
        Kind {"calcFieldTestV2010.accdb", "Table1", "IsRich", SQL_BIT, 1, 0},
        Kind {"calcFieldTestV2010.accdb", "Table1", "MonthlySalary", SQL_NUMERIC, 19, 4},
        Kind {"calcFieldTestV2010.accdb", "Table1", "FloatTest", SQL_REAL, 7, 0},
        Kind {"calcFieldTestV2010.accdb", "Table1", "BigNumTest", SQL_NUMERIC, 28, 0},
        Kind {"calcFieldTestV2010.accdb", "Table1", "AllNames", SQL_WLONGVARCHAR, 1073741823, 0}));

class AccessTest : public OdbcTest { };

TEST_F(AccessTest, RefusesOtherStatementsAndLeavesTheFileAsItWas)
{
    const auto file = m_dir.path() / "copy.accdb";
    std::filesystem::copy_file(jettest::fixture("binIdxTestV2010.accdb"), file);
    const std::string before = fileBytes(file);
    const auto modified = std::filesystem::last_write_time(file);
    ASSERT_NO_FATAL_FAILURE(connect(file));

    struct Refusal {
        const char *sql;
        const char *state;
        std::string message;
    };
    const std::string prefix = "The Access file '" + file.string()
        + "' can only have rows deleted in this version of the driver; ";
    const Refusal refusals[] = {
        {"UPDATE Test SET ID = 2", "HY000", prefix + "UPDATE statements are not run."},
        {"insert into Test (ID) values (7)", "HY000", prefix + "INSERT statements are not run."},
        {"DROP TABLE Test", "HY000", prefix + "DROP statements are not run."},
        {"WITH t AS (SELECT 7 AS ID) INSERT INTO Test (ID) SELECT ID FROM t", "HY000",
         "Rows cannot be inserted into table 'Test': this driver only reads Access files and "
         "deletes rows from them."},
        {"PRAGMA writable_schema = 1", "42000",
         "The statement does something that this file does not allow: only reading rows and "
         "deleting them is."},
        {"selec * from Test", "42000", "near \"selec\": syntax error"},
        {"select * from [Test", "42000", "The statement has a quoted name that is never closed."},
        {"select * from Missing", "42S02", "The table 'Missing' does not exist."},
        {"select ID from Missing where ID = 1", "42S02", "The table 'Missing' does not exist."},
    };
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.sql);
        SQLHSTMT stmt = newStatement();
        EXPECT_EQ(SQLExecDirect(stmt, sqlText(refusal.sql), SQL_NTS), SQL_ERROR);
        const auto records = odbctest::diagnostics(SQL_HANDLE_STMT, stmt);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].state, refusal.state);
        EXPECT_EQ(records[0].message, odbctest::kMessageTag + refusal.message);
    }
    // The rows are all still there, and the file is untouched.
    EXPECT_EQ(odbctest::fetchAll(run("select * from Test")).size(), 105u);
    for (SQLHSTMT stmt : m_statements)
        ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    m_statements.clear();
    ASSERT_EQ(SQLDisconnect(m_dbc), SQL_SUCCESS);
    m_connected = false;
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_EQ(std::filesystem::last_write_time(file), modified);
}

// Another program may cut the file short while it is read: the fetch fails with a message
// that says so, and the process lives on.
TEST_F(AccessTest, AFileCutShortWhileReadGivesAClearError)
{
    const auto file = m_dir.path() / "copy.accdb";
    std::filesystem::copy_file(jettest::fixture("binIdxTestV2010.accdb"), file);
    ASSERT_NO_FATAL_FAILURE(connect(file));
    SQLHSTMT stmt = run("select * from Test");
    std::filesystem::resize_file(file, 4 * 4096);

    EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
    const auto records = odbctest::diagnostics(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(records.size(), 1u) << describe(records);
    EXPECT_EQ(records[0].state, "HY000");
    EXPECT_NE(records[0].message.find("truncated"), std::string::npos) << records[0].message;
    // A new statement on the same connection is refused the same way.
    SQLHSTMT again = newStatement();
    EXPECT_EQ(SQLExecDirect(again, sqlText("select * from Test"), SQL_NTS), SQL_ERROR);
    EXPECT_NE(describe(SQL_HANDLE_STMT, again).find("truncated"), std::string::npos)
        << describe(SQL_HANDLE_STMT, again);
}

// A stored date outside the years 100 to 9999 is an error for that value alone (22008 for its
// row and column); the other values of its row and the other rows are handed out.
TEST_F(AccessTest, ADateOutsideTheRangeIsAnErrorForThatValueOnly)
{
    const auto file = m_dir.path() / "dates.accdb";
    jettest::writeWithStoredDouble(file, "testV2010.accdb", "Table1", "G", 0, 1e7);
    ASSERT_NO_FATAL_FAILURE(connect(file));
    SQLHSTMT stmt = run("select * from Table1");
    constexpr SQLULEN kRows = 2;
    SQLUSMALLINT status[kRows] = {};
    char a[kRows][16] = {}, g[kRows][32] = {};
    SQLLEN aLength[kRows] = {}, gLength[kRows] = {};
    ASSERT_ODBC_OK(
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0),
        SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0), SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLBindCol(stmt, 1, SQL_C_CHAR, a, sizeof a[0], aLength), SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLBindCol(stmt, 7, SQL_C_CHAR, g, sizeof g[0], gLength), SQL_HANDLE_STMT, stmt);

    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(status[0], SQL_ROW_ERROR);
    EXPECT_EQ(status[1], SQL_ROW_SUCCESS);
    EXPECT_STREQ(a[0], "a"); // the row's other values are there
    EXPECT_STREQ(a[1], "abcdefg");
    EXPECT_STREQ(g[1], "1974-09-21 00:00:00");
    const auto records = odbctest::diagnostics(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(records.size(), 1u) << describe(records);
    EXPECT_EQ(records[0].state, "22008");
    EXPECT_EQ(records[0].message,
              odbctest::kMessageTag
                  + std::string("Column 'G' holds a date outside the years 100 to 9999 (stored as "
                                "10000000), which cannot be shown as a date."));
    SQLLEN rowNumber = 0;
    SQLINTEGER columnNumber = 0;
    ASSERT_ODBC_OK(
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER, &rowNumber, 0, nullptr),
        SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_COLUMN_NUMBER, &columnNumber,
                                   0, nullptr),
                   SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(rowNumber, 1);
    EXPECT_EQ(columnNumber, 7);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

// A value written into a copy of testV2010.accdb's Table1, first row: currency in column H
// (the 8th), a date in column G (the 7th).
struct StoredCase {
    std::string name;
    const char *column;
    SQLUSMALLINT number;
    std::int64_t currency; // ten-thousandths, for H
    double date; // days since 1899-12-30, for G
    const char *text; // what both ways of reading it give
};
using odbctest::CaseName;

class StoredValueTest : public OdbcTest, public ::testing::WithParamInterface<StoredCase> { };

// Read as its own C type and as text, the value is the same, exactly, and comes without a
// warning: bound back as a parameter, it finds the stored value.
TEST_P(StoredValueTest, ReadsExactlyAsItsOwnTypeAndAsText)
{
    const StoredCase &c = GetParam();
    const auto file = m_dir.path() / "stored.accdb";
    const bool currency = std::string(c.column) == "H";
    if (currency)
        jettest::writeWithStoredBytes(file, "testV2010.accdb", "Table1", c.column, 0, &c.currency,
                                      sizeof c.currency);
    else
        jettest::writeWithStoredDouble(file, "testV2010.accdb", "Table1", c.column, 0, c.date);
    ASSERT_NO_FATAL_FAILURE(connect(file));
    for (const SQLSMALLINT cType :
         {SQLSMALLINT(currency ? SQL_C_NUMERIC : SQL_C_TYPE_TIMESTAMP), SQLSMALLINT(SQL_C_CHAR)}) {
        SCOPED_TRACE(cType);
        SQLHSTMT stmt = run("select * from Table1");
        char value[64] = {};
        SQLLEN length = 0;
        ASSERT_ODBC_OK(SQLBindCol(stmt, c.number, cType, value, sizeof value, &length),
                       SQL_HANDLE_STMT, stmt);
        EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << describe(SQL_HANDLE_STMT, stmt);
        EXPECT_EQ(ownTypeText(cType, value, length), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Access, StoredValueTest,
    ::testing::Values(
        StoredCase {"LargestCurrency", "H", 8, INT64_MAX, 0, "922337203685477.5807"},
        StoredCase {"SmallestCurrency", "H", 8, INT64_MIN, 0, "-922337203685477.5808"},
        StoredCase {"LeastNegativeCurrency", "H", 8, -1, 0, "-0.0001"},
        StoredCase {"MillisecondsEndingInZero", "G", 7, 0, 29937.500002893517,
                    "1981-12-17 12:00:00.250"},
        StoredCase {"BeforeDayZero", "G", 7, 0, -1.5, "1899-12-29 12:00:00"},
        StoredCase {"LastMillisecond", "G", 7, 0, 2958465.9999999884, "9999-12-31 23:59:59.999"}),
    CaseName());

} // namespace

namespace {

// Columns of kinds the reader does not read are left out with a warning that names each one;
// the table's other columns still list and read.
TEST_F(AccessTest, LeavesOutUnreadColumnsWithAWarning)
{
    ASSERT_NO_FATAL_FAILURE(connect(jettest::fixture("unsupportedFieldsTestV2007.accdb")));
    SQLHSTMT columns = newStatement();
    ASSERT_ODBC_OK(
        SQLColumns(columns, nullptr, 0, nullptr, 0, sqlText("Test"), SQL_NTS, nullptr, 0),
        SQL_HANDLE_STMT, columns);
    const auto listed = odbctest::fetchAll(columns);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].at(3), "ID");
    EXPECT_EQ(listed[0].at(5), "COUNTER"); // AutoNumber

    SQLHSTMT stmt = newStatement();
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("select * from Test"), SQL_NTS), SQL_SUCCESS_WITH_INFO);
    const auto records = odbctest::diagnostics(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(records.size(), 3u) << describe(records);
    for (const char *column : {"UnknownVar", "UnknownFix", "UnknownComplex"}) {
        const std::string start = odbctest::kMessageTag + std::string("Column '") + column
            + "' of table 'Test' is left out: ";
        EXPECT_TRUE(std::any_of(
            records.begin(), records.end(),
            [&](const auto &r) { return r.state == "01000" && r.message.starts_with(start); }))
            << column << "\n"
            << describe(records);
    }
    EXPECT_EQ(odbctest::fetchAll(stmt), (std::vector<odbctest::Row> {{"1"}, {"2"}, {"3"}}));
}

// A column inserted in Design view above another comes before it everywhere an application
// looks: the columns of SELECT *, SQLDescribeCol and SQLColumns (ORDINAL_POSITION included),
// with each value under its own column.
TEST_F(AccessTest, ColumnsComeInTheOrderAccessShowsThem)
{
    ASSERT_NO_FATAL_FAILURE(connect(jettest::fixture("withinsertedcol.accdb")));
    const std::vector<std::string> order = {"col1", "col3", "col2"};

    SQLHSTMT columns = newStatement();
    ASSERT_ODBC_OK(
        SQLColumns(columns, nullptr, 0, nullptr, 0, sqlText("Table1"), SQL_NTS, nullptr, 0),
        SQL_HANDLE_STMT, columns);
    std::vector<std::string> listed;
    for (const auto &row : odbctest::fetchAll(columns))
        listed.push_back(row.at(3).value_or("") + " " + row.at(16).value_or(""));
    EXPECT_EQ(listed, (std::vector<std::string> {"col1 1", "col3 2", "col2 3"}));

    SQLHSTMT stmt = run("SELECT * FROM Table1");
    SQLSMALLINT count = 0;
    ASSERT_ODBC_OK(SQLNumResultCols(stmt, &count), SQL_HANDLE_STMT, stmt);
    std::vector<std::string> described;
    for (SQLUSMALLINT i = 1; i <= count; ++i) {
        SQLCHAR name[64] = {};
        ASSERT_ODBC_OK(
            SQLDescribeCol(stmt, i, name, sizeof name, nullptr, nullptr, nullptr, nullptr, nullptr),
            SQL_HANDLE_STMT, stmt);
        described.push_back(reinterpret_cast<const char *>(name));
    }
    EXPECT_EQ(described, order);
    // col3 was added as No to a row whose two other columns are Yes.
    EXPECT_EQ(odbctest::fetchAll(stmt), (std::vector<odbctest::Row> {{"1", "0", "1"}}));
}

} // namespace
