#include "scaled_number.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

namespace liteaccess {

namespace {

// Powers of ten that doubles hold exactly.
constexpr double kPowers[]
    = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr double kExactIntegers = 9007199254740992.0; // 2^53

std::uint64_t magnitudeOf(std::int64_t value)
{
    return value < 0 ? 0 - std::uint64_t(value) : std::uint64_t(value);
}

} // namespace

bool scaledFromDouble(double value, int scale, std::int64_t &scaled)
{
    if (scale < 0 || scale >= int(std::size(kPowers)) || (value == 0 && std::signbit(value)))
        return false;
    const double power = kPowers[scale];
    const double product = value * power;
    if (!(std::fabs(product) < kExactIntegers))
        return false;
    const auto candidate = static_cast<std::int64_t>(std::llround(product));
    // Both are exact doubles, and division rounds correctly: the quotient is the double
    // nearest to candidate / 10^scale, the double that decimal reads as. If that is `value`,
    // the decimal is `value`'s own text at this scale.
    if (static_cast<double>(candidate) / power != value)
        return false;
    scaled = candidate;
    return true;
}

bool scaledFromInteger(std::int64_t value, int scale, std::int64_t &scaled)
{
    if (scale < 0 || scale > 18)
        return false;
    std::int64_t result = value;
    for (int i = 0; i < scale; ++i) {
        if (__builtin_mul_overflow(result, 10, &result))
            return false;
    }
    scaled = result;
    return true;
}

std::size_t writeScaled(std::int64_t scaled, int scale, char *out)
{
    // Written from the last digit backwards, the point placed on the way.
    char text[48];
    char *p = text + sizeof text;
    std::uint64_t magnitude = magnitudeOf(scaled);
    for (int digit = 0; digit <= scale || magnitude != 0; ++digit) {
        if (digit == scale && scale > 0)
            *--p = '.';
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (scaled < 0)
        *--p = '-';
    const auto length = std::size_t(text + sizeof text - p);
    std::memcpy(out, p, length);
    return length;
}

SQL_NUMERIC_STRUCT numericFromScaled(std::int64_t scaled, SQLCHAR precision, int scale)
{
    SQL_NUMERIC_STRUCT numeric {};
    numeric.precision = precision;
    numeric.scale = SQLSCHAR(scale);
    numeric.sign = scaled < 0 ? 0 : 1;
    // Little-endian, the upper half of the sixteen bytes zero.
    const std::uint64_t magnitude = magnitudeOf(scaled);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(numeric.val, &magnitude, sizeof magnitude);
    } else {
        for (int i = 0; i < 8; ++i)
            numeric.val[i] = SQLCHAR(magnitude >> (8 * i));
    }
    return numeric;
}

} // namespace liteaccess
