#pragma once

#include "data/BlockArena.h"
#include "data/Odbc.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace data {

// One value as the buffer hands it out: a number, a date/time structure or a GUID. What it
// holds follows from the column's cell type.
union Value {
    std::int64_t integer; // Int32 and Int64 cells; currency in ten-thousandths
    double real;
    SQL_TIMESTAMP_STRUCT timestamp;
    SQL_DATE_STRUCT date;
    SQL_TIME_STRUCT time;
    SQLGUID guid;
};
static_assert(sizeof(Value) == 16);

// How a column's cells are kept. Fixed-size cells take their natural size, a timestamp 8 bytes
// (packed); text and binary values go to their rows' shared byte store; a presence cell keeps
// only whether it is NULL.
enum class ColumnStorage : std::uint8_t {
    Int32,
    Int64,
    Real,
    Date,
    Time,
    Timestamp,
    Guid,
    Text, // set from UTF-8, kept in one byte a character where the text allows it
    Bytes,
    Presence,
};

// The fetched records of a query, kept compactly. Rows live in chunks of kChunkRows that never
// move once made, so appending never copies what is stored; each column of a chunk is one
// array of its cells' natural size, and each cell has a NULL bit. Reading any row costs the
// same wherever it lies.
//
// Text and binary values are written while their row is the last one; every other value can
// be written at any time.
class RecordBuffer {
public:
    static constexpr int kChunkRows = 4096;

    RecordBuffer();
    ~RecordBuffer();
    RecordBuffer(const RecordBuffer &) = delete;
    RecordBuffer &operator=(const RecordBuffer &) = delete;

    void Reset(std::vector<ColumnStorage> columns);
    int RowCount() const { return m_physicalRows - static_cast<int>(m_removed.size()); }
    int ColumnCount() const { return static_cast<int>(m_types.size()); }
    ColumnStorage Type(int column) const { return m_types[static_cast<size_t>(column)]; }

    // The values of one text or binary column for a run of rows: value i is `lengths[i]` bytes
    // at `elements + i * stride` (UTF-8 for a Text cell), or NULL where `lengths[i]` is
    // SQL_NULL_DATA. A run without lengths is all NULL.
    struct ByteRun {
        const char *elements = nullptr;
        std::size_t stride = 0;
        const SQLLEN *lengths = nullptr;
    };

    // Appends a row of NULLs and returns its index.
    int AppendRow();
    // Appends `count` rows and returns the index of the first. Their Text and Bytes cells take
    // the values of `runs`, which holds a run for each column (the others' are not read); every
    // other cell is NULL. What a block fetch takes for its text and binary values, without the
    // per-cell work of SetBytes.
    int AppendRows(int count, const std::vector<ByteRun> &runs);
    void RemoveRow(int row);

    void SetNull(int row, int column);
    // Stores a fixed-size value, or marks a presence cell as present.
    void Set(int row, int column, const Value &value);
    // Stores a run of fixed-size values of one column into the rows from `firstRow` on, all
    // appended since the last removal and never written before: value i is at
    // `elements + i * stride`, in the cell's native form (a timestamp as SQL_TIMESTAMP_STRUCT,
    // which the cell packs), or NULL where `indicators[i]` is SQL_NULL_DATA (a presence cell
    // takes only that, and no elements). What a block fetch takes for its
    // fixed-size columns, without the per-cell work of Set.
    void SetColumn(int firstRow, int column, int count, const char *elements, std::size_t stride,
                   const SQLLEN *indicators);
    // Stores the bytes of a Bytes cell, or the UTF-8 text of a Text cell.
    void SetBytes(int row, int column, const void *data, std::size_t length);
    // Marks a long value as present without keeping it.
    void SetPresent(int row, int column) { Set(row, column, Value {}); }

    // Marks a stored value as cut short: it is not the whole value the database holds.
    void SetTruncated(int row, int column);
    // Marks a stored value as not the one the database holds, though whole: the driver had to
    // change it on the way out (a dropped fraction, a reformatted GUID, replaced bytes). Only a
    // present value that is not already marked otherwise takes the mark.
    void SetInexact(int row, int column);
    // Marks a value that could not be read: what the database holds there is unknown. The
    // cell reads as empty, and is not NULL.
    void SetUnreadable(int row, int column);

    bool IsNull(int row, int column) const;
    bool IsTruncated(int row, int column) const { return flag(Truncated, physical(row), column); }
    // Whether the value differs from the stored one (cut short, changed, or not read at all):
    // such a value can never pick its record out.
    bool IsInexact(int row, int column) const;
    bool IsUnreadable(int row, int column) const { return flag(Unreadable, physical(row), column); }
    // A fixed-size value; zero for NULL, unreadable, byte and presence cells.
    Value Get(int row, int column) const;
    // A Bytes cell's bytes, valid until the buffer is reset; empty for NULL.
    QByteArrayView Bytes(int row, int column) const;
    // A Text cell's text; empty for NULL.
    QString Text(int row, int column) const;
    // A Text cell's value as the very UTF-8 bytes it was set from, malformed ones included;
    // empty for NULL.
    QByteArray Utf8(int row, int column) const;

    // The bytes the records take, chunks and byte stores included.
    std::size_t MemoryUsed() const;

private:
    // Per-cell flags. Only NULL bits always exist; the others are made for a chunk when one of
    // its cells first needs them. An unreadable cell keeps its NULL bit, so that it holds no
    // value.
    enum Flag { Null, Truncated, Inexact, Unreadable, kFlagCount };
    class ByteStore;
    struct Chunk;

    // Private helpers take physical rows: the place a row was appended, removed rows counted.
    int physical(int row) const;
    Chunk &chunkOf(int physicalRow) const;
    // Makes the chunk for the rows from m_physicalRows on.
    void addChunk();
    bool flag(Flag which, int physicalRow, int column) const;
    void setFlag(Flag which, int physicalRow, int column, bool on);
    // Clears a cell's marks other than NULL.
    void clearMarks(int physicalRow, int column);
    // Clears every flag of a cell, NULL included: it holds a whole value now.
    void clearFlags(Chunk &chunk, int physicalRow, int column);
    // The place of a byte cell in its chunk's store: start and end offsets.
    std::pair<std::uint32_t, std::uint32_t> span(const Chunk &chunk, int inChunk, int column) const;
    // Stores a run of timestamps in the cells [from, from + count) of a chunk's column.
    static void packRun(Chunk &chunk, std::byte *cells, std::uint64_t *nullBits, std::size_t from,
                        int count, const char *elements, std::size_t stride,
                        const SQLLEN *indicators);
    // Stores a byte cell's value in the last row; returns the row's chunk.
    Chunk &putBytes(int physicalRow, int column, const char *data, std::size_t length);

    std::vector<ColumnStorage> m_types;
    std::vector<std::uint8_t> m_widths; // bytes per cell; byte cells keep a 4-byte end offset
    std::vector<std::size_t> m_offsets; // a column's array within a chunk's cell block
    std::vector<int> m_byteColumns; // the Text and Bytes columns, in order
    std::vector<int> m_byteRank; // a column's place in m_byteColumns, or -1
    std::size_t m_rowWidth = 0;
    BlockArena m_arena; // the chunks' cells and stores
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    int m_physicalRows = 0;
    std::vector<int> m_removed; // removed physical rows, ascending
    std::size_t m_storedBytes = 0; // bytes in the stores of full chunks, for sizing new ones
};

} // namespace data
