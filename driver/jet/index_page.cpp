/*
 * Decodes index pages into entries and encodes them back. Entries lie end to end after a bitmap
 * whose bit n, when set, says that an entry ends n bytes into the entry area; the first is stored
 * whole, later ones without the prefix they share with it. readIndexPage rebuilds full entries
 * from this and writeIndexPage compresses them again. After a change to the entries, prefixLength
 * must still be a prefix they all share, which keptPrefix works out, and indexPageFits tells
 * beforehand whether the result has room. Both work on the same IndexEntry::bytes form that
 * writeIndexPage stores.
 */
#include "index_page.h"

#include <algorithm>

namespace liteaccess::jet {

namespace {

constexpr size_t rowPointerSize = 4;
constexpr size_t childPointerSize = 4;

void appendBigEndian(std::string &out, uint32_t value, int bytes)
{
    // Takes the highest byte first, so 0x012345 in three bytes becomes 01 23 45. Bits above the
    // requested bytes are dropped, so a row's page number has to stay below 2^24.
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(char(value >> shift & 0xff));
}

uint32_t bigEndian(std::string_view bytes, size_t pos, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | uint8_t(bytes[pos + size_t(i)]);
    return value;
}

std::string pageName(uint32_t number)
{
    return "index page " + std::to_string(number);
}

// Splits the full bytes of one entry into its parts.
IndexEntry splitEntry(std::string_view bytes, bool leaf, uint32_t number)
{
    // A leaf entry ends in 4 bytes, a node entry in 8; whatever comes before them is the key.
    const size_t trailer = rowPointerSize + (leaf ? 0 : childPointerSize);
    // Equality is refused too, so a key has at least one byte and the subtraction below cannot
    // wrap.
    if (bytes.size() <= trailer)
        corrupt("The file is damaged: an entry on " + pageName(number) + " is only "
                + std::to_string(bytes.size()) + " bytes long.");
    const size_t keySize = bytes.size() - trailer;
    IndexEntry entry;
    entry.key.assign(bytes.substr(0, keySize));
    // The row pointer is a three-byte page number followed by a one-byte slot, the layout
    // IndexEntry::bytes writes.
    entry.row.page = bigEndian(bytes, keySize, 3);
    entry.row.slot = uint8_t(bytes[keySize + 3]);
    if (!leaf)
        entry.child = bigEndian(bytes, keySize + rowPointerSize, 4);
    return entry;
}

size_t entryArea(const Format &format)
{
    return format.indexEntryMask + format.indexEntryMaskSize;
}

} // namespace

std::string IndexEntry::bytes(bool leaf) const
{
    std::string out = key;
    appendBigEndian(out, row.page, 3);
    out.push_back(char(row.slot & 0xff));
    if (!leaf)
        appendBigEndian(out, child, 4);
    return out;
}

// The child page takes no part, so a node entry compares equal to the leaf entry it repeats.
std::strong_ordering compareEntries(const IndexEntry &a, const IndexEntry &b)
{
    const size_t common = std::min(a.key.size(), b.key.size());
    for (size_t i = 0; i < common; ++i) {
        // The casts matter where char is signed: there 0x80 would otherwise sort before 0x7f,
        // against the order the keys are built for.
        if (a.key[i] != b.key[i])
            return uint8_t(a.key[i]) <=> uint8_t(b.key[i]);
    }
    if (a.key.size() != b.key.size())
        return a.key.size() <=> b.key.size();
    if (a.row.page != b.row.page)
        return a.row.page <=> b.row.page;
    return a.row.slot <=> b.row.slot;
}

IndexPage readIndexPage(const Format &format, const Bytes &page, uint32_t number)
{
    IndexPage result;
    result.number = number;
    const uint8_t type = page.u8(0);
    if (type != uint8_t(PageType::IndexNode) && type != uint8_t(PageType::IndexLeaf))
        corrupt("The file is damaged: page " + std::to_string(number)
                + " should belong to an index but is of type " + std::to_string(type) + ".");
    result.leaf = type == uint8_t(PageType::IndexLeaf);
    result.freeSpace = page.u16(2);
    result.owner = page.u32(4);
    result.prev = page.u32(format.indexPrevPage);
    result.next = page.u32(format.indexNextPage);
    result.tail = page.u32(format.indexTailPage);
    result.prefixLength = format.indexPrefixLengthSize == 1 ? page.u8(format.indexPrefixLength)
                                                            : page.u16(format.indexPrefixLength);

    const size_t start = entryArea(format);
    // The entry area's size is found by subtraction below, which would wrap on a page shorter than
    // its header and bitmap.
    page.require(start, 0);
    const size_t areaSize = page.size() - start;
    const char *data = reinterpret_cast<const char *>(page.data()) + start;
    std::string prefix;
    std::string full;
    size_t entryStart = 0;
    for (size_t i = 0; i < format.indexEntryMaskSize; ++i) {
        const uint8_t bits = page.u8(format.indexEntryMask + i);
        for (size_t bit = 0; bit < 8; ++bit) {
            if ((bits & (1u << bit)) == 0)
                continue;
            // Bit 3 of bitmap byte 2 gives 19: the entry's last byte is byte 18 of the area, and
            // the next entry starts at 19.
            const size_t end = i * 8 + bit;
            // The bitmap may have bits for more bytes than the area holds, so the end is checked
            // before any byte is read.
            if (end > areaSize)
                corrupt("The file is damaged: the entry bitmap of " + pageName(number)
                        + " marks an entry that ends past the page.");
            const std::string_view stored(data + entryStart, end - entryStart);
            // The first entry supplies the prefix that is put in front of each later one, so it
            // has to be at least that long.
            if (result.entries.empty()) {
                if (stored.size() < result.prefixLength)
                    corrupt("The file is damaged: the shared prefix of " + pageName(number)
                            + " is longer than its first entry.");
                prefix.assign(stored.substr(0, result.prefixLength));
                full.assign(stored);
            } else {
                full.assign(prefix);
                full.append(stored);
            }
            // Ends only grow from one set bit to the next, so this can happen only for bit 0 of
            // the bitmap.
            if (stored.empty())
                corrupt("The file is damaged: the entry bitmap of " + pageName(number)
                        + " marks an empty entry.");
            result.entries.push_back(splitEntry(full, result.leaf, number));
            entryStart = end;
        }
    }
    // After the loop entryStart is the end of the last entry, or 0 on a page with none, whose free
    // space must then be the whole area.
    if (start + entryStart + result.freeSpace != page.size())
        corrupt("The file is damaged: the free space of " + pageName(number)
                + " does not match where its entries end.");
    return result;
}

bool indexPageFits(const Format &format, const IndexPage &page)
{
    // Every later entry must be longer than prefixLength, or the subtraction wraps and the total
    // is wrong.
    size_t used = 0;
    for (size_t i = 0; i < page.entries.size(); ++i)
        used += page.entries[i].bytes(page.leaf).size() - (i == 0 ? 0 : page.prefixLength);
    // The second test is strict because the last entry's end needs a bit of its own: a bitmap of n
    // bits can mark ends up to n - 1.
    return used <= format.pageSize - entryArea(format) && used < format.indexEntryMaskSize * 8;
}

uint16_t keptPrefix(const IndexPage &page, uint16_t stored)
{
    // Without entries there is no first one to take a prefix from.
    if (page.entries.empty())
        return 0;
    const std::string first = page.entries.front().bytes(page.leaf);
    size_t length = std::min<size_t>(stored, first.size());
    // The length only shrinks as entries are compared: with 6 stored bytes, an entry sharing 4
    // with the first brings it to 4, and no later one can raise it. Each entry has at least its
    // four-byte row pointer, so its size less one cannot wrap.
    for (size_t i = 1; i < page.entries.size() && length > 0; ++i) {
        const std::string bytes = page.entries[i].bytes(page.leaf);
        size_t common = 0;
        while (common < length && common < bytes.size() && bytes[common] == first[common])
            ++common;
        // A later entry keeps at least one byte of its own past the prefix.
        length = std::min(common, bytes.size() - 1);
    }
    return uint16_t(length);
}

std::vector<uint8_t> writeIndexPage(const Format &format, const IndexPage &page,
                                    std::span<const uint8_t> original)
{
    if (original.size() != format.pageSize)
        corrupt("An index page to write is not one page long.");
    std::vector<uint8_t> out(original.begin(), original.end());
    const size_t start = entryArea(format);
    // The bits of the bitmap are only ORed in below, so those of the old entries must be cleared
    // first. What lies before the bitmap keeps its old bytes unless set further down; the owner is
    // among the fields not written from `page`.
    std::fill(out.begin() + ptrdiff_t(format.indexEntryMask), out.end(), uint8_t(0));

    std::string prefix;
    size_t pos = 0;
    for (size_t i = 0; i < page.entries.size(); ++i) {
        const std::string full = page.entries[i].bytes(page.leaf);
        if (i == 0) {
            if (full.size() < page.prefixLength)
                corrupt("The shared prefix of " + pageName(page.number)
                        + " is longer than its first entry.");
            // A later entry must start with the prefix and go beyond it: one equal to it would be
            // stored as no bytes, and its end would fall on the bit of the entry before.
            prefix = full.substr(0, page.prefixLength);
        } else if (full.compare(0, prefix.size(), prefix) != 0 || full.size() <= prefix.size()) {
            corrupt("An entry of " + pageName(page.number) + " does not extend the page's prefix.");
        }
        const size_t skip = i == 0 ? 0 : prefix.size();
        const size_t length = full.size() - skip;
        // The same two limits as in indexPageFits, tested before the copy so that nothing is
        // written past the page.
        if (pos + length > out.size() - start || pos + length >= format.indexEntryMaskSize * 8)
            corrupt("The entries of " + pageName(page.number) + " do not fit on one page.");
        std::copy(full.begin() + ptrdiff_t(skip), full.end(), out.begin() + ptrdiff_t(start + pos));
        pos += length;
        // Marks the end, not the start: stored lengths of 10 and 7 set bit 2 of byte 1 (10) and
        // bit 1 of byte 2 (17).
        out[format.indexEntryMask + pos / 8] |= uint8_t(1u << (pos % 8));
    }
    out[0] = uint8_t(page.leaf ? PageType::IndexLeaf : PageType::IndexNode);
    // Worked out from the bytes just placed; page.freeSpace is not used, so a caller need not keep
    // it current.
    put16(out, 2, uint16_t(out.size() - start - pos));
    put32(out, format.indexPrevPage, page.prev);
    put32(out, format.indexNextPage, page.next);
    put32(out, format.indexTailPage, page.tail);
    // The width of this field depends on the format; in a one-byte field a longer prefix would be
    // cut off and the entries decoded wrongly.
    if (format.indexPrefixLengthSize == 1) {
        if (page.prefixLength > 0xff)
            corrupt("The shared prefix of " + pageName(page.number) + " is too long.");
        out[format.indexPrefixLength] = uint8_t(page.prefixLength);
    } else {
        put16(out, format.indexPrefixLength, page.prefixLength);
    }
    return out;
}

} // namespace liteaccess::jet
