// Deletes that set other rows' references to Null ("cascade to null"), on Access's own files:
// the rows keep their place with the columns Null, as mdb-export sees them; every index of the
// changed tables stays sound, with the rows' entries under their Null keys; an index page with no
// room for a new entry refuses the whole change and leaves the file byte-identical.
//
// No file at hand (tests/jet/files, the shared Access files, Jackcess's test data) has a
// relationship that cascades to Null, so the delete rule of the indexTest files' relationships
// is changed where Access keeps it (jettest::setDeleteRule).

#include "jet_files.h"

#include "TestFiles.h"
#include "jet/data_page.h"
#include "jet/database.h"
#include "jet/delete_plan.h"
#include "jet/error.h"
#include "jet/index_check.h"
#include "jet/index_edit.h"
#include "jet/index_insert.h"
#include "jet/index_tree.h"
#include "jet/table_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace liteaccess::jet;

// The live rows of `table`, in file order, with the value of column `column` of each as text
// (binary values as their bytes, as mdb-export prints them).
std::vector<std::pair<RowId, std::string>> rowsBy(const Database &db, const std::string &table,
                                                  const std::string &column)
{
    const TableDef def = db.table(table);
    const size_t c = def.findColumn(column).value();
    std::vector<Value> cells(def.columns.size());
    std::vector<std::pair<RowId, std::string>> rows;
    TableReader reader(db.file(), def);
    while (reader.next(cells))
        rows.emplace_back(reader.current(),
                          cells[c].type == ValueType::Binary ? cells[c].bytes
                                                             : jettest::cellText(cells[c]));
    return rows;
}

RowId rowWhere(const Database &db, const std::string &table, const std::string &column,
               const std::string &value)
{
    for (const auto &[id, text] : rowsBy(db, table, column)) {
        if (text == value)
            return id;
    }
    ADD_FAILURE() << table << " has no row whose " << column << " is " << value;
    return {};
}

// The lines of `lines` with each of `changes` (before, after) made once.
std::multiset<std::string> changed(std::multiset<std::string> lines,
                                   const std::vector<std::pair<std::string, std::string>> &changes)
{
    for (const auto &[from, to] : changes) {
        const auto found = lines.find(from);
        EXPECT_NE(found, lines.end()) << from;
        if (found == lines.end())
            continue;
        lines.erase(found);
        if (!to.empty())
            lines.insert(to);
    }
    return lines;
}

void expectSoundIndexes(const Database &db, const std::string &table)
{
    const TableDef def = db.table(table);
    const IndexCheck check = checkIndexes(db.file(), def);
    EXPECT_TRUE(check.problems.empty()) << table << ": " << check.problems.front();
    EXPECT_EQ(check.checked, physicalIndexes(def).size()) << table;
}

// The rows whose entry in the index `name` of `table` has the key of an ascending Null.
std::vector<RowId> nullEntries(const Database &db, const std::string &table,
                               const std::string &name)
{
    const TableDef def = db.table(table);
    const auto index = std::ranges::find(def.indexes, name, &IndexDef::name);
    EXPECT_NE(index, def.indexes.end()) << name;
    std::vector<RowId> rows;
    for (const IndexEntry &entry : readIndexEntries(db.file(), def, *index)) {
        if (entry.key == std::string(1, '\0'))
            rows.push_back(entry.row);
    }
    return rows;
}

bool sameRows(std::vector<RowId> a, std::vector<RowId> b)
{
    auto number = [](const RowId &row) { return uint64_t(row.page) << 16 | row.slot; };
    std::ranges::sort(a, {}, number);
    std::ranges::sort(b, {}, number);
    return std::ranges::equal(a, b, {}, number, number);
}

