/*
 * Turns date and time literals, in Access's # form or as ODBC escapes, into quoted text in the
 * engine's form. The Access path splits the text into words, each word into digit runs and
 * separators, and reads these as a date or a time. Form and validity are separate steps there:
 * readAccessDate accepts month 13, and only checkFields turns it down. The ODBC path checks the
 * rough shape and leaves the rest to parseEngineTime.
 */
#include "dialect_dates.h"

#include "common/ascii_case.h"

#include "date_time.h"
#include "diagnostics.h"
#include "sql_tokens.h"

#include <cctype>
#include <vector>

namespace liteaccess {

namespace {

[[noreturn]] void unreadable(std::string_view literal)
{
    throw OdbcError(Sqlstate::S42000,
                    "The date literal " + shownInMessage(literal)
                        + " is not in a form the driver reads (for example #1995-01-31#, "
                          "#1/31/1995#, #1/31/1995 1:45 PM# or #13:45:00#).");
}

// Month 13 or February 30 has a readable form, so it gets 22008 here rather than the 42000 of
// `unreadable`.
void checkFields(const CivilTime &time, std::string_view literal)
{
    const std::string reason = invalidReason(time);
    if (!reason.empty())
        throw OdbcError(Sqlstate::S22008,
                        "The date literal " + shownInMessage(literal)
                            + " is not a valid date: " + reason + ".");
}

// The runs of digits and the separators between them of one blank-free part.
struct Part {
    // After a successful splitPart there is one width for each number and one separator fewer than
    // numbers. The widths are kept because the values lose their leading zeros, and the year's
    // meaning depends on them.
    std::vector<int> numbers;
    std::vector<size_t> widths;
    std::string separators;
};

// Digit runs and single separators must alternate, starting and ending with digits. "1/31/1995"
// gives 1, 31, 1995 with widths 1, 2, 4 and separators "//". Empty text fails, and so do two
// separators in a row.
bool splitPart(std::string_view text, Part &part)
{
    size_t i = 0;
    while (i < text.size()) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        int value = 0;
        size_t width = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            // At most four digits, which also keeps `value` far from overflow.
            if (++width > 4)
                return false;
            value = value * 10 + (text[i++] - '0');
        }
        part.numbers.push_back(value);
        part.widths.push_back(width);
        if (i < text.size())
            part.separators.push_back(text[i++]);
        else
            return true;
    }
    return false; // ends in a separator
}

bool readDate(const Part &part, CivilTime &time)
{
    if (part.numbers.size() != 3 || part.separators[0] != part.separators[1]
        || (part.separators[0] != '-' && part.separators[0] != '/'))
        return false;
    // The width decides, not the value, so "0095-01-31" is the year 95 and gets no century added.
    if (part.widths[0] == 4) { // year first
        time.year = part.numbers[0];
        time.month = part.numbers[1];
        time.day = part.numbers[2];
        return part.widths[1] <= 2 && part.widths[2] <= 2;
    }
    if (part.widths[0] > 2 || part.widths[1] > 2 || part.widths[2] == 3)
        return false;
    time.month = part.numbers[0];
    time.day = part.numbers[1];
    time.year = part.numbers[2];
    // 29 becomes 2029 and 30 becomes 1930.
    if (part.widths[2] <= 2)
        time.year += time.year < 30 ? 2000 : 1900;
    return true;
}

// Checks the form only; an hour of 25 without AM or PM passes and is left to checkFields. A lone
// hour needs AM or PM ("1 PM"), since a bare number could be anything.
bool readTime(const Part &part, std::string_view meridiem, CivilTime &time)
{
    const size_t count = part.numbers.size();
    if (count > 3 || (count == 1 && meridiem.empty()))
        return false;
    for (size_t k = 0; k < count; ++k) {
        if (part.widths[k] > 2 || (k > 0 && part.separators[k - 1] != ':'))
            return false;
    }
    time.hour = part.numbers[0];
    time.minute = count > 1 ? part.numbers[1] : 0;
    time.second = count > 2 ? part.numbers[2] : 0;
    if (meridiem.empty())
        return true;
    if (time.hour > 12)
        return false;
    const bool pm = meridiem == "PM";
    // Hour 12 counts as 0 before PM adds its 12, so 12 AM gives 0, 12 PM gives 12 and 1 PM gives
    // 13.
    if (time.hour == 12)
        time.hour = 0;
    if (pm)
        time.hour += 12;
    return true;
}

} // namespace

