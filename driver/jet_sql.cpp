/*
 * Cuts a statement into words in one scan from left to right and matches single words against
 * keywords. The scan knows no grammar, only quotes, marks and spaces. The quoted flag it sets
 * keeps a column named [where] from matching the keyword in is().
 */
#include "jet_sql.h"

#include <cctype>
#include <string_view>
#include <strings.h>

namespace liteaccess {

namespace {

constexpr std::string_view marks = "*;,()=?";

bool isSpace(char c)
{
    // std::isspace is undefined for a negative char, which a UTF-8 byte can be where char is
    // signed.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

bool SqlWord::is(const char *keyword) const
{
    return !quoted && strcasecmp(text.c_str(), keyword) == 0;
}

std::optional<std::vector<SqlWord>> splitWords(const std::string &sql)
{
    std::vector<SqlWord> words;
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (isSpace(c)) {
            ++i;
        } else if (c == '[' || c == '"' || c == '`') {
            const char close = c == '[' ? ']' : c;
            SqlWord word {{}, true};
            for (++i;; ++i) {
                if (i >= sql.size())
                    return std::nullopt;
                if (sql[i] == close) {
                    // [a]]b] gives the name a]b.
                    if (i + 1 < sql.size() && sql[i + 1] == close) {
                        word.text += close;
                        ++i;
                        continue;
                    }
                    break;
                }
                word.text += sql[i];
            }
            words.push_back(std::move(word));
            ++i;
        } else if (marks.find(c) != std::string_view::npos) {
            words.push_back({std::string(1, c), false});
            ++i;
        } else {
            size_t end = i;
            // Stops at an opening quote too, so a[b] gives two words. The first character is no
            // stop, so the word is never empty.
            while (end < sql.size() && !isSpace(sql[end]) && marks.find(sql[end]) == marks.npos
                   && sql[end] != '[' && sql[end] != '"' && sql[end] != '`')
                ++end;
            words.push_back({sql.substr(i, end - i), false});
            i = end;
        }
    }
    return words;
}

} // namespace liteaccess
