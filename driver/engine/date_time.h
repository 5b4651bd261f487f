#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace liteaccess {

// A date and time as the SQL engine keeps it: text "YYYY-MM-DD HH:MM:SS", with a ".fff"
// fraction when it has milliseconds. Access's own range is the years 100 to 9999.
struct CivilTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

inline constexpr int kMinYear = 100;
inline constexpr int kMaxYear = 9999;

int daysInMonth(int year, int month);
// Days from 1899-12-30 (Access's day 0) to the date, which may be before it.
int64_t dayNumber(int year, int month, int day);
// The date of a day number.
void civilFromDays(int64_t days, int &year, int &month, int &day);

// Why the fields make no date and time, as a phrase ("there is no month 13"), or empty when
// they do.
std::string invalidReason(const CivilTime &time);

// Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.f...]]" (or with "T") and "HH:MM[:SS]" (day
// 1899-12-30); nullopt for anything else or for fields that make no date.
std::optional<CivilTime> parseEngineTime(std::string_view text);

// The engine's text of a time: "YYYY-MM-DD HH:MM:SS", plus ".fff" when the milliseconds are
// not zero.
std::string engineText(const CivilTime &time);

// Access's serial form: days since 1899-12-30, the time of day as the fraction. Before that
// day the whole part counts back and the fraction still counts forward, as Access keeps it.
double toSerial(const CivilTime &time);
// The time of a serial value, rounded to the millisecond; nullopt outside the years 100-9999.
std::optional<CivilTime> fromSerial(double serial);

} // namespace liteaccess
