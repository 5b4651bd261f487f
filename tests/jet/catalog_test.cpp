// The catalogue: tables as Access lists them, and the definition of each.

#include "jet_files.h"

#include <gtest/gtest.h>

using namespace liteaccess::jet;
using jettest::fixture;

namespace {

struct ColumnFacts {
    const char *name;
    ColumnKind kind;
    bool fixed;
    bool nullable;
};

TEST(CatalogTest, ColumnsInDefinedOrderWithTheirFacts)
{
    const std::vector<ColumnFacts> expected = {
        {"A", ColumnKind::Text, false, false},   {"B", ColumnKind::Text, false, true},
        {"C", ColumnKind::Byte, true, true},     {"D", ColumnKind::Integer, true, true},
        {"E", ColumnKind::Long, true, true},     {"F", ColumnKind::Double, true, true},
        {"G", ColumnKind::DateTime, true, true}, {"H", ColumnKind::Currency, true, true},
        {"I", ColumnKind::Boolean, true, true},
    };
    for (const char *file : {"testV1997.mdb", "testV2010.accdb"}) {
        const Database db(fixture(file).string());
        const TableDef table = db.table("table1"); // names match without regard to case
        ASSERT_EQ(table.columns.size(), expected.size()) << file;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(table.columns[i].name, expected[i].name) << file;
            EXPECT_EQ(table.columns[i].kind, expected[i].kind) << file << " " << expected[i].name;
            EXPECT_EQ(table.columns[i].fixed(), expected[i].fixed) << file;
            EXPECT_EQ(table.columns[i].nullable(), expected[i].nullable) << file;
            EXPECT_TRUE(table.columns[i].unsupported.empty()) << file;
        }
        EXPECT_EQ(table.columns[0].characters(db.file().format()), 50) << file;
        EXPECT_EQ(table.columns[1].characters(db.file().format()), 100) << file;

        const IndexDef *key = table.primaryKey();
        ASSERT_NE(key, nullptr) << file;
        EXPECT_EQ(key->name, "PrimaryKey");
        ASSERT_EQ(key->columns.size(), 1u);
        EXPECT_EQ(table.columns[key->columns[0].column].name, "A");
        EXPECT_TRUE(key->unique());
    }
}

TEST(CatalogTest, NumericColumnsKeepPrecisionAndScale)
{
    const Database db(fixture("fixedNumericTestV2000.mdb").string());
    const TableDef table = db.table("test");
    size_t numeric = 0;
    for (const ColumnDef &column : table.columns) {
        if (column.kind != ColumnKind::Numeric)
            continue;
        ++numeric;
        EXPECT_GE(column.precision, 1);
        EXPECT_LE(column.precision, 28);
        EXPECT_LE(column.scale, column.precision);
    }
    EXPECT_GT(numeric, 0u);
}

// A dropped column leaves a gap in the column numbers, and is not listed.
TEST(CatalogTest, DroppedColumnsAreSkipped)
{
    const Database db(fixture("delColTestV2000.mdb").string());
    const TableDef table = db.table("Table1");
    std::vector<std::string> names;
    std::vector<uint16_t> numbers;
    for (const ColumnDef &column : table.columns) {
        names.push_back(column.name);
        numbers.push_back(column.number);
    }
    EXPECT_EQ(names, (std::vector<std::string> {"id", "id2", "data", "data2"}));
    EXPECT_EQ(numbers, (std::vector<uint16_t> {0, 2, 3, 5}));
    EXPECT_EQ(jettest::readRows(db, "Table1").size(), 2u);
}

// Kinds the reader does not read are flagged per column; the table's other columns still read.
TEST(CatalogTest, UnreadKindsAreFlaggedPerColumn)
{
    const Database db(fixture("unsupportedFieldsTestV2007.accdb").string());
    const TableDef table = db.table("Test");
    std::vector<std::string> flagged, read;
    for (const ColumnDef &column : table.columns)
        (column.unsupported.empty() ? read : flagged).push_back(column.name);
    EXPECT_EQ(flagged, (std::vector<std::string> {"UnknownVar", "UnknownFix", "UnknownComplex"}));
    EXPECT_FALSE(read.empty());
    EXPECT_EQ(jettest::readRows(db, "Test").size(), 3u);
}

// mdb-export prints calculated columns empty or as garbage, so these are the values Access
// shows. Text results are read; the other result kinds are flagged.
TEST(CatalogTest, CalculatedTextColumnsRead)
{
    const Database db(fixture("calcFieldTestV2010.accdb").string());
    const TableDef table = db.table("Table1");
    const size_t lastFirst = *table.findColumn("LastFirst");
    EXPECT_TRUE(table.columns[lastFirst].calculated());
    std::vector<std::string> values;
    for (const auto &row : jettest::readRows(db, "Table1"))
        values.push_back(row[lastFirst]);
    EXPECT_EQ(
        values,
        (std::vector<std::string> {"Wayne, Bruce", "Simpson, Bart", "Doe, John", "User, Test"}));
    EXPECT_FALSE(table.columns[*table.findColumn("MonthlySalary")].unsupported.empty());
}

TEST(CatalogTest, SystemTablesAreHiddenAndMissingTablesNamed)
{
    const Database db(fixture("testV2010.accdb").string());
    size_t system = 0;
    for (const TableEntry &entry : db.allTables())
        system += entry.system ? 1 : 0;
    EXPECT_GT(system, 5u);
    EXPECT_EQ(db.userTables().size(), 4u);
    try {
        db.table("Nope");
        FAIL() << "found a missing table";
    } catch (const JetError &error) {
        EXPECT_EQ(error.kind(), ErrorKind::NotFound);
        EXPECT_STREQ(error.what(), "The database has no table named \"Nope\".");
    }
}

} // namespace
