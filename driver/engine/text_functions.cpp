// Access's text functions. Lengths and positions count UTF-16 code units, as Access does: a
// character outside the Basic Multilingual Plane counts two.

#include "functions.h"

#include "common/ascii_case.h"
#include "common/case_fold.h"
#include "function_values.h"
#include "text.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <memory>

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

// A LIKE pattern as it is matched: each position a folded unit to match, or a wildcard.
constexpr char32_t kAnyRun = 0x110000, kAnyOne = 0x110001;

struct LikePattern {
    std::u32string steps;
    bool hasEscape = false;
    char16_t escape = 0;
};

LikePattern likePattern(const std::u16string &pattern, bool hasEscape, char16_t escape)
{
    LikePattern made {{}, hasEscape, escape};
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (hasEscape && pattern[i] == escape && i + 1 < pattern.size())
            made.steps.push_back(pattern[++i]);
        else if (pattern[i] == u'%')
            made.steps.push_back(kAnyRun);
        else if (pattern[i] == u'_')
            made.steps.push_back(kAnyOne);
        else
            made.steps.push_back(pattern[i]);
    }
    return made;
}

// Whether the `size` units of a subject match `steps`; `unitAt(s)` is its folded unit at s.
// Greedy, going back to the last "%" on a mismatch: linear for each "%".
template <typename UnitAt> bool likeMatches(const std::u32string &steps, size_t size, UnitAt unitAt)
{
    size_t p = 0, s = 0, starP = std::u32string::npos, starS = 0;
    while (s < size) {
        if (p < steps.size() && (steps[p] == kAnyOne || steps[p] == char32_t(unitAt(s)))) {
            ++p;
            ++s;
        } else if (p < steps.size() && steps[p] == kAnyRun) {
            starP = p++;
            starS = s;
        } else if (starP != std::u32string::npos) {
            p = starP + 1;
            s = ++starS;
        } else {
            return false;
        }
    }
    while (p < steps.size() && steps[p] == kAnyRun)
        ++p;
    return p == steps.size();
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
    // A pattern that stays the same through the statement is made once: SQLite keeps it with
    // the argument for as long as the argument does not change.
    const auto *kept = static_cast<const LikePattern *>(sqlite3_get_auxdata(context, 0));
    std::unique_ptr<LikePattern> made;
    if (!kept || kept->hasEscape != hasEscape || kept->escape != escape) {
        made = std::make_unique<LikePattern>(
            likePattern(folded(argument(argv[0])), hasEscape, escape));
        kept = made.get();
    }
    // ASCII text, most of it, is matched in place: its letters fold as ASCII's do.
    bool ascii = sqlite3_value_type(argv[1]) == SQLITE_TEXT;
    const auto *bytes = ascii ? sqlite3_value_text(argv[1]) : nullptr;
    const auto size = ascii ? static_cast<size_t>(sqlite3_value_bytes(argv[1])) : 0;
    for (size_t i = 0; ascii && i < size; ++i)
        ascii = bytes[i] < 0x80;
    bool matched = false;
    if (ascii) {
        matched = likeMatches(kept->steps, size, [&](size_t s) {
            return static_cast<unsigned char>(asciiLower(static_cast<char>(bytes[s])));
        });
    } else {
        const std::u16string subject = folded(argument(argv[1]));
        matched = likeMatches(kept->steps, subject.size(), [&](size_t s) { return subject[s]; });
    }
    if (made)
        sqlite3_set_auxdata(context, 0, made.release(),
                            [](void *pattern) { delete static_cast<LikePattern *>(pattern); });
    sqlite3_result_int(context, matched ? 1 : 0);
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
