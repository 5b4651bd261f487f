// The catalogue functions: tables, columns and the type list.

#include "odbc_fixture.h"

#include <algorithm>
#include <map>

namespace {

using odbctest::describe;
using odbctest::OdbcTest;
using odbctest::sqlText;

// Runs the ODBC catalogue calls on a small database built from one script and checks the rows they
// return. Each test starts from the connection made in SetUp, takes a new statement, makes its
// call and reads the result with fetchAll. Cells are optional strings, so numbers are compared as
// text and NULL as nullopt. The expected values repeat the script's names, types and column order,
// so the two must change together.
const char *const kScript
    = "CREATE TABLE test(id LONG PRIMARY KEY, name TEXT(50) NOT NULL, paid CURRENCY,"
      " born DATETIME);"
      "CREATE TABLE other(x LONG);"
      "CREATE VIEW recent AS SELECT id FROM test;";

class CatalogTest : public OdbcTest {
protected:
    void SetUp() override
    {
        // A fatal failure in a helper only returns from that helper; the macro makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(OdbcTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(connectTo(kScript));
    }

    // TABLE_NAME -> TABLE_TYPE for SQLTables with a name and a type filter (empty: none).
    std::map<std::string, std::string> tables(const std::string &name, const std::string &type)
    {
        SQLHSTMT stmt = newStatement();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_ODBC_OK(SQLTables(stmt, nullptr, 0, nullptr, 0,
                                 name.empty() ? nullptr : sqlText(name), SQL_NTS,
                                 type.empty() ? nullptr : sqlText(type), SQL_NTS),
                       SQL_HANDLE_STMT, stmt);
        std::map<std::string, std::string> found;
        for (const auto &row : odbctest::fetchAll(stmt)) {
            EXPECT_EQ(row.at(0), std::nullopt) << "TABLE_CAT";
            EXPECT_EQ(row.at(1), std::nullopt) << "TABLE_SCHEM";
            // Keying by name makes the comparison independent of row order; a NULL name or type is
            // kept as "".
            found[row.at(2).value_or("")] = row.at(3).value_or("");
        }
        return found;
    }
};

TEST_F(CatalogTest, TablesListsTablesAndViews)
{
    using Tables = std::map<std::string, std::string>;
    EXPECT_EQ(tables("", ""), (Tables {{"other", "TABLE"}, {"recent", "VIEW"}, {"test", "TABLE"}}));
    EXPECT_EQ(tables("test", ""), (Tables {{"test", "TABLE"}}));
    EXPECT_EQ(tables("", "'TABLE'"), (Tables {{"other", "TABLE"}, {"test", "TABLE"}}));
}

TEST_F(CatalogTest, ColumnsInOrdinalOrderWithTypes)
{
    SQLHSTMT stmt = newStatement();
    ASSERT_ODBC_OK(SQLColumns(stmt, nullptr, 0, nullptr, 0, sqlText("test"), SQL_NTS, nullptr, 0),
                   SQL_HANDLE_STMT, stmt);
    const auto rows = odbctest::fetchAll(stmt);
    struct Expected {
        const char *name;
        SQLSMALLINT type;
        const char *size;
        std::optional<std::string> digits;
        SQLSMALLINT nullable;
    };
    // Only a declared NOT NULL gives SQL_NO_NULLS, so the primary key id is still expected as
    // nullable. The size 19 of born is the length of "2024-02-29 13:45:30".
    const Expected expected[] = {
        {"id", SQL_INTEGER, "10", "0", SQL_NULLABLE},
        {"name", SQL_WVARCHAR, "50", std::nullopt, SQL_NO_NULLS},
        {"paid", SQL_NUMERIC, "19", "4", SQL_NULLABLE},
        {"born", SQL_TYPE_TIMESTAMP, "19", "0", SQL_NULLABLE},
    };
    // Must be fatal: the loop runs to rows.size() and indexes expected with it.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Expected &e = expected[i];
        ASSERT_GE(rows[i].size(), 18u);
        EXPECT_EQ(rows[i][2], "test");
        EXPECT_EQ(rows[i][3], e.name);
        EXPECT_EQ(rows[i][4], std::to_string(e.type)) << e.name;
        EXPECT_TRUE(rows[i][5].has_value() && !rows[i][5]->empty()) << "TYPE_NAME of " << e.name;
        EXPECT_EQ(rows[i][6], e.size) << e.name;
        EXPECT_EQ(rows[i][8], e.digits) << e.name;
        EXPECT_EQ(rows[i][10], std::to_string(e.nullable)) << e.name;
        // ORDINAL_POSITION counts from one, so the row at i = 0 holds "1".
        EXPECT_EQ(rows[i][16], std::to_string(i + 1)) << e.name;
    }
}

TEST_F(CatalogTest, TypeInfoCoversTheReportedTypesInOrder)
{
    SQLHSTMT stmt = newStatement();
    ASSERT_ODBC_OK(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_HANDLE_STMT, stmt);
    std::vector<int> types;
    for (const auto &row : odbctest::fetchAll(stmt)) {
        ASSERT_GE(row.size(), 19u);
        EXPECT_TRUE(row[0].has_value() && !row[0]->empty()) << "TYPE_NAME";
        // Converted to int because text would sort differently: -11 comes before -10, but "-10"
        // before "-11".
        types.push_back(std::stoi(row[1].value_or("0")));
    }
    EXPECT_TRUE(std::is_sorted(types.begin(), types.end())) << "rows are ordered by DATA_TYPE";
    // Further types may be listed too; only a missing one fails.
    for (int type : {SQL_WVARCHAR, SQL_WLONGVARCHAR, SQL_INTEGER, SQL_SMALLINT, SQL_TINYINT,
                     SQL_BIGINT, SQL_REAL, SQL_DOUBLE, SQL_NUMERIC, SQL_BIT, SQL_TYPE_TIMESTAMP,
                     SQL_GUID, SQL_LONGVARBINARY})
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << "type " << type;

    SQLHSTMT one = newStatement();
    ASSERT_ODBC_OK(SQLGetTypeInfo(one, SQL_TYPE_TIMESTAMP), SQL_HANDLE_STMT, one);
    const auto rows = odbctest::fetchAll(one);
    // Without this check an empty result would pass, since the loop below would compare nothing.
    ASSERT_FALSE(rows.empty());
    for (const auto &row : rows)
        EXPECT_EQ(row.at(1), std::to_string(SQL_TYPE_TIMESTAMP));
}

} // namespace
