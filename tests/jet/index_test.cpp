// Indexes: the entries Access wrote equal the keys rebuilt from the rows' stored bytes; entries
// taken out leave a sound index that MDBTools still reads; damaged index pages give an error.

#include "jet_files.h"

#include "jet/data_page.h"
#include "jet/index_check.h"
#include "jet/index_edit.h"
#include "jet/index_key.h"
#include "jet/index_tree.h"
#include "jet/table_reader.h"

#include <TestFiles.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>

using namespace liteaccess::jet;
using jettest::fixture;

namespace {

// What checkIndexes makes of every table of one file: the physical indexes it rebuilt and
// matched, those skipped for text keys, and the others skipped, as "table.index".
struct Coverage {
    size_t checked = 0;
    size_t textSkipped = 0;
    std::vector<std::string> otherSkipped;
    std::vector<std::string> problems;
};

Coverage coverage(const std::string &path)
{
    Coverage result;
    const Database db(path);
    for (const TableEntry &entry : db.allTables()) {
        const IndexCheck check = checkIndexes(db.file(), db.table(entry.name));
        result.checked += check.checked;
        for (const std::string &skipped : check.skipped) {
            if (skipped.find("text column") != std::string::npos)
                ++result.textSkipped;
            else
                result.otherSkipped.push_back(entry.name + "." + skipped);
        }
        for (const std::string &problem : check.problems)
            result.problems.push_back(entry.name + ": " + problem);
    }
    std::sort(result.otherSkipped.begin(), result.otherSkipped.end());
    return result;
}

std::string skipped(const std::string &index, const std::string &reason)
{
    return index + ": " + reason;
}

// Every index Access wrote in the test files holds exactly the keys built again from the rows,
// in order; the indexes that are skipped, and why, are listed so that losing one shows.
TEST(IndexCheckTest, StoredEntriesEqualKeysRebuiltFromRows)
{
    struct Case {
        const char *file;
        size_t checked;
        size_t textSkipped;
        std::vector<std::string> otherSkipped;
    };
    // The indexes over attachment and multi-value columns (MSysResources has one in every ACE
    // file) are checked too: their keys are the numbers the rows hold for those columns.
    const std::vector<Case> cases = {
        {"testV1997.mdb", 18, 0, {}},
        {"testIndexCodesV1997.mdb", 71, 0, {}},
        {"indexTestV1997.mdb", 17, 0, {}},
        {"compIndexTestV2000.mdb", 9, 0, {}},
        {"delColTestV2000.mdb", 10, 0, {}},
        {"delTestV2000.mdb", 11, 0, {}},
        {"fixedNumericTestV2000.mdb", 11, 0, {}},
        {"overflowTestV2000.mdb", 8, 0, {}},
        {"test2V2003.mdb", 17, 0, {}},
        {"testUnicodeCompV2003.mdb", 20, 0, {}},
        {"oldDatesV2007.accdb", 24, 0, {}},
        {"unsupportedFieldsTestV2007.accdb",
         27,
         0,
         {skipped("f_3A10F39A50E2459E86B84E69EA5F753E_UnknownComplex.IdxFKPrimaryScalar",
                  "Columns of type code 72 are not read by this driver.")}},
        {"binIdxTestV2010.accdb", 25, 0, {}},
        {"calcFieldTestV2010.accdb", 30, 0, {}},
        {"complexDataTestV2010.accdb", 38, 0, {}},
        {"testEmoticonsV2010.accdb", 24, 0, {}},
        {"testV2010.accdb", 33, 0, {}},
    };
    for (const Case &c : cases) {
        const Coverage found = coverage(fixture(c.file).string());
        EXPECT_EQ(found.problems, std::vector<std::string>()) << c.file;
        EXPECT_EQ(found.checked, c.checked) << c.file;
        EXPECT_EQ(found.textSkipped, c.textSkipped) << c.file;
        std::vector<std::string> expected = c.otherSkipped;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found.otherSkipped, expected) << c.file;
    }
}

