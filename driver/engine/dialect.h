#pragma once

#include <string>

namespace liteaccess {

// Access SQL, as the Access ODBC driver takes it, in SQLite's SQL for the engine:
// - [names] (with "]]" for "]") become double-quoted names; string literals, "quoted" and
//   `quoted` names and comments are copied as they are;
// - #dates# and the ODBC escapes {d}, {t} and {ts} become the text 'YYYY-MM-DD HH:MM:SS';
//   {fn ...} becomes a call of the matching function, {oj ...} its join, {escape '\'} ESCAPE;
// - TOP n [PERCENT] becomes a LIMIT that keeps Access's ties on the ORDER BY;
// - DISTINCTROW on one table is dropped, as it changes nothing there;
// - &, \, Mod and ^ become calls of the engine's functions, grouped by Access's precedence;
//   True and False become -1 and 0.
// A statement without any of these comes back byte for byte. Throws 42000 (22008 for a date
// that does not exist) naming what it cannot translate faithfully; it never guesses.
std::string translateAccessSql(const std::string &sql);

} // namespace liteaccess
