#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace liteaccess {

// The driver's one scanner of SQL text. Every rewrite of a statement reads its words,
// literals and punctuation from here, so that a quote or comment means the same to all of
// them.
enum class TokenKind : unsigned char {
    Blank, // spaces, tabs, CR and LF
    Comment, // "-- ..." to the end of the line, or "/* ... */"
    Word, // a name or keyword: letters, digits, "_", "$" and every byte of a non-ASCII letter
    Number, // 12, 1.5, .5, 1e3
    String, // '...' with '' inside
    QuotedName, // "..." or `...`, copied as they are
    BracketName, // [...] with ]] inside
    Date, // #...# on one line
    Parameter, // ?, ?3, :name, @name, $name
    Symbol, // an operator or punctuation mark: <> <= >= != == || << >> or one character
};

struct Token {
    TokenKind kind;
    std::string_view text; // the token's bytes in the statement
    // False for a quoted run, bracketed name or comment that reaches the end of the text.
    bool closed = true;

    bool isTrivia() const { return kind == TokenKind::Blank || kind == TokenKind::Comment; }
    // Whether this is the word `word` in any case (`word` is given in upper case).
    bool isWord(std::string_view word) const;
    bool isSymbol(std::string_view symbol) const
    {
        return kind == TokenKind::Symbol && text == symbol;
    }
};

// Splits the statement into tokens whose texts, put together, are the statement byte for byte.
// Never fails: a byte that starts nothing else is a one-byte Symbol.
std::vector<Token> tokenize(std::string_view sql);

// The first word of a statement, skipping blanks and comments, in ASCII upper case; empty when
// the statement starts with something else.
std::string firstKeyword(std::string_view sql);

// The name a BracketName token stands for: the text between the brackets, "]]" read as "]".
std::string bracketedName(const Token &token);

// A piece of a statement as a message shows it: control characters as "?", and cut to 60
// bytes with "..." after.
std::string shownInMessage(std::string_view text);

// `name` as an SQLite double-quoted name.
std::string doubleQuoted(std::string_view name);

} // namespace liteaccess
