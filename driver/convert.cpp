/*
 * Converts one stored cell to the C type an application asked for and writes it with its length
 * into the application's buffer. convertCell is the way in: it tries shortcuts for common pairs of
 * storage and C type, then the direct route for values in stored form, and leaves the rest to
 * convertValue, which reads the cell as a number, text, date or GUID and calls the matching store
 * function. keepsStoredValue then judges whether the result still stands for the stored value.
 * Errors that leave no usable result are thrown as OdbcError; losses come back as a Conversion.
 */
#include "convert.h"

#include "common/hex_digit.h"

#include "diagnostics.h"
#include "scaled_number.h"
#include "stored_cell.h"
#include "text.h"
#include "text_forms.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>

namespace liteaccess {

namespace {

// 128 bits match the sixteen value bytes of SQL_NUMERIC_STRUCT. The __extension__ mark keeps
// pedantic builds from warning about the non-standard type.
__extension__ typedef unsigned __int128 Wide;

// Strips blanks and tabs only, not line breaks. The result is a view into the same bytes, so it
// lives no longer than they do.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Writes a fixed-size value. The copy goes through memcpy because the application's buffer need
// not be aligned for T, as with row-wise binding. A null buffer or a null indicator is simply left
// out, and bufferLength is not consulted, since ODBC ignores it for fixed-size types.
template <typename T> void store(const Target &target, T value)
{
    if (target.buffer)
        std::memcpy(target.buffer, &value, sizeof value);
    if (target.indicator)
        *target.indicator = sizeof value;
}

std::string fixedText(double value, int scale)
{
    // The largest double has 309 digits before the point; with sign and point that leaves 89
    // decimals. A scale beyond the room ends in 22003, not in cut text.
    char buffer[400];
    auto [end, ec]
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, scale);
    if (ec != std::errc())
        throw OdbcError(Sqlstate::S22003, "The number does not fit the text form.");
    return std::string(buffer, end);
}

// Gives the fewest digits that read back as the same T, so the type matters: 0.1 held as a float
// gives "0.1", but the same float widened to double gives "0.10000000149011612".
template <typename T> std::string shortestText(T value)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// Integer text with `scale` decimals: 1234 with scale 4 gives "1234.0000".
std::string scaledInteger(int64_t value, int scale)
{
    // The value is a count of whole units here, not of scaled ones, so the decimals are zeros. A
    // scale of 0 adds no point.
    std::string text = std::to_string(value);
    if (scale > 0) {
        text.push_back('.');
        text.append(static_cast<size_t>(scale), '0');
    }
    return text;
}

// A stored value as a number: exactly as an integer where it is one, else as a double.
struct Number {
    // Says which of the two payloads below counts; the other keeps its default or a leftover from
    // a failed parse.
    bool isInteger = true;
    int64_t integer = 0;
    double real = 0;

