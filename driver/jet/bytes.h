#pragma once

#include "error.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace liteaccess::jet {

// A bounded view of little-endian bytes (a page, a row, a table definition). Every read checks
// that it stays inside the view and throws a JetError naming `what` when it would not.
class Bytes {
public:
    Bytes() = default;
    Bytes(const uint8_t *data, size_t size, const char *what = "page") :
        m_data(data), m_size(size), m_what(what)
    { }
    explicit Bytes(std::span<const uint8_t> bytes, const char *what = "page") :
        Bytes(bytes.data(), bytes.size(), what)
    { }

    size_t size() const { return m_size; }
    const uint8_t *data() const { return m_data; }
    const char *what() const { return m_what; }

    // Throws unless [offset, offset + length) lies inside the view.
    void require(size_t offset, size_t length) const
    {
        if (offset > m_size || length > m_size - offset)
            fail(offset, length);
    }

    uint8_t u8(size_t offset) const
    {
        require(offset, 1);
        return m_data[offset];
    }
    uint16_t u16(size_t offset) const
    {
        require(offset, 2);
        return uint16_t(m_data[offset] | m_data[offset + 1] << 8);
    }
    uint32_t u32(size_t offset) const
    {
        require(offset, 4);
        return uint32_t(m_data[offset]) | uint32_t(m_data[offset + 1]) << 8
            | uint32_t(m_data[offset + 2]) << 16 | uint32_t(m_data[offset + 3]) << 24;
    }
    uint64_t u64(size_t offset) const
    {
        return uint64_t(u32(offset)) | uint64_t(u32(offset + 4)) << 32;
    }
    double f64(size_t offset) const
    {
        const uint64_t bits = u64(offset);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    float f32(size_t offset) const
    {
        const uint32_t bits = u32(offset);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // The bytes [offset, offset + length), checked, named `what` for later errors.
    Bytes sub(size_t offset, size_t length, const char *what) const
    {
        require(offset, length);
        return Bytes(m_data + offset, length, what);
    }

private:
    [[noreturn]] void fail(size_t offset, size_t length) const
    {
        corrupt("The file is damaged: a read of " + std::to_string(length) + " bytes at offset "
                + std::to_string(offset) + " goes past the end of a " + m_what + " of "
                + std::to_string(m_size) + " bytes.");
    }

    const uint8_t *m_data = nullptr;
    size_t m_size = 0;
    const char *m_what = "page";
};

// Writes `value` little-endian at `offset` of `out`, which must have room for it.
inline void put16(std::span<uint8_t> out, size_t offset, uint16_t value)
{
    out[offset] = uint8_t(value);
    out[offset + 1] = uint8_t(value >> 8);
}
inline void put32(std::span<uint8_t> out, size_t offset, uint32_t value)
{
    put16(out, offset, uint16_t(value));
    put16(out, offset + 2, uint16_t(value >> 16));
}

} // namespace liteaccess::jet
