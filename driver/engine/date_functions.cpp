// Access's date functions over the engine's date text. Each takes the engine's forms, Access's
// m/d/yyyy text and day numbers, gives Null for Null, and gives dates in the full form
// "YYYY-MM-DD HH:MM:SS".

#include "functions.h"

#include "function_values.h"
#include "sql_tokens.h"

#include <ctime>
#include <strings.h>

namespace liteaccess {

namespace functions {

namespace {

int64_t floorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

int64_t days(const CivilTime &t)
{
    return dayNumber(t.year, t.month, t.day);
}

int64_t secondOfDay(const CivilTime &t)
{
    return (t.hour * 60 + t.minute) * 60 + t.second;
}

// The weekday from 1, counting from `firstDay` (1 is Sunday ... 7 Saturday).
int weekday(int64_t dayNumber, int64_t firstDay)
{
    const int64_t sundayFirst = (((dayNumber % 7) + 7) % 7 + 6) % 7 + 1; // day 0 was a Saturday
    return static_cast<int>(((sundayFirst - firstDay) % 7 + 7) % 7 + 1);
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

bool readInterval(sqlite3_context *context, sqlite3_value *value, const char *function,
                  Interval &out)
{
    static constexpr struct {
        const char *text;
        Interval interval;
    } names[] = {{"yyyy", Interval::Year},   {"q", Interval::Quarter}, {"m", Interval::Month},
                 {"y", Interval::DayOfYear}, {"d", Interval::Day},     {"w", Interval::Weekday},
                 {"ww", Interval::Week},     {"h", Interval::Hour},    {"n", Interval::Minute},
                 {"s", Interval::Second}};
    const std::string given = text(value);
    for (const auto &name : names) {
        if (!isNull(value) && strcasecmp(given.c_str(), name.text) == 0) {
            out = name.interval;
            return true;
        }
    }
    fail(context,
         std::string(function) + " does not know the interval '" + shownInMessage(given)
             + "'; it takes yyyy, q, m, y, d, w, ww, h, n or s.");
    return false;
}

bool readFirstDay(sqlite3_context *context, int argc, sqlite3_value **argv, int index,
                  const char *function, int64_t &out)
{
    out = 1;
    if (argc <= index)
        return true;
    if (!readWhole(context, argv[index], function, out, 0, 7))
        return false;
    if (out == 0)
        out = 1; // the system's first day: Sunday, as without a locale
    return true;
}

// Calls `f` with the date argument, or gives Null for Null.
template <typename F>
void onDate(sqlite3_context *context, sqlite3_value *value, const char *name, F f)
{
    if (isNull(value))
        return sqlite3_result_null(context);
    CivilTime time;
    if (readDate(context, value, name, time))
        f(time);
}

void year(sqlite3_context *c, int, sqlite3_value **v)
{
    onDate(c, v[0], "Year", [c](const CivilTime &t) { sqlite3_result_int(c, t.year); });
}
void month(sqlite3_context *c, int, sqlite3_value **v)
{
    onDate(c, v[0], "Month", [c](const CivilTime &t) { sqlite3_result_int(c, t.month); });
}
void day(sqlite3_context *c, int, sqlite3_value **v)
{
    onDate(c, v[0], "Day", [c](const CivilTime &t) { sqlite3_result_int(c, t.day); });
}
void hour(sqlite3_context *c, int, sqlite3_value **v)
{
    onDate(c, v[0], "Hour", [c](const CivilTime &t) { sqlite3_result_int(c, t.hour); });
}
void minute(sqlite3_context *c, int, sqlite3_value **v)
{
    onDate(c, v[0], "Minute", [c](const CivilTime &t) { sqlite3_result_int(c, t.minute); });
}
void second(sqlite3_context *c, int, sqlite3_value **v)
{
    onDate(c, v[0], "Second", [c](const CivilTime &t) { sqlite3_result_int(c, t.second); });
}

void weekdayFunction(sqlite3_context *c, int argc, sqlite3_value **v)
{
    int64_t first = 1;
    if (readFirstDay(c, argc, v, 1, "Weekday", first))
        onDate(c, v[0], "Weekday",
               [&](const CivilTime &t) { sqlite3_result_int(c, weekday(days(t), first)); });
}

// The time `t` with its date moved to day number `dayNumber`, or an error outside Access's
// years.
void resultOnDay(sqlite3_context *context, CivilTime t, int64_t dayNumber, const char *name)
{
    civilFromDays(dayNumber, t.year, t.month, t.day);
    if (t.year < kMinYear || t.year > kMaxYear)
        return fail(context, std::string(name) + " gives a date outside the years 100 to 9999.");
    resultDate(context, t);
}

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

int64_t weekIndex(int64_t dayNumber, int64_t firstDay)
{
    // Day 1 (1899-12-31) was a Sunday, so a week starting on `firstDay` starts on day firstDay.
    return floorDiv(dayNumber - firstDay, 7);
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

void datePart(sqlite3_context *c, int argc, sqlite3_value **v)
{
    Interval interval {};
    int64_t first = 1, firstWeek = 1;
    if (!readInterval(c, v[0], "DatePart", interval)
        || !readFirstDay(c, argc, v, 2, "DatePart", first))
        return;
    if (argc > 3) {
        if (!readWhole(c, v[3], "DatePart", firstWeek, 0, 3))
            return;
        if (firstWeek > 1)
            return fail(c,
                        "DatePart counts weeks only from the week of January 1 (firstweekofyear "
                        "1); other counts are not supported.");
    }
    onDate(c, v[1], "DatePart", [&](const CivilTime &t) {
        const int64_t d = days(t);
        int64_t result = 0;
        switch (interval) {
        case Interval::Year:
            result = t.year;
            break;
        case Interval::Quarter:
            result = (t.month - 1) / 3 + 1;
            break;
        case Interval::Month:
            result = t.month;
            break;
        case Interval::DayOfYear:
            result = d - dayNumber(t.year, 1, 1) + 1;
            break;
        case Interval::Day:
            result = t.day;
            break;
        case Interval::Weekday:
            result = weekday(d, first);
            break;
        case Interval::Week:
            result = weekIndex(d, first) - weekIndex(dayNumber(t.year, 1, 1), first) + 1;
            break;
        case Interval::Hour:
            result = t.hour;
            break;
        case Interval::Minute:
            result = t.minute;
            break;
        case Interval::Second:
            result = t.second;
            break;
        }
        sqlite3_result_int64(c, result);
    });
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

void dateValue(sqlite3_context *c, int, sqlite3_value **v)
{
    onDate(c, v[0], "DateValue", [c](CivilTime t) {
        t.hour = t.minute = t.second = t.millisecond = 0;
        resultDate(c, t);
    });
}

void cdate(sqlite3_context *c, int, sqlite3_value **v)
{
    if (isNull(v[0]))
        return fail(c, "CDate was given Null, which is no date.");
    CivilTime t;
    if (readDate(c, v[0], "CDate", t))
        resultDate(c, t);
}

CivilTime now()
{
    const std::time_t seconds = std::time(nullptr);
    std::tm local {};
    localtime_r(&seconds, &local);
    CivilTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = std::min(local.tm_sec, 59);
    return t;
}

void nowFunction(sqlite3_context *c, int, sqlite3_value **)
{
    resultDate(c, now());
}

void dateFunction(sqlite3_context *c, int, sqlite3_value **)
{
    CivilTime t = now();
    t.hour = t.minute = t.second = 0;
    resultDate(c, t);
}

void timeFunction(sqlite3_context *c, int, sqlite3_value **)
{
    CivilTime t = now();
    t.year = 1899;
    t.month = 12;
    t.day = 30;
    resultDate(c, t);
}

// clang-format off
constexpr Definition kDates[] = {
    {"Year", 1, year}, {"Month", 1, month}, {"Day", 1, day},
    {"Hour", 1, hour}, {"Minute", 1, minute}, {"Second", 1, second},
    {"Weekday", 1, weekdayFunction}, {"Weekday", 2, weekdayFunction},
    {"DateAdd", 3, dateAdd},
    {"DateDiff", 3, dateDiff}, {"DateDiff", 4, dateDiff}, {"DateDiff", 5, dateDiff},
    {"DatePart", 2, datePart}, {"DatePart", 3, datePart}, {"DatePart", 4, datePart},
    {"DateSerial", 3, dateSerial}, {"DateValue", 1, dateValue}, {"CDate", 1, cdate},
    {"Now", 0, nowFunction, false}, {"Date", 0, dateFunction, false},
    {"Time", 0, timeFunction, false},
};
// clang-format on

} // namespace

void registerDateFunctions(sqlite3 *db)
{
    registerAll(db, kDates);
}

} // namespace functions

} // namespace liteaccess
