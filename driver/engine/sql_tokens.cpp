/*
 * Splits SQL text into tokens and offers small helpers for reading and quoting names. Tokens are
 * views into the caller's text, which must outlive them. Each scan takes at least one byte and
 * leaves no gaps, so the token texts joined in order give the input back and the loops that
 * advance by token length come to an end. Malformed input raises no error here: an unclosed quote
 * or block comment runs to the end of the text with closed set to false.
 */
#include "sql_tokens.h"

#include "common/ascii_case.h"

#include <algorithm>

namespace liteaccess {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isWordByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are parts of UTF-8 characters, so accented and non-Latin names stay
    // whole.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '$'
        || byte >= 0x80;
}

// The end of a quoted run starting at `i` whose closing mark, doubled, stands for itself.
size_t quotedEnd(std::string_view sql, size_t i, char close, bool &closed)
{
    for (size_t j = i + 1; j < sql.size(); ++j) {
        if (sql[j] != close)
            continue;
        // For 'it''s' the pair at offsets 3 and 4 is stepped over, the mark at 6 closes the run,
        // and the end returned is 7.
        if (j + 1 < sql.size() && sql[j + 1] == close) {
            ++j;
            continue;
        }
        closed = true;
        return j + 1;
    }
    closed = false;
    return sql.size();
}

