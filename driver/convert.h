#pragma once

#include "cell.h"
#include "types.h"

#include <string>

namespace liteaccess {

// Where a converted value goes: an application buffer of a C type, and its length/indicator.
struct Target {
    SQLSMALLINT cType = SQL_C_DEFAULT;
    SQLPOINTER buffer = nullptr;
    SQLLEN bufferLength = 0;
    SQLLEN *indicator = nullptr;
};

// The result of a conversion that did not fail: clean, cut short (01004), with its
// fractional part dropped (01S07), or otherwise changed (01000: see keepsStoredValue).
enum class Conversion { Exact, Truncated, Fractional, Changed };

// Converts a stored value to the target's C type, by the column's reported type. NULL sets
// the indicator to SQL_NULL_DATA (22002 when there is none). A value that cannot convert
// throws 22018 (not a number, date or GUID), 22003 (out of range) or 07006 (no conversion).
Conversion convertCell(const Cell &cell, const TypeInfo &type, const Target &target);

// Whether a value handed out as `cType` is the stored value itself: bound back through this
// driver as a parameter of the same C type, it compares equal to what is stored and so finds
// that value and no other. False, for instance, for text that is not well-formed UTF-8, a GUID
// or date stored in another form than the driver writes, a yes/no value other than 0 or 1, a
// number stored as text, or a binary value handed out as hex text. Cut values and dropped
// fractions are reported as Truncated and Fractional instead.
bool keepsStoredValue(const Cell &cell, const TypeInfo &type, SQLSMALLINT cType);

// The C type to use for a target of SQL_C_DEFAULT (or of an ODBC 2 date/time code).
SQLSMALLINT resolveCType(SQLSMALLINT cType, const TypeInfo &type);

// The bytes SQLGetData hands out in parts for a character or binary target: UTF-8 text,
// UTF-16 text or raw bytes, as `cType` asks.
std::string cellBytes(const Cell &cell, const TypeInfo &type, SQLSMALLINT cType);

// The value as text, the way a character target receives it: "12.3400" for currency,
// "{...}" for a GUID, upper-case hex for binary, "0"/"1" for a bit.
std::string_view cellText(const Cell &cell, const TypeInfo &type, std::string &scratch);

// Date and time fields read from ISO text ("YYYY-MM-DD", "HH:MM:SS", both with an optional
// fraction); false when the text is no such value.
struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    unsigned fraction = 0; // nanoseconds
    bool hasDate = false;
    bool hasTime = false;
    bool hasSeconds = false;
    int fractionDigits = 0; // as written, trailing zeros included
};
bool parseDateTime(std::string_view text, DateTime &out);
// The fields of text in one of those forms, whether or not they make a date or time that
// exists ("2023-13-45" reads); false when the text has none of the forms.
bool readDateTimeFields(std::string_view text, DateTime &out);
// Why the fields make no date or time that exists, as a phrase ("there is no month 13",
// "February 2023 has no day 29"); empty when they make one. Only the parts the value has
// are checked: years run from 1 to 9999, and seconds to 61, for leap seconds.
std::string dateTimeFault(const DateTime &value);

// The text forms in which the driver writes date, time and timestamp parameters:
// "YYYY-MM-DD", "HH:MM:SS" and "YYYY-MM-DD HH:MM:SS" with a fraction only when it is not zero.
std::string formatDate(const SQL_DATE_STRUCT &date);
std::string formatTime(const SQL_TIME_STRUCT &time);
std::string formatTimestamp(const SQL_TIMESTAMP_STRUCT &stamp);

// Formats GUID bytes in the Microsoft order as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string formatGuid(const SQLGUID &guid);
bool parseGuid(std::string_view text, SQLGUID &out);

} // namespace liteaccess
