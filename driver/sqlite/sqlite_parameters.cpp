#include "sqlite/sqlite_parameters.h"

#include "convert.h"
#include "diagnostics.h"
#include "text.h"
#include "text_forms.h"
#include "types.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace liteaccess {

namespace {

template <typename T> T read(const void *buffer)
{
    T value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

std::string numericText(const SQL_NUMERIC_STRUCT &numeric)
{
    __extension__ typedef unsigned __int128 Wide;
    Wide value = 0;
    for (int i = SQL_MAX_NUMERIC_LEN - 1; i >= 0; --i)
        value = (value << 8) | numeric.val[i];
    char digits[48];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    // `digits` holds the unscaled number backwards; write it out with the decimal point.
    const int scale = numeric.scale;
    std::string text = numeric.sign == 0 ? "-" : "";
    const int whole = count - std::max(scale, 0);
    if (whole <= 0)
        text.push_back('0');
    for (int i = count - 1; i >= count - whole && i >= 0; --i)
        text.push_back(digits[i]);
    if (scale > 0) {
        text.push_back('.');
        text.append(static_cast<size_t>(std::max(0, -whole)), '0');
        for (int i = std::min(count, scale) - 1; i >= 0; --i)
            text.push_back(digits[i]);
    } else if (scale < 0) {
        text.append(static_cast<size_t>(-scale), '0');
    }
    return text;
}

void check(sqlite3_stmt *stmt, int rc)
{
    if (rc != SQLITE_OK)
        throw OdbcError(Sqlstate::SHY000, sqlite3_errmsg(sqlite3_db_handle(stmt)), rc);
}

void bindText(sqlite3_stmt *stmt, int index, const std::string &text)
{
    check(
        stmt,
        sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

// The byte count a character or binary value's indicator gives, or SQL_NTS when the value
// ends at its NUL (no indicator, or SQL_NTS in it).
SQLLEN givenBytes(const Parameter &p, SQLLEN indicator)
{
    if (!p.indicator || indicator == SQL_NTS)
        return SQL_NTS;
    if (indicator < 0)
        throw OdbcError(Sqlstate::SHY090, "The length of parameter data is invalid.");
    return indicator;
}

// A binary value's bytes are data, NULs included: all that the indicator counts, or the whole
// buffer when there is no indicator.
size_t binaryLength(const Parameter &p, SQLLEN indicator)
{
    const SQLLEN given = givenBytes(p, indicator);
    if (given != SQL_NTS)
        return static_cast<size_t>(given);
    if (!p.indicator)
        return static_cast<size_t>(std::max<SQLLEN>(p.bufferLength, 0));
    return std::strlen(static_cast<const char *>(p.buffer));
}

std::string parameterName(int index)
{
    return "Parameter " + std::to_string(index);
}

// A date, time or timestamp parameter must name a moment that exists: month 13, 30 February
// or hour 24 are refused with 22008 instead of being stored, or compared, as text that no
// date reads back from.
void checkDateTime(int index, const DateTime &value, const char *kind)
{
    const std::string fault = dateTimeFault(value);
    if (!fault.empty())
        throw OdbcError(Sqlstate::S22008,
                        parameterName(index) + " is not a valid " + kind + ": " + fault + ".");
}

DateTime fieldsOf(const SQL_DATE_STRUCT &d)
{
    return {.year = d.year, .month = d.month, .day = d.day, .hasDate = true};
}

DateTime fieldsOf(const SQL_TIME_STRUCT &t)
{
    return {.hour = t.hour, .minute = t.minute, .second = t.second, .hasTime = true};
}

DateTime fieldsOf(const SQL_TIMESTAMP_STRUCT &s)
{
    return {.year = s.year,
            .month = s.month,
            .day = s.day,
            .hour = s.hour,
            .minute = s.minute,
            .second = s.second,
            .fraction = s.fraction,
            .hasDate = true,
            .hasTime = true};
}

bool isDateType(SQLSMALLINT sqlType)
{
    return sqlType == SQL_TYPE_DATE || sqlType == SQL_DATE;
}

bool isTimeType(SQLSMALLINT sqlType)
{
    return sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME;
}

bool isTimestampType(SQLSMALLINT sqlType)
{
    return sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_TIMESTAMP;
}

// "date", "time" or "timestamp" for those SQL types, and null for every other.
const char *dateTimeKind(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return "date";
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return "time";
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return "timestamp";
    default:
        return nullptr;
    }
}

// A date keeps no time of day: a timestamp bound as a date must be at midnight, or the
// value compared or stored would not be the one the application gave.
void checkNoTimeOfDay(int index, const DateTime &value)
{
    if (value.hasTime
        && (value.hour != 0 || value.minute != 0 || value.second != 0 || value.fraction != 0))
        throw OdbcError(Sqlstate::S22008,
                        parameterName(index)
                            + " is bound as a date, but its value has a time of day, which a "
                              "date cannot hold.");
}

// Text bound as a date, time or timestamp is checked as one: it must have one of the forms
// "YYYY-MM-DD", "HH:MM:SS" or both (22018 otherwise), and name a moment that exists (22008).
void checkDateTimeText(int index, SQLSMALLINT sqlType, std::string_view text)
{
    const char *kind = dateTimeKind(sqlType);
    if (!kind)
        return;
    DateTime value;
    const bool date = isDateType(sqlType);
    const bool time = sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME;
    if (!readDateTimeFields(text, value) || (date && !value.hasDate) || (time && !value.hasTime))
        throw OdbcError(Sqlstate::S22018,
                        parameterName(index) + " is bound as a " + kind
                            + ", but its text is not one: write a " + kind + " as "
                            + (date       ? "YYYY-MM-DD."
                                   : time ? "HH:MM:SS."
                                          : "YYYY-MM-DD HH:MM:SS."));
    checkDateTime(index, value, kind);
    if (date)
        checkNoTimeOfDay(index, value);
}

void bindOne(sqlite3_stmt *stmt, int index, const Parameter &p, SQLLEN bindOffset)
{
    SQLLEN *indicatorPtr = p.indicator
        ? reinterpret_cast<SQLLEN *>(reinterpret_cast<char *>(p.indicator) + bindOffset)
        : nullptr;
    const SQLLEN indicator = indicatorPtr ? *indicatorPtr : SQL_NTS;
    if (indicator == SQL_NULL_DATA) {
        check(stmt, sqlite3_bind_null(stmt, index));
        return;
    }
    if (indicator == SQL_DATA_AT_EXEC || indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET)
        throw OdbcError(Sqlstate::SHYC00,
                        "Parameter data supplied at execution time is not supported.");
    if (!p.buffer)
        throw OdbcError(Sqlstate::SHY009, parameterName(index) + " has no value buffer.");
    const void *data = static_cast<const char *>(p.buffer) + bindOffset;
    Parameter at = p;
    at.buffer = const_cast<void *>(data);
    at.indicator = indicatorPtr;

    TypeInfo sqlTypeInfo;
    sqlTypeInfo.sqlType = p.sqlType;
    switch (resolveCType(p.cType, sqlTypeInfo)) {
    // Text ends at its first NUL, as every string an application hands in does: the
    // indicator may count the terminator.
    case SQL_C_CHAR: {
        const auto *chars = static_cast<const SQLCHAR *>(data);
        const std::string_view text(reinterpret_cast<const char *>(chars),
                                    textLength(chars, givenBytes(at, indicator)));
        checkDateTimeText(index, p.sqlType, text);
        check(stmt,
              sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8));
        return;
    }
    case SQL_C_WCHAR: {
        const SQLLEN bytes = givenBytes(at, indicator);
        const std::string text
            = inputString(static_cast<const SQLWCHAR *>(data),
                          bytes == SQL_NTS ? SQL_NTS : bytes / SQLLEN(sizeof(SQLWCHAR)));
        checkDateTimeText(index, p.sqlType, text);
        bindText(stmt, index, text);
        return;
    }
    case SQL_C_BINARY:
        check(
            stmt,
            sqlite3_bind_blob64(stmt, index, data, binaryLength(at, indicator), SQLITE_TRANSIENT));
        return;
    case SQL_C_BIT:
        check(stmt, sqlite3_bind_int(stmt, index, read<unsigned char>(data) ? 1 : 0));
        return;
    case SQL_C_STINYINT:
        check(stmt, sqlite3_bind_int(stmt, index, read<signed char>(data)));
        return;
    case SQL_C_UTINYINT:
        check(stmt, sqlite3_bind_int(stmt, index, read<unsigned char>(data)));
        return;
    case SQL_C_SSHORT:
        check(stmt, sqlite3_bind_int(stmt, index, read<SQLSMALLINT>(data)));
        return;
    case SQL_C_USHORT:
        check(stmt, sqlite3_bind_int(stmt, index, read<SQLUSMALLINT>(data)));
        return;
    case SQL_C_SLONG:
        check(stmt, sqlite3_bind_int64(stmt, index, read<SQLINTEGER>(data)));
        return;
    case SQL_C_ULONG:
        check(stmt, sqlite3_bind_int64(stmt, index, read<SQLUINTEGER>(data)));
        return;
    case SQL_C_SBIGINT:
        check(stmt, sqlite3_bind_int64(stmt, index, read<SQLBIGINT>(data)));
        return;
    case SQL_C_UBIGINT: {
        const auto value = read<SQLUBIGINT>(data);
        if (value > static_cast<SQLUBIGINT>(INT64_MAX))
            throw OdbcError(Sqlstate::S22003,
                            parameterName(index) + " is too large for a 64-bit integer.");
        check(stmt, sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(value)));
        return;
    }
    case SQL_C_FLOAT:
        check(stmt, sqlite3_bind_double(stmt, index, read<float>(data)));
        return;
    case SQL_C_DOUBLE:
        check(stmt, sqlite3_bind_double(stmt, index, read<double>(data)));
        return;
    case SQL_C_NUMERIC:
        bindText(stmt, index, numericText(read<SQL_NUMERIC_STRUCT>(data)));
        return;
    case SQL_C_TYPE_DATE: {
        const auto date = read<SQL_DATE_STRUCT>(data);
        checkDateTime(index, fieldsOf(date), "date");
        // A TIMESTAMP parameter compares with timestamp text: the date at midnight.
        if (isTimestampType(p.sqlType))
            bindText(stmt, index, formatTimestamp({date.year, date.month, date.day, 0, 0, 0, 0}));
        else
            bindText(stmt, index, formatDate(date));
        return;
    }
    case SQL_C_TYPE_TIME: {
        const auto time = read<SQL_TIME_STRUCT>(data);
        checkDateTime(index, fieldsOf(time), "time");
        bindText(stmt, index, formatTime(time));
        return;
    }
    case SQL_C_TYPE_TIMESTAMP: {
        const auto stamp = read<SQL_TIMESTAMP_STRUCT>(data);
        checkDateTime(index, fieldsOf(stamp), "timestamp");
        // A DATE parameter compares with date-only text, so it binds without a time, and a
        // TIME parameter with time-only text, without a date.
        if (isDateType(p.sqlType)) {
            checkNoTimeOfDay(index, fieldsOf(stamp));
            bindText(stmt, index, formatDate({stamp.year, stamp.month, stamp.day}));
        } else if (isTimeType(p.sqlType)) {
            if (stamp.fraction != 0)
                throw OdbcError(Sqlstate::S22008,
                                parameterName(index)
                                    + " is bound as a time, but its value has a fraction of a "
                                      "second, which a time cannot hold.");
            bindText(stmt, index, formatTime({stamp.hour, stamp.minute, stamp.second}));
        } else {
            bindText(stmt, index, formatTimestamp(stamp));
        }
        return;
    }
    case SQL_C_GUID:
        bindText(stmt, index, formatGuid(read<SQLGUID>(data)));
        return;
    default:
        throw OdbcError(Sqlstate::SHY003,
                        parameterName(index) + " has a C type the driver does not support.");
    }
}

} // namespace

void bindParameters(sqlite3_stmt *stmt, const std::vector<Parameter> &parameters, SQLLEN bindOffset)
{
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int index = 1; index <= count; ++index) {
        const auto position = static_cast<size_t>(index - 1);
        if (position >= parameters.size() || !parameters[position].bound)
            throw OdbcError(Sqlstate::S07002, parameterName(index) + " is not bound.");
        bindOne(stmt, index, parameters[position], bindOffset);
    }
}

} // namespace liteaccess
