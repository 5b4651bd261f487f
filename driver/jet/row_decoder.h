#pragma once

#include "page_file.h"
#include "table_def.h"
#include "values.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace liteaccess::jet {

// Where one column's value sits in a stored row: its bytes as stored, or absent for Null. A
// Yes/No column has no bytes; `present` is its value.
struct StoredField {
    bool present = false;
    Bytes data;
};

// Turns the bytes of one stored row into typed cells, reading long values (memo, OLE) from
// their pages. The decoder keeps scratch buffers, so decoding a table row by row allocates only
// when a text or binary value outgrows what the cells already hold.
class RowDecoder {
public:
    RowDecoder(const PageFile &file, const TableDef &table);

    // Decodes `row` into `cells`, one per column of the table in defined order. Columns marked
    // unsupported come out as Null; a date outside Access's range comes out as InvalidDate and
    // the row reads on. Throws a Corrupt JetError when an offset or length in the
    // row points outside it, or a long value's pages are damaged.
    void decode(const Bytes &row, std::span<Value> cells);
    // Limits decode() to the columns `wanted` marks, one flag per column of the table; the
    // others come out as Null, unread. Empty: every column, as at first.
    void decodeOnly(std::vector<bool> wanted) { m_wanted = std::move(wanted); }
    // Finds each column's stored bytes in `row` without converting them, one field per column
    // of the table in defined order; the fields point into `row`. Columns marked unsupported
    // are included as stored. The same errors as decode for offsets outside the row.
    void storedFields(const Bytes &row, std::span<StoredField> fields);

private:
    // The count of stored columns and the null mask of `row`, and the start of each variable
    // column in m_varOffsets.
    struct RowLayout {
        size_t storedColumns = 0;
        const uint8_t *nullMask = nullptr;
    };
    RowLayout layout(const Bytes &row);
    StoredField field(const Bytes &row, const RowLayout &layout, const ColumnDef &column) const;
    void findVarOffsets(const Bytes &row, size_t nullMaskSize);
    // Decodes `data` as a value of `kind` (the column's own, or a calculated result's).
    void decodeValue(const ColumnDef &column, ColumnKind kind, const Bytes &data, Value &cell);
    // A calculated column's stored result, decoded as its result kind.
    void decodeCalculated(const ColumnDef &column, const Bytes &data, Value &cell);
    void decodeText(const ColumnDef &column, const uint8_t *data, size_t size, Value &cell);
    // Appends the bytes of the long value whose 12-byte reference is `field` to `out`.
    void readLongValue(const Bytes &field, std::string &out);

    const PageFile &m_file;
    const TableDef &m_table;
    const Format m_format;
    bool m_hasVarColumns = false;
    std::vector<uint16_t> m_varOffsets; // start of each variable column, then the data's end
    std::vector<bool> m_wanted; // the columns decode() decodes; empty for all
    std::string m_longValue;
    static constexpr uint32_t noPage = UINT32_MAX;
    Page m_page; // the long value page read last
    uint32_t m_pageNumber = noPage; // its number
};

} // namespace liteaccess::jet
