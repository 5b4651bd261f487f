#pragma once

#include <functional>
#include <iterator>
#include <string>
#include <string_view>

namespace liteaccess::unicode {

// Unicode's simple case folding of one code point: the one-to-one mapping that makes "Ä" and
// "ä" one letter, and "Σ", "σ" and "ς" one, in every script Unicode gives cases to (Latin,
// Greek, Cyrillic, Armenian, Georgian, Cherokee, Glagolitic, Deseret, Adlam ...). Foldings
// that change the length, such as "ß" to "ss", are not simple ones and are not made, so that
// a name never matches a longer or shorter one; nor are the Turkish dotted and dotless i's
// folded to "i". Anything without a case is itself.
char32_t foldCase(char32_t codePoint);

// A name in UTF-8 as its code points after simple case folding, for comparing names as Access
// does: without regard to case, but with accents ("Apfel" is not "Äpfel"). A byte that is not
// part of well-formed UTF-8 becomes a value of its own past U+10FFFF, so it matches only the
// same byte.
std::u32string foldName(std::string_view name);

// Whether two names in UTF-8 are the same without regard to case, as Access matches the
// names of its tables and columns: their foldName values are equal.
bool sameName(std::string_view a, std::string_view b);

// The element of `items` whose name (`nameOf` of it) is `name`: the one spelt exactly so, or
// else the first that is the same name without regard to case; the end of `items` when none
// is. The exact spelling wins so that a name always finds its own table or column, even where
// two stored names fold alike.
template <typename Items, typename NameOf>
auto findByName(const Items &items, std::string_view name, NameOf nameOf)
{
    auto found = std::end(items);
    for (auto it = std::begin(items); it != std::end(items); ++it) {
        const auto &stored = std::invoke(nameOf, *it);
        if (stored == name)
            return it;
        if (found == std::end(items) && sameName(stored, name))
            found = it;
    }
    return found;
}

} // namespace liteaccess::unicode