std::optional<CivilTime> readAccessDate(std::string_view text)
{
    std::vector<std::string> words;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            // An empty word at the back means a gap has been seen, so a run of blanks opens only
            // one new word. Trailing blanks leave that empty word, which is removed after the
            // loop.
            if (!words.empty() && !words.back().empty())
                words.emplace_back();
        } else {
            if (words.empty())
                words.emplace_back();
            words.back().push_back(asciiUpper(c));
        }
    }
    if (!words.empty() && words.back().empty())
        words.pop_back();
    std::string meridiem;
    // AM or PM must be a word of its own: "1:45PM" stays one word, and splitPart rejects it.
    if (!words.empty() && (words.back() == "AM" || words.back() == "PM")) {
        meridiem = words.back();
        words.pop_back();
    }
    CivilTime time;
    bool ok = !words.empty() && words.size() <= 2;
    size_t next = 0;
    // With two words the first is the date. A single word is a date unless it has a colon or came
    // with AM or PM; then `next` stays 0, the word is read as a time and the date keeps its
    // default, 1899-12-30.
    if (ok
        && (words.size() == 2 || (meridiem.empty() && words[0].find(':') == std::string::npos))) {
        Part date;
        ok = splitPart(words[0], date) && readDate(date, time);
        next = 1;
    }
    if (ok && next < words.size()) {
        Part clock;
        ok = splitPart(words[next], clock) && readTime(clock, meridiem, time);
    } else if (ok && !meridiem.empty()) {
        ok = false;
    }
    if (!ok)
        return std::nullopt;
    return time;
}

std::string accessDateLiteral(std::string_view literal)
{
    // Takes off the "#" at each end, so the literal must come with both. "#1/31/95 1:45 PM#" ends
    // up as '1995-01-31 13:45:00'.
    const auto time = readAccessDate(literal.substr(1, literal.size() - 2));
    if (!time)
        unreadable(literal);
    checkFields(*time, literal);
    return "'" + engineText(*time) + "'";
}

std::string odbcDateLiteral(std::string_view kind, std::string_view value)
{
    const std::string shown = "{" + std::string(kind) + " " + shownInMessage(value) + "}";
    const std::string_view inner = value.substr(1, value.size() >= 2 ? value.size() - 2 : 0);
    const size_t colon = inner.find(':');
    const size_t dash = inner.find('-');
    const bool timeOnly = kind.size() == 1 && (kind[0] == 't' || kind[0] == 'T');
    const bool dateOnly = kind.size() == 1 && !timeOnly;
    // parseEngineTime takes every form, so the shape is held to the kind first; otherwise {d
    // '13:45'} would pass as a time. A time needs its first colon at index 2, a date exactly 10
    // characters, and a timestamp at least the 19 of "YYYY-MM-DD HH:MM:SS".
    const bool shapeOk = timeOnly ? (dash == std::string_view::npos && colon == 2)
        : dateOnly                ? (colon == std::string_view::npos && inner.size() == 10)
                                  : inner.size() >= 19;
    const auto time = shapeOk && value.size() >= 2 && value.back() == '\'' ? parseEngineTime(inner)
                                                                           : std::nullopt;
    // A wrong shape and a date that does not exist both arrive here as nullopt, so both give
    // 22008.
    if (!time)
        throw OdbcError(Sqlstate::S22008,
                        "The ODBC escape " + shown
                            + " does not hold a valid date or time in the ODBC form "
                              "(YYYY-MM-DD, HH:MM:SS or YYYY-MM-DD HH:MM:SS).");
    return "'" + engineText(*time) + "'";
}

} // namespace liteaccess
