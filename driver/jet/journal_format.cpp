/*
 * Builds and reads back the bytes of a journal. A writer calls journalHeader, then addJournalEntry
 * for each page, filling the room it returns before the next call, and sealJournal last.
 * parseJournal checks size and checksum before it walks the entries, whose old contents it points
 * to rather than copies.
 */
#include "journal_format.h"

#include <cstring>

namespace liteaccess::jet {

namespace {

constexpr char journalMagic[8] = {'L', 'A', 'J', 'R', 'N', 'L', '2', '\n'};
constexpr size_t headerSize = 8 + 4 + 4 + 8;
constexpr size_t trailerSize = 8;
constexpr size_t entryHead = 4 + 8;

// Lowest byte first whatever the machine: 0x1234 in 2 bytes becomes 34 12. get reads the same
// order.
void put(std::vector<uint8_t> &out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

uint64_t get(const uint8_t *at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint64_t(at[i]) << (8 * i);
    return value;
}

uint64_t checksum(const uint8_t *bytes, size_t length)
{
    uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

} // namespace

std::vector<uint8_t> journalHeader(uint32_t pageSize, size_t count, uint64_t fileSize)
{
    std::vector<uint8_t> journal(journalMagic, journalMagic + sizeof journalMagic);
    put(journal, pageSize, 4);
    put(journal, count, 4);
    put(journal, fileSize, 8);
    return journal;
}

uint8_t *addJournalEntry(std::vector<uint8_t> &journal, uint32_t number, uint64_t afterDigest,
                         uint32_t pageSize)
{
    put(journal, number, 4);
    put(journal, afterDigest, 8);
    // Kept as an offset because the resize may move the buffer.
    const size_t at = journal.size();
    journal.resize(at + pageSize);
    return journal.data() + at;
}

void sealJournal(std::vector<uint8_t> &journal)
{
    // The checksum is computed before put appends it, so it covers the header and entries but not
    // itself.
    put(journal, checksum(journal.data(), journal.size()), 8);
}

std::string parseJournal(std::vector<uint8_t> bytes, Journal &journal)
{
    // The size comes first, so the fixed header reads below stay inside the bytes.
    if (bytes.size() < headerSize + trailerSize
        || std::memcmp(bytes.data(), journalMagic, sizeof journalMagic) != 0)
        return "it is not a journal of this driver, or it is damaged";
    const auto *data = bytes.data();
    journal.pageSize = uint32_t(get(data + 8, 4));
    const uint64_t count = get(data + 12, 4);
    journal.fileSize = get(data + 16, 8);
    // The length must match exactly: 2 pages of 4096 give 24 + 2 * 4108 + 8 = 8248 bytes. This is
    // what keeps the entry reads below in bounds.
    if ((journal.pageSize != 2048 && journal.pageSize != 4096)
        || bytes.size() != headerSize + count * (entryHead + journal.pageSize) + trailerSize
        || get(data + bytes.size() - trailerSize, 8) != checksum(data, bytes.size() - trailerSize))
        return "it is cut short or damaged";
    size_t at = headerSize;
    for (uint64_t i = 0; i < count; ++i) {
        Journal::Entry entry {uint32_t(get(data + at, 4)), get(data + at + 4, 8),
                              data + at + entryHead};
        // A repeated page number is refused as well.
        if (!journal.entries.empty() && entry.number <= journal.entries.back().number)
            return "it is damaged: its pages are out of order";
        if ((uint64_t(entry.number) + 1) * journal.pageSize > journal.fileSize)
            return "it names page " + std::to_string(entry.number)
                + ", which lies past the end of the file it was written for";
        journal.entries.push_back(entry);
        at += entryHead + journal.pageSize;
    }
    // Moving the vector keeps its buffer, so each entry's `before` stays valid; in a copy of the
    // Journal they would still point into the original.
    journal.bytes = std::move(bytes);
    return {};
}

uint64_t largestJournal(uint64_t fileSize)
{
    // Dividing by the smaller page size gives the most pages, and the 1 covers a partial one: 8192
    // bytes allow 5 entries, 32 + 5 * 4108 = 20572.
    return headerSize + trailerSize + (fileSize / 2048 + 1) * (entryHead + 4096);
}

} // namespace liteaccess::jet
