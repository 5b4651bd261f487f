// Deleting rows of Access files through the driver, with the row named by its stored values in
// parameters: exactly the matching row goes, checked by mdb-export and mdb-count and by which
// pages changed; a rolled-back transaction leaves the file byte-identical; a delete the driver
// cannot do safely is refused with its reason and changes nothing.

#include "odbc_fixture.h"

#include "TestFiles.h"
#include "jet_files.h"

#include "jet/data_page.h"
#include "jet/database.h"
#include "jet/index_check.h"
#include "jet/index_page.h"
#include "jet/index_tree.h"
#include "jet/journal.h"
#include "jet/lock_file.h"
#include "jet/table_reader.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using odbctest::DiagRecord;
using odbctest::OdbcTest;
using odbctest::Row;
using odbctest::sqlText;

std::string quoted(const std::string &name)
{
    return "[" + name + "]";
}

long mdbCount(const fs::path &file, const std::string &table)
{
    return std::stol(jettest::capture("mdb-count '" + file.string() + "' '" + table + "'"));
}

// The numbers of the pages in which the two files differ.
std::set<uint32_t> changedPages(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b,
                                uint32_t pageSize)
{
    std::set<uint32_t> pages;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i])
            pages.insert(uint32_t(i / pageSize));
    }
    return pages;
}

class AccessDeleteTest : public OdbcTest {
protected:
    fs::path copyOf(const std::string &name)
    {
        const fs::path file = m_dir.path() / name;
        fs::copy_file(jettest::fixture(name), file);
        return file;
    }

    std::vector<Row> rows(const std::string &table)
    {
        return odbctest::fetchAll(run("SELECT * FROM " + quoted(table)));
    }

    // Runs a delete that names every column of `row`: = ? with its text, or IS NULL. Returns
    // SQLExecute's answer and the row count.
    std::pair<SQLRETURN, SQLLEN> deleteRow(const std::string &table,
                                           const std::vector<std::string> &columns, const Row &row)
    {
        std::string sql = "DELETE FROM " + quoted(table) + "\r\nWHERE ";
        std::vector<std::string> values;
        for (size_t i = 0; i < columns.size(); ++i) {
            sql += (i ? " AND " : "") + quoted(columns[i]) + (row[i] ? " = ?" : " IS NULL");
            if (row[i])
                values.push_back(*row[i]);
        }
        SQLHSTMT stmt = newStatement();
        EXPECT_ODBC_OK(SQLPrepare(stmt, sqlText(sql), SQL_NTS), SQL_HANDLE_STMT, stmt);
        std::vector<SQLLEN> lengths(values.size(), SQL_NTS);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_ODBC_OK(SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                            SQL_VARCHAR, 255, 0, values[i].data(), 0, &lengths[i]),
                           SQL_HANDLE_STMT, stmt);
        const SQLRETURN rc = SQLExecute(stmt);
        SQLLEN count = -1;
        if (SQL_SUCCEEDED(rc))
            SQLRowCount(stmt, &count);
        m_lastStatement = stmt;
        return {rc, count};
    }

    void disconnect()
    {
        for (SQLHSTMT stmt : m_statements)
            ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
        m_statements.clear();
        ASSERT_EQ(SQLDisconnect(m_dbc), SQL_SUCCESS);
        m_connected = false;
    }

    void manualCommit()
    {
        ASSERT_ODBC_OK(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                       SQL_HANDLE_DBC, m_dbc);
    }

    SQLHSTMT m_lastStatement = SQL_NULL_HSTMT;
};

struct DeleteCase {
    const char *name;
    const char *file;
    const char *table;
    std::vector<std::string> columns;
    size_t row;
};

void PrintTo(const DeleteCase &c, std::ostream *out)
{
    *out << c.name;
}

class AccessDeleteRowTest : public AccessDeleteTest,
                            public ::testing::WithParamInterface<DeleteCase> { };

