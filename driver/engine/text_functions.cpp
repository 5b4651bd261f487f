// Access's text functions. Lengths and positions count UTF-16 code units, as Access does: a
// character outside the Basic Multilingual Plane counts two.

#include "functions.h"

#include "common/case_fold.h"
#include "function_values.h"
#include "text.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace liteaccess {

namespace functions {

namespace {

// The locale whose case tables map every script, made once.
locale_t unicodeLocale()
{
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return made ? made : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return locale;
}

std::u16string argument(sqlite3_value *value)
{
    return utf8ToUtf16(text(value));
}

void resultUnits(sqlite3_context *context, std::u16string_view units)
{
    resultText(context, utf16ToUtf8(units));
}

void changeCase(sqlite3_context *context, sqlite3_value *value, bool upper)
{
    if (isNull(value))
        return sqlite3_result_null(context);
    std::u16string units = argument(value);
    for (char16_t &unit : units) {
        if (unit >= 0xD800 && unit <= 0xDFFF)
            continue;
        const wint_t mapped
            = upper ? towupper_l(unit, unicodeLocale()) : towlower_l(unit, unicodeLocale());
        if (mapped < 0xD800 || (mapped > 0xDFFF && mapped < 0x10000))
            unit = static_cast<char16_t>(mapped);
    }
    resultUnits(context, units);
}

void ucase(sqlite3_context *context, int, sqlite3_value **argv)
{
    changeCase(context, argv[0], true);
}

void lcase(sqlite3_context *context, int, sqlite3_value **argv)
{
    changeCase(context, argv[0], false);
}

// Left(text, n), Right(text, n): Null text gives Null; n must be a number from 0.
void leftOrRight(sqlite3_context *context, sqlite3_value **argv, bool left, const char *name)
{
    int64_t count = 0;
    if (!readWhole(context, argv[1], name, count, 0, INT32_MAX))
        return;
    if (isNull(argv[0]))
        return sqlite3_result_null(context);
    const std::u16string units = argument(argv[0]);
    const size_t n = std::min(units.size(), static_cast<size_t>(count));
    resultUnits(context,
                left ? std::u16string_view(units).substr(0, n)
                     : std::u16string_view(units).substr(units.size() - n));
}

void leftText(sqlite3_context *context, int, sqlite3_value **argv)
{
    leftOrRight(context, argv, true, "Left");
}

void rightText(sqlite3_context *context, int, sqlite3_value **argv)
{
    leftOrRight(context, argv, false, "Right");
}

// Mid(text, start[, length]): start from 1; past the end gives "".
void mid(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    int64_t start = 0, length = INT32_MAX;
    if (!readWhole(context, argv[1], "Mid", start, 1, INT32_MAX)
        || (argc > 2 && !readWhole(context, argv[2], "Mid", length, 0, INT32_MAX)))
        return;
    if (isNull(argv[0]))
        return sqlite3_result_null(context);
    const std::u16string units = argument(argv[0]);
    const size_t from = static_cast<size_t>(start - 1);
    if (from >= units.size())
        return resultText(context, "");
    resultUnits(context, std::u16string_view(units).substr(from, static_cast<size_t>(length)));
}

void len(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(context);
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(argument(argv[0]).size()));
}

std::u16string folded(std::u16string units)
{
    for (char16_t &unit : units) {
        if (unit < 0xD800 || unit > 0xDFFF) {
            const char32_t f = unicode::foldCase(unit);
            if (f < 0x10000 && (f < 0xD800 || f > 0xDFFF))
                unit = static_cast<char16_t>(f);
        }
    }
    return units;
}

// InStr([start, ]text, sought[, compare]): the position of `sought` from `start`, 0 when it
// is not there; compare 0 is binary, 1 and 2 (the default, as in a query) ignore case.
void instr(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    int64_t start = 1, compare = 1;
    int first = 0;
    if (argc >= 3) {
        if (!readWhole(context, argv[0], "InStr", start, 1, INT32_MAX))
            return;
        first = 1;
    }
    if (argc == 4 && !readWhole(context, argv[3], "InStr", compare, 0, 2))
        return;
    if (isNull(argv[first]) || isNull(argv[first + 1]))
        return sqlite3_result_null(context);
    std::u16string haystack = argument(argv[first]);
    std::u16string needle = argument(argv[first + 1]);
    if (compare != 0) {
        haystack = folded(std::move(haystack));
        needle = folded(std::move(needle));
    }
    const size_t from = static_cast<size_t>(start - 1);
    if (from > haystack.size())
        return sqlite3_result_int(context, 0);
    const size_t found = haystack.find(needle, from);
    sqlite3_result_int64(context,
                         found == std::u16string::npos ? 0 : static_cast<sqlite3_int64>(found + 1));
}

// Trim, LTrim, RTrim remove spaces, and nothing else, as Access's do.
void trimmed(sqlite3_context *context, sqlite3_value *value, bool front, bool back)
{
    if (isNull(value))
        return sqlite3_result_null(context);
    const std::string given = text(value);
    size_t begin = 0, end = given.size();
    while (front && begin < end && given[begin] == ' ')
        ++begin;
    while (back && end > begin && given[end - 1] == ' ')
        --end;
    resultText(context, given.substr(begin, end - begin));
}

void trim(sqlite3_context *context, int, sqlite3_value **argv)
{
    trimmed(context, argv[0], true, true);
}

void ltrim(sqlite3_context *context, int, sqlite3_value **argv)
{
    trimmed(context, argv[0], true, false);
}

void rtrim(sqlite3_context *context, int, sqlite3_value **argv)
{
    trimmed(context, argv[0], false, true);
}

// a & b: Null counts as "", and only two Nulls give Null.
void concat(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) && isNull(argv[1]))
        return sqlite3_result_null(context);
    resultText(context, text(argv[0]) + text(argv[1]));
}

