// Damaged files: every fault gives a JetError with a clear message, never a crash or a hang.

#include "jet_files.h"

#include "jet/data_page.h"
#include "jet/usage_map.h"

#include <TestFiles.h>
#include <gtest/gtest.h>

#include <random>

using namespace liteaccess::jet;
using jettest::fixture;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every row of every user table, or the error that stopped the reading.
std::variant<std::vector<Rows>, JetError> readEverything(const std::string &path)
{
    try {
        const Database db(path);
        std::vector<Rows> tables;
        for (const TableEntry &entry : db.userTables())
            tables.push_back(jettest::readRows(db, entry.name));
        return tables;
    } catch (const JetError &error) {
        return error;
    }
}

// Writes `bytes` to a file in `dir` and returns what reading it gives.
std::variant<std::vector<Rows>, JetError> readBytes(const testsupport::TempDir &dir,
                                                    const std::vector<uint8_t> &bytes)
{
    const auto path = dir.path() / "damaged.accdb";
    jettest::writeAll(path, bytes);
    return readEverything(path.string());
}

std::string errorText(const std::variant<std::vector<Rows>, JetError> &result)
{
    return std::holds_alternative<JetError>(result) ? std::get<JetError>(result).what() : "";
}

// Where a table's definition and first data page sit in a file.
struct Layout {
    uint32_t pageSize;
    Format format;
    uint32_t definition;
    uint32_t dataPage;
};

Layout layoutOf(const std::string &file, const std::string &table)
{
    const Database db(fixture(file).string());
    const TableDef def = db.table(table);
    const std::vector<uint32_t> pages = usedPages(db.file(), def.ownedPages);
    for (const uint32_t page : pages) {
        const Page held = db.file().page(page);
        const Bytes bytes = held.bytes();
        if (bytes.u8(0) == 1 && bytes.u32(4) == def.page)
            return {db.file().pageSize(), db.file().format(), def.page, page};
    }
    ADD_FAILURE() << "no data page";
    return {};
}

void put16(std::vector<uint8_t> &bytes, size_t offset, uint16_t value)
{
    bytes[offset] = uint8_t(value);
    bytes[offset + 1] = uint8_t(value >> 8);
}

struct Damage {
    const char *what;
    const char *file;
    const char *table;
    std::function<void(std::vector<uint8_t> &, const Layout &)> apply;
    const char *words; // part of the expected message
};

TEST(DamageTest, EachFaultGivesAClearError)
{
    const Damage cases[] = {
        {"table definition page of the wrong type", "testV2010.accdb", "Table1",
         [](auto &b, const Layout &l) { b[size_t(l.definition) * l.pageSize] = 0x01; },
         "should hold a table definition"},
        {"table definition that continues into itself", "testV1997.mdb", "Table1",
         [](auto &b, const Layout &l) {
             put16(b, size_t(l.definition) * l.pageSize + 4, uint16_t(l.definition));
         },
         "loops back"},
        {"row offset past the page", "testV2010.accdb", "Table1",
         [](auto &b, const Layout &l) {
             put16(b, size_t(l.dataPage) * l.pageSize + l.format.dataRowTable, 0x1fff);
         },
         "outside the page's row area"},
        {"more rows than a page holds", "fixedNumericTestV2000.mdb", "test",
         [](auto &b, const Layout &l) {
             put16(b, size_t(l.dataPage) * l.pageSize + l.format.dataRowCount, 4000);
         },
         "more than fit on a page"},
        {"variable-length offset past the row", "testV2010.accdb", "Table1",
         [](auto &b, const Layout &l) {
             // Row 0 ends the page: a 2-byte null mask (9 columns), the count, then offsets.
             put16(b, size_t(l.dataPage + 1) * l.pageSize - 2 - 4, 0x7fff);
         },
         "damaged"},
        // A data page of the table whose owner or type no longer says so would hide its rows.
        {"data page owned by another table", "indexTestV1997.mdb", "Table1",
         [](auto &b, const Layout &l) { b[size_t(l.dataPage) * l.pageSize + 4] ^= 0x40; },
         "belongs to the table on page"},
        {"data page of another type", "testV2010.accdb", "Table1",
         [](auto &b, const Layout &l) { b[size_t(l.dataPage) * l.pageSize] = 0x04; },
         "is not a data page"},
    };
    testsupport::TempDir dir;
    for (const Damage &damage : cases) {
        std::vector<uint8_t> bytes = testsupport::fileContents(fixture(damage.file));
        damage.apply(bytes, layoutOf(damage.file, damage.table));
        const std::string message = errorText(readBytes(dir, bytes));
        EXPECT_NE(message.find(damage.words), std::string::npos)
            << damage.what << ": \"" << message << "\"";
    }
}

