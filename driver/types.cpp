/*
 * Turns a column's declared type into the SQL type, size, digits and name reported to an ODBC
 * application. A declaration is first normalised, then its part before the parenthesis is looked
 * up in a fixed table, and the numbers in parentheses adjust the size where the type takes one.
 * Names outside the table are classified by the substrings they contain, and an empty declaration
 * by the storage class of a value. The resulting TypeInfo computes its display and byte lengths
 * from its type code and column size. The functions keep no changing state, so calls may come in
 * any order.
 */
#include "types.h"

#include "common/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace liteaccess {

namespace {

// Access reports memo and long binary columns at this size.
constexpr SQLULEN kLongSize = 1073741823;

// One accepted spelling of a type. Several spellings may share a reported name, as MONEY and
// CURRENCY do.
struct NamedType {
    const char *declared; // upper case, single spaces
    SQLSMALLINT sqlType;
    SQLULEN defaultSize;
    // A digit count other than zero also marks the scale as fixed: fromNamed then ignores declared
    // precision and scale, so CURRENCY(10,2) stays at 19 and 4.
    SQLSMALLINT defaultDigits;
    // Has to be a name in typeCatalogue, since describeType looks for the row by it first.
    const char *reported;
    bool isUnsigned = false;
    bool autoIncrement = false;
};

// Declared type names and what the driver reports for them. Sizes in parentheses override
// the default size (and digits) where the type takes them.
constexpr NamedType kNamedTypes[] = {
    {"TEXT", SQL_WVARCHAR, 255, 0, "TEXT"},
    {"VARCHAR", SQL_VARCHAR, 255, 0, "VARCHAR"},
    {"CHARACTER VARYING", SQL_VARCHAR, 255, 0, "VARCHAR"},
    {"CHAR", SQL_CHAR, 255, 0, "CHAR"},
    {"CHARACTER", SQL_CHAR, 255, 0, "CHAR"},
    {"NCHAR", SQL_WCHAR, 255, 0, "NCHAR"},
    {"NATIONAL CHAR", SQL_WCHAR, 255, 0, "NCHAR"},
    {"NATIONAL CHARACTER", SQL_WCHAR, 255, 0, "NCHAR"},
    {"NVARCHAR", SQL_WVARCHAR, 255, 0, "TEXT"},
    {"NATIONAL CHARACTER VARYING", SQL_WVARCHAR, 255, 0, "TEXT"},
    {"NATIONAL CHAR VARYING", SQL_WVARCHAR, 255, 0, "TEXT"},
    {"LONGVARCHAR", SQL_LONGVARCHAR, kLongSize, 0, "LONGVARCHAR"},
    {"LONG VARCHAR", SQL_LONGVARCHAR, kLongSize, 0, "LONGVARCHAR"},
    {"CLOB", SQL_LONGVARCHAR, kLongSize, 0, "LONGVARCHAR"},
    {"MEMO", SQL_WLONGVARCHAR, kLongSize, 0, "MEMO"},
    {"LONGTEXT", SQL_WLONGVARCHAR, kLongSize, 0, "MEMO"},
    {"LONGCHAR", SQL_WLONGVARCHAR, kLongSize, 0, "MEMO"},
    {"NOTE", SQL_WLONGVARCHAR, kLongSize, 0, "MEMO"},
    {"NTEXT", SQL_WLONGVARCHAR, kLongSize, 0, "MEMO"},
    {"WLONGVARCHAR", SQL_WLONGVARCHAR, kLongSize, 0, "MEMO"},
    {"CURRENCY", SQL_NUMERIC, 19, 4, "CURRENCY"},
    {"MONEY", SQL_NUMERIC, 19, 4, "CURRENCY"},
    {"DATETIME", SQL_TYPE_TIMESTAMP, 19, 0, "DATETIME"},
    {"TIMESTAMP", SQL_TYPE_TIMESTAMP, 19, 0, "DATETIME"},
    {"SMALLDATETIME", SQL_TYPE_TIMESTAMP, 19, 0, "DATETIME"},
    {"DATE", SQL_TYPE_DATE, 10, 0, "DATE"},
    {"TIME", SQL_TYPE_TIME, 8, 0, "TIME"},
    {"YESNO", SQL_BIT, 1, 0, "BIT"},
    {"BIT", SQL_BIT, 1, 0, "BIT"},
    {"BOOLEAN", SQL_BIT, 1, 0, "BIT"},
    {"BOOL", SQL_BIT, 1, 0, "BIT"},
    {"LOGICAL", SQL_BIT, 1, 0, "BIT"},
    {"BYTE", SQL_TINYINT, 3, 0, "BYTE", true},
    {"INTEGER1", SQL_TINYINT, 3, 0, "BYTE", true},
    {"TINYINT", SQL_TINYINT, 3, 0, "BYTE", true},
    {"SHORT", SQL_SMALLINT, 5, 0, "SMALLINT"},
    {"SMALLINT", SQL_SMALLINT, 5, 0, "SMALLINT"},
    {"INTEGER2", SQL_SMALLINT, 5, 0, "SMALLINT"},
    {"LONG", SQL_INTEGER, 10, 0, "INTEGER"},
    {"INTEGER", SQL_INTEGER, 10, 0, "INTEGER"},
    {"INT", SQL_INTEGER, 10, 0, "INTEGER"},
    {"INTEGER4", SQL_INTEGER, 10, 0, "INTEGER"},
    {"COUNTER", SQL_INTEGER, 10, 0, "COUNTER", false, true},
    {"AUTOINCREMENT", SQL_INTEGER, 10, 0, "COUNTER", false, true},
    {"BIGINT", SQL_BIGINT, 19, 0, "BIGINT"},
    {"SINGLE", SQL_REAL, 7, 0, "REAL"},
    {"REAL", SQL_REAL, 7, 0, "REAL"},
    {"FLOAT4", SQL_REAL, 7, 0, "REAL"},
    {"IEEESINGLE", SQL_REAL, 7, 0, "REAL"},
    {"DOUBLE", SQL_DOUBLE, 15, 0, "DOUBLE"},
    {"DOUBLE PRECISION", SQL_DOUBLE, 15, 0, "DOUBLE"},
    {"FLOAT", SQL_DOUBLE, 15, 0, "DOUBLE"},
    {"FLOAT8", SQL_DOUBLE, 15, 0, "DOUBLE"},
    {"IEEEDOUBLE", SQL_DOUBLE, 15, 0, "DOUBLE"},
    {"NUMBER", SQL_DOUBLE, 15, 0, "DOUBLE"},
    {"DECIMAL", SQL_DECIMAL, 18, 0, "DECIMAL"},
    {"DEC", SQL_DECIMAL, 18, 0, "DECIMAL"},
    {"NUMERIC", SQL_NUMERIC, 18, 0, "NUMERIC"},
    {"GUID", SQL_GUID, 36, 0, "GUID"},
    {"UNIQUEIDENTIFIER", SQL_GUID, 36, 0, "GUID"},
    {"OLEOBJECT", SQL_LONGVARBINARY, kLongSize, 0, "LONGBINARY"},
    {"LONGBINARY", SQL_LONGVARBINARY, kLongSize, 0, "LONGBINARY"},
    {"GENERAL", SQL_LONGVARBINARY, kLongSize, 0, "LONGBINARY"},
    {"IMAGE", SQL_LONGVARBINARY, kLongSize, 0, "LONGBINARY"},
    {"BLOB", SQL_LONGVARBINARY, kLongSize, 0, "LONGBINARY"},
    {"LONGVARBINARY", SQL_LONGVARBINARY, kLongSize, 0, "LONGBINARY"},
    {"LONG VARBINARY", SQL_LONGVARBINARY, kLongSize, 0, "LONGBINARY"},
    {"BINARY", SQL_BINARY, 510, 0, "BINARY"},
    {"VARBINARY", SQL_VARBINARY, 510, 0, "VARBINARY"},
};

// Upper-cases and collapses blanks: " numeric ( 10 , 2 )" becomes "NUMERIC(10,2)" and
// "double   precision" becomes "DOUBLE PRECISION".
std::string normalise(std::string_view declared)
{
    std::string out;
    bool pendingBlank = false;
    for (char c : declared) {
        // The cast matters: isspace is undefined for negative values, which non-ASCII bytes have
        // where char is signed.
        if (std::isspace(static_cast<unsigned char>(c))) {
            // A blank is only remembered here and written once another character follows, so
            // leading and trailing blanks vanish. It is never pending while out is empty, which
            // makes out.back() below valid.
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank && c != '(' && c != ')' && c != ',' && out.back() != '('
            && out.back() != ',')
            out.push_back(' ');
        pendingBlank = false;
        out.push_back(asciiUpper(c));
    }
    return out;
}

// Reads up to two whole numbers from "(n)" or "(p,s)".
int readArguments(std::string_view args, long values[2])
{
    int count = 0;
    const char *p = args.data();
    const char *end = p + args.size();
    while (p < end && count < 2) {
        if (*p >= '0' && *p <= '9') {
            // from_chars starts on a digit, so it moves forward each time. A number too large for
            // long ends the reading and is not counted; numbers read before it still count.
            auto [next, ec] = std::from_chars(p, end, values[count]);
            if (ec != std::errc())
                break;
            ++count;
            p = next;
        } else {
            // Anything but a digit is skipped, so "(MAX)" gives no numbers and a minus sign has no
            // effect.
            ++p;
        }
    }
    return count;
}

// Starts from the table's defaults and lets the declared numbers override them by type: TEXT(50)
// gets size 50, while TEXT(0) and TEXT keep 255. Types that take no size, such as INTEGER, ignore
// the numbers.
TypeInfo fromNamed(const NamedType &named, std::string_view args)
{
    TypeInfo info;
    info.sqlType = named.sqlType;
    info.columnSize = named.defaultSize;
    info.decimalDigits = named.defaultDigits;
    info.isUnsigned = named.isUnsigned;
    info.autoIncrement = named.autoIncrement;
    info.typeName = named.reported;
    long values[2] = {0, 0};
    const int count = readArguments(args, values);
    const bool sized
        = info.isCharacter() || info.sqlType == SQL_BINARY || info.sqlType == SQL_VARBINARY;
    // Long types keep kLongSize whatever length is declared.
    if (sized && !info.isLong() && count >= 1 && values[0] > 0)
        info.columnSize = static_cast<SQLULEN>(values[0]);
    if ((info.sqlType == SQL_NUMERIC || info.sqlType == SQL_DECIMAL) && named.defaultDigits == 0
        && count >= 1 && values[0] > 0) {
        // Precision is capped at 38, the size the catalogue gives, and scale at the precision:
        // NUMERIC(10,2) gives 10 and 2, NUMERIC(50,45) gives 38 and 38, and NUMERIC(10) gives
        // scale 0.
        info.columnSize = static_cast<SQLULEN>(std::min(values[0], 38L));
        info.decimalDigits = static_cast<SQLSMALLINT>(
            count >= 2 ? std::min<long>(values[1], static_cast<long>(info.columnSize)) : 0);
    }
    // The argument is the number of fraction digits. DATETIME(3) gets size 23: 19 characters to
    // the seconds, the point and 3 digits. Outside 1 to 9 the default of 19 stays.
    if (info.sqlType == SQL_TYPE_TIMESTAMP && count >= 1 && values[0] > 0 && values[0] <= 9) {
        info.decimalDigits = static_cast<SQLSMALLINT>(values[0]);
        info.columnSize = 20 + static_cast<SQLULEN>(values[0]);
    }
    return info;
}

// Picks the widest type for the storage class; text, null and other classes share the default
// branch.
TypeInfo fromStorage(Storage storage)
{
    TypeInfo info;
    switch (storage) {
    case Storage::Integer:
        info.sqlType = SQL_BIGINT;
        info.columnSize = 19;
        info.typeName = "BIGINT";
        break;
    case Storage::Real:
        info.sqlType = SQL_DOUBLE;
        info.columnSize = 15;
        info.typeName = "DOUBLE";
        break;
    case Storage::Blob:
        info.sqlType = SQL_LONGVARBINARY;
        info.columnSize = kLongSize;
        info.typeName = "LONGBINARY";
        break;
    default:
        info.sqlType = SQL_WVARCHAR;
        info.columnSize = 255;
        info.typeName = "TEXT";
        break;
    }
    return info;
}

// A declaration this driver does not know gets SQLite's own affinity rules.
TypeInfo fromAffinity(const std::string &name)
{
    auto has = [&](const char *part) { return name.find(part) != std::string::npos; };
    // The order of the tests decides when several match: "POINTTEXT" contains both INT and TEXT
    // and becomes BIGINT. Declared sizes are not used here, so VARCHAR2(20) is reported as TEXT
    // with 255.
    if (has("INT"))
        return fromStorage(Storage::Integer);
    if (has("CHAR") || has("CLOB") || has("TEXT"))
        return fromStorage(Storage::Text);
    if (has("BLOB"))
        return fromStorage(Storage::Blob);
    if (has("REAL") || has("FLOA") || has("DOUB"))
        return fromStorage(Storage::Real);
    return fromStorage(Storage::Text); // text shows every stored value faithfully
}

} // namespace

