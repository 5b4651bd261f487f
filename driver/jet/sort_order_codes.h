#pragma once

#include <cstddef>

namespace liteaccess::jet {

// The code tables of the text sort orders as their files hold them, one line per character,
// embedded at build time (sort_orders/embed.cmake). General and General Legacy cover U+0000 to
// U+FFFF less the surrogates; Access 97 covers U+0000 to U+00FF.
struct CodeLines {
    const char *const *lines;
    size_t count;
};

extern const CodeLines generalCodeLines;
extern const CodeLines legacyCodeLines;
extern const CodeLines access97CodeLines;

} // namespace liteaccess::jet