    // Integers beyond 2^53 in size may be rounded here, which is why storeInteger reads the
    // integer itself.
    double asDouble() const { return isInteger ? static_cast<double>(integer) : real; }
};

// Text is tried as an integer first, so that large whole numbers keep all their digits, and only
// then as a double. NULL and stored-form cells would end in the default branch as 07006, so
// callers deal with them beforehand.
Number numberOf(const Cell &cell, const TypeInfo &type)
{
    Number number;
    switch (cell.storage) {
    case Storage::Integer:
        number.integer = cell.integer;
        if (type.sqlType == SQL_BIT && number.integer != 0)
            number.integer = 1; // a yes/no column stores any non-zero value for true
        return number;
    case Storage::Real:
        number.isInteger = false;
        number.real = cell.real;
        return number;
    case Storage::Text: {
        const std::string_view text = trimmed(cell.bytes);
        const char *begin = text.data();
        const char *end = begin + text.size();
        // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over.
        const char *digits = begin != end && *begin == '+' ? begin + 1 : begin;
        auto [intEnd, intError] = std::from_chars(digits, end, number.integer);
        // The whole text must be used up: "12.5" stops at the point and goes on to the second
        // parse, as does a whole number too large for 64 bits.
        if (intError == std::errc() && intEnd == end && digits != end)
            return number;
        number.isInteger = false;
        auto [realEnd, realError] = std::from_chars(digits, end, number.real);
        // from_chars also reads "inf" and "nan"; the isfinite test turns these away as not being
        // numbers.
        if (realError == std::errc() && realEnd == end && digits != end
            && std::isfinite(number.real))
            return number;
        // Text such as "1e999" is a number, only not one a double can hold, so it gets 22003
        // instead of 22018.
        if (realError == std::errc::result_out_of_range)
            throw OdbcError(Sqlstate::S22003,
                            "The value '" + std::string(text)
                                + "' is out of the range of a number.");
        throw OdbcError(Sqlstate::S22018, "The value '" + std::string(text) + "' is not a number.");
    }
    default:
        throw OdbcError(Sqlstate::S07006, "A binary value cannot be read as a number.");
    }
}

// Stores a number as the integer type T, cutting any fraction towards zero. Out of range is an
// error and nothing is written; a lost fraction is only reported. 255.7 as an unsigned char is cut
// to 255, lies below the limit of 256, and is stored with Fractional.
template <typename T> Conversion storeInteger(const Number &number, const Target &target)
{
    constexpr auto low = std::numeric_limits<T>::min();
    constexpr auto high = std::numeric_limits<T>::max();
    Conversion outcome = Conversion::Exact;
    T value {};
    if (number.isInteger) {
        // The upper bound is skipped for 8-byte types: no int64_t can exceed it, and the largest
        // SQLUBIGINT cast to int64_t would be -1 and refuse everything.
        const bool fits = std::is_signed_v<T> ? number.integer >= static_cast<int64_t>(low)
                && (sizeof(T) >= 8 || number.integer <= static_cast<int64_t>(high))
                                              : number.integer >= 0
                && (sizeof(T) >= 8 || number.integer <= static_cast<int64_t>(high));
        if (!fits)
            throw OdbcError(Sqlstate::S22003,
                            "The value " + std::to_string(number.integer)
                                + " is out of range for the requested integer type.");
        value = static_cast<T>(number.integer);
    } else {
        // Cutting comes before the range test, so -0.5 passes as zero for an unsigned type.
        const double whole = std::trunc(number.real);
        // 2^63 and 2^64 are exact doubles; anything at or past them does not fit.
        const double limit = std::is_signed_v<T> && sizeof(T) >= 8 ? 9223372036854775808.0
            : sizeof(T) >= 8                                       ? 18446744073709551616.0
                             : static_cast<double>(high) + 1.0;
        // The lower limit is inclusive while the upper one is exclusive: the smallest value of a
        // signed type is a power of two and exact as a double.
        const double floor = std::is_signed_v<T>
            ? (sizeof(T) >= 8 ? -9223372036854775808.0 : static_cast<double>(low))
            : 0.0;
        // Written as a negated "fits" so that a NaN, for which every comparison is false, is
        // refused too.
        if (!(whole >= floor && whole < limit))
            throw OdbcError(Sqlstate::S22003,
                            "The value " + shortestText(number.real)
                                + " is out of range for the requested integer type.");
        value = static_cast<T>(whole);
        if (whole != number.real)
            outcome = Conversion::Fractional;
    }
    store(target, value);
    return outcome;
}

// Only 0 and 1 are exact. Other values between 0 and 2 store 1 and report Fractional; negative
// ones and those from 2 up are refused with 22003.
Conversion storeBit(const Number &number, const Target &target)
{
    const double value = number.asDouble();
    if (value == 0 || value == 1) {
        store<unsigned char>(target, value == 1 ? 1 : 0);
        return Conversion::Exact;
    }
    if (value > 0 && value < 2) {
        store<unsigned char>(target, 1);
        return Conversion::Fractional;
    }
    throw OdbcError(Sqlstate::S22003,
                    "The value " + shortestText(value) + " is not a bit (0 or 1).");
}

// Reads plain decimal text into the ODBC numeric structure, whose value is an unsigned integer
// scaled by a power of ten with the sign kept apart. "-12.5" with scale 4 gives sign 0 and the
// value 125000. Exponents are not understood, so the caller rewrites such text first.
Conversion storeNumeric(std::string_view text, const TypeInfo &type, const Target &target)
{
    SQL_NUMERIC_STRUCT numeric {};
    // 38 is the most decimal digits that always fit in 128 bits; it also stands in for columns
    // that are not numeric.
    numeric.precision
        = static_cast<SQLCHAR>(type.isNumeric() && type.columnSize <= 38 ? type.columnSize : 38);
    const int scale = type.decimalDigits;
    numeric.scale = static_cast<SQLSCHAR>(scale);
    std::string_view digits = trimmed(text);
    // In this structure 1 means positive and 0 negative.
    numeric.sign = 1;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        numeric.sign = digits.front() == '-' ? 0 : 1;
        digits.remove_prefix(1);
    }
    Wide value = 0;
    int fractionDigits = 0;
    bool seenPoint = false;
    bool anyDigit = false;
    Conversion outcome = Conversion::Exact;
    constexpr Wide kMax = ~Wide(0) / 10;
    for (char c : digits) {
        // A second point is not caught here and falls through to the digit test, which refuses it.
        if (c == '.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (c < '0' || c > '9')
            throw OdbcError(Sqlstate::S22018,
                            "The value '" + std::string(text) + "' is not a number.");
        anyDigit = true;
        // Digits past the column's scale are dropped, not rounded, and only a non-zero one counts
        // as a loss: with scale 2, "1.2300" is exact, while "1.2345" gives 123 and Fractional.
        if (seenPoint && fractionDigits >= scale) {
            if (c != '0')
                outcome = Conversion::Fractional;
            continue;
        }
        if (value > kMax)
            throw OdbcError(Sqlstate::S22003,
                            "The value '" + std::string(text) + "' is out of range.");
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (seenPoint)
            ++fractionDigits;
    }
    // Catches empty text, a lone sign and a lone point, which pass the loop without an error.
    if (!anyDigit)
        throw OdbcError(Sqlstate::S22018, "The value '" + std::string(text) + "' is not a number.");
    // A short fraction is filled up to the scale: "12.5" with scale 4 has read 125 with one
    // decimal, and three more steps make it 125000.
    for (; fractionDigits < scale; ++fractionDigits) {
        if (value > kMax)
            throw OdbcError(Sqlstate::S22003,
                            "The value '" + std::string(text) + "' is out of range.");
        value *= 10;
    }
    // The structure wants the least significant byte first: 125000 is hex 1E848, so the bytes are
    // 48, E8, 01 and then zeros.
    for (int i = 0; i < SQL_MAX_NUMERIC_LEN; ++i) {
        numeric.val[i] = static_cast<SQLCHAR>(value & 0xFF);
        value >>= 8;
    }
    store(target, numeric);
    return outcome;
}

// Numbers and blobs are refused with 07006, and text that does not parse with 22018. Blanks around
// the text are tolerated here; storeDateTime notes them as a difference in form.
DateTime dateTimeOf(const Cell &cell)
{
    if (cell.storage != Storage::Text)
        throw OdbcError(Sqlstate::S07006, "Only a date or time stored as text can be read as one.");
    DateTime value;
    if (!parseDateTime(trimmed(cell.bytes), value))
        throw OdbcError(Sqlstate::S22018,
                        "The value '" + std::string(cell.bytes) + "' is not a date or time.");
    return value;
}

// Whether `text`, read as `value`, is exactly what formatDate, formatTime or formatTimestamp
// (as `cType` says) writes for that value; checked on the text's shape, which is as good as
// writing the value again and comparing, and cheaper on every date fetched.
bool inDriverForm(const DateTime &value, std::string_view text, SQLSMALLINT cType)
{
    // cType must already have gone through resolveCType: the older SQL_C_DATE and SQL_C_TIME codes
    // are not listed and would be judged as timestamps.
    switch (cType) {
    case SQL_C_TYPE_DATE:
        // "2024-03-05 00:00:00" fails this even though no time of day is lost, because a date
        // would be written back without the zeros.
        return value.hasDate && !value.hasTime;
    case SQL_C_TYPE_TIME:
        return !value.hasDate && value.hasSeconds && value.fractionDigits == 0;
    default:
        // Nine digits at most, the last not zero: a longer or zero-padded fraction, or one of
        // only zeros, is written another way.
        return value.hasDate && value.hasSeconds && text[10] == ' '
            && (value.fractionDigits == 0 || (value.fractionDigits <= 9 && text.back() != '0'));
    }
}

// Stores the part of a date or time that cType asks for. A non-zero part that is cut off gives
// Fractional; otherwise text that is not in the driver's own form gives Changed, provided a buffer
// was there to receive the value.
Conversion storeDateTime(const Cell &cell, SQLSMALLINT cType, const Target &target)
{
    DateTime value = dateTimeOf(cell);
    // Text in another form than the driver writes dates in is another value to a comparison.
    const bool sameForm
        = cell.bytes.size() == trimmed(cell.bytes).size() && inDriverForm(value, cell.bytes, cType);
    const Conversion exact = sameForm || !target.buffer ? Conversion::Exact : Conversion::Changed;
    if (!value.hasDate) {
        // A time alone takes today's date, as ODBC asks for time-to-timestamp conversions.
        const std::time_t now = std::time(nullptr);
        // The form was judged above, before today's date is filled in, and hasDate stays false; so
        // a time read as a timestamp is still reported as Changed.
        std::tm local {};
        localtime_r(&now, &local);
        // The C library counts years from 1900 and months from 0.
        value.year = local.tm_year + 1900;
        value.month = local.tm_mon + 1;
        value.day = local.tm_mday;
    }
    switch (cType) {
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE: {
        SQL_DATE_STRUCT date {static_cast<SQLSMALLINT>(value.year),
                              static_cast<SQLUSMALLINT>(value.month),
                              static_cast<SQLUSMALLINT>(value.day)};
        store(target, date);
        // "2024-03-05 14:30:00" read as a date loses its time and gives Fractional; with midnight
        // as the time nothing is lost, but the form differs, so it gives Changed.
        const bool timeLost = value.hour || value.minute || value.second || value.fraction;
        return timeLost ? Conversion::Fractional : exact;
    }
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME: {
        SQL_TIME_STRUCT time {static_cast<SQLUSMALLINT>(value.hour),
                              static_cast<SQLUSMALLINT>(value.minute),
                              static_cast<SQLUSMALLINT>(value.second)};
        store(target, time);
        // A date that is dropped is not a lost fraction; inDriverForm has already seen it, so it
        // comes out as Changed.
        return value.fraction ? Conversion::Fractional : exact;
    }
    default: {
        SQL_TIMESTAMP_STRUCT stamp {};
        stamp.year = static_cast<SQLSMALLINT>(value.year);
        stamp.month = static_cast<SQLUSMALLINT>(value.month);
        stamp.day = static_cast<SQLUSMALLINT>(value.day);
        stamp.hour = static_cast<SQLUSMALLINT>(value.hour);
        stamp.minute = static_cast<SQLUSMALLINT>(value.minute);
        stamp.second = static_cast<SQLUSMALLINT>(value.second);
        stamp.fraction = value.fraction;
        store(target, stamp);
        return exact;
    }
    }
}

// A blob counts as a GUID only when it has exactly the size of the structure, and is then taken
// byte for byte in the structure's memory layout. Text goes through parseGuid, and any other
// storage is no GUID.
bool guidOf(const Cell &cell, SQLGUID &guid)
{
    if (cell.storage == Storage::Blob && cell.bytes.size() == sizeof guid) {
        std::memcpy(&guid, cell.bytes.data(), sizeof guid);
        return true;
    }
    return cell.storage == Storage::Text && parseGuid(trimmed(cell.bytes), guid);
}

// Copies text or binary, cutting it to the buffer. The indicator receives the full length even
// when the value is cut, so the application can see how much there was. `terminator` is the number
// of zero bytes to add, 0 for binary. "hello" with a four-byte buffer and a one-byte terminator
// stores "hel" and a zero, sets the indicator to 5 and returns Truncated.
Conversion storeBytes(std::string_view bytes, const Target &target, SQLLEN terminator)
{
    if (target.indicator)
        *target.indicator = static_cast<SQLLEN>(bytes.size());
    if (!target.buffer)
        return Conversion::Exact; // a length/indicator-only binding asks for nothing more
    // A buffer too small even for the terminator is left untouched.
    SQLLEN room = target.bufferLength - terminator;
    if (room < 0)
        return Conversion::Truncated;
    if (terminator == static_cast<SQLLEN>(sizeof(SQLWCHAR)))
        room -= room % terminator; // never hand out half a UTF-16 unit
    const size_t count = std::min(bytes.size(), static_cast<size_t>(room));
    std::memcpy(target.buffer, bytes.data(), count);
    if (terminator > 0)
        std::memset(static_cast<char *>(target.buffer) + count, 0, static_cast<size_t>(terminator));
    return count < bytes.size() ? Conversion::Truncated : Conversion::Exact;
}

using unicode::kUpperHexDigits;

// The two hex digits of every byte, side by side, so that each byte is one copy.
constexpr std::array<char, 512> kHexPairs = [] {
    // Filled while compiling. The pair for byte b starts at 2 * b: hex 4F is 79, so its digits "4"
    // and "F" are at 158 and 159.
    std::array<char, 512> pairs {};
    for (size_t byte = 0; byte < 256; ++byte) {
        pairs[2 * byte] = kUpperHexDigits[byte >> 4];
        pairs[2 * byte + 1] = kUpperHexDigits[byte & 0x0F];
    }
    return pairs;
}();

// Writes the two hex digits of each byte to `out`.
void writeHex(std::string_view bytes, char *out)
{
    // The cast to unsigned char matters: where char is signed, a byte such as FF would otherwise
    // index before the table. `out` must have room for twice as many characters as there are
    // bytes.
    for (size_t i = 0; i < bytes.size(); ++i)
        std::memcpy(out + 2 * i, kHexPairs.data() + 2 * static_cast<unsigned char>(bytes[i]), 2);
}

// Binary as upper-case hex text, written straight into the application's buffer: for a large
// fetch, no string is made for each value on the way.
Conversion storeHex(std::string_view bytes, const Target &target)
{
    // Lengths are counted in hex digits, two per byte. The bytes AB CD EF with a six-byte buffer
    // have a total of 6 and room for 5: "ABCD" comes from the two whole bytes, then the single
    // digit "E" and the terminating zero, and the result is Truncated with the indicator at 6.
    const auto total = static_cast<SQLLEN>(2 * bytes.size());
    if (target.indicator)
        *target.indicator = total;
    if (!target.buffer)
        return Conversion::Exact;
    const SQLLEN room = target.bufferLength - 1;
    if (room < 0)
        return Conversion::Truncated;
    const auto count = static_cast<size_t>(std::min(total, room));
    auto *out = static_cast<char *>(target.buffer);
    const size_t whole = count / 2;
    writeHex(bytes.substr(0, whole), out);
    // An odd count can only come from the room, since the total is even, so there is a byte at
    // `whole` to read.
    if (count % 2) // the room ends inside a byte: its first digit
        out[count - 1] = kUpperHexDigits[static_cast<unsigned char>(bytes[whole]) >> 4];
    out[count] = '\0';
    return static_cast<SQLLEN>(count) < total ? Conversion::Truncated : Conversion::Exact;
}

} // namespace