// The same over a folder of Access files of one's own, named by TV_JET_INDEX_FILES; it prints
// how many indexes were checked and skipped.
TEST(IndexCheckTest, EveryFileOfAFolderNamedInTheEnvironment)
{
    const char *folder = std::getenv("TV_JET_INDEX_FILES");
    if (folder == nullptr)
        GTEST_SKIP() << "TV_JET_INDEX_FILES is not set";
    size_t files = 0, checked = 0, text = 0, other = 0;
    for (const auto &item : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string extension = item.path().extension().string();
        if (extension != ".mdb" && extension != ".accdb")
            continue;
        const Coverage found = coverage(item.path().string());
        EXPECT_EQ(found.problems, std::vector<std::string>()) << item.path();
        ++files;
        checked += found.checked;
        text += found.textSkipped;
        other += found.otherSkipped.size();
        for (const std::string &skip : found.otherSkipped)
            std::printf("%s: skipped %s\n", item.path().filename().c_str(), skip.c_str());
    }
    std::printf("%zu files: %zu indexes checked, %zu skipped for text keys, %zu for other "
                "reasons\n",
                files, checked, text, other);
}

// --- Taking entries out ---------------------------------------------------------------------

// Writes each page at its place in the file.
void applyPages(const std::filesystem::path &path, uint32_t pageSize,
                const std::vector<PageImage> &pages)
{
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    for (const PageImage &page : pages) {
        ASSERT_EQ(page.bytes.size(), pageSize);
        out.seekp(std::streamoff(page.number) * pageSize);
        out.write(reinterpret_cast<const char *>(page.bytes.data()),
                  std::streamsize(page.bytes.size()));
    }
    ASSERT_TRUE(out.good());
}

// The keys every physical index of `table` whose keys can be built holds for `row`, by index.
std::vector<std::pair<const IndexDef *, std::string>> keysOf(const PageFile &file,
                                                             const TableDef &table, RowId row)
{
    std::vector<std::pair<const IndexDef *, std::string>> keys;
    TableReader reader(file, table);
    std::vector<StoredField> fields(table.columns.size());
    while (reader.nextStored(fields)) {
        if (reader.current().page != row.page || reader.current().slot != row.slot)
            continue;
        for (const IndexDef *index : physicalIndexes(table)) {
            std::string key;
            if (indexKeyProblem(file.format(), table, *index).empty()
                && buildIndexKey(file.format(), table, *index, fields, key))
                keys.emplace_back(index, key);
        }
        return keys;
    }
    ADD_FAILURE() << "no live row " << row.slot << " on page " << row.page;
    return keys;
}

// Deletes a row as the driver's delete does: its entry from every index whose keys can be built,
// then the deleted mark on its slot and the table's row count one lower. Returns the index pages
// that emptied, which are left in the file unused.
std::vector<uint32_t> deleteRow(const std::filesystem::path &path, const std::string &tableName,
                                RowId row)
{
    std::vector<uint32_t> emptied;
    const Database db(path.string());
    const TableDef table = db.table(tableName);
    const Format &format = db.file().format();
    for (const auto &[index, key] : keysOf(db.file(), table, row)) {
        const IndexRemoval removal = removeIndexEntry(db.file(), table, *index, key, row);
        applyPages(path, format.pageSize, removal.pages);
        emptied.insert(emptied.end(), removal.emptied.begin(), removal.emptied.end());
    }

    PageImage data {row.page, {}};
    const Page dataPage = db.file().page(row.page);
    data.bytes.assign(dataPage.bytes().data(), dataPage.bytes().data() + format.pageSize);
    const size_t slot = format.dataRowTable + 2u * row.slot;
    data.bytes[slot + 1] |= uint8_t((data_page::deletedFlag | data_page::overflowFlag) >> 8);
    PageImage definition {table.page, {}};
    const Page tdefPage = db.file().page(table.page);
    const Bytes tdef = tdefPage.bytes();
    definition.bytes.assign(tdef.data(), tdef.data() + tdef.size());
    const uint32_t count = tdef.u32(format.tdefRowCount) - 1;
    for (size_t i = 0; i < 4; ++i)
        definition.bytes[format.tdefRowCount + i] = uint8_t(count >> (8 * i));
    applyPages(path, format.pageSize, {data, definition});
    return emptied;
}

