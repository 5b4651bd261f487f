/*
 * Keeps a result's rows in chunks of kChunkRows rows, each with its cells laid out column by
 * column, one bit a cell for NULL and for each of three marks, and one store for text and binary
 * bytes. Reset lays out the columns and drops all rows; appended rows start NULL and are then
 * filled. Byte values must be written while their row is the last, because a value is found by
 * where it and the one before it end. Callers number live rows only, so a row number is turned
 * into a physical one before a cell is reached, and removing a row only records its position.
 */
#include "data/RecordBuffer.h"

#include "data/KeptText.h"
#include "data/RecordBufferChunk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace data {

namespace {

// The bytes a column takes per row among a chunk's cells. A text or binary cell holds no value,
// only the 32-bit offset in the store where its value ends; a Presence column has no cell at all,
// just its flag bits.
std::uint8_t widthOf(ColumnStorage type)
{
    switch (type) {
    case ColumnStorage::Int32:
    case ColumnStorage::Text:
    case ColumnStorage::Bytes:
        return 4;
    case ColumnStorage::Int64:
    case ColumnStorage::Real:
        return 8;
    case ColumnStorage::Date:
        return sizeof(SQL_DATE_STRUCT);
    case ColumnStorage::Time:
        return sizeof(SQL_TIME_STRUCT);
    case ColumnStorage::Timestamp:
        return 8; // packed: see packStamp
    case ColumnStorage::Guid:
        return sizeof(SQLGUID);
    case ColumnStorage::Presence:
        return 0;
    }
    return 0;
}

std::uint32_t loadEnd(const std::byte *cell)
{
    std::uint32_t end = 0;
    std::memcpy(&end, cell, sizeof end);
    return end;
}

void storeEnd(std::byte *cell, std::uint32_t end)
{
    std::memcpy(cell, &end, sizeof end);
}

} // namespace

RecordBuffer::RecordBuffer() = default;
RecordBuffer::~RecordBuffer() = default;

void RecordBuffer::Reset(std::vector<ColumnStorage> columns)
{
    m_types = std::move(columns);
    m_widths.clear();
    m_offsets.clear();
    m_byteColumns.clear();
    m_byteRank.assign(m_types.size(), -1);
    m_rowWidth = 0;
    for (size_t c = 0; c < m_types.size(); ++c) {
        m_widths.push_back(widthOf(m_types[c]));
        // A column's cells for a whole chunk lie together, so its offset is the width of the
        // columns before it times kChunkRows. Int32, Text and Int64 columns start at 0, 4 and 8
        // times kChunkRows, and their byte ranks are -1, 0 and -1.
        m_offsets.push_back(m_rowWidth * kChunkRows);
        m_rowWidth += m_widths.back();
        if (m_types[c] == ColumnStorage::Text || m_types[c] == ColumnStorage::Bytes) {
            m_byteRank[c] = static_cast<int>(m_byteColumns.size());
            m_byteColumns.push_back(static_cast<int>(c));
        }
    }
    // The chunks go before the arena, since their cells were allocated from it.
    m_chunks.clear();
    m_arena.clear();
    m_physicalRows = 0;
    m_removed.clear();
    m_storedBytes = 0;
}

int RecordBuffer::physical(int row) const
{
    // Removed rows are few: the live row `row` is `row` plus the removed rows before it.
    // m_removed[i] - i counts the live rows before the i-th removed one and never decreases.
    std::size_t low = 0, high = m_removed.size();
    // With physical rows 2 and 5 removed, the counts are 2 and 4. Live row 3 has one count not
    // above it, so it is physical row 4; live row 2 also passes the first, as the removed row
    // itself is not live, and is physical row 3.
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (m_removed[middle] - static_cast<int>(middle) <= row)
            low = middle + 1;
        else
            high = middle;
    }
    return row + static_cast<int>(low);
}

RecordBuffer::Chunk &RecordBuffer::chunkOf(int physicalRow) const
{
    return *m_chunks[static_cast<size_t>(physicalRow / kChunkRows)];
}

