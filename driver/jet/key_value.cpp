/*
 * Turns a condition on a column into the lowest and highest stored values that can satisfy it.
 * storedRange picks the path by column kind: whole-number kinds and currency are worked out as
 * 128-bit integers, floating-point and date kinds as doubles, and the two remaining kinds
 * directly. On each numeric path the value first becomes a pair of limits, the operator then moves
 * or opens them, and the result is serialized to the column's width. No result means that the
 * condition cannot narrow the column, while a range marked empty means that no stored value
 * matches, so callers must keep the two apart. The functions share no state.
 */
#include "key_value.h"

#include "values.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace liteaccess::jet {

namespace {

// Wide enough that an int64_t times 10'000 (about 9.2e22), or 30 decimal digits padded with four
// zeros, cannot overflow.
__extension__ typedef __int128 Int128;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr int64_t currencyScale = 10'000;
// Beyond any integer a column holds, and within what Int128 converts exactly.
constexpr double integerLimit = 1e30;
constexpr double millisecond = 1.0 / 86'400'000;

bool isLower(KeyOp op)
{
    return op == KeyOp::Greater || op == KeyOp::GreaterEqual;
}

// Keeps the low `size` bytes of the two's complement form, so -2 in two bytes gives FE FF. Higher
// bytes are dropped unchecked: the value must already fit, unless the range is marked empty.
std::string littleEndian(Int128 value, size_t size)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i)
        out[i] = char(uint8_t(value >> (8 * i)));
    return out;
}

