#pragma once

#include "odbc.h"

#include <string>
#include <string_view>

namespace liteaccess {

// Text crosses the driver's boundary as UTF-8 (the ANSI entry points) or UTF-16 (the W
// entry points); inside the driver every string is UTF-8.

std::u16string utf8ToUtf16(std::string_view text);
// Writes at most `capacity` UTF-16 units to `out` (which need not be aligned) and returns how
// many the whole text takes.
size_t utf8ToUtf16(std::string_view text, void *out, size_t capacity);
std::string utf16ToUtf8(std::u16string_view text);
// Whether `text` is well-formed UTF-8, so that decoding it replaces nothing with U+FFFD.
bool isWellFormedUtf8(std::string_view text);

// How many units of an application's string count: up to `length` units (SQL_NTS: no limit),
// and never past the first NUL. A NUL ends a string even inside the given length, as in every
// other driver: clients that count the terminator (sizeof of a literal, or Qt's ODBC plugin
// with connection strings) mean the text before it.
template <typename Unit> size_t textLength(const Unit *text, SQLLEN length);

// An input string from the application: `length` is a byte count, or SQL_NTS; it ends at the
// first NUL all the same.
std::string inputString(const SQLCHAR *text, SQLLEN length);
// A wide input string: `length` counts characters, or is SQL_NTS; it ends at the first NUL.
std::string inputString(const SQLWCHAR *text, SQLLEN length);

// Where an output string goes: a buffer of `capacity` units (bytes or SQLWCHARs) and a place
// for the full length, reported in units unless `lengthInBytes` says bytes.
struct StringTarget {
    void *buffer = nullptr;
    SQLLEN capacity = 0;
    bool wide = false;
    bool lengthInBytes = false;
};

// Writes `text` null-terminated and cut to fit; returns the full length in the target's units
// and whether it was cut.
struct StringWrite {
    SQLLEN length = 0;
    bool truncated = false;
};
StringWrite writeString(const std::string &text, const StringTarget &target);

} // namespace liteaccess
