// Date, time and timestamp parameters name a moment that exists, or the statement fails with
// 22008 and says which field is wrong; text bound as a date that is no date at all fails with
// 22018. Both kinds of file check alike, and neither changes.

#include "odbc_fixture.h"

#include "TestFiles.h"
#include "jet_files.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using odbctest::describe;
using odbctest::OdbcTest;
using odbctest::sqlText;

struct DateCase {
    const char *name;
    // The two types may differ: text or a timestamp can be bound as a date, and the driver then
    // has to convert before it can check.
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    std::string bytes; // the C value
    const char *state; // nullptr: the statement runs
    // It is looked at only when `state` is set, so the cases that run leave it empty.
    const char *says; // a part of the message
};

void PrintTo(const DateCase &c, std::ostream *out)
{
    *out << c.name;
}

// Where the delete runs: an SQLite file, or an Access file written by Access.
struct FileKind {
    const char *name;
    bool access;
};

void PrintTo(const FileKind &kind, std::ostream *out)
{
    *out << kind.name;
}

// This copies the object as it lies in memory, so T must be a plain struct without pointers. The
// size of the result later serves as the parameter's length.
template <class T> std::string bytesOf(const T &value)
{
    return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

std::string wideBytes(const std::u16string &text)
{
    return std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2);
}

// The fraction counts billionths of a second, so 500000000 is half a second and 1000000000 is a
// whole one, just past the valid range.
SQL_TIMESTAMP_STRUCT stamp(int year, int month, int day, int hour, int minute, int second,
                           SQLUINTEGER fraction = 0)
{
    SQL_TIMESTAMP_STRUCT value = odbctest::timestamp(year, month, day, hour, minute, second);
    value.fraction = fraction;
    return value;
}

// Runs `sql` on `stmt` with its one parameter, `bytes` of C type `cType` bound as `sqlType`.
SQLRETURN executeWith(SQLHSTMT stmt, const std::string &sql, SQLSMALLINT cType, SQLSMALLINT sqlType,
                      std::string bytes)
{
    // `bytes` is taken by value and, like `length`, stays alive until SQLExecute has read it. Both
    // are gone on return, so the statement must be given a new binding before it is executed
    // again.
    SQLLEN length = static_cast<SQLLEN>(bytes.size());
    // If preparing fails, the binding is not tried, so the diagnostics left on the statement are
    // those of the step that failed.
    if (!SQL_SUCCEEDED(SQLPrepare(stmt, sqlText(sql), SQL_NTS))
        || !SQL_SUCCEEDED(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, cType, sqlType, 23, 0,
                                           bytes.data(), length, &length)))
        return SQL_ERROR;
    return SQLExecute(stmt);
}

class DateParameterTest : public OdbcTest,
                          public ::testing::WithParamInterface<std::tuple<DateCase, FileKind>> { };

TEST_P(DateParameterTest, RefusesWhatIsNoDate)
{
    const auto &[c, kind] = GetParam();
    fs::path file;
    std::string sql;
    if (kind.access) {
        // Table1's column G is a Date/Time.
        file = m_dir.path() / "testV2010.accdb";
        fs::copy_file(jettest::fixture("testV2010.accdb"), file);
        // A delete is used because it would write to the file if it ran, which gives the later
        // comparison of the contents its meaning.
        sql = "DELETE FROM Table1 WHERE G = ?";
    } else {
        file = createDatabase("CREATE TABLE t(id LONG PRIMARY KEY, g DATETIME);"
                              "INSERT INTO t VALUES(1, '2024-02-29 00:00:00');");
        sql = "DELETE FROM t WHERE g = ?";
    }
    // The contents are read before connecting, so the comparison also covers whatever opening the
    // file does.
    const std::vector<uint8_t> before = testsupport::fileContents(file);
    ASSERT_NO_FATAL_FAILURE(connect(file));

    SQLHSTMT stmt = newStatement();
    const SQLRETURN rc = executeWith(stmt, sql, c.cType, c.sqlType, c.bytes);
    if (!c.state) {
        // Both codes mean the value was accepted. In the SQLite file 2024-02-29 matches the stored
        // row and gives SQL_SUCCESS, while 2000-02-29 matches none and gives SQL_NO_DATA.
        EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA) << describe(SQL_HANDLE_STMT, stmt);
        // An accepted delete may have removed a row, so the check that the file is unchanged
        // applies only to refused values.
        return;
    }
    ASSERT_EQ(rc, SQL_ERROR);
    const auto records = odbctest::diagnostics(SQL_HANDLE_STMT, stmt);
    // There must be exactly one record, and the assertion is fatal because the lines below index
    // it.
    ASSERT_EQ(records.size(), 1u) << describe(records);
    EXPECT_EQ(records[0].state, c.state);
    // The space after the number matters: without it "Parameter 10" would match too.
    EXPECT_NE(records[0].message.find("Parameter 1 "), std::string::npos) << records[0].message;
    EXPECT_NE(records[0].message.find(c.says), std::string::npos) << records[0].message;
    EXPECT_EQ(testsupport::fileContents(file), before) << "the file changed";
}

