/*
 * Splits a stored row into its columns' bytes and turns them into typed cells. For each row,
 * layout() runs first: it finds the null mask and fills m_varOffsets, which field() then uses to
 * cut out one column at a time. storedFields() stops there, while decode() passes the bytes on by
 * column kind, with calculated results unwrapped on the way and long values collected from their
 * own pages. m_varOffsets, m_longValue and m_page are scratch shared between calls, so offsets
 * belong to the row laid out last.
 */
#include "row_decoder.h"

#include "data_page.h"
#include "text.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace liteaccess::jet {

namespace {

// Storage kinds, compared with the top two bits of a long value's first word once that word is
// shifted down by 24. Zero, which has no constant here, means a chain of pages.
constexpr uint32_t longValueInline = 0x80;
constexpr uint32_t longValueOnePage = 0x40;
constexpr uint32_t longValueLengthMask = 0x3fffffff;
constexpr size_t longValueHeader = 12;
constexpr size_t calculatedHeader = 20;

// Bytes a fixed-length value takes in a row; text and binary columns take their length.
size_t fixedSize(const ColumnDef &column)
{
    // These widths must cover what decodeValue() reads for the same kind: a Numeric, for instance,
    // is one sign byte and four 4-byte words, hence 17.
    switch (column.kind) {
    case ColumnKind::Boolean:
        return 0;
    case ColumnKind::Byte:
        return 1;
    case ColumnKind::Integer:
        return 2;
    case ColumnKind::Long:
    case ColumnKind::Single:
    case ColumnKind::Complex:
        return 4;
    case ColumnKind::Currency:
    case ColumnKind::Double:
    case ColumnKind::DateTime:
    case ColumnKind::BigInt:
        return 8;
    case ColumnKind::Guid:
        return 16;
    case ColumnKind::Numeric:
        return 17;
    default:
        return column.length;
    }
}

} // namespace

// The file and the table are held by reference and must outlive the decoder.
RowDecoder::RowDecoder(const PageFile &file, const TableDef &table) :
    m_file(file), m_table(table), m_format(file.format())
{
    for (const ColumnDef &column : table.columns)
        m_hasVarColumns = m_hasVarColumns || !column.fixed();
}

// Fills m_varOffsets with count + 1 entries, the last being the end of the data, so that value i
// runs from entry i to entry i + 1.
void RowDecoder::findVarOffsets(const Bytes &row, size_t nullMaskSize)
{
    // Positions are signed so that one before the row shows up as negative instead of wrapping to
    // a huge index.
    const int64_t size = int64_t(row.size());
    auto at = [&](int64_t pos) -> uint8_t {
        if (pos < 0)
            corrupt("The file is damaged: a row's variable-length offsets start before the row.");
        return row.u8(size_t(pos));
    };
    if (!m_format.jet3) {
        const int64_t countPos = size - int64_t(nullMaskSize) - 2;
        if (countPos < 0)
            corrupt("The file is damaged: a row is too short for its offset table.");
        const uint16_t count = row.u16(size_t(countPos));
        // The table runs down from just below the count, one word per offset.
        if (countPos - 2 - 2 * int64_t(count) < 0)
            corrupt("The file is damaged: a row's variable-length offset table runs past "
                    "its start.");
        m_varOffsets.resize(size_t(count) + 1);
        const uint8_t *word = row.data() + countPos - 2;
        for (uint16_t &offset : m_varOffsets) {
            offset = uint16_t(word[0] | word[1] << 8);
            word -= 2;
        }
        return;
    }
    // Jet 3 keeps one-byte offsets; a jump table counts how many times each passes 256.
    m_varOffsets.clear();
    const int64_t last = size - 1;
    const int64_t count = at(last - int64_t(nullMaskSize));
    // First guess from the row's size, lowered by one when the space left below the offsets does
    // not reach that many multiples of 256. A 514-byte row with a 1-byte mask starts at 2 jumps
    // and offsetsEnd 509; with a count of 5, 504 / 256 is 1, so one jump remains. offsetsEnd keeps
    // its first value.
    int64_t jumps = (size - 1) / 256;
    const int64_t offsetsEnd = last - int64_t(nullMaskSize) - jumps - 1;
    if ((offsetsEnd - count) / 256 < jumps)
        --jumps;
    int64_t jumpsUsed = 0;
    for (int64_t i = 0; i <= count; ++i) {
        // A jump byte names the index of the first offset that lies past another 256. Several can
        // name the same index when one value is long, hence a loop. With one jump used, a stored
        // byte of 10 means offset 266.
        while (jumpsUsed < jumps && i == at(last - int64_t(nullMaskSize) - jumpsUsed - 1))
            ++jumpsUsed;
        m_varOffsets.push_back(uint16_t(at(offsetsEnd - i) + jumpsUsed * 256));
    }
}

