/*
 * Turns table contents into text that tests can compare, and patches stored values inside Access
 * files byte by byte. Reading goes through TableReader and cellText, or through mdb-export for an
 * independent answer. The patching functions load a whole file into a byte vector, open a Database
 * to learn where a value lies, turn page number and place in the page into a file offset, change
 * the vector and save it with writeAll. An ASSERT that fails in them returns before their
 * writeAll, so that call saves nothing.
 */
#include "jet_files.h"

#include "TestFiles.h"
#include "jet/data_page.h"
#include "jet/index_key.h"
#include "jet/index_tree.h"
#include "jet/table_reader.h"
#include "jet/usage_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/wait.h>

namespace jettest {

using namespace liteaccess::jet;

std::filesystem::path fixture(const std::string &name)
{
    return std::filesystem::path(TV_JET_FILES) / name;
}

// Truncating matters when the file already exists: a shorter image would otherwise keep the old
// tail.
void writeAll(const std::filesystem::path &file, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::string capture(const std::string &command)
{
    std::string output;
    FILE *pipe = ::popen(command.c_str(), "r");
    // ASSERT macros need a function that returns void, so failures here are recorded with
    // ADD_FAILURE and EXPECT, and the caller still gets whatever output there is.
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    size_t n;
    // Reads to the end of the pipe before pclose, so that the command can finish writing and its
    // exit status is its own.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return output;
}

// A multiset makes the comparison independent of row order while duplicate rows still count.
std::multiset<std::string> exported(const std::filesystem::path &file, const std::string &table)
{
    const std::string text = capture("mdb-export '" + file.string() + "' '" + table + "'");
    std::multiset<std::string> lines;
    size_t start = 0;
    // Each line ends at its newline, which is dropped: "a\nb\n" gives "a" and "b". Text after the
    // last newline would not be counted as a line.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.insert(text.substr(start, end - start));
    return lines;
}

std::string cellText(const Value &cell)
{
    static const char hex[] = "0123456789ABCDEF";
    switch (cell.type) {
    // A visible marker keeps Null apart from an empty text, which gives an empty string.
    case ValueType::Null:
        return "<NULL>";
    case ValueType::Boolean:
    case ValueType::Integer:
        return std::to_string(cell.integer);
    case ValueType::Currency:
        return currencyText(cell.integer);
    case ValueType::Real: {
        char buffer[64];
        // Seventeen significant digits are enough to tell any two doubles apart; 0.1 prints as
        // 0.10000000000000001.
        std::snprintf(buffer, sizeof buffer, "%.17g", cell.real);
        return buffer;
    }
    case ValueType::DateTime:
        return dateTimeText(cell.dateTime);
    case ValueType::InvalidDate: {
        char buffer[64];
        // The raw number is kept, so two different invalid dates still compare as different.
        std::snprintf(buffer, sizeof buffer, "<INVALID DATE %.17g>", cell.real);
        return buffer;
    }
    case ValueType::Guid:
        return guidText(cell.guid);
    case ValueType::Decimal:
        return decimalText(cell.decimal);
    case ValueType::Text:
        return cell.bytes;
    case ValueType::Binary: {
        std::string text;
        for (const char byte : cell.bytes) {
            // The cast comes before the shift because char may be signed, and a negative value
            // would index outside the digits. Byte 0xAF gives A, then F.
            text.push_back(hex[static_cast<uint8_t>(byte) >> 4]);
            text.push_back(hex[static_cast<uint8_t>(byte) & 0x0f]);
        }
        return text;
    }
    }
    return {};
}

std::vector<std::vector<std::string>> readRows(const Database &db, const std::string &table)
{
    const TableDef def = db.table(table);
    // One buffer with a cell for each column serves all rows; cellText returns its own strings, so
    // the next row can overwrite it.
    std::vector<Value> cells(def.columns.size());
    TableReader reader(db.file(), def);
    std::vector<std::vector<std::string>> rows;
    while (reader.next(cells)) {
        std::vector<std::string> row;
        for (const Value &cell : cells)
            row.push_back(cellText(cell));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Walks the table's data pages, counting live rows until it reaches the wanted one, then
// overwrites the column's bytes in an image of the fixture. The fixture itself is read and never
// written.
void writeWithStoredBytes(const std::filesystem::path &copy, const std::string &name,
                          const std::string &table, const std::string &column, size_t row,
                          const void *value, size_t size)
{
    std::vector<uint8_t> bytes = testsupport::fileContents(fixture(name));
    const Database db(fixture(name).string());
    const TableDef def = db.table(table);
    const ColumnDef &target = def.columns.at(def.findColumn(column).value());
    // A fixed-size column lies at the same offset in each row, which is what the sum below relies
    // on.
    ASSERT_TRUE(target.fixed());
    const Format &format = db.file().format();
    // Counts across pages, so it must not restart with each page.
    size_t live = 0;
    for (const uint32_t number : usedPages(db.file(), def.ownedPages)) {
        const Page held = db.file().page(number);
        // Takes data pages (type 1) that name this table's definition page as their owner.
        const Bytes page = held.bytes();
        if (page.u8(0) != 1 || page.u32(4) != def.page)
            continue;
        for (uint16_t slot = 0; slot < data_page::rowCount(format, page); ++slot) {
            if (data_page::slotWord(format, page, slot)
                & (data_page::deletedFlag | data_page::overflowFlag))
                continue; // deleted or moved
            // For row 2, the live rows counted 0 and 1 are passed over and the third is taken.
            if (live++ != row)
                continue;
            const Bytes stored = data_page::row(format, page, slot);
            // File offset of the value: start of the page, start of the row in it, the column
            // count that leads the row, then the column's fixed offset. With 4096-byte pages, page
            // 5, a row at 4000, a 2-byte count and offset 4, that is 20480 + 4000 + 2 + 4 = 24486.
            const size_t at = size_t(number) * page.size() + size_t(stored.data() - page.data())
                + format.rowCountSize + target.fixedOffset;
            // A larger value would run into the bytes after the column.
            ASSERT_LE(size, size_t(target.length));
            std::memcpy(bytes.data() + at, value, size);
            writeAll(copy, bytes);
            return;
        }
    }
    FAIL() << table << " has no row " << row;
}

namespace {

// Where row `row` (0-based, file order) of `table` is, and the keys it has in `indexes`.
struct RowKeys {
    // The page and slot that index entries use to point at the row.
    RowId id;
    // Parallel to the list of indexes passed to rowKeys: keys[k] belongs to indexes[k].
    std::vector<std::string> keys;
};

RowKeys rowKeys(const Database &db, const TableDef &def,
                const std::vector<const IndexDef *> &indexes, size_t row)
{
    std::vector<StoredField> fields(def.columns.size());
    TableReader reader(db.file(), def);
    RowKeys out;
    // Reads row + 1 rows, so that `fields` and reader.current() both describe the wanted row when
    // the loop ends.
    for (size_t live = 0; live <= row; ++live) {
        if (!reader.nextStored(fields)) {
            ADD_FAILURE() << "the table has no row " << row;
            return out;
        }
    }
    out.id = reader.current();
    for (const IndexDef *index : indexes) {
        std::string key;
        buildIndexKey(db.file().format(), def, *index, fields, key);
        out.keys.push_back(key);
    }
    return out;
}

} // namespace

// Computes the row's keys before and after the change, then swaps old for new in the index pages.
// Entries are replaced where they stand and not sorted again, which is why the new value must keep
// their order.
void writeWithIndexedDouble(const std::filesystem::path &copy, const std::string &name,
                            const std::string &table, const std::string &column, size_t row,
                            double value)
{
    const Database original(fixture(name).string());
    const TableDef def = original.table(table);
    const size_t target = def.findColumn(column).value();
    std::vector<const IndexDef *> indexes;
    // An index that does not cover the column keeps its keys, so it is left out.
    for (const IndexDef *index : physicalIndexes(def)) {
        if (std::any_of(index->columns.begin(), index->columns.end(),
                        [&](const IndexColumn &c) { return c.column == target; }))
            indexes.push_back(index);
    }
    // Must come from the fixture, since the old keys are what finds the entries later.
    const RowKeys before = rowKeys(original, def, indexes, row);
    ASSERT_NO_FATAL_FAILURE(writeWithStoredDouble(copy, name, table, column, row, value));
    // Read after the value was replaced, so the index changes are added to a file that already
    // holds the new row.
    std::vector<uint8_t> bytes = testsupport::fileContents(copy);
    {
        // The block ends this Database's life before writeAll truncates the file it has open.
        const Database changed(copy.string());
        const RowKeys after = rowKeys(changed, def, indexes, row);

        // Every index page of the table that holds one of the row's old entries (a leaf, and the
        // nodes above it that repeat its last entry) gets the new key instead.
        const PageFile &file = changed.file();
        // Goes through the whole file, because index pages are recognised by their type byte and
        // the table they name, not by a list of pages.
        for (uint32_t number = 0; number < file.pageCount(); ++number) {
            const Page held = file.page(number);
            const Bytes page = held.bytes();
            if ((page.u8(0) != 0x03 && page.u8(0) != 0x04) || page.u32(4) != def.page)
                continue;
            IndexPage index = readIndexPage(file.format(), page, number);
            bool found = false;
            for (IndexEntry &entry : index.entries) {
                for (size_t k = 0; k < indexes.size(); ++k) {
                    // Row and key must both match: the page does not say here which index it
                    // belongs to, and another index of the table may point at the same row under a
                    // different key.
                    if (entry.row.page == before.id.page && entry.row.slot == before.id.slot
                        && entry.key == before.keys[k]) {
                        entry.key = after.keys[k];
                        found = true;
                    }
                }
            }
            if (!found)
                continue;
            // The entries may share less with the first one now.
            const std::string first = index.entries.front().bytes(index.leaf);
            for (const IndexEntry &entry : index.entries) {
                const std::string other = entry.bytes(index.leaf);
                const auto shared
                    = std::mismatch(first.begin(), first.end(), other.begin(), other.end());
                // The shared length can shrink but never grows. If it was 3 and a new entry agrees
                // with the first in 2 bytes, it becomes 2; a longer prefix would give that entry
                // bytes that are not its own.
                index.prefixLength = std::min<uint16_t>(
                    index.prefixLength, static_cast<uint16_t>(shared.first - first.begin()));
            }
            const std::vector<uint8_t> written
                = writeIndexPage(file.format(), index, std::span(page.data(), page.size()));
            std::copy(written.begin(), written.end(),
                      bytes.begin() + std::ptrdiff_t(size_t(number) * file.pageSize()));
        }
    }
    writeAll(copy, bytes);
}

void makePrimaryKey(const std::filesystem::path &copy, const std::string &table,
                    const std::string &index)
{
    std::vector<uint8_t> bytes = testsupport::fileContents(copy);
    {
        const Database db(copy.string());
        const TableDef def = db.table(table);
        const Page held = db.file().page(def.page);
        const Bytes page = held.bytes();
        // A logical index's entry in the table definition starts with its number and its physical
        // index's, each in 32 bits; its related table's kind, index and page follow, and its type
        // is the byte 19 bytes in.
        auto typeOffset = [&](const IndexDef &logical) {
            // Tries each byte position, comparing six fields that the parsed definition already
            // knows. The count proves that the match is unique, since a chance match would send
            // the write elsewhere.
            size_t found = 0, count = 0;
            for (size_t at = 0; at + 20 <= page.size(); ++at) {
                if (page.u32(at) == logical.number && page.u32(at + 4) == logical.physical
                    && page.u8(at + 8) == logical.relatedTableType
                    && page.u32(at + 9) == logical.relatedIndex
                    && page.u32(at + 13) == logical.relatedTablePage
                    && page.u8(at + 19) == logical.indexType) {
                    found = at + 19;
                    ++count;
                }
            }
            EXPECT_EQ(count, 1u) << "the entry of index " << logical.name;
            // An entry at 300 in page 7 of a file with 4096-byte pages has its type at 28672 + 319
            // = 28991.
            return size_t(def.page) * db.file().pageSize() + found;
        };
        bool named = false;
        for (const IndexDef &logical : def.indexes) {
            // The name is tested first, so an index that already is the primary key keeps type 1.
            // The search reads the Database's page, not `bytes`, so types changed earlier in the
            // loop do not disturb it.
            if (logical.name == index) {
                bytes[typeOffset(logical)] = 1;
                named = true;
            } else if (logical.primaryKey()) {
                bytes[typeOffset(logical)] = 0;
            }
        }
        EXPECT_TRUE(named) << table << " has no index " << index;
    }
    writeAll(copy, bytes);
}

void addIndexFlag(const std::filesystem::path &file, const std::string &table,
                  const std::string &name, uint8_t flag)
{
    std::vector<uint8_t> bytes = testsupport::fileContents(file);
    const Database db(file.string());
    const TableDef def = db.table(table);
    const Format &format = db.file().format();
    const auto index = std::ranges::find(def.indexes, name, &IndexDef::name);
    ASSERT_NE(index, def.indexes.end());
    // The physical index's root page, then (after a lead in later formats) its flags.
    std::vector<uint8_t> root;
    // Lowest byte first, as the file stores it: root page 0x1234 becomes 34 12 00 00.
    for (int i = 0; i < 4; ++i)
        root.push_back(uint8_t(index->rootPage >> (8 * i)));
    const auto page = bytes.begin() + long(def.page) * format.pageSize;
    const auto end = page + format.pageSize;
    const auto found = std::search(page, end, root.begin(), root.end());
    ASSERT_NE(found, end);
    // A second occurrence of the same four bytes would leave it open which one is the index's.
    ASSERT_EQ(std::search(found + 1, end, root.begin(), root.end()), end);
    const auto flags = found + 4 + format.realIndexFlagsLead;
    // Checks the computed place against the parsed flags before anything is changed there.
    ASSERT_EQ(*flags, index->flags);
    *flags |= flag;
    writeAll(file, bytes);
}

void setDeleteRule(const std::filesystem::path &file, uint8_t rule, const std::string &parent)
{
    std::vector<uint8_t> bytes = testsupport::fileContents(file);
    const Database db(file.string());
    const uint32_t pageSize = db.file().pageSize();
    int halves = 0;
    // Each table holds one half of the relationship, so each is visited with the other as its
    // counterpart.
    for (const std::string &name : {std::string("Table1"), parent}) {
        const TableDef def = db.table(name);
        const uint32_t other = db.entry(name == "Table1" ? parent : "Table1").definitionPage;
        for (const IndexDef &index : def.indexes) {
            if (!index.foreignKey() || index.relatedTablePage != other)
                continue;
            // The half's other table, then what it does on updates and on deletes.
            std::vector<uint8_t> pattern {index.relatedTableType};
            for (const uint32_t value : {index.relatedIndex, index.relatedTablePage}) {
                for (int i = 0; i < 4; ++i)
                    pattern.push_back(uint8_t(value >> (8 * i)));
            }
            const auto page = bytes.begin() + long(def.page) * pageSize;
            const auto found = std::search(page, page + pageSize, pattern.begin(), pattern.end());
            ASSERT_NE(found, page + pageSize) << name;
            ASSERT_EQ(std::search(found + 1, page + pageSize, pattern.begin(), pattern.end()),
                      page + pageSize)
                << name;
            // Index 9 is the update byte right after the pattern, and index 10 the delete byte
            // that is set.
            found[long(pattern.size()) + 1] = rule;
            ++halves;
        }
    }
    // One half from each table; a rule changed on one side alone would make the definitions
    // disagree.
    ASSERT_EQ(halves, 2);

    // The relationship's flags in the catalogue of relationships: its one row named so.
    const TableDef relationships = db.table("MSysRelationships");
    const size_t nameColumn = relationships.findColumn("szRelationship").value();
    const ColumnDef &grbit = relationships.columns[relationships.findColumn("grbit").value()];
    const Format &format = db.file().format();
    int rows = 0;
    std::vector<Value> cells(relationships.columns.size());
    // Decodes rows by hand instead of through TableReader, because the patch needs the address of
    // the row's stored bytes as well as its cells.
    RowDecoder decoder(db.file(), relationships);
    for (const uint32_t number : usedPages(db.file(), relationships.ownedPages)) {
        const Page held = db.file().page(number);
        const Bytes page = held.bytes();
        if (page.u8(0) != 1 || page.u32(4) != relationships.page)
            continue;
        for (uint16_t slot = 0; slot < data_page::rowCount(format, page); ++slot) {
            if (data_page::slotWord(format, page, slot)
                & (data_page::deletedFlag | data_page::overflowFlag))
                continue;
            const Bytes stored = data_page::row(format, page, slot);
            decoder.decode(stored, cells);
            // The relationship is named after both tables, as in Table2Table1.
            if (cellText(cells[nameColumn]) != parent + "Table1")
                continue;
            const size_t at = size_t(number) * pageSize + size_t(stored.data() - page.data())
                + format.rowCountSize + grbit.fixedOffset;
            uint32_t flags = Bytes(bytes).u32(at);
            // Clears both delete bits before setting one, so an earlier rule does not linger:
            // 0x1000 with rule 2 becomes 0x2000, and with rule 0 becomes 0. Other bits stay.
            flags = (flags & ~uint32_t(0x3000)) | (rule == 2 ? 0x2000u : rule == 1 ? 0x1000u : 0);
            put32(bytes, at, flags);
            ++rows;
        }
    }
    ASSERT_EQ(rows, 1);
    writeAll(file, bytes);
}

} // namespace jettest
