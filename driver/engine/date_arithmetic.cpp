// DateAdd, DateDiff, DateSerial, + and -: arithmetic on the engine's dates, by Access's calendar
// rules (a month added to January 31 is the end of February; differences count boundaries).

#include "functions.h"

#include "date_values.h"

#include <cmath>
#include <optional>

namespace liteaccess {

namespace functions {

namespace {

void dateAdd(sqlite3_context *c, int, sqlite3_value **v)
{
    Interval interval {};
    int64_t n = 0;
    if (!readInterval(c, v[0], "DateAdd", interval))
        return;
    if (isNull(v[1]) || isNull(v[2]))
        return sqlite3_result_null(c);
    if (!readWhole(c, v[1], "DateAdd", n, -4000000, 4000000000LL))
        return;
    onDate(c, v[2], "DateAdd", [&](CivilTime t) {
        int64_t months = 0, dayCount = 0, seconds = 0;
        switch (interval) {
        case Interval::Year:
            months = 12 * n;
            break;
        case Interval::Quarter:
            months = 3 * n;
            break;
        case Interval::Month:
            months = n;
            break;
        case Interval::Week:
            dayCount = 7 * n;
            break;
        case Interval::Hour:
            seconds = 3600 * n;
            break;
        case Interval::Minute:
            seconds = 60 * n;
            break;
        case Interval::Second:
            seconds = n;
            break;
        default:
            dayCount = n;
            break;
        }
        if (months != 0) {
            const int64_t total = t.year * 12LL + (t.month - 1) + months;
            if (total < kMinYear * 12LL || total > kMaxYear * 12LL + 11)
                return fail(c, "DateAdd gives a date outside the years 100 to 9999.");
            t.year = static_cast<int>(floorDiv(total, 12));
            t.month = static_cast<int>(total - t.year * 12LL + 1);
            t.day = std::min(t.day, daysInMonth(t.year, t.month));
            return resultDate(c, t);
        }
        const int64_t total = secondOfDay(t) + seconds;
        const int64_t dayNumber = days(t) + dayCount + floorDiv(total, 86400);
        const int64_t rest = total - floorDiv(total, 86400) * 86400;
        t.hour = static_cast<int>(rest / 3600);
        t.minute = static_cast<int>(rest / 60 % 60);
        t.second = static_cast<int>(rest % 60);
        resultOnDay(c, t, dayNumber, "DateAdd");
    });
}

void dateDiff(sqlite3_context *c, int argc, sqlite3_value **v)
{
    Interval interval {};
    int64_t first = 1;
    if (!readInterval(c, v[0], "DateDiff", interval)
        || !readFirstDay(c, argc, v, 3, "DateDiff", first))
        return;
    if (isNull(v[1]) || isNull(v[2]))
        return sqlite3_result_null(c);
    CivilTime a, b;
    if (!readDate(c, v[1], "DateDiff", a) || !readDate(c, v[2], "DateDiff", b))
        return;
    const int64_t da = days(a), db = days(b);
    int64_t result = 0;
    switch (interval) {
    case Interval::Year:
        result = b.year - a.year;
        break;
    case Interval::Quarter:
        result = (b.year * 4LL + (b.month - 1) / 3) - (a.year * 4LL + (a.month - 1) / 3);
        break;
    case Interval::Month:
        result = (b.year * 12LL + b.month) - (a.year * 12LL + a.month);
        break;
    case Interval::Weekday:
        result = (db - da) / 7;
        break;
    case Interval::Week:
        result = weekIndex(db, first) - weekIndex(da, first);
        break;
    case Interval::Hour:
        result = (db * 24 + b.hour) - (da * 24 + a.hour);
        break;
    case Interval::Minute:
        result = ((db * 24 + b.hour) * 60 + b.minute) - ((da * 24 + a.hour) * 60 + a.minute);
        break;
    case Interval::Second:
        result = (db * 86400 + secondOfDay(b)) - (da * 86400 + secondOfDay(a));
        break;
    default:
        result = db - da;
        break;
    }
    sqlite3_result_int64(c, result);
}

// DateSerial(year, month, day): months and days past their ends carry over; years 0-29 are
// 2000-2029 and 30-99 are 1930-1999, as Access reads them.
void dateSerial(sqlite3_context *c, int argc, sqlite3_value **v)
{
    if (anyNull(argc, v))
        return sqlite3_result_null(c);
    int64_t y = 0, m = 0, d = 0;
    if (!readWhole(c, v[0], "DateSerial", y, -32768, 32767)
        || !readWhole(c, v[1], "DateSerial", m, -32768, 32767)
        || !readWhole(c, v[2], "DateSerial", d, -32768, 32767))
        return;
    if (y >= 0 && y < 100)
        y += y < 30 ? 2000 : 1900;
    const int64_t total = y * 12 + (m - 1);
    const int64_t firstYear = floorDiv(total, 12);
    if (firstYear < kMinYear - 1 || firstYear > kMaxYear + 1)
        return fail(c, "DateSerial gives a date outside the years 100 to 9999.");
    const int firstMonth = static_cast<int>(total - firstYear * 12 + 1);
    resultOnDay(c, CivilTime {}, dayNumber(static_cast<int>(firstYear), firstMonth, 1) + d - 1,
                "DateSerial");
}

// The date `t` moved by `daysLater` days, a fraction being part of a day.
void resultShifted(sqlite3_context *c, const CivilTime &t, double daysLater, const char *name)
{
    const int64_t total = secondOfDay(t) + std::llround(daysLater * 86400);
    const int64_t rest = total - floorDiv(total, 86400) * 86400;
    CivilTime later = t;
    later.hour = static_cast<int>(rest / 3600);
    later.minute = static_cast<int>(rest / 60 % 60);
    later.second = static_cast<int>(rest % 60);
    resultOnDay(c, later, days(t) + floorDiv(total, 86400), name);
}

// The value as a date, when it is text that is no number; fails naming `op` when that text is
// no date either. None for a number.
bool readDateText(sqlite3_context *c, sqlite3_value *value, const char *op,
                  std::optional<CivilTime> &out)
{
    out.reset();
    if (sqlite3_value_numeric_type(value) != SQLITE_TEXT)
        return true;
    out = dateFromText(text(value));
    if (!out)
        fail(c,
             "The text '" + text(value) + "' is neither a number nor a date, so " + op
                 + " cannot use it.");
    return out.has_value();
}

// a + b and a - b as Access computes them on the values of a query: Null when either is Null;
// for +, two texts joined (as &); a date and a number of days (a fraction is part of a day)
// the date so much later or earlier; for -, two dates the days between them; numbers, and text
// that reads as a number, added or subtracted. Other text is Access's type mismatch.
void addOrSubtract(sqlite3_context *c, sqlite3_value **v, bool subtract)
{
    const char *op = subtract ? "-" : "+";
    if (anyNull(2, v))
        return sqlite3_result_null(c);
    if (!subtract && sqlite3_value_type(v[0]) == SQLITE_TEXT
        && sqlite3_value_type(v[1]) == SQLITE_TEXT)
        return resultText(c, text(v[0]) + text(v[1]));
    std::optional<CivilTime> a, b;
    if (!readDateText(c, v[0], op, a) || !readDateText(c, v[1], op, b))
        return;
    if (a && b) {
        if (!subtract)
            return fail(c, "Two dates cannot be added.");
        const double seconds
            = double((days(*a) - days(*b)) * 86400 + secondOfDay(*a) - secondOfDay(*b))
            + (a->millisecond - b->millisecond) / 1000.0;
        return resultNumber(c, seconds / 86400);
    }
    double x = 0, y = 0;
    if (a || b) {
        if (!readNumber(c, a ? v[1] : v[0], op, a ? y : x))
            return;
        if (subtract && b)
            return fail(c, "A date cannot be subtracted from a number.");
        return resultShifted(c, a ? *a : *b, subtract ? -y : (a ? y : x), op);
    }
    if (sqlite3_value_numeric_type(v[0]) == SQLITE_INTEGER
        && sqlite3_value_numeric_type(v[1]) == SQLITE_INTEGER) {
        sqlite3_int64 result = 0;
        const bool overflow = subtract
            ? __builtin_sub_overflow(sqlite3_value_int64(v[0]), sqlite3_value_int64(v[1]), &result)
            : __builtin_add_overflow(sqlite3_value_int64(v[0]), sqlite3_value_int64(v[1]), &result);
        if (!overflow)
            return sqlite3_result_int64(c, result);
    }
    if (readNumber(c, v[0], op, x) && readNumber(c, v[1], op, y))
        resultNumber(c, subtract ? x - y : x + y);
}

void add(sqlite3_context *c, int, sqlite3_value **v)
{
    addOrSubtract(c, v, false);
}

void subtract(sqlite3_context *c, int, sqlite3_value **v)
{
    addOrSubtract(c, v, true);
}

// clang-format off
constexpr Definition kArithmetic[] = {
    {"access_add", 2, add}, {"access_subtract", 2, subtract},
    {"DateAdd", 3, dateAdd},
    {"DateDiff", 3, dateDiff}, {"DateDiff", 4, dateDiff}, {"DateDiff", 5, dateDiff},
    {"DateSerial", 3, dateSerial},
};
// clang-format on

} // namespace

void registerDateArithmetic(sqlite3 *db)
{
    registerAll(db, kArithmetic);
}

} // namespace functions

} // namespace liteaccess
