// SQLGetInfo answers that clients read to decide how to talk to the driver.

#include "odbc_fixture.h"

#include "jet_files.h"

#include <sqlite3.h>

#include <map>

namespace {

using odbctest::describe;
using odbctest::OdbcTest;

// Connects to a small SQLite database before each test and offers two readers for SQLGetInfo, one
// for character answers and one for fixed-size numbers. Tests either compare an answer with the
// exact value expected, look for set bits in a mask, or back a claim by running SQL that uses it.
// Some tests drop the first connection and reopen the same handle on an Access file, so the
// readers always ask about whatever m_dbc is connected to at that moment.
class InfoTest : public OdbcTest {
protected:
    void SetUp() override
    {
        // A fatal assertion leaves only the function it is in, so both steps are wrapped to stop
        // here when the base setup or the connection fails.
        ASSERT_NO_FATAL_FAILURE(OdbcTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(connectTo("CREATE TABLE t(x LONG);"));
    }

    // Non-fatal checks are used because gtest's ASSERT macros need a function returning void. On
    // failure the zeroed buffer normally yields an empty string.
    std::string text(SQLUSMALLINT type)
    {
        char value[256] = {};
        SQLSMALLINT length = 0;
        EXPECT_ODBC_OK(SQLGetInfo(m_dbc, type, value, sizeof value, &length), SQL_HANDLE_DBC,
                       m_dbc);
        // The reported length excludes the terminating null, so "ACCESS" must give 6. ODBC reports
        // the full length even when it truncates, so an answer too long for the buffer fails here
        // too.
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::string(value).size()));
        return value;
    }

    // T must have the width ODBC defines for the information type: SQLUINTEGER for bit masks,
    // SQLUSMALLINT for the cursor answers. ODBC ignores the buffer length for fixed-size answers,
    // so a T that is too narrow would be written past its end.
    template <class T> T number(SQLUSMALLINT type)
    {
        T value = 0;
        EXPECT_ODBC_OK(SQLGetInfo(m_dbc, type, &value, sizeof value, nullptr), SQL_HANDLE_DBC,
                       m_dbc);
        return value;
    }
};

TEST_F(InfoTest, Names)
{
    EXPECT_EQ(text(SQL_DRIVER_NAME), "libliteaccessodbc.so");
    EXPECT_EQ(text(SQL_DBMS_NAME), "SQLite");
    // Comparing with the library linked into the test avoids a fixed version number, but the
    // driver has to report that same SQLite version.
    EXPECT_EQ(text(SQL_DBMS_VER), sqlite3_libversion());
    EXPECT_EQ(text(SQL_IDENTIFIER_QUOTE_CHAR), "\"");
    EXPECT_EQ(text(SQL_DRIVER_ODBC_VER), "03.80");
}

TEST_F(InfoTest, GetDataExtensions)
{
    // Equality means an additional extension bit fails the test just as a missing one does.
    EXPECT_EQ(number<SQLUINTEGER>(SQL_GETDATA_EXTENSIONS),
              static_cast<SQLUINTEGER>(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND));
}

