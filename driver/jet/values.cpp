/*
 * Converts between stored column values and their text: dates, extended dates, currency, decimals
 * and GUIDs. Dates meet in a day count from 1970-01-01, which the calendar functions use, so
 * Access day numbers are shifted by accessEpochFromUnix on the way in and out. dateFromDouble and
 * extendedDateText split a value into a DateTime, which dateTimeText writes out; dateFromText goes
 * back to a day number and a time. Currency and decimals stay integers throughout, with scaled
 * placing the decimal point among the digits. No state is kept between calls, and the functions
 * returning bool give false for input they refuse.
 */
#include "values.h"

#include "common/calendar.h"
#include "common/digits.h"

#include "bytes.h"

#include "common/hex_digit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace liteaccess::jet {

namespace {

constexpr int64_t msPerDay = 86'400'000;
// Access's range: 1 Jan 100 is day -657434 and 31 Dec 9999 is day 2958465.
constexpr double firstDay = -657434.0;
// Exclusive bound, one past the last day, so that times during 31 Dec 9999 still pass.
constexpr double lastDay = 2958466.0;
// Day 0 of Access (1899-12-30) counted from 1970-01-01.
constexpr int64_t accessEpochFromUnix = calendar::kAccessEpoch;

// The calendar date of a day counted from 1970-01-01.
void civilFromDays(int64_t days, int32_t &year, uint8_t &month, uint8_t &day)
{
    const calendar::Civil civil = calendar::civilFromDays(days);
    year = int32_t(civil.year);
    month = uint8_t(civil.month);
    day = uint8_t(civil.day);
}

std::string digits(Uint128 value)
{
    // Filled from the end, since division yields the lowest digit first; 128 bits need at most 39
    // digits.
    char buffer[48];
    size_t n = sizeof buffer;
    // The body runs once even for zero, which gives "0" rather than an empty string.
    do {
        buffer[--n] = char('0' + int(value % 10));
        value /= 10;
    } while (value != 0);
    return std::string(buffer + n, sizeof buffer - n);
}

std::string scaled(Uint128 magnitude, bool negative, unsigned scale)
{
    std::string text = digits(magnitude);
    if (scale > 0) {
        // Pads so that one digit is left before the point: magnitude 5 at scale 4 becomes "00005",
        // then "0.0005".
        if (text.size() <= scale)
            text.insert(0, scale + 1 - text.size(), '0');
        text.insert(text.size() - scale, 1, '.');
    }
    // Zero never gets a sign, even when the stored value is marked negative.
    if (negative && magnitude != 0)
        text.insert(0, 1, '-');
    return text;
}

} // namespace

bool dateFromDouble(double value, DateTime &out)
{
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(value >= firstDay && value < lastDay))
        return false;
    const double whole = std::trunc(value);
    // The fraction is a time of day counted forward even on negative days: -1.25 is 06:00 on day
    // -1 (1899-12-29), not 18:00 on day -2. Hence the absolute value here, added to the whole day
    // below.
    const auto timeMs = int64_t(std::llround(std::fabs(value - whole) * double(msPerDay)));
    const int64_t total = int64_t(whole) * msPerDay + timeMs;
    // Splitting the total again carries a time that rounded up to 24:00 into the next day.
    // Division truncates toward zero, so a negative remainder is moved up by a day: for -1.25 it
    // gives day 0 and -18 hours, corrected to day -1 and 6 hours.
    int64_t day = total / msPerDay;
    int64_t ms = total % msPerDay;
    if (ms < 0) {
        ms += msPerDay;
        --day;
    }
    civilFromDays(day + accessEpochFromUnix, out.year, out.month, out.day);
    out.hour = uint8_t(ms / 3'600'000);
    out.minute = uint8_t(ms / 60'000 % 60);
    out.second = uint8_t(ms / 1000 % 60);
    out.nanosecond = uint32_t(ms % 1000 * 1'000'000);
    return true;
}

bool extendedDateText(const uint8_t *data, size_t size, std::string &out)
{
    constexpr size_t storedSize = 42;
    constexpr int64_t lastDay = 3'652'058; // 31 Dec 9999, counted from 1 Jan 0001
    constexpr int64_t firstDayFromUnix = -719'162; // 1 Jan 0001 counted from 1970-01-01
    // The layout is 19 digits of days, a colon, 12 digits of seconds within the day, 7 digits of
    // fraction, a colon, '7' and a zero byte. `out` is left alone unless everything fits.
    if (size != storedSize || data[19] != ':' || data[39] != ':' || data[40] != '7'
        || data[41] != 0)
        return false;
    auto number = [&](size_t from, size_t count, int64_t &value) {
        value = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (data[i] < '0' || data[i] > '9')
                return false;
            value = value * 10 + (data[i] - '0');
        }
        return true;
    };
    int64_t days = 0, seconds = 0, fraction = 0;
    if (!number(0, 19, days) || !number(20, 12, seconds) || !number(32, 7, fraction)
        || days > lastDay || seconds >= 86'400)
        return false;
    DateTime value;
    civilFromDays(days + firstDayFromUnix, value.year, value.month, value.day);
    value.hour = uint8_t(seconds / 3600);
    value.minute = uint8_t(seconds / 60 % 60);
    value.second = uint8_t(seconds % 60);
    out = dateTimeText(value);
    // Appended here because dateTimeText writes no more than milliseconds, while this fraction has
    // seven digits. Leading zeros count and trailing ones go: 1500000 becomes ".15", 15 becomes
    // ".0000015".
    if (fraction != 0) {
        char digits[24];
        std::snprintf(digits, sizeof digits, ".%07lld", static_cast<long long>(fraction));
        std::string_view text(digits);
        out.append(text.substr(0, text.find_last_not_of('0') + 1));
    }
    return true;
}

