/*
 * Turns the text lines of a sort order into codes for each 16-bit character and hands them out as
 * views. The constructor walks the characters in step with the lines, `parse` picks the kind by a
 * line's first letter, and `hexBytes` appends each field's bytes to one pool shared by the whole
 * table. Entries keep offsets rather than pointers, because the pool may move while it grows; `at`
 * turns them into spans, which are good only while the table lives.
 */
#include "code_table.h"

#include "bytes.h"
#include "sort_order_codes.h"

#include "common/hex_digit.h"

#include <algorithm>

namespace liteaccess::jet {

CodeTable::CodeTable(const CodeLines &lines)
{
    // One entry per character keeps the index equal to the code unit. Surrogates therefore get an
    // empty entry without using up a line. The end of a chunk also ends a line, so a line split
    // over two chunks would count as two characters and shift all that follow.
    m_entries.reserve(0x10000);
    char32_t c = 0;
    for (size_t k = 0; k < lines.count; ++k) {
        std::string_view chunk = lines.chunks[k];
        while (!chunk.empty() && c <= 0xffff) {
            if (c >= 0xd800 && c <= 0xdfff) {
                m_entries.emplace_back();
            } else {
                const size_t end = std::min(chunk.find('\n'), chunk.size());
                m_entries.push_back(parse(chunk.substr(0, end)));
                // The last line of a chunk may lack its newline; `end` is then the chunk's size,
                // and `end + 1` would remove more than there is.
                chunk.remove_prefix(std::min(end + 1, chunk.size()));
            }
            ++c;
        }
    }
}

Code CodeTable::at(char16_t unit) const
{
    // The table is shorter than 0x10000 when the lines run out early.
    if (unit >= m_entries.size())
        return {};
    const Entry &entry = m_entries[unit];
    return {entry.kind,
            {m_pool.data() + entry.head, entry.headSize},
            {m_pool.data() + entry.tail, entry.tailSize},
            entry.special};
}

bool CodeTable::hexBytes(std::string_view hex, bool required, uint32_t &at, uint8_t &size)
{
    at = uint32_t(m_pool.size());
    // 510 digits make 255 bytes, the most that `size` can hold.
    if (hex.size() > 2 * UINT8_MAX)
        return false;
    size = uint8_t((hex.size() + 1) / 2);
    for (size_t i = 0; i < hex.size();) {
        // An odd count means the leading zero was dropped: "123" is read as 1, then 23, giving the
        // bytes 01 23.
        const size_t digits = i == 0 && hex.size() % 2 != 0 ? 1 : 2;
        int value = 0;
        for (size_t k = 0; k < digits; ++k) {
            const int digit = unicode::hexDigit(hex[i + k]);
            if (digit < 0)
                return false;
            value = value << 4 | digit;
        }
        m_pool.push_back(uint8_t(value));
        i += digits;
    }
    return !hex.empty() || !required;
}

CodeTable::Entry CodeTable::parse(std::string_view line)
{
    std::vector<std::string_view> fields;
    // Starts after the kind letter. The `<=` keeps an empty last field, so "X" alone has one empty
    // field and "Z0A,,1" has three: "0A", "" and "1".
    for (size_t start = 1; start <= line.size();) {
        const size_t comma = std::min(line.find(',', start), line.size());
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    if (fields.empty())
        fields.emplace_back();
    Entry entry;
    const auto count = [&](size_t n) { return fields.size() == n; };
    bool ok = false;
    switch (line.empty() ? '?' : line[0]) {
    case 'S':
        entry.kind = CodeKind::Simple;
        ok = count(1) && hexBytes(fields[0], true, entry.head, entry.headSize);
        break;
    case 'G':
        entry.kind = CodeKind::Significant;
        ok = count(1) && hexBytes(fields[0], true, entry.head, entry.headSize);
        break;
    case 'I':
        entry.kind = CodeKind::Accented;
        ok = count(2) && hexBytes(fields[0], true, entry.head, entry.headSize)
            && hexBytes(fields[1], true, entry.tail, entry.tailSize);
        break;
    case 'U':
        entry.kind = CodeKind::Unprintable;
        ok = count(1) && hexBytes(fields[0], true, entry.tail, entry.tailSize);
        break;
    case 'P': {
        entry.kind = CodeKind::AccentModifier;
        uint32_t at = 0;
        uint8_t size = 0;
        ok = count(1) && hexBytes(fields[0], true, at, size) && size == 1;
        entry.special = ok ? m_pool[at] : 0;
        break;
    }
    case 'Z':
        entry.kind = CodeKind::Mode;
        ok = count(3) && hexBytes(fields[0], true, entry.head, entry.headSize)
            && hexBytes(fields[1], false, entry.tail, entry.tailSize);
        // `ok` comes first because `fields[2]` exists only when there are three fields.
        entry.special = ok && fields[2] == "1" ? 0x02 : 0x03;
        break;
    case 'X':
        entry.kind = CodeKind::Ignored;
        ok = count(1) && fields[0].empty();
        break;
    default:
        break;
    }
    // A failed line may have filled part of `entry`, so a fresh Invalid one is returned; bytes it
    // already added stay in the pool with no entry pointing at them.
    return ok ? entry : Entry {};
}

const CodeTable &generalCodeTable()
{
    static const CodeTable table(generalCodeLines);
    return table;
}

const CodeTable &legacyCodeTable()
{
    static const CodeTable table(legacyCodeLines);
    return table;
}

const CodeTable &access97CodeTable()
{
    static const CodeTable table(access97CodeLines);
    return table;
}

} // namespace liteaccess::jet
