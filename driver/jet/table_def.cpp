/*
 * Reads one table's definition from its chain of pages into a TableDef. The pages are first joined
 * into one run of bytes, which readTableDef then walks with a single position through sections
 * that follow each other without a directory: a row count entry per real index, column
 * descriptors, column names, physical indexes, logical indexes and index names. Where a section
 * starts depends on the counts and lengths before it, so the order of the reads is fixed. Columns
 * are sorted before the indexes are read, because an index refers to its columns by their place in
 * the sorted list. Damage ends the reading, while a column of a kind the driver cannot read just
 * carries the reason.
 */
#include "table_def.h"

#include "common/case_fold.h"
#include "text.h"

#include <algorithm>
#include <set>

namespace liteaccess::jet {

namespace {

// Marks a free slot in a physical index's column list; such slots are skipped and do not end the
// list.
constexpr uint16_t unusedColumn = 0xffff;
// Slots in a physical index entry, used or not: 3 bytes each, so the list takes 30 bytes.
constexpr size_t maxIndexColumns = 10;

// Joins a definition's pages: the first whole, each continuation without its 8-byte header.
std::vector<uint8_t> loadDefinition(const PageFile &file, uint32_t first)
{
    std::vector<uint8_t> bytes;
    // Without this set, a chain that links back to one of its own pages would be joined forever.
    std::set<uint32_t> seen;
    Page buffer;
    for (uint32_t page = first; page != 0;) {
        if (!seen.insert(page).second)
            corrupt("The file is damaged: the definition of the table on page "
                    + std::to_string(first) + " loops back to page " + std::to_string(page) + ".");
        const Bytes part = file.load(page, PageType::TableDefinition, "a table definition", buffer);
        // Keeping the first page's header lets the offsets in Format count from the start of that
        // page. With 4096-byte pages, byte 4096 of the result is byte 8 of the second page, and
        // the third page's content starts at 4096 + 4088 = 8184.
        const size_t skip = bytes.empty() ? 0 : 8;
        bytes.insert(bytes.end(), part.data() + skip, part.data() + part.size());
        page = part.u32(4);
    }
    return bytes;
}

// Reads a column or index name at `pos` and moves past it.
std::string readName(const Format &format, uint16_t codePage, Bytes def, size_t &pos)
{
    std::string name;
    if (format.jet3) {
        const size_t length = def.u8(pos);
        const Bytes text = def.sub(pos + 1, length, "name");
        appendCodePageText(text.data(), text.size(), codePage, name);
        pos += 1 + length;
    } else {
        // The length counts bytes, not characters: a two-letter name has length 4 and moves `pos`
        // by 6.
        const size_t length = def.u16(pos);
        const Bytes text = def.sub(pos + 2, length, "name");
        appendUtf16(text.data(), text.size(), name);
        pos += 2 + length;
    }
    return name;
}

// Checks that `count` items of `size` bytes each can start at `pos` of the definition.
void requireItems(Bytes def, size_t pos, uint64_t count, size_t size, const char *items)
{
    // Testing `pos` first keeps the subtraction from wrapping, and the 64-bit `count` keeps the
    // product from overflowing for the 32-bit counts a file holds. Callers run this before sizing
    // a vector by such a count, so a damaged one is refused instead of causing a huge allocation.
    if (pos > def.size() || count * size > def.size() - pos)
        corrupt(std::string("The file is damaged: a table definition claims more ") + items
                + " than it holds (" + std::to_string(count) + ").");
}

// Gives the reason as text kept with the column, empty when its values can be read, so that one
// such column does not stop the table from loading.
std::string unsupportedReason(const Format &format, const ColumnDef &column)
{
    // A calculated column holds the result of its expression; without the recorded result
    // type only text results are known to be stored as the column's own kind.
    if (column.calculated() && !column.resultKind && column.kind != ColumnKind::Text)
        return "The file does not record the result type of this calculated column, so its "
               "values cannot be read.";
    switch (column.valueKind()) {
    case ColumnKind::Complex:
        return "Attachment and multi-valued columns keep their values in hidden tables, which "
               "this driver does not read.";
    case ColumnKind::Text:
    case ColumnKind::Memo:
        // Only Jet 3 text depends on a code page, so later formats pass whatever the column
        // records.
        if (format.jet3 && !knownCodePage(column.codePage))
            return "Text in code page " + std::to_string(column.codePage)
                + " is not read by this driver yet.";
        break;
    case ColumnKind::Boolean:
    case ColumnKind::Byte:
    case ColumnKind::Integer:
    case ColumnKind::Long:
    case ColumnKind::Currency:
    case ColumnKind::Single:
    case ColumnKind::Double:
    case ColumnKind::DateTime:
    case ColumnKind::Binary:
    case ColumnKind::Ole:
    case ColumnKind::Guid:
    case ColumnKind::Numeric:
    case ColumnKind::BigInt:
    case ColumnKind::ExtDateTime:
        break;
    // The kind is cast from a raw byte of the file without a check, so unknown codes end up here.
    default:
        return "Columns of type code " + std::to_string(unsigned(column.valueKind()))
            + " are not read by this driver.";
    }
    // The switch lets these kinds through for ordinary columns; they are refused only as results
    // of a calculation.
    if (column.calculated()
        && (column.valueKind() == ColumnKind::Binary || column.valueKind() == ColumnKind::Ole
            || column.valueKind() == ColumnKind::ExtDateTime))
        return "Calculated columns of this result type are not read by this driver.";
    return {};
}

} // namespace

// The pointer leads into `indexes`, so it holds only while that list is unchanged; null when the
// table has no primary key.
const IndexDef *TableDef::primaryKey() const
{
    for (const IndexDef &index : indexes) {
        if (index.primaryKey())
            return &index;
    }
    return nullptr;
}

// The result is a place in the sorted `columns`, not the column number that the file uses.
std::optional<size_t> TableDef::findColumn(std::string_view name) const
{
    const auto found = unicode::findByName(columns, name, &ColumnDef::name);
    if (found == columns.end())
        return std::nullopt;
    return size_t(found - columns.begin());
}

TableDef readTableDef(const PageFile &file, uint32_t page,
                      const std::map<std::string, uint8_t> &resultTypes)
{
    const Format &format = file.format();
    const uint16_t codePage = file.header().codePage;
    const std::vector<uint8_t> bytes = loadDefinition(file, page);
    // This is a view, so `bytes` must stay unchanged while the definition is read.
    const Bytes def(bytes.data(), bytes.size(), "table definition");

    TableDef table;
    table.page = page;
    table.rowCount = def.u32(format.tdefRowCount);
    table.tableType = def.u8(format.tdefTableType);
    table.maxColumns = def.u16(format.tdefMaxColumns);
    table.varColumns = def.u16(format.tdefVarColumns);
    const uint16_t columnCount = def.u16(format.tdefColumns);
    const uint32_t logicalCount = def.u32(format.tdefLogicalIndexes);
    const uint32_t realCount = def.u32(format.tdefRealIndexes);
    table.ownedPages = def.u32(format.tdefOwnedPages);

    requireItems(def, format.tdefFirstRealIndex, realCount, format.indexRowCountSize, "indexes");
    // Steps over the row count entries of the real indexes, which stand before the column
    // descriptors: two entries of 12 bytes would put the columns 24 bytes further on.
    size_t pos = format.tdefFirstRealIndex + size_t(realCount) * format.indexRowCountSize;
    requireItems(def, pos, columnCount, format.columnSize, "columns");
    table.columns.resize(columnCount);
    for (ColumnDef &column : table.columns) {
        column.kind = ColumnKind(def.u8(pos));
        column.number = def.u16(pos + format.columnNumber);
        column.varIndex = def.u16(pos + format.columnVarIndex);
        column.position = def.u16(pos + format.columnPosition);
        column.precision = def.u8(pos + format.columnPrecision);
        column.scale = def.u8(pos + format.columnScale);
        column.flags = def.u8(pos + format.columnFlags);
        if (format.jet3) {
            column.codePage = def.u16(pos + format.columnCodePage);
            // A column that records no code page takes the database's.
            if (column.codePage == 0)
                column.codePage = codePage;
        } else {
            column.extFlags = def.u8(pos + format.columnExtFlags);
        }
        if (column.kind == ColumnKind::Complex)
            column.complexId = def.u32(pos + format.columnComplexId);
        column.fixedOffset = def.u16(pos + format.columnFixedOffset);
        column.length = def.u16(pos + format.columnLength);
        if (column.kind == ColumnKind::Text || column.kind == ColumnKind::Memo)
            column.sortOrder
                = columnSortOrder(file.header(), def.sub(pos, format.columnSize, "column"));
        pos += format.columnSize;
    }
    // The names come after all descriptors, in the same order, so they need a second loop and must
    // be read before the columns are sorted.
    for (ColumnDef &column : table.columns) {
        column.name = readName(format, codePage, def, pos);
        // The result kind has to be set before unsupportedReason, which judges a calculated column
        // by it.
        if (const auto found = resultTypes.find(column.name);
            column.calculated() && found != resultTypes.end())
            column.resultKind = ColumnKind(found->second);
        column.unsupported = unsupportedReason(format, column);
    }
    // Access lists columns by their place in the defined order, and columns of the same place
    // (every column of a system table has place 0) by name. It writes the descriptors in that
    // order, names included, so a stable sort keeps its order of names for equal places.
    std::ranges::stable_sort(table.columns, {}, &ColumnDef::position);

    // Physical indexes: their columns, root page and flags.
    requireItems(def, pos, realCount, format.realIndexSize, "indexes");
    // Held only during the reading: logical indexes name these entries by place, and several may
    // name the same one.
    struct Physical {
        std::vector<IndexColumn> columns;
        uint32_t rootPage;
        uint8_t flags;
    };
    std::vector<Physical> physical(realCount);
    for (Physical &index : physical) {
        const size_t base = pos + format.realIndexLead;
        for (size_t k = 0; k < maxIndexColumns; ++k) {
            const uint16_t number = def.u16(base + 3 * k);
            if (number == unusedColumn)
                continue;
            IndexColumn column;
            column.flags = def.u8(base + 3 * k + 2);
            column.ascending = (column.flags & 0x01) != 0;
            bool found = false;
            // Turns the file's column number into a place in the sorted list. If columns 0, 1 and
            // 2 have positions 2, 0 and 1, they are sorted as 1, 2, 0, and an index on number 0
            // gets place 2.
            for (size_t c = 0; c < table.columns.size() && !found; ++c) {
                if (table.columns[c].number == number) {
                    column.column = c;
                    found = true;
                }
            }
            if (!found)
                corrupt("The file is damaged: an index of the table on page " + std::to_string(page)
                        + " names column number " + std::to_string(number)
                        + ", which the table does not have.");
            index.columns.push_back(column);
        }
        // The 30 bytes of slots and 4 more come before the root page.
        index.rootPage = def.u32(base + 34);
        index.flags = def.u8(base + 38 + format.realIndexFlagsLead);
        pos += format.realIndexSize;
    }

    // Logical indexes: what the user sees, each backed by a physical index.
    requireItems(def, pos, logicalCount, format.logicalIndexSize, "indexes");
    table.indexes.resize(logicalCount);
    for (IndexDef &index : table.indexes) {
        const size_t base = pos + format.logicalIndexLead;
        index.physical = def.u32(base + 4);
        index.number = def.u32(base);
        index.relatedTableType = def.u8(base + 8);
        index.relatedIndex = def.u32(base + 9);
        index.relatedTablePage = def.u32(base + 13);
        // One byte for deletes: 0x01 cascades them, 0x02 sets the references to Null instead.
        index.cascadeDeletes = (def.u8(base + 18) & 0x01) != 0;
        index.cascadeNulls = (def.u8(base + 18) & 0x02) != 0;
        index.indexType = def.u8(base + 19);
        // Checked before it is used as a subscript: with two physical indexes only 0 and 1 pass.
        if (index.physical >= physical.size())
            corrupt("The file is damaged: an index of the table on page " + std::to_string(page)
                    + " refers to a missing index entry.");
        const Physical &backing = physical[index.physical];
        index.columns = backing.columns;
        index.rootPage = backing.rootPage;
        index.flags = backing.flags;
        pos += format.logicalIndexSize;
    }
    // Index names follow all logical entries, in the same order. A column's primary key mark is
    // combined with its earlier value, so a later index over the same column does not clear it.
    for (IndexDef &index : table.indexes) {
        index.name = readName(format, codePage, def, pos);
        for (const IndexColumn &column : index.columns)
            table.columns[column.column].inPrimaryKey
                = table.columns[column.column].inPrimaryKey || index.primaryKey();
    }
    return table;
}

} // namespace liteaccess::jet
