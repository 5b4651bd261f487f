/*
 * Turns currency, timestamp and GUID cells held in binary form into what an application asked for.
 * One path writes the value as text into a buffer of the caller; the other copies it straight into
 * the C structure that matches it. convertsStraight decides whether the second path applies, and
 * convertStoredForm asks it first, so a caller that gets no result can fall back on the text.
 */
#include "stored_cell.h"

#include "common/hex_digit.h"

#include "scaled_number.h"

#include <cstring>

namespace liteaccess {

namespace {

using unicode::kUpperHexDigits;

// Writes `value` as exactly `count` decimal digits, zero-padded, and returns the end.
char *writeDigits(char *out, unsigned value, int count)
{
    // The lowest digit comes first, so the field is filled from its right end: 7 in two places
    // gives "07". Digits beyond `count` are dropped from the left.
    for (int i = count - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + count;
}

char *writeHex(char *out, unsigned value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        out[i] = kUpperHexDigits[value & 0xF];
        value >>= 4;
    }
    return out + count;
}

size_t timestampText(const SQL_TIMESTAMP_STRUCT &stamp, char *out)
{
    char *p = writeDigits(out, unsigned(stamp.year), 4);
    *p++ = '-';
    p = writeDigits(p, stamp.month, 2);
    *p++ = '-';
    p = writeDigits(p, stamp.day, 2);
    *p++ = ' ';
    p = writeDigits(p, stamp.hour, 2);
    *p++ = ':';
    p = writeDigits(p, stamp.minute, 2);
    *p++ = ':';
    p = writeDigits(p, stamp.second, 2);
    // The fraction is in billionths of a second, so dividing by a million leaves milliseconds:
    // 120000000 becomes ".120".
    if (stamp.fraction != 0) {
        *p++ = '.';
        p = writeDigits(p, unsigned(stamp.fraction / 1'000'000), 3);
    }
    return size_t(p - out);
}

size_t guidText(const SQLGUID &guid, char *out)
{
    char *p = out;
    *p++ = '{';
    p = writeHex(p, guid.Data1, 8);
    *p++ = '-';
    p = writeHex(p, guid.Data2, 4);
    *p++ = '-';
    p = writeHex(p, guid.Data3, 4);
    *p++ = '-';
    // The first two bytes of Data4 form the fourth group of the text and the other six the last,
    // hence the dash before index 2.
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            *p++ = '-';
        p = writeHex(p, guid.Data4[i], 2);
    }
    *p++ = '}';
    return size_t(p - out);
}

// Either pointer may be null and is then skipped. Copying bytes makes no demand on the alignment
// of the application's buffer.
template <typename T> Conversion store(const Target &target, const T &value)
{
    if (target.buffer)
        std::memcpy(target.buffer, &value, sizeof value);
    if (target.indicator)
        *target.indicator = sizeof value;
    return Conversion::Exact;
}

} // namespace

Cell storedFormAsText(const Cell &cell, StoredText &text)
{
    size_t length = 0;
    switch (cell.storage) {
    case Storage::Currency:
        length = writeScaled(cell.integer, 4, text);
        break;
    case Storage::Timestamp:
        length = timestampText(cell.stamp, text);
        break;
    case Storage::Guid:
        length = guidText(cell.guid, text);
        break;
    default:
        return cell;
    }
    // The new cell only views `text`, so the caller's buffer has to outlive it and stay unchanged.
    Cell out;
    out.storage = Storage::Text;
    out.bytes = std::string_view(text, length);
    return out;
}

bool convertsStraight(const Cell &cell, const TypeInfo &type, SQLSMALLINT cType)
{
    switch (cell.storage) {
    case Storage::Timestamp:
        return cType == SQL_C_TYPE_TIMESTAMP;
    case Storage::Currency:
        // The integer counts ten-thousandths (123400 is 12.34), so only a type with four decimals
        // goes straight.
        return cType == SQL_C_NUMERIC && type.decimalDigits == 4;
    case Storage::Guid:
        return cType == SQL_C_GUID;
    default:
        return false;
    }
}

std::optional<Conversion> convertStoredForm(const Cell &cell, const TypeInfo &type,
                                            SQLSMALLINT cType, const Target &target)
{
    if (!convertsStraight(cell, type, cType))
        return std::nullopt;
    switch (cell.storage) {
    case Storage::Timestamp:
        return store(target, cell.stamp);
    case Storage::Currency: {
        // An ODBC numeric holds at most 38 digits, so a larger column size is capped.
        const auto precision = SQLCHAR(type.columnSize <= 38 ? type.columnSize : 38);
        return store(target, numericFromScaled(cell.integer, precision, 4));
    }
    // convertsStraight has let through only three kinds of storage, so what remains here is a
    // GUID.
    default:
        return store(target, cell.guid);
    }
}

} // namespace liteaccess
