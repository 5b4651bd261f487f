/*
 * Reads and writes the text forms of dates, times, timestamps and GUIDs. General readers accept
 * several spellings, while two stricter ones take a single fixed layout and refuse the rest.
 * Reading a date or time has two stages: the fields are picked out by shape first, and
 * dateTimeFault then checks their ranges and words what is wrong. Both GUID readers collect 16
 * bytes in text order and share the step that builds the structure.
 */
#include "text_forms.h"

#include "common/calendar.h"
#include "common/digits.h"
#include "common/hex_digit.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace liteaccess {

namespace {

// A GUID from its 16 bytes in the order its text shows them (Microsoft's order).
SQLGUID guidFromBytes(const unsigned char (&bytes)[16])
{
    // The first three fields are built by shifting, so the result doesn't depend on the machine's
    // byte order: bytes 00 11 22 33 give Data1 0x00112233. Data4 is a plain byte array and is
    // copied as it stands.
    SQLGUID guid;
    guid.Data1 = (static_cast<unsigned>(bytes[0]) << 24) | (static_cast<unsigned>(bytes[1]) << 16)
        | (static_cast<unsigned>(bytes[2]) << 8) | bytes[3];
    guid.Data2 = static_cast<SQLUSMALLINT>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<SQLUSMALLINT>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid.Data4, bytes + 8, 8);
    return guid;
}

// Reads a time from `pos` and leaves `pos` behind it; what follows is for the caller to judge. The
// fraction is added to what `out` holds, so `out` must start out cleared.
bool readTime(std::string_view text, size_t &pos, DateTime &out)
{
    if (!readDigits(text, pos, 2, out.hour) || pos >= text.size() || text[pos++] != ':'
        || !readDigits(text, pos, 2, out.minute))
        return false;
    // Seconds are optional: "12:30" is a time with hasSeconds left false. A fraction can only
    // follow seconds.
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!readDigits(text, pos, 2, out.second))
            return false;
        out.hasSeconds = true;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            // The first digit is worth 100000000 billionths and each further one a tenth of that,
            // so ".25" gives 250000000. After nine digits the scale is 0: more digits are accepted
            // and counted but add nothing.
            unsigned scale = 100000000;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                out.fraction += static_cast<unsigned>(text[pos] - '0') * scale;
                scale /= 10;
                ++pos;
                ++out.fractionDigits;
            }
            // A point without digits after it is refused.
            if (out.fractionDigits == 0)
                return false;
        }
    }
    out.hasTime = true;
    return true;
}

} // namespace

bool readDateTimeFields(std::string_view text, DateTime &out)
{
    out = DateTime();
    size_t pos = 0;
    // A dash at index 4 marks a date; other text is read as a time alone, as with "12:30:45.5".
    // The length test also covers the unchecked reads of both dashes.
    if (text.size() >= 10 && text[4] == '-') {
        if (!readDigits(text, pos, 4, out.year) || text[pos++] != '-'
            || !readDigits(text, pos, 2, out.month) || text[pos++] != '-'
            || !readDigits(text, pos, 2, out.day))
            return false;
        out.hasDate = true;
        if (pos == text.size())
            return true;
        // A date may stand alone, but after a separator a time has to follow.
        if (text[pos] != ' ' && text[pos] != 'T')
            return false;
        ++pos;
    }
    // The text must end where the time ends, so trailing characters make it invalid.
    return readTime(text, pos, out) && pos == text.size();
}

// Returns the first fault found as a clause for an error message, or an empty string when the
// value is valid. Only the parts marked by hasDate and hasTime are checked. For 2023-02-29 it says
// "February 2023 has no day 29; its days run from 1 to 28".
std::string dateTimeFault(const DateTime &value)
{
    static const char *const kMonths[]
        = {"January", "February", "March",     "April",   "May",      "June",
           "July",    "August",   "September", "October", "November", "December"};
    const auto number = [](long long n) { return std::to_string(n); };
    if (value.hasDate) {
        if (value.year < 1 || value.year > 9999)
            return "the year " + number(value.year) + " lies outside the years 1 to 9999";
        if (value.month < 1 || value.month > 12)
            return "there is no month " + number(value.month) + "; months run from 1 to 12";
        // The month has to be checked before this point: it is passed to daysInMonth and indexes
        // the table of names.
        const int days = calendar::daysInMonth(value.year, value.month);
        if (value.day < 1 || value.day > days)
            return std::string(kMonths[value.month - 1]) + " " + number(value.year) + " has no day "
                + number(value.day) + "; its days run from 1 to " + number(days);
    }
    if (value.hasTime) {
        if (value.hour < 0 || value.hour > 23)
            return "there is no hour " + number(value.hour) + "; hours run from 0 to 23";
        if (value.minute < 0 || value.minute > 59)
            return "there is no minute " + number(value.minute) + "; minutes run from 0 to 59";
        // 60 and 61 leave room for leap seconds.
        if (value.second < 0 || value.second > 61)
            return "there is no second " + number(value.second) + "; seconds run from 0 to 61";
        if (value.fraction > 999999999)
            return "the fraction of a second, " + number(value.fraction)
                + " billionths, is a second or more";
    }
    return {};
}

