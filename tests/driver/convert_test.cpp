// Reading a stored value into each C type, with SQLGetData and through a bound column: the
// bytes written, the length reported, and the state when the value does not fit or does not
// parse.

#include "odbc_fixture.h"

#include <cmath>
#include <cstring>

namespace {

using odbctest::describe;
using odbctest::OdbcTest;

constexpr SQLLEN kNoCheck = -999;

template <class T> std::string bytesOf(const T &value)
{
    return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

// Narrow text as the buffer holds it: the characters and the terminating zero.
std::string text(const std::string &value)
{
    return value + '\0';
}

std::string wideText(const std::u16string &value)
{
    return std::string(reinterpret_cast<const char *>(value.c_str()),
                       (value.size() + 1) * sizeof(char16_t));
}

std::string timestamp(int year, int month, int day, int hour, int minute, int second)
{
    return bytesOf(odbctest::timestamp(year, month, day, hour, minute, second));
}

std::string guid(SQLUINTEGER data1, SQLUSMALLINT data2, SQLUSMALLINT data3,
                 std::initializer_list<unsigned char> data4)
{
    SQLGUID value = {};
    value.Data1 = data1;
    value.Data2 = data2;
    value.Data3 = data3;
    std::copy(data4.begin(), data4.end(), value.Data4);
    return bytesOf(value);
}

struct ConvertCase {
    const char *name;
    const char *declared;
    const char *literal; // the stored value as a SQLite literal
    SQLSMALLINT cType;
    SQLLEN bufferLength;
    SQLRETURN rc;
    const char *state; // the first record's SQLSTATE, or "" for none
    std::string bytes; // what the buffer starts with afterwards
    SQLLEN indicator; // kNoCheck where ODBC leaves it undefined
};

class ConvertTest : public OdbcTest, public ::testing::WithParamInterface<ConvertCase> {
protected:
    // Connects to a database holding the case's value in the one row of t(v).
    void makeTable()
    {
        const ConvertCase &c = GetParam();
        connectTo(std::string("CREATE TABLE t(v ") + c.declared + "); INSERT INTO t VALUES("
                  + c.literal + ");");
    }

    // Checks what a read gave against the case: the return code, the first record's state,
    // and the bytes and length handed out.
    void expectCase(SQLHSTMT stmt, SQLRETURN rc, const std::vector<char> &buffer, SQLLEN indicator)
    {
        const ConvertCase &c = GetParam();
        EXPECT_EQ(rc, c.rc) << describe(SQL_HANDLE_STMT, stmt);
        const auto records = odbctest::diagnostics(SQL_HANDLE_STMT, stmt);
        if (*c.state) {
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(records[0].state, c.state) << describe(records);
            EXPECT_EQ(records[0].message.rfind(odbctest::kMessageTag, 0), 0u) << records[0].message;
        } else {
            EXPECT_TRUE(records.empty()) << describe(records);
        }
        if (SQL_SUCCEEDED(rc)) {
            ASSERT_LE(c.bytes.size(), buffer.size());
            EXPECT_EQ(std::string(buffer.data(), c.bytes.size()), c.bytes);
            if (c.indicator != kNoCheck) {
                EXPECT_EQ(indicator, c.indicator);
            }
        }
    }
};

TEST_P(ConvertTest, GetData)
{
    const ConvertCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(makeTable());
    SQLHSTMT stmt = run("SELECT v FROM t");
    ASSERT_ODBC_OK(SQLFetch(stmt), SQL_HANDLE_STMT, stmt);
    // Exactly the buffer length the driver is told, so a write past it shows under ASan.
    std::vector<char> buffer(static_cast<std::size_t>(c.bufferLength), '\x55');
    SQLLEN indicator = kNoCheck;
    const SQLRETURN rc = SQLGetData(stmt, 1, c.cType, buffer.data(), c.bufferLength, &indicator);
    expectCase(stmt, rc, buffer, indicator);
}

// The same conversions through a bound column, as a block fetch makes them: the bound path has
// short ways for text and numbers, which must come to the same result.
TEST_P(ConvertTest, BindCol)
{
    const ConvertCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(makeTable());
    SQLHSTMT stmt = run("SELECT v FROM t");
    std::vector<char> buffer(static_cast<std::size_t>(c.bufferLength), '\x55');
    SQLLEN indicator = kNoCheck;
    ASSERT_ODBC_OK(SQLBindCol(stmt, 1, c.cType, buffer.data(), c.bufferLength, &indicator),
                   SQL_HANDLE_STMT, stmt);
    const SQLRETURN rc = SQLFetch(stmt);
    expectCase(stmt, rc, buffer, indicator);
}

const ConvertCase kConversions[] = {
    // Numbers.
    {"LongToLong", "LONG", "42", SQL_C_SLONG, 4, SQL_SUCCESS, "", bytesOf(SQLINTEGER {42}), 4},
    {"ShortToShort", "SHORT", "-1234", SQL_C_SSHORT, 2, SQL_SUCCESS, "",
     bytesOf(SQLSMALLINT {-1234}), 2},
    {"BigIntLargest", "BIGINT", "9223372036854775807", SQL_C_SBIGINT, 8, SQL_SUCCESS, "",
     bytesOf(SQLBIGINT {9223372036854775807LL}), 8},
    {"ByteToUTinyInt", "BYTE", "255", SQL_C_UTINYINT, 1, SQL_SUCCESS, "",
     bytesOf(static_cast<SQLCHAR>(255)), 1},
    {"TooBigForTinyInt", "SHORT", "300", SQL_C_STINYINT, 1, SQL_ERROR, "22003", "", kNoCheck},
    {"NegativeToUnsigned", "LONG", "-1", SQL_C_ULONG, 4, SQL_ERROR, "22003", "", kNoCheck},
    {"TooBigForLong", "BIGINT", "3000000000", SQL_C_SLONG, 4, SQL_ERROR, "22003", "", kNoCheck},
    {"TextNotANumber", "TEXT(10)", "'12abc'", SQL_C_SLONG, 4, SQL_ERROR, "22018", "", kNoCheck},
    // A number read from text is not what a number parameter would find again (01000).
    {"TextNumberToDouble", "TEXT(10)", "'12.5'", SQL_C_DOUBLE, 8, SQL_SUCCESS_WITH_INFO, "01000",
     bytesOf(12.5), 8},
    {"DoubleToDouble", "DOUBLE", "2.5", SQL_C_DOUBLE, 8, SQL_SUCCESS, "", bytesOf(2.5), 8},
    {"SingleToFloat", "SINGLE", "0.25", SQL_C_FLOAT, 4, SQL_SUCCESS, "", bytesOf(0.25f), 4},
    {"DoubleToLongDropsFraction", "DOUBLE", "2.75", SQL_C_SLONG, 4, SQL_SUCCESS_WITH_INFO, "01S07",
     bytesOf(SQLINTEGER {2}), 4},
    {"LongToChar", "LONG", "-42", SQL_C_CHAR, 16, SQL_SUCCESS, "", text("-42"), 3},
    {"DoubleToChar", "DOUBLE", "2.5", SQL_C_CHAR, 16, SQL_SUCCESS, "", text("2.5"), 3},
    {"CurrencyToChar", "CURRENCY", "12.34", SQL_C_CHAR, 16, SQL_SUCCESS, "", text("12.3400"), 7},
    {"WholeCurrencyToChar", "CURRENCY", "5", SQL_C_CHAR, 16, SQL_SUCCESS, "", text("5.0000"), 6},
    {"CurrencyToDouble", "CURRENCY", "12.34", SQL_C_DOUBLE, 8, SQL_SUCCESS, "", bytesOf(12.34), 8},
    // A double that four decimals do not hold, and an integer that a double does not hold.
    {"InexactCurrencyToChar", "CURRENCY", "0.1 + 0.2", SQL_C_CHAR, 16, SQL_SUCCESS_WITH_INFO,
     "01000", text("0.3000"), 6},
    {"InexactDecimalToChar", "NUMERIC(10,2)", "1.005", SQL_C_CHAR, 16, SQL_SUCCESS_WITH_INFO,
     "01000", text("1.00"), 4},
    // Exact at their edges: a double of sixteen digits, one past the doubles that hold every
    // whole number of ten-thousandths, and a whole number past what ten-thousandths hold.
    {"LargeCurrencyToChar", "CURRENCY", "123456789012.3456", SQL_C_CHAR, 32, SQL_SUCCESS, "",
     text("123456789012.3456"), 17},
    {"CurrencyPastExactDoublesToChar", "CURRENCY", "900000000000.0001", SQL_C_CHAR, 32, SQL_SUCCESS,
     "", text("900000000000.0001"), 17},
    {"WholeCurrencyPastTenThousandthsToChar", "CURRENCY", "922337203685478", SQL_C_CHAR, 32,
     SQL_SUCCESS, "", text("922337203685478.0000"), 20},
    {"HugeLongToDouble", "BIGINT", "9007199254740993", SQL_C_DOUBLE, 8, SQL_SUCCESS_WITH_INFO,
     "01000", bytesOf(9007199254740992.0), 8},
    {"NullToLong", "LONG", "NULL", SQL_C_SLONG, 4, SQL_SUCCESS, "", "", SQL_NULL_DATA},
    // Yes/No: any non-zero value is true (Access itself stores -1), but one other than 1 is
    // not handed out as stored.
    {"YesNoMinusOneToBit", "YESNO", "-1", SQL_C_BIT, 1, SQL_SUCCESS_WITH_INFO, "01000",
     bytesOf(static_cast<SQLCHAR>(1)), 1},
    {"YesNoSevenToBigInt", "YESNO", "7", SQL_C_SBIGINT, 8, SQL_SUCCESS_WITH_INFO, "01000",
     bytesOf(SQLBIGINT {1}), 8},
    {"YesNoSevenToLong", "YESNO", "7", SQL_C_SLONG, 4, SQL_SUCCESS_WITH_INFO, "01000",
     bytesOf(SQLINTEGER {1}), 4},
    {"YesNoSevenToText", "YESNO", "7", SQL_C_CHAR, 8, SQL_SUCCESS_WITH_INFO, "01000", "1", 1},
    {"YesNoTrueToLong", "YESNO", "1", SQL_C_SLONG, 4, SQL_SUCCESS, "", bytesOf(SQLINTEGER {1}), 4},
    {"YesNoTrueToBit", "YESNO", "1", SQL_C_BIT, 1, SQL_SUCCESS, "",
     bytesOf(static_cast<SQLCHAR>(1)), 1},
    {"YesNoZeroToBit", "YESNO", "0", SQL_C_BIT, 1, SQL_SUCCESS, "",
     bytesOf(static_cast<SQLCHAR>(0)), 1},
    {"YesNoTrueToChar", "YESNO", "1", SQL_C_CHAR, 4, SQL_SUCCESS, "", text("1"), 1},
    {"YesNoFalseToChar", "YESNO", "0", SQL_C_CHAR, 4, SQL_SUCCESS, "", text("0"), 1},
    // Text.
    {"TextTruncated", "TEXT(20)", "'Hello world'", SQL_C_CHAR, 5, SQL_SUCCESS_WITH_INFO, "01004",
     text("Hell"), 11},
    {"CyrillicToCharAsUtf8", "TEXT(20)", "'Привет'", SQL_C_CHAR, 32, SQL_SUCCESS, "",
     text("Привет"), 12},
    {"CyrillicToWChar", "TEXT(20)", "'Привет'", SQL_C_WCHAR, 32, SQL_SUCCESS, "",
     wideText(u"Привет"), 12},
    {"CyrillicToWCharTruncated", "TEXT(20)", "'Привет'", SQL_C_WCHAR, 8, SQL_SUCCESS_WITH_INFO,
     "01004", wideText(u"При"), 12},
    {"EmptyText", "TEXT(20)", "''", SQL_C_CHAR, 4, SQL_SUCCESS, "", text(""), 0},
    // Bytes that are not UTF-8 decode as U+FFFD, with a warning that tells them from a
    // U+FFFD stored as such; overlong forms and encoded surrogates are not UTF-8 either.
    {"InvalidUtf8ToWChar", "TEXT(10)", "CAST(X'41FF42' AS TEXT)", SQL_C_WCHAR, 16,
     SQL_SUCCESS_WITH_INFO, "01000", wideText(u"A\uFFFDB"), 6},
    {"StoredReplacementCharToWChar", "TEXT(10)", "'A' || char(65533) || 'B'", SQL_C_WCHAR, 16,
     SQL_SUCCESS, "", wideText(u"A\uFFFDB"), 6},
    {"OverlongSlashToWChar", "TEXT(10)", "CAST(X'C0AF' AS TEXT)", SQL_C_WCHAR, 16,
     SQL_SUCCESS_WITH_INFO, "01000", wideText(u"\uFFFD\uFFFD"), 4},
    {"EncodedSurrogateToWChar", "TEXT(10)", "CAST(X'EDA080' AS TEXT)", SQL_C_WCHAR, 16,
     SQL_SUCCESS_WITH_INFO, "01000", wideText(u"\uFFFD\uFFFD\uFFFD"), 6},
    {"PastLastCodePointToWChar", "TEXT(10)", "CAST(X'F4908080' AS TEXT)", SQL_C_WCHAR, 16,
     SQL_SUCCESS_WITH_INFO, "01000", wideText(u"\uFFFD\uFFFD\uFFFD\uFFFD"), 8},
    {"CutSequenceToWChar", "TEXT(10)", "CAST(X'41E282' AS TEXT)", SQL_C_WCHAR, 16,
     SQL_SUCCESS_WITH_INFO, "01000", wideText(u"A\uFFFD"), 4},
    {"FourByteSequenceToWChar", "TEXT(10)", "CAST(X'F09F9880' AS TEXT)", SQL_C_WCHAR, 16,
     SQL_SUCCESS, "", wideText(u"\U0001F600"), 4},
    // Binary.
    {"BinaryToHex", "BINARY(4)", "X'DEADBEEF'", SQL_C_CHAR, 16, SQL_SUCCESS_WITH_INFO, "01000",
     text("DEADBEEF"), 8},
    {"BinaryToBinary", "OLEOBJECT", "X'00FF10'", SQL_C_BINARY, 3, SQL_SUCCESS, "",
     std::string("\x00\xFF\x10", 3), 3},
    {"BinaryTruncated", "OLEOBJECT", "X'0102030405'", SQL_C_BINARY, 2, SQL_SUCCESS_WITH_INFO,
     "01004", std::string("\x01\x02", 2), 5},
    // GUIDs, stored as braced text or as the 16 bytes of the structure.
    {"GuidToChar", "GUID", "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'", SQL_C_CHAR, 64, SQL_SUCCESS,
     "", text("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"), 38},
    // A GUID in any other form than the driver writes is handed out changed (01000).
    {"LowerCaseGuidToChar", "GUID", "'{6f9619ff-8b86-d011-b42d-00c04fc964ff}'", SQL_C_CHAR, 64,
     SQL_SUCCESS_WITH_INFO, "01000", text("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"), 38},
    {"UnbracedGuidToStruct", "GUID", "'6f9619ff-8b86-d011-b42d-00c04fc964ff'", SQL_C_GUID,
     sizeof(SQLGUID), SQL_SUCCESS_WITH_INFO, "01000",
     guid(0x6F9619FF, 0x8B86, 0xD011, {0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF}), 16},
    {"OneLowerCaseDigitGuidToStruct", "GUID", "'{6F9619FF-8B86-D011-B42D-00C04FC964fF}'",
     SQL_C_GUID, sizeof(SQLGUID), SQL_SUCCESS_WITH_INFO, "01000",
     guid(0x6F9619FF, 0x8B86, 0xD011, {0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF}), 16},
    {"GuidToStruct", "GUID", "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'", SQL_C_GUID,
     sizeof(SQLGUID), SQL_SUCCESS, "",
     guid(0x6F9619FF, 0x8B86, 0xD011, {0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF}), 16},
    // The blob is the structure's memory: three little-endian fields, then eight bytes.
    {"GuidBlobToStruct", "GUID", "X'FF19966F868B11D0B42D00C04FC964FF'", SQL_C_GUID, sizeof(SQLGUID),
     SQL_SUCCESS_WITH_INFO, "01000",
     guid(0x6F9619FF, 0x8B86, 0xD011, {0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF}), 16},
    {"GuidBlobToChar", "GUID", "X'FF19966F868B11D0B42D00C04FC964FF'", SQL_C_CHAR, 64,
     SQL_SUCCESS_WITH_INFO, "01000", text("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"), 38},
    // Dates and times, stored as ISO text.
    {"DateTimeToTimestamp", "DATETIME", "'2024-02-29 13:45:30'", SQL_C_TYPE_TIMESTAMP,
     sizeof(SQL_TIMESTAMP_STRUCT), SQL_SUCCESS, "", timestamp(2024, 2, 29, 13, 45, 30),
     sizeof(SQL_TIMESTAMP_STRUCT)},
    // A date alone is not the midnight timestamp the driver would write back.
    {"DateToTimestamp", "DATE", "'2024-02-29'", SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT),
     SQL_SUCCESS_WITH_INFO, "01000", timestamp(2024, 2, 29, 0, 0, 0), sizeof(SQL_TIMESTAMP_STRUCT)},
    {"IsoTDateTimeToTimestamp", "DATETIME", "'2024-02-29T13:45:30'", SQL_C_TYPE_TIMESTAMP,
     sizeof(SQL_TIMESTAMP_STRUCT), SQL_SUCCESS_WITH_INFO, "01000",
     timestamp(2024, 2, 29, 13, 45, 30), sizeof(SQL_TIMESTAMP_STRUCT)},
    // Only the form the driver writes is the stored value: seconds, a space, and a fraction
    // without trailing zeros.
    {"FractionToTimestamp", "DATETIME", "'2024-02-29 13:45:30.05'", SQL_C_TYPE_TIMESTAMP,
     sizeof(SQL_TIMESTAMP_STRUCT), SQL_SUCCESS, "",
     bytesOf(SQL_TIMESTAMP_STRUCT {2024, 2, 29, 13, 45, 30, 50000000}),
     sizeof(SQL_TIMESTAMP_STRUCT)},
    {"PaddedFractionToTimestamp", "DATETIME", "'2024-02-29 13:45:30.50'", SQL_C_TYPE_TIMESTAMP,
     sizeof(SQL_TIMESTAMP_STRUCT), SQL_SUCCESS_WITH_INFO, "01000",
     bytesOf(SQL_TIMESTAMP_STRUCT {2024, 2, 29, 13, 45, 30, 500000000}),
     sizeof(SQL_TIMESTAMP_STRUCT)},
    {"ZeroFractionToTimestamp", "DATETIME", "'2024-02-29 13:45:30.0'", SQL_C_TYPE_TIMESTAMP,
     sizeof(SQL_TIMESTAMP_STRUCT), SQL_SUCCESS_WITH_INFO, "01000",
     timestamp(2024, 2, 29, 13, 45, 30), sizeof(SQL_TIMESTAMP_STRUCT)},
    {"NoSecondsToTimestamp", "DATETIME", "'2024-02-29 13:45'", SQL_C_TYPE_TIMESTAMP,
     sizeof(SQL_TIMESTAMP_STRUCT), SQL_SUCCESS_WITH_INFO, "01000",
     timestamp(2024, 2, 29, 13, 45, 0), sizeof(SQL_TIMESTAMP_STRUCT)},
    {"BlankBeforeTimestamp", "DATETIME", "' 2024-02-29 13:45:30'", SQL_C_TYPE_TIMESTAMP,
     sizeof(SQL_TIMESTAMP_STRUCT), SQL_SUCCESS_WITH_INFO, "01000",
     timestamp(2024, 2, 29, 13, 45, 30), sizeof(SQL_TIMESTAMP_STRUCT)},
    {"NoSecondsToTime", "TIME", "'13:45'", SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT),
     SQL_SUCCESS_WITH_INFO, "01000", bytesOf(SQL_TIME_STRUCT {13, 45, 0}), sizeof(SQL_TIME_STRUCT)},
    {"DateToDate", "DATE", "'2024-02-29'", SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT), SQL_SUCCESS,
     "", bytesOf(SQL_DATE_STRUCT {2024, 2, 29}), sizeof(SQL_DATE_STRUCT)},
    {"TimeToTime", "TIME", "'13:45:30'", SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT), SQL_SUCCESS, "",
     bytesOf(SQL_TIME_STRUCT {13, 45, 30}), sizeof(SQL_TIME_STRUCT)},
    {"DateTimeToChar", "DATETIME", "'2024-02-29 13:45:30'", SQL_C_CHAR, 32, SQL_SUCCESS, "",
     text("2024-02-29 13:45:30"), 19},
    {"NoSuchDayToTimestamp", "DATETIME", "'2023-02-29 10:00:00'", SQL_C_TYPE_TIMESTAMP,
     sizeof(SQL_TIMESTAMP_STRUCT), SQL_ERROR, "22018", "", kNoCheck},
    {"DateTimeNotParsed", "DATETIME", "'someday'", SQL_C_TYPE_TIMESTAMP,
     sizeof(SQL_TIMESTAMP_STRUCT), SQL_ERROR, "22018", "", kNoCheck},
};

