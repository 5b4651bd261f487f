#include "sort_order.h"

#include "sort_order_codes.h"
#include "text.h"

#include <algorithm>
#include <span>
#include <vector>

namespace liteaccess::jet {

namespace {

constexpr uint16_t generalLocale = 1033;
constexpr size_t maxIndexedUnits = 255; // Access indexes a text value's first 255 units
constexpr uint8_t endText = 0x01; // ends the character codes and each later section
constexpr uint8_t endValue = 0x00; // ends the value
constexpr uint8_t noExtra = 0x02; // a character without accent codes, before one with them
constexpr uint8_t unprintableMark = 0x06;
constexpr uint8_t modeCodesStart = 0x80;
constexpr uint8_t modeCodeTrailing = 0x03; // the mode code that is left out at the end
constexpr uint8_t modeCodesEnd[] = {0xff, 0x02, 0x80, 0xff, 0x80};
constexpr uint8_t modeCodesBeforeUnprintable = 0xff;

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

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A code table parsed once from its embedded lines: every character's codes, their bytes in
// one pool.
class CodeTable {
public:
    // Reads `lines` for the characters from U+0000 on, skipping the surrogates (which have no
    // lines: their codes are computed).
    explicit CodeTable(const CodeLines &lines)
    {
        char32_t c = 0;
        for (size_t k = 0; k < lines.count; ++k) {
            std::string_view chunk = lines.chunks[k];
            while (!chunk.empty() && c <= 0xffff) {
                if (c >= 0xd800 && c <= 0xdfff) {
                    m_entries.emplace_back();
                } else {
                    const size_t end = std::min(chunk.find('\n'), chunk.size());
                    m_entries.push_back(parse(chunk.substr(0, end)));
                    chunk.remove_prefix(std::min(end + 1, chunk.size()));
                }
                ++c;
            }
        }
    }

    // The codes of `unit`; Invalid past the table's end.
    Code at(char16_t unit) const
    {
        if (unit >= m_entries.size())
            return {};
        const Entry &entry = m_entries[unit];
        return {entry.kind,
                {m_pool.data() + entry.head, entry.headSize},
                {m_pool.data() + entry.tail, entry.tailSize},
                entry.special};
    }

private:
    // A character's codes as kept: where its bytes lie in the pool.
    struct Entry {
        uint32_t head = 0, tail = 0;
        uint8_t headSize = 0, tailSize = 0, special = 0;
        CodeKind kind = CodeKind::Invalid;
    };

    // Appends the bytes that `hex` spells (a missing leading zero allowed) to the pool; false
    // when it is not hexadecimal, or spells none and `required`.
    bool hexBytes(std::string_view hex, bool required, uint32_t &at, uint8_t &size)
    {
        at = uint32_t(m_pool.size());
        if (hex.size() > 2 * UINT8_MAX)
            return false;
        size = uint8_t((hex.size() + 1) / 2);
        for (size_t i = 0; i < hex.size();) {
            const size_t digits = i == 0 && hex.size() % 2 != 0 ? 1 : 2;
            int value = 0;
            for (size_t k = 0; k < digits; ++k) {
                const int digit = hexDigit(hex[i + k]);
                if (digit < 0)
                    return false;
                value = value << 4 | digit;
            }
            m_pool.push_back(uint8_t(value));
            i += digits;
        }
        return !hex.empty() || !required;
    }

    // One line: a kind letter, then its comma-separated fields.
    Entry parse(std::string_view line)
    {
        std::vector<std::string_view> fields;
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
            entry.special = ok && fields[2] == "1" ? 0x02 : 0x03;
            break;
        case 'X':
            entry.kind = CodeKind::Ignored;
            ok = count(1) && fields[0].empty();
            break;
        default:
            break;
        }
        return ok ? entry : Entry {};
    }

