/*
 * Converts dates between the engine's text, CivilTime fields and Access's serial day numbers. Text
 * is split into fields and then checked by invalidReason, so parsing yields either a valid time or
 * nothing. The serial conversions share one epoch shift through dayNumber and civilFromDays, which
 * must stay exact inverses for values to survive a round trip.
 */
#include "date_time.h"

#include "common/calendar.h"
#include "common/digits.h"

#include <cmath>
#include <cstdio>

namespace liteaccess {

namespace {

// Moves `i` only on a match, so calls can be chained with || and stop at the first mismatch.
bool expect(std::string_view text, size_t &i, char c)
{
    if (i >= text.size() || text[i] != c)
        return false;
    ++i;
    return true;
}

// "HH:MM[:SS[.f...]]" at `i`, to the end of the text.
bool readClock(std::string_view text, size_t &i, CivilTime &time)
{
    if (!readDigits(text, i, 2, time.hour) || !expect(text, i, ':')
        || !readDigits(text, i, 2, time.minute))
        return false;
    if (i == text.size())
        return true;
    if (!expect(text, i, ':') || !readDigits(text, i, 2, time.second))
        return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        // Worth of the next digit in milliseconds: 100, 10, 1, then 0. ".25" gives 200 + 50 = 250;
        // ".1230" passes since its extra digit is zero, but ".1234" is refused.
        int scale = 100;
        double rest = 0;
        bool any = false;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (scale > 0)
                time.millisecond += (text[i] - '0') * scale;
            else if (text[i] != '0')
                rest = 1;
            scale /= 10;
            any = true;
            ++i;
        }
        if (!any || rest != 0)
            return false; // more precision than a millisecond would be lost
    }
    return i == text.size();
}

} // namespace

int daysInMonth(int year, int month)
{
    return calendar::daysInMonth(year, month);
}

int64_t dayNumber(int year, int month, int day)
{
    // The epoch itself is day 0 and earlier dates are negative.
    return calendar::daysFromCivil(year, month, day) - calendar::kAccessEpoch;
}

void civilFromDays(int64_t days, int &year, int &month, int &day)
{
    const calendar::Civil civil = calendar::civilFromDays(days + calendar::kAccessEpoch);
    year = static_cast<int>(civil.year);
    month = civil.month;
    day = civil.day;
}

std::string invalidReason(const CivilTime &time)
{
    if (time.year < kMinYear || time.year > kMaxYear)
        return "the year " + std::to_string(time.year) + " is outside 100 to 9999";
    if (time.month < 1 || time.month > 12)
        return "there is no month " + std::to_string(time.month);
    // Relies on the month check above, since the month's length is looked up only for months 1 to
    // 12.
    if (time.day < 1 || time.day > daysInMonth(time.year, time.month))
        return "there is no day " + std::to_string(time.day) + " in that month";
    if (time.hour > 23)
        return "there is no hour " + std::to_string(time.hour);
    if (time.minute > 59)
        return "there is no minute " + std::to_string(time.minute);
    if (time.second > 59)
        return "there is no second " + std::to_string(time.second);
    return {};
}

std::optional<CivilTime> parseEngineTime(std::string_view text)
{
    CivilTime time;
    size_t i = 0;
    // A colon in third place marks a time without a date, because a date has a year digit there.
    // The size test comes first so that the index stays inside the text.
    if (text.size() >= 5 && text[2] == ':') {
        if (!readClock(text, i, time))
            return std::nullopt;
    } else {
        if (!readDigits(text, i, 4, time.year) || !expect(text, i, '-')
            || !readDigits(text, i, 2, time.month) || !expect(text, i, '-')
            || !readDigits(text, i, 2, time.day))
            return std::nullopt;
        if (i < text.size()) {
            if (text[i] != ' ' && text[i] != 'T')
                return std::nullopt;
            ++i;
            if (!readClock(text, i, time))
                return std::nullopt;
        }
    }
    // Well-formed digits may still name no real date, such as 2023-02-30.
    if (!invalidReason(time).empty())
        return std::nullopt;
    return time;
}

std::string engineText(const CivilTime &time)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", time.year,
                  time.month, time.day, time.hour, time.minute, time.second, time.millisecond);
    // The driver's one form of a timestamp: a fraction only as long as it needs and none for
    // whole seconds, so that a date the engine computes compares equal to the same date stored
    // or bound.
    std::string text = buffer;
    // Trimming stops at the decimal point, which protects the zeros of the seconds: "10:00:00.000"
    // becomes "10:00:00." and then loses the point, while ".250" becomes ".25".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

double toSerial(const CivilTime &time)
{
    const double fraction
        = ((time.hour * 60 + time.minute) * 60 + time.second + time.millisecond / 1000.0) / 86400.0;
    const double days = static_cast<double>(dayNumber(time.year, time.month, time.day));
    // The fraction runs away from zero on both sides of the epoch: 6:00 on day -1 is -1.25, not
    // -0.75.
    return days >= 0 ? days + fraction : days - fraction;
}

std::optional<CivilTime> fromSerial(double serial)
{
    // Rejects NaN, infinities and huge values before they are converted to integers; the exact
    // year limits are checked below.
    if (!std::isfinite(serial) || std::fabs(serial) > 3.0e6)
        return std::nullopt;
    // Truncating toward zero mirrors toSerial: -1.25 splits into day -1 and 21600000 ms, which is
    // 6:00.
    double whole = std::trunc(serial);
    int64_t ms = std::llround(std::fabs(serial - whole) * 86400000.0);
    // Rounding can fill up a whole day: 1.9999999999 gives 86400000 ms and becomes midnight of day
    // 2. Negative serials carry to the day further from zero, since their day part grows that way.
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += serial >= 0 ? 1 : -1;
    }
    CivilTime time;
    civilFromDays(static_cast<int64_t>(whole), time.year, time.month, time.day);
    if (time.year < kMinYear || time.year > kMaxYear)
        return std::nullopt;
    time.millisecond = static_cast<int>(ms % 1000);
    const int64_t seconds = ms / 1000;
    time.second = static_cast<int>(seconds % 60);
    time.minute = static_cast<int>(seconds / 60 % 60);
    time.hour = static_cast<int>(seconds / 3600);
    return time;
}

} // namespace liteaccess
