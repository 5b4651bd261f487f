#pragma once

#include "odbc.h"

#include <cstddef>
#include <cstdint>

namespace liteaccess {

// Exact numbers with a fixed count of decimals (currency, NUMERIC(p,s)) kept as whole numbers
// of their smallest unit: 12.34 at scale 4 is 123400.

// The scaled value of a double when it is exact: when the decimal text of `value` with `scale`
// decimals reads back as `value` itself, which holds for any double that a decimal of that
// scale was stored as. False for other doubles (and for -0, whose text keeps its sign), which
// are left to the general conversion.
bool scaledFromDouble(double value, int scale, std::int64_t &scaled);

// The scaled value of a whole number; false when it does not fit.
bool scaledFromInteger(std::int64_t value, int scale, std::int64_t &scaled);

// Writes the text of a scaled value, "-12.3400" with exactly `scale` decimals, and returns its
// length. `out` needs room for 22 characters and the decimals.
std::size_t writeScaled(std::int64_t scaled, int scale, char *out);

// A scaled value as an SQL_NUMERIC_STRUCT of that scale.
SQL_NUMERIC_STRUCT numericFromScaled(std::int64_t scaled, SQLCHAR precision, int scale);

} // namespace liteaccess
