// IIf, Nz, Access's number functions and conversions, and the functions behind its
// operators \, Mod and ^.

#include "functions.h"

#include "function_values.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace liteaccess {

namespace functions {

namespace {

// Access's truth of a value: a number other than 0, or the text "True"; Null is false.
bool readTruth(sqlite3_context *context, sqlite3_value *value, const char *function, bool &out)
{
    if (isNull(value)) {
        out = false;
        return true;
    }
    if (sqlite3_value_type(value) == SQLITE_TEXT) {
        const std::string given = text(value);
        if (strcasecmp(given.c_str(), "True") == 0 || strcasecmp(given.c_str(), "False") == 0) {
            out = strcasecmp(given.c_str(), "True") == 0;
            return true;
        }
    }
    double number = 0;
    if (!readNumber(context, value, function, number))
        return false;
    out = number != 0;
    return true;
}

void iif(sqlite3_context *context, int, sqlite3_value **argv)
{
    bool truth = false;
    if (readTruth(context, argv[0], "IIf", truth))
        sqlite3_result_value(context, truth ? argv[1] : argv[2]);
}

// Nz(value[, instead]): in a query, Null without `instead` becomes "".
void nz(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (!isNull(argv[0]))
        return sqlite3_result_value(context, argv[0]);
    if (argc > 1)
        return sqlite3_result_value(context, argv[1]);
    resultText(context, "");
}

// Applies `f` to a number argument; Null gives Null, and a whole number stays one.
template <typename F>
void onNumber(sqlite3_context *context, sqlite3_value *value, const char *name, F f)
{
    if (isNull(value))
        return sqlite3_result_null(context);
    double number = 0;
    if (readNumber(context, value, name, number))
        resultNumber(context, f(number));
}

void intFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    onNumber(context, argv[0], "Int", [](double x) { return std::floor(x); });
}

void fix(sqlite3_context *context, int, sqlite3_value **argv)
{
    onNumber(context, argv[0], "Fix", [](double x) { return std::trunc(x); });
}

void absFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        const sqlite3_int64 v = sqlite3_value_int64(argv[0]);
        if (v == INT64_MIN)
            return fail(context, "Abs overflows on the smallest 64-bit number.");
        return sqlite3_result_int64(context, v < 0 ? -v : v);
    }
    onNumber(context, argv[0], "Abs", [](double x) { return std::fabs(x); });
}

void sgn(sqlite3_context *context, int, sqlite3_value **argv)
{
    onNumber(context, argv[0], "Sgn", [](double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0; });
}

// Round(x[, digits]): half to even, as Access rounds. A value a hair from a half (as 2.675,
// which is 2.67499... in binary) counts as the half its decimal text shows.
void round(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(context);
    double x = 0;
    int64_t digits = 0;
    if (!readNumber(context, argv[0], "Round", x)
        || (argc > 1 && !readWhole(context, argv[1], "Round", digits, 0, 15)))
        return;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
        return sqlite3_result_value(context, argv[0]);
    const double scale = std::pow(10.0, static_cast<double>(digits));
    const double scaled = x * scale;
    const double floor = std::floor(scaled);
    const double rest = scaled - floor;
    double rounded = 0;
    if (std::fabs(rest - 0.5) < 1e-9 * std::max(1.0, std::fabs(scaled)))
        rounded = std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
    else
        rounded = std::round(scaled);
    const double result = rounded / scale;
    if (digits == 0)
        resultNumber(context, result);
    else
        sqlite3_result_double(context, result);
}

// Val(text): the number at the start of the text, blanks anywhere skipped, 0 when none.
void val(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return fail(context, "Val was given Null where it needs text.");
    const std::string given = text(argv[0]);
    std::string digits;
    bool point = false, exponent = false;
    for (size_t i = 0; i < given.size(); ++i) {
        const char c = given[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        const bool first = digits.empty() || digits == "-" || digits == "+";
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits.push_back(c);
        } else if ((c == '-' || c == '+')
                   && (digits.empty() || (exponent && (digits.back() == 'E')))) {
            digits.push_back(c);
        } else if (c == '.' && !point && !exponent) {
            point = true;
            digits.push_back(c);
        } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && !exponent && !first) {
            exponent = true;
            digits.push_back('E');
        } else {
            break;
        }
    }
    // Drop an exponent or sign that no digit follows.
    while (!digits.empty() && !std::isdigit(static_cast<unsigned char>(digits.back()))
           && digits.back() != '.')
        digits.pop_back();
    const double number = digits.empty() ? 0 : std::strtod(digits.c_str(), nullptr);
    if (!std::isfinite(number))
        return fail(context, "Val was given a number too large for a Double.");
    resultNumber(context, number);
}

