// Table and column names match without regard to case, as Access matches them, in every
// script: the read, the delete and the catalogue functions find the same table.

#include "odbc_fixture.h"

#include "TestFiles.h"
#include "jet_files.h"

#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using odbctest::describe;
using odbctest::OdbcTest;
using odbctest::sqlText;

// The file's table Table1 has nine columns, a primary key over column A and two rows, whose
// A values are "a" and "abcdefg".
constexpr const char *kAccessFile = "testV2010.accdb";
constexpr uint32_t kPageSize = 4096;

std::string utf16(const std::u16string &text)
{
    return std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2);
}

// Renames Table1 in `file` to `name` (six UTF-16 units, as "Table1" has) where the system
// catalogue's row holds it: on a data page (type 1) that belongs to the catalogue (page 2).
void renameTable1(const fs::path &file, const std::u16string &name)
{
    ASSERT_EQ(name.size(), 6u);
    std::vector<uint8_t> bytes = testsupport::fileContents(file);
    const std::string from = utf16(u"Table1");
    const std::string to = utf16(name);
    int renamed = 0;
    for (size_t page = 0; page + kPageSize <= bytes.size(); page += kPageSize) {
        uint32_t owner = 0;
        std::memcpy(&owner, &bytes[page + 4], sizeof owner);
        if (bytes[page] != 1 || owner != 2)
            continue;
        const std::string text(bytes.begin() + long(page), bytes.begin() + long(page + kPageSize));
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
            std::memcpy(&bytes[page + at], to.data(), to.size());
            ++renamed;
        }
    }
    ASSERT_EQ(renamed, 1) << "the catalogue should name Table1 once";
    jettest::writeAll(file, bytes);
}

struct NameCase {
    const char *name;
    std::u16string stored; // Table1's name in the file; empty to keep "Table1"
    const char *written; // how the statements and catalogue calls spell it (UTF-8)
};

void PrintTo(const NameCase &c, std::ostream *out)
{
    *out << c.name;
}

class TableNameTest : public OdbcTest {
protected:
    // Connects to a copy of the file with Table1 renamed to `name` (none: left as it is).
    void connectToCopy(const std::u16string &name)
    {
        const fs::path file = m_dir.path() / kAccessFile;
        fs::copy_file(jettest::fixture(kAccessFile), file);
        if (!name.empty()) {
            ASSERT_NO_FATAL_FAILURE(renameTable1(file, name));
        }
        ASSERT_NO_FATAL_FAILURE(connect(file));
    }

    size_t rowCount(const std::string &table)
    {
        return odbctest::fetchAll(run("SELECT * FROM [" + table + "]")).size();
    }
};

class TableNameCaseTest : public TableNameTest, public ::testing::WithParamInterface<NameCase> { };

TEST_P(TableNameCaseTest, ReadDeleteAndCatalogueFindTheSameTable)
{
    const NameCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectToCopy(c.stored));
    const std::string written = c.written;

    EXPECT_EQ(rowCount(written), 2u);

    SQLHSTMT columns = newStatement();
    ASSERT_ODBC_OK(
        SQLColumns(columns, nullptr, 0, nullptr, 0, sqlText(written), SQL_NTS, nullptr, 0),
        SQL_HANDLE_STMT, columns);
    const auto columnRows = odbctest::fetchAll(columns);
    ASSERT_EQ(columnRows.size(), 9u);
    const std::optional<std::string> storedName = columnRows[0].at(2);

    SQLHSTMT keys = newStatement();
    ASSERT_ODBC_OK(SQLPrimaryKeys(keys, nullptr, 0, nullptr, 0, sqlText(written), SQL_NTS),
                   SQL_HANDLE_STMT, keys);
    const auto keyRows = odbctest::fetchAll(keys);
    ASSERT_EQ(keyRows.size(), 1u);
    EXPECT_EQ(keyRows[0].at(2), storedName) << "the catalogue names the table as it is stored";

    // The column is written in another case too.
    SQLHSTMT remove = newStatement();
    ASSERT_ODBC_OK(
        SQLPrepare(remove, sqlText("DELETE FROM [" + written + "] WHERE a = ?"), SQL_NTS),
        SQL_HANDLE_STMT, remove);
    char key[] = "a";
    SQLLEN length = SQL_NTS;
    ASSERT_ODBC_OK(SQLBindParameter(remove, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WVARCHAR, 50, 0,
                                    key, sizeof key, &length),
                   SQL_HANDLE_STMT, remove);
    EXPECT_EQ(SQLExecute(remove), SQL_SUCCESS) << describe(SQL_HANDLE_STMT, remove);
    SQLLEN deleted = -1;
    ASSERT_ODBC_OK(SQLRowCount(remove, &deleted), SQL_HANDLE_STMT, remove);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(rowCount(storedName.value_or("")), 1u);
}

const NameCase kNameCases[] = {
    {"Ascii", u"", "TABLE1"},
    {"LatinWithUmlaut", u"äpfel1", "ÄPFEL1"},
    {"Cyrillic", u"тест_1", "ТЕСТ_1"},
    // Capital sigma folds to the final form as well as to the other one.
    {"Greek", u"σίσυφς", "ΣΊΣΥΦΣ"},
};

INSTANTIATE_TEST_SUITE_P(Names, TableNameCaseTest, ::testing::ValuesIn(kNameCases),
                         odbctest::CaseName());

// A name that differs by more than case (an accent) is another name.
TEST_F(TableNameTest, AnAccentMakesAnotherName)
{
    ASSERT_NO_FATAL_FAILURE(connectToCopy(u"äpfel1"));
    SQLHSTMT stmt = newStatement();
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("SELECT * FROM [APFEL1]"), SQL_NTS), SQL_ERROR);
    const auto records = odbctest::diagnostics(SQL_HANDLE_STMT, stmt);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].state, "42S02");
}

// The catalogue of an SQLite file matches names in the same way, and "_" in a search pattern
// stands for one character however many bytes it takes.
TEST_F(TableNameTest, SqliteCatalogueFindsATableInAnyCase)
{
    connectTo("CREATE TABLE \"тест\"(id LONG PRIMARY KEY, name TEXT(20));");
    SQLHSTMT tables = newStatement();
    ASSERT_ODBC_OK(SQLTables(tables, nullptr, 0, nullptr, 0, sqlText("Т_СТ"), SQL_NTS, nullptr, 0),
                   SQL_HANDLE_STMT, tables);
    const auto tableRows = odbctest::fetchAll(tables);
    ASSERT_EQ(tableRows.size(), 1u);
    EXPECT_EQ(tableRows[0].at(2), "тест");

    SQLHSTMT keys = newStatement();
    ASSERT_ODBC_OK(SQLPrimaryKeys(keys, nullptr, 0, nullptr, 0, sqlText("ТЕСТ"), SQL_NTS),
                   SQL_HANDLE_STMT, keys);
    const auto rows = odbctest::fetchAll(keys);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at(2), "тест");
    EXPECT_EQ(rows[0].at(3), "id");
}

} // namespace
