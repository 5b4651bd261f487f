// Names compared as Access compares them: Unicode's simple case folding, checked against ICU's
// for every code point, and the differences it keeps.

#include "common/case_fold.h"

#include <unicode/uchar.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using liteaccess::unicode::foldCase;
using liteaccess::unicode::sameName;

TEST(CaseFold, EveryCodePointFoldsAsIcuFoldsIt)
{
    std::vector<std::string> differing;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const auto expected
            = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
        const char32_t folded = foldCase(c);
        if (folded != expected && differing.size() < 20) {
            char line[64];
            std::snprintf(line, sizeof line, "U+%04X folds to U+%04X, ICU says U+%04X", unsigned(c),
                          unsigned(folded), unsigned(expected));
            differing.push_back(line);
        }
    }
    EXPECT_TRUE(differing.empty()) << ::testing::PrintToString(differing);
}

TEST(CaseFold, NamesMatchWithoutRegardToCase)
{
    struct Case {
        const char *a;
        const char *b;
        bool same;
    };
    const Case cases[] = {
        {"Table1", "TABLE1", true},
        {"ÄPFEL", "äpfel", true},
        {"ТЕСТ", "тест", true},
        {"ΣΊΣΥΦΟΣ", "σίσυφος", true}, // the final sigma folds with the others
        {"ǅ", "ǆ", true}, // a title-case letter
        {"ẞ", "ß", true},
        {"ＡＢＣ", "ａｂｃ", true}, // full-width forms
        {"𐐀", "𐐨", true}, // outside the Basic Multilingual Plane (Deseret)
        // What stays apart: accents, length-changing foldings, the Turkish i, lengths.
        {"Apfel", "Äpfel", false},
        {"STRASSE", "straße", false},
        {"İ", "i", false},
        {"Table1", "Table1 ", false},
        {"Table", "Table1", false},
        // Bytes that are not UTF-8 match only themselves, and not the U+FFFD they stand for.
        {"a\xC3", "A\xC3", true},
        {"\xC3", "\xE3", false},
        {"\xFF", "\xEF\xBF\xBD", false},
        {"\xE2\x82", "\xE2\x82\xAC", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sameName(c.a, c.b), c.same) << "\"" << c.a << "\" and \"" << c.b << "\"";
}

// A name spelt exactly as stored finds that one, even after another that folds alike; a name
// in another case finds the first that folds alike.
TEST(CaseFold, ExactSpellingFindsItsOwnName)
{
    const std::vector<std::string> names = {"tabelle", "ǆ", "ǅ", "TABELLE"};
    const auto find = [&](std::string_view name) {
        return liteaccess::unicode::findByName(names, name, [](const std::string &n) { return n; })
            - names.begin();
    };
    EXPECT_EQ(find("ǅ"), 2);
    EXPECT_EQ(find("Ǆ"), 1);
    EXPECT_EQ(find("TABELLE"), 3);
    EXPECT_EQ(find("Tabelle"), 0);
    EXPECT_EQ(find("Tabellen"), 4);
}

} // namespace