void cstr(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return fail(context, "CStr was given Null, which has no text.");
    resultText(context, text(argv[0]));
}

void whole(sqlite3_context *context, sqlite3_value *value, const char *name, int64_t min,
           int64_t max)
{
    int64_t out = 0;
    if (readWhole(context, value, name, out, min, max))
        sqlite3_result_int64(context, out);
}

void clng(sqlite3_context *context, int, sqlite3_value **argv)
{
    whole(context, argv[0], "CLng", INT32_MIN, INT32_MAX);
}

void cint(sqlite3_context *context, int, sqlite3_value **argv)
{
    whole(context, argv[0], "CInt", INT16_MIN, INT16_MAX);
}

void cdbl(sqlite3_context *context, int, sqlite3_value **argv)
{
    double out = 0;
    if (readNumber(context, argv[0], "CDbl", out))
        sqlite3_result_double(context, out);
}

void cbool(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (isNull(argv[0]))
        return fail(context, "CBool was given Null, which is neither true nor false.");
    bool truth = false;
    if (readTruth(context, argv[0], "CBool", truth))
        sqlite3_result_int(context, truth ? -1 : 0);
}

// a \ b and a Mod b: both rounded half to even to whole numbers first, as Access does; Null
// gives Null; dividing by zero is an error. Mod takes the sign of a.
void wholeDivision(sqlite3_context *context, sqlite3_value **argv, bool remainder)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(context);
    const char *name = remainder ? "Mod" : "The \\ operator";
    int64_t a = 0, b = 0;
    if (!readWhole(context, argv[0], name, a, INT64_MIN + 1, INT64_MAX)
        || !readWhole(context, argv[1], name, b, INT64_MIN + 1, INT64_MAX))
        return;
    if (b == 0)
        return fail(context,
                    std::string(remainder ? "Mod" : "The \\ operator") + " divides by zero.");
    sqlite3_result_int64(context, remainder ? a % b : a / b);
}

void intdiv(sqlite3_context *context, int, sqlite3_value **argv)
{
    wholeDivision(context, argv, false);
}

void mod(sqlite3_context *context, int, sqlite3_value **argv)
{
    wholeDivision(context, argv, true);
}

// The two numbers an arithmetic operator such as "/" is given; false, with the error given,
// when either is no number. Null is the caller's to handle first.
bool readOperands(sqlite3_context *context, sqlite3_value **argv, const std::string &op, double &a,
                  double &b)
{
    const std::string name = "The " + op + " operator";
    return readNumber(context, argv[0], name.c_str(), a)
        && readNumber(context, argv[1], name.c_str(), b);
}

// An operator's result, which must be a finite number.
void resultOperation(sqlite3_context *context, const std::string &op, double a, double b,
                     double result)
{
    if (!std::isfinite(result))
        return fail(context,
                    "The " + op + " operator gives no finite number for " + numberText(a) + " " + op
                        + " " + numberText(b) + ".");
    resultNumber(context, result);
}

// a / b: always a fraction where one comes out (SQLite's / divides whole numbers as whole
// numbers); Null gives Null; dividing by zero is an error.
void divide(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(context);
    double a = 0, b = 0;
    if (!readOperands(context, argv, "/", a, b))
        return;
    if (b == 0)
        return fail(context, "The / operator divides by zero.");
    resultOperation(context, "/", a, b, a / b);
}

void power(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(context);
    double a = 0, b = 0;
    if (readOperands(context, argv, "^", a, b))
        resultOperation(context, "^", a, b, std::pow(a, b));
}

// clang-format off
constexpr Definition kNumbers[] = {
    {"IIf", 3, iif}, {"Nz", 1, nz}, {"Nz", 2, nz},
    {"Int", 1, intFunction}, {"Fix", 1, fix}, {"Abs", 1, absFunction}, {"Sgn", 1, sgn},
    {"Round", 1, round}, {"Round", 2, round}, {"Val", 1, val},
    {"CStr", 1, cstr}, {"CLng", 1, clng}, {"CInt", 1, cint}, {"CDbl", 1, cdbl},
    {"CBool", 1, cbool},
    {"access_divide", 2, divide}, {"access_intdiv", 2, intdiv}, {"access_mod", 2, mod},
    {"access_power", 2, power},
};
// clang-format on

} // namespace

void registerNumberFunctions(sqlite3 *db)
{
    registerAll(db, kNumbers);
}

} // namespace functions

} // namespace liteaccess
