// Deleting rows at the page level: every row of a table, one commit at a time, leaves a table
// that reads empty, with sound indexes and a row count of zero, even when the stored count fell
// short of the rows to begin with; the delete tool's check agrees after each delete.

#include "jet_files.h"

#include "jet/database.h"
#include "jet/index_check.h"
#include "jet/row_delete.h"
#include "jet/table_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace liteaccess::jet;

std::vector<RowId> liveRows(const Database &db, const TableDef &table)
{
    std::vector<RowId> rows;
    std::vector<StoredField> fields(table.columns.size());
    TableReader reader(db.file(), table);
    while (reader.nextStored(fields))
        rows.push_back(reader.current());
    return rows;
}

// What `delete_fuzz --check before after Table1` prints, and its exit status.
std::pair<int, std::string> deleteCheck(const fs::path &before, const fs::path &after)
{
    const std::string command = std::string(TV_DELETE_FUZZ) + " --check '" + before.string() + "' '"
        + after.string() + "' Table1";
    std::string out;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "cannot run " + command};
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Each delete also passes the independent check of the delete tool, which counts the rows
// before and after; the last one leaves a stored count of zero where it already was zero.
TEST(RowDelete, EveryRowOfATableWhoseStoredCountFallsShort)
{
    const fs::path copy
        = fs::temp_directory_path() / ("row-delete-" + std::to_string(::getpid()) + ".accdb");
    const fs::path before = copy.string() + ".before";
    fs::copy_file(jettest::fixture("calcFieldTestV2010.accdb"), copy,
                  fs::copy_options::overwrite_existing);
    size_t deleted = 0;
    for (;;) {
        fs::copy_file(copy, before, fs::copy_options::overwrite_existing);
        {
            Database db(copy.string());
            const TableDef table = db.table("Table1");
            const std::vector<RowId> rows = liveRows(db, table);
            if (deleted == 0) {
                ASSERT_EQ(table.rowCount + 1, rows.size()) << "the count is one short";
            }
            if (rows.empty())
                break;
            stageRowDeletes(db.file(), table, {rows.back()});
            db.file().commitStaged();
            ++deleted;
        }
        const auto [status, said] = deleteCheck(before, copy);
        EXPECT_EQ(status, 0) << "delete " << deleted << ": " << said;
        // A file with no row fewer fails the check.
        EXPECT_EQ(deleteCheck(before, before).first, 1) << "delete " << deleted;
    }
    fs::remove(before);
    const Database db(copy.string());
    const TableDef table = db.table("Table1");
    EXPECT_EQ(deleted, 4u);
    EXPECT_EQ(table.rowCount, 0u);
    const IndexCheck check = checkIndexes(db.file(), table);
    EXPECT_TRUE(check.problems.empty()) << check.problems.front();
    EXPECT_EQ(check.checked, 1u);
    fs::remove(copy);
}

// A row staged as deleted is known as such until the change is dropped; the other rows of its
// page, and rows the file alone holds, are not.
TEST(RowDelete, AStagedDeleteIsKnownUntilDropped)
{
    Database db(jettest::fixture("calcFieldTestV2010.accdb").string());
    const TableDef table = db.table("Table1");
    const std::vector<RowId> rows = liveRows(db, table);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_FALSE(deletedByStagedChange(db.file(), rows[0]));
    stageRowDeletes(db.file(), table, {rows[0]});
    EXPECT_TRUE(deletedByStagedChange(db.file(), rows[0]));
    EXPECT_FALSE(deletedByStagedChange(db.file(), rows[1]));
    db.file().dropStaged();
    EXPECT_FALSE(deletedByStagedChange(db.file(), rows[0]));
}

} // namespace
