#pragma once

// The inside of a RecordBuffer's chunk, which RecordBuffer.cpp and RecordBufferRuns.cpp share:
// its byte store and how its timestamp cells keep their values. Nothing else includes it.

#include "data/BlockArena.h"
#include "data/RecordBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace data {

// The 64-bit words of one column's bits of one flag in a chunk.
inline constexpr std::size_t kWordsPerColumn = RecordBuffer::kChunkRows / 64;

// A timestamp cell is 8 bytes. One whose fields fit them (years 0 to 16383, whole milliseconds:
// every date of an Access file, and of an SQLite file's text without a finer fraction) keeps
// them packed, the year in bits 36-49, then month, day, hour, minute, second and milliseconds
// down to bit 0; any other keeps, with bit 63 set, its place in its chunk's list of such values.
inline constexpr std::uint64_t kListedStamp = std::uint64_t(1) << 63;

inline bool packsWhole(const SQL_TIMESTAMP_STRUCT &stamp)
{
    return stamp.year >= 0 && stamp.year < (1 << 14) && stamp.month < 16 && stamp.day < 32
        && stamp.hour < 32 && stamp.minute < 64 && stamp.second < 64
        && stamp.fraction % 1'000'000 == 0 && stamp.fraction / 1'000'000 < 1024;
}

inline std::uint64_t packStamp(const SQL_TIMESTAMP_STRUCT &stamp)
{
    return std::uint64_t(stamp.year) << 36 | std::uint64_t(stamp.month) << 32
        | std::uint64_t(stamp.day) << 27 | std::uint64_t(stamp.hour) << 22
        | std::uint64_t(stamp.minute) << 16 | std::uint64_t(stamp.second) << 10
        | stamp.fraction / 1'000'000;
}

inline SQL_TIMESTAMP_STRUCT unpackStamp(std::uint64_t packed)
{
    return {static_cast<SQLSMALLINT>(packed >> 36 & 0x3FFF),
            static_cast<SQLUSMALLINT>(packed >> 32 & 0xF),
            static_cast<SQLUSMALLINT>(packed >> 27 & 0x1F),
            static_cast<SQLUSMALLINT>(packed >> 22 & 0x1F),
            static_cast<SQLUSMALLINT>(packed >> 16 & 0x3F),
            static_cast<SQLUSMALLINT>(packed >> 10 & 0x3F),
            static_cast<SQLUINTEGER>(packed & 0x3FF) * 1'000'000};
}

// The byte cells' values of one chunk, row after row, in blocks of the buffer's arena. Unlike a
// vector it does not clear the room it makes, which the value written next fills anyway; a
// block it grows out of stays in the arena until the buffer is reset.
class RecordBuffer::ByteStore {
public:
    ByteStore(BlockArena &arena, std::size_t capacity) : m_arena(arena), m_capacity(capacity)
    {
        if (capacity)
            m_data = static_cast<char *>(arena.allocate(capacity));
    }
    char *data() { return m_data; }
    const char *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    void resize(std::size_t size)
    {
        if (size > m_capacity) {
            const std::size_t capacity = std::max(size, m_capacity * 2);
            auto *grown = static_cast<char *>(m_arena.allocate(capacity));
            if (m_size)
                std::memcpy(grown, m_data, m_size);
            m_data = grown;
            m_capacity = capacity;
        }
        m_size = size;
    }
    // Replaces bytes [from, to) with `length` bytes of `value`.
    void replace(std::size_t from, std::size_t to, const char *value, std::size_t length)
    {
        const std::size_t tail = m_size - to;
        const std::size_t oldSize = m_size;
        if (from + length > to)
            resize(oldSize + (from + length - to));
        if (tail)
            std::memmove(m_data + from + length, m_data + to, tail);
        if (length)
            std::memcpy(m_data + from, value, length);
        m_size = from + length + tail;
    }

private:
    BlockArena &m_arena;
    char *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

struct RecordBuffer::Chunk {
    Chunk(BlockArena &arena, std::size_t storeCapacity) : store(arena, storeCapacity) { }
    std::byte *cells = nullptr; // in the buffer's arena
    std::array<std::unique_ptr<std::uint64_t[]>, kFlagCount> flags;
    ByteStore store;
    std::vector<SQL_TIMESTAMP_STRUCT> stamps; // timestamps that do not pack

    // A timestamp cell's value, packed or listed.
    std::uint64_t keptStamp(const SQL_TIMESTAMP_STRUCT &stamp)
    {
        if (packsWhole(stamp))
            return packStamp(stamp);
        stamps.push_back(stamp);
        return kListedStamp | (stamps.size() - 1);
    }
    SQL_TIMESTAMP_STRUCT stampOf(std::uint64_t kept) const
    {
        return kept & kListedStamp ? stamps[size_t(kept & ~kListedStamp)] : unpackStamp(kept);
    }
};

} // namespace data