// Characters needed to show a value as text, sign included: SQL_SMALLINT takes 6 for "-32768",
// SQL_INTEGER 11 for "-2147483648".
SQLLEN TypeInfo::displaySize() const
{
    switch (sqlType) {
    case SQL_BIT:
        return 1;
    case SQL_TINYINT:
        return isUnsigned ? 3 : 4;
    case SQL_SMALLINT:
        return 6;
    case SQL_INTEGER:
        return 11;
    case SQL_BIGINT:
        return 20;
    case SQL_REAL:
        return 14;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return 24;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        // Room for a sign and a decimal point: NUMERIC(10,2) needs 12, as in "-12345678.90".
        return static_cast<SQLLEN>(columnSize) + 2;
    case SQL_GUID:
        return 38; // the braced text form
    case SQL_BINARY:
    case SQL_VARBINARY:
        // Two hexadecimal digits for each byte.
        return static_cast<SQLLEN>(columnSize) * 2;
    default:
        return static_cast<SQLLEN>(columnSize);
    }
}

SQLLEN TypeInfo::octetLength() const
{
    switch (sqlType) {
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        // The column size counts characters here, so it is scaled to bytes: TEXT(50) takes 100
        // where SQLWCHAR has two bytes.
        return static_cast<SQLLEN>(columnSize) * static_cast<SQLLEN>(sizeof(SQLWCHAR));
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return static_cast<SQLLEN>(columnSize);
    case SQL_BIT:
    case SQL_TINYINT:
        return 1;
    case SQL_SMALLINT:
        return 2;
    case SQL_INTEGER:
    case SQL_REAL:
        return 4;
    case SQL_BIGINT:
    case SQL_DOUBLE:
    case SQL_FLOAT:
        return 8;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return static_cast<SQLLEN>(columnSize) + 2;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
        // The size of the C date and time structures, three 16-bit fields each.
        return 6;
    case SQL_TYPE_TIMESTAMP:
        // Six 16-bit fields and a 32-bit fraction.
        return 16;
    case SQL_GUID:
        return 16;
    default:
        return static_cast<SQLLEN>(columnSize);
    }
}

