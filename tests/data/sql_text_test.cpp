// Finding the table of a statement's FROM clause, which names the table that key columns are
// asked for and that deletions go to.

#include "data_fixture.h"

#include "data/SqlText.h"

namespace {

using datatest::PrintTo;

struct FromCase {
    std::string name;
    QString sql;
    // The name without its quoting, or empty when the statement has no table that can be named.
    QString table;
};

// Works on the statement's text alone, so no database fixture is needed.
class FromTableName : public ::testing::TestWithParam<FromCase> { };

TEST_P(FromTableName, FindsTheFirstTableOfTheOuterFrom)
{
    // The comparison is case-sensitive: the keyword matches in any letter case, but the name must
    // come back as written, such as Test.
    EXPECT_EQ(data::FromTableName(GetParam().sql), GetParam().table);
}

// In [a]]b] the doubled bracket stands for one and the next single one closes the name, giving
// a]b; the alias x is left out. A from inside quotes, comments or parentheses does not count, so a
// subquery among the columns is passed over until the outer from. When that from is followed by a
// parenthesis, the answer is empty and not the inner table. Unterminated quoting gives an empty
// name too, not the part read so far.
INSTANTIATE_TEST_SUITE_P(
    Statements, FromTableName,
    ::testing::Values(
        FromCase {"ViewerStatement", "select * \r\nfrom test", "test"},
        FromCase {"CapitalsAndTabs", "SELECT *\tFROM\tTest\tWHERE id > 1", "Test"},
        FromCase {"NoBlankBeforeFrom", "select *from test", "test"},
        FromCase {"NameEndsAtSemicolon", "select * from test;", "test"},
        FromCase {"FirstOfAJoin", "select * from orders, items where 1=1", "orders"},
        FromCase {"Brackets", "select * from [Order Details] where 1=1", "Order Details"},
        FromCase {"DoubledBracketIsOne", "select * from [a]]b] x", "a]b"},
        FromCase {"BracketRightAfterFrom", "select * from[test]", "test"},
        FromCase {"DoubleQuotes", "select * from \"my \"\"table\"\"\"", "my \"table\""},
        FromCase {"Backquotes", "select * from `two words`", "two words"},
        FromCase {"FromAsQuotedColumn", "select [from], \"from\" from test", "test"},
        FromCase {"WordsContainingFrom", "select fromage, x.from_date from test", "test"},
        FromCase {"LineComment", "-- from nowhere\r\nselect * from test", "test"},
        FromCase {"BlockComment", "select /* from nowhere */ * from test", "test"},
        FromCase {"CommentBetweenFromAndName", "select * from /* the table */ test", "test"},
        FromCase {"LiteralContainingFrom", "select 'from x' as a from test", "test"},
        FromCase {"LiteralWithDoubledQuote", "select 'it''s from x' as a from test", "test"},
        FromCase {"SubqueryInColumns", "select (select max(id) from other) as m from test", "test"},
        FromCase {"SubqueryInWhere", "select * from test where id in (select id from other)",
                  "test"},
        FromCase {"DerivedTableHasNoName", "select * from (select * from test) t", ""},
        FromCase {"NoFrom", "select 1 + 2", ""},
        FromCase {"FromOnlyInsideParentheses", "select (select 1 from test)", ""},
        FromCase {"FromAtTheEnd", "select * from", ""},
        FromCase {"UnterminatedLiteral", "select 'from test", ""},
        FromCase {"UnterminatedBracket", "select * from [test", ""}, FromCase {"Empty", "", ""}),
    datatest::CaseName());

} // namespace
