#include "text.h"

#include <algorithm>
#include <array>

namespace liteaccess::jet {

namespace {

constexpr char32_t replacement = 0xfffd;

// Windows-1252 differs from ISO 8859-1 only in 0x80..0x9F; its five unassigned bytes keep
// their C1 control code points, as Windows itself maps them.
constexpr std::array<char16_t, 32> cp1252High
    = {0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
       0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
       0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

// Decodes UTF-16LE units, carrying an unfinished surrogate pair in `pending` so that a pair
// split across two runs of compressed text still joins.
void appendUnits(const uint8_t *data, size_t size, char16_t &pending, std::string &out)
{
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = char16_t(data[i] | data[i + 1] << 8);
        if (pending != 0) {
            if (unit >= 0xdc00 && unit <= 0xdfff) {
                appendUtf8(0x10000 + ((char32_t(pending) - 0xd800) << 10) + (unit - 0xdc00), out);
                pending = 0;
                continue;
            }
            appendUtf8(replacement, out);
            pending = 0;
        }
        if (unit >= 0xd800 && unit <= 0xdbff)
            pending = unit;
        else if (unit >= 0xdc00 && unit <= 0xdfff)
            appendUtf8(replacement, out);
        else
            appendUtf8(unit, out);
    }
    if (size % 2 != 0)
        appendUtf8(replacement, out);
}

// Appends one-byte characters as UTF-8: runs of ASCII whole, each other byte through `unit`.
template <typename Unit>
void appendBytes(const uint8_t *data, size_t size, std::string &out, Unit unit)
{
    size_t i = 0;
    while (i < size) {
        size_t ascii = i;
        while (ascii < size && data[ascii] < 0x80)
            ++ascii;
        out.append(reinterpret_cast<const char *>(data + i), ascii - i);
        if (ascii == size)
            break;
        appendUtf8(unit(data[ascii]), out);
        i = ascii + 1;
    }
}

// Splits Jet 4 / ACE text into its runs, in order: `bytes` gets each run of one-byte
// characters of compressed text, `units` each run of UTF-16LE units (all of plain text).
template <typename OnBytes, typename OnUnits>
void forEachRun(const uint8_t *data, size_t size, OnBytes bytes, OnUnits units)
{
    if (size < 2 || data[0] != 0xff || data[1] != 0xfe) {
        units(data, size);
        return;
    }
    bool compressed = true;
    size_t runStart = 2;
    for (size_t i = 2; i <= size; ++i) {
        if (i < size && data[i] != 0)
            continue;
        if (compressed)
            bytes(data + runStart, i - runStart);
        else
            units(data + runStart, i - runStart);
        compressed = !compressed;
        runStart = i + 1;
    }
}

// The character a byte of Jet 3 text stands for in `codePage` (see knownCodePage).
char16_t codePageUnit(uint8_t byte, uint16_t codePage)
{
    if (codePage != 28591 && byte >= 0x80 && byte < 0xa0)
        return cp1252High[byte - 0x80];
    return byte;
}

// Jet 4 / ACE text as UTF-16 units.
void appendJet4Units(const uint8_t *data, size_t size, std::u16string &out)
{
    forEachRun(
        data, size, [&](const uint8_t *run, size_t length) { out.append(run, run + length); },
        [&](const uint8_t *run, size_t length) {
            for (size_t i = 0; i + 1 < length; i += 2)
                out.push_back(char16_t(run[i] | run[i + 1] << 8));
        });
}

// Jet 3 text as UTF-16 units.
void appendCodePageUnits(const uint8_t *data, size_t size, uint16_t codePage, std::u16string &out)
{
    for (size_t i = 0; i < size; ++i)
        out.push_back(codePageUnit(data[i], codePage));
}

} // namespace

void appendUtf8(char32_t c, std::string &out)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xc0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(char(0xe0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else {
        out.push_back(char(0xf0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    }
}

void appendUtf16(const uint8_t *data, size_t size, std::string &out)
{
    char16_t pending = 0;
    appendUnits(data, size, pending, out);
    if (pending != 0)
        appendUtf8(replacement, out);
}

void appendJet4Text(const uint8_t *data, size_t size, std::string &out)
{
    // Compressed text of ASCII alone, the usual case, is its own UTF-8 (a zero byte would
    // switch to UTF-16 units).
    if (size >= 2 && data[0] == 0xff && data[1] == 0xfe
        && std::all_of(data + 2, data + size, [](uint8_t byte) { return byte - 1u < 0x7fu; })) {
        out.append(reinterpret_cast<const char *>(data + 2), size - 2);
        return;
    }
    char16_t pending = 0;
    forEachRun(
        data, size,
        [&](const uint8_t *run, size_t length) {
            if (pending != 0 && length != 0) {
                appendUtf8(replacement, out);
                pending = 0;
            }
            appendBytes(run, length, out, [](uint8_t byte) { return char32_t(byte); });
        },
        [&](const uint8_t *run, size_t length) { appendUnits(run, length, pending, out); });
    if (pending != 0)
        appendUtf8(replacement, out);
}

bool knownCodePage(uint16_t codePage)
{
    return codePage == 0 || codePage == 1252 || codePage == 28591;
}

void appendCodePageText(const uint8_t *data, size_t size, uint16_t codePage, std::string &out)
{
    appendBytes(data, size, out, [codePage](uint8_t byte) { return codePageUnit(byte, codePage); });
}

void appendStoredUnits(const Format &format, uint16_t codePage, const uint8_t *data, size_t size,
                       std::u16string &out)
{
    if (format.jet3)
        appendCodePageUnits(data, size, codePage, out);
    else
        appendJet4Units(data, size, out);
}

int windows1252Byte(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xa0 && unit <= 0xff))
        return unit;
    for (size_t i = 0; i < cp1252High.size(); ++i) {
        if (cp1252High[i] == unit)
            return int(0x80 + i);
    }
    return -1;
}

} // namespace liteaccess::jet