// An Access file tells what it is and claims only the SQL it runs: every query, and deletes but
// no other writes; an SQLite file claims SQLite's.
TEST_F(InfoTest, EachFileKindClaimsWhatItRuns)
{
    // These four checks run on the SQLite connection from SetUp, before the loop replaces it.
    EXPECT_EQ(text(SQL_DESCRIBE_PARAMETER), "Y");
    EXPECT_NE(number<SQLUINTEGER>(SQL_UNION), 0u);
    EXPECT_NE(number<SQLUINTEGER>(SQL_CREATE_TABLE), 0u);
    EXPECT_EQ(text(SQL_OUTER_JOINS), "Y");

    struct Case {
        const char *file;
        const char *version;
    };
    for (const Case &c :
         {Case {"testV1997.mdb", "03.50.0000"}, Case {"delTestV2000.mdb", "04.00.0000"},
          Case {"testV2010.accdb", "14.00.0000"}}) {
        SCOPED_TRACE(c.file);
        ASSERT_ODBC_OK(SQLDisconnect(m_dbc), SQL_HANDLE_DBC, m_dbc);
        // SQLDisconnect is called directly here, so the fixture's flag has to be brought into line
        // by hand before connecting again.
        m_connected = false;
        ASSERT_NO_FATAL_FAILURE(connect(jettest::fixture(c.file)));
        EXPECT_EQ(text(SQL_DBMS_NAME), "ACCESS");
        EXPECT_EQ(text(SQL_DBMS_VER), c.version);
        // Queries run in SQLite's engine; rows are only read and deleted.
        EXPECT_EQ(text(SQL_OUTER_JOINS), "Y");
        for (const SQLUSMALLINT type :
             {SQL_UNION, SQL_SUBQUERIES, SQL_OJ_CAPABILITIES, SQL_AGGREGATE_FUNCTIONS})
            EXPECT_NE(number<SQLUINTEGER>(type), 0u) << type;
        // Zero means no form of the statement is claimed, so a single bit set in one of these
        // masks is a failure.
        for (const SQLUSMALLINT type :
             {SQL_CREATE_TABLE, SQL_DROP_TABLE, SQL_INSERT_STATEMENT, SQL_ALTER_TABLE})
            EXPECT_EQ(number<SQLUINTEGER>(type), 0u) << type;
    }
}

