#pragma once

#include "table_reader.h"

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace liteaccess::jet {

// One entry of an index page: the key built from a row's indexed columns, the row it points at
// and, on a node page, the child page whose last entry it repeats.
struct IndexEntry {
    std::string key;
    RowId row;
    uint32_t child = 0; // node pages only

    // The entry's bytes as the page holds them before prefix compression.
    std::string bytes(bool leaf) const;
};

// The order of an index: keys byte by byte (unsigned, a key before its extensions), then the
// row's page, then its slot.
std::strong_ordering compareEntries(const IndexEntry &a, const IndexEntry &b);

// A node (0x03) or leaf (0x04) page of an index, decoded.
struct IndexPage {
    uint32_t number = 0;
    bool leaf = true;
    uint16_t freeSpace = 0;
    uint32_t owner = 0; // the table definition's page
    uint32_t prev = 0; // neighbours on the same level, 0 for none
    uint32_t next = 0;
    uint32_t tail = 0; // node pages: the last child, which has no entry of its own
    uint16_t prefixLength = 0; // bytes every entry shares with the first
    std::vector<IndexEntry> entries;
};

// A page as it is to be written: its number and all its bytes.
struct PageImage {
    uint32_t number = 0;
    std::vector<uint8_t> bytes;
};

// Decodes index page `number`. Throws a Corrupt JetError when the page is not an index page,
// its bitmap marks an entry outside the entry area or one too short for its row pointer (and
// child page), its prefix is longer than its first entry, or its free space disagrees with
// where the entries end.
IndexPage readIndexPage(const Format &format, const Bytes &page, uint32_t number);

// The bytes of `page` written over `original` (the page as read): its type, free space, links,
// prefix, bitmap and entries, with the unused rest of the bitmap and entry area zeroed and the
// other header bytes kept. Throws a Corrupt JetError when the entries do not fit on a page or
// do not all share the prefix.
std::vector<uint8_t> writeIndexPage(const Format &format, const IndexPage &page,
                                    std::span<const uint8_t> original);

// Whether the entries of `page`, compressed with its prefix, fit on one page of `format`, as
// writeIndexPage needs them to.
bool indexPageFits(const Format &format, const IndexPage &page);

// The longest prefix, at most `stored` bytes, that every entry of `page` shares with its first
// and that leaves each later entry at least one byte of its own: the prefix a page keeps after
// a change, so that a page Access compressed stays as it was where it can. Access itself writes
// most pages with no prefix, and one page in odbcLinkerTestV2007.accdb has a shorter prefix
// than its entries share, so it does not recompute the prefix when it changes a page either;
// every reader takes a page with any prefix its entries share.
uint16_t keptPrefix(const IndexPage &page, uint16_t stored);

} // namespace liteaccess::jet
