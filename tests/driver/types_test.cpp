// The ODBC type reported for each declared column type, and for expression columns, through
// SQLDescribeCol and SQLColAttribute. The viewer picks its display rules from these.

#include "odbc_fixture.h"

#include <algorithm>
#include <iterator>

namespace {

using odbctest::describe;
using odbctest::OdbcTest;

// All bits set, a size no case really expects, so a row holding it skips the size comparison. Cast
// to SQLLEN it would become -1, which is why the length check tests for it first.
constexpr SQLULEN kAnySize = ~SQLULEN {0};
// Skips the digits comparison for SQLDescribeCol. The SQL_DESC_SCALE check does not look for it,
// so a SQL_NUMERIC or SQL_DECIMAL row must state its real digits.
constexpr SQLSMALLINT kAnyDigits = -1;
constexpr SQLLEN kNumeric = SQL_FALSE; // SQL_DESC_UNSIGNED of a signed number
constexpr SQLLEN kNotSigned = SQL_TRUE; // unsigned numbers and every non-numeric type

// The rows are filled by position, so a change to the order of the fields means reordering every
// row of kDeclaredTypes.
struct TypeCase {
    const char *name;
    // Pasted unchanged after the column name, so it may carry a constraint ("TEXT(10) NOT NULL")
    // or quotes of its own.
    const char *declared;
    SQLSMALLINT type;
    SQLULEN size; // kAnySize where ODBC leaves it to the driver
    // For SQL_NUMERIC and SQL_DECIMAL this is also the expected SQL_DESC_SCALE.
    SQLSMALLINT digits;
    SQLLEN isUnsigned;
    SQLLEN autoUnique;
    SQLSMALLINT nullable;
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in beside the fixture's own.
class DeclaredTypeTest : public OdbcTest, public ::testing::WithParamInterface<TypeCase> { };

// Reads an attribute of column 1 through the wide entry point. It returns a value, so it cannot
// use a fatal assertion: a failed call is recorded and the caller carries on with whatever `value`
// holds.
SQLLEN numericAttribute(SQLHSTMT stmt, SQLUSMALLINT field)
{
    // A marker none of the expectations use, so a driver that reports success without writing the
    // number still fails the comparison.
    SQLLEN value = -12345;
    EXPECT_ODBC_OK(SQLColAttributeW(stmt, 1, field, nullptr, 0, nullptr, &value), SQL_HANDLE_STMT,
                   stmt);
    return value;
}

// The text counterpart for any column, through the entry point without the W. The result ends at
// the first terminator; `length` is not consulted.
std::string textAttribute(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field)
{
    // Zero-filled, so a call that writes nothing yields an empty string and not stray bytes.
    char text[256] = {};
    SQLSMALLINT length = 0;
    EXPECT_ODBC_OK(SQLColAttribute(stmt, column, field, text, sizeof text, &length, nullptr),
                   SQL_HANDLE_STMT, stmt);
    return text;
}

// Picks the types for which the test expects SQL_DESC_LENGTH to equal the column size. For the
// others it makes no claim about the length.
bool isCharacterOrBinary(SQLSMALLINT type)
{
    switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return true;
    default:
        return false;
    }
}

// Asks about the same column twice, through SQLDescribeColW and then attribute by attribute, and
// holds both answers to the same row, so the two routes cannot drift apart.
TEST_P(DeclaredTypeTest, DescribesTheColumn)
{
    const TypeCase &c = GetParam();
    // A fatal assertion inside connectTo leaves that helper only; the wrapper ends the test too,
    // before it uses a missing connection. "TEXT(50)" makes the statement "CREATE TABLE t(v
    // TEXT(50));".
    ASSERT_NO_FATAL_FAILURE(connectTo(std::string("CREATE TABLE t(v ") + c.declared + ");"));
    // The table is empty: the type comes from the declaration, not from a value.
    SQLHSTMT stmt = run("SELECT v FROM t");

    SQLWCHAR name[64] = {};
    // digits and nullable start at -1 because 0 is a valid answer for both: SQL_NO_NULLS is 0, so
    // an output the driver never wrote would otherwise pass for TextNotNull.
    SQLSMALLINT nameLength = 0, type = 0, digits = -1, nullable = -1;
    SQLULEN size = 0;
    // SQLDescribeColW takes the name buffer's size in characters, hence std::size and not sizeof.
    ASSERT_ODBC_OK(SQLDescribeColW(stmt, 1, name, SQLSMALLINT(std::size(name)), &nameLength, &type,
                                   &size, &digits, &nullable),
                   SQL_HANDLE_STMT, stmt);
    // The cast lets the name be compared with a UTF-16 literal and relies on SQLWCHAR being 16
    // bits wide. The string is read up to its terminator.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(name)), u"v");
    EXPECT_EQ(type, c.type);
    if (c.size != kAnySize) {
        EXPECT_EQ(size, c.size);
    }
    if (c.digits != kAnyDigits) {
        EXPECT_EQ(digits, c.digits);
    }
    EXPECT_EQ(nullable, c.nullable);

    // The concise type tells dates, times and timestamps apart; the verbose SQL_DESC_TYPE is
    // SQL_DATETIME for all three.
    EXPECT_EQ(numericAttribute(stmt, SQL_DESC_CONCISE_TYPE), c.type);
    EXPECT_EQ(numericAttribute(stmt, SQL_DESC_UNSIGNED), c.isUnsigned);
    EXPECT_EQ(numericAttribute(stmt, SQL_DESC_AUTO_UNIQUE_VALUE), c.autoUnique);
    EXPECT_EQ(numericAttribute(stmt, SQL_DESC_NULLABLE), c.nullable);
    // Exact numerics report their size as precision: DECIMAL(10,2) must give 10 and 2, CURRENCY 19
    // and 4. Neither "any" marker is honoured here.
    if (c.type == SQL_NUMERIC || c.type == SQL_DECIMAL) {
        EXPECT_EQ(numericAttribute(stmt, SQL_DESC_PRECISION), static_cast<SQLLEN>(c.size));
        EXPECT_EQ(numericAttribute(stmt, SQL_DESC_SCALE), c.digits);
    }
    // TEXT(50) must report length 50, while OLEOBJECT, whose size is left open, is passed over.
    if (c.size != kAnySize && isCharacterOrBinary(c.type)) {
        EXPECT_EQ(numericAttribute(stmt, SQL_DESC_LENGTH), static_cast<SQLLEN>(c.size));
    }
}

// One row for each declared type the driver knows, with the sizes ODBC gives each SQL type.
// AUTOINCREMENT is an SQLite keyword, so a table can only declare it as a quoted type name.
const TypeCase kDeclaredTypes[] = {
    {"Text50", "TEXT(50)", SQL_WVARCHAR, 50, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"LowerCaseText", "text(20)", SQL_WVARCHAR, 20, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"TextNoSize", "TEXT", SQL_WVARCHAR, 255, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"TextNotNull", "TEXT(10) NOT NULL", SQL_WVARCHAR, 10, 0, kNotSigned, SQL_FALSE, SQL_NO_NULLS},
    {"Memo", "MEMO", SQL_WLONGVARCHAR, 1073741823, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"LongText", "LONGTEXT", SQL_WLONGVARCHAR, 1073741823, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"Currency", "CURRENCY", SQL_NUMERIC, 19, 4, kNumeric, SQL_FALSE, SQL_NULLABLE},
    {"DateTime", "DATETIME", SQL_TYPE_TIMESTAMP, 19, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"Date", "DATE", SQL_TYPE_DATE, 10, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"Time", "TIME", SQL_TYPE_TIME, 8, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"Timestamp", "TIMESTAMP", SQL_TYPE_TIMESTAMP, kAnySize, kAnyDigits, kNotSigned, SQL_FALSE,
     SQL_NULLABLE},
    {"YesNo", "YESNO", SQL_BIT, 1, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"Bit", "BIT", SQL_BIT, 1, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"Byte", "BYTE", SQL_TINYINT, 3, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"Short", "SHORT", SQL_SMALLINT, 5, 0, kNumeric, SQL_FALSE, SQL_NULLABLE},
    {"Long", "LONG", SQL_INTEGER, 10, 0, kNumeric, SQL_FALSE, SQL_NULLABLE},
    {"LongNotNull", "LONG NOT NULL", SQL_INTEGER, 10, 0, kNumeric, SQL_FALSE, SQL_NO_NULLS},
    {"Integer", "INTEGER", SQL_INTEGER, 10, 0, kNumeric, SQL_FALSE, SQL_NULLABLE},
    {"Counter", "COUNTER", SQL_INTEGER, 10, 0, kNumeric, SQL_TRUE, SQL_NULLABLE},
    {"AutoIncrement", "\"AUTOINCREMENT\"", SQL_INTEGER, 10, 0, kNumeric, SQL_TRUE, SQL_NULLABLE},
    {"BigInt", "BIGINT", SQL_BIGINT, 19, 0, kNumeric, SQL_FALSE, SQL_NULLABLE},
    {"Single", "SINGLE", SQL_REAL, 7, 0, kNumeric, SQL_FALSE, SQL_NULLABLE},
    {"Real", "REAL", SQL_REAL, 7, 0, kNumeric, SQL_FALSE, SQL_NULLABLE},
    {"Double", "DOUBLE", SQL_DOUBLE, 15, 0, kNumeric, SQL_FALSE, SQL_NULLABLE},
    {"Float", "FLOAT", SQL_DOUBLE, 15, 0, kNumeric, SQL_FALSE, SQL_NULLABLE},
    {"Decimal", "DECIMAL(10,2)", SQL_DECIMAL, 10, 2, kNumeric, SQL_FALSE, SQL_NULLABLE},
    {"Numeric", "NUMERIC(18,3)", SQL_NUMERIC, 18, 3, kNumeric, SQL_FALSE, SQL_NULLABLE},
    {"Guid", "GUID", SQL_GUID, 36, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"OleObject", "OLEOBJECT", SQL_LONGVARBINARY, kAnySize, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"LongBinary", "LONGBINARY", SQL_LONGVARBINARY, kAnySize, 0, kNotSigned, SQL_FALSE,
     SQL_NULLABLE},
    {"Binary", "BINARY(16)", SQL_BINARY, 16, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"VarBinary", "VARBINARY(100)", SQL_VARBINARY, 100, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"Char", "CHAR(10)", SQL_CHAR, 10, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"VarChar", "VARCHAR(20)", SQL_VARCHAR, 20, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"NChar", "NCHAR(10)", SQL_WCHAR, 10, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"NVarChar", "NVARCHAR(30)", SQL_WVARCHAR, 30, 0, kNotSigned, SQL_FALSE, SQL_NULLABLE},
    {"LongVarChar", "LONGVARCHAR", SQL_LONGVARCHAR, kAnySize, 0, kNotSigned, SQL_FALSE,
     SQL_NULLABLE},
};

// Each row becomes a test of its own, so a new row needs no other change. GoogleTest requires the
// names CaseName produces to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Types, DeclaredTypeTest, ::testing::ValuesIn(kDeclaredTypes),
                         odbctest::CaseName());

