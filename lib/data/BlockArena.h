#pragma once

#include <cstddef>
#include <vector>

namespace data {

// Memory for the record buffer: regions mapped fresh from the kernel and handed out in blocks,
// all given back at once. Regions grow with what has been handed out, and from 2 MiB on they
// ask for transparent huge pages. Taking a large fetch's memory one 4 KiB page at a time costs
// a good part of the fetch on a virtual machine; a huge page costs one fault for 512 of them.
class BlockArena {
public:
    BlockArena() = default;
    ~BlockArena();
    BlockArena(const BlockArena &) = delete;
    BlockArena &operator=(const BlockArena &) = delete;

    // A block of `size` bytes, aligned for any cell and with its pages already mapped, valid
    // until clear(). Its contents are undefined. Throws std::bad_alloc when the kernel has no
    // memory to give.
    void *allocate(std::size_t size);
    // Gives every region back to the kernel.
    void clear();
    // The bytes of the regions mapped so far, used or not.
    std::size_t reserved() const { return m_reserved; }

private:
    struct Region {
        void *mapping;
        std::size_t length;
    };
    std::vector<Region> m_regions;
    char *m_next = nullptr; // the free part of the last region
    char *m_end = nullptr;
    std::size_t m_reserved = 0;
};

} // namespace data