void RecordBuffer::addChunk()
{
    // The store is sized from the chunks before, so that it seldom has to grow.
    if (!m_chunks.empty())
        m_storedBytes += m_chunks.back()->store.size();
    // A chunk is added only when the ones before are full, so this counts real rows. The estimate
    // is their average bytes per row, in whole bytes, for a full chunk, plus an eighth and 4096:
    // an average of 20 gives 22.5 times kChunkRows, plus 4096.
    const std::size_t fullRows = m_chunks.size() * kChunkRows;
    const std::size_t estimate
        = fullRows ? m_storedBytes / fullRows * kChunkRows * 9 / 8 + 4096 : 4096;
    auto chunk = std::make_unique<Chunk>(m_arena, m_byteColumns.empty() ? 0 : estimate);
    chunk->cells = static_cast<std::byte *>(m_arena.allocate(m_rowWidth * kChunkRows));
    const std::size_t words = kWordsPerColumn * m_types.size();
    chunk->flags[Null] = std::make_unique_for_overwrite<std::uint64_t[]>(words);
    // The NULL bits exist for every chunk from the start, and Get reads them without a test. The
    // arrays for the marks are made by setFlag when first needed.
    std::fill_n(chunk->flags[Null].get(), words, ~std::uint64_t(0)); // rows start NULL
    m_chunks.push_back(std::move(chunk));
}

int RecordBuffer::AppendRow()
{
    const int inChunk = m_physicalRows % kChunkRows;
    if (inChunk == 0)
        addChunk();
    Chunk &chunk = *m_chunks.back();
    // The byte cells of a new row are empty, ending where the row before ended.
    const auto end = static_cast<std::uint32_t>(chunk.store.size());
    // Without these ends, span would read unset cells for this row and take a wrong start for the
    // next one.
    for (int column : m_byteColumns)
        storeEnd(chunk.cells + m_offsets[size_t(column)] + size_t(inChunk) * 4, end);
    ++m_physicalRows;
    return RowCount() - 1;
}

// Fills only the text and binary columns, each from its run; cells of other columns stay NULL
// until Set writes them. Returns the live number of the first new row.
int RecordBuffer::AppendRows(int count, const std::vector<ByteRun> &runs)
{
    if (runs.size() < m_types.size())
        throw std::logic_error("RecordBuffer::AppendRows: a run for each column");
    const int first = RowCount();
    for (int r = 0; r < count; ++r) {
        const auto inChunk = static_cast<std::size_t>(m_physicalRows % kChunkRows);
        if (inChunk == 0)
            addChunk();
        Chunk &chunk = *m_chunks.back();
        // Room for the row's values: a text takes at most a byte more than its UTF-8.
        std::size_t end = chunk.store.size();
        std::size_t room = 0;
        for (int column : m_byteColumns) {
            const ByteRun &run = runs[size_t(column)];
            if (run.lengths && run.lengths[r] > 0)
                room += static_cast<std::size_t>(run.lengths[r]) + 1;
        }
        // Checked before the store grows, because the ends are kept in 32 bits and would wrap. The
        // rows appended before this one stay.
        if (end + room > UINT32_MAX)
            throw std::length_error("RecordBuffer: the values of one chunk exceed 4 GiB");
        chunk.store.resize(end + room);
        char *store = chunk.store.data();
        for (int column : m_byteColumns) {
            const ByteRun &run = runs[size_t(column)];
            const SQLLEN length = run.lengths ? run.lengths[r] : SQL_NULL_DATA;
            // A run without lengths leaves its column NULL. Any other negative length counts as 0
            // and gives an empty value that is not NULL.
            if (length != SQL_NULL_DATA) {
                const char *value = run.elements + static_cast<std::size_t>(r) * run.stride;
                const auto bytes = static_cast<std::size_t>(std::max<SQLLEN>(length, 0));
                if (m_types[size_t(column)] == ColumnStorage::Text) {
                    end += EncodeKeptText(reinterpret_cast<const unsigned char *>(value), bytes,
                                          store + end);
                } else if (bytes) {
                    std::memcpy(store + end, value, bytes);
                    end += bytes;
                }
                // Each column has its own kWordsPerColumn words: row 70 of the chunk is bit 6 of
                // the column's word 1.
                chunk.flags[Null][size_t(column) * kWordsPerColumn + inChunk / 64]
                    &= ~(std::uint64_t(1) << (inChunk % 64));
            }
            // Stored for a NULL cell too, where it repeats the end before it, so that the next
            // byte column starts in the right place.
            storeEnd(chunk.cells + m_offsets[size_t(column)] + inChunk * 4,
                     static_cast<std::uint32_t>(end));
        }
        // Gives back the room that the encoding did not use: a Cyrillic letter of two UTF-8 bytes
        // is usually kept in one. The store must end exactly where the row's last value does.
        chunk.store.resize(end);
        ++m_physicalRows;
    }
    return first;
}

