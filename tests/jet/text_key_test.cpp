// The index keys of text values: built from the stored rows of real Access files, they must
// equal, byte for byte, the entries Access wrote in the files' indexes.

#include "jet_files.h"

#include "jet/index_key.h"
#include "jet/index_tree.h"
#include "jet/sort_order.h"
#include "jet/table_reader.h"
#include "jet/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

namespace {

using namespace liteaccess::jet;

// What checking one index of text columns found.
struct TextIndexCheck {
    std::string name; // table.index
    SortOrder order = SortOrder::Unknown; // of its first column
    size_t rows = 0;
    std::string problem; // why its keys cannot be built at all; empty when they can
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

// Checks each physical index of `table` that has a Text column, row by row: the key built from
// the row's stored bytes against the entry the index holds for that row.
std::vector<TextIndexCheck> checkTable(const Database &db, const std::string &tableName)
{
    const PageFile &file = db.file();
    const Format &format = file.format();
    const TableDef table = db.table(tableName);
    std::vector<TextIndexCheck> checks;
    for (const IndexDef *index : physicalIndexes(table)) {
        const IndexColumn *firstText = nullptr;
        for (const IndexColumn &column : index->columns) {
            if (table.columns[column.column].kind == ColumnKind::Text && firstText == nullptr)
                firstText = &column;
        }
        if (firstText == nullptr)
            continue;
        TextIndexCheck check;
        check.name = tableName + "." + index->name;
        check.order = table.columns[firstText->column].sortOrder;
        check.problem = indexKeyProblem(format, table, *index);
        if (!check.problem.empty()) {
            checks.push_back(std::move(check));
            continue;
        }
        std::map<std::pair<uint32_t, uint16_t>, std::string> stored;
        for (const IndexEntry &entry : readIndexEntries(file, table, *index))
            stored[{entry.row.page, entry.row.slot}] = entry.key;

        TableReader reader(file, table);
        std::vector<StoredField> fields(table.columns.size());
        std::string key;
        while (reader.nextStored(fields)) {
            ++check.rows;
            for (const IndexColumn &column : index->columns) {
                const ColumnDef &def = table.columns[column.column];
                if (def.kind != ColumnKind::Text || !fields[column.column].present)
                    continue;
                const Bytes data = fields[column.column].data;
                std::u16string text;
                appendStoredUnits(format, def.codePage, data.data(), data.size(), text);
                for (const char16_t unit : text) {
                    if (unit > 0x7f)
                        check.beyondAscii.insert(unit);
                }
            }
            const RowId row = reader.current();
            const auto found = stored.find({row.page, row.slot});
            bool hasEntry = false;
            try {
                hasEntry = buildIndexKey(format, table, *index, fields, key);
            } catch (const JetError &) {
                ++check.refused;
                if (found != stored.end())
                    stored.erase(found);
                continue;
            }
            if (!hasEntry) {
                if (found != stored.end())
                    check.faults.push_back("row " + rowName(row) + " should have no entry");
            } else if (found == stored.end()) {
                check.faults.push_back("row " + rowName(row) + " has no entry");
            } else if (found->second != key) {
                check.faults.push_back("row " + rowName(row) + ": built " + hex(key) + "\n stored "
                                       + hex(found->second));
            }
            if (found != stored.end())
                stored.erase(found);
        }
        for (const auto &[row, entryKey] : stored)
            check.faults.push_back("entry for missing row " + rowName({row.first, row.second}));
        checks.push_back(std::move(check));
    }
    return checks;
}

std::vector<TextIndexCheck> checkFile(const std::filesystem::path &path)
{
    const Database db(path.string());
    std::vector<TextIndexCheck> checks;
    for (const TableEntry &entry : db.allTables()) {
        for (TextIndexCheck &check : checkTable(db, entry.name))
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
        size_t indexes; // indexes with a text column, system tables' included
        size_t rows; // the rows of their tables, once per index
        size_t beyondAscii; // distinct characters past U+007F in the indexed values
    };
    const Case cases[] = {
        {"testIndexCodesV1997.mdb", SortOrder::Access97, 47, 2846, 128},
        {"testUnicodeCompV2003.mdb", SortOrder::GeneralLegacy, 7, 64, 152},
        {"testEmoticonsV2010.accdb", SortOrder::General, 7, 139, 81},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<TextIndexCheck> checks = checkFile(jettest::fixture(c.file));
        size_t rows = 0;
        std::set<char16_t> beyondAscii;
        for (const TextIndexCheck &check : checks) {
            SCOPED_TRACE(check.name);
            EXPECT_EQ(check.order, c.order);
            EXPECT_EQ(check.problem, "");
            EXPECT_EQ(check.refused, 0u);
            for (const std::string &fault : check.faults)
                ADD_FAILURE() << fault;
            rows += check.rows;
            beyondAscii.insert(check.beyondAscii.begin(), check.beyondAscii.end());
        }
        EXPECT_EQ(checks.size(), c.indexes);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(beyondAscii.size(), c.beyondAscii);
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
        size_t indexes = 0, matching = 0, refusing = 0, faulty = 0, skipped = 0, rows = 0,
               refusedRows = 0;
    };
    std::map<std::string, Tally> tallies;
    for (const auto &item : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string ext = item.path().extension().string();
        if (ext != ".mdb" && ext != ".accdb")
            continue;
        std::vector<TextIndexCheck> checks;
        try {
            checks = checkFile(item.path());
        } catch (const JetError &error) {
            std::printf("%s: %s\n", item.path().c_str(), error.what());
            continue;
        }
        for (const TextIndexCheck &check : checks) {
            std::printf("%s %s: %s, %zu rows, %zu refused, %zu faults, %zu characters past "
                        "U+007F%s%s\n",
                        item.path().filename().c_str(), check.name.c_str(),
                        sortOrderName(check.order).c_str(), check.rows, check.refused,
                        check.faults.size(), check.beyondAscii.size(),
                        check.problem.empty() ? "" : "; not built: ", check.problem.c_str());
            Tally &tally = tallies[sortOrderName(check.order)];
            ++tally.indexes;
            if (!check.problem.empty()) {
                ++tally.skipped;
                continue;
            }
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
        std::printf("%s: %zu indexes with text, %zu matching, %zu with refused rows, %zu faulty, "
                    "%zu not built; %zu rows, %zu refused\n",
                    order.c_str(), t.indexes, t.matching, t.refusing, t.faulty, t.skipped, t.rows,
                    t.refusedRows);
}

} // namespace
