#pragma once

#include "jet/values.h"

#include <sqlite3.h>

namespace liteaccess::access {

// Whether the stored value `cell` equals `value` exactly, as a key the driver handed out
// compares with the row it came from: exact numbers (currency, decimals, integers) digit by
// digit whether the value comes as text or an integer, doubles by their value, dates and times
// in any of the driver's text forms (a date alone means midnight), GUIDs without regard to the
// case of their hex digits or their braces, Yes/No by truth (Access's True is -1), text and
// binary byte for byte. Null equals nothing.
bool sameValue(const jet::Value &cell, sqlite3_value *value);

} // namespace liteaccess::access