void RecordBuffer::RemoveRow(int row)
{
    const int gone = physical(row);
    // The list stays sorted, as the search in physical needs. It gets no duplicates, since
    // physical never yields a removed row.
    m_removed.insert(std::lower_bound(m_removed.begin(), m_removed.end(), gone), gone);
    // The row's cells stay in their chunk, unreferenced.
}

bool RecordBuffer::flag(Flag which, int p, int column) const
{
    // An array not made yet means that no cell of the chunk has this mark.
    const auto &bits = chunkOf(p).flags[which];
    if (!bits)
        return false;
    const std::size_t bit = static_cast<std::size_t>(p % kChunkRows);
    return (bits[size_t(column) * kWordsPerColumn + bit / 64] >> (bit % 64)) & 1u;
}

void RecordBuffer::setFlag(Flag which, int p, int column, bool on)
{
    auto &bits = chunkOf(p).flags[which];
    if (!bits) {
        if (!on)
            return;
        // make_unique zeroes the words, so all other cells start unmarked.
        bits = std::make_unique<std::uint64_t[]>(kWordsPerColumn * m_types.size());
    }
    const std::size_t bit = static_cast<std::size_t>(p % kChunkRows);
    std::uint64_t &word = bits[size_t(column) * kWordsPerColumn + bit / 64];
    const std::uint64_t mask = std::uint64_t(1) << (bit % 64);
    word = on ? word | mask : word & ~mask;
}

void RecordBuffer::SetNull(int row, int column)
{
    const int p = physical(row);
    // In the last row the cell's bytes are dropped as well. In earlier rows putBytes would throw,
    // so they stay in the store, hidden by the NULL bit.
    if (m_byteRank[size_t(column)] >= 0 && p == m_physicalRows - 1)
        putBytes(p, column, nullptr, 0);
    setFlag(Null, p, column, true);
    clearMarks(p, column);
}

void RecordBuffer::SetTruncated(int row, int column)
{
    const int p = physical(row);
    // A cell carries at most one of the three marks: this one replaces the others, while
    // SetInexact gives way to a mark or NULL already there.
    clearMarks(p, column);
    setFlag(Truncated, p, column, true);
}

void RecordBuffer::SetInexact(int row, int column)
{
    const int p = physical(row);
    if (!flag(Null, p, column) && !flag(Truncated, p, column) && !flag(Unreadable, p, column))
        setFlag(Inexact, p, column, true);
}

void RecordBuffer::SetUnreadable(int row, int column)
{
    // An unreadable cell also has its NULL bit set, so Get and Bytes return nothing for it, while
    // IsNull denies that it is NULL and IsInexact reports it.
    SetNull(row, column);
    setFlag(Unreadable, physical(row), column, true);
}

bool RecordBuffer::IsNull(int row, int column) const
{
    const int p = physical(row);
    return flag(Null, p, column) && !flag(Unreadable, p, column);
}

bool RecordBuffer::IsInexact(int row, int column) const
{
    const int p = physical(row);
    return flag(Truncated, p, column) || flag(Inexact, p, column) || flag(Unreadable, p, column);
}

void RecordBuffer::clearMarks(int p, int column)
{
    for (Flag mark : {Truncated, Inexact, Unreadable})
        setFlag(mark, p, column, false);
}

