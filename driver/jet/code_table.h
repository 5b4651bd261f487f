#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace liteaccess::jet {

struct CodeLines;

// What a character contributes to a key, by the letter that opens its line in a code table.
enum class CodeKind : uint8_t {
    Invalid, // not in the table (or a line that does not parse)
    Simple, // S: sort bytes only
    Accented, // I: sort bytes, and accent bytes in the value's second section
    Unprintable, // U: no sort bytes; bytes in the value's last section, with its position
    AccentModifier, // P: no sort bytes; adds to the accent byte written last
    Mode, // Z: sort bytes, optional accent bytes and a 2-bit mode code (2 or 3)
    Significant, // G (Access 97): sort bytes, and a place among the accent codes
    Ignored, // X: nothing at all
};

// One character's codes: `head` holds the sort bytes, `tail` the accent or unprintable bytes;
// `special` is an AccentModifier's addend or a Mode's code.
struct Code {
    CodeKind kind = CodeKind::Invalid;
    std::span<const uint8_t> head;
    std::span<const uint8_t> tail;
    uint8_t special = 0;
};

// A sort order's code table, parsed once from the lines the driver carries
// (sort_order_codes.h): every character's codes, their bytes in one pool.
class CodeTable {
public:
    // Reads `lines` for the characters from U+0000 on, skipping the surrogates (which have no
    // lines: their codes are computed). A line that does not parse leaves its character
    // Invalid.
    explicit CodeTable(const CodeLines &lines);

    // The codes of `unit`; Invalid past the table's end.
    Code at(char16_t unit) const;

private:
    // A character's codes as kept: where its bytes lie in the pool.
    struct Entry {
        uint32_t head = 0, tail = 0;
        uint8_t headSize = 0, tailSize = 0, special = 0;
        CodeKind kind = CodeKind::Invalid;
    };

    // Appends the bytes that `hex` spells (a missing leading zero allowed) to the pool; false
    // when it is not hexadecimal, or spells none and `required`.
    bool hexBytes(std::string_view hex, bool required, uint32_t &at, uint8_t &size);
    // One line: a kind letter, then its comma-separated fields.
    Entry parse(std::string_view line);

    std::vector<uint8_t> m_pool;
    std::vector<Entry> m_entries;
};

// The tables of the three General orders, each parsed on first use.
const CodeTable &generalCodeTable();
const CodeTable &legacyCodeTable();
const CodeTable &access97CodeTable();

} // namespace liteaccess::jet
