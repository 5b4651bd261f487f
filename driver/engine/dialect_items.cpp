#include "dialect_items.h"

#include "diagnostics.h"
#include "dialect_dates.h"
#include "odbc_functions.h"

#include <array>
#include <cctype>

namespace liteaccess::dialect {

namespace {

constexpr size_t kMaxDepth = 200;

// Adds the nodes up to the closing mark `close` (none at the top) and returns that mark, or
// null when the text ends first.
const Token *addNodes(const std::vector<Token> &tokens, size_t &i, std::vector<Node> &out,
                      char close, size_t depth)
{
    if (depth > kMaxDepth)
        throw OdbcError(Sqlstate::S42000,
                        "The statement nests parentheses or braces more than 200 deep.");
    while (i < tokens.size()) {
        const Token &token = tokens[i++];
        if (close && token.kind == TokenKind::Symbol && token.text.size() == 1
            && token.text[0] == close)
            return &token;
        if (token.isSymbol(")") || token.isSymbol("}"))
            throw OdbcError(Sqlstate::S42000,
                            "The statement has a " + std::string(token.text)
                                + " without its opening mark.");
        if (!token.closed && !token.isTrivia())
            throw OdbcError(Sqlstate::S42000,
                            "The statement ends inside the quoted text or name that starts with "
                                + shownInMessage(token.text) + ".");
        Node node;
        node.token = &token;
        if (token.isSymbol("(") || token.isSymbol("{")) {
            node.group = true;
            node.close
                = addNodes(tokens, i, node.children, token.text[0] == '(' ? ')' : '}', depth + 1);
            if (!node.close && token.text[0] == '(')
                throw OdbcError(Sqlstate::S42000, "The statement has a ( without its ).");
        }
        out.push_back(std::move(node));
    }
    return nullptr;
}

bool isKeyword(const Token &token)
{
    static constexpr std::array<std::string_view, 59> keywords = {
        "ALL",    "AND",       "AS",       "ASC",         "BETWEEN", "BY",     "COLLATE", "CROSS",
        "DELETE", "DESC",      "DISTINCT", "DISTINCTROW", "ELSE",    "END",    "ESCAPE",  "EXCEPT",
        "EXISTS", "FROM",      "FULL",     "GLOB",        "GROUP",   "HAVING", "IN",      "INNER",
        "INSERT", "INTERSECT", "INTO",     "IS",          "ISNULL",  "JOIN",   "LEFT",    "LIKE",
        "LIMIT",  "MATCH",     "NATURAL",  "NOT",         "NOTNULL", "OFFSET", "ON",      "OR",
        "ORDER",  "OUTER",     "PERCENT",  "REGEXP",      "RIGHT",   "SELECT", "SET",     "THEN",
        "TOP",    "UNION",     "UPDATE",   "USING",       "VALUES",  "WHEN",   "WHERE",   "WITH",
        "WINDOW", "OVER",      "FILTER"};
    for (const std::string_view keyword : keywords) {
        if (token.isWord(keyword))
            return true;
    }
    return false;
}

std::string upperText(std::string_view text)
{
    std::string out;
    for (const char c : text)
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

std::string groupText(const Node &group, Translation &translation)
{
    const std::vector<Item> items = buildItems(group.children, translation);
    std::string text(group.token->text);
    text += emitLevel(items, 0, items.size());
    if (group.close)
        text += group.close->text;
    return text;
}

// The index of the next node at or after `i` that is not a blank or comment.
size_t nextNode(const std::vector<Node> &nodes, size_t i)
{
    while (i < nodes.size() && !nodes[i].group && nodes[i].token->isTrivia())
        ++i;
    return i;
}

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

[[noreturn]] void unsupportedEscape(const std::string &what)
{
    throw OdbcError(Sqlstate::S42000, "The ODBC escape " + what + " is not supported.");
}

// The arguments of an {fn} call's group, each translated, split at its top-level commas.
std::vector<std::string> fnArguments(const Node &group, Translation &translation)
{
    std::vector<std::string> arguments;
    std::vector<Node> current;
    auto finish = [&] {
        const std::vector<Item> items = buildItems(current, translation);
        arguments.push_back(trimmed(emitLevel(items, 0, items.size())));
        current.clear();
    };
    for (const Node &child : group.children) {
        if (!child.group && child.token->isSymbol(",")) {
            finish();
        } else {
            current.push_back(child);
        }
    }
    finish();
    if (arguments.size() == 1 && arguments[0].empty())
        arguments.clear();
    return arguments;
}

// An ODBC escape {...} as an item.
Item escapeItem(const Node &group, Translation &translation)
{
    if (!group.close)
        throw OdbcError(Sqlstate::S42000, "An ODBC escape that starts with { has no closing }.");
    const std::vector<Node> &nodes = group.children;
    const size_t first = nextNode(nodes, 0);
    if (first == nodes.size() || nodes[first].group || nodes[first].token->kind != TokenKind::Word)
        unsupportedEscape("{...}");
    const Token &kind = *nodes[first].token;
    const std::string shown = "{" + std::string(kind.text) + " ...}";
    const size_t second = nextNode(nodes, first + 1);
    if (kind.isWord("D") || kind.isWord("T") || kind.isWord("TS") || kind.isWord("ESCAPE")) {
        if (second == nodes.size() || nodes[second].group
            || nodes[second].token->kind != TokenKind::String
            || nextNode(nodes, second + 1) != nodes.size())
            unsupportedEscape(shown + " without one quoted value");
        const std::string_view value = nodes[second].token->text;
        if (kind.isWord("ESCAPE"))
            return {ItemKind::Other, "ESCAPE " + std::string(value), "ESCAPE"};
        return {ItemKind::Operand, odbcDateLiteral(kind.text, value)};
    }
    if (kind.isWord("FN")) {
        const size_t call = second == nodes.size() ? second : nextNode(nodes, second + 1);
        if (second == nodes.size() || nodes[second].group
            || nodes[second].token->kind != TokenKind::Word || call == nodes.size()
            || !nodes[call].group || nodes[call].token->text != "("
            || nextNode(nodes, call + 1) != nodes.size())
            unsupportedEscape("{fn ...} without one function call in it");
        return {ItemKind::Operand,
                odbcFunctionCall(nodes[second].token->text, fnArguments(nodes[call], translation))};
    }
    if (kind.isWord("OJ")) {
        std::vector<Node> rest(nodes.begin() + static_cast<std::ptrdiff_t>(second), nodes.end());
        const std::vector<Item> items = buildItems(rest, translation);
        Item item {ItemKind::Other, emitLevel(items, 0, items.size())};
        item.join = true;
        return item;
    }
    unsupportedEscape(shown);
}

// The text of a name token in the engine's SQL.
std::string nameText(const Token &token)
{
    if (token.kind == TokenKind::BracketName && token.closed)
        return doubleQuoted(bracketedName(token));
    return std::string(token.text);
}

bool isName(const Node &node)
{
    return !node.group
        && (node.token->kind == TokenKind::Word || node.token->kind == TokenKind::QuotedName
            || node.token->kind == TokenKind::BracketName || node.token->isSymbol("*"));
}

} // namespace

std::vector<Node> buildTree(const std::vector<Token> &tokens)
{
    std::vector<Node> nodes;
    size_t i = 0;
    addNodes(tokens, i, nodes, '\0', 0);
    return nodes;
}

size_t skipTrivia(const std::vector<Item> &items, size_t i, size_t end)
{
    while (i < end && items[i].kind == ItemKind::Trivia)
        ++i;
    return i;
}

std::vector<Item> buildItems(const std::vector<Node> &nodes, Translation &translation)
{
    struct Nesting {
        Translation &translation;
        explicit Nesting(Translation &t) : translation(t)
        {
            if (++translation.depth > kMaxDepth)
                throw OdbcError(Sqlstate::S42000,
                                "The statement nests expressions more than 200 deep.");
        }
        ~Nesting() { --translation.depth; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
    } nesting(translation);
    std::vector<Item> items;
    auto afterOperand = [&] {
        const size_t last = items.size();
        for (size_t k = last; k > 0; --k) {
            // An {oj} or {escape} escape ends in an operand of its own once unwrapped.
            if (items[k - 1].kind != ItemKind::Trivia)
                return items[k - 1].kind == ItemKind::Operand || items[k - 1].join
                    || items[k - 1].word == "ESCAPE";
        }
        return false;
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node &node = nodes[i];
        if (node.group) {
            if (node.token->text == "{")
                items.push_back(escapeItem(node, translation));
            else
                items.push_back({ItemKind::Operand, groupText(node, translation)});
            continue;
        }
        const Token &token = *node.token;
        switch (token.kind) {
        case TokenKind::Blank:
        case TokenKind::Comment:
            items.push_back({ItemKind::Trivia, std::string(token.text)});
            continue;
        case TokenKind::Number: {
            Item item {ItemKind::Operand, std::string(token.text)};
            item.number = token.text.find_first_not_of("0123456789") == std::string_view::npos;
            items.push_back(std::move(item));
            continue;
        }
        case TokenKind::String:
            items.push_back({ItemKind::Operand, std::string(token.text)});
            continue;
        case TokenKind::Date:
            items.push_back({ItemKind::Operand, accessDateLiteral(token.text)});
            continue;
        case TokenKind::Parameter:
            ++translation.parameters;
            items.push_back({ItemKind::Operand,
                             translation.numberParameters && token.text == "?"
                                 ? "?" + std::to_string(translation.parameters)
                                 : std::string(token.text)});
            continue;
        case TokenKind::Symbol:
            if (token.text == "#")
                throw OdbcError(Sqlstate::S42000,
                                "A date literal that starts with # has no closing # on its line.");
            if (token.text.size() == 1
                && std::string_view("^*/%\\+-&").find(token.text[0]) != std::string_view::npos) {
                items.push_back(
                    {ItemKind::Operator, std::string(token.text), std::string(token.text)});
            } else {
                items.push_back(
                    {ItemKind::Other, std::string(token.text), std::string(token.text)});
            }
            continue;
        default:
            break;
        }
        // A name, keyword or call.
        const size_t next = nextNode(nodes, i + 1);
        const bool call
            = next < nodes.size() && nodes[next].group && nodes[next].token->text == "(";
        if (token.isWord("MOD") && afterOperand()) {
            items.push_back({ItemKind::Operator, std::string(token.text), "MOD"});
            continue;
        }
        if (token.kind == TokenKind::Word && !call) {
            if (token.isWord("TRUE") || token.isWord("FALSE")) {
                items.push_back({ItemKind::Operand, token.isWord("TRUE") ? "-1" : "0"});
                continue;
            }
            if (token.isWord("CASE")) {
                size_t depth = 0, end = i + 1;
                for (; end < nodes.size(); ++end) {
                    if (nodes[end].group)
                        continue;
                    if (nodes[end].token->isWord("CASE"))
                        ++depth;
                    else if (nodes[end].token->isWord("END") && depth-- == 0)
                        break;
                }
                if (end < nodes.size()) {
                    const std::vector<Node> inner(nodes.begin()
                                                      + static_cast<std::ptrdiff_t>(i + 1),
                                                  nodes.begin() + static_cast<std::ptrdiff_t>(end));
                    const std::vector<Item> innerItems = buildItems(inner, translation);
                    items.push_back({ItemKind::Operand,
                                     std::string(token.text)
                                         + emitLevel(innerItems, 0, innerItems.size())
                                         + std::string(nodes[end].token->text)});
                    i = end;
                    continue;
                }
            }
            if (isKeyword(token)) {
                items.push_back({ItemKind::Other, std::string(token.text), upperText(token.text)});
                continue;
            }
        }
        std::string text = token.isWord("LEFT") || token.isWord("RIGHT") ? doubleQuoted(token.text)
                                                                         : nameText(token);
        if (call) {
            for (size_t k = i + 1; k < next; ++k)
                text += nodes[k].token->text;
            text += groupText(nodes[next], translation);
            i = next;
        } else {
            // A qualified name: name.name, name.*
            while (true) {
                const size_t dot = nextNode(nodes, i + 1);
                if (dot >= nodes.size() || nodes[dot].group || !nodes[dot].token->isSymbol("."))
                    break;
                const size_t part = nextNode(nodes, dot + 1);
                if (part >= nodes.size() || !isName(nodes[part]))
                    break;
                for (size_t k = i + 1; k < part; ++k)
                    text += nodes[k].token->text;
                text += nameText(*nodes[part].token);
                i = part;
            }
        }
        items.push_back({ItemKind::Operand, std::move(text)});
    }
    return items;
}

} // namespace liteaccess::dialect
