#include "data/BlockArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace data {

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kFirstRegion = std::size_t(256) << 10;
constexpr std::size_t kLargestRegion = std::size_t(32) << 20;
constexpr std::size_t kAlignment = 16;

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer each block is followed by a gap it may not touch, so that a write past
// its end is caught as it would be for a heap block, and free room may not be touched at all.
constexpr std::size_t kRedZone = 32;
void hide(void *begin, std::size_t size)
{
    ASAN_POISON_MEMORY_REGION(begin, size);
}
void show(void *begin, std::size_t size)
{
    ASAN_UNPOISON_MEMORY_REGION(begin, size);
}
#else
constexpr std::size_t kRedZone = 0;
void hide(void *, std::size_t) { }
void show(void *, std::size_t) { }
#endif

std::size_t roundUp(std::size_t value, std::size_t step)
{
    return (value + step - 1) / step * step;
}

// Maps the pages of [begin, end) now instead of one fault at a time as they are first written.
// A kernel that cannot leaves them to fault in as usual.
void populate(char *begin, char *end)
{
#ifdef MADV_POPULATE_WRITE
    const auto first = roundUp(reinterpret_cast<std::uintptr_t>(begin), kPage);
    const auto last = reinterpret_cast<std::uintptr_t>(end) / kPage * kPage;
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)end;
#endif
}

} // namespace

BlockArena::~BlockArena()
{
    clear();
}

void *BlockArena::allocate(std::size_t size)
{
    const std::size_t asked = size;
    size = roundUp(std::max<std::size_t>(size, 1), kAlignment) + kRedZone;
    if (size > static_cast<std::size_t>(m_end - m_next)) {
        // The next region is as large as everything handed out so far, within bounds, and
        // never smaller than the block.
        const std::size_t length
            = roundUp(std::max(std::clamp(m_reserved, kFirstRegion, kLargestRegion), size), kPage);
        void *mapping
            = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            throw std::bad_alloc();
        m_regions.push_back({mapping, length});
        m_next = static_cast<char *>(mapping);
        m_end = m_next + length;
        m_reserved += length;
        hide(m_next, length);
    }
    char *block = m_next;
    m_next += size;
    populate(block, m_next);
    show(block, asked);
    return block;
}

void BlockArena::clear()
{
    for (const Region &region : m_regions) {
        show(region.mapping, region.length);
        munmap(region.mapping, region.length);
    }
    m_regions.clear();
    m_next = m_end = nullptr;
    m_reserved = 0;
}

} // namespace data