// Table1's rows refer to Table2's through otherfk1 and to Table3's through otherfk2. With both
// relationships set to cascade to Null, deleting Table2's row 1 sets otherfk1 of Table1's rows 1
// and 2 to Null, and deleting Table3's row 11 then sets their otherfk2 to Null too: mdb-export
// and mdb-count see exactly that, both indexes over the changed columns hold the rows under
// the Null key, every index of the three tables is sound, and only their pages changed.
TEST(CascadeNullTest, ReferencesOfRowsThatStayBecomeNull)
{
    for (const char *name : {"indexTestV1997.mdb", "indexTestV2010.accdb"}) {
        SCOPED_TRACE(name);
        testsupport::TempDir dir;
        const fs::path file = dir.path() / name;
        fs::copy_file(jettest::fixture(name), file);
        ASSERT_NO_FATAL_FAILURE(jettest::setDeleteRule(file, 2, "Table2"));
        ASSERT_NO_FATAL_FAILURE(jettest::setDeleteRule(file, 2, "Table3"));
        const std::vector<uint8_t> original = testsupport::fileContents(file);
        const auto table1 = jettest::exported(file, "Table1");
        const auto table2 = jettest::exported(file, "Table2");
        const auto table3 = jettest::exported(file, "Table3");
        RowId row1, row2;
        std::set<uint32_t> owned;
        {
            Database db(file.string());
            row1 = rowWhere(db, "Table1", "id", "1");
            row2 = rowWhere(db, "Table1", "id", "2");
            for (const char *table : {"Table1", "Table2", "Table3"})
                owned.insert(db.entry(table).definitionPage);
            const TableDef parent = db.table("Table2");
            const PageFile::Change change(db.file());
            const std::vector<TableDeletes> plan
                = planDeletes(db, "Table2", parent, {rowWhere(db, "Table2", "id", "1")});
            ASSERT_EQ(plan.size(), 2u);
            EXPECT_EQ(plan[0].rows.size(), 1u);
            EXPECT_TRUE(plan[0].nulls.empty());
            EXPECT_EQ(plan[1].name, "Table1");
            EXPECT_TRUE(plan[1].rows.empty());
            ASSERT_EQ(plan[1].nulls.size(), 2u);
            for (const RowNulls &nulls : plan[1].nulls)
                EXPECT_EQ(nulls.columns,
                          std::vector<size_t> {*plan[1].table.findColumn("otherfk1")});
            stageDeletes(db.file(), plan);
            db.file().commitStaged();
        }
        EXPECT_EQ(jettest::exported(file, "Table2"), changed(table2, {{"1,\"foo1\"", ""}}));
        const auto between = changed(table1,
                                     {{"1,1,11,\"baz11\",0", "1,,11,\"baz11\",0"},
                                      {"2,1,11,\"baz11-2\",0", "2,,11,\"baz11-2\",0"}});
        EXPECT_EQ(jettest::exported(file, "Table1"), between);
        EXPECT_EQ(jettest::capture("mdb-count '" + file.string() + "' Table1"), "4\n");
        EXPECT_EQ(jettest::capture("mdb-count '" + file.string() + "' Table2"), "2\n");
        {
            const Database db(file.string());
            expectSoundIndexes(db, "Table1");
            expectSoundIndexes(db, "Table2");
            EXPECT_TRUE(sameRows(nullEntries(db, "Table1", "Table2Table1"), {row1, row2}));
        }

        // The same rows again, through the other relationship: their entries move once more.
        {
            Database db(file.string());
            const PageFile::Change change(db.file());
            stageDeletes(db.file(),
                         planDeletes(db, "Table3", db.table("Table3"),
                                     {rowWhere(db, "Table3", "id", "11")}));
            db.file().commitStaged();
        }
        EXPECT_EQ(jettest::exported(file, "Table3"), changed(table3, {{"11,\"bar11\"", ""}}));
        EXPECT_EQ(jettest::exported(file, "Table1"),
                  changed(between,
                          {{"1,,11,\"baz11\",0", "1,,,\"baz11\",0"},
                           {"2,,11,\"baz11-2\",0", "2,,,\"baz11-2\",0"}}));
        const Database db(file.string());
        for (const char *table : {"Table1", "Table2", "Table3"})
            expectSoundIndexes(db, table);
        EXPECT_TRUE(sameRows(nullEntries(db, "Table1", "Table3Table1"), {row1, row2}));
        EXPECT_TRUE(sameRows(nullEntries(db, "Table1", "Table2Table1"), {row1, row2}));
        const std::vector<uint8_t> after = testsupport::fileContents(file);
        ASSERT_EQ(after.size(), original.size());
        for (size_t at = 0; at < after.size(); at += db.file().pageSize()) {
            if (std::equal(after.begin() + long(at),
                           after.begin() + long(at + db.file().pageSize()),
                           original.begin() + long(at)))
                continue;
            const uint8_t type = original[at];
            const uint32_t owner = Bytes(original).u32(at + 4);
            EXPECT_TRUE(owned.contains(uint32_t(at / db.file().pageSize()))
                        || ((type == 1 || type == 3 || type == 4) && owned.contains(owner)))
                << "page " << at / db.file().pageSize() << " changed";
        }
    }
}

