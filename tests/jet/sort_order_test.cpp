// Index keys of single text values in each sort order: the sections Access writes for
// accents, mode codes and unprintable characters, what folds together, and what is refused.

#include "jet/sort_order.h"
#include "jet/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace liteaccess::jet;

std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[uint8_t(c) >> 4];
        out += digits[uint8_t(c) & 0x0f];
    }
    return out;
}

// The key of `text`, in hex, or "refused".
std::string key(SortOrder order, std::u16string_view text, bool ascending = true)
{
    std::string out = "prefix";
    if (!appendTextKey(order, text, ascending, out))
        return out == "prefix" ? "refused" : "refused, but changed the output";
    EXPECT_EQ(out.substr(0, 6), "prefix");
    return hex(out.substr(6));
}

constexpr SortOrder access97 = SortOrder::Access97;
constexpr SortOrder legacy = SortOrder::GeneralLegacy;
constexpr SortOrder general = SortOrder::General;

TEST(SortOrder, KeysOfSingleValues)
{
    struct Case {
        SortOrder order;
        std::u16string text;
        bool ascending;
        const char *expected;
    };
    const Case cases[] = {
        // Empty: the end markers alone.
        {general, u"", true, "01 00"},
        {access97, u"", true, "00"},
        // An accent: sort bytes, then the accent section.
        {general, u"\u00e9", true, "0E 21 01 0E 00"},
        {legacy, u"\u00e9", true, "51 01 0E 00"},
        {access97, u"\u00e9", true, "66 04 00"},
        {access97, u"e", true, "66 00"},
        // Access 97 counts a filler code for each significant letter before an accent.
        {access97, u"e\u00e9", true, "66 66 02 40"},
        // Descending inverts the value; General orders then add one more end marker.
        {general, u"\u00e9", false, "F1 DE FE F1 FF 00"},
        {access97, u"\u00e9", false, "99 FB FF"},
        // Unprintable characters go last, each with its place among the accents.
        {legacy, u"a-b", true, "4A 4C 01 01 01 01 80 0B 06 82 00"},
        {legacy, u"-", true, "01 01 01 01 80 07 06 82 00"},
        {legacy, u"\u00e9-", true, "51 01 0E 01 01 01 80 0B 06 82 00"},
        // A combining accent alone opens the accent section.
        {legacy, u"\u0301", true, "01 0C 00"},
        // Mode codes (here Hiragana small and plain A): three to a byte, the trailing 3s
        // left out, then a fixed suffix.
        {legacy, u"\u3041", true, "7F 02 01 01 01 A0 FF 02 80 FF 80 00"},
        {legacy, u"\u3042", true, "7F 02 01 01 01 FF 02 80 FF 80 00"},
        {legacy, u"\u3041\u3041\u3041\u3041", true,
         "7F 02 7F 02 7F 02 7F 02 01 01 01 AA A0 FF 02 80 FF 80 00"},
        // Characters the order cannot encode are refused, and the output is left alone.
        {SortOrder::Unknown, u"abc", true, "refused"},
        {general, u"\xd83d", true, "refused"}, // unpaired surrogates
        {general, u"a\xdc00", true, "refused"},
        {legacy,
         u"\xd83d"
         u"a",
         true, "refused"},
        {access97, u"\u0100", true, "refused"}, // not in a single-byte code page
        {access97, u"\u4e00", true, "refused"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(sortOrderName(c.order) + " case " + std::to_string(&c - cases));
        EXPECT_EQ(key(c.order, c.text, c.ascending), c.expected);
    }
}

TEST(SortOrder, ValuesThatShareAKey)
{
    struct Case {
        std::vector<SortOrder> orders;
        std::u16string a, b;
    };
    const std::u16string longValue(300, u'x');
    const Case cases[] = {
        {{access97, legacy, general}, u"ABC", u"abc"}, // case folds
        {{access97, legacy, general}, u"\u00c9t\u00c9", u"\u00e9t\u00e9"},
        {{legacy, general}, u"e\u0301", u"\u00e9"}, // combining and precomposed accents
        {{legacy, general}, u"\u00e6", u"ae"}, // ligatures
        {{legacy, general}, u"\u00df", u"ss"},
        {{access97, legacy, general}, u"abc   ", u"abc"}, // trailing spaces
        {{access97, legacy, general}, longValue, longValue.substr(0, 255)}, // 255 units
        {{access97}, u"\u20ac", u"\u0080"}, // Windows-1252's euro is its byte 0x80
    };
    for (const Case &c : cases) {
        for (const SortOrder order : c.orders) {
            SCOPED_TRACE(sortOrderName(order) + " case " + std::to_string(&c - cases));
            EXPECT_NE(key(order, c.a), "refused");
            EXPECT_EQ(key(order, c.a), key(order, c.b));
            EXPECT_EQ(key(order, c.a, false), key(order, c.b, false));
        }
    }
    // Leading spaces count.
    EXPECT_NE(key(legacy, u" abc"), key(legacy, u"abc"));
}

// A text column's sort order, from its descriptor: the locale code (at 9 in Jet 3, at 11 later)
// and, after Jet 3, the version (at 14); a column that records none has the database's.
TEST(SortOrder, OfAColumn)
{
    struct Case {
        Version version;
        uint16_t locale; // in the descriptor
        uint8_t sortVersion; // in the descriptor
        uint16_t databaseLocale;
        uint8_t databaseVersion;
        SortOrder expected;
    };
    const Case cases[] = {
        {Version::Jet3, 1033, 0, 1033, 0, access97},
        {Version::Jet3, 0, 0, 1033, 0, access97},
        {Version::Jet3, 1036, 0, 1033, 0, SortOrder::Unknown}, // another language's order
        {Version::Jet4, 1033, 0, 1033, 1, legacy},
        {Version::Ace14, 1033, 1, 1033, 0, general},
        {Version::Ace14, 0, 0, 1033, 1, general},
        {Version::Ace14, 0, 0, 1033, 0, legacy},
        {Version::Ace14, 1033, 2, 1033, 1, SortOrder::Unknown}, // a version not known
        {Version::Ace12, 3082, 0, 1033, 0, SortOrder::Unknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        Header header;
        header.format = Format::forVersion(c.version);
        header.sortOrder = c.databaseLocale;
        header.sortVersion = c.databaseVersion;
        std::vector<uint8_t> descriptor(header.format.columnSize, 0);
        const size_t at = header.format.jet3 ? 9 : 11;
        descriptor[at] = uint8_t(c.locale);
        descriptor[at + 1] = uint8_t(c.locale >> 8);
        if (!header.format.jet3)
            descriptor[14] = c.sortVersion;
        EXPECT_EQ(columnSortOrder(header, Bytes(descriptor.data(), descriptor.size())), c.expected);
    }
}

// Every character of the Basic Multilingual Plane has codes in the General orders (a table
// cut short in the build would refuse some), and Access 97 encodes its code page's characters.
TEST(SortOrder, TablesCoverTheirCharacters)
{
    std::string out;
    for (char32_t c = 0; c <= 0xffff; ++c) {
        if (c >= 0xd800 && c <= 0xdfff)
            continue;
        const std::u16string text(1, char16_t(c));
        EXPECT_TRUE(appendTextKey(legacy, text, true, out)) << std::hex << unsigned(c);
        EXPECT_TRUE(appendTextKey(general, text, true, out)) << std::hex << unsigned(c);
        if (c <= 0xff || windows1252Byte(char16_t(c)) >= 0) {
            EXPECT_TRUE(appendTextKey(access97, text, true, out)) << std::hex << unsigned(c);
        }
    }
}

} // namespace