// Turns the default type and the older ODBC 2 codes into the ODBC 3 codes, so that the switches on
// a C type need only the newer names. The plain integer codes become the signed ones; every other
// code passes unchanged, including those the driver cannot convert, which convertValue refuses.
SQLSMALLINT resolveCType(SQLSMALLINT cType, const TypeInfo &type)
{
    switch (cType) {
    case SQL_C_DEFAULT:
        return defaultCType(type.sqlType);
    case SQL_C_DATE:
        return SQL_C_TYPE_DATE;
    case SQL_C_TIME:
        return SQL_C_TYPE_TIME;
    case SQL_C_TIMESTAMP:
        return SQL_C_TYPE_TIMESTAMP;
    case SQL_C_LONG:
        return SQL_C_SLONG;
    case SQL_C_SHORT:
        return SQL_C_SSHORT;
    case SQL_C_TINYINT:
        return SQL_C_STINYINT;
    default:
        return cType;
    }
}

// The text of a cell as the driver shows it. The view returned points either into the cell or into
// `scratch`, so both must stay alive and unchanged while it is used; plain text is not copied.
std::string_view cellText(const Cell &cell, const TypeInfo &type, std::string &scratch)
{
    if (cell.inStoredForm()) {
        StoredText text;
        // The inner call may return a view into these locals, so its text is copied to the
        // caller's `scratch` before they go.
        std::string inner;
        scratch = std::string(cellText(storedFormAsText(cell, text), type, inner));
        return scratch;
    }
    switch (cell.storage) {
    case Storage::Text: {
        SQLGUID guid {};
        if (type.sqlType == SQL_GUID && parseGuid(trimmed(cell.bytes), guid)) {
            scratch = formatGuid(guid); // one form, whatever case or braces were stored
            return scratch;
        }
        return cell.bytes;
    }
    case Storage::Integer:
        if (type.sqlType == SQL_BIT)
            return cell.integer != 0 ? "1" : "0";
        // Without decimals, a whole number in a decimal column is written like any other integer.
        if ((type.sqlType == SQL_NUMERIC || type.sqlType == SQL_DECIMAL) && type.decimalDigits) {
            scratch = scaledInteger(cell.integer, type.decimalDigits);
        } else {
            // The longest 64-bit integer, the most negative one, takes 20 characters.
            char digits[24];
            scratch.assign(digits, std::to_chars(digits, std::end(digits), cell.integer).ptr);
        }
        return scratch;
    case Storage::Real:
        // Decimal columns show their full scale, rounded to it. A single-precision column is
        // narrowed to float first, so that digits stemming only from the wider storage do not
        // appear.
        if (type.sqlType == SQL_NUMERIC || type.sqlType == SQL_DECIMAL)
            scratch = fixedText(cell.real, type.decimalDigits);
        else if (type.sqlType == SQL_REAL)
            scratch = shortestText(static_cast<float>(cell.real));
        else
            scratch = shortestText(cell.real);
        return scratch;
    // In a GUID column a blob of the right size is shown as a GUID; any other blob becomes hex,
    // two characters a byte.
    case Storage::Blob: {
        SQLGUID guid {};
        if (type.sqlType == SQL_GUID && guidOf(cell, guid)) {
            scratch = formatGuid(guid);
            return scratch;
        }
        scratch.resize(cell.bytes.size() * 2);
        writeHex(cell.bytes, scratch.data());
        return scratch;
    }
    default:
        // NULL gives empty text, so a caller that must tell the two apart tests isNull first.
        return {};
    }
}

