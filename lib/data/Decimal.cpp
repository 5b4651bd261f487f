/*
 * Converts decimal text and ODBC numeric structures into 64-bit integers that count units of ten
 * to the power of minus the scale, and turns such integers or decimal text into text for display.
 * Text is first split into digits and a power of ten, so parsing and general formatting accept the
 * same numbers; numeric structures are read as a 128-bit magnitude. Both conversions into integers
 * cut surplus digits toward zero and clamp at the 64-bit limits, returning false for either loss,
 * while currency and general formatting round half away from zero. No call leaves state behind for
 * another.
 */
#include "data/Decimal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

namespace data {

namespace {

// The parts of a decimal number: its significant digits without leading zeros and the power
// of ten of the last of them.
struct DecimalParts {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The number equals the digits times ten to the exponent: "-12.50" gives 1250 and -2, negative.
// Zero leaves the digits empty yet succeeds. Exponent notation, group separators and text without
// a digit are refused.
bool splitDecimal(QByteArrayView text, DecimalParts &parts)
{
    qsizetype i = 0, end = text.size();
    while (i < end && isBlank(text[i]))
        ++i;
    while (end > i && isBlank(text[end - 1]))
        --end;
    if (i < end && (text[i] == '-' || text[i] == '+'))
        parts.negative = text[i++] == '-';
    bool point = false, any = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        any = true;
        // A skipped leading zero after the point must still lower the exponent below, so "0.05"
        // becomes 5 with exponent -2.
        if (!(c == '0' && parts.digits.empty()))
            parts.digits.push_back(c);
        if (point)
            --parts.exponent;
    }
    return any;
}

// Holds up to n = 19; a larger power wraps around 64 bits. Zero or less gives 1.
std::uint64_t powerOfTen(int n)
{
    std::uint64_t power = 1;
    while (n-- > 0)
        power *= 10;
    return power;
}

// The locale's currency digits, as its own currency format shows them.
int currencyDigits(const QLocale &locale)
{
    const QString zero = locale.toCurrencyString(0.0);
    const qsizetype point = zero.indexOf(locale.decimalPoint());
    if (point < 0)
        return 0;
    int digits = 0;
    for (qsizetype i = point + locale.decimalPoint().size(); i < zero.size() && zero[i].isDigit();
         ++i)
        ++digits;
    return digits;
}

} // namespace

// A false result still leaves a usable value: zero for text that is no number, the truncated value
// when nonzero digits were cut, or the nearest limit on overflow.
bool ParseScaledDecimal(QByteArrayView text, int scale, std::int64_t &value)
{
    value = 0;
    DecimalParts parts;
    if (!splitDecimal(text, parts))
        return false;
    // Drop the digits past the scale, then scale up what is left.
    bool exact = true;
    // For "1.23456" at scale 4 the exponent is -5, so one digit is dropped: 12345 remains, and the
    // lost 6 makes the result inexact.
    const int drop = -scale - parts.exponent;
    if (drop > 0) {
        const auto keep
            = parts.digits.size() > size_t(drop) ? parts.digits.size() - size_t(drop) : 0;
        exact = parts.digits.find_first_not_of('0', keep) == std::string::npos;
        parts.digits.resize(keep);
        parts.exponent = -scale;
    }
    // The negative range reaches one further than the positive, so the lowest 64-bit value still
    // counts as fitting.
    const std::uint64_t limit = parts.negative
        ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
        : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    bool overflow = false;
    const auto append = [&](unsigned digit) {
        // Tests whether magnitude * 10 + digit would pass the limit without computing it, since
        // the product itself could wrap.
        if (magnitude > (limit - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    };
    for (char c : parts.digits)
        append(static_cast<unsigned>(c - '0'));
    // Text with fewer decimals than the scale is padded with zeros: "12" at scale 4 becomes
    // 120000.
    for (int i = -scale; i < parts.exponent; ++i)
        append(0);
    if (overflow)
        magnitude = limit;
    value = parts.negative ? static_cast<std::int64_t>(0 - magnitude)
                           : static_cast<std::int64_t>(magnitude);
    return exact && !overflow;
}

bool ScaledFromNumeric(const SQL_NUMERIC_STRUCT &numeric, int scale, std::int64_t &value)
{
    __extension__ typedef unsigned __int128 Wide;
    const bool negative = numeric.sign == 0;
    const Wide limit = negative ? Wide(std::numeric_limits<std::int64_t>::max()) + 1
                                : Wide(std::numeric_limits<std::int64_t>::max());
    // Little-endian bytes: the low eight as one word, the high eight (zero for any value of
    // 64 bits) only when they are not.
    std::uint64_t low = 0, high = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&low, numeric.val, sizeof low);
        std::memcpy(&high, numeric.val + sizeof low, sizeof high);
    } else {
        for (int i = 7; i >= 0; --i) {
            low = low << 8 | numeric.val[i];
            high = high << 8 | numeric.val[i + 8];
        }
    }
    // A 64-bit value already at the wanted scale skips the 128-bit divisions; the general path
    // below would give the same result.
    if (high == 0 && numeric.scale == scale) {
        const bool fits = low <= static_cast<std::uint64_t>(limit);
        value = negative ? static_cast<std::int64_t>(0 - (fits ? low : std::uint64_t(limit)))
                         : static_cast<std::int64_t>(fits ? low : std::uint64_t(limit));
        return fits;
    }
    Wide magnitude = Wide(high) << 64 | low;
    // Drop the digits past the scale, then scale up what is left.
    bool exact = true;
    for (int s = numeric.scale; s > scale; --s) {
        exact = exact && magnitude % 10 == 0;
        magnitude /= 10;
    }
    bool fits = true;
    for (int s = numeric.scale; s < scale && fits; ++s) {
        // Checked before multiplying, and the loop stops at the first failure, so a product that
        // wrapped is replaced by the limit below.
        fits = magnitude <= limit / 10;
        magnitude *= 10;
    }
    if (!fits || magnitude > limit) {
        fits = false;
        magnitude = limit;
    }
    const auto kept = static_cast<std::uint64_t>(magnitude);
    value = negative ? static_cast<std::int64_t>(0 - kept) : static_cast<std::int64_t>(kept);
    return exact && fits;
}

QString ScaledDecimalText(std::int64_t value, int scale)
{
    // Negating as unsigned keeps the lowest 64-bit value defined, which has no positive signed
    // counterpart.
    const std::uint64_t magnitude
        = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Padding to scale + 1 digits guarantees one before the point: 5 at scale 4 becomes 00005,
    // then 0.0005.
    QString digits = QString::number(magnitude).rightJustified(scale + 1, QLatin1Char('0'));
    if (scale > 0)
        digits.insert(digits.size() - scale, QLatin1Char('.'));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString CurrencyText(std::int64_t value, int scale, const QLocale &locale)
{
    const int digits = std::min(currencyDigits(locale), scale);
    std::uint64_t magnitude
        = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::uint64_t divisor = powerOfTen(scale - digits);
    const std::uint64_t rest = magnitude % divisor;
    magnitude /= divisor;
    // Comparing with the remainder of the divisor avoids doubling rest. From scale 4 to two
    // digits, 12350 leaves 50 of 100 and rounds 123 up to 124.
    if (rest >= divisor - rest) // half or more: away from zero
        ++magnitude;
    // Decided after rounding, so a small negative amount that rounds to zero shows no minus sign.
    const bool negative = value < 0 && magnitude != 0;

    const std::uint64_t unit = powerOfTen(digits);
    QString number = locale.toString(static_cast<qulonglong>(magnitude / unit));
    if (digits > 0)
        number += locale.decimalPoint()
            + locale.toString(static_cast<qulonglong>(magnitude % unit))
                  .rightJustified(digits, locale.zeroDigit().at(0));
    // The locale's pattern around the number: its symbol, sign and brackets.
    const QString pattern = locale.toCurrencyString(negative ? -1.0 : 1.0);
    // This must match how the pattern writes its 1, because that text is what gets swapped for the
    // number; if it isn't found, the result has no currency symbol.
    const QString one = locale.toString(1.0, 'f', digits);
    const qsizetype at = pattern.indexOf(one);
    if (at < 0)
        return (negative ? locale.negativeSign() : QString()) + number;
    return QString(pattern).replace(at, one.size(), number);
}

QString GeneralDecimalText(QByteArrayView text, int digits, const QLocale &locale)
{
    DecimalParts parts;
    if (!splitDecimal(text, parts))
        return QString::fromLatin1(text.data(), text.size()).trimmed();
    if (parts.digits.empty())
        return locale.toString(0);
    // Round to `digits` significant digits, half away from zero.
    if (parts.digits.size() > size_t(digits)) {
        const bool up = parts.digits[size_t(digits)] >= '5';
        parts.exponent += static_cast<int>(parts.digits.size()) - digits;
        parts.digits.resize(size_t(digits));
        // Carries the round-up leftwards through nines. With four digits, 99996 turns 9999 into
        // 0000, then 1000 with the exponent raised once more, giving 100000.
        for (size_t i = parts.digits.size(); up && i-- > 0;) {
            if (parts.digits[i] == '9') {
                parts.digits[i] = '0';
                if (i == 0) {
                    parts.digits.insert(parts.digits.begin(), '1');
                    parts.digits.pop_back();
                    ++parts.exponent;
                }
            } else {
                ++parts.digits[i];
                break;
            }
        }
    }
    // At most `digits` significant digits pass through a double and back unchanged.
    const std::string exact
        = (parts.negative ? "-" : "") + parts.digits + "e" + std::to_string(parts.exponent);
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(QByteArray::fromStdString(exact).toDouble(), 'g', digits);
}

} // namespace data