// Each case deletes one row, named by all its values, in a copy of the file.
TEST_P(AccessDeleteRowTest, DeletesExactlyThatRow)
{
    const DeleteCase &c = GetParam();
    const fs::path file = copyOf(c.file);
    const std::vector<uint8_t> before = testsupport::fileContents(file);
    const auto exportBefore = jettest::exported(file, c.table);
    const long countBefore = mdbCount(file, c.table);

    // Where the row and the table's definition lie: the only pages the delete may change.
    std::set<uint32_t> allowed;
    uint32_t pageSize = 0;
    {
        const liteaccess::jet::Database db(file.string());
        const auto def = db.table(c.table);
        pageSize = db.file().pageSize();
        allowed.insert(def.page);
        liteaccess::jet::TableReader reader(db.file(), def);
        std::vector<liteaccess::jet::Value> cells(def.columns.size());
        for (size_t i = 0; i <= c.row; ++i)
            ASSERT_TRUE(reader.next(cells));
        const liteaccess::jet::RowId row = reader.current();
        allowed.insert(row.page);
        // A moved row's slot points to the one it moved to, which is hidden as well.
        const liteaccess::jet::Page page = db.file().page(row.page);
        namespace data_page = liteaccess::jet::data_page;
        if (data_page::slotWord(db.file().format(), page.bytes(), row.slot)
            & data_page::overflowFlag)
            allowed.insert(data_page::row(db.file().format(), page.bytes(), row.slot).u32(0) >> 8);
    }

    ASSERT_NO_FATAL_FAILURE(connect(file));
    const std::vector<Row> rowsBefore = rows(c.table);
    ASSERT_LT(c.row, rowsBefore.size());
    const auto [rc, count] = deleteRow(c.table, c.columns, rowsBefore[c.row]);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << odbctest::describe(SQL_HANDLE_STMT, m_lastStatement);
    EXPECT_EQ(count, 1);
    std::vector<Row> expected = rowsBefore;
    expected.erase(expected.begin() + long(c.row));
    EXPECT_EQ(rows(c.table), expected);
    ASSERT_NO_FATAL_FAILURE(disconnect());

    // mdb-export lists the same lines less exactly one, and mdb-count one row fewer.
    const auto exportAfter = jettest::exported(file, c.table);
    ASSERT_EQ(exportAfter.size() + 1, exportBefore.size());
    for (const std::string &line : exportAfter)
        EXPECT_GE(exportBefore.count(line), exportAfter.count(line)) << line;
    EXPECT_EQ(mdbCount(file, c.table), countBefore - 1);
    const std::set<uint32_t> changed
        = changedPages(before, testsupport::fileContents(file), pageSize);
    EXPECT_EQ(changed, allowed);
    EXPECT_FALSE(fs::exists(liteaccess::jet::journalPath(file.string())));
}

const std::vector<std::string> kOverflowColumns
    = {"data1", "data3", "data4", "data5", "data6", "data7", "data8", "data9", "data10"};

INSTANTIATE_TEST_SUITE_P(
    Access, AccessDeleteRowTest,
    ::testing::Values(
        // A table with rows moved to other pages: the first and last rows, and moved rows.
        DeleteCase {"OverflowFirst", "overflowTestV2000.mdb", "Table1", kOverflowColumns, 0},
        DeleteCase {"OverflowMoved", "overflowTestV2000.mdb", "Table1", kOverflowColumns, 2},
        DeleteCase {"OverflowMovedToo", "overflowTestV2000.mdb", "Table1", kOverflowColumns, 4},
        DeleteCase {"OverflowLast", "overflowTestV2000.mdb", "Table1", kOverflowColumns, 6},
        // A table with rows Access deleted itself.
        DeleteCase {"BesideDeletedRows", "delTestV2000.mdb", "Table", {"a", "b"}, 1},
        // Numbers, Yes/No and a decimal compared with their text; the memo is left out.
        DeleteCase {"Numbers",
                    "fixedNumericTestV2000.mdb",
                    "test",
                    {"col1", "col2", "col3", "col4", "col5", "col6"},
                    0}),
    odbctest::CaseName());

