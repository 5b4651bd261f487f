#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace liteaccess::jet {

__extension__ typedef unsigned __int128 Uint128;

// A calendar date and time of day, proleptic Gregorian, as Access shows it.
struct DateTime {
    int32_t year = 1899;
    uint8_t month = 12;
    uint8_t day = 30;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint32_t nanosecond = 0; // whole milliseconds, as the engine keeps them

    bool operator==(const DateTime &) const = default;
};

// An exact decimal: magnitude / 10^scale, negated when `negative`.
struct Decimal {
    Uint128 magnitude = 0;
    bool negative = false;
    uint8_t precision = 0;
    uint8_t scale = 0;
};

// What a decoded value holds.
enum class ValueType : uint8_t {
    Null,
    Boolean, // `integer` is 0 or 1
    Integer, // Byte, Integer, Long (and BigInt): `integer`
    Currency, // `integer` is the amount in ten-thousandths
    Real, // Single (widened exactly) and Double: `real`
    DateTime, // `dateTime`
    // A stored date outside the years 100 to 9999 (or not a number), which Access cannot
    // show: `real` holds the stored value. Only this value is unreadable, not its row.
    InvalidDate,
    Guid, // `guid`, the 16 bytes as stored
    Decimal, // `decimal`
    Text, // `bytes` holds UTF-8
    Binary, // `bytes` holds the raw bytes
};

// One decoded value, filled by the row decoder into storage the caller owns and reuses. Fixed
// kinds never allocate; text and binary reuse the capacity of `bytes`. Only the field that
// `type` names is meaningful: the others keep whatever an earlier row left in them.
struct Value {
    ValueType type = ValueType::Null;
    int64_t integer = 0;
    double real = 0;
    DateTime dateTime;
    Decimal decimal;
    std::array<uint8_t, 16> guid {};
    std::string bytes;

    bool isNull() const { return type == ValueType::Null; }
};

// Converts Access's date value (days since 1899-12-30; for negative values the fraction is the
// time of day forward from the whole day, not a distance back towards zero) to a calendar
// date, rounded to the millisecond. Returns false for a value outside 1 Jan 100 .. 31 Dec 9999
// or not a number.
bool dateFromDouble(double value, DateTime &out);

// Writes the text of a Date/Time Extended value, "YYYY-MM-DD HH:MM:SS" with up to seven
// digits of the second after a point when they are not zero, into `out`. The value is stored
// as 42 ASCII bytes: 19 digits of days since 1 Jan 0001, ':', 12 digits of seconds into the
// day, 7 digits of ten-millionths, then ":7" and a zero byte. Returns false, leaving `out`
// unspecified, for bytes not of that form or a date past 31 Dec 9999.
bool extendedDateText(const uint8_t *data, size_t size, std::string &out);

// "-12.3400" style text for a currency amount in ten-thousandths, always with four decimals.
std::string currencyText(int64_t tenThousandths);
// Text of a decimal with exactly its scale's digits after the point.
std::string decimalText(const Decimal &value);
// "YYYY-MM-DD HH:MM:SS", with the milliseconds after a point when they are not zero, without
// trailing zeros (".4", ".125").
std::string dateTimeText(const DateTime &value);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", the first three groups read little-endian.
std::string guidText(const std::array<uint8_t, 16> &guid);

// Reads "YYYY-MM-DD", optionally followed by " HH:MM:SS" (or "THH:MM:SS") and a fraction of
// the second after a point, as its day counted from 1899-12-30 and the part of that day gone
// by. Returns false for another text, a date that does not exist, or one outside the years
// 100 to 9999.
bool dateFromText(std::string_view text, int64_t &day, double &time);
// Reads the text guidText writes, in either case, into the 16 bytes as stored; false for
// another text.
bool guidFromText(std::string_view text, std::array<uint8_t, 16> &guid);

} // namespace liteaccess::jet