// Columns computed by the query have no declared type; SQLite's value type decides.
struct ExpressionCase {
    const char *name;
    // Pasted into the select list over t, so it may refer to the column v.
    const char *expression;
    SQLSMALLINT type;
    SQLULEN size;
};

class ExpressionTypeTest : public OdbcTest,
                           public ::testing::WithParamInterface<ExpressionCase> { };

// Checks type and size only; digits and nullable are received but not compared.
TEST_P(ExpressionTypeTest, DescribesByValue)
{
    const ExpressionCase &c = GetParam();
    // The one row gives the expressions a value to be judged by. v is declared with length 5 so
    // that "'x' || v", expected at 255, shows that an expression does not inherit its operand's
    // declared size.
    ASSERT_NO_FATAL_FAILURE(connectTo("CREATE TABLE t(v TEXT(5)); INSERT INTO t VALUES('a');"));
    SQLHSTMT stmt = run(std::string("SELECT ") + c.expression + " FROM t");
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    // The column's name is not wanted here, and ODBC accepts a null buffer for it.
    ASSERT_ODBC_OK(SQLDescribeColW(stmt, 1, nullptr, 0, nullptr, &type, &size, &digits, &nullable),
                   SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(type, c.type);
    if (c.size != kAnySize) {
        EXPECT_EQ(size, c.size);
    }
}

// A computed integer is expected as SQL_BIGINT, since SQLite integers hold up to 64 bits, although
// a column declared INTEGER is SQL_INTEGER. NULL is expected to look like text of no declared
// size.
const ExpressionCase kExpressions[] = {
    {"Integer", "1 + 1", SQL_BIGINT, kAnySize}, {"Count", "COUNT(*)", SQL_BIGINT, kAnySize},
    {"Real", "1.5 * 2", SQL_DOUBLE, kAnySize},  {"Text", "'x' || v", SQL_WVARCHAR, 255},
    {"Null", "NULL", SQL_WVARCHAR, 255},        {"Blob", "X'0102'", SQL_LONGVARBINARY, kAnySize},
};

INSTANTIATE_TEST_SUITE_P(Types, ExpressionTypeTest, ::testing::ValuesIn(kExpressions),
                         odbctest::CaseName());

// Every type name the driver knows, each in a form a table may declare, and expressions of
// each storage class: what SQLColAttribute says of the column must be what SQLGetTypeInfo says
// of its type.
const char *const kEveryDeclaredType[] = {
    "TEXT(50)",
    "VARCHAR(20)",
    "CHARACTER VARYING(20)",
    "CHAR(10)",
    "CHARACTER(10)",
    "NCHAR(10)",
    "NATIONAL CHAR(10)",
    "NATIONAL CHARACTER(10)",
    "NVARCHAR(30)",
    "NATIONAL CHARACTER VARYING",
    "NATIONAL CHAR VARYING",
    "LONGVARCHAR",
    "LONG VARCHAR",
    "CLOB",
    "MEMO",
    "LONGTEXT",
    "LONGCHAR",
    "NOTE",
    "NTEXT",
    "WLONGVARCHAR",
    "CURRENCY",
    "MONEY",
    "DATETIME",
    "TIMESTAMP",
    "SMALLDATETIME",
    "DATE",
    "TIME",
    "YESNO",
    "BIT",
    "BOOLEAN",
    "BOOL",
    "LOGICAL",
    "BYTE",
    "INTEGER1",
    "TINYINT",
    "SHORT",
    "SMALLINT",
    "INTEGER2",
    "LONG",
    "INTEGER",
    "INT",
    "INTEGER4",
    "COUNTER",
    "\"AUTOINCREMENT\"",
    "BIGINT",
    "SINGLE",
    "REAL",
    "FLOAT4",
    "IEEESINGLE",
    "DOUBLE",
    "DOUBLE PRECISION",
    "FLOAT",
    "FLOAT8",
    "IEEEDOUBLE",
    "NUMBER",
    "DECIMAL(10,2)",
    "DEC",
    "NUMERIC(18,3)",
    "GUID",
    "UNIQUEIDENTIFIER",
    "OLEOBJECT",
    "LONGBINARY",
    "GENERAL",
    "IMAGE",
    "BLOB",
    "LONGVARBINARY",
    "LONG VARBINARY",
    "BINARY(16)",
    "VARBINARY(100)",
    "STRANGE",
};
// One expression for each of SQLite's five storage classes: integer, real, text, blob and null.
const char *const kEveryExpression[] = {"1 + 1", "1.5", "'x'", "X'01'", "NULL"};

using TypeAgreementTest = OdbcTest;

// Builds one table with a column per declared type, selects them all followed by the expressions,
// and looks up each result column's type name in the SQLGetTypeInfo rows to compare the two
// descriptions field by field.
TEST_F(TypeAgreementTest, ColumnAttributesMatchTheTypeCatalogue)
{
    std::string create = "CREATE TABLE t(";
    std::string select = "SELECT ";
    size_t count = 0;
    for (const char *declared : kEveryDeclaredType) {
        // Incremented before use, so the first column is c1 and the names match ODBC's column
        // numbers. The separator is left out for that first column alone.
        const std::string name = "c" + std::to_string(++count);
        create += (count > 1 ? ", " : "") + name + " " + declared;
        select += (count > 1 ? ", " : "") + name;
    }
    // The comma needs no condition, because declared columns already stand before the expressions.
    for (const char *expression : kEveryExpression)
        select += std::string(", ") + expression;
    ASSERT_NO_FATAL_FAILURE(connectTo(create + ");"));
    SQLHSTMT catalogue = newStatement();
    ASSERT_ODBC_OK(SQLGetTypeInfo(catalogue, SQL_ALL_TYPES), SQL_HANDLE_STMT, catalogue);
    // The whole catalogue is read into memory once, then searched for each column.
    const auto typeRows = odbctest::fetchAll(catalogue);
    SQLHSTMT stmt = run(select + " FROM t");

    std::vector<std::string> described;
    for (const char *declared : kEveryDeclaredType)
        described.emplace_back(declared);
    // Must repeat the order of the select list, declared types first, because position i here is
    // taken as result column i + 1.
    described.insert(described.end(), std::begin(kEveryExpression), std::end(kEveryExpression));
    for (size_t i = 0; i < described.size(); ++i) {
        SCOPED_TRACE(described[i]);
        const auto column = static_cast<SQLUSMALLINT>(i + 1);
        // The name is the key into the catalogue, as several type names may share one SQL type
        // code.
        const std::string typeName = textAttribute(stmt, column, SQL_DESC_TYPE_NAME);
        const auto row = std::find_if(typeRows.begin(), typeRows.end(),
                                      [&](const odbctest::Row &r) { return r.at(0) == typeName; });
        // Fatal because `row` is dereferenced below. It ends the whole test, so the columns after
        // a missing type are not checked.
        ASSERT_NE(row, typeRows.end()) << typeName << " is not in SQLGetTypeInfo's answer";
        // Gives the number as decimal text, since the catalogue's cells are compared as text.
        auto number = [&](SQLUSMALLINT field) {
            SQLLEN value = -12345;
            EXPECT_ODBC_OK(SQLColAttributeW(stmt, column, field, nullptr, 0, nullptr, &value),
                           SQL_HANDLE_STMT, stmt);
            return std::to_string(value);
        };
        // A NULL in the catalogue is "" for a text attribute; for UNSIGNED_ATTRIBUTE it means
        // the type has no sign, which SQL_DESC_UNSIGNED reports as true, and for the radix 0.
        const odbctest::Row &t = *row;
        // Cells count from 0, so at(1) is the catalogue's second column. "?" equals no number, so
        // a NULL where the catalogue must have a value fails the check.
        EXPECT_EQ(number(SQL_DESC_CONCISE_TYPE), t.at(1).value_or("?")) << "DATA_TYPE";
        EXPECT_EQ(textAttribute(stmt, column, SQL_DESC_LITERAL_PREFIX), t.at(3).value_or(""))
            << "LITERAL_PREFIX";
        EXPECT_EQ(textAttribute(stmt, column, SQL_DESC_LITERAL_SUFFIX), t.at(4).value_or(""))
            << "LITERAL_SUFFIX";
        EXPECT_EQ(number(SQL_DESC_CASE_SENSITIVE), t.at(7).value_or("?")) << "CASE_SENSITIVE";
        EXPECT_EQ(number(SQL_DESC_SEARCHABLE), t.at(8).value_or("?")) << "SEARCHABLE";
        EXPECT_EQ(number(SQL_DESC_UNSIGNED), t.at(9).value_or("1")) << "UNSIGNED_ATTRIBUTE";
        EXPECT_EQ(number(SQL_DESC_FIXED_PREC_SCALE), t.at(10).value_or("?")) << "FIXED_PREC_SCALE";
        EXPECT_EQ(number(SQL_DESC_AUTO_UNIQUE_VALUE), t.at(11).value_or("?"))
            << "AUTO_UNIQUE_VALUE";
        EXPECT_EQ(textAttribute(stmt, column, SQL_DESC_LOCAL_TYPE_NAME), t.at(12).value_or(""))
            << "LOCAL_TYPE_NAME";
        EXPECT_EQ(number(SQL_DESC_NUM_PREC_RADIX), t.at(17).value_or("0")) << "NUM_PREC_RADIX";
        // An upper bound and not an equality, because a declaration may be shorter than its type
        // allows. Both sides are converted first: as text, "50" would sort after "255".
        EXPECT_LE(std::stoll(number(SQL_DESC_LENGTH)), std::stoll(t.at(2).value_or("0")))
            << "the column is longer than its type's COLUMN_SIZE";
        // Types without a scale have NULL limits and are skipped. For DECIMAL(10,2) the scale 2
        // must lie within the limits, both ends included.
        if (t.at(13) && t.at(14)) {
            const long long scale = std::stoll(number(SQL_DESC_SCALE));
            EXPECT_GE(scale, std::stoll(*t.at(13))) << "MINIMUM_SCALE";
            EXPECT_LE(scale, std::stoll(*t.at(14))) << "MAXIMUM_SCALE";
        }
    }
}

using ColumnAttributeTest = OdbcTest;

TEST_F(ColumnAttributeTest, NamesAndSearchability)
{
    ASSERT_NO_FATAL_FAILURE(connectTo(
        "CREATE TABLE people(id COUNTER PRIMARY KEY, name TEXT(40) NOT NULL, paid CURRENCY,"
        " nick TEXT(10) COLLATE NOCASE);"));
    // The alias makes the reported name differ from the stored one. nick is left out, which keeps
    // the result at three columns for the out-of-range check at the end.
    SQLHSTMT stmt = run("SELECT id, name AS who, paid FROM people");

    SQLSMALLINT columns = 0;
    ASSERT_ODBC_OK(SQLNumResultCols(stmt, &columns), SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(columns, 3);

    // Name and label follow the alias, while the base attributes lead back to the table's own
    // column.
    EXPECT_EQ(textAttribute(stmt, 2, SQL_DESC_NAME), "who");
    EXPECT_EQ(textAttribute(stmt, 2, SQL_DESC_LABEL), "who");
    EXPECT_EQ(textAttribute(stmt, 2, SQL_DESC_BASE_COLUMN_NAME), "name");
    EXPECT_EQ(textAttribute(stmt, 2, SQL_DESC_BASE_TABLE_NAME), "people");
    EXPECT_FALSE(textAttribute(stmt, 2, SQL_DESC_TYPE_NAME).empty());
    EXPECT_FALSE(textAttribute(stmt, 3, SQL_DESC_TYPE_NAME).empty());

    SQLLEN value = 0;
    ASSERT_ODBC_OK(SQLColAttributeW(stmt, 2, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &value),
                   SQL_HANDLE_STMT, stmt);
    // A character column displays as many characters as it declares, here the 40 of TEXT(40).
    EXPECT_EQ(value, 40);
    ASSERT_ODBC_OK(SQLColAttribute(stmt, 2, SQL_DESC_SEARCHABLE, nullptr, 0, nullptr, &value),
                   SQL_HANDLE_STMT, stmt);
    // Searchable with LIKE as well as with the comparison operators.
    EXPECT_EQ(value, SQL_PRED_SEARCHABLE);
    // SQLite compares text byte by byte unless told otherwise.
    ASSERT_ODBC_OK(SQLColAttribute(stmt, 2, SQL_DESC_CASE_SENSITIVE, nullptr, 0, nullptr, &value),
                   SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(value, SQL_TRUE);
    // A second statement, so that `stmt` keeps its result for the checks that follow.
    SQLHSTMT nick = run("SELECT nick FROM people");
    ASSERT_ODBC_OK(SQLColAttribute(nick, 1, SQL_DESC_CASE_SENSITIVE, nullptr, 0, nullptr, &value),
                   SQL_HANDLE_STMT, nick);
    EXPECT_EQ(value, SQL_FALSE); // told otherwise
    ASSERT_ODBC_OK(SQLColAttribute(stmt, 1, SQL_DESC_CASE_SENSITIVE, nullptr, 0, nullptr, &value),
                   SQL_HANDLE_STMT, stmt);
    // The id is a number, and letter case means nothing for it.
    EXPECT_EQ(value, SQL_FALSE);
    ASSERT_ODBC_OK(SQLColAttribute(stmt, 2, SQL_DESC_UPDATABLE, nullptr, 0, nullptr, &value),
                   SQL_HANDLE_STMT, stmt);
    // Either answer will do: writable, or not known to be. A read-only report fails.
    EXPECT_TRUE(value == SQL_ATTR_WRITE || value == SQL_ATTR_READWRITE_UNKNOWN) << value;

    // A column number past the last is an error, not a read past the end.
    EXPECT_EQ(SQLColAttribute(stmt, 4, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &value),
              SQL_ERROR);
    // 07009 is ODBC's "invalid descriptor index". The record must be read before another call on
    // this statement, since the next call clears its diagnostics.
    EXPECT_EQ(odbctest::diagnostics(SQL_HANDLE_STMT, stmt).at(0).state, "07009")
        << describe(SQL_HANDLE_STMT, stmt);
}

} // namespace
