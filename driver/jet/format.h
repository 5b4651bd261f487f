#pragma once

#include <cstdint>
#include <string>

namespace liteaccess::jet {

// The engine generation that wrote a file, from the version byte of its header.
enum class Version { Jet3, Jet4, Ace12, Ace14, Ace15, Ace16, Ace17 };

// Where things sit in the pages of one engine generation. Jet 3 uses 2 KB pages with one-byte
// counts; Jet 4 and every ACE version share the 4 KB layout.
struct Format {
    Version version = Version::Jet4;
    bool jet3 = false;
    uint32_t pageSize = 4096;

    // Data pages: number of rows and the row offset table.
    uint32_t dataRowCount = 12;
    uint32_t dataRowTable = 14;

    // Table definition block.
    uint32_t tdefRowCount = 16;
    uint32_t tdefTableType = 40;
    uint32_t tdefMaxColumns = 41;
    uint32_t tdefVarColumns = 43;
    uint32_t tdefColumns = 45;
    uint32_t tdefLogicalIndexes = 47;
    uint32_t tdefRealIndexes = 51;
    uint32_t tdefOwnedPages = 55;
    uint32_t tdefFirstRealIndex = 63;
    uint32_t indexRowCountSize = 12; // per physical index, before the column descriptors

    // One column descriptor.
    uint32_t columnSize = 25;
    uint32_t columnNumber = 5;
    uint32_t columnVarIndex = 7;
    uint32_t columnPosition = 9;
    uint32_t columnPrecision = 11;
    uint32_t columnScale = 12;
    uint32_t columnComplexId
        = 11; // ACE only: where an attachment or multi-value column's number is
    uint32_t columnCodePage = 0; // Jet 3 only
    uint32_t columnFlags = 15;
    uint32_t columnExtFlags = 16; // Jet 4 and ACE only
    uint32_t columnFixedOffset = 21;
    uint32_t columnLength = 23;

    // Index descriptors, after the column names: physical (columns, root page, flags), then
    // logical (what the user sees, with its kind).
    uint32_t realIndexSize = 52;
    uint32_t realIndexLead = 4;
    uint32_t realIndexFlagsLead = 4;
    uint32_t logicalIndexSize = 28;
    uint32_t logicalIndexLead = 4;

    // Index pages (node and leaf): links to their neighbours and last child, the length of
    // the prefix their entries share, and the bitmap that marks where each entry ends; the
    // entries follow the bitmap.
    uint32_t indexPrevPage = 12;
    uint32_t indexNextPage = 16;
    uint32_t indexTailPage = 20;
    uint32_t indexPrefixLength = 24;
    uint32_t indexPrefixLengthSize = 2;
    uint32_t indexEntryMask = 27;
    uint32_t indexEntryMaskSize = 453;

    // Names and rows.
    uint32_t nameLengthSize = 2;
    uint32_t rowCountSize = 2;

    static Format forVersion(Version version);
};

} // namespace liteaccess::jet