// The leaf pages of an index in order: the root's children (a root leaf alone).
std::vector<IndexPage> leaves(const PageFile &file, const TableDef &table, const IndexDef &index)
{
    const IndexPage root = loadIndexPage(file, table, index.rootPage);
    if (root.leaf)
        return {root};
    std::vector<uint32_t> children;
    for (const IndexEntry &entry : root.entries)
        children.push_back(entry.child);
    if (root.tail != 0)
        children.push_back(root.tail);
    std::vector<IndexPage> result;
    for (const uint32_t child : children) {
        result.push_back(loadIndexPage(file, table, child));
        EXPECT_TRUE(result.back().leaf) << "the tests use indexes of two levels at most";
    }
    return result;
}

const IndexDef &indexNamed(const TableDef &table, const std::string &name)
{
    for (const IndexDef &index : table.indexes) {
        if (index.name == name)
            return index;
    }
    throw std::runtime_error("no index " + name);
}

size_t exportedLines(const std::filesystem::path &path, const std::string &table)
{
    const std::string text
        = jettest::capture("mdb-export -H '" + path.string() + "' '" + table + "' | wc -l");
    return std::stoul(text);
}

// Rows are deleted whose entries are the first, second and last of every leaf of one index, or
// all of a leaf's entries when it has two or fewer (the last changes the node above; the leaf
// that empties leaves the index). Afterwards every index whose keys can be built still holds
// exactly the live rows' keys in order, node entries still repeat their leaves' last entries,
// the leaves still link up in order, and mdb-export reads the remaining rows.
TEST(IndexRemoveTest, DeletedRowsLeaveSoundIndexes)
{
    struct Case {
        const char *file;
        const char *table;
        const char *index; // whose leaves choose the rows
        size_t leafCount;
        size_t emptiedLeaves;
    };
    const std::vector<Case> cases = {
        {"binIdxTestV2010.accdb", "Test", "BinAscIdx", 2, 0}, // binary, both directions
        {"binIdxTestV2010.accdb", "Test", "BinDscIdx", 2, 0},
        {"compIndexTestV2000.mdb", "Table1", "CD_AGENTE", 2, 1}, // Long, descending, Jet 4
        {"indexTestV1997.mdb", "Table1", "PrimaryKey", 1, 0}, // Jet 3, indexes shared by keys
        {"testIndexCodesV1997.mdb", "Table13_desc", "DataIndex", 1, 0}, // GUID
        {"testIndexCodesV1997.mdb", "Table6", "DataIndex", 1, 0}, // date
        {"testIndexCodesV1997.mdb", "Table8_desc", "DataIndex", 1, 0}, // currency
        {"testIndexCodesV1997.mdb", "Table5", "DataIndex", 1, 0}, // single
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.table + " " + c.index);
        testsupport::TempDir dir;
        const auto path = dir.path() / c.file;
        std::filesystem::copy_file(fixture(c.file), path);

        std::vector<RowId> rows;
        std::vector<std::vector<std::string>> expectedRows;
        size_t checkedBefore = 0;
        {
            const Database db(path.string());
            const TableDef table = db.table(c.table);
            const auto pages = leaves(db.file(), table, indexNamed(table, c.index));
            ASSERT_EQ(pages.size(), c.leafCount);
            for (const IndexPage &leaf : pages) {
                const auto &entries = leaf.entries;
                for (size_t i = 0; i < entries.size(); ++i) {
                    if (entries.size() <= 2 || i < 2 || i + 1 == entries.size())
                        rows.push_back(entries[i].row);
                }
            }
            checkedBefore = checkIndexes(db.file(), table).checked;
            ASSERT_GT(checkedBefore, 0u);
            // The rows that stay, in file order.
            std::vector<Value> cells(table.columns.size());
            TableReader reader(db.file(), table);
            while (reader.next(cells)) {
                const RowId at = reader.current();
                if (std::none_of(rows.begin(), rows.end(),
                                 [&](RowId r) { return r.page == at.page && r.slot == at.slot; })) {
                    expectedRows.emplace_back();
                    for (const Value &cell : cells)
                        expectedRows.back().push_back(jettest::cellText(cell));
                }
            }
        }
        size_t emptied = 0;
        for (const RowId row : rows)
            emptied += deleteRow(path, c.table, row).size();
        EXPECT_EQ(emptied, c.emptiedLeaves);

        const Database db(path.string());
        const TableDef table = db.table(c.table);
        const IndexCheck check = checkIndexes(db.file(), table);
        EXPECT_EQ(check.problems, std::vector<std::string>());
        EXPECT_EQ(check.checked, checkedBefore);
        EXPECT_EQ(leaves(db.file(), table, indexNamed(table, c.index)).size(),
                  c.leafCount - c.emptiedLeaves);
        EXPECT_EQ(jettest::readRows(db, c.table), expectedRows);
        EXPECT_EQ(exportedLines(path, c.table), expectedRows.size());
    }
}

