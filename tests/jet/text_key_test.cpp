// The index keys of text values: built from the stored rows of real Access files, they must
// equal, byte for byte, the entries Access wrote in the files' indexes.

#include "jet_files.h"

#include "index_page.h"
#include "sort_order.h"
#include "table_reader.h"
#include "text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

namespace {

using namespace liteaccess::jet;

// What checking one index of text columns found.
struct IndexCheck {
    std::string name; // table.index
    SortOrder order = SortOrder::Unknown; // of its first column
    size_t rows = 0;
    size_t refused = 0; // rows with a value appendTextKey refused
    std::set<char16_t> beyondAscii; // the characters past U+007F its values hold
    std::vector<std::string> faults; // rows whose key differs from the stored entry
};

std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        out += digits[uint8_t(c) >> 4];
        out += digits[uint8_t(c) & 0x0f];
        out += ' ';
    }
    return out;
}

std::string rowName(RowId row)
{
    return std::to_string(row.page) + ":" + std::to_string(row.slot);
}

// Every leaf entry of the index whose root is `root`, by row: down the first children to the
// first leaf, then along the leaves.
std::map<std::pair<uint32_t, uint16_t>, std::string> storedKeys(const PageFile &file, uint32_t root)
{
    std::map<std::pair<uint32_t, uint16_t>, std::string> keys;
    Page buffer;
    uint32_t number = root;
    std::set<uint32_t> seen;
    while (number != 0 && seen.insert(number).second) {
        const IndexPage page = readIndexPage(file.format(), file.load(number, buffer), number);
        if (!page.leaf) {
            number = page.entries.empty() ? page.tail : page.entries.front().child;
            continue;
        }
        for (const IndexEntry &entry : page.entries)
            keys[{entry.row.page, entry.row.slot}] = entry.key;
        number = page.next;
    }
    return keys;
}

// The UTF-16 units of a stored Text value.
std::u16string storedText(const Format &format, const ColumnDef &column, Bytes data)
{
    std::u16string text;
    if (format.jet3)
        appendCodePageUnits(data.data(), data.size(), column.codePage, text);
    else
        appendJet4Units(data.data(), data.size(), text);
    return text;
}

// Checks each physical index of `table` whose columns are all Text.
std::vector<IndexCheck> checkTable(const Database &db, const std::string &tableName)
{
    const PageFile &file = db.file();
    const TableDef table = db.table(tableName);
    std::vector<IndexCheck> checks;
    std::set<uint32_t> physicalDone;
    for (const IndexDef &index : table.indexes) {
        bool allText = !index.columns.empty();
        for (const IndexColumn &column : index.columns)
            allText = allText && table.columns[column.column].kind == ColumnKind::Text;
        if (!allText || !physicalDone.insert(index.physical).second)
            continue;

        IndexCheck check;
        check.name = tableName + "." + index.name;
        check.order = table.columns[index.columns.front().column].sortOrder;
        const auto stored = storedKeys(file, index.rootPage);
        std::set<std::pair<uint32_t, uint16_t>> matched;

        TableReader reader(file, table);
        std::vector<StoredField> fields(table.columns.size());
        while (reader.nextStored(fields)) {
            ++check.rows;
            std::string key;
            bool refused = false;
            bool allNull = true;
            for (const IndexColumn &column : index.columns) {
                const ColumnDef &def = table.columns[column.column];
                const StoredField &field = fields[column.column];
                if (!field.present) {
                    key.push_back(char(column.ascending ? 0x00 : 0xff));
                    continue;
                }
                allNull = false;
                for (const char16_t unit : storedText(file.format(), def, field.data)) {
                    if (unit > 0x7f)
                        check.beyondAscii.insert(unit);
                }
                key.push_back(char(column.ascending ? 0x7f : 0x80));
                refused = refused
                    || !appendTextKey(def.sortOrder, storedText(file.format(), def, field.data),
                                      column.ascending, key);
            }
            const RowId row = reader.current();
            const auto found = stored.find({row.page, row.slot});
            if (refused) {
                ++check.refused;
                if (found != stored.end())
                    matched.insert(found->first);
                continue;
            }
            if (found == stored.end()) {
                if (!(allNull && index.ignoreNulls()))
                    check.faults.push_back("row " + rowName(row) + " has no entry");
                continue;
            }
            matched.insert(found->first);
            if (found->second != key)
                check.faults.push_back("row " + rowName(row) + ": built " + hex(key) + "\n stored "
                                       + hex(found->second));
        }
        for (const auto &[row, key] : stored) {
            if (matched.count(row) == 0)
                check.faults.push_back("entry for missing row " + rowName({row.first, row.second}));
        }
        checks.push_back(std::move(check));
    }
    return checks;
}

