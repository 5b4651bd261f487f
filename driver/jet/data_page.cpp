/*
 * Finds the bytes of a row through the slot table of its data page. `row` cuts one slot's bytes
 * out of a loaded page, and the other functions load the page first and, for a slot flagged as
 * moved, go on to where the row's 4-byte pointer leads. The rows returned are views into the
 * caller's page buffers, so loading another page into the same buffer ends their use.
 */
#include "data_page.h"

namespace liteaccess::jet::data_page {

void tooManyRows(uint16_t count)
{
    corrupt("The file is damaged: a data page claims " + std::to_string(count)
            + " rows, more than fit on a page.");
}

Bytes row(const Format &format, const Bytes &page, uint16_t slot)
{
    const uint16_t count = rowCount(format, page);
    if (slot >= count)
        corrupt("The file is damaged: row " + std::to_string(slot)
                + " is named on a data page that holds only " + std::to_string(count) + " rows.");
    // Rows are stacked from the page's end downwards, so a row ends where the slot before it
    // starts. On a 4096-byte page with slots at 4000 and 3900, row 0 is 4000..4096 and row 1 is
    // 3900..4000.
    const size_t start = slotWord(format, page, slot) & offsetMask;
    const size_t end
        = slot == 0 ? page.size() : size_t(slotWord(format, page, uint16_t(slot - 1)) & offsetMask);
    // The first test keeps a row from overlapping the slot table. An empty row, with `start` equal
    // to `end`, is accepted.
    if (start < format.dataRowTable + 2u * count || start > end || end > page.size())
        corrupt("The file is damaged: row " + std::to_string(slot) + " of a data page has offsets "
                + std::to_string(start) + ".." + std::to_string(end)
                + " outside the page's row area.");
    return page.sub(start, end - start, "row");
}

Bytes rowAt(const PageFile &file, uint32_t pointer, const char *what, Page &page)
{
    // Pointer 0x00012305 means row 5 of page 0x123.
    const Bytes bytes = file.load(pointer >> 8, PageType::Data, what, page);
    return row(file.format(), bytes, uint16_t(pointer & 0xff));
}

Bytes followMoves(const PageFile &file, Bytes row, uint32_t number, Page &moved)
{
    // Rows moved more often than this are taken for a loop in a damaged file.
    constexpr int maxMoves = 16;
    for (int move = 0;; ++move) {
        if (move == maxMoves)
            corrupt("The file is damaged: a row on page " + std::to_string(number)
                    + " was moved more than " + std::to_string(maxMoves)
                    + " times, which suggests a loop.");
        // The row's place holds the row number and page of where it went, and that copy is
        // marked deleted so that a plain scan does not see it twice.
        const uint32_t pointer = row.u32(0);
        // From the second move on, `row` lies in `moved`, which this load overwrites; the pointer
        // has to be read before it.
        const Bytes page = file.load(pointer >> 8, PageType::Data, "a moved row", moved);
        const auto slot = uint16_t(pointer & 0xff);
        row = data_page::row(file.format(), page, slot);
        if ((slotWord(file.format(), page, slot) & overflowFlag) == 0)
            return row;
    }
}

Bytes rowData(const PageFile &file, uint32_t number, uint16_t slot, Page &page, Page &moved)
{
    const Bytes bytes = file.load(number, PageType::Data, "rows of a table", page);
    const Bytes data = row(file.format(), bytes, slot);
    // The first page stays in `page` while the copy goes into `moved`, so the two buffers must be
    // distinct.
    if (slotWord(file.format(), bytes, slot) & overflowFlag)
        return rowAt(file, data.u32(0), "a moved row", moved);
    return data;
}

} // namespace liteaccess::jet::data_page
