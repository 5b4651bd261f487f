// Access SQL run through the driver on an SQLite file: each construct of the dialect and each
// of Access's functions gives Access's rows, Nulls follow Access's rules, and what the driver
// cannot run faithfully is refused with a message that names it.

#include "odbc_fixture.h"

#include <string>
#include <vector>

namespace {

using odbctest::OdbcTest;
using odbctest::Row;
using odbctest::sqlText;

// The rows are built for the cases below. Scores of 2.5 in rows 1 and 3 give TOP a tie; first is
// Null in row 3 and last in row 4, so Nulls meet each side of an operator; Émile and the
// lower-case dan try out letter case. active holds 1 and 0 while True reads as -1, so the case
// that counts active rows compares with <> False and not with = True.
const char *const kScript
    = "CREATE TABLE people(id LONG PRIMARY KEY, first TEXT(20), last TEXT(20), born DATETIME,"
      " score DOUBLE, active YESNO);"
      "INSERT INTO people VALUES(1, 'Anna', 'Berg', '1995-01-31 00:00:00', 2.5, 1),"
      " (2, 'Émile', 'Zola', '1980-07-04 13:45:00', 3.5, 0),"
      " (3, NULL, 'Chen', NULL, 2.5, 1),"
      " (4, 'dan', NULL, '2001-12-31 23:59:59', 1.25, 0);";

// One statement and the whole result it must give. Values are compared as text, so 7 / 2 is
// expected as "3.5", 6 / 3 as "2", and a date column in its full form with the time.
struct StatementCase {
    const char *name;
    const char *sql;
    // DateDiff counts the boundaries crossed, not the time elapsed: from 23:00 to 01:00 the next
    // day is 1 day. From Saturday 2000-01-01 to Sunday 2000-01-09, 'ww' passes the Sundays of the
    // 2nd and the 9th and gives 2, while 'w' counts whole weeks, and 8 days hold 1. DateAdd stays
    // within the target month, so one month after January 31, 2000 is February 29.
    std::vector<Row> rows;
};

// Stands for an SQL Null in the expected rows and stays distinct from an empty text: for the
// person without a first name, Nz(first) must give "" but UCase(first) must give null.
const std::nullopt_t null = std::nullopt;

class DialectStatementTest : public OdbcTest, public ::testing::WithParamInterface<StatementCase> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OdbcTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(connectTo(kScript));
    }
};

