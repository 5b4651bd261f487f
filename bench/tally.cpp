/*
 * Totals a table's values column by column, so that reads done in different ways can be compared
 * without keeping their rows. Values arrive in their C form or as text; addText parses text by the
 * column's kind and hands it to the same adders, so both routes must turn one value into the same
 * number. sameTotals then compares two finished tallies. The parsers keep no state between calls
 * and report text they cannot read by returning false.
 */
#include "tally.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace bench {

namespace {

// Takes exactly `count` digits at `pos`, with no sign or space, and moves `pos` only on success.
// "07" with a count of 2 gives 7.
bool readNumber(std::string_view text, size_t &pos, size_t count, int &out)
{
    if (pos + count > text.size())
        return false;
    out = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    pos += count;
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Callers test for a negative result before they combine two digits into a byte.
    return -1;
}

ValueKind valueKind(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return ValueKind::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return ValueKind::Real;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return ValueKind::Exact;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
        return ValueKind::DateTime;
    case SQL_GUID:
        return ValueKind::Guid;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        return ValueKind::LongText;
    case SQL_BINARY:
    case SQL_VARBINARY:
        return ValueKind::Binary;
    case SQL_LONGVARBINARY:
        return ValueKind::LongBinary;
    // Character types, narrow and wide, end here along with any type not listed: their bytes are
    // totalled as they come.
    default:
        return ValueKind::Text;
    }
}

} // namespace

ColumnKind columnKind(SQLSMALLINT sqlType, SQLSMALLINT decimalDigits)
{
    ColumnKind kind {valueKind(sqlType), sqlType, 0};
    // A driver may report decimal digits for other types too, such as a timestamp's fraction
    // digits; the scale stays 0 for those.
    if (kind.kind == ValueKind::Exact)
        kind.scale = decimalDigits;
    return kind;
}

void TableTally::addStamp(int c, const SQL_TIMESTAMP_STRUCT &s)
{
    // Each field gets a radix above its largest value (13 for months, 32 for days), so different
    // stamps give different second counts without calendar arithmetic. A bare time of 01:02:03
    // gives 3723. The cast to 16 unsigned bits keeps a negative year from extending its sign over
    // the upper bits.
    const std::uint64_t seconds
        = ((((std::uint64_t(std::uint16_t(s.year)) * 13 + s.month) * 32 + s.day) * 24 + s.hour) * 60
           + s.minute)
            * 60
        + s.second;
    column[c].sum += seconds * 1'000'000'000u + s.fraction;
}

void TableTally::addGuid(int c, const SQLGUID &guid)
{
    // The first three fields fill bits 0-31, 32-47 and 48-63. The last eight bytes are added in
    // the machine's own byte order, which is enough for totals compared on one machine.
    std::uint64_t tail = 0;
    std::memcpy(&tail, guid.Data4, sizeof tail);
    column[c].sum += guid.Data1 + (std::uint64_t(guid.Data2) << 32)
        + (std::uint64_t(guid.Data3) << 48) + tail;
}

void TableTally::addBytes(int c, const void *data, std::size_t length)
{
    // Summed eight bytes at a time: every reader sees the same bytes from the same start, and
    // the sum costs the loop it is timed in little beside the work it checks.
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::uint64_t sum = 0;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, sizeof word);
        sum += word;
    }
    // The 0 to 7 bytes left over are padded with zeros: 11 bytes make one full word and a tail of
    // three. Zero padding hides trailing zero bytes from the sum, but the byte count still tells
    // them apart.
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes + i, length - i);
    column[c].sum += sum + tail;
    column[c].bytes += length;
}

bool TableTally::addText(int c, std::string_view text)
{
    switch (kinds[c].kind) {
    case ValueKind::Integer: {
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be consumed, so "12x" fails, as do an empty text and a number too
        // large for 64 bits.
        if (ec != std::errc() || end != text.data() + text.size())
            return false;
        addInteger(c, value);
        return true;
    }
    case ValueKind::Real: {
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size())
            return false;
        addReal(c, value);
        return true;
    }
    case ValueKind::Exact: {
        std::int64_t value = 0;
        // The scale has to be the described one: "12.5" adds 125000 at scale 4 but 1250 at scale
        // 2.
        if (!parseScaled(text, kinds[c].scale, value))
            return false;
        addScaled(c, value);
        return true;
    }
    case ValueKind::DateTime: {
        SQL_TIMESTAMP_STRUCT stamp {};
        if (!parseStamp(text, stamp))
            return false;
        addStamp(c, stamp);
        return true;
    }
    case ValueKind::Guid: {
        SQLGUID guid {};
        if (!parseGuid(text, guid))
            return false;
        addGuid(c, guid);
        return true;
    }
    default:
        addBytes(c, text.data(), text.size());
        return true;
    }
}

