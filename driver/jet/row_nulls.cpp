#include "row_nulls.h"

#include "data_page.h"
#include "error.h"
#include "index_edit.h"
#include "index_insert.h"
#include "index_key.h"
#include "index_tree.h"
#include "row_decoder.h"
#include "usage_map.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace liteaccess::jet {

namespace {

// An index whose every entry must have a value in each of its columns.
constexpr uint8_t requiredFlag = 0x08;

// Refuses `key` as the new entry of `row` in the unique `index` when another row has it. A key
// all Null is no duplicate (as Access and Jackcess take it), so only a key with a value left in
// some column is looked for.
void requireUnique(const PageFile &file, const TableDef &table, const IndexDef &index,
                   const std::string &key, RowId row)
{
    for (const IndexEntry &entry : readIndexEntries(file, table, index)) {
        if (entry.key == key && (entry.row.page != row.page || entry.row.slot != row.slot))
            unsupported("The index \"" + index.name
                        + "\" is unique, and another row already has the key that a row would "
                          "have with its references Null.");
    }
}

// Where the bytes of a row are: the page and slot of its header, or of the slot it moved to.
std::pair<uint32_t, uint16_t> rowPlace(const PageFile &file, const TableDef &table, RowId row)
{
    const Page page = file.page(row.page, PageType::Data, "rows of a table");
    const Bytes bytes = page.bytes();
    if (bytes.u32(4) != table.page)
        corrupt("The file is damaged: data page " + std::to_string(row.page)
                + " does not belong to the table whose row is changed.");
    const uint16_t word = data_page::slotWord(file.format(), bytes, row.slot);
    const Bytes stored = data_page::row(file.format(), bytes, row.slot);
    if (word & data_page::deletedFlag)
        corrupt("The row to change, slot " + std::to_string(row.slot) + " of page "
                + std::to_string(row.page) + ", is deleted.");
    if (!(word & data_page::overflowFlag))
        return {row.page, row.slot};
    const uint32_t pointer = stored.u32(0);
    return {pointer >> 8, uint16_t(pointer & 0xff)};
}

// Makes the variable-length value `column` of the Jet 4 or ACE row `row` (its bytes, whose null
// mask takes `maskSize` bytes) empty, moving the values after it down and zeroing the bytes
// that frees before the offset table.
void emptyVariableValue(std::span<uint8_t> row, size_t maskSize, const ColumnDef &column)
{
    const Bytes bytes(row.data(), row.size(), "row");
    if (row.size() < maskSize + 4)
        corrupt("The file is damaged: a row is too short for its offset table.");
    const size_t countAt = row.size() - maskSize - 2;
    const size_t count = bytes.u16(countAt);
    if (countAt < 2 + 2 * count)
        corrupt("The file is damaged: a row's variable-length offset table runs past its start.");
    auto offsetAt = [&](size_t i) { return countAt - 2 - 2 * i; };
    if (column.varIndex + 1u > count)
        return; // the row predates the column, whose value it does not hold
    const size_t start = bytes.u16(offsetAt(column.varIndex));
    const size_t end = bytes.u16(offsetAt(column.varIndex + 1u));
    const size_t dataEnd = bytes.u16(offsetAt(count));
    if (start > end || end > dataEnd || dataEnd > offsetAt(count))
        corrupt("The file is damaged: the variable-length offsets of a row are out of order.");
    const size_t length = end - start;
    std::memmove(row.data() + start, row.data() + end, dataEnd - end);
    std::fill(row.begin() + ptrdiff_t(dataEnd - length), row.begin() + ptrdiff_t(dataEnd), 0);
    for (size_t i = column.varIndex + 1u; i <= count; ++i) {
        const size_t offset = bytes.u16(offsetAt(i));
        if (offset < end)
            corrupt("The file is damaged: the variable-length offsets of a row are out of order.");
        put16(row, offsetAt(i), uint16_t(offset - length));
    }
}

// Stages the row's columns set to Null in the page that holds its bytes.
void stageNullColumns(PageFile &file, const TableDef &table, const RowNulls &nulls)
{
    const Format &format = file.format();
    const auto [number, slot] = rowPlace(file, table, nulls.row);
    std::vector<uint8_t> page = file.copy(number);
    const Bytes bytes(page.data(), page.size(), "page");
    requirePageType(bytes, number, PageType::Data, "a row to change");
    if (bytes.u32(4) != table.page)
        corrupt("The file is damaged: data page " + std::to_string(number)
                + " does not belong to the table whose row is changed.");
    const Bytes stored = data_page::row(format, bytes, slot);
    const std::span<uint8_t> row(page.data() + (stored.data() - bytes.data()), stored.size());
    const size_t storedColumns = format.jet3 ? stored.u8(0) : stored.u16(0);
    const size_t maskSize = (storedColumns + 7) / 8;
    if (maskSize + format.rowCountSize > row.size())
        corrupt("The file is damaged: a row is shorter than its null mask.");
    uint8_t *mask = row.data() + row.size() - maskSize;
    for (const size_t c : nulls.columns) {
        const ColumnDef &column = table.columns[c];
        const uint8_t bit = uint8_t(1u << (column.number % 8));
        if (column.number >= storedColumns || !(mask[column.number / 8] & bit))
            continue; // Null already
        if (!column.fixed()) {
            if (format.jet3)
                unsupported("Column \"" + column.name
                            + "\" cannot be set to Null: this driver does not rewrite the "
                              "variable-length values of Jet 3 rows.");
            emptyVariableValue(row, maskSize, column);
        }
        mask[column.number / 8] = uint8_t(mask[column.number / 8] & ~bit);
    }
    file.stage(number, std::move(page));
}

// The key of the row in each of `indexes`, from its stored bytes as `file` now holds them (none
// where the index holds no entry for it), and whether it has a value in some column of each.
struct RowKeys {
    std::vector<std::optional<std::string>> keys;
    std::vector<bool> valued;
};

RowKeys rowKeys(const PageFile &file, const TableDef &table,
                const std::vector<const IndexDef *> &indexes, RowId row)
{
    RowDecoder decoder(file, table);
    std::vector<StoredField> fields(table.columns.size());
    Page page, moved;
    decoder.storedFields(data_page::rowData(file, row.page, row.slot, page, moved), fields);
    RowKeys result {std::vector<std::optional<std::string>>(indexes.size()),
                    std::vector<bool>(indexes.size())};
    for (size_t i = 0; i < indexes.size(); ++i) {
        std::string key;
        if (buildIndexKey(file.format(), table, *indexes[i], fields, key))
            result.keys[i] = std::move(key);
        result.valued[i] = std::ranges::any_of(indexes[i]->columns, [&](const IndexColumn &part) {
            return fields[part.column].present
                || table.columns[part.column].kind == ColumnKind::Boolean;
        });
    }
    return result;
}

} // namespace