// TOP 30 PERCENT of the four people is 1.2 rows, rounded up to 2. The scores in order are 1.25,
// 2.5, 2.5, 3.5; the second and third tie, so three rows come back. ORDER BY 2 DESC, 1 breaks the
// same tie by id, and TOP 2 then gives just two rows. TOP without an ORDER BY does not say which
// rows it takes, so that case checks only how many there are.
TEST_P(DialectStatementTest, GivesAccessRows)
{
    SQLHSTMT stmt = run(GetParam().sql);
    // The comparison covers the number and the order of the rows, so the cases that expect several
    // rows carry an ORDER BY.
    EXPECT_EQ(odbctest::fetchAll(stmt), GetParam().rows);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Dialect, DialectStatementTest, ::testing::Values(
    StatementCase{"BracketsAndCrLf", "SELECT [first]\r\nFROM [people] WHERE [id] = 1", {{"Anna"}}},
    StatementCase{"ConcatWithNulls",
        "SELECT first & ' ' & last, first & last, Null & Null FROM people ORDER BY id",
        {{"Anna Berg", "AnnaBerg", null}, {"Émile Zola", "ÉmileZola", null},
         {" Chen", "Chen", null}, {"dan ", "dan", null}}},
    // + joins two texts and adds days to a date, as Access does; numbers in text add; - gives
    // the days between two dates and moves a date back.
    StatementCase{"PlusOnTextsDatesAndNumbers",
        "SELECT first + ' ' + last, born + 1, born + 0.5, '12' + 3, 2 + 3, 1.5 + 1, first + Null"
        " FROM people WHERE id = 1",
        {{"Anna Berg", "1995-02-01 00:00:00", "1995-01-31 12:00:00", "15", "5", "2.5", null}}},
    StatementCase{"MinusOnDatesAndNumbers",
        "SELECT born - #1995-01-01#, born - 31, 7 - 2, 2.5 - 1, -id - 1 FROM people WHERE id = 1",
        {{"30", "1994-12-31 00:00:00", "5", "1.5", "-2"}}},
    StatementCase{"ConcatBeforeComparison", "SELECT id FROM people WHERE first & last = 'AnnaBerg'",
        {{"1"}}},
    StatementCase{"DateLiterals",
        "SELECT id FROM people WHERE born = #1995-01-31# OR born = {d '2001-12-31'}"
        " OR (born > #7/4/1980 1:00 PM# AND born < {ts '1980-07-04 14:00:00'}) ORDER BY id",
        {{"1"}, {"2"}}},
    StatementCase{"TopOrderedKeepsTies", "SELECT TOP 2 score FROM people ORDER BY score DESC",
        {{"3.5"}, {"2.5"}, {"2.5"}}},
    // The ties are counted on what the ORDER BY means: here "score" is the alias of id and 1
    // the first column, while ranking on the column score would tie three rows.
    StatementCase{"TopOrderedByAliasThatHidesAColumn",
        "SELECT TOP 2 id AS score FROM people ORDER BY score", {{"1"}, {"2"}}},
    StatementCase{"TopOrderedByColumnNumber",
        "SELECT TOP 2 id, score FROM people ORDER BY 2 DESC, 1", {{"2", "3.5"}, {"1", "2.5"}}},
    StatementCase{"TopWithoutOrder", "SELECT COUNT(*) FROM (SELECT TOP 3 id FROM people)", {{"3"}}},
    StatementCase{"TopPercentRoundsUpAndKeepsTies",
        "SELECT TOP 30 PERCENT score FROM people ORDER BY score",
        {{"1.25"}, {"2.5"}, {"2.5"}}},
    StatementCase{"TopInSubquery",
        "SELECT COUNT(*) FROM people WHERE id IN (SELECT TOP 2 id FROM people ORDER BY id)",
        {{"2"}}},
    StatementCase{"DistinctRowOnOneTableKeepsEveryRow",
        "SELECT DISTINCTROW score FROM people ORDER BY score",
        {{"1.25"}, {"2.5"}, {"2.5"}, {"3.5"}}},
    StatementCase{"IntegerDivisionModAndPower",
        "SELECT 7 \\ 2, 7 Mod 3, -7 Mod 3, 5.5 \\ 2, 2.5 Mod 2, 2 ^ 3 ^ 2, -2 ^ 2, 10 - 4 \\ 3,"
        " 7 \\ Null",
        {{"3", "1", "-1", "3", "0", "64", "-4", "9", null}}},
    // Access's / gives a fraction even of whole numbers, and binds as * does.
    StatementCase{"DivisionGivesAFraction", "SELECT 7 / 2, 6 / 3, 1 + 6 / 4 * 2, 7 / Null",
        {{"3.5", "2", "4", null}}},
    StatementCase{"TrueAndFalse",
        "SELECT True, False, COUNT(*) FROM people WHERE active <> False", {{"-1", "0", "2"}}},
    StatementCase{"OdbcFunctions",
        "SELECT {fn UCASE(first)}, {fn LEFT(last, 2)}, {fn LENGTH('ab  ')}, {fn MOD(7, 3)},"
        " {fn YEAR(born)}, {fn DAYOFMONTH(born)}, {fn SUBSTRING(last, 2, 2)},"
        " {fn CONCAT(first, Null)} FROM people WHERE id = 1",
        {{"ANNA", "Be", "2", "1", "1995", "31", "er", "Anna"}}},
    StatementCase{"OuterJoinEscape",
        "SELECT p.id, q.id FROM {oj people p LEFT OUTER JOIN people q ON q.id = p.id + 10}"
        " WHERE p.id = 1",
        {{"1", null}}},
    StatementCase{"LikeIgnoresCaseInEveryScript",
        "SELECT id FROM people WHERE first LIKE 'é%' OR first LIKE 'D_N' ORDER BY id",
        {{"2"}, {"4"}}},
    // A pattern that changes from row to row is each row's own.
    StatementCase{"LikePatternOfEachRow",
        "SELECT id FROM people WHERE UCase(first) LIKE first AND last LIKE '%' ORDER BY id",
        {{"1"}, {"2"}}},
    StatementCase{"LikeEscape",
        "SELECT 'a%b' LIKE 'a\\%b' {escape '\\'}, 'axb' LIKE 'a\\%b' {escape '\\'}", {{"1", "0"}}},
    StatementCase{"TextFunctions",
        "SELECT Left(first, 2), Right(first, 2), Mid(first, 2, 2), Len(first), InStr(first, 'N'),"
        " InStr(1, first, 'N', 0), InStr(3, 'abcabc', 'b'), UCase('émile'), LCase('ÉMILE'),"
        " Trim('  a  ') & '|', LTrim('  a') & RTrim('b  ') FROM people WHERE id = 1",
        {{"An", "na", "nn", "4", "2", "0", "5", "ÉMILE", "émile", "a|", "ab"}}},
    // Lengths and positions count UTF-16 units, as Access does: U+1D11E counts two.
    StatementCase{"TextCountsUtf16Units",
        "SELECT Len('\xF0\x9D\x84\x9E" "é'), Mid('a\xF0\x9D\x84\x9E" "b', 2, 2), InStr('\xF0\x9D\x84\x9E" "b', 'b')",
        {{"3", "\xF0\x9D\x84\x9E", "3"}}},
    StatementCase{"NullsInAndOut",
        "SELECT Nz(first), Nz(first, 'x'), Len(first), UCase(first), Year(born), Left(first, 1),"
        " IIf(first Is Null, 'none', first), InStr(first, 'a') FROM people WHERE id = 3",
        {{"", "x", null, null, null, null, "none", null}}},
    StatementCase{"DateParts",
        "SELECT Year(born), Month(born), Day(born), Hour(born), Minute(born), Second(born),"
        " Weekday(born), Weekday(born, 2), DatePart('q', born), DatePart('y', born),"
        " DatePart('ww', born), DatePart('w', born) FROM people WHERE id = 2",
        {{"1980", "7", "4", "13", "45", "0", "6", "5", "3", "186", "27", "6"}}},
    StatementCase{"ClockInTheFullForm",
        "SELECT Len(Now()), Right(Date(), 9), Left(Time(), 11), {fn CURDATE()} = Date()",
        {{"19", " 00:00:00", "1899-12-30 ", "1"}}},
    StatementCase{"DateAdd",
        "SELECT DateAdd('m', 1, '2000-01-31'), DateAdd('d', -1, #3/1/2000#),"
        " DateAdd('h', 25, '1999-12-31'), DateAdd('yyyy', 1, '2000-02-29'),"
        " DateAdd('n', -1, '2000-01-01 00:00:00'), DateAdd('q', 1, Null)",
        {{"2000-02-29 00:00:00", "2000-02-29 00:00:00", "2000-01-01 01:00:00",
          "2001-02-28 00:00:00", "1999-12-31 23:59:00", null}}},
    StatementCase{"DateDiffCountsBoundaries",
        "SELECT DateDiff('d', '2000-01-01 23:00:00', '2000-01-02 01:00:00'),"
        " DateDiff('yyyy', '1999-12-31', '2000-01-01'), DateDiff('m', '2000-01-31', '2000-02-01'),"
        " DateDiff('h', '2000-01-01 10:59:59', '2000-01-01 11:00:00'),"
        " DateDiff('ww', '2000-01-01', '2000-01-09'), DateDiff('w', '2000-01-01', '2000-01-09'),"
        " DateDiff('d', '2000-01-02', '2000-01-01')",
        {{"1", "1", "1", "1", "2", "1", "-1"}}},
    StatementCase{"DateBuilders",
        "SELECT DateSerial(2000, 14, 1), DateSerial(99, 1, 0), DateValue('2000-05-06 07:08:09'),"
        " CDate('1/2/2003'), CDate(36526.5), CDate('1899-12-30 06:00:00')",
        {{"2001-02-01 00:00:00", "1998-12-31 00:00:00", "2000-05-06 00:00:00",
          "2003-01-02 00:00:00", "2000-01-01 12:00:00", "1899-12-30 06:00:00"}}},
    StatementCase{"NumbersRoundHalfToEven",
        "SELECT Int(-2.5), Fix(-2.5), Round(2.5), Round(3.5), Round(-2.5), Round(2.345, 2),"
        " Abs(-3), Sgn(-0.1), Val('  12 3abc'), Val('1.5e2x'), CLng(2.5), CLng(3.5), CInt('12'),"
        " CDbl('1.25'), CBool(5), CBool(0), CStr(1.5) & '!'",
        {{"-3", "-2", "2", "4", "-2", "2.34", "3", "-1", "123", "150", "2", "4", "12", "1.25",
          "-1", "0", "1.5!"}}},
    StatementCase{"Format",
        "SELECT Format(1234.5, 'Standard'), Format(1234.5, 'Fixed'), Format(0.125, 'Percent'),"
        " Format(-1234.5, 'Currency'), Format(1234.5, '#,##0.00'), Format(3.14159, '0.00'),"
        " Format('2000-01-02 03:04:05', 'yyyy-mm-dd hh:nn:ss'), Format('2000-01-02', 'Short Date'),"
        " Format(1234.5, 'General Number'), Format(Null, 'Fixed'), Format(0.5, '0%'),"
        " Format('2000-01-02 15:04:05', 'dddd d mmm yyyy, hh:mm'),"
        " Format('2000-01-02 15:04:05', 'h:nn AM/PM')",
        {{"1,234.50", "1234.50", "12.50%", "($1,234.50)", "1,234.50", "3.14",
          "2000-01-02 03:04:05", "2000-01-02", "1234.5", null, "50%",
          "Sunday 2 Jan 2000, 15:04", "3:04 PM"}}}),
    odbctest::CaseName());
