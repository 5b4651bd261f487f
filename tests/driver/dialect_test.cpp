// The translation from Access SQL to the engine's SQL, called directly: what it writes for each
// construct, what it leaves byte for byte, and what it refuses.

#include "diagnostics.h"
#include "engine/dialect.h"
#include "odbc_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TranslationCase {
    const char *name;
    // A date literal comes out as text in full form, date and time. A slash date reads month
    // first, so #1/2/1995# is January 2; the two-digit year 29 is 2029; and a time alone gets the
    // date 1899-12-30, so #12:05 AM# becomes '1899-12-30 00:05:00'.
    std::string access;
    std::string engine; // empty: the same text back
};

// The translation goes from text to text, so these cases need no connection and use no database
// fixture.
class TranslationTest : public ::testing::TestWithParam<TranslationCase> { };

// With an ORDER BY, TOP becomes a LIMIT whose number is itself a query: it ranks the rows and
// counts those ranked within the TOP. For TOP 2 over the values 9, 7, 7, 5 in descending order the
// ranks are 1, 2, 2, 4, so three rows count and LIMIT 3 keeps the tie. TOP 10 PERCENT rounds up by
// adding 99 before dividing by 100: 11 rows give 110 + 99 = 209, and so 2 rows.
TEST_P(TranslationTest, WritesTheEngineSql)
{
    // Plain ? markers get numbers where the translation moves or copies them. {fn LOCATE(?, ?)}, ?
    // becomes InStr(?2, ?1), ?3, because InStr takes the two texts the other way round, and a
    // condition copied for a TOP has ?1 in both places. The values the application binds thus keep
    // their positions.
    const TranslationCase &c = GetParam();
    EXPECT_EQ(liteaccess::translateAccessSql(c.access), c.engine.empty() ? c.access : c.engine);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Dialect, TranslationTest, ::testing::Values(
    // The viewer's own statements, and one with every kind of token, come back unchanged.
    TranslationCase{"ViewerSelect", "SELECT * FROM test", ""},
    TranslationCase{"ViewerDelete", "DELETE FROM test\r\nWHERE id = ? AND name = ? AND price IS NULL", ""},
    TranslationCase{"PlainTokens",
        "SELECT a.b, 'it''s [x] #1# & \\', \"q & r\", `s` -- [c] & #1#\r\n"
        "FROM t /* [d] & */ WHERE a <> 1.5e3 AND b LIKE 'x%' AND c = :p AND d * 2 = ?3;", ""},
    TranslationCase{"Brackets", "SELECT [a]]b], [My \"Col\"] FROM [t]",
        "SELECT \"a]b\", \"My \"\"Col\"\"\" FROM \"t\""},
    TranslationCase{"IsoDate", "WHERE d = #1995-01-31#", "WHERE d = '1995-01-31 00:00:00'"},
    TranslationCase{"UsDate", "WHERE d = #1/2/1995#", "WHERE d = '1995-01-02 00:00:00'"},
    TranslationCase{"UsDateTwoDigitYearPm", "WHERE d = #1/2/29 1:45 PM#",
        "WHERE d = '2029-01-02 13:45:00'"},
    TranslationCase{"DateWithTime", "WHERE d = #1995-01-31 13:45:10#",
        "WHERE d = '1995-01-31 13:45:10'"},
    TranslationCase{"TimeAlone", "WHERE d = #12:05 AM# OR d = #13:45#",
        "WHERE d = '1899-12-30 00:05:00' OR d = '1899-12-30 13:45:00'"},
    TranslationCase{"OdbcDates", "SELECT {d '1995-01-31'}, {t '13:45:00'}, {ts '1995-01-31 13:45:00.5'}",
        "SELECT '1995-01-31 00:00:00', '1899-12-30 13:45:00', '1995-01-31 13:45:00.5'"},
    TranslationCase{"OdbcFunctions", "SELECT {fn UCASE({fn LEFT(a, 2)})}, {fn LOCATE('b', a)}, {fn NOW()}",
        "SELECT UCase(\"Left\"(a, 2)), InStr(a, 'b'), Now()"},
    TranslationCase{"ReorderedArgumentsKeepTheirParameters", "SELECT {fn LOCATE(?, ?)}, ?",
        "SELECT InStr(?2, ?1), ?3"},
    TranslationCase{"OuterJoinEscape", "SELECT * FROM {oj a LEFT OUTER JOIN b ON a.id = b.id}",
        "SELECT * FROM a LEFT OUTER JOIN b ON a.id = b.id"},
    TranslationCase{"LikeEscape", "WHERE a LIKE 'x\\%' {escape '\\'}", "WHERE a LIKE 'x\\%' ESCAPE '\\'"},
    TranslationCase{"Top", "SELECT TOP 5 * FROM t", "SELECT * FROM t LIMIT 5"},
    TranslationCase{"TopInSubquery", "SELECT * FROM t WHERE id IN (SELECT TOP 1 id FROM t)",
        "SELECT * FROM t WHERE id IN (SELECT id FROM t LIMIT 1)"},
    // With an ORDER BY, Access keeps the rows tied with the last; the parameter, written
    // twice, keeps its number.
    TranslationCase{"TopOrderedKeepsTies", "SELECT TOP 2 a FROM t WHERE b = ? ORDER BY a DESC;",
        "SELECT a FROM t WHERE b = ?1 ORDER BY a DESC LIMIT (SELECT COUNT(*) FROM (SELECT rank() "
        "OVER (ORDER BY a DESC) AS access_rank FROM t WHERE b = ?1) WHERE access_rank <= 2);"},
    // The ranking reads a column number or an alias as the expression it stands for.
    TranslationCase{"TopOrderedByNumberAndAlias",
        "SELECT TOP 1 a, b * 2 AS [Twice] FROM t ORDER BY 1 DESC, twice",
        "SELECT a, b * 2 AS \"Twice\" FROM t ORDER BY 1 DESC, twice LIMIT (SELECT COUNT(*) FROM "
        "(SELECT rank() OVER (ORDER BY (a) DESC, (b * 2)) AS access_rank FROM t) WHERE "
        "access_rank <= 1)"},
    TranslationCase{"TopPercent", "SELECT DISTINCT TOP 10 PERCENT a FROM t",
        "SELECT DISTINCT a FROM t LIMIT (SELECT access_add(COUNT(*) * 10, 99) / 100 FROM (SELECT "
        "DISTINCT a FROM t))"},
    TranslationCase{"DistinctRowOneTable", "SELECT DISTINCTROW a FROM t", "SELECT a FROM t"},
    TranslationCase{"ConcatBindsTighterThanComparison", "SELECT a & b = c FROM t",
        "SELECT access_concat(a, b) = c FROM t"},
    TranslationCase{"ConcatChainAndNames", "SELECT [First] & ' ' & t.Last",
        "SELECT access_concat(access_concat(\"First\", ' '), t.Last)"},
    TranslationCase{"ConcatLooserThanPlus", "SELECT x + y & z",
        "SELECT access_concat(access_add(x, y), z)"},
    // A keyword before a group is no call: the group is an operand of its own.
    TranslationCase{"KeywordsBeforeGroups",
        "SELECT (a) + 1 FROM t WHERE (a) - 1 > 0 OR (b) + 2 IN (3) AND a LIKE (c)",
        "SELECT access_add((a), 1) FROM t WHERE access_subtract((a), 1) > 0 OR access_add((b), 2) "
        "IN (3) AND a LIKE (c)"},
    TranslationCase{"KeywordFunctionsAreCalls", "SELECT Left(a, 1) + 1 FROM t WHERE like('x%', a)",
        "SELECT access_add(\"Left\"(a, 1), 1) FROM t WHERE like('x%', a)"},
    TranslationCase{"ArithmeticPrecedence", "SELECT 7 \\ 2 + 1, -2 ^ 2, a Mod 3 * 2, 10 - 4 \\ 3",
        "SELECT access_add(access_intdiv(7, 2), 1), -access_power(2, 2), access_mod(a, 3 * 2), "
        "access_subtract(10, access_intdiv(4, 3))"},
    TranslationCase{"InsideGroupsAndCase", "SELECT a & (b & c), CASE WHEN a THEN b & c ELSE d END",
        "SELECT access_concat(a, (access_concat(b, c))), CASE WHEN a THEN access_concat(b, c) "
        "ELSE d END"},
    TranslationCase{"TrueFalseAndLeft", "WHERE x = True AND y = False AND Left(n, 1) = 'a'",
        "WHERE x = (-1) AND y = 0 AND \"Left\"(n, 1) = 'a'"},
    TranslationCase{"CommentInsideConcatKept", "SELECT a /* one */ & b",
        "SELECT access_concat(a /* one */ , b)"}),
    odbctest::CaseName());
