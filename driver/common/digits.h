#pragma once

#include <cstddef>
#include <string_view>

namespace liteaccess {

// Reads exactly `count` decimal digits of `text` at `pos` into `value` and moves `pos` past
// them; false, with `pos` left where it was, when there are fewer.
inline bool readDigits(std::string_view text, std::size_t &pos, std::size_t count, int &value)
{
    if (pos + count > text.size())
        return false;
    int read = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        read = read * 10 + (c - '0');
    }
    value = read;
    pos += count;
    return true;
}

} // namespace liteaccess
