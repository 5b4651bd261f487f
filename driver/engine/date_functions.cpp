// Access's date functions over the engine's date text. Each takes the engine's forms, Access's
// m/d/yyyy text and day numbers, gives Null for Null, and gives dates in the full form
// "YYYY-MM-DD HH:MM:SS".

#include "functions.h"

#include "date_values.h"

#include <ctime>

namespace liteaccess {

namespace functions {

namespace {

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
    // Stays in force for the one-argument form; both forms share this function, so readFirstDay
    // gets argc and the position of the optional argument.
    int64_t first = 1;
    if (readFirstDay(c, argc, v, 1, "Weekday", first))
        onDate(c, v[0], "Weekday",
               [&](const CivilTime &t) { sqlite3_result_int(c, weekday(days(t), first)); });
}

void datePart(sqlite3_context *c, int argc, sqlite3_value **v)
{
    Interval interval {};
    // Defaults for the shorter forms: weeks start on day 1 and are counted from the week of
    // January 1.
    int64_t first = 1, firstWeek = 1;
    if (!readInterval(c, v[0], "DatePart", interval)
        || !readFirstDay(c, argc, v, 2, "DatePart", first))
        return;
    // The argument may be 0 to 3, but 2 and 3 are then refused with their own message. 0 and 1
    // both go on to the same count, so firstWeek is not needed after this block.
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
            // Integer division groups the months in threes: March gives 2 / 3 + 1 = 1 and April
            // gives 3 / 3 + 1 = 2.
            result = (t.month - 1) / 3 + 1;
            break;
        case Interval::Month:
            result = t.month;
            break;
        case Interval::DayOfYear:
            // The distance from January 1, plus one because that day is itself day 1: February 1
            // is 31 days later and gives 32.
            result = d - dayNumber(t.year, 1, 1) + 1;
            break;
        case Interval::Day:
            result = t.day;
            break;
        case Interval::Weekday:
            result = weekday(d, first);
            break;
        case Interval::Week:
            // Both indexes use the same first weekday, so January 1 falls in week 1 whichever day
            // starts the week.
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

void dateValue(sqlite3_context *c, int, sqlite3_value **v)
{
    // Takes the time by value because it is changed before being written. Milliseconds are cleared
    // too, or a fraction of a second would survive in the result.
    onDate(c, v[0], "DateValue", [c](CivilTime t) {
        t.hour = t.minute = t.second = t.millisecond = 0;
        resultDate(c, t);
    });
}

void cdate(sqlite3_context *c, int, sqlite3_value **v)
{
    // CDate departs from the other functions here: Null is an error instead of a Null result, so
    // it is tested before the date is read.
    if (isNull(v[0]))
        return fail(c, "CDate was given Null, which is no date.");
    CivilTime t;
    if (readDate(c, v[0], "CDate", t))
        resultDate(c, t);
}

// The local clock in whole seconds, shared by Now, Date and Time; the millisecond field is left at
// its initial value.
CivilTime now()
{
    const std::time_t seconds = std::time(nullptr);
    std::tm local {};
    // Fills the caller's own struct, unlike localtime, whose shared buffer another thread could
    // overwrite.
    localtime_r(&seconds, &local);
    CivilTime t;
    // The C library counts years from 1900 and months from 0, while CivilTime holds the calendar's
    // own numbers.
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    // tm_sec can be 60 in a leap second, a value invalidReason rejects, so it is held at 59.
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
    // A time without a date is placed on December 30, 1899, day zero of Access's calendar, so its
    // serial number is just the fraction of the day.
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
    {"DatePart", 2, datePart}, {"DatePart", 3, datePart}, {"DatePart", 4, datePart},
    {"DateValue", 1, dateValue}, {"CDate", 1, cdate},
    {"Now", 0, nowFunction, false}, {"Date", 0, dateFunction, false},
    {"Time", 0, timeFunction, false},
};
// clang-format on

} // namespace

// Also registers the arithmetic functions, so a single call installs both tables on the
// connection.
void registerDateFunctions(sqlite3 *db)
{
    registerAll(db, kDates);
    registerDateArithmetic(db);
}

} // namespace functions

} // namespace liteaccess