bool parseDateTime(std::string_view text, DateTime &out)
{
    // The order matters: the fields must be filled before their ranges can be checked. After a
    // failure `out` may hold part of the value.
    return readDateTimeFields(text, out) && dateTimeFault(out).empty();
}

std::string formatDate(const SQL_DATE_STRUCT &date)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", date.year, date.month, date.day);
    return buffer;
}

std::string formatTime(const SQL_TIME_STRUCT &time)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", time.hour, time.minute, time.second);
    return buffer;
}

std::string formatTimestamp(const SQL_TIMESTAMP_STRUCT &stamp)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02u:%02u:%02u", stamp.year, stamp.month,
                  stamp.day, stamp.hour, stamp.minute, stamp.second);
    std::string text = buffer;
    // The fraction is written with nine digits and loses its trailing zeros, so 120000000 becomes
    // ".12". Since it isn't zero, some digit stops the loop before the point is reached.
    if (stamp.fraction) {
        std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(stamp.fraction));
        std::string fraction = buffer;
        while (fraction.back() == '0')
            fraction.pop_back();
        text += fraction;
    }
    return text;
}

std::string formatGuid(const SQLGUID &guid)
{
    // The text takes 38 characters and its terminator, which fits.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return buffer;
}

bool parseGuid(std::string_view text, SQLGUID &out)
{
    // Braces are optional but must come as a pair; without them 36 characters remain, with dashes
    // at fixed places.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-'
        || text[23] != '-')
        return false;
    unsigned char bytes[16];
    size_t pos = 0;
    // Each group has an even number of digits, so a dash can only stand between two bytes and
    // never inside one. A dash in another place fails as a hex digit.
    for (unsigned char &byte : bytes) {
        if (text[pos] == '-')
            ++pos;
        const int high = unicode::hexDigit(text[pos]);
        const int low = unicode::hexDigit(text[pos + 1]);
        if (high < 0 || low < 0)
            return false;
        byte = static_cast<unsigned char>(high * 16 + low);
        pos += 2;
    }
    out = guidFromBytes(bytes);
    return true;
}

// Takes only "YYYY-MM-DD HH:MM:SS", without a fraction. False may just mean another layout:
// readDateTimeFields also accepts a "T" between date and time.
bool readDriverFormTimestamp(std::string_view text, SQL_TIMESTAMP_STRUCT &out)
{
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':'
        || text[16] != ':')
        return false;
    unsigned bad = 0;
    const auto number = [&](size_t at, size_t count) {
        int value = 0;
        for (size_t i = at; i < at + count; ++i) {
            // The subtraction is unsigned, so a character below '0' wraps to a huge number and one
            // comparison catches it as well as those above '9'. `bad` collects the result over all
            // fields and is tested once at the end.
            const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned('0');
            bad |= digit > 9;
            value = value * 10 + static_cast<int>(digit);
        }
        return value;
    };
    DateTime value;
    value.year = number(0, 4);
    value.month = number(5, 2);
    value.day = number(8, 2);
    value.hour = number(11, 2);
    value.minute = number(14, 2);
    value.second = number(17, 2);
    // dateTimeFault skips parts that aren't marked as present, so the flags must be set before it
    // is called.
    value.hasDate = value.hasTime = value.hasSeconds = true;
    if (bad || !dateTimeFault(value).empty())
        return false;
    out = {static_cast<SQLSMALLINT>(value.year),
           static_cast<SQLUSMALLINT>(value.month),
           static_cast<SQLUSMALLINT>(value.day),
           static_cast<SQLUSMALLINT>(value.hour),
           static_cast<SQLUSMALLINT>(value.minute),
           static_cast<SQLUSMALLINT>(value.second),
           0};
    return true;
}

// Stricter than parseGuid: the braces are required and the hex digits must be upper case. `out` is
// written only on success.
bool readDriverFormGuid(std::string_view text, SQLGUID &out)
{
    if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-'
        || text[14] != '-' || text[19] != '-' || text[24] != '-')
        return false;
    // Where each byte's first digit stands in the braced text; its second digit follows directly.
    // The step from 7 to 10 passes over the dash at 9.
    static constexpr unsigned char kDigitAt[16]
        = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
    // The value of each upper-case hex digit, and 0xFF for every other byte.
    static constexpr std::array<unsigned char, 256> kDigit = [] {
        std::array<unsigned char, 256> digits {};
        digits.fill(0xFF);
        for (int c = 0; c < 10; ++c)
            digits[size_t('0' + c)] = static_cast<unsigned char>(c);
        for (int c = 0; c < 6; ++c)
            digits[size_t('A' + c)] = static_cast<unsigned char>(10 + c);
        return digits;
    }();
    unsigned char bytes[16];
    unsigned bad = 0;
    for (size_t i = 0; i < 16; ++i) {
        const unsigned high = kDigit[static_cast<unsigned char>(text[kDigitAt[i]])];
        const unsigned low = kDigit[static_cast<unsigned char>(text[kDigitAt[i] + 1u])];
        // A valid digit fits in the low four bits, so the combined value stays at most 0x0F. A
        // single 0xFF from the table pushes it above that, and one test after the loop covers all
        // 32 digits.
        bad |= high | low;
        bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    if (bad > 0x0F)
        return false;
    out = guidFromBytes(bytes);
    return true;
}

} // namespace liteaccess
