#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The journal's bytes: a header (magic, page size, number of pages, the file's size), then for
// each page its number, the digest of its new contents and its old contents, in ascending page
// order, then a checksum of everything before it. Only the journal's commit and its recovery
// (journal.h) use it.

namespace liteaccess::jet {

// A journal read back: its pages' numbers, new-content digests and where their old contents
// lie in `bytes`.
struct Journal {
    struct Entry {
        uint32_t number = 0;
        uint64_t after = 0;
        const uint8_t *before = nullptr;
    };
    uint32_t pageSize = 0;
    uint64_t fileSize = 0;
    std::vector<Entry> entries;
    std::vector<uint8_t> bytes;
};

// The start of a journal of `count` pages of `pageSize` bytes, for a file of `fileSize` bytes.
std::vector<uint8_t> journalHeader(uint32_t pageSize, size_t count, uint64_t fileSize);

// Appends the entry of page `number` to `journal`: its number, `afterDigest` and room for its
// old contents, which the caller fills. Returns where that room starts, valid until `journal`
// grows again.
uint8_t *addJournalEntry(std::vector<uint8_t> &journal, uint32_t number, uint64_t afterDigest,
                         uint32_t pageSize);

// Ends `journal` with the checksum of everything before it.
void sealJournal(std::vector<uint8_t> &journal);

// Reads `bytes` as a journal; returns why they are not a whole, sound one, or an empty string.
std::string parseJournal(std::vector<uint8_t> bytes, Journal &journal);

// The largest a journal of a file of `fileSize` bytes can be: every page of it once, at the
// largest page size.
uint64_t largestJournal(uint64_t fileSize);

} // namespace liteaccess::jet
