#pragma once

#include "page_file.h"

#include <cstdint>

namespace liteaccess::jet {

// The row offset table of a data page (also used by long-value and usage-map rows).
namespace data_page {

constexpr uint16_t deletedFlag = 0x8000;
constexpr uint16_t overflowFlag = 0x4000;
constexpr uint16_t offsetMask = 0x1fff;

[[noreturn]] void tooManyRows(uint16_t count);

// The number of row slots on the page, checked against the page size. Read for every row of
// a scan, so it is kept inline.
inline uint16_t rowCount(const Format &format, const Bytes &page)
{
    const uint16_t count = page.u16(format.dataRowCount);
    if (format.dataRowTable + 2u * count > page.size())
        tooManyRows(count);
    return count;
}
// The raw slot word of row `slot` (offset plus flags).
inline uint16_t slotWord(const Format &format, const Bytes &page, uint16_t slot)
{
    return page.u16(format.dataRowTable + 2u * slot);
}
// The bytes of row `slot`, whatever its flags; throws when the slot table points outside the
// page or the rows overlap the slot table.
Bytes row(const Format &format, const Bytes &page, uint16_t slot);
// The row a 4-byte row pointer names (row in the low byte, page in the upper three), read
// into `page`, which must stay as it is while the row is used; the page must be a data page.
Bytes rowAt(const PageFile &file, uint32_t pointer, const char *what, Page &page);
// The row that `row` (the bytes of a slot marked as moved, on data page `number`) moved to,
// followed through every further move; read into `moved`, which must stay as it is while the
// row is used. Throws a Corrupt JetError for a chain of moves too long to be anything but a
// loop, and as rowAt does.
Bytes followMoves(const PageFile &file, Bytes row, uint32_t number, Page &moved);
// The bytes of the row whose header is slot `slot` of data page `number`, followed to the page
// it moved to when it moved; read into `page` and `moved`, which must stay as they are while
// the row is used.
Bytes rowData(const PageFile &file, uint32_t number, uint16_t slot, Page &page, Page &moved);

} // namespace data_page

} // namespace liteaccess::jet
