// RecordBuffer::SetColumn: a block's values of one fixed-size column stored as a run.

#include "data/RecordBuffer.h"

#include "data/RecordBufferChunk.h"

#include <stdexcept>

namespace data {

namespace {

// Copies the non-NULL values of a run into consecutive cells of one chunk and clears their
// NULL bits; the cell size is a constant, so that each copy is a plain move.
template <std::size_t Width>
void copyRun(std::byte *cells, std::uint64_t *nullBits, std::size_t from, int count,
             const char *elements, std::size_t stride, const SQLLEN *indicators)
{
    for (int i = 0; i < count; ++i) {
        if (indicators[i] == SQL_NULL_DATA)
            continue; // a new row's cells are NULL already
        const std::size_t at = from + static_cast<std::size_t>(i);
        if constexpr (Width > 0) // a presence cell is its NULL bit alone
            std::memcpy(cells + at * Width, elements + static_cast<std::size_t>(i) * stride, Width);
        nullBits[at / 64] &= ~(std::uint64_t(1) << (at % 64));
    }
}

} // namespace

void RecordBuffer::packRun(Chunk &chunk, std::byte *cells, std::uint64_t *nullBits,
                           std::size_t from, int count, const char *elements, std::size_t stride,
                           const SQLLEN *indicators)
{
    for (int i = 0; i < count; ++i) {
        if (indicators[i] == SQL_NULL_DATA)
            continue; // a new row's cells are NULL already
        SQL_TIMESTAMP_STRUCT stamp;
        std::memcpy(&stamp, elements + static_cast<std::size_t>(i) * stride, sizeof stamp);
        const std::uint64_t kept = chunk.keptStamp(stamp);
        const std::size_t at = from + static_cast<std::size_t>(i);
        std::memcpy(cells + at * sizeof kept, &kept, sizeof kept);
        nullBits[at / 64] &= ~(std::uint64_t(1) << (at % 64));
    }
}

void RecordBuffer::SetColumn(int firstRow, int column, int count, const char *elements,
                             std::size_t stride, const SQLLEN *indicators)
{
    const std::size_t width = m_widths[size_t(column)];
    if (m_byteRank[size_t(column)] >= 0)
        throw std::logic_error("RecordBuffer::SetColumn: only fixed-size values go in a run");
    // The rows of a run lie one after another: nothing among them has been removed.
    int p = physical(firstRow);
    if (count < 0 || p + count > m_physicalRows)
        throw std::logic_error("RecordBuffer::SetColumn: the run goes past the last row");
    const bool stamps = m_types[size_t(column)] == ColumnStorage::Timestamp;
    const auto copy = width == 0 ? copyRun<0>
        : width == 4             ? copyRun<4>
        : width == 6             ? copyRun<6>
        : width == 8             ? copyRun<8>
        : width == 16            ? copyRun<16>
                                 : nullptr;
    if (!copy)
        throw std::logic_error("RecordBuffer::SetColumn: a cell size without a run copy");
    while (count > 0) {
        // The part of the run in one chunk.
        Chunk &chunk = chunkOf(p);
        const auto from = static_cast<std::size_t>(p % kChunkRows);
        const int part = std::min(count, kChunkRows - static_cast<int>(from));
        std::byte *cells = chunk.cells + m_offsets[size_t(column)];
        std::uint64_t *nullBits = chunk.flags[Null].get() + size_t(column) * kWordsPerColumn;
        if (stamps)
            packRun(chunk, cells, nullBits, from, part, elements, stride, indicators);
        else
            copy(cells, nullBits, from, part, elements, stride, indicators);
        p += part;
        count -= part;
        elements += static_cast<std::size_t>(part) * stride;
        indicators += part;
    }
}

} // namespace data
