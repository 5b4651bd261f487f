#pragma once

#include "row_decoder.h"
#include "table_reader.h"

#include <span>

namespace liteaccess::jet {

// Reads single rows of a table by where their headers are (as index entries name them),
// following rows moved to other pages. The file and the definition must outlive the fetcher.
class RowFetcher {
public:
    RowFetcher(const PageFile &file, const TableDef &table);

    // Decodes the row whose header is at `row` into `cells` (one per column), as
    // TableReader::next does. Throws a Corrupt JetError when `row` is not a live row of the
    // table: its page is not one of the table's data pages, it has no such slot, or the slot
    // holds a deleted row; and as RowDecoder::decode does.
    void read(RowId row, std::span<Value> cells);
    // Limits what read() decodes to the columns `wanted` marks (see RowDecoder::decodeOnly).
    void decodeOnly(std::vector<bool> wanted) { m_decoder.decodeOnly(std::move(wanted)); }
    // The same row's stored fields (see RowDecoder::storedFields), valid until the next call.
    void readStored(RowId row, std::span<StoredField> fields);

private:
    Bytes rowBytes(RowId row);

    const PageFile &m_file;
    const TableDef &m_table;
    RowDecoder m_decoder;
    Page m_page;
    Page m_moved;
};

} // namespace liteaccess::jet