// The whole converted value in a string of its own, without a terminator, so it does not depend on
// the cell afterwards. SQL_C_WCHAR gives UTF-16 units as raw bytes, which makes the length a count
// of bytes and not of characters.
std::string cellBytes(const Cell &cell, const TypeInfo &type, SQLSMALLINT cType)
{
    if (cell.inStoredForm()) {
        StoredText text;
        return cellBytes(storedFormAsText(cell, text), type, cType);
    }
    if (cType == SQL_C_BINARY) {
        SQLGUID guid {};
        // In a GUID column text and blob alike give the bytes of the structure, not the characters
        // of the text.
        if (type.sqlType == SQL_GUID && guidOf(cell, guid))
            return std::string(reinterpret_cast<const char *>(&guid), sizeof guid);
        if (cell.storage == Storage::Blob || cell.storage == Storage::Text)
            return std::string(cell.bytes);
    }
    // Numbers have no binary form here: asked for as SQL_C_BINARY they give the bytes of their
    // text, so 42 becomes two bytes.
    std::string scratch;
    const std::string_view text = cellText(cell, type, scratch);
    if (cType == SQL_C_WCHAR) {
        const std::u16string wide = utf8ToUtf16(text);
        return std::string(reinterpret_cast<const char *>(wide.data()),
                           wide.size() * sizeof(char16_t));
    }
    return std::string(text);
}