TEST_F(AccessDeleteTest, ARolledBackDeleteLeavesTheFileByteIdentical)
{
    const fs::path file = copyOf("overflowTestV2000.mdb");
    const std::vector<uint8_t> before = testsupport::fileContents(file);
    ASSERT_NO_FATAL_FAILURE(connect(file));
    ASSERT_NO_FATAL_FAILURE(manualCommit());
    const std::vector<Row> all = rows("Table1");

    // The transaction sees its own delete; nothing reaches the file before the commit.
    EXPECT_EQ(deleteRow("Table1", kOverflowColumns, all[2]).second, 1);
    EXPECT_EQ(rows("Table1").size(), all.size() - 1);
    EXPECT_EQ(testsupport::fileContents(file), before);
    ASSERT_ODBC_OK(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, m_dbc);
    EXPECT_EQ(rows("Table1"), all);
    EXPECT_EQ(testsupport::fileContents(file), before);

    // Two deletes in one transaction land together.
    EXPECT_EQ(deleteRow("Table1", kOverflowColumns, all[0]).second, 1);
    EXPECT_EQ(deleteRow("Table1", kOverflowColumns, all[5]).second, 1);
    ASSERT_ODBC_OK(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT), SQL_HANDLE_DBC, m_dbc);
    ASSERT_NO_FATAL_FAILURE(disconnect());
    EXPECT_EQ(mdbCount(file, "Table1"), long(all.size()) - 2);

    // Disconnecting is refused while a delete waits for its commit.
    ASSERT_NO_FATAL_FAILURE(connect(file));
    ASSERT_NO_FATAL_FAILURE(manualCommit());
    const std::vector<uint8_t> committed = testsupport::fileContents(file);
    EXPECT_EQ(deleteRow("Table1", kOverflowColumns, rows("Table1")[0]).second, 1);
    EXPECT_EQ(SQLDisconnect(m_dbc), SQL_ERROR);
    ASSERT_ODBC_OK(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, m_dbc);
    ASSERT_NO_FATAL_FAILURE(disconnect());
    EXPECT_EQ(testsupport::fileContents(file), committed);
}

TEST_F(AccessDeleteTest, AMatchOfNoneOrManyIsReported)
{
    const fs::path file = copyOf("overflowTestV2000.mdb");
    const std::vector<uint8_t> before = testsupport::fileContents(file);
    ASSERT_NO_FATAL_FAILURE(connect(file));
    ASSERT_NO_FATAL_FAILURE(manualCommit());
    Row missing(kOverflowColumns.size());
    missing[0] = "no such row";
    EXPECT_EQ(deleteRow("Table1", kOverflowColumns, missing).first, SQL_NO_DATA);
    // No row has a value in data5, data6, data8 or data10: a delete naming only those columns
    // as Null matches every row, and the caller rolls back.
    const auto [rc, count]
        = deleteRow("Table1", {"data5", "data6", "data8", "data10"}, Row(4, std::nullopt));
    EXPECT_TRUE(SQL_SUCCEEDED(rc));
    EXPECT_EQ(count, 7);
    ASSERT_ODBC_OK(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, m_dbc);
    ASSERT_NO_FATAL_FAILURE(disconnect());
    EXPECT_EQ(testsupport::fileContents(file), before);
}

// A date names its row to the millisecond, before 1900 too; a date alone means midnight.
TEST_F(AccessDeleteTest, ADateNamesItsRowExactly)
{
    const fs::path file = copyOf("oldDatesV2007.accdb");
    ASSERT_NO_FATAL_FAILURE(connect(file));
    ASSERT_NO_FATAL_FAILURE(manualCommit());
    struct Case {
        const char *value;
        SQLRETURN result;
    };
    for (const Case &c :
         {Case {"1582-10-14 00:00:00.001", SQL_NO_DATA}, Case {"1582-10-14 00:00:01", SQL_NO_DATA},
          Case {"1582-10-15 00:00:00", SQL_SUCCESS}, Case {"1492-01-10", SQL_SUCCESS}}) {
        SCOPED_TRACE(c.value);
        const auto [rc, count] = deleteRow("Table1", {"DateField"}, Row {std::string(c.value)});
        EXPECT_EQ(rc, c.result);
        EXPECT_EQ(count, rc == SQL_SUCCESS ? 1 : -1);
    }
    EXPECT_EQ(rows("Table1").size(), 2u);
    ASSERT_ODBC_OK(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, m_dbc);
    EXPECT_EQ(rows("Table1").size(), 4u);
}

// Rows of Table3 are referenced from Table1 (ids 10, 11 and 13) through an enforced relationship
// without cascading.
TEST_F(AccessDeleteTest, ARowAnotherTableRefersToStays)
{
    const fs::path file = copyOf("indexTestV1997.mdb");
    const std::vector<uint8_t> before = testsupport::fileContents(file);
    ASSERT_NO_FATAL_FAILURE(connect(file));
    for (const char *id : {"10", "11", "13"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(deleteRow("Table3", {"id"}, Row {std::string(id)}).first, SQL_ERROR);
        const auto records = odbctest::diagnostics(SQL_HANDLE_STMT, m_lastStatement);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].state, "23000");
        EXPECT_NE(records[0].message.find("A row of table 'Table1' refers to it"),
                  std::string::npos)
            << records[0].message;
    }
    EXPECT_EQ(testsupport::fileContents(file), before);

    EXPECT_EQ(deleteRow("Table3", {"id"}, Row {std::string("12")}).second, 1);
    ASSERT_NO_FATAL_FAILURE(disconnect());
    EXPECT_EQ(mdbCount(file, "Table3"), 3);
}