std::vector<IndexCheck> checkFile(const std::filesystem::path &path)
{
    const Database db(path.string());
    std::vector<IndexCheck> checks;
    for (const TableEntry &entry : db.allTables()) {
        if (entry.system)
            continue;
        for (IndexCheck &check : checkTable(db, entry.name))
            checks.push_back(std::move(check));
    }
    return checks;
}

// Every text index of the files here, in each sort order, gets the keys Access wrote: the
// Access 97 reference file with text over many characters (letters, accents, significant
// letters), a Jet 4 file in General Legacy (accents, ignored and unprintable characters, mode
// codes) and an ACE file in General (characters beyond the Basic Multilingual Plane).
TEST(TextKeys, EqualTheEntriesAccessWrote)
{
    struct Case {
        const char *file;
        SortOrder order;
        size_t indexes; // text indexes in the file
    };
    const Case cases[] = {
        {"testIndexCodesV1997.mdb", SortOrder::Access97, 36},
        {"testUnicodeCompV2003.mdb", SortOrder::GeneralLegacy, 1},
        {"testEmoticonsV2010.accdb", SortOrder::General, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<IndexCheck> checks = checkFile(jettest::fixture(c.file));
        EXPECT_EQ(checks.size(), c.indexes);
        for (const IndexCheck &check : checks) {
            SCOPED_TRACE(check.name);
            EXPECT_EQ(check.order, c.order);
            EXPECT_GT(check.rows, 0u);
            EXPECT_EQ(check.refused, 0u);
            for (const std::string &fault : check.faults)
                ADD_FAILURE() << fault;
        }
    }
}

// With TV_JET_KEY_SURVEY naming a folder, checks every Access file under it and prints how
// many text indexes matched, by sort order; a developer's measure of coverage.
TEST(TextKeys, Survey)
{
    const char *folder = std::getenv("TV_JET_KEY_SURVEY");
    if (folder == nullptr)
        GTEST_SKIP() << "TV_JET_KEY_SURVEY is not set";
    struct Tally {
        size_t indexes = 0, matching = 0, refusing = 0, faulty = 0, rows = 0, refusedRows = 0;
    };
    std::map<std::string, Tally> tallies;
    for (const auto &item : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string ext = item.path().extension().string();
        if (ext != ".mdb" && ext != ".accdb")
            continue;
        std::vector<IndexCheck> checks;
        try {
            checks = checkFile(item.path());
        } catch (const JetError &error) {
            std::printf("%s: %s\n", item.path().c_str(), error.what());
            continue;
        }
        for (const IndexCheck &check : checks) {
            std::printf("%s %s: %s, %zu rows, %zu refused, %zu faults, %zu characters past "
                        "U+007F\n",
                        item.path().filename().c_str(), check.name.c_str(),
                        sortOrderName(check.order).c_str(), check.rows, check.refused,
                        check.faults.size(), check.beyondAscii.size());
            Tally &tally = tallies[sortOrderName(check.order)];
            ++tally.indexes;
            tally.rows += check.rows;
            tally.refusedRows += check.refused;
            if (!check.faults.empty())
                ++tally.faulty;
            else if (check.refused > 0)
                ++tally.refusing;
            else
                ++tally.matching;
            for (const std::string &fault : check.faults)
                ADD_FAILURE() << item.path().filename() << " " << check.name << ": " << fault;
        }
    }
    for (const auto &[order, t] : tallies)
        std::printf("%s: %zu text indexes, %zu matching, %zu with refused rows, %zu faulty; "
                    "%zu rows, %zu refused\n",
                    order.c_str(), t.indexes, t.matching, t.refusing, t.faulty, t.rows,
                    t.refusedRows);
}

} // namespace