namespace {

// The conversion itself; convertCell adds the check that the value kept its identity.
Conversion convertValue(const Cell &cell, const TypeInfo &type, SQLSMALLINT cType,
                        const Target &target)
{
    // NULL can be told only through the indicator, so a missing one is an error. The buffer stays
    // as it was.
    if (cell.isNull()) {
        if (!target.indicator)
            throw OdbcError(Sqlstate::S22002, "The value is NULL and no indicator was supplied.");
        *target.indicator = SQL_NULL_DATA;
        return Conversion::Exact;
    }
    switch (cType) {
    case SQL_C_CHAR: {
        // Blobs skip cellText to avoid a string twice their size; GUID columns cannot, because
        // their bytes may have to be written as a GUID.
        if (cell.storage == Storage::Blob && type.sqlType != SQL_GUID)
            return storeHex(cell.bytes, target);
        std::string scratch;
        return storeBytes(cellText(cell, type, scratch), target, 1);
    }
    case SQL_C_WCHAR: {
        // Decoded straight into the application's buffer: no copy of the value on the way.
        std::string scratch;
        const std::string_view text = cellText(cell, type, scratch);
        const auto unit = static_cast<SQLLEN>(sizeof(SQLWCHAR));
        // Room is counted in whole units with one kept for the terminator: with two-byte units, a
        // ten-byte buffer has room for four. The lower bound of 0 covers a buffer smaller than one
        // unit.
        const SQLLEN room = target.buffer ? std::max<SQLLEN>(target.bufferLength / unit - 1, 0) : 0;
        const size_t total = utf8ToUtf16(text, target.buffer, static_cast<size_t>(room));
        // ODBC counts this length in bytes. It is the length of the whole text, not of the part
        // that fitted.
        if (target.indicator)
            *target.indicator = static_cast<SQLLEN>(total) * unit;
        // Nothing more can be done without a buffer, or with one that cannot even hold the
        // terminator; only the second is a truncation.
        if (!target.buffer || target.bufferLength < unit)
            return target.buffer ? Conversion::Truncated : Conversion::Exact;
        const SQLWCHAR terminator = 0;
        // Copied as bytes because the buffer may lie at an odd address. The terminator follows the
        // last unit written, which is at `room` when the text was cut.
        std::memcpy(static_cast<char *>(target.buffer)
                        + std::min(static_cast<SQLLEN>(total), room) * unit,
                    &terminator, sizeof terminator);
        return static_cast<SQLLEN>(total) > room ? Conversion::Truncated : Conversion::Exact;
    }
    case SQL_C_BINARY:
        // Binary data gets no terminator, so the whole buffer is available for the value.
        return storeBytes(cellBytes(cell, type, SQL_C_BINARY), target, 0);
    case SQL_C_STINYINT:
        return storeInteger<signed char>(numberOf(cell, type), target);
    case SQL_C_UTINYINT:
        return storeInteger<unsigned char>(numberOf(cell, type), target);
    case SQL_C_SSHORT:
        return storeInteger<SQLSMALLINT>(numberOf(cell, type), target);
    case SQL_C_USHORT:
        return storeInteger<SQLUSMALLINT>(numberOf(cell, type), target);
    case SQL_C_SLONG:
        return storeInteger<SQLINTEGER>(numberOf(cell, type), target);
    case SQL_C_ULONG:
        return storeInteger<SQLUINTEGER>(numberOf(cell, type), target);
    case SQL_C_SBIGINT:
        return storeInteger<SQLBIGINT>(numberOf(cell, type), target);
    case SQL_C_UBIGINT:
        return storeInteger<SQLUBIGINT>(numberOf(cell, type), target);
    case SQL_C_BIT:
        return storeBit(numberOf(cell, type), target);
    case SQL_C_DOUBLE:
        store(target, numberOf(cell, type).asDouble());
        return Conversion::Exact;
    case SQL_C_FLOAT: {
        const double value = numberOf(cell, type).asDouble();
        // Tested before the cast, because converting a double outside the range of float is
        // undefined.
        if (std::fabs(value) > std::numeric_limits<float>::max())
            throw OdbcError(Sqlstate::S22003,
                            "The value " + shortestText(value)
                                + " is out of range for a single-precision number.");
        store(target, static_cast<float>(value));
        return Conversion::Exact;
    }
    case SQL_C_NUMERIC: {
        if (cell.storage == Storage::Blob)
            throw OdbcError(Sqlstate::S07006, "A binary value cannot be read as a number.");
        std::string scratch;
        std::string_view text = cellText(cell, type, scratch);
        // storeNumeric refuses exponents, so such numbers are written out in fixed form first:
        // "1.5e3" with scale 2 becomes "1500.00" and then 150000.
        if (text.find_first_of("eE") != std::string_view::npos || cell.storage == Storage::Real) {
            scratch = fixedText(numberOf(cell, type).asDouble(), type.decimalDigits);
            text = scratch;
        }
        return storeNumeric(text, type, target);
    }
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TYPE_TIMESTAMP:
        return storeDateTime(cell, cType, target);
    case SQL_C_GUID: {
        SQLGUID guid {};
        if (!guidOf(cell, guid))
            throw OdbcError(Sqlstate::S22018, "The value is not a GUID.");
        store(target, guid);
        return Conversion::Exact;
    }
    default:
        throw OdbcError(Sqlstate::S07006,
                        "The driver cannot convert a column value to C type "
                            + std::to_string(cType) + ".");
    }
}

} // namespace