// The delete tool deletes every row of both files in random order, each delete checked by
// mdb-export, mdb-count, our reader and index walk and the pages that changed; with both of
// Table1's relationships cascading to Null, the deletes from Table2 and Table3 set its rows'
// references to Null.
TEST(CascadeNullTest, TheDeleteToolAgreesOnEveryDelete)
{
    testsupport::TempDir dir;
    for (const char *name : {"indexTestV1997.mdb", "indexTestV2010.accdb"}) {
        const fs::path file = dir.path() / name;
        fs::copy_file(jettest::fixture(name), file);
        ASSERT_NO_FATAL_FAILURE(jettest::setDeleteRule(file, 2, "Table2"));
        ASSERT_NO_FATAL_FAILURE(jettest::setDeleteRule(file, 2, "Table3"));
    }
    for (const char *seed : {"1", "2", "3"}) {
        const std::string said = jettest::capture(std::string(TV_DELETE_FUZZ) + " --each --seed "
                                                  + seed + " '" + dir.path().string() + "'");
        EXPECT_NE(said.find("deletes: 22,"), std::string::npos) << said;
        EXPECT_EQ(said.find("rows set to Null with them: 0,"), std::string::npos) << said;
    }
}

// A delete whose references to set to Null cannot all be set is refused before anything is
// staged, naming the table and why, and the file stays byte-identical: here Table1's index of
// the relationship requires a value in otherfk1.
TEST(CascadeNullTest, AColumnThatMustHoldAValueRefusesTheDelete)
{
    for (const char *name : {"indexTestV1997.mdb", "indexTestV2010.accdb"}) {
        SCOPED_TRACE(name);
        testsupport::TempDir dir;
        const fs::path file = dir.path() / name;
        fs::copy_file(jettest::fixture(name), file);
        ASSERT_NO_FATAL_FAILURE(jettest::setDeleteRule(file, 2));
        ASSERT_NO_FATAL_FAILURE(jettest::addIndexFlag(file, "Table1", "Table2Table1", 0x08));
        const std::vector<uint8_t> before = testsupport::fileContents(file);
        {
            Database db(file.string());
            const PageFile::Change change(db.file());
            try {
                planDeletes(db, "Table2", db.table("Table2"), {rowWhere(db, "Table2", "id", "1")});
                ADD_FAILURE() << "the delete was planned";
            } catch (const JetError &error) {
                EXPECT_EQ(error.kind(), ErrorKind::Unsupported);
                EXPECT_STREQ(error.what(),
                             "It sets to Null references of rows of table 'Table1' as well "
                             "(relationship 'Table2Table1' with table 'Table2'), and that table "
                             "cannot be changed so: Column \"otherfk1\" cannot be set to Null: "
                             "the index \"Table2Table1\" requires a value.");
            }
            EXPECT_FALSE(db.file().hasStaged());
        }
        EXPECT_EQ(testsupport::fileContents(file), before);
    }
}