RowDecoder::RowLayout RowDecoder::layout(const Bytes &row)
{
    RowLayout result;
    result.storedColumns = m_format.jet3 ? row.u8(0) : row.u16(0);
    // One bit per stored column, rounded up to whole bytes: 9 columns take 2.
    const size_t nullMaskSize = (result.storedColumns + 7) / 8;
    // This also keeps the subtraction that places the mask from wrapping below zero.
    if (nullMaskSize + m_format.rowCountSize > row.size())
        corrupt("The file is damaged: a row is shorter than its null mask.");
    result.nullMask = row.data() + row.size() - nullMaskSize;
    if (m_hasVarColumns)
        findVarOffsets(row, nullMaskSize);
    return result;
}

// Relies on layout() having been called last for this same row, because variable columns are
// looked up in m_varOffsets.
StoredField RowDecoder::field(const Bytes &row, const RowLayout &layout,
                              const ColumnDef &column) const
{
    // A set bit means the value is present; a Yes/No value is the bit itself (but not a
    // calculated one, which is stored like other calculated results). Columns added after the
    // row was written lie beyond its mask and are absent.
    StoredField result;
    // The count is compared first, so the mask is not read beyond its end. Column 10 is bit 2 of
    // mask byte 1.
    result.present = column.number < layout.storedColumns
        && (layout.nullMask[column.number / 8] & (1u << (column.number % 8))) != 0;
    if (!result.present || (column.kind == ColumnKind::Boolean && !column.calculated()))
        return result;
    if (column.fixed()) {
        // Fixed offsets count from just after the stored column count at the head of the row.
        const size_t start = m_format.rowCountSize + size_t(column.fixedOffset);
        result.data = row.sub(start, fixedSize(column), "row");
    } else if (column.varIndex + 1u >= m_varOffsets.size()) {
        result.present = false; // the row predates the column
    } else {
        const size_t start = m_varOffsets[column.varIndex];
        const size_t end = m_varOffsets[column.varIndex + 1u];
        // Checked before the unsigned subtraction below, which would wrap. Equal offsets are valid
        // and give a present but empty value, distinct from Null.
        if (start > end)
            corrupt("The file is damaged: a value in a row has a negative length.");
        result.data = row.sub(start, end - start, "row");
    }
    return result;
}

void RowDecoder::storedFields(const Bytes &row, std::span<StoredField> fields)
{
    const RowLayout rowLayout = layout(row);
    for (size_t i = 0; i < m_table.columns.size() && i < fields.size(); ++i)
        fields[i] = field(row, rowLayout, m_table.columns[i]);
}

void RowDecoder::decode(const Bytes &row, std::span<Value> cells)
{
    const RowLayout rowLayout = layout(row);
    for (size_t i = 0; i < m_table.columns.size() && i < cells.size(); ++i) {
        const ColumnDef &column = m_table.columns[i];
        Value &cell = cells[i];
        // Skipping before field() also spares the page reads of an unwanted memo or OLE value.
        // Only the type is set: the cell's other members may still hold an earlier row's value.
        if (!column.unsupported.empty() || (!m_wanted.empty() && !m_wanted[i])) {
            cell.type = ValueType::Null;
            continue;
        }
        const StoredField stored = field(row, rowLayout, column);
        // Tested ahead of the Null case, because a cleared bit means No for these columns.
        if (column.kind == ColumnKind::Boolean && !column.calculated()) {
            cell.type = ValueType::Boolean;
            cell.integer = stored.present ? 1 : 0;
        } else if (!stored.present) {
            cell.type = ValueType::Null;
        } else if (column.calculated() && !column.fixed()) {
            decodeCalculated(column, stored.data, cell);
        } else {
            decodeValue(column, column.kind, stored.data, cell);
        }
    }
}

namespace {

// The result of a calculated column's expression, which sits behind a 20-byte header whose
// last 4 bytes hold its length; an older row may hold the bare value.
Bytes unwrapCalculated(const Bytes &data)
{
    // Too short to contain the header, so it is taken as the bare value.
    if (data.size() < calculatedHeader)
        return data;
    // The stated length is cut to what follows the header: 24 bytes claiming 100 yield 4.
    const size_t length
        = std::min<size_t>(data.u32(calculatedHeader - 4), data.size() - calculatedHeader);
    return data.sub(calculatedHeader, length, "calculated value");
}

// A calculated decimal: its length (2 bytes), scale, sign, then the magnitude's words, least
// significant first within each group: one 4-byte word when the length is not a multiple of
// 8, then 8-byte words, most significant group first.
void decodeCalculatedDecimal(const Bytes &data, Decimal &value)
{
    if (data.size() < 4)
        corrupt("The file is damaged: a calculated decimal is shorter than its header.");
    // The stored length counts the scale and sign bytes too, hence the 2 taken off; a length of 2
    // or less falls back on all the bytes there are. The result is cut to whole 4-byte words, to
    // the bytes present and to 16. A stored 14 gives 12: one 4-byte word, then one 8-byte word.
    const size_t stored = data.u16(0);
    const size_t available = data.size() - 4;
    size_t length = (stored > 2 ? stored - 2 : available) / 4 * 4;
    length = std::min<size_t>({length, available / 4 * 4, 16});
    value.scale = data.u8(2);
    value.negative = data.u8(3) != 0;
    value.precision = 28;
    value.magnitude = 0;
    size_t pos = 4;
    if (length % 8 != 0) {
        value.magnitude = data.u32(pos);
        pos += 4;
    }
    for (; pos < 4 + length; pos += 8)
        value.magnitude = value.magnitude << 64 | data.u64(pos);
}

} // namespace

