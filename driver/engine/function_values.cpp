/*
 * Converts SQLite argument values to C++ numbers, whole numbers, dates and text, and hands results
 * or errors back to SQLite. The readers share one contract: on true the output is set, on false
 * the SQL error has already been raised and the caller has only to return. Numbers and dates
 * stored as text or blobs go through text() first and are then parsed, and readWhole adds rounding
 * and a range check to readNumber. Error sentences quote the input through shownInMessage or
 * numberText, which keeps long or odd input readable.
 */
#include "function_values.h"
#include "sql_tokens.h"

#include "dialect_dates.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace liteaccess::functions {

bool isNull(sqlite3_value *value)
{
    return sqlite3_value_type(value) == SQLITE_NULL;
}

bool anyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (isNull(argv[i]))
            return true;
    }
    return false;
}

void fail(sqlite3_context *context, const std::string &message)
{
    // SQLite copies the message during this call, so callers may pass a temporary string.
    sqlite3_result_error(context, message.c_str(), static_cast<int>(message.size()));
}

namespace {

bool parseNumber(std::string_view text, double &out)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return false;
    const size_t last = text.find_last_not_of(" \t");
    // strtod needs a terminated string, which a view does not promise, hence the copy.
    const std::string trimmed(text.substr(first, last - first + 1));
    // strtod also accepts words such as "inf" and "nan", so the first character must be one that
    // can begin a number.
    const char c = trimmed[0];
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.'))
        return false;
    char *end = nullptr;
    out = std::strtod(trimmed.c_str(), &end);
    // The whole text must be consumed: "12abc" stops after 12 and is refused. The finite check
    // refuses "-inf", which passes the first-character test, and overflow such as "1e999".
    return end == trimmed.c_str() + trimmed.size() && std::isfinite(out);
}

} // namespace

bool readNumber(sqlite3_context *context, sqlite3_value *value, const char *function, double &out)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        out = sqlite3_value_double(value);
        return true;
    case SQLITE_NULL:
        fail(context, std::string(function) + " was given Null where it needs a number.");
        return false;
    default:
        break;
    }
    const std::string given = text(value);
    if (parseNumber(given, out))
        return true;
    fail(context,
         std::string(function) + " needs a number, but was given '" + shownInMessage(given) + "'.");
    return false;
}

bool readWhole(sqlite3_context *context, sqlite3_value *value, const char *function, int64_t &out,
               int64_t min, int64_t max)
{
    // Integers skip the double path, since a double cannot hold every whole number above 2^53.
    if (sqlite3_value_type(value) == SQLITE_INTEGER) {
        out = sqlite3_value_int64(value);
    } else {
        double number = 0;
        if (!readNumber(context, value, function, number))
            return false;
        // Rounding comes before the range check: with a max of 32767, 32767.4 passes as 32767, but
        // 32767.5 becomes 32768 and fails.
        number = roundHalfEven(number);
        // max + 1 as a double is exact (a power of two for INT64_MAX), where max itself would
        // round up to it and let 2^63 through to the cast.
        if (!(number >= static_cast<double>(min) && number < static_cast<double>(max) + 1.0)) {
            fail(context,
                 std::string(function) + " was given " + numberText(number) + ", which is outside "
                     + std::to_string(min) + " to " + std::to_string(max) + ".");
            return false;
        }
        out = static_cast<int64_t>(number);
    }
    // Checks the integer branch, and also the low edge of the double branch. With min at INT64_MIN
    // + 1, min as a double rounds to -2^63, so that value passes the test above and is caught only
    // here.
    if (out < min || out > max) {
        fail(context,
             std::string(function) + " was given " + std::to_string(out) + ", which is outside "
                 + std::to_string(min) + " to " + std::to_string(max) + ".");
        return false;
    }
    return true;
}

std::optional<CivilTime> dateFromText(std::string_view given)
{
    // The engine's own form is tried first; only text it refuses goes on to the length limit and
    // the Access forms.
    if (auto time = parseEngineTime(given))
        return time;
    if (given.empty() || given.size() > 40)
        return std::nullopt;
    const auto time = readAccessDate(given);
    // Text can have the shape of a date and still name an impossible one, so the parsed fields are
    // checked too.
    if (!time || !invalidReason(*time).empty())
        return std::nullopt;
    return time;
}

bool readDate(sqlite3_context *context, sqlite3_value *value, const char *function, CivilTime &out)
{
    const int type = sqlite3_value_type(value);
    // Only values stored as numbers count as day serials; digits stored as text are read as a date
    // text below.
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        if (auto time = fromSerial(sqlite3_value_double(value))) {
            out = *time;
            return true;
        }
        fail(context, std::string(function) + " was given a date outside the years 100 to 9999.");
        return false;
    }
    if (type == SQLITE_NULL) {
        fail(context, std::string(function) + " was given Null where it needs a date.");
        return false;
    }
    const std::string given = text(value);
    if (auto time = dateFromText(given)) {
        out = *time;
        return true;
    }
    fail(context,
         std::string(function) + " needs a date, but was given '" + shownInMessage(given) + "'.");
    return false;
}

std::string numberText(double value)
{
    // Negative zero also compares equal to 0, so it gives "0" and not "-0".
    if (value == 0)
        return "0";
    // Whole numbers below 1e15 have at most 15 digits and print in full; 1e15 itself takes the
    // path below and gives "1E+15".
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return buffer;
    }
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    std::string text = buffer;
    const size_t e = text.find('E');
    std::string mantissa = text.substr(0, e);
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0')
            mantissa.pop_back();
        if (mantissa.back() == '.')
            mantissa.pop_back();
    }
    if (e == std::string::npos)
        return mantissa;
    // Access writes the exponent with its sign and without leading zeros: 1E+20, 1E-05.
    std::string exponent = text.substr(e + 1);
    const char sign = exponent[0];
    // Strips the sign and padding, then restores two digits for negative exponents only: "-07"
    // becomes "7", then "07", so 1.5e-7 reads "1.5E-07".
    exponent.erase(0, exponent.find_first_not_of("+-0"));
    if (exponent.size() < 2 && sign == '-')
        exponent.insert(0, "0");
    return mantissa + "E" + sign + exponent;
}

std::string text(sqlite3_value *value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return numberText(sqlite3_value_double(value));
    case SQLITE_NULL:
        return {};
    default: {
        // The pointer is null for an empty value, hence the test below. The length comes from
        // SQLite, so zero bytes inside the value are kept.
        const auto *bytes = static_cast<const char *>(sqlite3_value_blob(value));
        return bytes ? std::string(bytes, static_cast<size_t>(sqlite3_value_bytes(value)))
                     : std::string();
    }
    }
}

void resultText(sqlite3_context *context, const std::string &text)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy, as the string may be gone once the caller
    // returns.
    sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void resultDate(sqlite3_context *context, const CivilTime &time)
{
    resultText(context, engineText(time));
}

void resultNumber(sqlite3_context *context, double value)
{
    // The limit lies just under 2^63 (about 9.223e18), so the cast cannot overflow. NaN fails the
    // first test and infinity the second, and both stay doubles.
    if (value == std::trunc(value) && std::fabs(value) < 9.2e18)
        sqlite3_result_int64(context, static_cast<sqlite3_int64>(value));
    else
        sqlite3_result_double(context, value);
}

double roundHalfEven(double value)
{
    return std::nearbyint(value); // the default rounding mode is to nearest, ties to even
}

} // namespace liteaccess::functions
