#pragma once

// The translation's inner parts, shared by its files: the statement as a tree of bracketed
// groups, and each level of that tree as a row of items in the engine's SQL.

#include "sql_tokens.h"

#include <string>
#include <vector>

namespace liteaccess::dialect {

// A token, or a group: "(" or "{" with what it holds down to its closing mark.
struct Node {
    const Token *token = nullptr; // the token, or the group's opening mark
    const Token *close = nullptr; // a group's closing mark; null when the text ends first
    bool group = false;
    std::vector<Node> children;
};

// The tokens as a tree of groups. A closing mark without its opening one stays a token.
// Throws 42000 when groups nest deeper than the driver follows.
std::vector<Node> buildTree(const std::vector<Token> &tokens);

enum class ItemKind : unsigned char {
    Trivia, // blanks and comments
    Operand, // a literal, name, call, group or CASE expression
    Operator, // an arithmetic or concatenation operator: ^ * / % \ Mod + - &
    Other, // a keyword or punctuation that ends an operand
};

// One piece of a level, already in the engine's SQL.
struct Item {
    Item(ItemKind k, std::string t, std::string w = {}) :
        kind(k), text(std::move(t)), word(std::move(w))
    { }

    ItemKind kind;
    std::string text;
    std::string word; // a keyword or operator in upper case; empty for other items
    bool number = false; // an unsigned whole-number literal
    bool join = false; // an {oj ...} escape
};

struct Translation {
    // Every "?" is written "?N" with its position, because the translation may write a part
    // of the statement twice or move it.
    bool numberParameters = false;
    int parameters = 0;
    size_t depth = 0; // levels being built, against runaway nesting
};

// The items of one level, every group in it translated.
std::vector<Item> buildItems(const std::vector<Node> &nodes, Translation &translation);

// The text of items [begin, end) in the engine's SQL: each SELECT's TOP and DISTINCTROW
// rewritten, then every operand run.
std::string emitLevel(const std::vector<Item> &items, size_t begin, size_t end);

// The text of items [begin, end) with every run of operands and operators that holds Access's
// &, \, Mod or ^ written as calls, grouped by Access's precedence.
std::string emitRuns(const std::vector<Item> &items, size_t begin, size_t end);

// Throws 42000: the operator `op` lacks the operand `where` ("before" or "after") it.
[[noreturn]] void missingOperand(const Item &op, const char *where);

// An ODBC escape, the group {...}, as an item; throws 42000 for one the driver does not take.
Item escapeItem(const Node &group, Translation &translation);

// The index of the next node at or after `i` that is not a blank or comment.
size_t nextNode(const std::vector<Node> &nodes, size_t i);

// The index of the next item at or after `i` that is not Trivia, or `end`.
size_t skipTrivia(const std::vector<Item> &items, size_t i, size_t end);

} // namespace liteaccess::dialect
