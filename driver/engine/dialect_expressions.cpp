// Runs of operands and operators, parsed by Access's precedence where Access's own operators
// need it: ^ first, then unary minus, * and /, \, Mod, + and -, and & last, each group read
// from the left. SQLite reads + - * / the same way, so a run without Access's operators is
// copied as it is.

#include "dialect_items.h"

#include "diagnostics.h"

namespace liteaccess::dialect {

namespace {

constexpr int kUnaryPrecedence = 6;
constexpr size_t kMaxTreeDepth = 200;

int precedence(const std::string &op)
{
    if (op == "^")
        return 7;
    if (op == "*" || op == "/" || op == "%")
        return 5;
    if (op == "\\")
        return 4;
    if (op == "MOD")
        return 3;
    if (op == "+" || op == "-")
        return 2;
    if (op == "&")
        return 1;
    return 0;
}

// The engine's function for each of Access's operators that SQLite lacks or reads otherwise.
const char *callFor(const std::string &op)
{
    if (op == "&")
        return "access_concat";
    if (op == "+")
        return "access_add"; // joins texts, and adds days to dates, as Access does
    if (op == "-")
        return "access_subtract"; // and subtracts them
    if (op == "/")
        return "access_divide"; // a fraction even of whole numbers
    if (op == "\\")
        return "access_intdiv";
    if (op == "MOD")
        return "access_mod";
    if (op == "^")
        return "access_power";
    return nullptr;
}

// Whether `op` is an operator SQLite does not have at all, whose missing operand is the
// translation's to report; a +, - or / without one is left for SQLite to judge, as it reads
// them.
bool accessOnly(const std::string &op)
{
    return callFor(op) != nullptr && op != "+" && op != "-" && op != "/";
}

// One node of a run's tree: a leaf (one operand item), a prefix operator, or a binary one.
struct Expr {
    size_t begin = 0, end = 0; // items covered
    size_t op = 0; // the operator's item; unused for a leaf
    int left = -1, right = -1; // children in the pool (a prefix operator has only `right`)
    bool rewritten = false; // holds an operator written as a call
    size_t depth = 1;
};

class RunParser {
public:
    RunParser(const std::vector<Item> &items, size_t end) : m_items(items), m_end(end) { }

    // Parses the run starting at `i`; -1 when no operand starts there.
    int parse(size_t i, int minPrecedence)
    {
        struct Nesting {
            size_t &count;
            ~Nesting() { --count; }
        } nesting {++m_nesting};
        if (m_nesting > kMaxTreeDepth)
            tooDeep();
        int lhs = prefix(i);
        if (lhs < 0)
            return -1;
        while (true) {
            const size_t k = skipTrivia(m_items, m_pool[lhs].end, m_end);
            if (k == m_end || m_items[k].kind != ItemKind::Operator)
                return lhs;
            const int p = precedence(m_items[k].word);
            if (p < minPrecedence)
                return lhs;
            const int rhs = parse(k + 1, p + 1);
            if (rhs < 0) {
                if (accessOnly(m_items[k].word))
                    missingOperand(m_items[k], "after");
                return lhs;
            }
            lhs = make(m_pool[lhs].begin, m_pool[rhs].end, k, lhs, rhs);
        }
    }

    const Expr &at(int index) const { return m_pool[static_cast<size_t>(index)]; }

private:
    int prefix(size_t i)
    {
        const size_t j = skipTrivia(m_items, i, m_end);
        if (j == m_end)
            return -1;
        const Item &item = m_items[j];
        if (item.kind == ItemKind::Operand) {
            m_pool.push_back({j, j + 1});
            return static_cast<int>(m_pool.size() - 1);
        }
        if (item.kind == ItemKind::Operator && (item.word == "-" || item.word == "+")) {
            const int operand = parse(j + 1, kUnaryPrecedence + 1);
            if (operand < 0)
                return -1;
            return make(j, m_pool[operand].end, j, -1, operand);
        }
        return -1;
    }

    int make(size_t begin, size_t end, size_t op, int left, int right)
    {
        Expr expr {begin, end, op, left, right};
        expr.rewritten = callFor(m_items[op].word) != nullptr;
        for (const int child : {left, right}) {
            if (child < 0)
                continue;
            expr.rewritten = expr.rewritten || m_pool[child].rewritten;
            expr.depth = std::max(expr.depth, m_pool[child].depth + 1);
        }
        if (expr.depth > kMaxTreeDepth)
            tooDeep();
        m_pool.push_back(expr);
        return static_cast<int>(m_pool.size() - 1);
    }

    [[noreturn]] static void tooDeep()
    {
        throw OdbcError(Sqlstate::S42000,
                        "An expression in the statement nests more than 200 operators.");
    }

    const std::vector<Item> &m_items;
    const size_t m_end;
    size_t m_nesting = 0;
    std::vector<Expr> m_pool;
};

std::string copy(const std::vector<Item> &items, size_t begin, size_t end)
{
    std::string text;
    for (size_t i = begin; i < end; ++i)
        text += items[i].text;
    return text;
}

// What stands between an operand and its operator: kept where it holds a comment, dropped
// where it is only blanks.
std::string between(const std::vector<Item> &items, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i) {
        if (items[i].text.find("--") != std::string::npos
            || items[i].text.find("/*") != std::string::npos)
            return copy(items, begin, end);
    }
    return {};
}

std::string emit(const std::vector<Item> &items, const RunParser &parser, int index)
{
    const Expr &expr = parser.at(index);
    if (!expr.rewritten)
        return copy(items, expr.begin, expr.end);
    const Expr &right = parser.at(expr.right);
    if (expr.left < 0)
        return copy(items, expr.begin, right.begin) + emit(items, parser, expr.right);
    const Expr &left = parser.at(expr.left);
    if (const char *call = callFor(items[expr.op].word))
        return std::string(call) + "(" + emit(items, parser, expr.left)
            + between(items, left.end, expr.op) + ", " + between(items, expr.op + 1, right.begin)
            + emit(items, parser, expr.right) + ")";
    return emit(items, parser, expr.left) + copy(items, left.end, right.begin)
        + emit(items, parser, expr.right);
}

} // namespace

void missingOperand(const Item &op, const char *where)
{
    throw OdbcError(Sqlstate::S42000,
                    "The operator " + op.text + " has no operand " + where + " it.");
}

std::string emitRuns(const std::vector<Item> &items, size_t begin, size_t end)
{
    std::string out;
    size_t i = begin;
    while (i < end) {
        const Item &item = items[i];
        const bool starts = item.kind == ItemKind::Operand
            || (item.kind == ItemKind::Operator && (item.word == "-" || item.word == "+"));
        if (starts) {
            RunParser parser(items, end);
            const int run = parser.parse(i, 0);
            if (run >= 0) {
                out += emit(items, parser, run);
                i = parser.at(run).end;
                continue;
            }
        }
        if (item.kind == ItemKind::Operator && accessOnly(item.word))
            missingOperand(item, "before");
        // The SELECT rewrite takes these where they belong; anywhere else they are misplaced.
        if (item.kind == ItemKind::Other && (item.word == "TOP" || item.word == "DISTINCTROW"))
            throw OdbcError(Sqlstate::S42000,
                            item.word
                                + " can only come right after SELECT (TOP also after "
                                  "SELECT DISTINCT).");
        out += item.text;
        ++i;
    }
    return out;
}

} // namespace liteaccess::dialect
