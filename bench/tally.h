#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bench {

// What a column holds, as the driver describes it: it decides how a value is added to the
// column's totals, so that every way of reading a table adds the same value the same way.
enum class ValueKind : std::uint8_t {
    Integer, // whole numbers and yes/no
    Real, // floating point
    Exact, // currency and decimals: the value times 10^scale, exactly
    DateTime, // dates, times and timestamps
    Guid,
    Text, // UTF-8 bytes
    LongText, // memo: the viewer keeps only whether it is NULL
    Binary,
    LongBinary,
};

struct ColumnKind {
    ValueKind kind = ValueKind::Text;
    SQLSMALLINT sqlType = SQL_VARCHAR; // as the driver reports it
    int scale = 0; // decimal digits of an exact column
};

// The kind of a described column: its SQL type, and its decimal digits for exact numbers.
ColumnKind columnKind(SQLSMALLINT sqlType, SQLSMALLINT decimalDigits);

// Whether the viewer keeps only a column's NULLs: its totals then compare by NULLs alone.
inline bool presenceOnly(ValueKind kind)
{
    return kind == ValueKind::LongText || kind == ValueKind::LongBinary;
}

// The totals of one column over every row read. Sums wrap, so that any number of rows adds up
// the same way in every reader.
struct ColumnTally {
    long long nulls = 0;
    std::uint64_t sum = 0; // integers, exact numbers, dates and GUIDs in their integer form
    std::uint64_t bytes = 0; // text and binary: the bytes, and their sum in `sum`
    double real = 0; // floating values, added in row order
};

inline constexpr int kMaxColumns = 16;

// What one read of a table saw. The ways of reading one table must agree on it, which shows
// that each of them really read every value it is timed on.
struct TableTally {
    long long rows = 0;
    int columns = 0;
    ColumnKind kinds[kMaxColumns];
    ColumnTally column[kMaxColumns];

    void addNull(int c) { ++column[c].nulls; }
    void addInteger(int c, std::int64_t value) { column[c].sum += std::uint64_t(value); }
    void addReal(int c, double value) { column[c].real += value; }
    // An exact number given as its value times 10^scale.
    void addScaled(int c, std::int64_t value) { column[c].sum += std::uint64_t(value); }
    void addStamp(int c, const SQL_TIMESTAMP_STRUCT &stamp);
    void addGuid(int c, const SQLGUID &guid);
    void addBytes(int c, const void *data, std::size_t length);
    // A value given as the text a driver or SQLite hands out for the column's kind: read as
    // that kind and added as such. False when the text is not a value of that kind.
    bool addText(int c, std::string_view text);
};

// Whether two reads of a table agree. With `viewerSide` set, the columns whose values the
// viewer does not keep compare by their NULLs alone.
bool sameTotals(const TableTally &a, const TableTally &b, bool viewerSide = false);

// One line a column: its NULLs and totals, for a report of reads that disagree.
void printTally(const char *label, const TableTally &tally);

// Readers of the values' text forms, shared by every reader that meets text.
bool parseStamp(std::string_view text, SQL_TIMESTAMP_STRUCT &stamp);
bool parseGuid(std::string_view text, SQLGUID &guid);
// A decimal number as its value times 10^scale; digits past the scale must be zeros.
bool parseScaled(std::string_view text, int scale, std::int64_t &value);

} // namespace bench