bool TypeInfo::isCharacter() const
{
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return true;
    default:
        return false;
    }
}

bool TypeInfo::isBinary() const
{
    return sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

bool TypeInfo::isLong() const
{
    return sqlType == SQL_LONGVARCHAR || sqlType == SQL_WLONGVARCHAR
        || sqlType == SQL_LONGVARBINARY;
}

bool TypeInfo::isNumeric() const
{
    switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return true;
    default:
        return false;
    }
}

// "numeric (10, 2)" becomes "NUMERIC(10,2)", which splits into the base "NUMERIC" and the
// arguments "(10,2)". A declaration of blanks alone counts as empty; otherwise storage is not
// consulted.
TypeInfo typeFromDeclaration(std::string_view declared, Storage storage)
{
    const std::string name = normalise(declared);
    if (name.empty())
        return fromStorage(storage);
    const size_t paren = name.find('(');
    std::string base = name.substr(0, paren);
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    // A view into name, so it must not outlive this call.
    const std::string_view args
        = paren == std::string::npos ? std::string_view() : std::string_view(name).substr(paren);
    for (const auto &named : kNamedTypes) {
        // The whole base must match: INT(10) UNSIGNED has the base INT and reports INTEGER, but
        // INTEGER UNSIGNED matches no entry and becomes BIGINT by affinity.
        if (base == named.declared)
            return fromNamed(named, args);
    }
    return fromAffinity(name);
}

