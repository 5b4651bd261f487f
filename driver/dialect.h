#pragma once

#include <string>

namespace liteaccess {

// Rewrites the one piece of Access SQL that SQLite reads differently: inside a [bracketed]
// name, "]]" stands for "]". SQLite's brackets have no such escape, so every bracketed name is
// written in double quotes instead. String literals, quoted names and comments are copied as
// they are; a statement without "]]" is returned unchanged.
std::string translateBrackets(const std::string &sql);

} // namespace liteaccess