// Writing a value also clears NULL and all marks, so a mark such as SetInexact has to come after
// it.
void RecordBuffer::Set(int row, int column, const Value &value)
{
    const int p = physical(row);
    const std::size_t width = m_widths[size_t(column)];
    if (m_byteRank[size_t(column)] >= 0)
        throw std::logic_error("RecordBuffer::Set: a text or binary cell takes bytes");
    Chunk &chunk = chunkOf(p);
    const auto inChunk = static_cast<std::size_t>(p % kChunkRows);
    std::byte *cell = chunk.cells + m_offsets[size_t(column)] + inChunk * width;
    switch (m_types[size_t(column)]) {
    case ColumnStorage::Int32: {
        // Goes through a 32-bit variable, so that the cell does not depend on which bytes of Value
        // are the low ones; Get widens it again with its sign.
        const auto narrow = static_cast<std::int32_t>(value.integer);
        std::memcpy(cell, &narrow, sizeof narrow);
        break;
    }
    case ColumnStorage::Int64:
    case ColumnStorage::Real:
        std::memcpy(cell, &value, 8);
        break;
    case ColumnStorage::Timestamp: {
        // Get turns the packed form back through stampOf of the same chunk.
        const std::uint64_t kept = chunk.keptStamp(value.timestamp);
        std::memcpy(cell, &kept, sizeof kept);
        break;
    }
    case ColumnStorage::Guid:
        std::memcpy(cell, &value, 16);
        break;
    default:
        std::memcpy(cell, &value, width);
        break;
    }
    clearFlags(chunk, p, column);
}

// Clears all four flags of a cell with one word index and one mask, in place of a chunk lookup for
// each flag.
void RecordBuffer::clearFlags(Chunk &chunk, int p, int column)
{
    const auto inChunk = static_cast<std::size_t>(p) % kChunkRows;
    const std::size_t word = size_t(column) * kWordsPerColumn + inChunk / 64;
    const std::uint64_t mask = ~(std::uint64_t(1) << (inChunk % 64));
    for (auto &bits : chunk.flags) {
        if (bits)
            bits[word] &= mask;
    }
}

// A length of 0 stores an empty value, which differs from NULL. The cell must belong to the last
// row.
void RecordBuffer::SetBytes(int row, int column, const void *data, std::size_t length)
{
    const int p = physical(row);
    clearFlags(putBytes(p, column, static_cast<const char *>(data), length), p, column);
}

// Only ends are stored. A value starts where the previous byte column of its row ends, or for the
// first one where the last byte column of the row before ends, or at 0 in the chunk's first row.
// With two byte columns and ends 3, 7 and then 7, 12, the second row holds an empty value and the
// bytes 7 to 12.
std::pair<std::uint32_t, std::uint32_t> RecordBuffer::span(const Chunk &chunk, int inChunk,
                                                           int column) const
{
    const int rank = m_byteRank[size_t(column)];
    const std::byte *cells = chunk.cells;
    const auto endOf
        = [&](int c, int r) { return loadEnd(cells + m_offsets[size_t(c)] + size_t(r) * 4); };
    std::uint32_t start = 0;
    if (rank > 0)
        start = endOf(m_byteColumns[size_t(rank - 1)], inChunk);
    else if (inChunk > 0)
        start = endOf(m_byteColumns.back(), inChunk - 1);
    return {start, endOf(column, inChunk)};
}

RecordBuffer::Chunk &RecordBuffer::putBytes(int p, int column, const char *data, std::size_t length)
{
    const int rank = m_byteRank[size_t(column)];
    // A change in an earlier row would move the ends of every row behind it in the chunk; in the
    // last row only the later byte cells need moving.
    if (p != m_physicalRows - 1 || rank < 0)
        throw std::logic_error("RecordBuffer: bytes go to a text or binary cell of the last row");
    Chunk &chunk = *m_chunks.back(); // the last row's
    const auto inChunk = static_cast<std::size_t>(p) % kChunkRows;
    const bool text = m_types[size_t(column)] == ColumnStorage::Text;
    // Text that is not empty needs one byte more for its tag.
    const std::size_t room = text && length > 0 ? length + 1 : length;
    ByteStore &store = chunk.store;
    std::byte *const endCell = chunk.cells + m_offsets[size_t(column)] + inChunk * 4;
    const auto [start, end] = span(chunk, static_cast<int>(inChunk), column);
    std::size_t kept = room;
    // True while the later byte cells of the row are still empty, so nothing behind this value has
    // to move.
    if (end == store.size()) {
        // The usual case, a row being fetched: the value goes at the end of the store.
        store.resize(start + room);
        char *at = store.data() + start;
        if (text)
            kept = EncodeKeptText(reinterpret_cast<const unsigned char *>(data), length, at);
        else if (length)
            std::memcpy(at, data, length);
        store.resize(start + kept);
    } else {
        // Bytes of later cells follow, so the value is first encoded aside: its kept length must
        // be known before they are moved.
        std::vector<char> value(room);
        if (text)
            kept = EncodeKeptText(reinterpret_cast<const unsigned char *>(data), length,
                                  value.data());
        else if (length)
            std::memcpy(value.data(), data, length);
        store.replace(start, end, value.data(), kept);
    }
    if (store.size() > UINT32_MAX)
        throw std::length_error("RecordBuffer: the values of one chunk exceed 4 GiB");
    // This cell and the later byte cells of the row end that much further on.
    const auto shift = static_cast<std::uint32_t>(start + kept - end); // modulo 2^32
    storeEnd(endCell, static_cast<std::uint32_t>(start + kept));
    // For a value from 10 to 15 replaced by 3 bytes, the shift is -2 modulo 2^32, and a later end
    // of 20 wraps round to 18.
    for (size_t later = size_t(rank) + 1; later < m_byteColumns.size(); ++later) {
        std::byte *cell = chunk.cells + m_offsets[size_t(m_byteColumns[later])] + inChunk * 4;
        storeEnd(cell, loadEnd(cell) + shift);
    }
    return chunk;
}