// Cutting a file at any page boundary loses nothing silently: either every row still reads
// (only unused pages went) or the reader says the file is truncated.
TEST(DamageTest, TruncatedFilesNeverLoseRowsSilently)
{
    testsupport::TempDir dir;
    for (const char *file : {"testV1997.mdb", "overflowTestV2000.mdb", "testV2010.accdb"}) {
        const std::vector<uint8_t> whole = testsupport::fileContents(fixture(file));
        const auto expected = readEverything(fixture(file).string());
        ASSERT_FALSE(std::holds_alternative<JetError>(expected)) << errorText(expected);
        const size_t pageSize = whole.size() % 4096 == 0 && whole[0x14] != 0 ? 4096 : 2048;
        for (size_t length = 0; length < whole.size(); length += pageSize * 3 + 17) {
            const auto result
                = readBytes(dir, std::vector<uint8_t>(whole.begin(), whole.begin() + long(length)));
            if (std::holds_alternative<JetError>(result)) {
                EXPECT_FALSE(errorText(result).empty());
            } else {
                EXPECT_EQ(std::get<0>(result), std::get<0>(expected))
                    << file << " cut at " << length;
            }
        }
    }
}

// A file cut short after it was opened (by another program) gives a clear error at the first
// page that is gone, for every table, and never a fault. Each row read before is whole.
TEST(DamageTest, FilesCutShortWhileOpenGiveAClearError)
{
    testsupport::TempDir dir;
    for (const char *file : {"testV1997.mdb", "test2V2003.mdb", "binIdxTestV2010.accdb"}) {
        const auto copy = dir.path() / file;
        std::filesystem::copy_file(fixture(file), copy);
        const Database db(copy.string());
        const size_t pageSize = db.file().pageSize();
        std::filesystem::resize_file(copy, 3 * pageSize + 100);
        for (const TableEntry &entry : db.userTables()) {
            try {
                jettest::readRows(db, entry.name);
                ADD_FAILURE() << file << ": " << entry.name << " read whole";
            } catch (const JetError &error) {
                EXPECT_EQ(error.kind(), ErrorKind::Corrupt);
                EXPECT_NE(std::string(error.what()).find("truncated"), std::string::npos)
                    << file << ": " << error.what();
            }
        }
    }
}

// Random damage to the pages after the header: reading ends in rows or in a JetError, never in
// a crash (the sanitizer build checks every access) or a hang.
TEST(DamageTest, RandomDamageNeverCrashes)
{
    testsupport::TempDir dir;
    std::mt19937 random(20261215);
    int errors = 0;
    for (const char *file : {"testV1997.mdb", "fixedNumericTestV2000.mdb", "overflowTestV2000.mdb",
                             "testV2010.accdb"}) {
        const std::vector<uint8_t> whole = testsupport::fileContents(fixture(file));
        const size_t headerEnd = whole[0x14] == 0 ? 2048 : 4096;
        for (int round = 0; round < 60; ++round) {
            std::vector<uint8_t> bytes = whole;
            std::uniform_int_distribution<size_t> position(headerEnd, bytes.size() - 1);
            for (int n = 0; n < 1 + round % 8; ++n)
                bytes[position(random)] = uint8_t(random());
            const auto result = readBytes(dir, bytes);
            if (std::holds_alternative<JetError>(result)) {
                EXPECT_FALSE(errorText(result).empty());
                ++errors;
            }
        }
    }
    EXPECT_GT(errors, 0); // the damage did reach what the reader checks
}

} // namespace