INSTANTIATE_TEST_SUITE_P(Convert, ConvertTest, ::testing::ValuesIn(kConversions),
                         odbctest::CaseName());

// SQL_C_NUMERIC: the scale comes back in the structure, so the value is checked against it.
struct NumericCase {
    const char *name;
    const char *literal;
    double expected;
};

class NumericConvertTest : public OdbcTest, public ::testing::WithParamInterface<NumericCase> { };

TEST_P(NumericConvertTest, CurrencyToNumericStruct)
{
    const NumericCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectTo(std::string("CREATE TABLE t(v CURRENCY);"
                                                  "INSERT INTO t VALUES(")
                                      + c.literal + ");"));
    SQLHSTMT stmt = run("SELECT v FROM t");
    ASSERT_ODBC_OK(SQLFetch(stmt), SQL_HANDLE_STMT, stmt);
    SQL_NUMERIC_STRUCT value = {};
    SQLLEN indicator = 0;
    ASSERT_ODBC_OK(SQLGetData(stmt, 1, SQL_C_NUMERIC, &value, sizeof value, &indicator),
                   SQL_HANDLE_STMT, stmt);

    // The column's own scale (4), or ODBC's default scale of 0 for an unset descriptor.
    ASSERT_TRUE(value.scale == 4 || value.scale == 0) << int(value.scale);
    unsigned long long magnitude = 0;
    for (int i = SQL_MAX_NUMERIC_LEN - 1; i >= 0; --i)
        magnitude = magnitude * 256 + value.val[i];
    const double scaled = std::trunc(std::fabs(c.expected) * std::pow(10.0, value.scale) + 1e-6);
    EXPECT_EQ(magnitude, static_cast<unsigned long long>(scaled));
    EXPECT_EQ(value.sign, c.expected < 0 ? 0 : 1);
}

const NumericCase kNumerics[] = {
    {"Positive", "12.34", 12.34},
    {"Negative", "-7.5", -7.5},
    {"StoredAsText", "'1234.5678'", 1234.5678},
};

INSTANTIATE_TEST_SUITE_P(Convert, NumericConvertTest, ::testing::ValuesIn(kNumerics),
                         odbctest::CaseName());

} // namespace
