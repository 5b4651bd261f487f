#include "row_delete.h"

#include "data_page.h"
#include "error.h"
#include "index_edit.h"
#include "index_key.h"
#include "index_tree.h"
#include "row_decoder.h"
#include "usage_map.h"

#include <algorithm>
#include <optional>

namespace liteaccess::jet {

namespace {

void stageRowDelete(PageFile &file, const TableDef &table, RowId row)
{
    const Format &format = file.format();
    std::vector<uint8_t> page = file.copy(row.page);
    const Bytes bytes(page.data(), page.size(), "page");
    requirePageType(bytes, row.page, PageType::Data, "rows of a table");
    if (bytes.u32(4) != table.page)
        corrupt("The file is damaged: data page " + std::to_string(row.page)
                + " does not belong to the table whose row is deleted.");
    const Bytes stored = data_page::row(format, bytes, row.slot);
    const size_t at = format.dataRowTable + 2u * row.slot;
    const uint16_t word = bytes.u16(at);
    if (word & data_page::deletedFlag)
        corrupt("The row to delete, slot " + std::to_string(row.slot) + " of page "
                + std::to_string(row.page) + ", is already deleted.");
    // Access marks a deleted row's slot with both flags, whether or not the row had moved, as
    // the delTest files show. What happens to the row's bytes differs: in the Jet 3 and Jet 4
    // files every deleted slot has zero length, so Access moved the rows below it up and gave
    // the room back to the page's free space; in the ACE file most deleted rows keep their
    // bytes, which the page's free-space count does not count as free, exactly as here. Keeping the
    // bytes changes one word of the page, moves no other row, and every reader skips the slot
    // by its flags; Access takes the room back when it compacts the file.
    const bool moved = (word & data_page::overflowFlag) != 0;
    const uint32_t target = moved ? stored.u32(0) : 0;
    put16(page, at, uint16_t(word | data_page::deletedFlag | data_page::overflowFlag));
    file.stage(row.page, std::move(page));
    if (!moved)
        return;

    // The slot a moved row went to carries the deleted flag alone, which hides it from page
    // scans in Access and in Jackcess; MDBTools reads the two flags the other way round and
    // lists it as a row of its own. Both flags, as Access gives a deleted row, hide it from
    // every reader.
    std::vector<uint8_t> other = file.copy(target >> 8);
    const Bytes otherBytes(other.data(), other.size(), "page");
    requirePageType(otherBytes, target >> 8, PageType::Data, "a moved row");
    const auto slot = uint16_t(target & 0xff);
    data_page::row(format, otherBytes, slot); // checks the slot lies on the page
    const size_t otherAt = format.dataRowTable + 2u * slot;
    const uint16_t otherWord = otherBytes.u16(otherAt);
    put16(other, otherAt, uint16_t(otherWord | data_page::deletedFlag | data_page::overflowFlag));
    file.stage(target >> 8, std::move(other));
}

void stageRowCountDrop(PageFile &file, const TableDef &table, uint32_t removed)
{
    std::vector<uint8_t> page = file.copy(table.page);
    const size_t at = file.format().tdefRowCount;
    const Bytes bytes(page.data(), page.size(), "page");
    requirePageType(bytes, table.page, PageType::TableDefinition, "a table definition");
    // The stored count can fall short of the live rows (calcFieldTestV2010.accdb has one row
    // more than its count says); it stops at zero rather than wrapping round.
    const uint32_t count = bytes.u32(at);
    put32(page, at, count > removed ? count - removed : 0);
    file.stage(table.page, std::move(page));
}

// The key of each row in each of `indexes`, built from the row's stored bytes; none where the
// index holds no entry for the row.
std::vector<std::vector<std::optional<std::string>>>
indexKeys(const PageFile &file, const TableDef &table, const std::vector<const IndexDef *> &indexes,
          const std::vector<RowId> &rows)
{
    const Format &format = file.format();
    RowDecoder decoder(file, table);
    std::vector<StoredField> fields(table.columns.size());
    std::vector<std::vector<std::optional<std::string>>> keys;
    Page page;
    Page moved;
    for (const RowId &row : rows) {
        decoder.storedFields(data_page::rowData(file, row.page, row.slot, page, moved), fields);
        std::vector<std::optional<std::string>> rowKeys(indexes.size());
        for (size_t i = 0; i < indexes.size(); ++i) {
            std::string key;
            if (buildIndexKey(format, table, *indexes[i], fields, key))
                rowKeys[i] = std::move(key);
        }
        keys.push_back(std::move(rowKeys));
    }
    return keys;
}

} // namespace

std::string whyNotDeletable(const Format &format, const TableDef &table)
{
    return tableKeyProblem(format, table);
}

void stageRowDeletes(PageFile &file, const TableDef &table, const std::vector<RowId> &rows)
{
    if (rows.empty())
        return;
    const PageChanges before = file.staged();
    try {
        // Every key is built from the rows as stored, before any page changes.
        const std::vector<const IndexDef *> indexes = physicalIndexes(table);
        const std::vector<std::vector<std::optional<std::string>>> keys
            = indexKeys(file, table, indexes, rows);
        for (const RowId &row : rows)
            stageRowDelete(file, table, row);
        std::vector<uint32_t> emptied;
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t i = 0; i < indexes.size(); ++i) {
                if (!keys[r][i])
                    continue; // an index that leaves out rows whose columns are all Null
                IndexRemoval removal
                    = removeIndexEntry(file, table, *indexes[i], *keys[r][i], rows[r]);
                for (PageImage &page : removal.pages)
                    file.stage(page.number, std::move(page.bytes));
                emptied.insert(emptied.end(), removal.emptied.begin(), removal.emptied.end());
            }
        }
        stageFreePages(file, emptied);
        stageRowCountDrop(file, table, uint32_t(rows.size()));
    } catch (...) {
        file.restoreStaged(before);
        throw;
    }
}

bool deletedByStagedChange(const PageFile &file, RowId row)
{
    const auto staged = file.staged().find(row.page);
    if (staged == file.staged().end())
        return false;
    const Bytes page(staged->second.data(), staged->second.size(), "page");
    const Format &format = file.format();
    return row.slot < data_page::rowCount(format, page)
        && (data_page::slotWord(format, page, row.slot) & data_page::deletedFlag) != 0;
}

} // namespace liteaccess::jet
