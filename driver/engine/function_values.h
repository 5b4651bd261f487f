#pragma once

// What Access's functions share: reading their arguments as Access converts them, and giving
// results and errors back to SQLite.

#include "date_time.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace liteaccess::functions {

// One SQL function: its name (SQLite matches names in any case), its count of arguments (-1:
// any) and what it does.
struct Definition {
    const char *name;
    int arguments;
    void (*call)(sqlite3_context *, int, sqlite3_value **);
    bool deterministic = true;
};

// Registers every definition of the list on `db`.
template <size_t N> void registerAll(sqlite3 *db, const Definition (&definitions)[N])
{
    for (const Definition &d : definitions)
        sqlite3_create_function(db, d.name, d.arguments,
                                SQLITE_UTF8 | (d.deterministic ? SQLITE_DETERMINISTIC : 0), nullptr,
                                d.call, nullptr, nullptr);
}

bool isNull(sqlite3_value *value);
bool anyNull(int argc, sqlite3_value **argv);

// Raises the SQL error `message` (a full sentence) from the function.
void fail(sqlite3_context *context, const std::string &message);

// The argument as a number, as Access converts it: a number as it is, text that holds only a
// number (blanks around it allowed) as that number. Otherwise (or for Null) fails with a
// sentence naming `function` and returns false.
bool readNumber(sqlite3_context *context, sqlite3_value *value, const char *function, double &out);
// The same, rounded half to even to a whole number within [min, max].
bool readWhole(sqlite3_context *context, sqlite3_value *value, const char *function, int64_t &out,
               int64_t min = INT32_MIN, int64_t max = INT32_MAX);
// The argument as a date and time: the engine's text forms, Access's m/d/yyyy forms, or a
// number of days since 1899-12-30. Fails as above.
bool readDate(sqlite3_context *context, sqlite3_value *value, const char *function, CivilTime &out);
// Access's text for a date typed as text, or nullopt when it does not read as one.
std::optional<CivilTime> dateFromText(std::string_view text);

// The argument as Access's text: text as it is, a number as Access writes it (up to 15
// significant digits, "1E+20" for large ones), a blob as its bytes.
std::string text(sqlite3_value *value);
std::string numberText(double value);

void resultText(sqlite3_context *context, const std::string &text);
void resultDate(sqlite3_context *context, const CivilTime &time);
// A whole number when `value` is one that fits, else the double.
void resultNumber(sqlite3_context *context, double value);

// Round half to even, as Access's Round and its conversions do.
double roundHalfEven(double value);

} // namespace liteaccess::functions
