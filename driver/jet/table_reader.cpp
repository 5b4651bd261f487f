#include "table_reader.h"

#include "data_page.h"
#include "usage_map.h"

namespace liteaccess::jet {

namespace {

// The most pages read at once, and the widest gap between two of a table's pages that one
// read spans.
constexpr uint32_t maxRunPages = 32;
constexpr uint32_t maxRunGap = 4;

} // namespace

TableReader::TableReader(const PageFile &file, const TableDef &table) :
    m_file(file), m_table(table), m_decoder(file, table), m_pages(usedPages(file, table.ownedPages))
{ }

Bytes TableReader::pageAt(size_t index)
{
    const uint32_t number = m_pages[index];
    if (number < m_runFirst || number - m_runFirst >= m_runCount) {
        // The run reaches the later pages of the table that lie close by, reading the few
        // pages between them too: one read of a few pages more costs less than a read each.
        uint32_t last = number;
        for (size_t next = index + 1; next < m_pages.size(); ++next) {
            const uint32_t page = m_pages[next];
            if (page <= last || page - last > maxRunGap || page - number >= maxRunPages)
                break;
            last = page;
        }
        m_runCount = 0; // nothing valid if the read fails
        if (last - number + 1 > m_runCapacity) {
            m_runCapacity = last - number + 1;
            m_run = std::make_unique_for_overwrite<uint8_t[]>(size_t(m_runCapacity)
                                                              * m_file.pageSize());
        }
        m_file.loadRun(number, last - number + 1, m_run.get());
        m_runFirst = number;
        m_runCount = last - number + 1;
    }
    const size_t pageSize = m_file.pageSize();
    return Bytes(m_run.get() + size_t(number - m_runFirst) * pageSize, pageSize, "page");
}

bool TableReader::next(std::span<Value> cells)
{
    Bytes row;
    if (!advance(row))
        return false;
    m_decoder.decode(row, cells);
    return true;
}

bool TableReader::nextStored(std::span<StoredField> fields)
{
    Bytes row;
    if (!advance(row))
        return false;
    m_decoder.storedFields(row, fields);
    return true;
}

bool TableReader::advance(Bytes &row)
{
    const Format &format = m_file.format();
    for (;;) {
        while (m_nextSlot < m_slotCount) {
            const auto slot = uint16_t(m_nextSlot++);
            if ((data_page::slotWord(format, m_page, slot) & data_page::deletedFlag) != 0)
                continue;
            m_current = {m_pages[m_pageIndex - 1], slot};
            row = rowData(m_page, slot);
            return true;
        }
        if (m_pageIndex == m_pages.size())
            return false;
        // Every page the table's map marks is one of its data pages. One that is not would hide
        // the rows it should hold, so it is an error, not an empty page.
        const Bytes page = pageAt(m_pageIndex);
        if (page.u8(0) != uint8_t(PageType::Data) || page.u32(4) != m_table.page)
            corrupt("The file is damaged: page " + std::to_string(m_pages[m_pageIndex])
                    + ", which the table's page map marks as one of its data pages, "
                    + (page.u8(0) == uint8_t(PageType::Data)
                           ? "belongs to the table on page " + std::to_string(page.u32(4))
                           : "is not a data page")
                    + ", so the rows it should hold cannot be read.");
        m_slotCount = data_page::rowCount(format, page);
        m_page = page;
        m_nextSlot = 0;
        ++m_pageIndex;
    }
}

Bytes TableReader::rowData(const Bytes &page, uint16_t slot)
{
    const Format &format = m_file.format();
    const Bytes row = data_page::row(format, page, slot);
    if ((data_page::slotWord(format, page, slot) & data_page::overflowFlag) != 0)
        return data_page::followMoves(m_file, row, m_current.page, m_moved);
    return row;
}

} // namespace liteaccess::jet