// Every entry of a two-leaf index taken out in a scrambled order: after each, the index holds
// exactly the other entries, in order; the first leaf to empty leaves the node with the other
// as its only child, and when that empties too the root is an empty leaf. An entry that is not
// there is refused.
TEST(IndexRemoveTest, EntriesTakenOutUntilTheIndexIsEmpty)
{
    testsupport::TempDir dir;
    const auto path = dir.path() / "binIdxTestV2010.accdb";
    std::filesystem::copy_file(fixture("binIdxTestV2010.accdb"), path);
    std::vector<IndexEntry> remaining;
    std::vector<uint32_t> leafPages;
    {
        const Database db(path.string());
        const TableDef table = db.table("Test");
        const IndexDef &index = indexNamed(table, "BinDscIdx");
        remaining = readIndexEntries(db.file(), table, index);
        for (const IndexPage &leaf : leaves(db.file(), table, index))
            leafPages.push_back(leaf.number);
        ASSERT_EQ(leafPages.size(), 2u);
    }
    std::vector<IndexEntry> order = remaining;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<uint32_t> emptied;
    for (const IndexEntry &entry : order) {
        {
            const Database db(path.string());
            const TableDef table = db.table("Test");
            const IndexRemoval removal = removeIndexEntry(
                db.file(), table, indexNamed(table, "BinDscIdx"), entry.key, entry.row);
            applyPages(path, db.file().pageSize(), removal.pages);
            emptied.insert(emptied.end(), removal.emptied.begin(), removal.emptied.end());
        }
        remaining.erase(std::find_if(remaining.begin(), remaining.end(), [&](const IndexEntry &e) {
            return compareEntries(e, entry) == 0;
        }));
        const Database db(path.string());
        const TableDef table = db.table("Test");
        const IndexDef &index = indexNamed(table, "BinDscIdx");
        const auto now = readIndexEntries(db.file(), table, index);
        ASSERT_EQ(now.size(), remaining.size());
        ASSERT_TRUE(std::equal(now.begin(), now.end(), remaining.begin(),
                               [](auto &a, auto &b) { return compareEntries(a, b) == 0; }));
        if (emptied.size() == 1 && !remaining.empty()) {
            const IndexPage root = loadIndexPage(db.file(), table, index.rootPage);
            EXPECT_FALSE(root.leaf);
            EXPECT_EQ(root.tail, 0u);
            ASSERT_EQ(root.entries.size(), 1u);
            EXPECT_NE(root.entries[0].child, emptied[0]);
        }
        try {
            removeIndexEntry(db.file(), table, index, entry.key, entry.row);
            ADD_FAILURE() << "an entry that is not there was removed";
        } catch (const JetError &error) {
            EXPECT_EQ(error.kind(), ErrorKind::Corrupt);
        }
    }
    std::sort(emptied.begin(), emptied.end());
    std::sort(leafPages.begin(), leafPages.end());
    EXPECT_EQ(emptied, leafPages);
    const Database db(path.string());
    const TableDef table = db.table("Test");
    const IndexPage root = loadIndexPage(db.file(), table, indexNamed(table, "BinDscIdx").rootPage);
    EXPECT_TRUE(root.leaf);
    EXPECT_TRUE(root.entries.empty());
    EXPECT_EQ(root.freeSpace,
              db.file().pageSize() - db.file().format().indexEntryMask
                  - db.file().format().indexEntryMaskSize);
}