// binIdxTestV2010's Test has indexes over two variable-length binary columns, BinAsc ascending
// and BinDsc descending, whose leaves Access left with 46 bytes free. Setting BinAsc to Null in
// the nine rows last in its index moves their entries to the front of the first leaf, five bytes
// each; BinDsc's Nulls sort last, where the entries came from. The values after the emptied
// one keep theirs. A tenth row has no room left in that leaf: the whole change is refused,
// naming the table, the index and the page, and nothing is staged or written.
TEST(CascadeNullTest, VariableLengthValuesAndAFullLeaf)
{
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "binIdxTestV2010.accdb";
    fs::copy_file(jettest::fixture("binIdxTestV2010.accdb"), file);
    const auto before = jettest::exported(file, "Test");
    auto planFor = [](const Database &db, const std::string &column, size_t count) {
        const TableDef def = db.table("Test");
        const auto index = std::ranges::find(def.indexes, column + "Idx", &IndexDef::name);
        const std::vector<IndexEntry> entries = readIndexEntries(db.file(), def, *index);
        std::vector<RowNulls> nulls;
        for (size_t k = 0; k < count; ++k)
            nulls.push_back({entries[entries.size() - 1 - k].row, {*def.findColumn(column)}});
        return std::vector<TableDeletes> {{"Test", def, {}, nulls}};
    };
    std::vector<std::pair<std::string, std::string>> changes;
    std::vector<RowId> nulled;
    // Each changed row's stored bytes and its value, which it holds in both columns.
    std::vector<std::pair<std::string, std::string>> stored;
    auto bytesOf = [](const Database &db, RowId row) {
        Page page, moved;
        const Bytes bytes = data_page::rowData(db.file(), row.page, row.slot, page, moved);
        return std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    };
    auto count = [](const std::string &bytes, const std::string &value) {
        size_t found = 0;
        for (size_t at = bytes.find(value); at != std::string::npos; at = bytes.find(value, at + 1))
            ++found;
        return found;
    };
    {
        Database db(file.string());
        nulled = nullEntries(db, "Test", "BinAscIdx"); // rows Null from the start
        const auto ids = rowsBy(db, "Test", "ID");
        const auto ascending = rowsBy(db, "Test", "BinAsc");
        const auto descending = rowsBy(db, "Test", "BinDsc");
        const std::vector<TableDeletes> plan = planFor(db, "BinAsc", 9);
        for (const RowNulls &nulls : plan[0].nulls) {
            nulled.push_back(nulls.row);
            for (size_t r = 0; r < ids.size(); ++r) {
                if (ids[r].first.page != nulls.row.page || ids[r].first.slot != nulls.row.slot)
                    continue;
                changes.emplace_back(ids[r].second + ",\"" + ascending[r].second + "\",\""
                                         + descending[r].second + "\"",
                                     ids[r].second + ",,\"" + descending[r].second + "\"");
                ASSERT_EQ(ascending[r].second, descending[r].second);
                stored.emplace_back(bytesOf(db, nulls.row), ascending[r].second);
            }
        }
        stageDeletes(db.file(), plan);
        db.file().commitStaged();
    }
    ASSERT_EQ(changes.size(), 9u);
    EXPECT_EQ(jettest::exported(file, "Test"), changed(before, changes));
    {
        const Database db(file.string());
        expectSoundIndexes(db, "Test");
        EXPECT_TRUE(sameRows(nullEntries(db, "Test", "BinAscIdx"), nulled));
        // The row keeps its size and holds the value once, in BinDsc.
        for (size_t k = 0; k < stored.size(); ++k) {
            const std::string now = bytesOf(db, nulled[nulled.size() - stored.size() + k]);
            EXPECT_EQ(now.size(), stored[k].first.size()) << k;
            EXPECT_EQ(count(stored[k].first, stored[k].second), 2u) << k;
            EXPECT_EQ(count(now, stored[k].second), 1u) << k;
        }
    }

    const std::vector<uint8_t> full = testsupport::fileContents(file);
    {
        Database db(file.string());
        try {
            stageDeletes(db.file(), planFor(db, "BinAsc", 10));
            ADD_FAILURE() << "a tenth entry fitted";
        } catch (const JetError &error) {
            EXPECT_EQ(error.kind(), ErrorKind::Unsupported);
            EXPECT_STREQ(error.what(),
                         "The references of rows of table 'Test' cannot be set to Null: The index "
                         "\"BinAscIdx\" has no room for the new entry: its leaf page 82 is full, "
                         "and this driver does not split index pages.");
        }
        EXPECT_FALSE(db.file().hasStaged());
        db.file().commitStaged();
    }
    EXPECT_EQ(testsupport::fileContents(file), full);

    // Descending Nulls go last, into the leaf the entries leave.
    {
        Database db(file.string());
        stageDeletes(db.file(), planFor(db, "BinDsc", 30));
        db.file().commitStaged();
    }
    const Database db(file.string());
    expectSoundIndexes(db, "Test");
    EXPECT_EQ(jettest::capture("mdb-count '" + file.string() + "' Test"), "105\n");
}