Value RecordBuffer::Get(int row, int column) const
{
    Value value {};
    const int p = physical(row);
    const Chunk &chunk = chunkOf(p);
    const std::size_t bit = static_cast<std::size_t>(p % kChunkRows);
    const std::uint64_t word = chunk.flags[Null][size_t(column) * kWordsPerColumn + bit / 64];
    // A NULL cell and a text or binary column both give a zeroed Value, so the caller needs IsNull
    // to tell NULL from 0.
    if (((word >> (bit % 64)) & 1u) || m_byteRank[size_t(column)] >= 0)
        return value;
    const std::size_t width = m_widths[size_t(column)];
    const std::byte *cell = chunk.cells + m_offsets[size_t(column)] + bit * width;
    if (m_types[size_t(column)] == ColumnStorage::Int32) {
        std::int32_t narrow = 0;
        std::memcpy(&narrow, cell, sizeof narrow);
        value.integer = narrow;
    } else if (m_types[size_t(column)] == ColumnStorage::Timestamp) {
        std::uint64_t kept = 0;
        std::memcpy(&kept, cell, sizeof kept);
        value.timestamp = chunk.stampOf(kept);
    } else {
        std::memcpy(&value, cell, width);
    }
    return value;
}

// Returns the bytes as stored, which for a Text column is the kept form with its tag, not UTF-8.
// The view points into the chunk's store, so it must not be held while values are written to that
// chunk or across a Reset.
QByteArrayView RecordBuffer::Bytes(int row, int column) const
{
    const int p = physical(row);
    if (m_byteRank[size_t(column)] < 0 || flag(Null, p, column))
        return {};
    const Chunk &chunk = chunkOf(p);
    const auto [start, end] = span(chunk, p % kChunkRows, column);
    return QByteArrayView(chunk.store.data() + start, static_cast<qsizetype>(end - start));
}

QString RecordBuffer::Text(int row, int column) const
{
    const QByteArrayView stored = Bytes(row, column);
    // Binary columns carry no tag, so their bytes are read directly as UTF-8. NULL and empty cells
    // both give an empty string.
    if (m_types[size_t(column)] != ColumnStorage::Text)
        return QString::fromUtf8(stored);
    return DecodeKeptText(stored.data(), static_cast<std::size_t>(stored.size()));
}

QByteArray RecordBuffer::Utf8(int row, int column) const
{
    const QByteArrayView stored = Bytes(row, column);
    if (m_types[size_t(column)] != ColumnStorage::Text)
        return stored.toByteArray();
    return KeptTextUtf8(stored.data(), static_cast<std::size_t>(stored.size()));
}

std::size_t RecordBuffer::MemoryUsed() const
{
    std::size_t bytes = 0;
    for (const auto &chunk : m_chunks) {
        // Counts what is reserved, not what is filled: a chunk with one row has cells for
        // kChunkRows. The list of removed rows and the chunk objects themselves are left out.
        bytes += m_rowWidth * kChunkRows + chunk->store.capacity()
            + chunk->stamps.capacity() * sizeof(SQL_TIMESTAMP_STRUCT);
        for (const auto &bits : chunk->flags)
            bytes += bits ? kWordsPerColumn * m_types.size() * sizeof(std::uint64_t) : 0;
    }
    return bytes;
}

} // namespace data