// --- Damaged index pages --------------------------------------------------------------------

TEST(IndexDamageTest, DamagedPagesGiveAnErrorNotACrash)
{
    const auto original = testsupport::fileContents(fixture("binIdxTestV2010.accdb"));
    uint32_t root = 0;
    uint32_t leaf = 0;
    IndexEntry some;
    {
        const Database db(fixture("binIdxTestV2010.accdb").string());
        const TableDef table = db.table("Test");
        const IndexDef &index = indexNamed(table, "BinAscIdx");
        const IndexPage page = loadIndexPage(db.file(), table, index.rootPage);
        ASSERT_FALSE(page.leaf);
        root = page.number;
        leaf = page.entries.at(0).child;
        some = readIndexEntries(db.file(), table, index).at(3);
    }
    const size_t pageSize = 4096;
    const Format format = Format::forVersion(Version::Ace14);
    auto at = [&](std::vector<uint8_t> &bytes, uint32_t page, size_t offset) -> uint8_t & {
        return bytes[page * pageSize + offset];
    };
    struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> damage;
    };
    const std::vector<Case> cases = {
        {"an entry ending past the page",
         [&](auto &b) {
             at(b, leaf, format.indexEntryMask + format.indexEntryMaskSize - 1) = 0x80;
         }},
        {"free space that disagrees", [&](auto &b) { at(b, leaf, 2) ^= 0x10; }},
        {"a prefix longer than the first entry",
         [&](auto &b) { at(b, leaf, format.indexPrefixLength + 1) = 0x7f; }},
        {"an empty bitmap on a node",
         [&](auto &b) {
             std::fill_n(&at(b, root, format.indexEntryMask), format.indexEntryMaskSize, 0);
             at(b, root, 2) = 0;
             at(b, root, 3) = 0;
         }},
        {"a node whose child is itself",
         [&](auto &b) {
             // The child page is the last four bytes (big-endian) of the node's only entry.
             const size_t end = pageSize - (at(b, root, 2) | at(b, root, 3) << 8);
             at(b, root, end - 2) = uint8_t(root >> 8);
             at(b, root, end - 1) = uint8_t(root);
         }},
        {"a tail loop",
         [&](auto &b) {
             for (size_t i = 0; i < 4; ++i)
                 at(b, root, format.indexTailPage + i) = uint8_t(root >> (8 * i));
         }},
        {"a leaf linking back wrongly", [&](auto &b) { at(b, leaf, format.indexPrevPage) = 7; }},
        {"a leaf of another table", [&](auto &b) { at(b, leaf, 4) ^= 0x01; }},
        {"a data page for a leaf", [&](auto &b) { at(b, leaf, 0) = 0x01; }},
    };
    testsupport::TempDir dir;
    const auto path = dir.path() / "damaged.accdb";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = original;
        c.damage(bytes);
        jettest::writeAll(path, bytes);
        const Database db(path.string());
        const TableDef table = db.table("Test");
        const IndexDef &index = indexNamed(table, "BinAscIdx");
        try {
            readIndexEntries(db.file(), table, index);
            ADD_FAILURE() << "no error";
        } catch (const JetError &error) {
            EXPECT_EQ(error.kind(), ErrorKind::Corrupt) << error.what();
        }
        EXPECT_FALSE(checkIndexes(db.file(), table).problems.empty());
    }

    // Random bytes over the node and a leaf: whatever comes out, no crash or hang.
    std::mt19937 random(20261215);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = original;
        for (int k = 0; k < 8; ++k) {
            const uint32_t page = random() % 2 == 0 ? root : leaf;
            at(bytes, page, random() % pageSize) = uint8_t(random());
        }
        jettest::writeAll(path, bytes);
        const Database db(path.string());
        const TableDef table = db.table("Test");
        const IndexDef &index = indexNamed(table, "BinAscIdx");
        try {
            readIndexEntries(db.file(), table, index);
            removeIndexEntry(db.file(), table, index, some.key, some.row);
        } catch (const JetError &) { }
        checkIndexes(db.file(), table);
    }
}

} // namespace