// Whether the converted value, handed back by the application, would still be equal to what is
// stored. convertCell uses the answer to turn an Exact result into Changed. It repeats the
// conversion's reasoning for each C type, so a change to how convertValue or cellText writes a
// value must be followed here.
bool keepsStoredValue(const Cell &cell, const TypeInfo &type, SQLSMALLINT cType)
{
    if (cell.inStoredForm()) {
        // Converted straight to its own C type it is exact; any other type reads its text.
        if (convertsStraight(cell, type, cType))
            return true;
        StoredText text;
        return keepsStoredValue(storedFormAsText(cell, text), type, cType);
    }
    const bool bit = type.sqlType == SQL_BIT;
    // A number that is handed out as itself. Text is excluded, and so is a yes/no value such as
    // -1, which is read as 1 and would no longer match.
    const bool plainNumber = cell.storage == Storage::Real
        || (cell.storage == Storage::Integer && (!bit || cell.integer == 0 || cell.integer == 1));
    switch (cType) {
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
        switch (cell.storage) {
        case Storage::Text: {
            SQLGUID guid {};
            // cellText rewrites a GUID in one form, so braces or other letter case in the stored
            // text make the result differ from it.
            if (type.sqlType == SQL_GUID && parseGuid(trimmed(cell.bytes), guid)
                && formatGuid(guid) != cell.bytes)
                return false;
            // The ANSI side hands the stored bytes out as they are.
            return cType == SQL_C_CHAR || isWellFormedUtf8(cell.bytes);
        }
        case Storage::Integer:
            // A column of numbers turns number text back into the number it names.
            return plainNumber;
        // The text is read back and compared: 1.23456 in a column with scale 4 is written as
        // "1.2346", which is another number.
        case Storage::Real: {
            std::string scratch;
            const std::string_view text = cellText(cell, type, scratch);
            double back = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
            return ec == std::errc() && end == text.data() + text.size() && back == cell.real;
        }
        default:
            return false; // bytes handed out as hex text
        }
    case SQL_C_BINARY:
        // Text and numbers handed out as bytes would come back as a blob, which is another kind of
        // value.
        return cell.storage == Storage::Blob;
    case SQL_C_DOUBLE:
        // Every integer up to 2^53 has an exact double.
        return cell.storage == Storage::Real
            || (cell.storage == Storage::Integer && cell.integer >= -(int64_t(1) << 53)
                && cell.integer <= (int64_t(1) << 53));
    case SQL_C_FLOAT:
        // Every integer up to 2^24 has an exact float.
        if (cell.storage == Storage::Integer)
            return plainNumber && cell.integer >= -(1 << 24) && cell.integer <= (1 << 24);
        // The value must survive the trip to float and back: 0.5 does, 0.1 does not. The range is
        // tested first, since the cast is undefined beyond it.
        return cell.storage == Storage::Real
            && std::fabs(cell.real) <= std::numeric_limits<float>::max()
            && static_cast<double>(static_cast<float>(cell.real)) == cell.real;
    case SQL_C_NUMERIC: {
        if (cell.storage != Storage::Real)
            return plainNumber;
        // The structure carries only the column's decimals, so the same fixed text is read back to
        // see whether the double was one of those decimals.
        const std::string text = fixedText(cell.real, type.decimalDigits);
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        return back == cell.real;
    }
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TYPE_TIMESTAMP: {
        // Dates are written back as text in one form; text in any other form is another value.
        DateTime value;
        if (cell.storage != Storage::Text || !parseDateTime(cell.bytes, value))
            return false;
        return inDriverForm(value, cell.bytes, cType);
    }
    case SQL_C_GUID: {
        SQLGUID guid {};
        // Only text already in the driver's form counts; a GUID kept as a blob is reported as
        // Changed, although its bytes are the same.
        return cell.storage == Storage::Text && parseGuid(cell.bytes, guid)
            && formatGuid(guid) == cell.bytes;
    }
    // A real number with a fraction needs no test here: convertCell asks only after an Exact
    // result, and storeInteger and storeBit have already reported the fraction.
    default:
        // The integer and bit types: a number stored as text, or a yes/no value folded to 1,
        // is not the number handed out.
        return plainNumber;
    }
}