    std::vector<uint8_t> m_pool;
    std::vector<Entry> m_entries;
};

const CodeTable &generalTable()
{
    static const CodeTable table(generalCodeLines);
    return table;
}

const CodeTable &legacyTable()
{
    static const CodeTable table(legacyCodeLines);
    return table;
}

const CodeTable &access97Table()
{
    static const CodeTable table(access97CodeLines);
    return table;
}

// The part of a value that takes part in its key.
std::u16string_view indexedPart(std::u16string_view text)
{
    text = text.substr(0, maxIndexedUnits);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    return text;
}

void append(std::string &out, std::span<const uint8_t> bytes)
{
    out.append(bytes.begin(), bytes.end());
}

void invert(std::string &out, size_t from)
{
    for (size_t i = from; i < out.size(); ++i)
        out[i] = char(~uint8_t(out[i]));
}

// The codes of a surrogate, which the tables leave out: its sort bytes follow from its place
// in the surrogate range, and each carries the accent byte 0x3F.
Code surrogateCode(char16_t unit, uint8_t (&head)[2])
{
    static constexpr uint8_t accent[] = {0x3f};
    int sortValue = 0;
    if (unit < 0xdc00) {
        sortValue = unit - 10238;
    } else {
        // In each block of 1,024 low surrogates the sort values skip two codes after the
        // first 8 units and after each further 254.
        const int place = (unit - 0xdc00) % 1024;
        const int step = place < 8 ? 0 : place < 262 ? 1 : place < 516 ? 2 : place < 770 ? 3 : 4;
        sortValue = unit - (9992 - 2 * step);
    }
    head[0] = uint8_t(sortValue >> 8);
    head[1] = uint8_t(sortValue);
    return {CodeKind::Accented, head, accent, 0};
}

// The accent section of a General or General Legacy key: one byte (or more) per character up
// to the last one with accents, a filler for each character without.
class Accents {
public:
    // Accent bytes `tail` for the character with sort position `at`.
    void add(int at, std::span<const uint8_t> tail)
    {
        fillTo(at);
        append(m_bytes, tail);
        ++m_chars;
    }
    // A modifier adds to the accent byte written last, or opens the section.
    void modify(int at, uint8_t addend)
    {
        fillTo(at);
        if (!m_bytes.empty()) {
            m_bytes.back() = char(uint8_t(m_bytes.back()) + addend);
        } else {
            m_bytes.push_back(char(addend));
            m_lead = 1;
        }
    }
    // Where an unprintable character at sort position `at` counts itself: by the accent bytes,
    // as they stand when it comes, once the section has begun.
    int placeOf(int at) const
    {
        return m_used ? int(m_bytes.size()) + (at - m_chars) - m_lead : at;
    }
    // The section as it ends the key: fillers and zero codes at its end say nothing.
    std::string finish()
    {
        while (!m_bytes.empty() && uint8_t(m_bytes.back()) <= noExtra)
            m_bytes.pop_back();
        return m_bytes;
    }

private:
    void fillTo(int at)
    {
        m_used = true;
        if (m_chars < at) {
            m_bytes.append(size_t(at - m_chars), char(noExtra));
            m_chars = at;
        }
    }

    std::string m_bytes;
    int m_chars = 0; // characters the section accounts for
    int m_lead = 0; // 1 when a modifier opened the section
    bool m_used = false;
};

// The codes of one UTF-16 unit of `text` in a General table, surrogates computed; Invalid for
// an unpaired surrogate.
Code generalCode(const CodeTable &table, std::u16string_view text, size_t i, uint8_t (&head)[2])
{
    const auto high = [](char16_t u) { return u >= 0xd800 && u <= 0xdbff; };
    const auto low = [](char16_t u) { return u >= 0xdc00 && u <= 0xdfff; };
    const char16_t unit = text[i];
    if (high(unit))
        return i + 1 < text.size() && low(text[i + 1]) ? surrogateCode(unit, head) : Code {};
    if (low(unit))
        return i > 0 && high(text[i - 1]) ? surrogateCode(unit, head) : Code {};
    return table.at(unit);
}

// The General and General Legacy orders: sort bytes, then up to three sections for accents,
// mode codes and unprintable characters.
bool appendGeneralKey(const CodeTable &table, std::u16string_view text, std::string &out)
{
    Accents accents;
    std::string modes; // one 2-bit code per Mode character
    std::string unprintable;
    int position = 0; // characters with sort bytes so far

    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t computed[2];
        const Code code = generalCode(table, text, i, computed);
        const int at = position;
        if (!code.head.empty()) {
            append(out, code.head);
            ++position;
        }
        switch (code.kind) {
        case CodeKind::Simple:
        case CodeKind::Ignored:
            break;
        case CodeKind::Accented:
            accents.add(at, code.tail);
            break;
        case CodeKind::Mode:
            if (!code.tail.empty())
                accents.add(at, code.tail);
            modes.push_back(char(code.special));
            break;
        case CodeKind::AccentModifier:
            if (code.special != 0)
                accents.modify(at, code.special);
            break;
        case CodeKind::Unprintable: {
            const int mark = (7 + 4 * accents.placeOf(at)) | 0x8000;
            unprintable.push_back(char(uint8_t(mark >> 8)));
            unprintable.push_back(char(uint8_t(mark)));
            unprintable.push_back(char(unprintableMark));
            append(unprintable, code.tail);
            break;
        }
        case CodeKind::Significant: // only the Access 97 table has these
        case CodeKind::Invalid:
            return false;
        }
    }