// The pages of the tables defined on `definitions`: their definitions, and their data and index
// pages, as the file holds them.
std::set<uint32_t> pagesOf(const std::vector<uint8_t> &bytes, uint32_t pageSize,
                           const std::set<uint32_t> &definitions)
{
    std::set<uint32_t> pages = definitions;
    const liteaccess::jet::Bytes file(bytes.data(), bytes.size(), "file");
    for (size_t at = 0; at + pageSize <= bytes.size(); at += pageSize) {
        const uint8_t type = bytes[at];
        if ((type == 1 || type == 3 || type == 4) && definitions.contains(file.u32(at + 4)))
            pages.insert(uint32_t(at / pageSize));
    }
    return pages;
}

// Table1's rows refer to Table2's (otherfk1) through a relationship that cascades deletes:
// deleting a row of Table2 deletes the rows of Table1 that refer to it, in the same commit, with
// every index of both tables kept, and the count is of Table2's rows. A rollback undoes both.
// mdb-export, mdb-count, our index walk and the pages that changed check the result.
TEST_F(AccessDeleteTest, CascadingRelationshipsTakeTheReferringRowsAlong)
{
    for (const char *name : {"indexTestV1997.mdb", "indexTestV2010.accdb"}) {
        SCOPED_TRACE(name);
        const fs::path file = copyOf(name);
        const std::vector<uint8_t> before = testsupport::fileContents(file);
        std::set<uint32_t> definitions;
        uint32_t pageSize = 0;
        {
            const liteaccess::jet::Database db(file.string());
            definitions = {db.entry("Table1").definitionPage, db.entry("Table2").definitionPage};
            pageSize = db.file().pageSize();
        }
        const auto table1 = jettest::exported(file, "Table1");
        const auto table2 = jettest::exported(file, "Table2");
        ASSERT_NO_FATAL_FAILURE(connect(file));

        ASSERT_NO_FATAL_FAILURE(manualCommit());
        EXPECT_EQ(deleteRow("Table2", {"id"}, Row {std::string("1")}).second, 1);
        EXPECT_EQ(rows("Table1").size(), 2u);
        ASSERT_ODBC_OK(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, m_dbc);
        EXPECT_EQ(rows("Table1").size(), 4u);
        EXPECT_EQ(testsupport::fileContents(file), before);

        ASSERT_ODBC_OK(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
                       SQL_HANDLE_DBC, m_dbc);
        const auto [rc, count] = deleteRow("Table2", {"id"}, Row {std::string("1")});
        ASSERT_EQ(rc, SQL_SUCCESS) << odbctest::describe(SQL_HANDLE_STMT, m_lastStatement);
        EXPECT_EQ(count, 1);
        // Table1's rows 1 and 2 referred to Table3's row 11, which may now go too.
        EXPECT_EQ(deleteRow("Table3", {"id"}, Row {std::string("11")}).second, 1);
        ASSERT_NO_FATAL_FAILURE(disconnect());

        auto without = [](std::multiset<std::string> lines, const std::vector<std::string> &gone) {
            for (const std::string &line : gone)
                lines.erase(lines.find(line));
            return lines;
        };
        EXPECT_EQ(jettest::exported(file, "Table2"), without(table2, {"1,\"foo1\""}));
        EXPECT_EQ(jettest::exported(file, "Table1"),
                  without(table1, {"1,1,11,\"baz11\",0", "2,1,11,\"baz11-2\",0"}));
        EXPECT_EQ(mdbCount(file, "Table2"), 2);
        EXPECT_EQ(mdbCount(file, "Table1"), 2);
        EXPECT_EQ(mdbCount(file, "Table3"), 3);
        const liteaccess::jet::Database db(file.string());
        for (const char *table : {"Table1", "Table2", "Table3"}) {
            const auto check = liteaccess::jet::checkIndexes(db.file(), db.table(table));
            EXPECT_TRUE(check.problems.empty()) << table << ": " << check.problems.front();
            EXPECT_GT(check.checked, 0u) << table;
        }
        definitions.insert(db.entry("Table3").definitionPage);
        const std::set<uint32_t> changed
            = changedPages(before, testsupport::fileContents(file), pageSize);
        const std::set<uint32_t> owned = pagesOf(before, pageSize, definitions);
        EXPECT_TRUE(std::includes(owned.begin(), owned.end(), changed.begin(), changed.end()));
    }
}

