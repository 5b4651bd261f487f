#include "sort_order.h"

#include "code_table.h"
#include "text.h"

#include <iterator>
#include <span>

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
// mode codes and unprintable characters. `sortEnd` is set to where the sort bytes end in `out`.
bool appendGeneralKey(const CodeTable &table, std::u16string_view text, std::string &out,
                      size_t &sortEnd)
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

    sortEnd = out.size();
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
// between two zero codes; else a zero byte. `sortEnd` is set to where the sort bytes end.
bool appendAccess97Key(std::u16string_view text, std::string &out, size_t &sortEnd)
{
    const CodeTable &table = access97CodeTable();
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
    sortEnd = out.size();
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

namespace {

// The ascending key of `text`, as appendTextKey makes it, with where its sort bytes end.
bool appendAscendingKey(SortOrder order, std::u16string_view text, std::string &out,
                        size_t &sortEnd)
{
    text = indexedPart(text);
    switch (order) {
    case SortOrder::Access97:
        return appendAccess97Key(text, out, sortEnd);
    case SortOrder::GeneralLegacy:
        return appendGeneralKey(legacyCodeTable(), text, out, sortEnd);
    case SortOrder::General:
        return appendGeneralKey(generalCodeTable(), text, out, sortEnd);
    case SortOrder::Unknown:
        break;
    }
    return false;
}

} // namespace

bool appendTextKey(SortOrder order, std::u16string_view text, bool ascending, std::string &out)
{
    const size_t start = out.size();
    size_t sortEnd = 0;
    if (!appendAscendingKey(order, text, out, sortEnd)) {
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

bool textKeyRange(SortOrder order, std::u16string_view text, bool ascending, TextKeyRange &out)
{
    std::string key;
    size_t sortEnd = 0;
    if (!appendAscendingKey(order, text, key, sortEnd))
        return false;
    key.resize(sortEnd);
    // What follows the sort bytes starts with a byte below any sort byte's first: 0x01 in the
    // General orders, 0x00 to 0x0F (the end, or the first byte of the accent codes) in the
    // Access 97 one.
    const bool access97 = order == SortOrder::Access97;
    if (ascending) {
        out.low = key + char(access97 ? 0x00 : 0x01);
        out.high = key + char(access97 ? 0x10 : 0x02);
        return true;
    }
    invert(key, 0);
    out.low = key + char(access97 ? 0xf0 : 0xfe);
    if (!access97) {
        out.high = key + char(0xff);
    } else if (key.empty()) {
        out.high.reset();
    } else {
        // Inverted sort bytes are below 0xF0, so the last one has a successor.
        key.back() = char(uint8_t(key.back()) + 1);
        out.high = key;
    }
    return true;
}

} // namespace liteaccess::jet
