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

} // namespace liteaccess