size_t numberEnd(std::string_view sql, size_t i)
{
    while (i < sql.size() && isDigit(sql[i]))
        ++i;
    if (i < sql.size() && sql[i] == '.') {
        ++i;
        while (i < sql.size() && isDigit(sql[i]))
            ++i;
    }
    if (i < sql.size() && (sql[i] == 'e' || sql[i] == 'E')) {
        size_t j = i + 1;
        if (j < sql.size() && (sql[j] == '+' || sql[j] == '-'))
            ++j;
        // The exponent counts only if a digit follows: "1e5" is one number, while "1e+" ends after
        // the 1 and leaves the rest to later tokens.
        if (j < sql.size() && isDigit(sql[j])) {
            while (j < sql.size() && isDigit(sql[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

// One token starting at `i`.
Token scanOne(std::string_view sql, size_t i)
{
    // The caller must keep `i` inside the text. The order of the tests below matters, because
    // several kinds start with the same character.
    const char c = sql[i];
    auto make = [&](TokenKind kind, size_t end, bool closed = true) {
        return Token {kind, sql.substr(i, end - i), closed};
    };
    const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
    if (isBlank(c)) {
        size_t j = i;
        while (j < sql.size() && isBlank(sql[j]))
            ++j;
        return make(TokenKind::Blank, j);
    }
    if (c == '-' && next == '-') {
        // The line break is left out of the comment and starts the next token.
        const size_t end = sql.find('\n', i);
        return make(TokenKind::Comment, end == std::string_view::npos ? sql.size() : end);
    }
    if (c == '/' && next == '*') {
        const size_t end = sql.find("*/", i + 2);
        if (end == std::string_view::npos)
            return make(TokenKind::Comment, sql.size(), false);
        return make(TokenKind::Comment, end + 2);
    }
    bool closed = true;
    if (c == '\'') {
        const size_t end = quotedEnd(sql, i, '\'', closed);
        return make(TokenKind::String, end, closed);
    }
    if (c == '"' || c == '`') {
        const size_t end = quotedEnd(sql, i, c, closed);
        return make(TokenKind::QuotedName, end, closed);
    }
    if (c == '[') {
        const size_t end = quotedEnd(sql, i, ']', closed);
        return make(TokenKind::BracketName, end, closed);
    }
    if (c == '#') {
        // A date must close on its own line; otherwise the # is a symbol by itself and scanning
        // goes on right after it.
        const size_t end = sql.find_first_of("#\r\n", i + 1);
        if (end != std::string_view::npos && sql[end] == '#')
            return make(TokenKind::Date, end + 1);
        return make(TokenKind::Symbol, i + 1);
    }
    if (isDigit(c) || (c == '.' && isDigit(next)))
        return make(TokenKind::Number, numberEnd(sql, i));
    if (c == '?') {
        size_t j = i + 1;
        while (j < sql.size() && isDigit(sql[j]))
            ++j;
        return make(TokenKind::Parameter, j);
    }
    // Tested before words because $ is also a word byte: "$a" is a parameter, but "a$b" is one
    // word.
    if ((c == ':' || c == '@' || c == '$') && isWordByte(next)) {
        size_t j = i + 1;
        while (j < sql.size() && isWordByte(sql[j]))
            ++j;
        return make(TokenKind::Parameter, j);
    }
    if (isWordByte(c)) {
        size_t j = i;
        while (j < sql.size() && isWordByte(sql[j]))
            ++j;
        return make(TokenKind::Word, j);
    }
    static constexpr std::string_view pairs[] = {"<>", "<=", ">=", "!=", "==", "||", "<<", ">>"};
    // Two-character operators go first, or "<>" would split into "<" and ">". At the last byte the
    // substring is one character long and matches none.
    for (const std::string_view pair : pairs) {
        if (sql.substr(i, 2) == pair)
            return make(TokenKind::Symbol, i + 2);
    }
    return make(TokenKind::Symbol, i + 1);
}

} // namespace

bool Token::isWord(std::string_view word) const
{
    // Quoted and bracketed names never match, even when they spell a keyword. The word passed in
    // must be in upper case, since only the token's letters are raised.
    if (kind != TokenKind::Word || text.size() != word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (asciiUpper(text[i]) != word[i])
            return false;
    }
    return true;
}

std::vector<Token> tokenize(std::string_view sql)
{
    std::vector<Token> tokens;
    for (size_t i = 0; i < sql.size();) {
        tokens.push_back(scanOne(sql, i));
        i += tokens.back().text.size();
    }
    return tokens;
}

std::string firstKeyword(std::string_view sql)
{
    for (size_t i = 0; i < sql.size();) {
        // Scans one token at a time, so a long statement is read only as far as its first word.
        const Token token = scanOne(sql, i);
        if (token.kind == TokenKind::Word) {
            std::string word;
            for (const char c : token.text)
                word.push_back(asciiUpper(c));
            return word;
        }
        // Anything else ahead of the first word means there is no leading keyword, and the result
        // is empty.
        if (!token.isTrivia())
            return {};
        i += token.text.size();
    }
    return {};
}

std::string bracketedName(const Token &token)
{
    std::string name;
    // Drops the opening bracket, and the last character only when it really is the closing one:
    // "[a]]b]" gives "a]b", and an unclosed "[a" gives "a".
    const std::string_view text = token.text.substr(1, token.text.size() - (token.closed ? 2 : 1));
    for (size_t i = 0; i < text.size(); ++i) {
        name.push_back(text[i]);
        if (text[i] == ']')
            ++i; // the second of a "]]" pair
    }
    return name;
}

std::string shownInMessage(std::string_view text)
{
    size_t cut = std::min<size_t>(text.size(), 60);
    // Backs up while the first byte left out continues a UTF-8 character. If a two-byte character
    // fills offsets 59 and 60, the cut moves from 60 to 59 and the character is dropped whole.
    while (cut < text.size() && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut; // not inside a character
    std::string shown;
    // Control characters become question marks, so a line break in the input cannot split the
    // message.
    for (const char c : text.substr(0, cut))
        shown.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    return cut < text.size() ? shown + "..." : shown;
}

std::string doubleQuoted(std::string_view name)
{
    std::string out = "\"";
    // A quote inside the name is doubled so that it does not end the name early: a"b becomes
    // "a""b".
    for (const char c : name) {
        out.push_back(c);
        if (c == '"')
            out.push_back('"');
    }
    out.push_back('"');
    return out;
}

} // namespace liteaccess
