#pragma once

#include "row_decoder.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace liteaccess::jet {

// Where a row's header sits: the data page and its slot there.
struct RowId {
    uint32_t page = 0;
    uint16_t slot = 0;
};

// Reads a table's live rows in file order: the data pages its usage map marks, each page's
// slots in order, skipping deleted rows and following rows moved to overflow pages. The file and
// the definition must outlive the reader.
class TableReader {
public:
    TableReader(const PageFile &file, const TableDef &table);

    // Decodes the next live row into `cells` (one per column); false when none is left.
    bool next(std::span<Value> cells);
    // Limits what next() decodes to the columns `wanted` marks (see RowDecoder::decodeOnly).
    void decodeOnly(std::vector<bool> wanted) { m_decoder.decodeOnly(std::move(wanted)); }
    // Finds the next live row and its columns' stored bytes (see RowDecoder::storedFields),
    // which stay valid until the reader moves on; false when none is left.
    bool nextStored(std::span<StoredField> fields);
    // The header of the row `next` decoded last.
    RowId current() const { return m_current; }

private:
    // Moves to the next live row and returns its data; false when none is left.
    bool advance(Bytes &row);
    // The row data for the slot at m_current, following overflow pointers.
    Bytes rowData(const Bytes &page, uint16_t slot);
    // The page m_pages[index], reading it with the table's pages after it when it is not at
    // hand.
    Bytes pageAt(size_t index);

    const PageFile &m_file;
    const TableDef &m_table;
    RowDecoder m_decoder;
    std::vector<uint32_t> m_pages;
    // m_runCount pages from page m_runFirst, as read, in a buffer of m_runCapacity pages
    // that is never cleared first: every read fills what it covers.
    std::unique_ptr<uint8_t[]> m_run;
    uint32_t m_runCapacity = 0;
    uint32_t m_runFirst = 0;
    uint32_t m_runCount = 0;
    Page m_moved; // the page a moved row went to
    size_t m_pageIndex = 0; // the page after m_page in m_pages
    Bytes m_page; // the data page being read, in m_run
    uint32_t m_slotCount = 0; // its row slots
    uint32_t m_nextSlot = 0;
    RowId m_current;
};

} // namespace liteaccess::jet
