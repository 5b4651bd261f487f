/*
 * Fetches single rows of one table by page and slot, as typed cells or as stored bytes. Both ways
 * share rowBytes(), which confirms that the page is the table's and the slot live, then hands the
 * bytes to the decoder.
 */
#include "row_fetcher.h"

#include "data_page.h"

namespace liteaccess::jet {

RowFetcher::RowFetcher(const PageFile &file, const TableDef &table) :
    m_file(file), m_table(table), m_decoder(file, table)
{ }

void RowFetcher::read(RowId row, std::span<Value> cells)
{
    m_decoder.decode(rowBytes(row), cells);
}

void RowFetcher::readStored(RowId row, std::span<StoredField> fields)
{
    m_decoder.storedFields(rowBytes(row), fields);
}

Bytes RowFetcher::rowBytes(RowId row)
{
    const Format &format = m_file.format();
    const Bytes page = m_file.load(row.page, m_page);
    if (page.u8(0) != uint8_t(PageType::Data) || page.u32(4) != m_table.page)
        corrupt("The file is damaged: a row of the table is named on page "
                + std::to_string(row.page) + ", which is not one of the table's data pages.");
    // The slot is compared with the page's row count first, so no slot word is looked up past the
    // last one.
    if (row.slot >= data_page::rowCount(format, page)
        || (data_page::slotWord(format, page, row.slot) & data_page::deletedFlag) != 0)
        corrupt("The file is damaged: a row of the table is named as row "
                + std::to_string(row.slot) + " of page " + std::to_string(row.page)
                + ", which holds no live row.");
    const Bytes data = data_page::row(format, page, row.slot);
    // A moved row leaves only a pointer in this slot, so its bytes are sought where that leads.
    if ((data_page::slotWord(format, page, row.slot) & data_page::overflowFlag) != 0)
        return data_page::followMoves(m_file, data, row.page, m_moved);
    return data;
}

} // namespace liteaccess::jet
