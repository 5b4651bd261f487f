/*
 * Scans a statement once from left to right, appending to one output string while each branch
 * moves the index past what it consumed. Quoted runs and comments are recognised before brackets,
 * so a "[" inside them starts no name. For example, [a]]b] becomes "a]b" in double quotes.
 */
#include "dialect.h"

namespace liteaccess {

namespace {

// Copies a quoted run that starts at `i` (a doubled quote stays inside it); returns the index
// after it.
size_t copyQuoted(const std::string &sql, size_t i, char quote, std::string &out)
{
    out.push_back(sql[i++]);
    while (i < sql.size()) {
        out.push_back(sql[i]);
        if (sql[i] == quote) {
            // A doubled quote is copied as a pair, so 'it''s' stays one run instead of ending at
            // the second quote.
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                out.push_back(sql[++i]);
            } else {
                return i + 1;
            }
        }
        ++i;
    }
    // An unclosed quote takes the rest of the text.
    return i;
}

// Copies through the end marker itself, or to the end of the text when there is none, as with a
// last "--" line.
size_t copyUntil(const std::string &sql, size_t i, const char *end, std::string &out)
{
    size_t stop = sql.find(end, i);
    stop = stop == std::string::npos ? sql.size() : stop + std::char_traits<char>::length(end);
    out.append(sql, i, stop - i);
    return stop;
}

} // namespace

std::string translateBrackets(const std::string &sql)
{
    // This looks at the raw text, so a "]]" inside a literal also starts the scan, and then plain
    // [name] is rewritten too.
    if (sql.find("]]") == std::string::npos)
        return sql;
    std::string out;
    out.reserve(sql.size() + 8);
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`') {
            i = copyQuoted(sql, i, c, out);
        } else if (sql.compare(i, 2, "--") == 0) {
            i = copyUntil(sql, i, "\n", out);
        } else if (sql.compare(i, 2, "/*") == 0) {
            i = copyUntil(sql, i, "*/", out);
        } else if (c == '[') {
            std::string name;
            size_t j = i + 1;
            bool closed = false;
            while (j < sql.size()) {
                if (sql[j] == ']') {
                    if (j + 1 < sql.size() && sql[j + 1] == ']') {
                        name.push_back(']');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                name.push_back(sql[j++]);
            }
            if (!closed) { // leave an unfinished name for SQLite to report
                out.append(sql, i, std::string::npos);
                break;
            }
            out.push_back('"');
            for (char n : name) {
                out.push_back(n);
                // A double quote within the name must be doubled, or it would end the new quoted
                // name early.
                if (n == '"')
                    out.push_back('"');
            }
            out.push_back('"');
            i = j;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

} // namespace liteaccess
