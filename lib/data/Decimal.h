#pragma once

#include "data/Odbc.h"

#include <QByteArrayView>
#include <QLocale>
#include <QString>

#include <cstdint>

namespace data {

// Currency is kept as a whole number of ten-thousandths.
inline constexpr int kCurrencyScale = 4;

// Reads decimal text ("-12.5", " 7 ") as a whole number of 10^-scale units. Digits past the
// scale are dropped (toward zero) and a value past the 64-bit range is held at its end; both
// return false, as does text that is no decimal number (which reads as 0).
bool ParseScaledDecimal(QByteArrayView text, int scale, std::int64_t &value);

// Reads an SQL_NUMERIC_STRUCT, at the scale it carries, as a whole number of 10^-scale units,
// by the same rules as ParseScaledDecimal: digits past the scale are dropped (toward zero)
// and a value past the 64-bit range is held at its end, both returning false.
bool ScaledFromNumeric(const SQL_NUMERIC_STRUCT &numeric, int scale, std::int64_t &value);

// A scaled value as plain decimal text with all its `scale` decimals: "-12.5000".
QString ScaledDecimalText(std::int64_t value, int scale);

// A scaled value in the locale's currency format, rounded half away from zero to the
// locale's currency digits from the exact value, never through a binary fraction.
QString CurrencyText(std::int64_t value, int scale, const QLocale &locale);

// Exact decimal text in the locale's general number format with at most `digits`
// significant digits, rounded half away from zero; text that is no number is returned as is.
QString GeneralDecimalText(QByteArrayView text, int digits, const QLocale &locale);

} // namespace data