// The values of a row's attachment, multi-value and version-history columns are kept in hidden
// tables, one row per value: deleting the row deletes them too, with those tables' indexes and
// row counts kept, as mdb-export, mdb-count and our index walk see. Values kept where an index
// cannot be kept up to date refuse the delete, naming the column and the hidden table.
TEST_F(AccessDeleteTest, ARowsAttachmentsAndValuesGoWithIt)
{
    const fs::path file = copyOf("complexDataTestV2010.accdb");
    const std::vector<uint8_t> before = testsupport::fileContents(file);
    const std::string attachments = "f_3B07F994AD0A4B56A3A1E13B3A1D3B70_attach-data";
    const std::string values = "f_FCC66D28D650455480D923D1BD446BA6_multi-value-data";
    const std::string versions = "f_0BFE159C44334BFB968A820EA89C2D7E_VersionHistory_F5F8918F-0A3F-";
    const auto valuesBefore = jettest::exported(file, values);
    const auto versionsBefore = jettest::exported(file, versions);
    const auto tableBefore = jettest::exported(file, "Table1");
    ASSERT_NO_FATAL_FAILURE(connect(file));
    const auto [rc, count] = deleteRow("Table1", {"id"}, Row {std::string("row2")});
    ASSERT_EQ(rc, SQL_SUCCESS) << odbctest::describe(SQL_HANDLE_STMT, m_lastStatement);
    EXPECT_EQ(count, 1);
    ASSERT_NO_FATAL_FAILURE(disconnect());

    auto without = [](std::multiset<std::string> lines, const std::vector<std::string> &gone) {
        for (const std::string &line : gone)
            lines.erase(lines.find(line));
        return lines;
    };
    EXPECT_EQ(jettest::exported(file, "Table1"),
              without(tableBefore, {"\"row2\",2,\"row2-memo\",\"row2-memo\",2,2"}));
    EXPECT_EQ(jettest::exported(file, values),
              without(valuesBefore, {"2,1,\"value1\"", "2,2,\"value4\""}));
    EXPECT_EQ(jettest::exported(file, versions),
              without(versionsBefore, {"2,\"row2-memo\",\"09/12/11 21:21:02\",1"}));
    EXPECT_EQ(mdbCount(file, "Table1"), 3);
    EXPECT_EQ(mdbCount(file, attachments), 1);
    EXPECT_EQ(mdbCount(file, values), 4);
    EXPECT_EQ(mdbCount(file, versions), 4);
    std::set<uint32_t> definitions;
    uint32_t pageSize = 0;
    {
        const liteaccess::jet::Database db(file.string());
        pageSize = db.file().pageSize();
        for (const std::string &table : {std::string("Table1"), attachments, values, versions}) {
            const auto def = db.table(table);
            definitions.insert(def.page);
            const auto check = liteaccess::jet::checkIndexes(db.file(), def);
            EXPECT_TRUE(check.problems.empty()) << table << ": " << check.problems.front();
            EXPECT_EQ(check.checked, physicalIndexes(def).size()) << table;
        }
    }
    const std::set<uint32_t> changed
        = changedPages(before, testsupport::fileContents(file), pageSize);
    const std::set<uint32_t> owned = pagesOf(before, pageSize, definitions);
    EXPECT_TRUE(std::includes(owned.begin(), owned.end(), changed.begin(), changed.end()));

    // The hidden table of this column has an index over a kind of column this driver does not
    // read; a row with values there stays, and the file with it.
    const fs::path other = copyOf("unsupportedFieldsTestV2007.accdb");
    const std::vector<uint8_t> otherBefore = testsupport::fileContents(other);
    ASSERT_NO_FATAL_FAILURE(connect(other));
    EXPECT_EQ(deleteRow("Test", {"ID"}, Row {std::string("2")}).first, SQL_ERROR);
    const auto records = odbctest::diagnostics(SQL_HANDLE_STMT, m_lastStatement);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].state, "HY000");
    EXPECT_EQ(
        records[0].message,
        std::string(odbctest::kMessageTag)
            + "No row of table 'Test' was deleted. The values of column 'UnknownComplex' "
              "are kept in the hidden table 'f_3A10F39A50E2459E86B84E69EA5F753E_UnknownComplex', "
              "which cannot be changed: The index \"IdxFKPrimaryScalar\" cannot be kept up "
              "to date: Columns of type code 72 are not read by this driver.");
    EXPECT_EQ(testsupport::fileContents(other), otherBefore);
    // Row 3 has no values there, and goes.
    EXPECT_EQ(deleteRow("Test", {"ID"}, Row {std::string("3")}).second, 1);
    ASSERT_NO_FATAL_FAILURE(disconnect());
    EXPECT_EQ(mdbCount(other, "Test"), 2);
}