void RowDecoder::decodeCalculated(const ColumnDef &column, const Bytes &data, Value &cell)
{
    const ColumnKind kind = column.valueKind();
    // Here the header lies inside the long value, not in the row, so the value is gathered first
    // and unwrapped after. The unwrapped bytes point into m_longValue, which must stay unchanged
    // until the text is decoded.
    if (kind == ColumnKind::Memo) {
        // A long value whose bytes are wrapped like any calculated value.
        m_longValue.clear();
        readLongValue(data, m_longValue);
        const Bytes value = unwrapCalculated(Bytes(
            reinterpret_cast<const uint8_t *>(m_longValue.data()), m_longValue.size(), "memo"));
        decodeText(column, value.data(), value.size(), cell);
        return;
    }
    const Bytes value = unwrapCalculated(data);
    if (kind == ColumnKind::Boolean) {
        cell.type = ValueType::Boolean;
        // An empty result reads as No, not as Null.
        cell.integer = value.size() > 0 && value.u8(0) != 0 ? 1 : 0;
    } else if (kind == ColumnKind::Text) {
        // Comes before the empty test so that an empty text stays a text.
        decodeText(column, value.data(), value.size(), cell);
    } else if (value.size() == 0) {
        cell.type = ValueType::Null; // an empty result of a fixed-size kind
    } else if (kind == ColumnKind::Numeric) {
        // Kept apart from decodeValue(), whose Numeric has a different layout and takes its scale
        // from the column.
        cell.type = ValueType::Decimal;
        decodeCalculatedDecimal(value, cell.decimal);
    } else {
        decodeValue(column, kind, value, cell);
    }
}

void RowDecoder::decodeValue(const ColumnDef &column, ColumnKind kind, const Bytes &data,
                             Value &cell)
{
    // The switch goes by `kind`, which for a calculated result can differ from the column's own;
    // the column supplies only precision, scale and what text decoding needs.
    switch (kind) {
    case ColumnKind::Byte:
        cell.type = ValueType::Integer;
        cell.integer = data.u8(0);
        break;
    case ColumnKind::Integer:
        cell.type = ValueType::Integer;
        // The signed cast carries the sign into the wider integer: 0xffff becomes -1.
        cell.integer = int16_t(data.u16(0));
        break;
    case ColumnKind::Long:
        cell.type = ValueType::Integer;
        cell.integer = int32_t(data.u32(0));
        break;
    case ColumnKind::BigInt:
        cell.type = ValueType::Integer;
        cell.integer = int64_t(data.u64(0));
        break;
    case ColumnKind::Currency:
        cell.type = ValueType::Currency;
        // Left as the stored whole number of ten-thousandths: 12.5 is 125000.
        cell.integer = int64_t(data.u64(0));
        break;
    case ColumnKind::Single:
        cell.type = ValueType::Real;
        cell.real = data.f32(0);
        break;
    case ColumnKind::Double:
        cell.type = ValueType::Real;
        cell.real = data.f64(0);
        break;
    case ColumnKind::DateTime:
        // The raw number is kept in the cell whether or not it converts to a date.
        cell.real = data.f64(0);
        cell.type = dateFromDouble(cell.real, cell.dateTime) ? ValueType::DateTime
                                                             : ValueType::InvalidDate;
        break;
    case ColumnKind::Guid:
        cell.type = ValueType::Guid;
        // memcpy checks no bounds, so the length is tested first.
        data.require(0, 16);
        std::memcpy(cell.guid.data(), data.data(), 16);
        break;
    case ColumnKind::Numeric: {
        cell.type = ValueType::Decimal;
        Decimal &value = cell.decimal;
        value.negative = data.u8(0) != 0;
        value.magnitude = 0;
        // The most significant word comes first: words 0, 0, 1, 5 make 4294967301.
        for (size_t k = 0; k < 4; ++k)
            value.magnitude = value.magnitude << 32 | data.u32(1 + 4 * k);
        value.precision = column.precision;
        value.scale = column.scale;
        break;
    }
    case ColumnKind::Text:
        decodeText(column, data.data(), data.size(), cell);
        break;
    case ColumnKind::Binary:
        cell.type = ValueType::Binary;
        cell.bytes.assign(reinterpret_cast<const char *>(data.data()), data.size());
        break;
    case ColumnKind::Memo:
        // Gathered in scratch and not in cell.bytes, which decodeText() clears before it reads its
        // input.
        m_longValue.clear();
        readLongValue(data, m_longValue);
        decodeText(column, reinterpret_cast<const uint8_t *>(m_longValue.data()),
                   m_longValue.size(), cell);
        break;
    case ColumnKind::Ole:
        cell.type = ValueType::Binary;
        cell.bytes.clear();
        readLongValue(data, cell.bytes);
        break;
    case ColumnKind::ExtDateTime:
        if (extendedDateText(data.data(), data.size(), cell.bytes)) {
            cell.type = ValueType::Text;
        } else {
            cell.type = ValueType::InvalidDate;
            cell.real = std::numeric_limits<double>::quiet_NaN();
        }
        break;
    default:
        cell.type = ValueType::Null;
        break;
    }
}

