#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace liteaccess::unicode {

// Reads one UTF-8 sequence at `pos` (which must lie inside `text`) and moves past it. Only
// well-formed UTF-8 gives a code point: an overlong form, an encoded surrogate, a code point
// past U+10FFFF, a stray continuation byte or a cut sequence gives none, and moves past its
// longest valid start (one byte at least), which Unicode recommends replacing by one U+FFFD.
inline std::optional<char32_t> readUtf8(std::string_view text, size_t &pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    // The length of the sequence and the range its second byte must lie in, which rules out
    // overlong forms, surrogates and code points past U+10FFFF.
    size_t extra = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        code = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        code = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    ++pos;
    bool valid = extra > 0;
    for (size_t k = 1; valid && k <= extra; ++k) {
        const auto next = pos < text.size() ? static_cast<unsigned char>(text[pos]) : 0;
        valid = k == 1 ? next >= low && next <= high : (next & 0xC0) == 0x80;
        if (valid) {
            code = (code << 6) | (next & 0x3F);
            ++pos;
        }
    }
    if (!valid)
        return std::nullopt;
    return code;
}

} // namespace liteaccess::unicode