// A delete of a row of Table2 that would have to change Table1's rows in a way the driver
// cannot is refused whole, naming the table and why: a relationship that deletes them or sets
// their references to Null, where Table1's indexes cannot be kept. Where they can, a
// relationship that cascades to Null leaves Table1's row with its reference Null, in the same
// statement, whose count is of Table2's rows.
TEST_F(AccessDeleteTest, ACascadeTheDriverCannotDoIsRefusedWhole)
{
    const std::string start
        = std::string(odbctest::kMessageTag) + "No row of table 'Table2' was deleted. ";
    struct Case {
        const char *name;
        std::function<void(const fs::path &)> change;
        std::string message;
    };
    const Case cases[] = {
        {"cascade to Null, an index of the other table",
         [](const fs::path &file) {
             jettest::setDeleteRule(file, 2);
             jettest::addIndexFlag(file, "Table1", "id", 0x04);
         },
         start
             + "It sets to Null references of rows of table 'Table1' as well (relationship "
               "'Table2Table1' with table 'Table2'), and that table cannot be changed: The index "
               "\"id\" cannot be kept up to date: The index \"id\" has flags (4) this driver "
               "does not know."},
        {"an index of the other table",
         [](const fs::path &file) { jettest::addIndexFlag(file, "Table1", "id", 0x04); },
         start
             + "It deletes rows of table 'Table1' as well (relationship 'Table2Table1' with "
               "table 'Table2'), and that table cannot be changed: The index \"id\" cannot be "
               "kept up to date: The index \"id\" has flags (4) this driver does not know."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_dir.path() / (std::string(c.name) + ".mdb");
        fs::copy_file(jettest::fixture("indexTestV1997.mdb"), file);
        ASSERT_NO_FATAL_FAILURE(c.change(file));
        const std::vector<uint8_t> before = testsupport::fileContents(file);
        ASSERT_NO_FATAL_FAILURE(connect(file));
        EXPECT_EQ(deleteRow("Table2", {"id"}, Row {std::string("2")}).first, SQL_ERROR);
        const auto records = odbctest::diagnostics(SQL_HANDLE_STMT, m_lastStatement);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].state, "HY000");
        EXPECT_EQ(records[0].message, c.message);
        EXPECT_EQ(testsupport::fileContents(file), before);
        ASSERT_NO_FATAL_FAILURE(disconnect());
    }

    // Table1's row 3 refers to Table2's row 2; with its indexes kept, it stays, its reference
    // Null.
    const fs::path file = m_dir.path() / "cascade to Null.mdb";
    fs::copy_file(jettest::fixture("indexTestV1997.mdb"), file);
    ASSERT_NO_FATAL_FAILURE(jettest::setDeleteRule(file, 2));
    const auto table1 = jettest::exported(file, "Table1");
    ASSERT_NO_FATAL_FAILURE(connect(file));
    const auto [rc, count] = deleteRow("Table2", {"id"}, Row {std::string("2")});
    ASSERT_EQ(rc, SQL_SUCCESS) << odbctest::describe(SQL_HANDLE_STMT, m_lastStatement);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(rows("Table1").size(), 4u);
    ASSERT_NO_FATAL_FAILURE(disconnect());
    auto expected = table1;
    expected.erase(expected.find("3,2,13,\"baz13\",0"));
    expected.insert("3,,13,\"baz13\",0");
    EXPECT_EQ(jettest::exported(file, "Table1"), expected);
    EXPECT_EQ(mdbCount(file, "Table1"), 4);
    EXPECT_EQ(mdbCount(file, "Table2"), 2);
    const liteaccess::jet::Database db(file.string());
    for (const char *table : {"Table1", "Table2"}) {
        const auto check = liteaccess::jet::checkIndexes(db.file(), db.table(table));
        EXPECT_TRUE(check.problems.empty()) << table << ": " << check.problems.front();
    }
}