// clang-format on

struct RefusalCase {
    const char *name;
    std::string access;
    // 42000 marks a construct that is refused or cannot be read, 22008 a date that has a readable
    // form but does not exist: #yesterday# gets the first, #2/30/2000# the second.
    const char *state;
    const char *says; // a part of the message that names the construct
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> { };

// A refusal is an exception out of the translation that carries both state and message, so no SQL
// is handed back for the engine to run.
TEST_P(RefusalTest, RefusesNamingTheConstruct)
{
    const RefusalCase &c = GetParam();
    try {
        // Any text returned here is a failure, even SQL the engine would reject by itself. FAIL
        // prints it and leaves the test, so the checks in the handler run only for an OdbcError;
        // another type of exception is not caught here and fails the test.
        const std::string sql = liteaccess::translateAccessSql(c.access);
        FAIL() << "translated to " << sql;
    } catch (const liteaccess::OdbcError &error) {
        // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(liteaccess::sqlstateCode(error.sqlstate()), c.state);
        // The message has to name what the user wrote, such as 101 PERCENT or #yesterday#, so a
        // general complaint about syntax would not pass.
        EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        // The message must also end in a full stop, so that it reads as a sentence.
        EXPECT_EQ(std::string(error.what()).back(), '.') << error.what();
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Dialect, RefusalTest, ::testing::Values(
    RefusalCase{"DistinctRowJoin", "SELECT DISTINCTROW a FROM t INNER JOIN u ON t.k = u.k", "42000", "DISTINCTROW"},
    RefusalCase{"DistinctRowTwoTables", "SELECT DISTINCTROW a FROM t, u", "42000", "DISTINCTROW"},
    RefusalCase{"TopInUnion", "SELECT TOP 1 a FROM t UNION SELECT b FROM u", "42000", "UNION"},
    RefusalCase{"TopByNoColumn", "SELECT TOP 1 a FROM t ORDER BY 2", "42000", "ORDER BY 2 names no column"},
    RefusalCase{"TopByStarColumn", "SELECT TOP 1 * FROM t ORDER BY 1", "42000", "* column"},
    RefusalCase{"TopWithoutCount", "SELECT TOP x a FROM t", "42000", "TOP"},
    RefusalCase{"TopOverAHundredPercent", "SELECT TOP 101 PERCENT a FROM t", "42000", "101 PERCENT"},
    RefusalCase{"UnknownOdbcFunction", "SELECT {fn DATABASE()}", "42000", "DATABASE"},
    RefusalCase{"OdbcFunctionArity", "SELECT {fn UCASE(a, b)}", "42000", "UCASE"},
    RefusalCase{"CallEscape", "{call p(1)}", "42000", "{call"},
    RefusalCase{"UnclosedEscape", "SELECT {fn UCASE(a)", "42000", "{"},
    RefusalCase{"NoSuchDay", "WHERE d = #2/30/2000#", "22008", "no day 30"},
    RefusalCase{"NoSuchMonth", "WHERE d = #13/1/2000#", "22008", "no month 13"},
    RefusalCase{"UnreadableDate", "WHERE d = #yesterday#", "42000", "#yesterday#"},
    RefusalCase{"BadOdbcDate", "SELECT {d '2000-13-01'}", "22008", "{d '2000-13-01'}"},
    RefusalCase{"ConcatWithoutRightOperand", "SELECT a & FROM t", "42000", "&"},
    RefusalCase{"IntegerDivisionWithoutLeftOperand", "SELECT \\ 2", "42000", "\\"},
    // Text the translation would copy twice for a TOP must mean the same in both copies: an
    // unclosed quote, a stray ), a lone # or a second TOP would change what follows them.
    RefusalCase{"UnclosedQuotedName", "SELECT TOP 1 a FROM t WHERE `b ORDER BY a", "42000", "`b ORDER"},
    RefusalCase{"UnclosedString", "SELECT 'abc", "42000", "'abc"},
    RefusalCase{"StrayClosingParenthesis", "SELECT TOP 1 a FROM t ORDER BY a) Mod 3", "42000", ")"},
    RefusalCase{"UnclosedParenthesis", "SELECT (a FROM t", "42000", "("},
    RefusalCase{"LoneHash", "SELECT TOP 1 a FROM t WHERE d > #1/2/1995 ORDER BY a", "42000", "#"},
    RefusalCase{"SecondTop", "SELECT TOP 2 TOP 2 a FROM t", "42000", "TOP can only come right after SELECT"},
    RefusalCase{"ModAfterOuterJoinEscape", "SELECT * FROM {oj a LEFT JOIN b ON a.k = b.k} Mod 3", "42000", "Mod"}),
    odbctest::CaseName());
// clang-format on

} // namespace
