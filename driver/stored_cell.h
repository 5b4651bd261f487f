#pragma once

#include "convert.h"

#include <optional>

namespace liteaccess {

// Room for the text of a value in stored form.
using StoredText = char[48];

// A cell in stored form (Cell::inStoredForm) as the text an SQLite file would hold for it,
// written into `text`: currency with four decimals ("-12.3400"), a timestamp as
// "YYYY-MM-DD HH:MM:SS" with ".mmm" when its milliseconds are not zero, a GUID as
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". Every other cell is returned as it is.
Cell storedFormAsText(const Cell &cell, StoredText &text);

// Whether a cell in stored form converts straight to `cType` (resolved), as below.
bool convertsStraight(const Cell &cell, const TypeInfo &type, SQLSMALLINT cType);

// Converts a cell in stored form straight to the C type that holds it (`cType`, resolved),
// without text: a timestamp to SQL_C_TYPE_TIMESTAMP, currency to SQL_C_NUMERIC of scale 4, a GUID
// to SQL_C_GUID. Bound back as a parameter of that type, such a value finds the stored one, so it
// is handed out as exact. None for another C type, which converts from the value's text
// (storedFormAsText), as from an SQLite file.
std::optional<Conversion> convertStoredForm(const Cell &cell, const TypeInfo &type,
                                            SQLSMALLINT cType, const Target &target);

} // namespace liteaccess