// A delete that cannot be done safely is refused whole: the file stays byte-identical.
// Deletes the row of compIndexTestV2000's Table1 whose CD_AGENTE is `id`, on connection `dbc`,
// without committing unless the connection does so itself.
SQLRETURN deleteAgent(SQLHDBC dbc, const std::string &id,
                      std::vector<DiagRecord> *records = nullptr)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    EXPECT_ODBC_OK(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc);
    std::string value = id;
    SQLLEN length = SQL_NTS;
    EXPECT_ODBC_OK(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0,
                                    value.data(), 0, &length),
                   SQL_HANDLE_STMT, stmt);
    const SQLRETURN rc
        = SQLExecDirect(stmt, sqlText("DELETE FROM Table1 WHERE CD_AGENTE = ?"), SQL_NTS);
    if (records)
        *records = odbctest::diagnostics(SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rc;
}

// Two connections (as two programs would) each stage a delete with auto-commit off, then commit
// in turn: the second finds the file changed since it read it and deletes nothing (40001), so
// no committed delete is lost and the index stays sound; made again, its delete goes through.
TEST_F(AccessDeleteTest, TwoConnectionsNeverLoseADelete)
{
    for (const bool firstCommitsFirst : {true, false}) {
        SCOPED_TRACE(firstCommitsFirst ? "first commits first" : "second commits first");
        const fs::path file = m_dir.path() / "agents.mdb";
        fs::remove(file);
        fs::copy_file(jettest::fixture("compIndexTestV2000.mdb"), file);
        const long count = mdbCount(file, "Table1");
        ASSERT_NO_FATAL_FAILURE(connect(file));
        ASSERT_NO_FATAL_FAILURE(manualCommit());
        SQLHDBC other = SQL_NULL_HDBC;
        ASSERT_ODBC_OK(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &other), SQL_HANDLE_ENV, m_env);
        const std::string connection = odbctest::connectionString(file.string());
        ASSERT_ODBC_OK(SQLDriverConnect(other, nullptr, sqlText(connection), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT),
                       SQL_HANDLE_DBC, other);
        ASSERT_ODBC_OK(SQLSetConnectAttr(other, SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                       SQL_HANDLE_DBC, other);

        ASSERT_ODBC_OK(deleteAgent(m_dbc, "19"), SQL_HANDLE_DBC, m_dbc);
        ASSERT_ODBC_OK(deleteAgent(other, "27"), SQL_HANDLE_DBC, other);
        SQLHDBC winner = firstCommitsFirst ? m_dbc : other;
        SQLHDBC loser = firstCommitsFirst ? other : m_dbc;
        ASSERT_ODBC_OK(SQLEndTran(SQL_HANDLE_DBC, winner, SQL_COMMIT), SQL_HANDLE_DBC, winner);
        const std::vector<uint8_t> committed = testsupport::fileContents(file);
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, loser, SQL_COMMIT), SQL_ERROR);
        const auto records = odbctest::diagnostics(SQL_HANDLE_DBC, loser);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].state, "40001");
        EXPECT_NE(records[0].message.find("Another program changed the database file"),
                  std::string::npos)
            << records[0].message;
        EXPECT_EQ(testsupport::fileContents(file), committed);
        EXPECT_EQ(mdbCount(file, "Table1"), count - 1);

        // The refused connection deletes its row again from the file as it now is.
        const std::string again = firstCommitsFirst ? "27" : "19";
        ASSERT_ODBC_OK(deleteAgent(loser, again), SQL_HANDLE_DBC, loser);
        ASSERT_ODBC_OK(SQLEndTran(SQL_HANDLE_DBC, loser, SQL_COMMIT), SQL_HANDLE_DBC, loser);
        ASSERT_EQ(SQLDisconnect(other), SQL_SUCCESS);
        SQLFreeHandle(SQL_HANDLE_DBC, other);
        ASSERT_NO_FATAL_FAILURE(disconnect());

        EXPECT_EQ(mdbCount(file, "Table1"), count - 2);
        const auto lines = jettest::exported(file, "Table1");
        for (const std::string &line : lines)
            EXPECT_TRUE(!line.starts_with("19,") && !line.starts_with("27,")) << line;
        const liteaccess::jet::Database db(file.string());
        const auto check = liteaccess::jet::checkIndexes(db.file(), db.table("Table1"));
        EXPECT_TRUE(check.problems.empty()) << check.problems.front();
        EXPECT_GT(check.checked, 0u);
    }
}

