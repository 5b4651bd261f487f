// The catalogue: tables as Access lists them, and the definition of each.

#include "jet_files.h"

#include <TestFiles.h>
#include <gtest/gtest.h>

#include <algorithm>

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

std::vector<std::string> columnNames(const TableDef &table)
{
    std::vector<std::string> names;
    for (const ColumnDef &column : table.columns)
        names.push_back(column.name);
    return names;
}

// A copy of withinsertedcol.accdb whose definition of Table1 lists its last two columns the
// other way round, each descriptor with its name, so that only their places give the order.
std::filesystem::path withDescriptorsSwapped(const testsupport::TempDir &dir)
{
    const Database db(fixture("withinsertedcol.accdb").string());
    const Format &format = db.file().format();
    const size_t page = size_t(db.entry("Table1").definitionPage) * format.pageSize;
    std::vector<uint8_t> bytes = testsupport::fileContents(fixture("withinsertedcol.accdb"));
    const Bytes def(bytes.data() + page, format.pageSize, "definition");
    const size_t descriptors
        = format.tdefFirstRealIndex + def.u32(format.tdefRealIndexes) * format.indexRowCountSize;
    const size_t columns = def.u16(format.tdefColumns);
    EXPECT_EQ(columns, 3u);
    auto swap = [&](size_t a, size_t b, size_t size) {
        std::swap_ranges(bytes.begin() + long(page + a), bytes.begin() + long(page + a + size),
                         bytes.begin() + long(page + b));
    };
    const size_t second = descriptors + format.columnSize;
    swap(second, second + format.columnSize, format.columnSize);
    // Each name is a two-byte length and four UTF-16 characters ("col3", then "col2").
    const size_t names = descriptors + columns * format.columnSize;
    swap(names + 10, names + 20, 10);
    const auto copy = dir.path() / "swapped.accdb";
    jettest::writeAll(copy, bytes);
    return copy;
}

// Columns come in the order Access shows them: by their place in the definition, which a column
// inserted in Design view takes from the columns after it, not by their numbers (the order of
// the data in a row, which mdb-export follows); columns of the same place by name.
TEST(CatalogTest, ColumnsComeInTheOrderAccessShowsThem)
{
    testsupport::TempDir dir;
    struct Case {
        std::filesystem::path file;
        const char *table;
        std::vector<std::string> names;
    };
    const std::vector<std::string> catalogue
        = {"Connect", "Database", "DateCreate",  "DateUpdate",   "Flags",  "ForeignName",
           "Id",      "Lv",       "LvExtra",     "LvModule",     "LvProp", "Name",
           "Owner",   "ParentId", "RmtInfoLong", "RmtInfoShort", "Type"};
    const Case cases[] = {
        {fixture("withinsertedcol.accdb"), "Table1", {"col1", "col3", "col2"}},
        {withDescriptorsSwapped(dir), "Table1", {"col1", "col3", "col2"}},
        {fixture("testV2010.accdb"), "MSysObjects", catalogue},
        {fixture("fixedNumericTestV2000.mdb"), "MSysObjects", catalogue},
    };
    for (const Case &c : cases) {
        const Database db(c.file.string());
        const TableDef table = db.table(c.table);
        EXPECT_EQ(columnNames(table), c.names) << c.file;
        // The values stay with their columns: col3 was added as No to a row of two Yes.
        if (c.names.front() == "col1") {
            EXPECT_EQ(jettest::readRows(db, c.table),
                      (std::vector<std::vector<std::string>> {{"1", "0", "1"}}))
                << c.file;
        }
    }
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

// Calculated columns read as the kinds of their results, which the table's properties record
// (the columns' own type codes do not always say). mdb-export prints them empty or as garbage,
// so these are the values Access shows (Jackcess's test of this file lists the same).
TEST(CatalogTest, CalculatedColumnsReadAsTheirResultKinds)
{
    const Database db(fixture("calcFieldTestV2010.accdb").string());
    const TableDef table = db.table("Table1");
    const std::vector<std::pair<const char *, std::vector<std::string>>> expected = {
        {"LastFirst", {"Wayne, Bruce", "Simpson, Bart", "Doe, John", "User, Test"}},
        {"LastFirstLen", {"12", "13", "9", "10"}},
        {"MonthlySalary", {"83333.3333", "-0.0833", "0.0000", "8.3333"}},
        {"IsRich", {"1", "0", "0", "0"}},
        {"AllNames",
         {"Wayne, Bruce=Wayne, Bruce", "Simpson, Bart=Simpson, Bart", "Doe, John=Doe, John",
          "User, Test=User, Test"}},
        {"WeeklySalary", {"19230.7692307692", "-0.0192307692307692", "0", "1.92307692307692"}},
        {"SalaryTest", {"1000000.0000", "-1.0000", "0.0000", "100.0000"}},
        {"BoolTest", {"1", "1", "1", "1"}},
        {"DecimalTest", {"50.325000", "-36.222200", "0.012300", "102030405060.654321"}},
        {"FloatTest",
         {"2583.209228515625", "0.0035889593418687582", "0", "1.2741299681984231e-10"}},
        {"BigNumTest",
         {"56505085819.424791296572280180", "-0.0784734499180612994241100748", "0.00000000",
          "0.0000002787019289824216980830"}},
    };
    const auto rows = jettest::readRows(db, "Table1");
    for (const auto &[name, values] : expected) {
        const size_t column = table.findColumn(name).value();
        EXPECT_TRUE(table.columns[column].calculated()) << name;
        EXPECT_TRUE(table.columns[column].unsupported.empty()) << name;
        std::vector<std::string> read;
        for (const auto &row : rows)
            read.push_back(row[column]);
        EXPECT_EQ(read, values) << name;
    }
}

// Without a recorded result type, a calculated column other than text is refused on its own,
// with a reason; the table's other columns still read.
TEST(CatalogTest, CalculatedColumnsWithoutAResultTypeAreRefusedAlone)
{
    testsupport::TempDir dir;
    std::vector<uint8_t> bytes = testsupport::fileContents(fixture("calcFieldTestV2010.accdb"));
    // Renaming the property that holds result types ("ResultType" in UTF-16) hides them.
    const std::u16string property = u"ResultType";
    const auto *raw = reinterpret_cast<const uint8_t *>(property.data());
    int renamed = 0;
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), raw, raw + 2 * property.size())) != bytes.end();
         ++renamed)
        *at = 'X';
    ASSERT_GT(renamed, 0);
    const auto copy = dir.path() / "calc.accdb";
    jettest::writeAll(copy, bytes);
    const Database db(copy.string());
    const TableDef table = db.table("Table1");
    EXPECT_NE(table.columns[*table.findColumn("IsRich")].unsupported.find("result type"),
              std::string::npos);
    EXPECT_TRUE(table.columns[*table.findColumn("LastFirst")].unsupported.empty());
    EXPECT_EQ(jettest::readRows(db, "Table1").at(0).at(1), "Bruce");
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
