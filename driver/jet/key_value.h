#pragma once

#include "table_def.h"

#include <cstdint>
#include <optional>
#include <string>

namespace liteaccess::jet {

// A value that a condition compares a column with, in the forms an SQL layer has at hand.
// Date/Time columns take Text "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or with a fraction of the
// second after a point, or a Real (or Integer) date serial (days since 1899-12-30); Currency
// takes an Integer, a Real or a Text decimal ("-12.3456"); Yes/No takes an Integer (-1 or 1
// for Yes, 0 for No); a Replication ID takes Text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
struct KeyValue {
    enum class Kind : uint8_t { Null, Integer, Real, Text };
    Kind kind = Kind::Null;
    int64_t integer = 0;
    double real = 0;
    std::string text; // UTF-8

    static KeyValue ofInteger(int64_t value) { return {Kind::Integer, value, 0, {}}; }
    static KeyValue ofReal(double value) { return {Kind::Real, 0, value, {}}; }
    static KeyValue ofText(std::string value) { return {Kind::Text, 0, 0, std::move(value)}; }
};

// How a condition compares a column with its value: `column = value` and so on, and
// `column IS NULL` (whose value is not used).
enum class KeyOp : uint8_t { Equal, Less, LessEqual, Greater, GreaterEqual, IsNull };

// A column's value in the form a row stores it, as StoredField has it: `present` and no bytes
// for a Yes/No value, the stored little-endian bytes for the others.
struct StoredValue {
    bool present = true;
    std::string bytes;
};

// The stored values of a column that a condition can hold for: every one from `low` to `high`
// in the column's order, both included, or none at all when `empty`.
struct StoredRange {
    bool empty = false;
    StoredValue low;
    StoredValue high;
};

// The stored values of `column` for which `column op value` can be true: exactly those where
// the value converts exactly, a few more where it converts within a rounding (a Real for
// Currency, the millisecond of a Text date), and whole days more for a range over a date
// before 1899-12-31, whose times run against the stored order. A Real for an integer kind
// rounds to the integers the condition admits (`> 2.5` is `>= 3`, `= 2.5` is empty); a value
// past the kind's range gives an empty range or the whole one. None (the condition cannot
// narrow the column) for Null, IsNull, text columns (see textKeyRange), Binary and the other
// kinds without key values, a value of a kind the column does not take, a NaN, a text that
// does not parse, a date outside the years 100 to 9999, and for ranges over Yes/No and
// Replication ID columns.
std::optional<StoredRange> storedRange(const ColumnDef &column, KeyOp op, const KeyValue &value);

} // namespace liteaccess::jet