// text LIKE pattern [ESCAPE e]: "%" any run, "_" any one character, both without regard to
// case in every script (SQLite's own LIKE folds only ASCII letters).
void like(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(context);
    char16_t escape = 0;
    bool hasEscape = false;
    if (argc == 3) {
        const std::u16string e = argument(argv[2]);
        if (e.size() != 1)
            return fail(context, "The ESCAPE of a LIKE must be one character.");
        escape = e[0];
        hasEscape = true;
    }
    const std::u16string pattern = folded(argument(argv[0]));
    const std::u16string subject = folded(argument(argv[1]));
    // Each pattern position: a unit to match, or one of the wildcards.
    enum : char32_t { kAny = 0x110000, kOne = 0x110001 };
    std::u32string steps;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (hasEscape && pattern[i] == escape && i + 1 < pattern.size())
            steps.push_back(pattern[++i]);
        else if (pattern[i] == u'%')
            steps.push_back(kAny);
        else if (pattern[i] == u'_')
            steps.push_back(kOne);
        else
            steps.push_back(pattern[i]);
    }
    // Greedy match that goes back to the last "%" on a mismatch: linear for each "%".
    size_t p = 0, s = 0, starP = std::u32string::npos, starS = 0;
    while (s < subject.size()) {
        if (p < steps.size() && (steps[p] == kOne || steps[p] == subject[s])) {
            ++p;
            ++s;
        } else if (p < steps.size() && steps[p] == kAny) {
            starP = p++;
            starS = s;
        } else if (starP != std::u32string::npos) {
            p = starP + 1;
            s = ++starS;
        } else {
            return sqlite3_result_int(context, 0);
        }
    }
    while (p < steps.size() && steps[p] == kAny)
        ++p;
    sqlite3_result_int(context, p == steps.size() ? 1 : 0);
}

// clang-format off
constexpr Definition kText[] = {
    {"UCase", 1, ucase}, {"LCase", 1, lcase},
    {"Left", 2, leftText}, {"Right", 2, rightText},
    {"Mid", 2, mid}, {"Mid", 3, mid},
    {"Len", 1, len},
    {"InStr", 2, instr}, {"InStr", 3, instr}, {"InStr", 4, instr},
    {"Trim", 1, trim}, {"LTrim", 1, ltrim}, {"RTrim", 1, rtrim},
    {"access_concat", 2, concat},
    {"like", 2, like}, {"like", 3, like},
};
// clang-format on

} // namespace

void registerTextFunctions(sqlite3 *db)
{
    registerAll(db, kText);
}

} // namespace functions

} // namespace liteaccess
