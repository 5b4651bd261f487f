/*
 * Converts strings between UTF-8 and UTF-16 and moves them in and out of the application's
 * buffers. Input passes through textLength, which finds its end, and wide input is then turned
 * into UTF-8. Output passes through writeString, which converts if the target is wide, cuts the
 * text to fit and reports the full length. Malformed text does not fail: it is replaced with
 * U+FFFD.
 */
#include "text.h"

#include "common/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace liteaccess {

namespace {

// Decodes UTF-8 and hands each UTF-16 unit to `emit`. What is not well-formed UTF-8 becomes
// one U+FFFD for each longest valid start, as Unicode recommends. Returns false when any
// U+FFFD was made that way, so that a caller can tell a replaced byte from a U+FFFD that was
// stored as such.
template <typename Emit> bool decodeUtf8(std::string_view text, Emit &&emit)
{
    bool wellFormed = true;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) { // the common case, kept short
            emit(static_cast<char16_t>(lead));
            ++i;
            continue;
        }
        // The loop has no increment of its own on this path: readUtf8 moves `i` past what it read,
        // also when it finds no valid character.
        const std::optional<char32_t> code = unicode::readUtf8(text, i);
        if (!code) {
            wellFormed = false;
            emit(u'\uFFFD');
        } else if (*code >= 0x10000) {
            // Characters beyond U+FFFF take a surrogate pair, ten bits in each half. For U+1F600
            // the offset is 0xF600, which gives 0xD83D and 0xDE00.
            const char32_t offset = *code - 0x10000;
            emit(static_cast<char16_t>(0xD800 + (offset >> 10)));
            emit(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        } else {
            emit(static_cast<char16_t>(*code));
        }
    }
    return wellFormed;
}

} // namespace

std::u16string utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // The byte count is enough room: no UTF-8 sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    decodeUtf8(text, [&](char16_t unit) { out.push_back(unit); });
    return out;
}

size_t utf8ToUtf16(std::string_view text, void *out, size_t capacity)
{
    size_t count = 0;
    auto *bytes = static_cast<unsigned char *>(out);
    // Counting goes on after the buffer is full, so a capacity of 0 measures the text without
    // touching `out`.
    decodeUtf8(text, [&](char16_t unit) {
        if (count < capacity)
            std::memcpy(bytes + count * sizeof unit, &unit, sizeof unit);
        ++count;
    });
    return count;
}

bool isWellFormedUtf8(std::string_view text)
{
    for (char c : text) {
        // Pure ASCII is well-formed and never reaches the decoder. The first other byte has the
        // whole text decoded from its start, with the units thrown away.
        if (static_cast<unsigned char>(c) >= 0x80)
            return decodeUtf8(text, [](char16_t) {});
    }
    return true;
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        // A high surrogate counts only together with a low one right after it; the bounds test
        // comes first so that the last unit is not read past. 0xD83D and 0xDE00 join into 0x1F600,
        // and the extra increment skips the second half.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD; // an unpaired surrogate
        }
        // The code's size picks one to four bytes: U+00E9 becomes C3 A9, and U+20AC becomes E2 82
        // AC.
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

template <typename Unit> size_t textLength(const Unit *text, SQLLEN length)
{
    // A negative length other than SQL_NTS counts as 0. The limit is tested before each unit is
    // read, so text without a terminator is not read beyond its given length.
    const size_t limit
        = length == SQL_NTS ? SIZE_MAX : static_cast<size_t>(std::max<SQLLEN>(length, 0));
    size_t count = 0;
    while (count < limit && text[count] != 0)
        ++count;
    return count;
}

// The template's body is visible only in this source file, so the two character types other files
// use are instantiated here.
template size_t textLength(const SQLCHAR *, SQLLEN);
template size_t textLength(const SQLWCHAR *, SQLLEN);

std::string inputString(const SQLCHAR *text, SQLLEN length)
{
    // textLength reads through its pointer, so null has to be caught first; it gives an empty
    // string.
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char *>(text), textLength(text, length));
}

std::string inputString(const SQLWCHAR *text, SQLLEN length)
{
    if (!text)
        return {};
    return utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t *>(text), textLength(text, length)));
}

// The reported length is that of the whole text without its terminator, even when the text is cut,
// so the application can size a second buffer from it.
StringWrite writeString(const std::string &text, const StringTarget &target)
{
    StringWrite result;
    if (!target.wide) {
        result.length = static_cast<SQLLEN>(text.size());
        if (target.buffer && target.capacity > 0) {
            // One unit is kept for the terminator: "abcdef" into 5 bytes writes "abcd" and a NUL,
            // and reports length 6 and truncation.
            const auto room = static_cast<size_t>(target.capacity - 1);
            const size_t count = std::min(text.size(), room);
            std::memcpy(target.buffer, text.data(), count);
            static_cast<char *>(target.buffer)[count] = '\0';
            result.truncated = count < text.size();
        } else {
            // Without a buffer the caller only asks for the length, which is no truncation. A
            // buffer with no room even for the terminator is left untouched and counts as
            // truncated unless the text is empty.
            result.truncated = target.buffer != nullptr && !text.empty();
        }
        return result;
    }
    const std::u16string wide = utf8ToUtf16(text);
    const auto unit = static_cast<SQLLEN>(sizeof(SQLWCHAR));
    result.length = static_cast<SQLLEN>(wide.size()) * (target.lengthInBytes ? unit : 1);
    // A capacity in bytes is rounded down to whole units: 7 bytes give 3 slots, which hold two
    // units and the terminator.
    const SQLLEN slots = target.lengthInBytes ? target.capacity / unit : target.capacity;
    if (target.buffer && slots > 0) {
        const size_t count = std::min(wide.size(), static_cast<size_t>(slots - 1));
        std::memcpy(target.buffer, wide.data(), count * sizeof(SQLWCHAR));
        static_cast<SQLWCHAR *>(target.buffer)[count] = 0;
        result.truncated = count < wide.size();
    } else {
        result.truncated = target.buffer != nullptr && !wide.empty();
    }
    return result;
}

} // namespace liteaccess
