#pragma once

namespace liteaccess {

// The case of ASCII letters alone, whatever the process's locale: SQL words, type names and
// format letters are ASCII, and a locale's own rules (Turkish maps i to İ) must not reach them.
inline char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace liteaccess
