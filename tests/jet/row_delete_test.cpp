// Deleting rows at the page level: every row of a table, one commit at a time, leaves a table
// that reads empty, with sound indexes and a row count of zero, even when the stored count fell
// short of the rows to begin with.

#include "jet_files.h"

#include "database.h"
#include "index_check.h"
#include "row_delete.h"
#include "table_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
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

TEST(RowDelete, EveryRowOfATableWhoseStoredCountFallsShort)
{
    const fs::path copy
        = fs::temp_directory_path() / ("row-delete-" + std::to_string(::getpid()) + ".accdb");
    fs::copy_file(jettest::fixture("calcFieldTestV2010.accdb"), copy,
                  fs::copy_options::overwrite_existing);
    size_t deleted = 0;
    for (;;) {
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
    const Database db(copy.string());
    const TableDef table = db.table("Table1");
    EXPECT_EQ(deleted, 4u);
    EXPECT_EQ(table.rowCount, 0u);
    const IndexCheck check = checkIndexes(db.file(), table);
    EXPECT_TRUE(check.problems.empty()) << check.problems.front();
    EXPECT_EQ(check.checked, 1u);
    fs::remove(copy);
}

} // namespace
