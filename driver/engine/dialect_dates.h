#pragma once

#include "date_time.h"

#include <optional>
#include <string>
#include <string_view>

namespace liteaccess {

// The SQL literal ('YYYY-MM-DD HH:MM:SS') for an Access date literal, given with its "#"
// marks: "#1995-01-31#", "#1/31/1995#" (month first, as Access reads it; a two-digit year is
// 1930-2029), either with a time ("13:45", "13:45:10", "1:45 PM"), or a time alone (on
// 1899-12-30, Access's day 0). Throws 42000 for a form it does not read, 22008 for fields that
// make no date.
std::string accessDateLiteral(std::string_view literal);
// The fields of such a date without its "#" marks, whether or not they make a date that
// exists (invalidReason tells); none for a form it does not read.
std::optional<CivilTime> readAccessDate(std::string_view text);

// The SQL literal for the ODBC escapes {d 'YYYY-MM-DD'}, {t 'HH:MM:SS'} and
// {ts 'YYYY-MM-DD HH:MM:SS[.f]'}: `kind` is "d", "t" or "ts" (any case), `value` the quoted
// string token. A time alone is on 1899-12-30. Throws 42000 or 22008 as above.
std::string odbcDateLiteral(std::string_view kind, std::string_view value);

} // namespace liteaccess
