// Primary keys and the best row identifier: the viewer deletes by these columns, and offers no
// delete for a table without them.

#include "odbc_fixture.h"

namespace {

using odbctest::describe;
using odbctest::OdbcTest;
using odbctest::sqlText;

// The key of pairs names c before a, while the table declares a first and has b between them. An
// answer given in column order would therefore fail the tests. The table loose has no key at all.
const char *const kScript = "CREATE TABLE keyed(id LONG PRIMARY KEY, name TEXT(20));"
                            "CREATE TABLE pairs(a TEXT(10), b LONG, c SHORT, PRIMARY KEY(c, a));"
                            "CREATE TABLE loose(x LONG, y TEXT(10));";

// The two vectors run in parallel, so keyTypes[i] belongs to keyColumns[i] and both need the same
// length. Leaving both empty means the catalog call must succeed and give no rows.
struct KeyCase {
    const char *table;
    std::vector<std::string> keyColumns; // in key order
    std::vector<SQLSMALLINT> keyTypes; // the ODBC type of each, as SQLSpecialColumns says
};

class KeyTest : public OdbcTest, public ::testing::WithParamInterface<KeyCase> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OdbcTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(connectTo(kScript));
    }
};

TEST_P(KeyTest, PrimaryKeysInKeyOrder)
{
    const KeyCase &c = GetParam();
    SQLHSTMT stmt = newStatement();
    ASSERT_ODBC_OK(SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, sqlText(c.table), SQL_NTS),
                   SQL_HANDLE_STMT, stmt);
    // TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, KEY_SEQ, PK_NAME
    const auto rows = odbctest::fetchAll(stmt);
    // This must stop the test on a mismatch, because the loop indexes keyColumns by row number.
    // For loose both sizes are 0 and the loop body never runs.
    ASSERT_EQ(rows.size(), c.keyColumns.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_GE(rows[i].size(), 6u);
        EXPECT_EQ(rows[i][0], std::nullopt);
        EXPECT_EQ(rows[i][1], std::nullopt);
        EXPECT_EQ(rows[i][2], c.table);
        EXPECT_EQ(rows[i][3], c.keyColumns[i]);
        // KEY_SEQ counts from 1 within the key, not within the table: for pairs, c must give "1"
        // and a "2".
        EXPECT_EQ(rows[i][4], std::to_string(i + 1));
    }
}

TEST_P(KeyTest, BestRowIdIsThePrimaryKey)
{
    const KeyCase &c = GetParam();
    SQLHSTMT stmt = newStatement();
    ASSERT_ODBC_OK(SQLSpecialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, sqlText(c.table),
                                     SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE),
                   SQL_HANDLE_STMT, stmt);
    // SCOPE, COLUMN_NAME, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS,
    // PSEUDO_COLUMN
    const auto rows = odbctest::fetchAll(stmt);
    ASSERT_EQ(rows.size(), c.keyColumns.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_GE(rows[i].size(), 8u);
        EXPECT_EQ(rows[i][1], c.keyColumns[i]);
        // fetchAll returns text, so the type code is compared as decimal digits: SQL_SMALLINT,
        // which is 5, must arrive as "5".
        EXPECT_EQ(rows[i][2], std::to_string(c.keyTypes[i]));
        EXPECT_EQ(rows[i][7], std::to_string(SQL_PC_NOT_PSEUDO));
    }
}

const KeyCase kKeys[] = {
    {"keyed", {"id"}, {SQL_INTEGER}},
    {"pairs", {"c", "a"}, {SQL_SMALLINT, SQL_WVARCHAR}},
    {"loose", {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyTest, ::testing::ValuesIn(kKeys),
                         [](const auto &p) { return std::string(p.param.table); });

} // namespace
