/*
 * Gives the date functions their common arithmetic on day numbers and their common reading of
 * interval and first-day arguments. The arithmetic helpers are pure, while readInterval and
 * resultOnDay report a failure through the SQLite context. A caller that gets false from
 * readInterval has its error set already and must not use the interval.
 */
#include "date_values.h"

#include "sql_tokens.h"

#include <strings.h>

namespace liteaccess::functions {

// C++ division truncates toward zero, so one is taken off when a remainder is left and the signs
// differ: -1 / 7 is 0, but floorDiv(-1, 7) is -1.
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

// Adding 7 before the second % keeps days before 1899-12-30 in range, as % keeps the sign. Day 0
// gives sundayFirst 7; with firstDay 2 the result is (7 - 2) % 7 + 1 = 6.
int weekday(int64_t dayNumber, int64_t firstDay)
{
    const int64_t sundayFirst = (((dayNumber % 7) + 7) % 7 + 6) % 7 + 1; // day 0 was a Saturday
    return static_cast<int>(((sundayFirst - firstDay) % 7 + 7) % 7 + 1);
}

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
        // Null matches no name, so it ends in the same error as an unknown interval.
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

void resultOnDay(sqlite3_context *context, CivilTime t, int64_t dayNumber, const char *name)
{
    civilFromDays(dayNumber, t.year, t.month, t.day);
    if (t.year < kMinYear || t.year > kMaxYear)
        return fail(context, std::string(name) + " gives a date outside the years 100 to 9999.");
    resultDate(context, t);
}

// With firstDay 1, days 1 to 7 give 0 and day 0 gives -1.
int64_t weekIndex(int64_t dayNumber, int64_t firstDay)
{
    // Day 1 (1899-12-31) was a Sunday, so a week starting on `firstDay` starts on day firstDay.
    return floorDiv(dayNumber - firstDay, 7);
}

} // namespace liteaccess::functions
