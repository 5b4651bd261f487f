// Access's Format for the named formats and the user patterns queries use most. Without a
// locale it writes the plain forms: "." for decimals, "," for thousands, "$" for currency
// (negative in parentheses, as in the United States) and ISO dates for "Short Date" and
// "General Date". Anything else is refused with a message naming the pattern.

#include "functions.h"

#include "common/ascii_case.h"

#include "date_values.h"
#include "sql_tokens.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace liteaccess {

namespace functions {

namespace {

bool same(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// `value` with `decimals` decimals (up to `minDecimals` kept when zero), at least `minDigits`
// whole digits, and thousands separated when `group`.
std::string fixed(double value, int decimals, int minDecimals, int minDigits, bool group)
{
    // Room for the 309 whole digits of the largest double, the point and 89 decimals; snprintf
    // cuts what goes past that.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(value));
    std::string digits = buffer;
    const size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
    while (static_cast<int>(fraction.size()) > minDecimals && fraction.back() == '0')
        fraction.pop_back();
    // All leading zeros go, even the single 0 before the point, so minDigits alone decides: 0.5 is
    // .50 in "#.00" and 0.50 in "0.00".
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    while (static_cast<int>(whole.size()) < minDigits)
        whole.insert(0, "0");
    // Works from the right so that the places still to come do not shift: 1234567 becomes 1234,567
    // and then 1,234,567. Padding zeros are already in and are separated too.
    if (group) {
        for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(static_cast<size_t>(i), ",");
    }
    // A value that rounds to zero loses its minus: -0.004 with two decimals is 0.00.
    const bool negative = value < 0
        && (whole.find_first_not_of("0,") != std::string::npos
            || fraction.find_first_not_of('0') != std::string::npos);
    return (negative ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
}

// A user number pattern: literal text around one run of 0 # , . placeholders, "%" anywhere
// outside the run scaling by 100. Empty when the pattern is not of that form.
std::optional<std::string> numberPattern(const std::string &pattern, double value)
{
    const size_t first = pattern.find_first_of("0#");
    if (first == std::string::npos || pattern.find(';') != std::string::npos)
        return std::nullopt;
    // The run grows back over a leading point or comma and forward over placeholders: "$#,##0.00"
    // splits into "$" and "#,##0.00" with nothing after, and ".00" keeps its point.
    size_t begin = first, end = first;
    while (begin > 0 && (pattern[begin - 1] == ',' || pattern[begin - 1] == '.'))
        --begin;
    while (end < pattern.size()
           && std::string_view("0#,.").find(pattern[end]) != std::string_view::npos)
        ++end;
    const std::string core = pattern.substr(begin, end - begin);
    std::string prefix = pattern.substr(0, begin), suffix = pattern.substr(end);
    // A second run of placeholders fails here too, since 0 is not an allowed literal: "0-0" leaves
    // the suffix "-0".
    for (const std::string *literal : {&prefix, &suffix}) {
        if (literal->find_first_not_of("$% -()") != std::string::npos)
            return std::nullopt;
    }
    // Scales once however many % signs there are: 0.256 in "0.0%" is written 25.6%.
    if ((prefix + suffix).find('%') != std::string::npos)
        value *= 100;
    const size_t point = core.find('.');
    if (point != std::string::npos && core.find('.', point + 1) != std::string::npos)
        return std::nullopt;
    const std::string whole = core.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : core.substr(point + 1);
    if (fraction.find(',') != std::string::npos)
        return std::nullopt;
    // Each 0 asks for a digit and each # only allows one: "000" writes 7 as 007.
    int minDigits = 0;
    for (const char c : whole)
        minDigits += c == '0';
    int minDecimals = 0;
    for (const char c : fraction)
        minDecimals += c == '0';
    std::string number = fixed(value, static_cast<int>(fraction.size()), minDecimals, minDigits,
                               whole.find(',') != std::string::npos);
    // The sign moves in front of the prefix, so -5 in "$0.00" is -$5.00 rather than $-5.00.
    const bool negative = !number.empty() && number[0] == '-';
    if (negative)
        number.erase(0, 1);
    // Applies only when the run ends in its point: "0." writes 5 as "5.", while "0.##" writes it
    // as "5".
    if (point != std::string::npos && minDecimals == 0 && number.find('.') == std::string::npos
        && fraction.empty())
        number += ".";
    return (negative ? "-" : "") + prefix + number + suffix;
}

const char *const kMonths[]
    = {"January", "February", "March",     "April",   "May",      "June",
       "July",    "August",   "September", "October", "November", "December"};
const char *const kDays[]
    = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string twoDigits(int value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

// A user date pattern (yyyy yy q mmmm mmm mm m dddd ddd dd d hh h nn n ss s AM/PM, with
// - / : . , and blanks, "quoted" text and \c between them). Sets `error` for anything else.
std::string datePattern(const std::string &pattern, const CivilTime &t, std::string &error)
{
    std::string out;
    // True after an hour, while only separators follow; m and mm then mean minutes instead of the
    // month.
    bool afterHour = false;
    const int weekdayIndex = weekday(days(t), 1) - 1; // 0 is Sunday
    // Looked up before the loop because an hour may be written before the AM/PM that changes how
    // it reads.
    const bool twelveHour = strcasestr(pattern.c_str(), "AM/PM") != nullptr;
    for (size_t i = 0; i < pattern.size();) {
        const char c = asciiLower(pattern[i]);
        // One pass takes a run of the same letter in either case; a branch that uses up another
        // length sets `run` itself.
        size_t run = 1;
        while (i + run < pattern.size() && asciiLower(pattern[i + run]) == c)
            ++run;
        if (c == 'y') {
            out += run >= 4 ? std::to_string(t.year) : twoDigits(t.year % 100);
            // The comma expression sets `error` and returns an empty string, so what was added to
            // `out` is lost.
            if (run != 2 && run != 4)
                return error = "yyyy or yy", std::string();
        } else if (c == 'q') {
            out += std::to_string((t.month - 1) / 3 + 1);
        } else if (c == 'm' && afterHour && run <= 2) {
            // "hh:mm" gives minutes, "yyyy-mm" the month; mmm and longer are month names even
            // after an hour.
            out += run == 2 ? twoDigits(t.minute) : std::to_string(t.minute);
        } else if (c == 'm') {
            out += run >= 4 ? kMonths[t.month - 1]
                : run == 3  ? std::string(kMonths[t.month - 1], 3)
                : run == 2  ? twoDigits(t.month)
                            : std::to_string(t.month);
        } else if (c == 'd') {
            out += run >= 4 ? kDays[weekdayIndex]
                : run == 3  ? std::string(kDays[weekdayIndex], 3)
                : run == 2  ? twoDigits(t.day)
                            : std::to_string(t.day);
        } else if (c == 'h') {
            int h = t.hour;
            // Hours 0 and 12 both become 12, and 13 becomes 1.
            if (twelveHour)
                h = h % 12 == 0 ? 12 : h % 12;
            out += run >= 2 ? twoDigits(h) : std::to_string(h);
            // The `continue` below skips the lines at the end of the loop, which would clear the
            // flag again at once.
            afterHour = true;
            i += run;
            continue;
        } else if (c == 'n') {
            out += run >= 2 ? twoDigits(t.minute) : std::to_string(t.minute);
        } else if (c == 's') {
            out += run >= 2 ? twoDigits(t.second) : std::to_string(t.second);
        } else if (c == 'a' && strncasecmp(pattern.c_str() + i, "AM/PM", 5) == 0) {
            const bool upper = pattern[i] == 'A';
            out += t.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
            run = 5;
        } else if (c == '"') {
            const size_t close = pattern.find('"', i + 1);
            if (close == std::string::npos)
                return error = "a quote without its end", std::string();
            out += pattern.substr(i + 1, close - i - 1);
            run = close - i + 1;
        } else if (c == '\\' && i + 1 < pattern.size()) {
            out.push_back(pattern[i + 1]);
            run = 2;
        } else if (std::string_view("-/:., ").find(c) != std::string_view::npos) {
            out.append(run, pattern[i]);
        } else {
            return error = std::string("the character '") + pattern[i] + "'", std::string();
        }
        // Blanks, colons and - / . let the flag live on; a comma or another field ends it. A
        // minute or month uses it up, so in "hh:mm mm" the second mm is the month.
        if (c != ' ' && c != ':' && c != 'm')
            afterHour = afterHour && (c == '-' || c == '/' || c == '.');
        if (c == 'm')
            afterHour = false;
        i += run;
    }
    return out;
}

// Asked only after the named formats are ruled out, which matters because names such as Standard
// contain these letters. An m beside 0 or # does not make a date pattern by itself.
bool looksLikeDatePattern(const std::string &pattern)
{
    return pattern.find_first_of("yYdDhHnNsSqQ") != std::string::npos
        || (pattern.find_first_of("mM") != std::string::npos
            && pattern.find_first_of("0#") == std::string::npos);
}

void format(sqlite3_context *c, int argc, sqlite3_value **v)
{
    // A null value gives null whatever the pattern; a missing or null pattern gives the value as
    // plain text.
    if (isNull(v[0]))
        return sqlite3_result_null(c);
    if (argc == 1 || isNull(v[1]))
        return resultText(c, text(v[0]));
    const std::string pattern = text(v[1]);
    const bool isText = sqlite3_value_type(v[0]) == SQLITE_TEXT;
    const auto date = isText ? dateFromText(text(v[0])) : std::nullopt;
    double x = 0;
    // The callers return at once when this or `when` yields false and leave the result to the
    // reader that failed.
    auto number = [&] { return readNumber(c, v[0], "Format", x); };
    auto when = [&](CivilTime &t) {
        if (date) {
            t = *date;
            return true;
        }
        return readDate(c, v[0], "Format", t);
    };
    CivilTime t;
    if (same(pattern, "General Number"))
        return number() ? resultText(c, numberText(x)) : void();
    if (same(pattern, "Fixed"))
        return number() ? resultText(c, fixed(x, 2, 2, 1, false)) : void();
    if (same(pattern, "Standard"))
        return number() ? resultText(c, fixed(x, 2, 2, 1, true)) : void();
    if (same(pattern, "Percent"))
        return number() ? resultText(c, fixed(x * 100, 2, 2, 1, false) + "%") : void();
    if (same(pattern, "Currency")) {
        if (!number())
            return;
        // Formats the magnitude because parentheses replace the minus: -1234.5 is ($1,234.50). An
        // amount that rounds to 0.00 gets none.
        const std::string amount = fixed(std::fabs(x), 2, 2, 1, true);
        return resultText(c, x < 0 && amount != "0.00" ? "($" + amount + ")" : "$" + amount);
    }
    if (same(pattern, "Yes/No") || same(pattern, "True/False") || same(pattern, "On/Off")) {
        if (!number())
            return;
        // The answer is cut from the caller's own pattern, so it keeps its case: "yes/no" answers
        // yes for nonzero and no for 0.
        const size_t slash = pattern.find('/');
        return resultText(c, x != 0 ? pattern.substr(0, slash) : pattern.substr(slash + 1));
    }
    std::string error;
    const char *named = same(pattern, "Short Date") ? "yyyy-mm-dd"
        : same(pattern, "Long Time")                ? "hh:nn:ss"
        : same(pattern, "Medium Time")              ? "hh:nn AM/PM"
        : same(pattern, "Short Time")               ? "hh:nn"
                                                    : nullptr;
    // The pattern depends on the value, so the date is read first. 1899-12-30 is Access's day
    // zero, used for bare times; midnight on that day is written as a date because noTime is
    // tested first.
    if (same(pattern, "General Date")) {
        if (!when(t))
            return;
        const bool noTime = t.hour == 0 && t.minute == 0 && t.second == 0;
        const bool noDate = t.year == 1899 && t.month == 12 && t.day == 30;
        named = noTime ? "yyyy-mm-dd" : noDate ? "hh:nn:ss" : "yyyy-mm-dd hh:nn:ss";
    }
    // Text that is no date skips a pattern such as "yyyy" and, as that has no 0 or #, reaches the
    // refusal below, while a number is read as a date.
    if (named || (looksLikeDatePattern(pattern) && (date || !isText))) {
        if (!named && !when(t))
            return;
        if (named && !same(pattern, "General Date") && !when(t))
            return;
        const std::string out = datePattern(named ? named : pattern, t, error);
        if (error.empty())
            return resultText(c, out);
    } else if (pattern.find_first_of("0#") != std::string::npos) {
        if (!number())
            return;
        // A pattern that numberPattern declines falls through to the refusal.
        if (auto out = numberPattern(pattern, x))
            return resultText(c, *out);
    }
    fail(c,
         "Format does not support the format '" + shownInMessage(pattern) + "'"
             + (error.empty() ? "" : " (" + error + ")")
             + "; it takes the named number and date formats and patterns such as "
               "\"0.00\", \"#,##0.00\" and \"yyyy-mm-dd hh:nn:ss\".");
}

// One entry for each number of arguments `format` handles; the one-argument form takes its `argc
// == 1` path.
constexpr Definition kFormat[] = {{"Format", 1, format}, {"Format", 2, format}};

} // namespace

void registerFormatFunction(sqlite3 *db)
{
    registerAll(db, kFormat);
}

} // namespace functions

} // namespace liteaccess