// Most refused values lie just past a limit. 1900 is divisible by 100 but not by 400, so it has no
// February 29, while 2000 has one. Second 62 is the first beyond ODBC's range of 0 to 61.
// Year32767 also has month 13 and day 0, yet the message must name the year, so the year has to be
// reported ahead of the other two. TimeOfDayBoundAsDate is a valid timestamp, refused because a
// date has no place for 10:00.
const DateCase kDateCases[] = {
    {"Month13", SQL_C_TYPE_DATE, SQL_TYPE_DATE, bytesOf(SQL_DATE_STRUCT {2024, 13, 1}), "22008",
     "there is no month 13"},
    {"Day0", SQL_C_TYPE_DATE, SQL_TYPE_DATE, bytesOf(SQL_DATE_STRUCT {2024, 1, 0}), "22008",
     "January 2024 has no day 0"},
    {"February30", SQL_C_TYPE_DATE, SQL_TYPE_DATE, bytesOf(SQL_DATE_STRUCT {2024, 2, 30}), "22008",
     "February 2024 has no day 30"},
    {"February29OfACommonYear", SQL_C_TYPE_DATE, SQL_TYPE_DATE,
     bytesOf(SQL_DATE_STRUCT {1900, 2, 29}), "22008", "February 1900 has no day 29"},
    {"February29OfALeapYear", SQL_C_TYPE_DATE, SQL_TYPE_DATE,
     bytesOf(SQL_DATE_STRUCT {2000, 2, 29}), nullptr, ""},
    {"Year32767", SQL_C_TYPE_DATE, SQL_TYPE_DATE, bytesOf(SQL_DATE_STRUCT {32767, 13, 0}), "22008",
     "the year 32767"},
    {"Hour24", SQL_C_TYPE_TIME, SQL_TYPE_TIME, bytesOf(SQL_TIME_STRUCT {24, 0, 0}), "22008",
     "there is no hour 24"},
    {"Minute60", SQL_C_TYPE_TIME, SQL_TYPE_TIME, bytesOf(SQL_TIME_STRUCT {12, 60, 0}), "22008",
     "there is no minute 60"},
    {"Second62", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, bytesOf(stamp(2024, 1, 1, 0, 0, 62)),
     "22008", "there is no second 62"},
    {"WholeSecondOfFraction", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
     bytesOf(stamp(2024, 1, 1, 0, 0, 0, 1000000000)), "22008", "fraction"},
    {"TimestampOnFebruary30", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
     bytesOf(stamp(2023, 2, 30, 0, 0, 0)), "22008", "February 2023 has no day 30"},
    {"TimeOfDayBoundAsDate", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE,
     bytesOf(stamp(1981, 12, 12, 10, 0, 0)), "22008", "time of day"},
    {"TextMonth13", SQL_C_CHAR, SQL_TYPE_DATE, "2024-13-01", "22008", "there is no month 13"},
    {"WideTextFebruary30", SQL_C_WCHAR, SQL_TYPE_TIMESTAMP, wideBytes(u"2024-02-30 00:00:00"),
     "22008", "February 2024 has no day 30"},
    {"TextHour24", SQL_C_CHAR, SQL_TYPE_TIME, "24:00:00", "22008", "there is no hour 24"},
    {"TextThatIsNoDate", SQL_C_CHAR, SQL_TYPE_DATE, "yesterday", "22018", "YYYY-MM-DD"},
    {"TextOfALeapDay", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, "2024-02-29 00:00:00", nullptr, ""},
};

