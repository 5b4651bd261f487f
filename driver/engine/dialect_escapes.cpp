// The ODBC escapes in braces: {d}, {t}, {ts}, {fn}, {oj} and {escape}.

#include "dialect_items.h"

#include "diagnostics.h"
#include "dialect_dates.h"
#include "odbc_functions.h"

namespace liteaccess::dialect {

namespace {

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Text of blanks only must leave here, as substr would throw for a start of npos.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Being [[noreturn]], it lets escapeItem end in a call of it without returning an Item.
[[noreturn]] void unsupportedEscape(const std::string &what)
{
    throw OdbcError(Sqlstate::S42000, "The ODBC escape " + what + " is not supported.");
}

// The arguments of an {fn} call's group, each translated, split at its top-level commas.
std::vector<std::string> fnArguments(const Node &group, Translation &translation)
{
    std::vector<std::string> arguments;
    std::vector<Node> current;
    // Translates the nodes collected so far as a level of their own, so operators and nested
    // SELECTs in an argument are handled as elsewhere. The shared `translation` is passed on, and
    // the arguments go through it in the order they are written.
    auto finish = [&] {
        const std::vector<Item> items = buildItems(current, translation);
        arguments.push_back(trimmed(emitLevel(items, 0, items.size())));
        current.clear();
    };
    for (const Node &child : group.children) {
        // Only commas that are direct children separate arguments; one inside nested parentheses
        // belongs to a child group and goes along with it.
        if (!child.group && child.token->isSymbol(",")) {
            finish();
        } else {
            current.push_back(child);
        }
    }
    finish();
    // An empty pair of parentheses yields one empty argument, which means none. "(,)" still gives
    // two.
    if (arguments.size() == 1 && arguments[0].empty())
        arguments.clear();
    return arguments;
}

} // namespace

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
        // Exactly one string token may follow the kind; blanks around it are skipped by nextNode.
        if (second == nodes.size() || nodes[second].group
            || nodes[second].token->kind != TokenKind::String
            || nextNode(nodes, second + 1) != nodes.size())
            unsupportedEscape(shown + " without one quoted value");
        const std::string_view value = nodes[second].token->text;
        if (kind.isWord("ESCAPE"))
            return {ItemKind::Operand, "ESCAPE " + std::string(value), "ESCAPE"};
        return {ItemKind::Operand, odbcDateLiteral(kind.text, value)};
    }
    if (kind.isWord("FN")) {
        // `second` should be the function's name and `call` its parenthesised group, with nothing
        // after it. The test keeps nextNode from being asked for a position past the end.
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
        // If nothing follows OJ, `second` equals nodes.size() and the copy is empty.
        std::vector<Node> rest(nodes.begin() + static_cast<std::ptrdiff_t>(second), nodes.end());
        const std::vector<Item> items = buildItems(rest, translation);
        Item item {ItemKind::Other, emitLevel(items, 0, items.size())};
        // The whole join becomes one item, so this flag is how joinsTables learns of it when it
        // decides on DISTINCTROW.
        item.join = true;
        return item;
    }
    unsupportedEscape(shown);
}

} // namespace liteaccess::dialect