// Every scalar function of the {fn} escape that SQLGetInfo claims runs, on an SQLite file and
// on an Access file, and each list claims no more than the functions below.
TEST_F(InfoTest, ClaimedScalarFunctionsRun)
{
    // Ties one bit of a function mask to a call that exercises it; the call is the text placed
    // inside the {fn } escape.
    struct Function {
        SQLUSMALLINT list;
        SQLUINTEGER bit;
        const char *call;
    };
    // Arguments are chosen to give a non-NULL result: IFNULL(NULL, 1), for instance, passes only
    // if the fallback is returned. A function newly claimed in one of these lists needs a row
    // here.
    const Function functions[] = {
        {SQL_STRING_FUNCTIONS, SQL_FN_STR_CONCAT, "CONCAT('a', 'b')"},
        {SQL_STRING_FUNCTIONS, SQL_FN_STR_LCASE, "LCASE('A')"},
        {SQL_STRING_FUNCTIONS, SQL_FN_STR_LEFT, "LEFT('abc', 2)"},
        {SQL_STRING_FUNCTIONS, SQL_FN_STR_LENGTH, "LENGTH('abc')"},
        {SQL_STRING_FUNCTIONS, SQL_FN_STR_LOCATE, "LOCATE('b', 'abc')"},
        {SQL_STRING_FUNCTIONS, SQL_FN_STR_LTRIM, "LTRIM(' a')"},
        {SQL_STRING_FUNCTIONS, SQL_FN_STR_RIGHT, "RIGHT('abc', 2)"},
        {SQL_STRING_FUNCTIONS, SQL_FN_STR_RTRIM, "RTRIM('a ')"},
        {SQL_STRING_FUNCTIONS, SQL_FN_STR_SUBSTRING, "SUBSTRING('abc', 2, 1)"},
        {SQL_STRING_FUNCTIONS, SQL_FN_STR_UCASE, "UCASE('a')"},
        {SQL_STRING_FUNCTIONS, SQL_FN_STR_CHAR_LENGTH, "CHAR_LENGTH('abc')"},
        {SQL_STRING_FUNCTIONS, SQL_FN_STR_CHARACTER_LENGTH, "CHARACTER_LENGTH('abc')"},
        {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ABS, "ABS(-1)"},
        {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_CEILING, "CEILING(1.2)"},
        {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_EXP, "EXP(0)"},
        {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_FLOOR, "FLOOR(1.7)"},
        {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_LOG, "LOG(1)"},
        {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_MOD, "MOD(7, 3)"},
        {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_PI, "PI()"},
        {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_POWER, "POWER(2, 3)"},
        {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_SIGN, "SIGN(-3)"},
        {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_SQRT, "SQRT(4)"},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURDATE, "CURDATE()"},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURTIME, "CURTIME()"},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_DAYOFMONTH, "DAYOFMONTH({d '2027-01-03'})"},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_DAYOFWEEK, "DAYOFWEEK({d '2027-01-03'})"},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_DAYOFYEAR, "DAYOFYEAR({d '2027-01-03'})"},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_HOUR, "HOUR({ts '2027-01-03 04:05:06'})"},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_MINUTE, "MINUTE({ts '2027-01-03 04:05:06'})"},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_MONTH, "MONTH({d '2027-01-03'})"},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_NOW, "NOW()"},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_QUARTER, "QUARTER({d '2027-05-03'})"},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_SECOND, "SECOND({ts '2027-01-03 04:05:06'})"},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_WEEK, "WEEK({d '2027-01-10'})"},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_YEAR, "YEAR({d '2027-01-03'})"},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURRENT_DATE, "CURRENT_DATE()"},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURRENT_TIME, "CURRENT_TIME()"},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURRENT_TIMESTAMP, "CURRENT_TIMESTAMP()"},
        {SQL_SYSTEM_FUNCTIONS, SQL_FN_SYS_IFNULL, "IFNULL(NULL, 1)"},
    };
    for (const char *file : {"", "testV2010.accdb"}) {
        SCOPED_TRACE(file);
        // A pass with an empty name skips this block and keeps the connection made by SetUp.
        if (*file) {
            ASSERT_ODBC_OK(SQLDisconnect(m_dbc), SQL_HANDLE_DBC, m_dbc);
            m_connected = false;
            // Disconnecting has already freed the statements that run() opened in the earlier
            // pass, so their handles are forgotten lest they be freed again when the test ends.
            m_statements.clear();
            ASSERT_NO_FATAL_FAILURE(connect(jettest::fixture(file)));
        }
        // Collects the tested bits per list, afresh for each file; a list's entry starts at 0 when
        // first used.
        std::map<SQLUSMALLINT, SQLUINTEGER> listed;
        for (const Function &f : functions) {
            SCOPED_TRACE(f.call);
            listed[f.list] |= f.bit;
            EXPECT_NE(number<SQLUINTEGER>(f.list) & f.bit, 0u);
            const auto rows = odbctest::fetchAll(run(std::string("SELECT {fn ") + f.call + "}"));
            ASSERT_EQ(rows.size(), 1u);
            // Only the presence of a value is checked, not the value itself: MOD(7, 3) would pass
            // with any non-NULL result.
            EXPECT_TRUE(rows[0][0].has_value());
        }
        // Masking out the tested bits leaves claims that have no row above. With tested bits 0b011
        // and an answer of 0b111, 0b100 remains and the check fails.
        for (const auto &[list, bits] : listed)
            EXPECT_EQ(number<SQLUINTEGER>(list) & ~bits, 0u) << list;
    }
}

// Open cursors go on fetching after a commit or rollback (see the transaction tests), and a
// client that reads these answers must be told so.
TEST_F(InfoTest, CursorsSurviveTransactionEnds)
{
    // Commit and rollback are separate information types, so each is asked for. SQL_CB_PRESERVE
    // tells a client that its cursor keeps its position and need not be executed again.
    EXPECT_EQ(number<SQLUSMALLINT>(SQL_CURSOR_COMMIT_BEHAVIOR), SQL_CB_PRESERVE);
    EXPECT_EQ(number<SQLUSMALLINT>(SQL_CURSOR_ROLLBACK_BEHAVIOR), SQL_CB_PRESERVE);
}

} // namespace