// The order of the steps matters. The first shortcuts look at the C type as the application gave
// it, before resolveCType; stored forms are settled next, so that what follows meets only plain
// storage; the general conversion and its identity check come last. A shortcut must give the same
// bytes, indicator and outcome as the general way would. NULL matches no shortcut and reaches
// convertValue.
Conversion convertCell(const Cell &cell, const TypeInfo &type, const Target &target)
{
    // Text and whole numbers read as text, the bulk of any grid or export, take the short way:
    // the stored bytes as they are, or the number's digits.
    if (target.cType == SQL_C_CHAR && type.sqlType != SQL_GUID) {
        if (cell.storage == Storage::Text)
            return storeBytes(cell.bytes, target, 1);
        // Yes/no columns are left out because any non-zero value must read "1", and decimal
        // columns because they show their scale.
        if (cell.storage == Storage::Integer && type.sqlType != SQL_BIT
            && type.sqlType != SQL_NUMERIC && type.sqlType != SQL_DECIMAL) {
            char digits[24];
            const char *end = std::to_chars(digits, std::end(digits), cell.integer).ptr;
            return storeBytes(std::string_view(digits, size_t(end - digits)), target, 1);
        }
    }
    // So do numbers read as a C type that holds them exactly (a yes/no value when it is 0 or
    // 1, the values the driver writes).
    if (cell.storage == Storage::Integer
        && (type.sqlType != SQL_BIT || cell.integer == 0 || cell.integer == 1)
        && (target.cType == SQL_C_SLONG || target.cType == SQL_C_LONG)
        && cell.integer >= std::numeric_limits<SQLINTEGER>::min()
        && cell.integer <= std::numeric_limits<SQLINTEGER>::max()) {
        // Both codes for a signed long are accepted above because the C type is not resolved yet.
        // A value outside the range goes on to the general way, which raises the error.
        store(target, static_cast<SQLINTEGER>(cell.integer));
        return Conversion::Exact;
    }
    if (cell.storage == Storage::Real && target.cType == SQL_C_DOUBLE) {
        store(target, cell.real);
        return Conversion::Exact;
    }
    // A long value bound for its length alone, as a grid that shows only whether it is there
    // binds it, is not copied on the way.
    if (target.cType == SQL_C_BINARY && !target.buffer && type.sqlType != SQL_GUID
        && (cell.storage == Storage::Text || cell.storage == Storage::Blob)) {
        // GUID columns are excluded because their binary length is that of the structure, not of
        // the stored text.
        if (target.indicator)
            *target.indicator = static_cast<SQLLEN>(cell.bytes.size());
        return Conversion::Exact;
    }
    const SQLSMALLINT cType = resolveCType(target.cType, type);
    // Exact values an Access file keeps in binary form go straight to their own C type, or
    // convert as the text an SQLite file would hold for them.
    if (cell.inStoredForm()) {
        // An empty answer means there is no direct way to this C type, and the value goes on as
        // text.
        if (const std::optional<Conversion> outcome = convertStoredForm(cell, type, cType, target))
            return *outcome;
        StoredText text;
        // Starts again from the top with the text cell, so the text gets the same shortcuts and
        // checks as text from any other file. The target still holds the unresolved C type, which
        // the inner call resolves itself.
        return convertCell(storedFormAsText(cell, text), type, target);
    }
    // Currency and decimals, which an SQLite file keeps as numbers, read as text or as the
    // numeric structure without a trip through text, when the number is a decimal of the
    // column's scale; any other is judged by the general conversion.
    const bool exactColumn = type.sqlType == SQL_NUMERIC || type.sqlType == SQL_DECIMAL;
    // The number as a count of the column's smallest units: 12.5 with scale 4 is 125000. 12.34567
    // is no decimal of that scale, so it goes to the general way, is rounded to "12.3457" and is
    // reported as Changed.
    std::int64_t scaled = 0;
    if (exactColumn && (cType == SQL_C_CHAR || cType == SQL_C_NUMERIC)
        && (cell.storage == Storage::Real ? scaledFromDouble(cell.real, type.decimalDigits, scaled)
                                          : cell.storage == Storage::Integer
                    && scaledFromInteger(cell.integer, type.decimalDigits, scaled))) {
        if (cType == SQL_C_NUMERIC) {
            const auto precision
                = static_cast<SQLCHAR>(type.columnSize <= 38 ? type.columnSize : 38);
            store(target, numericFromScaled(scaled, precision, type.decimalDigits));
            return Conversion::Exact;
        }
        char text[64];
        return storeBytes(std::string_view(text, writeScaled(scaled, type.decimalDigits, text)),
                          target, 1);
    }
    // So do timestamps and GUIDs kept as text in the driver's own form.
    SQL_TIMESTAMP_STRUCT stamp {};
    // Text in any other form is not an error here; storeDateTime reads it later and reports the
    // difference.
    if (cell.storage == Storage::Text && cType == SQL_C_TYPE_TIMESTAMP
        && readDriverFormTimestamp(cell.bytes, stamp)) {
        store(target, stamp);
        return Conversion::Exact;
    }
    SQLGUID guid {};
    if (type.sqlType == SQL_GUID && cell.storage == Storage::Text
        && (cType == SQL_C_GUID || cType == SQL_C_CHAR) && readDriverFormGuid(cell.bytes, guid)) {
        // The text is already in the form formatGuid would give, so the stored bytes can go out as
        // they are.
        if (cType == SQL_C_CHAR)
            return storeBytes(cell.bytes, target, 1);
        store(target, guid);
        return Conversion::Exact;
    }
    const Conversion outcome = convertValue(cell, type, cType, target);
    // A date's form was judged while it was read.
    const bool judged
        = cType == SQL_C_TYPE_DATE || cType == SQL_C_TYPE_TIME || cType == SQL_C_TYPE_TIMESTAMP;
    // Only an Exact result is downgraded, so Truncated and Fractional are kept as they are.
    // Without a buffer no value was handed out, so there is nothing that could differ.
    if (outcome == Conversion::Exact && target.buffer && !cell.isNull() && !judged
        && !keepsStoredValue(cell, type, cType))
        return Conversion::Changed;
    return outcome;
}

} // namespace liteaccess
