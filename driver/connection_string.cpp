/*
 * Splits an ODBC connection string into an ordered list of keyword and value pairs, answers
 * lookups in that list and writes single pairs back out. parse walks the text from left to right
 * and collects the pairs that have a keyword. value and set then search the list from the front,
 * so the first of two pairs with the same keyword is the one that counts. pair is the way back: it
 * adds the braces and doubled "}" that parse takes off.
 */
#include "connection_string.h"

#include "diagnostics.h"

#include <strings.h>

namespace liteaccess {

namespace {

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The sizes are compared first so that both reads stay inside their text, which a string_view does
// not end with a zero, and so that "DB" does not match "DBQ".
bool sameKeyword(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

ConnectionString ConnectionString::parse(std::string_view text)
{
    ConnectionString result;
    size_t pos = 0;
    while (pos < text.size()) {
        // In "PWD={a;b}" the semicolon found here lies inside the braces, so the braced branch
        // looks for its own end and only the unbraced branch uses this one.
        const size_t equals = text.find('=', pos);
        const size_t semicolon = text.find(';', pos);
        if (equals == std::string_view::npos
            || (semicolon != std::string_view::npos && semicolon < equals)) {
            // A fragment without "=" carries nothing; skip to the next pair.
            if (semicolon == std::string_view::npos)
                break;
            pos = semicolon + 1;
            continue;
        }
        const std::string keyword(trim(text.substr(pos, equals - pos)));
        size_t valueStart = equals + 1;
        // Blanks are skipped only to see whether a brace follows. The unbraced branch starts again
        // from equals, so "A= x" keeps its leading blank.
        while (valueStart < text.size() && text[valueStart] == ' ')
            ++valueStart;
        std::string value;
        if (valueStart < text.size() && text[valueStart] == '{') {
            size_t i = valueStart + 1;
            for (; i < text.size(); ++i) {
                if (text[i] == '}') {
                    // A doubled "}" yields one and the scan goes on; a single one ends the value.
                    // "{a}}b}" gives "a}b".
                    if (i + 1 < text.size() && text[i + 1] == '}') {
                        value.push_back('}');
                        ++i;
                        continue;
                    }
                    break;
                }
                value.push_back(text[i]);
            }
            if (i == text.size())
                throw OdbcError(Sqlstate::S08001,
                                "The value of " + keyword
                                    + " in the connection string has no closing brace.");
            // Only blanks may stand between the closing brace and the end of the pair.
            size_t next = i + 1;
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t'))
                ++next;
            if (next < text.size() && text[next] != ';')
                throw OdbcError(Sqlstate::S08001,
                                "The braced value of " + keyword
                                    + " in the connection string is followed by more text before "
                                      "the next ';'.");
            // Without a following ";" this lands past the end of the text, which ends the loop.
            pos = next + 1;
        } else {
            // An unbraced value runs to the next ";" and is kept exactly as written after "=".
            const size_t end = semicolon == std::string_view::npos ? text.size() : semicolon;
            value = std::string(text.substr(equals + 1, end - equals - 1));
            pos = end + 1;
        }
        if (!keyword.empty())
            result.m_pairs.emplace_back(keyword, std::move(value));
    }
    return result;
}

std::optional<std::string> ConnectionString::value(std::string_view keyword) const
{
    for (const auto &[key, value] : m_pairs) {
        if (sameKeyword(key, keyword))
            return value;
    }
    return std::nullopt;
}

void ConnectionString::set(const std::string &keyword, const std::string &value)
{
    // Changes the pair that value would return, leaving its place in the order and the spelling of
    // its keyword alone.
    for (auto &[key, existing] : m_pairs) {
        if (sameKeyword(key, keyword)) {
            existing = value;
            return;
        }
    }
    m_pairs.emplace_back(keyword, value);
}

std::string ConnectionString::pair(const std::string &keyword, const std::string &value)
{
    // Blanks at either end need braces too, so that they visibly belong to the value. "a}b" is
    // written as "{a}}b}".
    const bool needsBraces = value.find_first_of(";{}") != std::string::npos
        || (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!needsBraces)
        return keyword + "=" + value;
    std::string braced = keyword + "={";
    for (char c : value) {
        braced.push_back(c);
        if (c == '}')
            braced.push_back('}');
    }
    braced.push_back('}');
    return braced;
}

} // namespace liteaccess