    out.push_back(char(endText));
    out += accents.finish();
    if (modes.empty() && unprintable.empty())
        return true;
    out.push_back(char(endText));
    out.push_back(char(endText));
    if (!modes.empty()) {
        while (!modes.empty() && uint8_t(modes.back()) == modeCodeTrailing)
            modes.pop_back();
        // Three 2-bit codes a byte, under a common high bit.
        for (size_t i = 0; i < modes.size(); i += 3) {
            uint8_t packed = modeCodesStart;
            for (size_t k = 0; k < 3 && i + k < modes.size(); ++k)
                packed = uint8_t(packed | uint8_t(modes[i + k]) << (2 * (2 - k)));
            out.push_back(char(packed));
        }
        out.append(std::begin(modeCodesEnd), std::end(modeCodesEnd));
        if (!unprintable.empty())
            out.push_back(char(modeCodesBeforeUnprintable));
    }
    if (!unprintable.empty()) {
        out.push_back(char(endText));
        out += unprintable;
    }
    return true;
}

// The Access 97 order: sort bytes, then, when some character has accents, a run of 4-bit codes
// (one per accented character, with a filler for each significant character before it)
// between two zero codes; else a zero byte.
bool appendAccess97Key(std::u16string_view text, std::string &out)
{
    const CodeTable &table = access97Table();
    std::string nibbles;
    size_t nibbleCount = 0;
    const auto nibble = [&](uint8_t value) {
        if (nibbleCount++ % 2 == 0)
            nibbles.push_back(char(uint8_t(value << 4)));
        else
            nibbles.back() = char(uint8_t(nibbles.back()) | (value & 0x0f));
    };
    size_t significant = 0;
    for (const char16_t unit : text) {
        // Jet 3 keeps text in a single-byte code page, and its table follows Windows-1252.
        const int byte = unit <= 0xff ? int(unit) : windows1252Byte(unit);
        if (byte < 0)
            return false;
        const Code code = table.at(char16_t(byte));
        switch (code.kind) {
        case CodeKind::Simple:
            append(out, code.head);
            break;
        case CodeKind::Significant:
            append(out, code.head);
            ++significant;
            break;
        case CodeKind::Accented:
            append(out, code.head);
            if (nibbleCount == 0)
                nibble(0);
            for (; significant > 0; --significant)
                nibble(noExtra);
            nibble(code.tail[0]);
            break;
        case CodeKind::Ignored:
            break;
        default:
            return false;
        }
    }
    if (nibbleCount == 0) {
        out.push_back(char(endValue));
    } else {
        nibble(0);
        out += nibbles;
    }
    return true;
}

} // namespace

std::string sortOrderName(SortOrder order)
{
    switch (order) {
    case SortOrder::Access97:
        return "General (Access 97)";
    case SortOrder::GeneralLegacy:
        return "General Legacy";
    case SortOrder::General:
        return "General";
    case SortOrder::Unknown:
        break;
    }
    return "unknown";
}

SortOrder sortOrderFrom(const Format &format, uint16_t value, uint8_t version)
{
    if (value != generalLocale)
        return SortOrder::Unknown;
    if (format.jet3)
        return SortOrder::Access97;
    if (version == 0)
        return SortOrder::GeneralLegacy;
    if (version == 1)
        return SortOrder::General;
    return SortOrder::Unknown;
}

SortOrder columnSortOrder(const Header &header, Bytes descriptor)
{
    // Jet 3 keeps the locale code at 9; later formats keep it at 11, the version at 14.
    const Format &format = header.format;
    const uint16_t value = descriptor.u16(format.jet3 ? 9 : 11);
    if (value == 0)
        return sortOrderFrom(format, header.sortOrder, header.sortVersion);
    return sortOrderFrom(format, value, format.jet3 ? 0 : descriptor.u8(14));
}

bool appendTextKey(SortOrder order, std::u16string_view text, bool ascending, std::string &out)
{
    const size_t start = out.size();
    text = indexedPart(text);
    bool ok = false;
    switch (order) {
    case SortOrder::Access97:
        ok = appendAccess97Key(text, out);
        break;
    case SortOrder::GeneralLegacy:
        ok = appendGeneralKey(legacyTable(), text, out);
        break;
    case SortOrder::General:
        ok = appendGeneralKey(generalTable(), text, out);
        break;
    case SortOrder::Unknown:
        break;
    }
    if (!ok) {
        out.resize(start);
        return false;
    }
    if (order != SortOrder::Access97) {
        if (!ascending) {
            out.push_back(char(endValue));
            invert(out, start);
        }
        out.push_back(char(endValue));
    } else if (!ascending) {
        invert(out, start);
    }
    return true;
}

} // namespace liteaccess::jet
