#include "stored_cell.h"

#include <cstring>

namespace liteaccess {

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes `value` as exactly `count` decimal digits, zero-padded, and returns the end.
char *writeDigits(char *out, unsigned value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + count;
}

char *writeHex(char *out, unsigned value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        out[i] = kHexDigits[value & 0xF];
        value >>= 4;
    }
    return out + count;
}

size_t currencyText(sqlite3_int64 tenThousandths, char *out)
{
    std::uint64_t magnitude
        = tenThousandths < 0 ? 0 - std::uint64_t(tenThousandths) : std::uint64_t(tenThousandths);
    char digits[24];
    int count = 0;
    do { // at least five digits: "0.0001"
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 || count < 5);
    char *p = out;
    if (tenThousandths < 0)
        *p++ = '-';
    for (int i = count - 1; i >= 4; --i)
        *p++ = digits[i];
    *p++ = '.';
    for (int i = 3; i >= 0; --i)
        *p++ = digits[i];
    return size_t(p - out);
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
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            *p++ = '-';
        p = writeHex(p, guid.Data4[i], 2);
    }
    *p++ = '}';
    return size_t(p - out);
}

template <typename T> Conversion store(const Target &target, const T &value)
{
    if (target.buffer)
        std::memcpy(target.buffer, &value, sizeof value);
    if (target.indicator)
        *target.indicator = sizeof value;
    return Conversion::Exact;
}

// Currency in ten-thousandths as an SQL_NUMERIC_STRUCT of the column's precision and scale.
Conversion storeCurrency(sqlite3_int64 tenThousandths, const TypeInfo &type, const Target &target)
{
    SQL_NUMERIC_STRUCT numeric {};
    numeric.precision
        = SQLCHAR(type.columnSize > 0 && type.columnSize <= 38 ? type.columnSize : 38);
    numeric.scale = SQLSCHAR(type.decimalDigits);
    numeric.sign = tenThousandths < 0 ? 0 : 1;
    Wide magnitude
        = tenThousandths < 0 ? 0 - std::uint64_t(tenThousandths) : std::uint64_t(tenThousandths);
    Conversion outcome = Conversion::Exact;
    for (int scale = 4; scale < type.decimalDigits; ++scale)
        magnitude *= 10;
    for (int scale = 4; scale > type.decimalDigits; --scale) {
        if (magnitude % 10 != 0)
            outcome = Conversion::Fractional;
        magnitude /= 10;
    }
    for (SQLCHAR &byte : numeric.val) {
        byte = SQLCHAR(magnitude & 0xFF);
        magnitude >>= 8;
    }
    store(target, numeric);
    return outcome;
}

} // namespace

Cell storedFormAsText(const Cell &cell, StoredText &text)
{
    size_t length = 0;
    switch (cell.storage) {
    case kStorageCurrency:
        length = currencyText(cell.integer, text);
        break;
    case kStorageTimestamp:
        length = timestampText(cell.stamp, text);
        break;
    case kStorageGuid:
        length = guidText(cell.guid, text);
        break;
    default:
        return cell;
    }
    Cell out;
    out.storage = SQLITE_TEXT;
    out.bytes = std::string_view(text, length);
    return out;
}

bool convertsStraight(const Cell &cell, const TypeInfo &type, SQLSMALLINT cType)
{
    switch (cell.storage) {
    case kStorageTimestamp:
        return cType == SQL_C_TYPE_TIMESTAMP;
    case kStorageCurrency:
        return cType == SQL_C_NUMERIC && type.decimalDigits >= 0;
    case kStorageGuid:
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
    case kStorageTimestamp:
        return store(target, cell.stamp);
    case kStorageCurrency:
        return storeCurrency(cell.integer, type, target);
    default:
        return store(target, cell.guid);
    }
}

} // namespace liteaccess
