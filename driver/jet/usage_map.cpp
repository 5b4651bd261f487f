/*
 * Translates between page numbers and the bits of usage maps, reading a table's map and updating
 * the file's map of free pages. Both directions fetch the map's row through its row pointer and
 * branch on its first byte: an inline map carries its bitmap in the row, a reference map lists
 * pages that carry it. Reading yields page numbers in ascending order within each bitmap, while
 * freeing stages page changes in the PageFile and puts back the earlier staged state if anything
 * throws.
 */
#include "usage_map.h"

#include "data_page.h"

namespace liteaccess::jet {

namespace {

constexpr uint8_t inlineMap = 0x00;
constexpr uint8_t referenceMap = 0x01;

// Bits count from the lowest of each byte: with `firstPage` 100, a byte 2 of 0x05 yields pages 116
// and 118. The sum is 64-bit, so it is checked against the page count before it is narrowed.
void addBits(const PageFile &file, Bytes bitmap, uint64_t firstPage, std::vector<uint32_t> &out)
{
    for (size_t i = 0; i < bitmap.size(); ++i) {
        const uint8_t bits = bitmap.data()[i];
        if (bits == 0)
            continue;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((bits & (1u << bit)) == 0)
                continue;
            const uint64_t page = firstPage + i * 8 + bit;
            if (page >= file.pageCount())
                corrupt("The file is damaged or truncated: a table's page map names page "
                        + std::to_string(page) + ", but the file has only "
                        + std::to_string(file.pageCount()) + " pages.");
            out.push_back(uint32_t(page));
        }
    }
}

} // namespace

std::vector<uint32_t> usedPages(const PageFile &file, uint32_t pointer)
{
    Page mapRow;
    const Bytes map = data_page::rowAt(file, pointer, "a page usage map", mapRow);
    std::vector<uint32_t> pages;
    if (map.size() == 0)
        return pages;
    switch (map.u8(0)) {
    case inlineMap:
        addBits(file, map.sub(5, map.size() < 5 ? 0 : map.size() - 5, "page usage map"), map.u32(1),
                pages);
        break;
    case referenceMap: {
        const uint64_t pagesPerMap = uint64_t(file.pageSize() - 4) * 8;
        Page bitmap;
        for (size_t i = 0; 1 + 4 * i + 4 <= map.size(); ++i) {
            const uint32_t mapPage = map.u32(1 + 4 * i);
            // An absent bitmap page still uses up its index, so later entries keep their page
            // ranges.
            if (mapPage == 0)
                continue;
            const Bytes page = file.load(mapPage, PageType::UsageMap, "a page usage map", bitmap);
            addBits(file, page.sub(4, page.size() - 4, "page usage map"), i * pagesPerMap, pages);
        }
        break;
    }
    default:
        corrupt("The file is damaged: a table's page map has the unknown kind "
                + std::to_string(map.u8(0)) + ".");
    }
    return pages;
}

void stageFreePages(PageFile &file, const std::vector<uint32_t> &pages)
{
    if (pages.empty())
        return;
    constexpr uint32_t freePageMap = 0x100; // page 1, row 0
    // Holds what was staged before this call, so a failure midway undoes only this call's changes.
    const PageChanges before = file.staged();
    try {
        for (const uint32_t page : pages) {
            // The map's row, and the page whose byte holds this page's bit (the map's own page
            // for an inline map, a bitmap page for a reference map).
            Page mapPage;
            const Bytes map = data_page::rowAt(file, freePageMap, "the map of free pages", mapPage);
            uint32_t bitPage = 1;
            size_t byteAt = 0;
            uint64_t bit = 0;
            // The lower bound is tested first because the unsigned subtraction would wrap for a
            // page before the map's start.
            if (map.size() > 5 && map.u8(0) == inlineMap && page >= map.u32(1)
                && page - map.u32(1) < uint64_t(map.size() - 5) * 8) {
                bit = page - map.u32(1);
                // `map` points into the buffer of `mapPage`, so the difference is the row's offset
                // within page 1.
                byteAt = size_t(map.data() - mapPage.bytes().data()) + 5 + bit / 8;
            } else if (map.size() > 1 && map.u8(0) == referenceMap) {
                // With 4096-byte pages a bitmap page covers 4092 * 8 = 32736 pages, so page 40000
                // uses the entry at offset 5, bit 7264, byte 912.
                const uint64_t pagesPerMap = uint64_t(file.pageSize() - 4) * 8;
                const uint64_t entry = 1 + 4 * (page / pagesPerMap);
                if (entry + 4 <= map.size())
                    bitPage = map.u32(entry);
                bit = page % pagesPerMap;
                byteAt = 4 + bit / 8;
                if (entry + 4 > map.size() || bitPage == 0)
                    bitPage = 0;
            } else {
                bitPage = 0;
            }
            if (bitPage == 0)
                unsupported("Page " + std::to_string(page)
                            + " cannot be given back to the file: its map of free pages does not "
                              "cover it.");
            std::vector<uint8_t> changed = file.copy(bitPage);
            // Page 1 holds the map as a row, so only a separate bitmap page must have the usage
            // map type.
            if (bitPage != 1)
                requirePageType(Bytes(changed), bitPage, PageType::UsageMap, "a page usage map");
            changed[byteAt] = uint8_t(changed[byteAt] | (1u << (bit % 8)));
            file.stage(bitPage, std::move(changed));

            std::vector<uint8_t> cleared = file.copy(page);
            put32(cleared, 0, 0);
            file.stage(page, std::move(cleared));
        }
    } catch (...) {
        file.restoreStaged(before);
        throw;
    }
}

} // namespace liteaccess::jet