// The names end up in the test names, after that of the date case.
const FileKind kFileKinds[] = {{"Sqlite", false}, {"Access", true}};

// A date bound as a timestamp, or a timestamp as a time, finds the value stored in the form of
// the parameter's SQL type; a fraction a time cannot hold is refused.
TEST_F(OdbcTest, AValueBoundAsAnotherKindOfMomentFindsItsRow)
{
    const fs::path file
        = createDatabase("CREATE TABLE t(id LONG PRIMARY KEY, g DATETIME, h TIME);"
                         "INSERT INTO t VALUES(1, '2024-02-29 00:00:00', '13:45:10');");
    ASSERT_NO_FATAL_FAILURE(connect(file));
    struct Case {
        const char *sql;
        SQLSMALLINT cType, sqlType;
        std::string bytes;
        const char *count; // nullptr: refused with 22008
    };
    // The date must gain a midnight time to equal the stored timestamp. The first timestamp must
    // lose its day, 1 January 2024, to equal 13:45:10. The last differs from it only by half a
    // second, which must be refused and not silently dropped.
    const Case cases[] = {
        {"SELECT COUNT(*) FROM t WHERE g = ?", SQL_C_TYPE_DATE, SQL_TYPE_TIMESTAMP,
         bytesOf(SQL_DATE_STRUCT {2024, 2, 29}), "1"},
        {"SELECT COUNT(*) FROM t WHERE h = ?", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIME,
         bytesOf(stamp(2024, 1, 1, 13, 45, 10)), "1"},
        {"SELECT COUNT(*) FROM t WHERE h = ?", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIME,
         bytesOf(stamp(2024, 1, 1, 13, 45, 10, 500000000)), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        // Each case takes a new statement, as the one before is still bound to buffers that ended
        // with executeWith().
        SQLHSTMT stmt = newStatement();
        const SQLRETURN rc = executeWith(stmt, c.sql, c.cType, c.sqlType, c.bytes);
        if (!c.count) {
            ASSERT_EQ(rc, SQL_ERROR);
            // at(0) throws when there is no record, so a missing diagnostic fails the test instead
            // of reading past the end.
            EXPECT_EQ(odbctest::diagnostics(SQL_HANDLE_STMT, stmt).at(0).state, "22008");
            continue;
        }
        ASSERT_ODBC_OK(rc, SQL_HANDLE_STMT, stmt);
        // COUNT(*) gives a row even when nothing matches, so a value that misses shows up as "0"
        // below and not as a failed fetch.
        ASSERT_ODBC_OK(SQLFetch(stmt), SQL_HANDLE_STMT, stmt);
        // The buffer starts zeroed, so if SQLGetData fails and writes nothing the comparison sees
        // an empty string and fails.
        char count[8] = {};
        SQLLEN indicator = 0;
        SQLGetData(stmt, 1, SQL_C_CHAR, count, sizeof count, &indicator);
        EXPECT_STREQ(count, c.count);
    }
}

struct CaseAndKindName {
    std::string
    operator()(const ::testing::TestParamInfo<std::tuple<DateCase, FileKind>> &param) const
    {
        // Month13 on the SQLite file becomes "Month13Sqlite". The order of the tuple follows the
        // generators in Combine below.
        return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).name;
    }
};

// The 17 date cases run on both kinds of file, which makes 34 tests.
INSTANTIATE_TEST_SUITE_P(Dates, DateParameterTest,
                         ::testing::Combine(::testing::ValuesIn(kDateCases),
                                            ::testing::ValuesIn(kFileKinds)),
                         CaseAndKindName());

} // namespace
