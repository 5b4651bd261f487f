#pragma once

#include <cstddef>
#include <vector>

namespace data {

// Memory for the record buffer: regions mapped fresh from the kernel and handed out in blocks,
// all given back at once. Regions grow with what has been handed out. A block's pages are mapped
// when it is handed out, in one call, instead of one fault at a time as they are first written.
//
// Regions keep to small pages on purpose. A virtual machine that reports free memory back to
// its host (free page reporting, as Firecracker and crosvm guests do) hands out a huge page from
// memory the host has taken back, and getting it back costs about 2 ms per MiB there, against
// 0.33 ms per MiB for small pages, which come from memory the guest still holds. A fetch of
// 5,000,000 rows took 2.0 s on huge pages and 1.4 s on small ones, the driver's loop 1.0 s.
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