bool sameTotals(const TableTally &a, const TableTally &b, bool viewerSide)
{
    if (a.rows != b.rows || a.columns != b.columns)
        return false;
    for (int c = 0; c < a.columns; ++c) {
        const ColumnTally &x = a.column[c];
        const ColumnTally &y = b.column[c];
        if (x.nulls != y.nulls)
            return false;
        // The NULL counts were compared just above, so skipping here drops the values alone.
        if (viewerSide && presenceOnly(a.kinds[c].kind))
            continue;
        // Floating sums are compared exactly, which works because the readers add in the same row
        // order; another order could round differently.
        if (x.sum != y.sum || x.bytes != y.bytes || x.real != y.real)
            return false;
    }
    return true;
}

void printTally(const char *label, const TableTally &tally)
{
    std::printf("  %s: %lld rows\n", label, tally.rows);
    for (int c = 0; c < tally.columns; ++c) {
        const ColumnTally &t = tally.column[c];
        // Seventeen significant digits show a difference between any two unequal doubles.
        std::printf("    column %2d: nulls %lld  sum %" PRIu64 "  bytes %" PRIu64 "  real %.17g\n",
                    c + 1, t.nulls, t.sum, t.bytes, t.real);
    }
}

bool parseStamp(std::string_view text, SQL_TIMESTAMP_STRUCT &stamp)
{
    stamp = {};
    size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // A dash in fifth place marks a date; otherwise the text is read as a bare time and the date
    // fields stay 0. The length test covers the ten characters of the date, so its dashes need no
    // bounds check.
    if (text.size() >= 10 && text[4] == '-') {
        if (!readNumber(text, pos, 4, year) || text[pos++] != '-'
            || !readNumber(text, pos, 2, month) || text[pos++] != '-'
            || !readNumber(text, pos, 2, day))
            return false;
        if (pos < text.size() && text[pos] == ' ')
            ++pos;
    }
    if (pos < text.size()) {
        if (!readNumber(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':'
            || !readNumber(text, pos, 2, minute) || pos >= text.size() || text[pos++] != ':'
            || !readNumber(text, pos, 2, second))
            return false;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            // Fractions count in billionths of a second, so the first digit is worth 100,000,000:
            // ".25" gives 250,000,000. After nine digits the scale reaches 0 and further digits
            // are consumed without effect.
            unsigned scale = 100'000'000;
            for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
                stamp.fraction += unsigned(text[pos] - '0') * scale;
                scale /= 10;
            }
        }
    }
    stamp.year = SQLSMALLINT(year);
    stamp.month = SQLUSMALLINT(month);
    stamp.day = SQLUSMALLINT(day);
    stamp.hour = SQLUSMALLINT(hour);
    stamp.minute = SQLUSMALLINT(minute);
    stamp.second = SQLUSMALLINT(second);
    return pos == text.size();
}

bool parseGuid(std::string_view text, SQLGUID &guid)
{
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36)
        return false;
    unsigned char bytes[16];
    size_t pos = 0;
    for (unsigned char &byte : bytes) {
        if (text[pos] == '-')
            ++pos;
        const int high = hexValue(text[pos]);
        const int low = hexValue(text[pos + 1]);
        if (high < 0 || low < 0)
            return false;
        byte = static_cast<unsigned char>(high * 16 + low);
        pos += 2;
    }
    // The text has the highest digits first, so the leading fields are assembled by shifts,
    // whatever the machine's byte order: "00010203-0405-..." gives Data1 0x00010203 and Data2
    // 0x0405. Data4 is plain bytes in text order.
    guid.Data1 = (unsigned(bytes[0]) << 24) | (unsigned(bytes[1]) << 16) | (unsigned(bytes[2]) << 8)
        | bytes[3];
    guid.Data2 = SQLUSMALLINT((bytes[4] << 8) | bytes[5]);
    guid.Data3 = SQLUSMALLINT((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid.Data4, bytes + 8, 8);
    return true;
}

bool parseScaled(std::string_view text, int scale, std::int64_t &value)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    int decimals = -1; // digits after the point so far; -1 before it
    bool digits = false;
    for (const char c : text) {
        // A second point is not caught here and fails the digit test below.
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        digits = true;
        // With the scale used up, zeros may follow but nothing else: at scale 2, "1.230" gives 123
        // and "1.234" is refused.
        if (decimals >= scale) {
            if (c != '0')
                return false;
            continue;
        }
        if (magnitude > (UINT64_MAX - 9) / 10)
            return false;
        magnitude = magnitude * 10 + unsigned(c - '0');
        if (decimals >= 0)
            ++decimals;
    }
    // Pads the missing decimals: at scale 2, "-12.5" has magnitude 125 after the loop, becomes
    // 1250 here and is returned as -1250.
    for (int d = decimals < 0 ? 0 : decimals; d < scale; ++d)
        magnitude *= 10;
    value = negative ? -std::int64_t(magnitude) : std::int64_t(magnitude);
    // False for a text with no digit at all, such as an empty one, "-" or ".".
    return digits;
}

} // namespace bench
