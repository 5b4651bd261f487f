/*
 * Rewrites a call of an ODBC scalar function as engine SQL by filling in a template from a fixed
 * table. The table is searched by name and argument count together, so one name may have several
 * rows. When no row fits, the error tells a wrong count from an unknown name.
 */
#include "odbc_functions.h"

#include "common/ascii_case.h"

#include "diagnostics.h"

namespace liteaccess {

namespace {

// An ODBC function for one count of arguments, and the SQL it becomes: "$1" to "$3" stand for
// the arguments.
struct Mapping {
    // Must be in upper case, because sameName raises only the caller's letters.
    const char *name;
    int arguments;
    // Placeholders may change the order: LOCATE('b', t) becomes InStr(t, 'b'). None may exceed the
    // row's argument count, as the index is not checked when the template is filled.
    const char *sql;
};

// clang-format off
constexpr Mapping kMappings[] = {
    {"ABS", 1, "Abs($1)"},
    {"CEILING", 1, "(-Int(-($1)))"},
    {"CHAR_LENGTH", 1, "Len($1)"},
    {"CHARACTER_LENGTH", 1, "Len($1)"},
    {"CONCAT", 2, "access_concat($1, $2)"},
    {"CURDATE", 0, "Date()"},
    {"CURRENT_DATE", 0, "Date()"},
    {"CURRENT_TIME", 0, "Time()"},
    {"CURRENT_TIMESTAMP", 0, "Now()"},
    {"CURTIME", 0, "Time()"},
    {"DAYOFMONTH", 1, "Day($1)"},
    {"DAYOFWEEK", 1, "Weekday($1)"},
    {"DAYOFYEAR", 1, "DatePart('y', $1)"},
    {"EXP", 1, "exp($1)"},
    {"FLOOR", 1, "Int($1)"},
    {"HOUR", 1, "Hour($1)"},
    {"IFNULL", 2, "ifnull($1, $2)"},
    {"LCASE", 1, "LCase($1)"},
    {"LEFT", 2, "\"Left\"($1, $2)"},
    {"LENGTH", 1, "Len(RTrim($1))"},
    {"LOCATE", 2, "InStr($2, $1)"},
    {"LOCATE", 3, "InStr($3, $2, $1)"},
    {"LOG", 1, "ln($1)"},
    {"LOG10", 1, "log10($1)"},
    {"LTRIM", 1, "LTrim($1)"},
    {"MINUTE", 1, "Minute($1)"},
    {"MOD", 2, "access_mod($1, $2)"},
    {"MONTH", 1, "Month($1)"},
    {"NOW", 0, "Now()"},
    {"PI", 0, "pi()"},
    {"POWER", 2, "access_power($1, $2)"},
    {"QUARTER", 1, "DatePart('q', $1)"},
    {"RIGHT", 2, "\"Right\"($1, $2)"},
    {"RTRIM", 1, "RTrim($1)"},
    {"SECOND", 1, "Second($1)"},
    {"SIGN", 1, "Sgn($1)"},
    {"SQRT", 1, "sqrt($1)"},
    {"SUBSTRING", 2, "Mid($1, $2)"},
    {"SUBSTRING", 3, "Mid($1, $2, $3)"},
    {"UCASE", 1, "UCase($1)"},
    {"WEEK", 1, "DatePart('ww', $1)"},
    {"YEAR", 1, "Year($1)"},
};
// clang-format on

bool sameName(std::string_view a, const char *b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (asciiUpper(a[i]) != b[i])
            return false;
    }
    // Both names must end together, or "LOG" would match "LOG10".
    return i == a.size() && !b[i];
}

} // namespace

std::string odbcFunctionCall(std::string_view name, const std::vector<std::string> &arguments)
{
    const std::string shown(name);
    bool known = false;
    for (const Mapping &mapping : kMappings) {
        if (!sameName(name, mapping.name))
            continue;
        // Set before the count is compared, so that a known name with a wrong count gets its own
        // error.
        known = true;
        // A later row may take this count, as with LOCATE, which has one row for two arguments and
        // one for three.
        if (static_cast<size_t>(mapping.arguments) != arguments.size())
            continue;
        std::string sql;
        // Only the template is scanned, so a "$2" inside an argument's own text stays as it is.
        // The increment in the index steps onto the digit, and the loop's own step then passes it.
        for (const char *p = mapping.sql; *p; ++p) {
            if (*p == '$' && p[1] >= '1' && p[1] <= '3')
                sql += arguments[static_cast<size_t>(*++p - '1')];
            else
                sql.push_back(*p);
        }
        return sql;
    }
    if (known)
        throw OdbcError(Sqlstate::S42000,
                        "The ODBC function " + shown + " does not take "
                            + std::to_string(arguments.size()) + " arguments.");
    throw OdbcError(Sqlstate::S42000,
                    "The ODBC scalar function " + shown + " is not supported by this driver.");
}

} // namespace liteaccess
