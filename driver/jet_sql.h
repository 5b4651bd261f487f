#pragma once

#include <optional>
#include <string>
#include <vector>

namespace liteaccess {

// One word of a statement for an Access file: a bare word, a name that was quoted in
// [brackets], "double quotes" or `backquotes` (the quotes taken off), or a punctuation mark.
struct SqlWord {
    std::string text;
    bool quoted = false;

    // A bare word equal to `keyword` without regard to case.
    bool is(const char *keyword) const;
    // The bare punctuation mark `mark`.
    bool isMark(char mark) const { return !quoted && text.size() == 1 && text[0] == mark; }
};

// Splits a statement into words. Inside a quoted name a doubled closing quote stands for one.
// Returns none for a quote that is never closed.
std::optional<std::vector<SqlWord>> splitWords(const std::string &sql);

} // namespace liteaccess
