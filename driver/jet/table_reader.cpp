#include "table_reader.h"

#include "data_page.h"
#include "usage_map.h"

namespace liteaccess::jet {

namespace {

// Rows moved more often than this are treated as a loop in a damaged file.
constexpr int maxOverflowHops = 16;
// The most pages read at once: runs of a table's pages that follow each other in the file
// come in one read of up to this many pages.
constexpr size_t maxRunPages = 32;

} // namespace

TableReader::TableReader(const PageFile &file, const TableDef &table) :
    m_file(file), m_table(table), m_decoder(file, table), m_pages(usedPages(file, table.ownedPages))
{ }

Bytes TableReader::pageAt(size_t index)
{
    if (index < m_runStart || index >= m_runStart + m_runLength) {
        size_t length = 1;
        while (length < maxRunPages && index + length < m_pages.size()
               && m_pages[index + length] == m_pages[index] + length)
            ++length;
        m_runStart = index;
        m_runLength = 0; // nothing valid if the read fails
        m_file.loadRun(m_pages[index], uint32_t(length), m_run);
        m_runLength = length;
    }
    const size_t pageSize = m_file.pageSize();
    return Bytes(m_run.data() + (index - m_runStart) * pageSize, pageSize, "page");
}

bool TableReader::next(std::span<Cell> cells)
{
    const Format &format = m_file.format();
    while (m_pageIndex < m_pages.size()) {
        const uint32_t number = m_pages[m_pageIndex];
        const Bytes page = pageAt(m_pageIndex);
        // A map may still mark pages the table gave up; only its own data pages count.
        if (page.u8(0) != uint8_t(PageType::Data) || page.u32(4) != m_table.page) {
            ++m_pageIndex;
            m_nextSlot = 0;
            continue;
        }
        const uint16_t count = data_page::rowCount(format, page);
        while (m_nextSlot < count) {
            const auto slot = uint16_t(m_nextSlot++);
            if ((data_page::slotWord(format, page, slot) & data_page::deletedFlag) != 0)
                continue;
            m_current = {number, slot};
            m_decoder.decode(rowData(page, slot), cells);
            return true;
        }
        ++m_pageIndex;
        m_nextSlot = 0;
    }
    return false;
}

Bytes TableReader::rowData(Bytes page, uint16_t slot)
{
    const Format &format = m_file.format();
    for (int hop = 0; hop <= maxOverflowHops; ++hop) {
        const Bytes row = data_page::row(format, page, slot);
        if ((data_page::slotWord(format, page, slot) & data_page::overflowFlag) == 0)
            return row;
        // The row moved: its place holds the row number and page of where it went, and that
        // copy is marked deleted so that a plain scan does not see it twice.
        const uint32_t pointer = row.u32(0);
        page = m_file.load(pointer >> 8, PageType::Data, "a moved row", m_moved);
        slot = uint16_t(pointer & 0xff);
    }
    corrupt("The file is damaged: a row on page " + std::to_string(m_current.page)
            + " was moved more than " + std::to_string(maxOverflowHops)
            + " times, which suggests a loop.");
}

} // namespace liteaccess::jet