// clang-format on

// A statement the driver refuses (42000, or 22008 for a date), or a function that fails as it
// runs (HY000, as every error SQLite raises while stepping): the state, and a part of the
// message that names what was wrong.
struct ErrorCase {
    const char *name;
    const char *sql;
    const char *state;
    // Only a part is compared, so the driver can put more text around it. Where a value is at
    // fault, as in "CLng was given 3000000000", the part includes that value.
    const char *says;
};

// A second fixture over the same table, because the parameter type belongs to the fixture:
// GetParam gives an ErrorCase here and a StatementCase above.
class DialectRefusalTest : public OdbcTest, public ::testing::WithParamInterface<ErrorCase> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OdbcTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(connectTo(kScript));
    }
};

// Two kinds of failure share this test. A refused translation, such as that of #2/30/2000#, fails
// in SQLExecDirect. A function that fails as it runs, such as CLng(3000000000) with a Long ending
// at 2147483647, may show its error only while rows are fetched.
TEST_P(DialectRefusalTest, RefusesWithASentence)
{
    const ErrorCase &c = GetParam();
    SQLHSTMT stmt = newStatement();
    SQLRETURN rc = SQLExecDirect(stmt, sqlText(c.sql), SQL_NTS);
    // Nothing is bound, so SQLFetch only steps through the rows. The loop ends on any other code:
    // SQL_ERROR is what the test wants, and SQL_NO_DATA means the statement ran to its end without
    // an error, which the next check reports as a failure.
    while (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
        rc = SQLFetch(stmt); // a function's error may come with a later row
    ASSERT_EQ(rc, SQL_ERROR);
    const auto records = odbctest::diagnostics(SQL_HANDLE_STMT, stmt);
    ASSERT_FALSE(records.empty());
    // The first record must carry the error; later ones, if there are any, are not looked at.
    EXPECT_EQ(records[0].state, c.state) << records[0].message;
    EXPECT_NE(records[0].message.find(c.says), std::string::npos) << records[0].message;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Dialect, DialectRefusalTest, ::testing::Values(
    ErrorCase{"DistinctRowOverTwoTables", "SELECT DISTINCTROW p.id FROM people p, people q",
        "42000", "DISTINCTROW over more than one table is not supported"},
    ErrorCase{"DateThatDoesNotExist", "SELECT id FROM people WHERE born = #2/30/2000#", "22008",
        "#2/30/2000# is not a valid date: there is no day 30"},
    ErrorCase{"UnknownOdbcFunction", "SELECT {fn DATABASE()}", "42000",
        "ODBC scalar function DATABASE is not supported"},
    ErrorCase{"LongOverflow", "SELECT CLng(3000000000)", "HY000", "CLng was given 3000000000"},
    ErrorCase{"UnknownInterval", "SELECT DateAdd('x', 1, '2000-01-01')", "HY000",
        "DateAdd does not know the interval 'x'"},
    ErrorCase{"UnsupportedFormat", "SELECT Format(1, 'Scientific')", "HY000",
        "Format does not support the format 'Scientific'"},
    ErrorCase{"DivisionByZero", "SELECT id \\ 0 FROM people", "HY000", "divides by zero"},
    ErrorCase{"FractionDivisionByZero", "SELECT id / 0 FROM people", "HY000", "divides by zero"},
    ErrorCase{"WholeNumberPastTheLargest", "SELECT 9223372036854775807.0 \\ 1 FROM people", "HY000",
        "outside"},
    ErrorCase{"NegativeLength", "SELECT Left('abc', -1)", "HY000", "Left was given -1"},
    ErrorCase{"TextWhereANumberIsNeeded", "SELECT Int(last) FROM people", "HY000",
        "Int needs a number, but was given 'Berg'"},
    ErrorCase{"PlusOnTextThatIsNoNumber", "SELECT last + 1 FROM people WHERE id = 1", "HY000",
        "The text 'Berg' is neither a number nor a date, so + cannot use it."},
    ErrorCase{"NullWhereAValueIsNeeded", "SELECT CStr(first) FROM people WHERE id = 3", "HY000",
        "CStr was given Null"}),
    odbctest::CaseName());
// clang-format on

// A TOP with an ORDER BY writes the statement's condition twice; the one bound parameter
// still fills both.
TEST_F(OdbcTest, TopWithParameterBindsEveryCopy)
{
    // This test uses OdbcTest directly, with no SetUp of its own that loads the table, so it
    // connects with the script itself.
    ASSERT_NO_FATAL_FAILURE(connectTo(kScript));
    SQLHSTMT stmt = newStatement();
    ASSERT_ODBC_OK(SQLPrepare(stmt,
                              sqlText("SELECT TOP 1 id FROM people WHERE score > ? ORDER BY score"),
                              SQL_NTS),
                   SQL_HANDLE_STMT, stmt);
    SQLSMALLINT count = 0;
    ASSERT_ODBC_OK(SQLNumParams(stmt, &count), SQL_HANDLE_STMT, stmt);
    // The engine's SQL holds the marker twice, once in the statement and once in the ranking that
    // works out the limit, but the application wrote one ? and must be told of one.
    EXPECT_EQ(count, 1);
    // SQLBindParameter keeps the address and the value is read at SQLExecute, so bound has to live
    // until then. With 2.0 the condition leaves the scores 2.5, 2.5 and 3.5.
    double bound = 2.0;
    ASSERT_ODBC_OK(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                                    &bound, 0, nullptr),
                   SQL_HANDLE_STMT, stmt);
    ASSERT_ODBC_OK(SQLExecute(stmt), SQL_HANDLE_STMT, stmt);
    // TOP 1 keeps both people tied at 2.5, ids 1 and 3. Were only the first copy bound, the
    // ranking would compare score with Null, count no rows and limit the result to none.
    auto rows = odbctest::fetchAll(stmt);
    // ORDER BY score says nothing about the order within a tie, so the ids are sorted before the
    // comparison.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<Row> {{"1"}, {"3"}}));
}

} // namespace
