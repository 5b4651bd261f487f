/*
 * Turns a statement's tokens into a tree of parenthesis and brace groups, then turns each level of
 * that tree into a flat row of items whose text is already SQL for the engine. buildTree comes
 * first and refuses stray closing marks and unclosed quotes. buildItems then walks the nodes from
 * left to right, calling itself and emitLevel for a parenthesised group or a CASE body, so the
 * outer level sees finished text as a single operand. One Translation carries the parameter count
 * and depth through the levels. Nodes point into the token vector, which must outlive them.
 */
#include "dialect_items.h"

#include "common/ascii_case.h"

#include "diagnostics.h"
#include "dialect_dates.h"

#include <array>

namespace liteaccess::dialect {

namespace {

constexpr size_t kMaxDepth = 200;

// Adds the nodes up to the closing mark `close` (none at the top) and returns that mark, or
// null when the text ends first.
const Token *addNodes(const std::vector<Token> &tokens, size_t &i, std::vector<Node> &out,
                      char close, size_t depth)
{
    // The top level is depth 0, so 200 open groups pass and the next one throws, before the
    // recursion can exhaust the stack.
    if (depth > kMaxDepth)
        throw OdbcError(Sqlstate::S42000,
                        "The statement nests parentheses or braces more than 200 deep.");
    while (i < tokens.size()) {
        // `i` is shared with the nested calls by reference: a group's call leaves it just after
        // the closing mark, where this loop goes on.
        const Token &token = tokens[i++];
        if (close && token.kind == TokenKind::Symbol && token.text.size() == 1
            && token.text[0] == close)
            return &token;
        // The group's own closing mark was taken above, so one that gets here has no opening mark
        // or closes the wrong kind of group: in "{ ( }" the } throws.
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
            // Only a missing ) is refused here; a { without its } stays in the tree with a null
            // `close` and goes to escapeItem.
            if (!node.close && token.text[0] == '(')
                throw OdbcError(Sqlstate::S42000, "The statement has a ( without its ).");
        }
        out.push_back(std::move(node));
    }
    return nullptr;
}

// Decides which words end an operand instead of being read as names. CASE, MOD, TRUE and FALSE are
// not in the list; buildItems tests for them itself. The array size has to match the words, since
// a larger one would add empty entries.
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

// The keywords that are also names of functions: LEFT(s, n), like(p, s) and the like.
bool isFunctionWord(const Token &token)
{
    for (const std::string_view word : {"LEFT", "RIGHT", "LIKE", "GLOB", "MATCH", "REGEXP"}) {
        if (token.isWord(word))
            return true;
    }
    return false;
}

std::string upperText(std::string_view text)
{
    std::string out;
    for (const char c : text)
        out.push_back(asciiUpper(c));
    return out;
}

// Translates what the group holds as a level of its own and puts the marks back around it, so the
// parent gets one finished operand: (a & b) becomes (access_concat(a, b)).
std::string groupText(const Node &group, Translation &translation)
{
    const std::vector<Item> items = buildItems(group.children, translation);
    std::string text(group.token->text);
    text += emitLevel(items, 0, items.size());
    if (group.close)
        text += group.close->text;
    return text;
}

// The text of a name token in the engine's SQL.
std::string nameText(const Token &token)
{
    if (token.kind == TokenKind::BracketName && token.closed)
        return doubleQuoted(bracketedName(token));
    return std::string(token.text);
}

// Asked only about what follows a dot, so keywords count as names here: t.Order stays one operand
// instead of ending at ORDER. The * is there for t.*.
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

// Returns nodes.size() when nothing is left, so callers compare before indexing.
size_t nextNode(const std::vector<Node> &nodes, size_t i)
{
    while (i < nodes.size() && !nodes[i].group && nodes[i].token->isTrivia())
        ++i;
    return i;
}

size_t skipTrivia(const std::vector<Item> &items, size_t i, size_t end)
{
    while (i < end && items[i].kind == ItemKind::Trivia)
        ++i;
    return i;
}

// A call, a qualified name and a CASE expression each take several nodes for one item; those
// branches move `i` to the last node they used, and the loop steps past it.
std::vector<Item> buildItems(const std::vector<Node> &nodes, Translation &translation)
{
    // Gives the level back when buildItems returns or a nested call throws; a copy would lower the
    // count twice, so copying is deleted.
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
    // Looks back past trivia to tell whether an operand has just ended. That separates the
    // operator in "a Mod b" from a column named Mod, and "x LIKE (y)" from the call Like(p, s).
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
            // Counted even when not numbering. Since nodes are walked left to right and a group is
            // translated when it is met, the third ? of the statement becomes ?3 at any depth.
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
            // The length is tested because only the first character is looked up; a longer symbol
            // that starts with one of these is not an operator here.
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
        // A keyword before a group stays a keyword (WHERE (, AND (, IN (, OVER (); only the
        // keywords that are functions too are calls there, where no operand comes before.
        const bool call = next < nodes.size() && nodes[next].group && nodes[next].token->text == "("
            && (!isKeyword(token) || (isFunctionWord(token) && !afterOperand()));
        // This comes before the call branch, so "a Mod (b + 1)" is an operator and its operand,
        // not a call of Mod. Without an operand before it, Mod goes on as a name or call.
        if (token.isWord("MOD") && afterOperand()) {
            items.push_back({ItemKind::Operator, std::string(token.text), "MOD"});
            continue;
        }
        if (token.kind == TokenKind::Word && !call) {
            // The parentheses keep -True from becoming --1, which would start a comment.
            if (token.isWord("TRUE") || token.isWord("FALSE")) {
                items.push_back({ItemKind::Operand, token.isWord("TRUE") ? "(-1)" : "0"});
                continue;
            }
            if (token.isWord("CASE")) {
                size_t depth = 0, end = i + 1;
                for (; end < nodes.size(); ++end) {
                    if (nodes[end].group)
                        continue;
                    // `depth` counts the CASEs opened inside this one. An inner END finds it above
                    // 0 and lowers it; the END that finds 0 is the match, and the wrapped value is
                    // not read again.
                    if (nodes[end].token->isWord("CASE"))
                        ++depth;
                    else if (nodes[end].token->isWord("END") && depth-- == 0)
                        break;
                }
                // With no matching END the word falls through and is kept as a name.
                if (end < nodes.size()) {
                    const std::vector<Node> inner(nodes.begin()
                                                      + static_cast<std::ptrdiff_t>(i + 1),
                                                  nodes.begin() + static_cast<std::ptrdiff_t>(end));
                    // WHEN, THEN and ELSE come out as Other items, so each part between them is a
                    // run of its own.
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
        // LEFT and RIGHT get here only as calls, the join keywords having been taken above.
        // Quoting makes SQLite read a function name: Left(n, 2) becomes "Left"(n, 2).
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
                // Looks ahead without moving `i`: when no name follows the dot, the operand ends
                // here and the dot becomes an item of its own.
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
