#pragma once

#include "odbc.h"

#include <string>
#include <string_view>

namespace liteaccess {

// The text forms of dates, times and GUIDs: the forms the driver writes parameters in and
// hands values out in, and the reading of them from an application's or a file's text.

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

// A timestamp in exactly the form formatTimestamp writes for one without a fraction of a
// second, "YYYY-MM-DD HH:MM:SS", that exists; false for any other text, which the general
// conversion reads and judges. Read in one pass, for every date fetched.
bool readDriverFormTimestamp(std::string_view text, SQL_TIMESTAMP_STRUCT &out);
// A GUID in exactly the form formatGuid writes ("{XXXXXXXX-XXXX-...}", upper-case), read in one
// pass; false for any other text, which the general conversion reads and judges.
bool readDriverFormGuid(std::string_view text, SQLGUID &out);

} // namespace liteaccess