// Copies the host's own representation, which is the stored little-endian form only on a
// little-endian host.
template <typename T> std::string storedBytes(T value)
{
    std::string out(sizeof value, '\0');
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

// One end of the bounds [low, high] known to hold a number, in units of the column's scale:
// its floor and whether it lies above that floor.
struct Bound {
    // 2.5 is {2, true} with ceiling 3; -2.5 is {-3, true} with ceiling -2; a whole 2 is {2,
    // false}, its floor and ceiling equal.
    Int128 floor = 0;
    bool above = false;
    Int128 ceil() const { return floor + (above ? 1 : 0); }
};

Bound boundOf(double x)
{
    // Clamping keeps the conversion to Int128 defined for huge and infinite values. A NaN passes
    // through it, so callers reject NaN first.
    x = std::clamp(x, -integerLimit, integerLimit);
    const double whole = std::floor(x);
    return {Int128(whole), whole != x};
}

// A decimal text, exactly, in ten-thousandths.
std::optional<Bound> parseDecimal(std::string_view text)
{
    size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++pos;
    Int128 magnitude = 0;
    size_t digits = 0, decimals = 0;
    bool point = false, rest = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            // Digits past the fourth decimal do not count towards the limit of 30; they only
            // record whether something nonzero was cut off. "1.23456" gives magnitude 12345 with
            // `rest` set.
            if (point && decimals == 4) {
                rest = rest || c != '0';
                continue;
            }
            if (++digits > 30)
                return std::nullopt;
            magnitude = magnitude * 10 + (c - '0');
            decimals += point ? 1 : 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;
    // Pads to four decimals: "12.3" has magnitude 123 after one decimal and becomes 123000.
    for (; decimals < 4; ++decimals)
        magnitude *= 10;
    if (!negative)
        return Bound {magnitude, rest};
    // Cutting digits off a negative number moves it up, towards zero, so the floor is one lower:
    // "-1.23456" gives {-12346, true}.
    return Bound {-magnitude - (rest ? 1 : 0), rest};
}

// Bounds [low, high] that hold `value` scaled by `scale`; false for a value that does not
// convert.
bool scaledBounds(const KeyValue &value, int64_t scale, bool takesText, Bound &low, Bound &high)
{
    switch (value.kind) {
    case KeyValue::Kind::Integer:
        low = high = {Int128(value.integer) * scale, false};
        return true;
    case KeyValue::Kind::Real: {
        if (std::isnan(value.real))
            return false;
        const double x = value.real * double(scale);
        if (scale == 1) {
            low = high = boundOf(x);
            return true;
        }
        // The product may be off by its rounding: a few units at the most.
        const double margin = 1 + std::fabs(x) * 4e-16;
        low = boundOf(x - margin);
        high = boundOf(x + margin);
        return true;
    }
    case KeyValue::Kind::Text:
        if (const auto parsed = takesText ? parseDecimal(value.text) : std::nullopt) {
            low = high = *parsed;
            return true;
        }
        return false;
    case KeyValue::Kind::Null:
        break;
    }
    return false;
}

std::optional<StoredRange> integerRange(const ColumnDef &column, KeyOp op, const KeyValue &value)
{
    size_t size = 0;
    int64_t scale = 1;
    switch (column.kind) {
    case ColumnKind::Byte:
        size = 1;
        break;
    case ColumnKind::Integer:
        size = 2;
        break;
    case ColumnKind::Long:
    case ColumnKind::Complex:
        size = 4;
        break;
    case ColumnKind::Currency:
        scale = currencyScale;
        [[fallthrough]];
    default:
        size = 8;
    }
    const bool isUnsigned = column.kind == ColumnKind::Byte;
    const Int128 min = isUnsigned ? 0 : -(Int128(1) << (8 * size - 1));
    const Int128 max = isUnsigned ? 255 : (Int128(1) << (8 * size - 1)) - 1;
    Bound low, high;
    if (!scaledBounds(value, scale, column.kind == ColumnKind::Currency, low, high))
        return std::nullopt;
    Int128 from = min, to = max;
    // Strict operators step past a whole value but not past a fraction: `> 2` and `> 2.5` both
    // start at 3, `< 2` ends at 1 and `< 2.5` at 2. Equality with 2.5 runs from 3 to 2, which is
    // empty.
    switch (op) {
    case KeyOp::Equal:
        from = low.ceil();
        to = high.floor;
        break;
    case KeyOp::GreaterEqual:
        from = low.ceil();
        break;
    case KeyOp::Greater:
        from = low.floor + 1;
        break;
    case KeyOp::LessEqual:
        to = high.floor;
        break;
    case KeyOp::Less:
        to = high.ceil() - 1;
        break;
    case KeyOp::IsNull:
        return std::nullopt;
    }
    StoredRange range;
    // Limits are clipped before they are serialized. For a Byte column, `<= 300` becomes 0 to 255,
    // while `>= 300` leaves 300 to 255 and is empty; the bytes of an empty range mean nothing.
    from = std::max(from, min);
    to = std::min(to, max);
    range.empty = from > to;
    range.low.bytes = littleEndian(from, size);
    range.high.bytes = littleEndian(to, size);
    return range;
}

// The stored date values a condition on a date text holds for, as [low, high]. Access stores
// a day before 1899-12-30 as its negative number minus the time of day, so day d < 0 spans
// (d - 1, d] with its times running downwards, and day 0 both [0, 1) and (-1, 0]: a bound on
// such a day takes in all of the day's values.
bool dateBounds(KeyOp op, const std::string &text, double &low, double &high)
{
    int64_t day = 0;
    double time = 0;
    if (!dateFromText(text, day, time))
        return false;
    const auto d = double(day);
    const double point = day >= 0 ? d + time : d - time;
    low = -infinity;
    high = infinity;
    if (op == KeyOp::Equal) {
        // Day 0 at noon may be stored as 0.5 or -0.5, so equality spans both and what lies
        // between.
        low = (day == 0 ? -time : point) - millisecond;
        high = (day == 0 ? time : point) + millisecond;
    } else if (isLower(op)) {
        // For day -2 the lower limit is -3, whatever the time. Strict and inclusive operators
        // share limits, as these are widened anyway.
        low = day >= 1 ? point - millisecond : d - 1;
    } else {
        high = day >= 0 ? point + millisecond : d + millisecond;
    }
    return true;
}

// The smallest float not below `x`. Values beyond the finite floats are settled before the cast,
// and a cast that rounded down is moved up one step.
float floatAtLeast(double x)
{
    if (x > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (x < -FLT_MAX)
        return x == -infinity ? -std::numeric_limits<float>::infinity() : -FLT_MAX;
    float f = float(x);
    if (double(f) < x)
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

// Negating twice turns rounding up into rounding down.
float floatAtMost(double x)
{
    return -floatAtLeast(-x);
}

std::optional<StoredRange> realRange(const ColumnDef &column, KeyOp op, const KeyValue &value)
{
    double low = 0, high = 0;
    bool exact = false;
    if (value.kind == KeyValue::Kind::Text) {
        if (column.kind != ColumnKind::DateTime || !dateBounds(op, value.text, low, high))
            return std::nullopt;
    } else {
        double point = value.real;
        if (value.kind == KeyValue::Kind::Integer)
            point = double(value.integer);
        else if (value.kind != KeyValue::Kind::Real || std::isnan(point))
            return std::nullopt;
        // Large integers may round as doubles: 2^53 + 1 becomes 2^53. The comparison is made in
        // Int128 because INT64_MAX rounds to 2^63, which int64_t cannot hold.
        exact = value.kind == KeyValue::Kind::Real || Int128(point) == value.integer;
        const double below = exact ? point : std::nextafter(point, -infinity);
        const double above = exact ? point : std::nextafter(point, infinity);
        low = -infinity;
        high = infinity;
        if (op == KeyOp::Equal || op == KeyOp::GreaterEqual)
            low = below;
        else if (op == KeyOp::Greater)
            low = exact ? std::nextafter(point, infinity) : below;
        if (op == KeyOp::Equal || op == KeyOp::LessEqual)
            high = above;
        else if (op == KeyOp::Less)
            high = exact ? std::nextafter(point, -infinity) : above;
        // Stepping beyond infinity stays at infinity, which would let `> infinity` match infinity
        // itself; crossed limits make the range empty.
        if ((op == KeyOp::Greater && point == infinity)
            || (op == KeyOp::Less && point == -infinity))
            low = infinity, high = -infinity;
    }
    StoredRange range;
    range.empty = !(low <= high);
    // Both zeros compare equal but have keys of their own, -0 just before +0.
    if (column.kind == ColumnKind::Single) {
        // Rounding inwards keeps only floats within the double limits. For `= 0.1` the nearest
        // floats lie on either side, so the limits cross and the range is empty.
        const float from = floatAtLeast(low), to = floatAtMost(high);
        range.empty = range.empty || !(from <= to);
        range.low.bytes = storedBytes(from == 0 ? -0.0f : from);
        range.high.bytes = storedBytes(to == 0 ? 0.0f : to);
    } else {
        range.low.bytes = storedBytes(low == 0 ? -0.0 : low);
        range.high.bytes = storedBytes(high == 0 ? 0.0 : high);
    }
    return range;
}

} // namespace

std::optional<StoredRange> storedRange(const ColumnDef &column, KeyOp op, const KeyValue &value)
{
    if (op == KeyOp::IsNull || value.kind == KeyValue::Kind::Null)
        return std::nullopt;
    switch (column.kind) {
    case ColumnKind::Byte:
    case ColumnKind::Integer:
    case ColumnKind::Long:
    case ColumnKind::Complex:
    case ColumnKind::BigInt:
    case ColumnKind::Currency:
        return integerRange(column, op, value);
    case ColumnKind::Single:
    case ColumnKind::Double:
    case ColumnKind::DateTime:
        return realRange(column, op, value);
    case ColumnKind::Boolean: {
        if (op != KeyOp::Equal || value.kind == KeyValue::Kind::Text)
            return std::nullopt;
        const double number
            = value.kind == KeyValue::Kind::Integer ? double(value.integer) : value.real;
        StoredRange range;
        range.empty = number != 0 && number != 1 && number != -1;
        // Both ends carry the same presence flag and no bytes, as 1 and -1 select the same stored
        // value.
        range.low.present = range.high.present = number != 0;
        return range;
    }
    case ColumnKind::Guid: {
        std::array<uint8_t, 16> guid {};
        if (value.kind != KeyValue::Kind::Text || op != KeyOp::Equal
            || !guidFromText(value.text, guid))
            return std::nullopt;
        StoredRange range;
        range.low.bytes = range.high.bytes = std::string(guid.begin(), guid.end());
        return range;
    }
    default:
        return std::nullopt;
    }
}

} // namespace liteaccess::jet