// Inserting an entry into an index directly: into a leaf Access filled (one byte free) it is
// refused; as the new last entry under a node with no tail (what a removal leaves when a node
// keeps one child), it goes to the end of that child and the node's entry repeats it.
TEST(IndexInsertTest, FullLeavesRefuseAndNodeEntriesFollowANewLastEntry)
{
    {
        const Database db(jettest::fixture("testIndexCodesV1997.mdb").string());
        const TableDef def = db.table("Table1");
        const IndexPage leaf = loadIndexPage(db.file(), def, 51);
        ASSERT_EQ(leaf.freeSpace, 1);
        const auto index = std::ranges::find(def.indexes, "DataIndex", &IndexDef::name);
        ASSERT_EQ(index->rootPage, 50u);
        const IndexEntry &middle = leaf.entries[leaf.entries.size() / 2];
        try {
            insertIndexEntry(db.file(), def, *index, middle.key, {middle.row.page, 255});
            ADD_FAILURE() << "the entry fitted";
        } catch (const JetError &error) {
            EXPECT_EQ(error.kind(), ErrorKind::Unsupported);
            EXPECT_NE(std::string(error.what()).find("its leaf page 51 is full"), std::string::npos)
                << error.what();
        }
        // An entry it holds already is damage, not a refusal.
        EXPECT_THROW(
            try {
                insertIndexEntry(db.file(), def, *index, middle.key, middle.row);
            } catch (const JetError &error) {
                EXPECT_EQ(error.kind(), ErrorKind::Corrupt);
                throw;
            },
            JetError);
    }

    testsupport::TempDir dir;
    const fs::path file = dir.path() / "binIdxTestV2010.accdb";
    fs::copy_file(jettest::fixture("binIdxTestV2010.accdb"), file);
    Database db(file.string());
    const TableDef def = db.table("Test");
    const auto index = std::ranges::find(def.indexes, "BinAscIdx", &IndexDef::name);
    const IndexPage root = loadIndexPage(db.file(), def, index->rootPage);
    ASSERT_EQ(root.entries.size(), 1u);
    ASSERT_NE(root.tail, 0u);
    std::vector<IndexEntry> entries = readIndexEntries(db.file(), def, *index);
    const std::vector<IndexEntry> tail = loadIndexPage(db.file(), def, root.tail).entries;
    auto stage = [&](std::vector<PageImage> pages) {
        for (PageImage &page : pages)
            db.file().stage(page.number, std::move(page.bytes));
    };
    // The tail's entries and the first leaf's last three go; the root keeps its one child.
    const std::vector<IndexEntry> first
        = loadIndexPage(db.file(), def, root.entries[0].child).entries;
    std::vector<IndexEntry> gone = tail;
    gone.insert(gone.end(), first.end() - 3, first.end());
    for (const IndexEntry &entry : gone) {
        IndexRemoval removal = removeIndexEntry(db.file(), def, *index, entry.key, entry.row);
        stage(std::move(removal.pages));
    }
    ASSERT_EQ(loadIndexPage(db.file(), def, index->rootPage).tail, 0u);
    stage(insertIndexEntry(db.file(), def, *index, tail.front().key, tail.front().row));
    const IndexPage after = loadIndexPage(db.file(), def, index->rootPage);
    ASSERT_EQ(after.entries.size(), 1u);
    EXPECT_EQ(after.entries[0].key, tail.front().key);
    const std::vector<IndexEntry> read = readIndexEntries(db.file(), def, *index);
    std::vector<IndexEntry> expected(entries.begin(), entries.begin() + long(first.size() - 3));
    expected.push_back(tail.front());
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_TRUE(compareEntries(read[i], expected[i]) == 0) << i;
    db.file().dropStaged();
}

} // namespace
