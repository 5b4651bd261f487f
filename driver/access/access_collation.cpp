#include "access/access_collation.h"

#include "common/case_fold.h"
#include "common/utf8.h"

#include <string>

namespace liteaccess::access {

namespace {

// Plain ASCII letters, digits and spaces, in which the General orders of every engine
// generation agree with the order of the folded bytes once trailing spaces (which keys leave
// out) are set aside; most text is of this kind, and it is compared without building keys.
bool plainAscii(std::string_view text)
{
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || c == ' ';
        if (!plain)
            return false;
    }
    return true;
}

int compareFoldedBytes(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i]);
        const auto y = static_cast<unsigned char>(b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

std::string_view withoutTrailingSpaces(std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// As the keys order them, then, for texts whose keys are equal, by their folded bytes, as
// compareAccessText orders any text.
int compareFoldedAscii(std::string_view a, std::string_view b)
{
    const int keys = compareFoldedBytes(withoutTrailingSpaces(a), withoutTrailingSpaces(b));
    return keys != 0 ? keys : compareFoldedBytes(a, b);
}

// Whether folding `c` keeps its place in the sort orders: the few characters that fold into
// another letter (the Kelvin and Angstrom signs, the long s, the Greek symbol forms) sort apart
// from it, and an index's range for that letter does not hold them, so they stay as they are.
bool foldsInPlace(char32_t c)
{
    switch (c) {
    case U'\u017F': // long s
    case U'\u0345': // combining ypogegrammeni
    case U'\u03C2': // final sigma
    case U'\u03D0':
    case U'\u03D1':
    case U'\u03D5':
    case U'\u03D6': // Greek symbols
    case U'\u03F0':
    case U'\u03F1':
    case U'\u03F5':
    case U'\u1E9B':
    case U'\u1E9E':
    case U'\u1FBE':
    case U'\u2126':
    case U'\u212A':
    case U'\u212B': // Ohm, Kelvin and Angstrom signs
        return false;
    default:
        return true;
    }
}

// The text's code points with their case folded; a byte that is not UTF-8 stands as U+FFFD.
std::u32string folded(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = unicode::readUtf8(text, pos).value_or(U'\uFFFD');
        out.push_back(foldsInPlace(c) ? unicode::foldCase(c) : c);
    }
    return out;
}

// The index key of folded text in `order`; false when the order cannot encode it.
bool sortKey(jet::SortOrder order, const std::u32string &text, std::string &key)
{
    std::u16string units;
    units.reserve(text.size());
    for (const char32_t c : text) {
        if (c < 0x10000) {
            units.push_back(char16_t(c));
        } else {
            units.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return jet::appendTextKey(order, units, true, key);
}

int collate(void *order, int sizeA, const void *a, int sizeB, const void *b)
{
    return compareAccessText(*static_cast<const jet::SortOrder *>(order),
                             {static_cast<const char *>(a), size_t(sizeA)},
                             {static_cast<const char *>(b), size_t(sizeB)});
}

} // namespace

int compareAccessText(jet::SortOrder order, std::string_view a, std::string_view b)
{
    if (plainAscii(a) && plainAscii(b))
        return compareFoldedAscii(a, b);
    const std::u32string x = folded(a);
    const std::u32string y = folded(b);
    if (x == y)
        return 0;
    std::string keyX, keyY;
    const bool encodedX = sortKey(order, x, keyX);
    const bool encodedY = sortKey(order, y, keyY);
    if (encodedX != encodedY)
        return encodedX ? -1 : 1;
    if (encodedX && keyX != keyY)
        return keyX < keyY ? -1 : 1;
    return x < y ? -1 : 1;
}

void registerAccessCollation(sqlite3 *db, jet::SortOrder order)
{
    auto *kept = new jet::SortOrder(order);
    sqlite3_create_collation_v2(db, "ACCESS", SQLITE_UTF8, kept, collate,
                                [](void *p) { delete static_cast<jet::SortOrder *>(p); });
}

} // namespace liteaccess::access
