#pragma once

// What the date functions share: day numbers, weekdays and Access's interval names.

#include "function_values.h"

namespace liteaccess::functions {

// a / b rounded down.
int64_t floorDiv(int64_t a, int64_t b);
// The day number of the date (0 is 1899-12-30), and the second of its day.
int64_t days(const CivilTime &t);
int64_t secondOfDay(const CivilTime &t);
// The weekday from 1, counting from `firstDay` (1 is Sunday ... 7 Saturday).
int weekday(int64_t dayNumber, int64_t firstDay);
// The number of the week of a day, for weeks that start on `firstDay`.
int64_t weekIndex(int64_t dayNumber, int64_t firstDay);

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

// The interval named yyyy, q, m, y, d, w, ww, h, n or s (any case); fails naming `function`
// for any other.
bool readInterval(sqlite3_context *context, sqlite3_value *value, const char *function,
                  Interval &out);
// The optional first-day-of-week argument at `index`: 1 (Sunday) when absent or 0.
bool readFirstDay(sqlite3_context *context, int argc, sqlite3_value **argv, int index,
                  const char *function, int64_t &out);
// Gives the time `t` with its date moved to day number `dayNumber`, or an error outside
// Access's years.
void resultOnDay(sqlite3_context *context, CivilTime t, int64_t dayNumber, const char *name);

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

} // namespace liteaccess::functions