// Accepts both the ODBC 2 and ODBC 3 date/time codes. Numeric and decimal values go out as text,
// which keeps digits a double could lose.
SQLSMALLINT defaultCType(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return SQL_C_CHAR;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return SQL_C_WCHAR;
    case SQL_BIT:
        return SQL_C_BIT;
    case SQL_TINYINT:
        return SQL_C_UTINYINT;
    case SQL_SMALLINT:
        return SQL_C_SSHORT;
    case SQL_INTEGER:
        return SQL_C_SLONG;
    case SQL_BIGINT:
        return SQL_C_SBIGINT;
    case SQL_REAL:
        return SQL_C_FLOAT;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return SQL_C_DOUBLE;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return SQL_C_TYPE_DATE;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return SQL_C_TYPE_TIME;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return SQL_C_TYPE_TIMESTAMP;
    case SQL_GUID:
        return SQL_C_GUID;
    default:
        return SQL_C_BINARY;
    }
}

// Codes other than the three date/time ones pass through unchanged, so applying it twice is
// harmless.
SQLSMALLINT odbc2Type(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_TYPE_DATE:
        return SQL_DATE;
    case SQL_TYPE_TIME:
        return SQL_TIME;
    case SQL_TYPE_TIMESTAMP:
        return SQL_TIMESTAMP;
    default:
        return sqlType;
    }
}

} // namespace liteaccess