std::string currencyText(int64_t tenThousandths)
{
    const bool negative = tenThousandths < 0;
    // The most negative int64_t has no positive counterpart, so one is added before negating and
    // again after widening to 128 bits.
    const Uint128 magnitude
        = negative ? Uint128(-(tenThousandths + 1)) + 1 : Uint128(tenThousandths);
    return scaled(magnitude, negative, 4);
}

std::string decimalText(const Decimal &value)
{
    return scaled(value.magnitude, value.negative, value.scale);
}

std::string dateTimeText(const DateTime &value)
{
    // Written digit by digit: this runs for every date a statement's engine reads.
    char buffer[24];
    // Writes `number` right-aligned in exactly `count` places with leading zeros, so year 100
    // becomes "0100".
    auto digits = [&buffer](size_t at, unsigned number, size_t count) {
        for (size_t i = count; i-- > 0; number /= 10)
            buffer[at + i] = char('0' + number % 10);
    };
    digits(0, unsigned(value.year), 4);
    buffer[4] = '-';
    digits(5, value.month, 2);
    buffer[7] = '-';
    digits(8, value.day, 2);
    buffer[10] = ' ';
    digits(11, value.hour, 2);
    buffer[13] = ':';
    digits(14, value.minute, 2);
    buffer[16] = ':';
    digits(17, value.second, 2);
    size_t n = 19;
    // Milliseconds without their trailing zeros, as the driver writes a time's fraction: the
    // text is then the one form of the value, and reads back as it.
    if (value.nanosecond != 0) {
        buffer[19] = '.';
        digits(20, value.nanosecond / 1'000'000 % 1000, 3);
        n = 23;
        // Stops at the point at the latest: 500 ms leaves ".5", while 000 leaves the bare point,
        // with n at 20.
        while (buffer[n - 1] == '0')
            --n;
        if (n == 20)
            n = 19; // less than a millisecond
    }
    return std::string(buffer, n);
}

std::string guidText(const std::array<uint8_t, 16> &g)
{
    char buffer[40];
    // The first three groups are stored with their low byte first, so their bytes are printed in
    // reverse; the last eight print as stored.
    std::snprintf(buffer, sizeof buffer,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[3],
                  g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13],
                  g[14], g[15]);
    return buffer;
}

// `day` counts from 1899-12-30 and `time` is the fraction of a day, at least 0 and below 1, also
// for days before that date. Both are set only on success.
bool dateFromText(std::string_view text, int64_t &day, double &time)
{
    // The fields at their fixed places: "YYYY-MM-DD", then " HH:MM:SS" or "THH:MM:SS".
    auto number
        = [&](size_t from, size_t count, int &out) { return readDigits(text, from, count, out); };
    int year = 0, month = 0, date = 0, hour = 0, minute = 0, second = 0;
    if (!number(0, 4, year) || text.size() < 10 || text[4] != '-' || !number(5, 2, month)
        || text[7] != '-' || !number(8, 2, date))
        return false;
    double fraction = 0;
    if (text.size() > 10) {
        if ((text[10] != ' ' && text[10] != 'T') || text.size() < 19 || !number(11, 2, hour)
            || text[13] != ':' || !number(14, 2, minute) || text[16] != ':'
            || !number(17, 2, second))
            return false;
        if (text.size() > 19) {
            // A point needs one to nine digits after it, and nothing may follow them.
            if (text[19] != '.' || text.size() == 20 || text.size() > 29)
                return false;
            double unit = 0.1;
            for (size_t i = 20; i < text.size(); ++i, unit /= 10) {
                if (text[i] < '0' || text[i] > '9')
                    return false;
                fraction += unit * (text[i] - '0');
            }
        }
    }
    // Four digits already cap the year at 9999, so only the lower end of Access's range needs a
    // test.
    if (year < 100 || month < 1 || month > 12 || date < 1
        || date > calendar::daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return false;
    day = calendar::daysFromCivil(year, month, date) - accessEpochFromUnix;
    time = (hour * 3600 + minute * 60 + second + fraction) / 86400;
    return true;
}

// The reverse of guidText. On failure `guid` may already hold some of the bytes.
bool guidFromText(std::string_view text, std::array<uint8_t, 16> &guid)
{
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    size_t n = 0;
    for (size_t i = 1; i + 1 < text.size();) {
        // The places of the dashes, counting the opening brace as 0. The other 32 places between
        // the braces form 16 pairs, which fill `guid` exactly.
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i++] != '-')
                return false;
            continue;
        }
        const int high = unicode::hexDigit(text[i]), low = unicode::hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        guid[n++] = uint8_t(high << 4 | low);
        i += 2;
    }
    // Puts the first three groups back into stored order, low byte first.
    std::reverse(guid.begin(), guid.begin() + 4);
    std::reverse(guid.begin() + 4, guid.begin() + 6);
    std::reverse(guid.begin() + 6, guid.begin() + 8);
    return true;
}

} // namespace liteaccess::jet
