#pragma once

#include <cstddef>

namespace liteaccess::jet {

// The code tables of the text sort orders as their files (sort_orders/) hold them, one line
// per character, each line ended by a newline, in chunks of whole lines
// (sort_order_codes.cpp, made by tools/embed-sort-orders.cmake). General and General Legacy
// cover U+0000 to U+FFFF less the surrogates; Access 97 covers U+0000 to U+00FF.
struct CodeLines {
    const char *const *chunks;
    size_t count;
};

extern const CodeLines generalCodeLines;
extern const CodeLines legacyCodeLines;
extern const CodeLines access97CodeLines;

} // namespace liteaccess::jet
