#pragma once

#include <sqlite3.h>

namespace liteaccess {

// Registers Access's functions on the connection, with Access's semantics: IIf, Nz, the
// text functions (Left, Right, Mid, Len, InStr, UCase, LCase, Trim, LTrim, RTrim), the date
// functions (Year ... Second, Weekday, DateAdd, DateDiff, DatePart, DateSerial, DateValue,
// Date, Now, Time), the numbers' (Int, Fix, Round, Abs, Sgn, Val), the conversions (CStr,
// CLng, CInt, CDbl, CDate, CBool), Format, the functions that translateAccessSql writes for
// &, \, Mod and ^, and a LIKE that ignores case in every script. Names match in any case.
// Dates are the engine's text, "YYYY-MM-DD HH:MM:SS"; true is -1. A bad argument is an SQL
// error with a sentence that names the function.
void registerAccessFunctions(sqlite3 *db);

namespace functions {
void registerTextFunctions(sqlite3 *db);
void registerDateFunctions(sqlite3 *db);
void registerDateArithmetic(sqlite3 *db);
void registerNumberFunctions(sqlite3 *db);
void registerFormatFunction(sqlite3 *db);
} // namespace functions

} // namespace liteaccess