// An index page that links to itself is damage: a delete that would rewrite it is refused and
// the file stays byte-identical.
TEST_F(AccessDeleteTest, ADeleteOnADamagedIndexPageIsRefused)
{
    namespace jet = liteaccess::jet;
    const fs::path file = copyOf("compIndexTestV2000.mdb");
    std::string id; // the row whose entry comes first in the index's first leaf
    {
        std::vector<uint8_t> bytes = testsupport::fileContents(file);
        const jet::Database db(file.string());
        const jet::TableDef def = db.table("Table1");
        const jet::Format &format = db.file().format();
        ASSERT_FALSE(def.indexes.empty());
        uint32_t number = def.indexes.front().rootPage;
        jet::IndexPage page;
        for (;;) {
            page = jet::readIndexPage(format, db.file().page(number).bytes(), number);
            if (page.leaf)
                break;
            number = page.entries.empty() ? page.tail : page.entries.front().child;
        }
        ASSERT_FALSE(page.entries.empty());
        jet::TableReader reader(db.file(), def);
        std::vector<jet::Value> cells(def.columns.size());
        while (id.empty() && reader.next(cells)) {
            if (reader.current().page == page.entries.front().row.page
                && reader.current().slot == page.entries.front().row.slot)
                id = jettest::cellText(cells[0]);
        }
        ASSERT_FALSE(id.empty());
        const size_t at = size_t(number) * db.file().pageSize() + format.indexNextPage;
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(number >> (8 * i));
        jettest::writeAll(file, bytes);
    }
    const std::vector<uint8_t> before = testsupport::fileContents(file);
    ASSERT_NO_FATAL_FAILURE(connect(file));
    std::vector<DiagRecord> records;
    EXPECT_EQ(deleteAgent(m_dbc, id, &records), SQL_ERROR);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].state, "HY000");
    EXPECT_NE(records[0].message.find("links to itself"), std::string::npos) << records[0].message;
    ASSERT_NO_FATAL_FAILURE(disconnect());
    EXPECT_EQ(testsupport::fileContents(file), before);
}

TEST_F(AccessDeleteTest, RefusesWhatItCannotDoSafely)
{
    struct Refusal {
        const char *name;
        const char *file;
        const char *sql;
        const char *state;
        const char *says;
    };
    const Refusal refusals[] = {
        {"unknown column", "overflowTestV2000.mdb", "DELETE FROM Table1 WHERE nope = ?", "42S22",
         "There is no column 'nope'"},
        {"unknown table", "overflowTestV2000.mdb", "DELETE FROM Nope WHERE a = ?", "42S02",
         "The table 'Nope' does not exist"},
        {"other writes", "overflowTestV2000.mdb", "UPDATE Table1 SET data1 = ?", "HY000",
         "can only have rows deleted"},
        {"read-only file", "delTestV2000.mdb", "DELETE FROM [Table] WHERE a = ?", "HY000",
         "is read-only"},
        {"live lock file", "delTestV2000.mdb", "DELETE FROM [Table] WHERE a = ?", "HY000",
         "is open in another program"},
    };
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const fs::path file = m_dir.path()
            / (std::string(refusal.name) + fs::path(refusal.file).extension().string());
        fs::copy_file(jettest::fixture(refusal.file), file);
        int lockHolder = -1;
        if (std::string(refusal.name) == "read-only file")
            fs::permissions(file, fs::perms::owner_read);
        if (std::string(refusal.name) == "live lock file") {
            lockHolder = ::open(liteaccess::jet::lockFilePath(file.string()).c_str(),
                                O_RDWR | O_CREAT, 0644);
            struct flock lock { };
            lock.l_type = F_WRLCK;
            lock.l_len = 1;
            ASSERT_EQ(::fcntl(lockHolder, F_OFD_SETLK, &lock), 0);
        }
        const std::vector<uint8_t> before = testsupport::fileContents(file);
        ASSERT_NO_FATAL_FAILURE(connect(file));
        SQLHSTMT stmt = newStatement();
        SQLRETURN rc = SQLPrepare(stmt, sqlText(refusal.sql), SQL_NTS);
        char value[] = "z";
        SQLLEN length = SQL_NTS;
        if (SQL_SUCCEEDED(rc)) {
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, value, 0,
                             &length);
            rc = SQLExecute(stmt);
        }
        EXPECT_EQ(rc, SQL_ERROR);
        const auto records = odbctest::diagnostics(SQL_HANDLE_STMT, stmt);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].state, refusal.state);
        EXPECT_NE(records[0].message.find(refusal.says), std::string::npos) << records[0].message;
        ASSERT_NO_FATAL_FAILURE(disconnect());
        EXPECT_EQ(testsupport::fileContents(file), before);
        if (lockHolder >= 0)
            ::close(lockHolder);
    }
}

} // namespace