std::string whyNotNullable(const Format &, const TableDef &table, size_t column)
{
    const ColumnDef &def = table.columns[column];
    const std::string name = "Column \"" + def.name + "\" cannot be set to Null: ";
    if (def.inPrimaryKey)
        return name + "it is part of the table's primary key.";
    if (def.autoNumber() || def.autoGuid())
        return name + "it is an AutoNumber.";
    if (def.kind == ColumnKind::Boolean)
        return name + "a Yes/No value is never Null.";
    if (def.kind == ColumnKind::Complex || def.calculated() || !def.unsupported.empty())
        return name + "this driver does not change values of its kind.";
    for (const IndexDef &index : table.indexes) {
        if ((index.flags & requiredFlag) != 0
            && std::ranges::any_of(index.columns,
                                   [&](const IndexColumn &part) { return part.column == column; }))
            return name + "the index \"" + index.name + "\" requires a value.";
    }
    return {};
}

void stageRowNulls(PageFile &file, const TableDef &table, const std::vector<RowNulls> &rows)
{
    if (rows.empty())
        return;
    const PageChanges before = file.staged();
    try {
        std::vector<uint32_t> emptied;
        for (const RowNulls &nulls : rows) {
            for (const size_t c : nulls.columns) {
                if (const std::string why = whyNotNullable(file.format(), table, c); !why.empty())
                    unsupported(why);
            }
            // The indexes over a changed column, whose entries for the row move.
            std::vector<const IndexDef *> indexes;
            for (const IndexDef *index : physicalIndexes(table)) {
                if (std::ranges::any_of(index->columns, [&](const IndexColumn &part) {
                        return std::ranges::find(nulls.columns, part.column) != nulls.columns.end();
                    }))
                    indexes.push_back(index);
            }
            const std::vector<std::optional<std::string>> oldKeys
                = rowKeys(file, table, indexes, nulls.row).keys;
            stageNullColumns(file, table, nulls);
            const RowKeys now = rowKeys(file, table, indexes, nulls.row);
            const std::vector<std::optional<std::string>> &newKeys = now.keys;
            for (size_t i = 0; i < indexes.size(); ++i) {
                if (newKeys[i] && now.valued[i] && indexes[i]->unique())
                    requireUnique(file, table, *indexes[i], *newKeys[i], nulls.row);
                if (oldKeys[i] == newKeys[i])
                    continue;
                if (oldKeys[i]) {
                    IndexRemoval removal
                        = removeIndexEntry(file, table, *indexes[i], *oldKeys[i], nulls.row);
                    for (PageImage &page : removal.pages)
                        file.stage(page.number, std::move(page.bytes));
                    emptied.insert(emptied.end(), removal.emptied.begin(), removal.emptied.end());
                }
                if (newKeys[i]) {
                    for (PageImage &page :
                         insertIndexEntry(file, table, *indexes[i], *newKeys[i], nulls.row))
                        file.stage(page.number, std::move(page.bytes));
                }
            }
        }
        stageFreePages(file, emptied);
    } catch (...) {
        file.restoreStaged(before);
        throw;
    }
}

} // namespace liteaccess::jet