void RowDecoder::decodeText(const ColumnDef &column, const uint8_t *data, size_t size, Value &cell)
{
    cell.type = ValueType::Text;
    // The calls below append, so the previous row's text has to go first.
    cell.bytes.clear();
    if (m_format.jet3)
        appendCodePageText(data, size, column.codePage, cell.bytes);
    else
        appendJet4Text(data, size, cell.bytes);
}

void RowDecoder::readLongValue(const Bytes &field, std::string &out)
{
    // The top two bits give the storage kind and the low 30 the length: 0x80000005 is an inline
    // value of 5 bytes. The value is appended, so callers clear `out` beforehand.
    const uint32_t word = field.u32(0);
    const size_t length = word & longValueLengthMask;
    const uint32_t storage = word >> 24 & 0xc0;
    if (storage == longValueInline) {
        const Bytes value = field.sub(longValueHeader, length, "long value");
        out.append(reinterpret_cast<const char *>(value.data()), value.size());
        return;
    }
    // Without this limit a damaged length could make the reserve below ask for up to a gigabyte.
    if (length > uint64_t(m_file.pageCount()) * m_file.pageSize())
        corrupt("The file is damaged: a long value claims " + std::to_string(length)
                + " bytes, more than the whole file.");
    // Page number in the upper 24 bits, row in the low 8: 0x00012a03 is row 3 of page 298.
    uint32_t pointer = field.u32(4);
    auto lvalRow = [&]() {
        // Long values of neighbouring rows often share a page: it is read once for them.
        const uint32_t number = pointer >> 8;
        if (number != m_pageNumber) {
            // If the load throws, the number stays at noPage, which no 24-bit page number equals,
            // so a partly filled buffer is not reused.
            m_pageNumber = noPage; // until the page is read whole
            m_file.load(number, PageType::Data, "a long value", m_page);
            m_pageNumber = number;
        }
        const Bytes page = m_page.bytes();
        if (std::memcmp(page.data() + 4, "LVAL", 4) != 0)
            corrupt("The file is damaged: a long value points to page "
                    + std::to_string(pointer >> 8) + ", which holds no long values.");
        return data_page::row(m_format, page, uint16_t(pointer & 0xff));
    };
    if (storage == longValueOnePage) {
        const Bytes row = lvalRow();
        // A value on one page has no pointer in front, so its bytes start at 0.
        const Bytes value = row.sub(0, length, "long value");
        out.append(reinterpret_cast<const char *>(value.data()), value.size());
        return;
    }
    if (storage != 0)
        corrupt("The file is damaged: a long value has an unknown storage kind.");
    // Spread over several pages: each part starts with the pointer to the next.
    out.reserve(out.size() + length);
    size_t remaining = length;
    while (remaining > 0) {
        if (pointer == 0)
            corrupt("The file is damaged: a long value's chain of pages ends "
                    + std::to_string(remaining) + " bytes early.");
        const Bytes row = lvalRow();
        // The pointer is taken and the part copied before the next lvalRow() call, which may
        // overwrite the page this row lies in. Reading 4 bytes here also ensures that the size
        // less 4 below cannot wrap.
        const uint32_t next = row.u32(0);
        const size_t chunk = std::min(row.size() - 4, remaining);
        // Each part must lower `remaining`; that is what ends the loop even when damaged pointers
        // form a circle.
        if (chunk == 0)
            corrupt("The file is damaged: a long value's chain of pages holds an empty part.");
        out.append(reinterpret_cast<const char *>(row.data() + 4), chunk);
        remaining -= chunk;
        pointer = next;
    }
}

} // namespace liteaccess::jet
