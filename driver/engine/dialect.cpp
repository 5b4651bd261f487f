/*
 * Rewrites a statement from Access SQL to SQLite's, working on a flat list of items built from the
 * token tree. emitLevel walks one list, copies what lies outside a SELECT and hands each SELECT to
 * emitSelect. There findParts first locates the clauses as item indexes, and the later steps only
 * cut and reorder the ranges between them. TOP needs the most work: its words are taken out and
 * topLimit writes a LIMIT in their place, which may hold a second copy of the FROM part as a
 * counting subquery.
 */
#include "dialect.h"

#include "diagnostics.h"
#include "dialect_items.h"

#include <algorithm>

namespace liteaccess {

namespace dialect {

namespace {

// Only items of kind Other can match, so an operand whose text happens to spell a keyword is not
// taken for one. The comparison is exact, and the callers pass upper case.
bool isWord(const Item &item, const char *word)
{
    return item.kind == ItemKind::Other && item.word == word;
}

// Where the parts of one SELECT start, as item indexes; `end` for a part it lacks.
struct SelectParts {
    size_t select = 0, quantifier = 0, top = 0, topEnd = 0, from = 0, fromEnd = 0, order = 0,
           orderTerms = 0, limit = 0, end = 0;
    bool percent = false;
    std::string rows; // TOP's count
};

SelectParts findParts(const std::vector<Item> &items, size_t select, size_t end)
{
    // The SELECT ends before its trailing blanks.
    while (end > select && items[end - 1].kind == ItemKind::Trivia)
        --end;
    SelectParts parts;
    parts.select = select;
    // This is the end without the trailing blanks, so it can be smaller than the caller's `end`.
    // It also serves as the "absent" mark for each index below, so compare the parts with
    // parts.end.
    parts.end = end;
    parts.quantifier = parts.top = parts.topEnd = parts.from = parts.fromEnd = parts.order
        = parts.orderTerms = parts.limit = end;
    size_t i = skipTrivia(items, select + 1, end);
    if (i < end
        && (isWord(items[i], "ALL") || isWord(items[i], "DISTINCT")
            || isWord(items[i], "DISTINCTROW"))) {
        parts.quantifier = i;
        i = skipTrivia(items, i + 1, end);
    }
    if (i < end && isWord(items[i], "TOP")) {
        parts.top = i;
        const size_t count = skipTrivia(items, i + 1, end);
        if (count == end || !items[count].number)
            throw OdbcError(Sqlstate::S42000,
                            "TOP must be followed by a whole number of rows (TOP n or TOP n "
                            "PERCENT).");
        parts.rows = items[count].text;
        // Leading zeros go, but the last digit stays: "007" becomes "7" and "000" becomes "0".
        parts.rows.erase(0, std::min(parts.rows.find_first_not_of('0'), parts.rows.size() - 1));
        parts.topEnd = count + 1;
        const size_t percent = skipTrivia(items, count + 1, end);
        if (percent < end && isWord(items[percent], "PERCENT")) {
            parts.percent = true;
            parts.topEnd = percent + 1;
            // The length is tested first so that std::stoi never sees a number too long for an
            // int. 100 passes and 101 throws.
            if (parts.rows.size() > 3 || std::stoi(parts.rows) > 100)
                throw OdbcError(Sqlstate::S42000,
                                "TOP " + parts.rows + " PERCENT asks for more than 100 percent.");
        }
        // Moves on to the first item of the select list, which is where selectColumns starts.
        parts.topEnd = skipTrivia(items, parts.topEnd, end);
    }
    for (size_t k = i; k < end; ++k) {
        if (parts.from == end && isWord(items[k], "FROM"))
            parts.from = k;
        // Set once, by the first clause word after FROM. Without such a word it stays at `end`,
        // and the FROM part then runs to the end of the SELECT.
        if (parts.from != end && parts.fromEnd == end
            && (isWord(items[k], "WHERE") || isWord(items[k], "GROUP") || isWord(items[k], "HAVING")
                || isWord(items[k], "ORDER") || isWord(items[k], "LIMIT")))
            parts.fromEnd = k;
        // ORDER counts only with BY after it, and orderTerms is the item right after BY, blanks
        // included.
        if (isWord(items[k], "ORDER") && parts.order == end) {
            const size_t by = skipTrivia(items, k + 1, end);
            if (by < end && isWord(items[by], "BY")) {
                parts.order = k;
                parts.orderTerms = by + 1;
            }
        }
        if (isWord(items[k], "LIMIT"))
            parts.limit = k;
    }
    return parts;
}

// Whether the FROM clause names more than one table: a comma or a join in it.
bool joinsTables(const std::vector<Item> &items, const SelectParts &parts)
{
    // `join` marks an {oj} escape, whose JOIN words are inside the text of a single item and can't
    // be found by isWord. Without a FROM both bounds equal parts.end and the loop does not run.
    for (size_t k = parts.from; k < parts.fromEnd; ++k) {
        if (items[k].join || isWord(items[k], "JOIN") || isWord(items[k], ","))
            return true;
    }
    return false;
}

// One expression of a select list, and the name AS gives it (in upper case; empty without).
struct Column {
    size_t begin, end;
    std::string alias;
};

std::string trimmedText(std::string text)
{
    // For a text of blanks only, find_first_not_of gives npos and the minimum erases everything;
    // the next line then wraps npos + 1 to 0, which is fine on the empty string.
    text.erase(0, std::min(text.find_first_not_of(" \t\r\n"), text.size()));
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    return text;
}

// A name as SQLite matches it: its quotes taken off, in ASCII upper case.
std::string matchedName(const std::string &text)
{
    std::string name = text;
    if (name.size() >= 2 && (name[0] == '"' || name[0] == '`') && name.back() == name[0]) {
        const char quote = name[0];
        name = name.substr(1, name.size() - 2);
        const std::string doubled(2, quote);
        // The search goes on behind the quote that was kept, so that quote is not paired again
        // with the one after it: four quotes in a row become two.
        for (size_t at = name.find(doubled); at != std::string::npos;
             at = name.find(doubled, at + 1))
            name.erase(at, 1);
    }
    for (char &c : name)
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return name;
}

std::vector<Column> selectColumns(const std::vector<Item> &items, const SelectParts &parts)
{
    std::vector<Column> columns;
    const size_t end = std::min(parts.from, parts.end);
    size_t begin = parts.topEnd;
    for (size_t k = begin; k <= end; ++k) {
        if (k < end && !isWord(items[k], ","))
            continue;
        Column column {begin, k, {}};
        for (size_t as = begin; as < k; ++as) {
            if (!isWord(items[as], "AS"))
                continue;
            const size_t name = skipTrivia(items, as + 1, k);
            if (name < k && items[name].kind == ItemKind::Operand)
                column.alias = matchedName(items[name].text);
            // The expression stops before AS, so it can be put into an ORDER BY without its alias.
            column.end = as;
            break;
        }
        columns.push_back(column);
        begin = k + 1;
    }
    return columns;
}

// The ORDER BY terms for the ranking of a TOP. Inside the ranking, a column number would be a
// constant and an alias the column of that name, so each of those is written as the
// expression it stands for.
std::string rankingTerms(const std::vector<Item> &items, const SelectParts &parts)
{
    const std::vector<Column> columns = selectColumns(items, parts);
    std::string terms;
    size_t begin = parts.orderTerms;
    for (size_t k = begin; k <= parts.end; ++k) {
        if (k < parts.end && !isWord(items[k], ","))
            continue;
        const size_t first = skipTrivia(items, begin, k);
        const size_t next = first < k ? skipTrivia(items, first + 1, k) : k;
        // A number or alias is replaced only when it is the whole term, apart from a direction,
        // collation or NULLS after it. In "ORDER BY t + 1" the t is left as written. NULLS is
        // compared by text because isWord would miss it if it were an operand.
        const bool alone = next == k || isWord(items[next], "ASC") || isWord(items[next], "DESC")
            || isWord(items[next], "COLLATE") || matchedName(items[next].text) == "NULLS";
        const Column *column = nullptr;
        if (alone && first < k && items[first].number) {
            // More than six digits count as 0, which the range test below rejects, so std::stoul
            // can't overflow.
            const size_t number = items[first].text.size() > 6 ? 0 : std::stoul(items[first].text);
            if (number < 1 || number > columns.size())
                throw OdbcError(Sqlstate::S42000,
                                "ORDER BY " + items[first].text
                                    + " names no column of the SELECT.");
            column = &columns[number - 1];
        } else if (alone && first < k && items[first].kind == ItemKind::Operand) {
            // The search does not stop at the first match, so the last column with that alias
            // wins.
            for (const Column &c : columns) {
                if (!c.alias.empty() && c.alias == matchedName(items[first].text))
                    column = &c;
            }
        }
        std::string term = emitRuns(items, begin, k);
        if (column) {
            const std::string expression = trimmedText(emitRuns(items, column->begin, column->end));
            // A star stands for several columns and is no expression to rank by.
            if (expression == "*" || expression.ends_with(".*"))
                throw OdbcError(Sqlstate::S42000,
                                "TOP with ORDER BY the number of a * column is not supported; "
                                "order by the column's name.");
            // The parentheses keep the expression whole in front of what follows. With "a + b AS
            // t", the term "t DESC" becomes "(a + b) DESC"; a COLLATE would otherwise bind to b
            // alone.
            term = "(" + expression + ")" + emitRuns(items, first + 1, k);
        }
        terms += trimmedText(term);
        if (k < parts.end)
            terms += ", ";
        begin = k + 1;
    }
    return terms;
}

// The LIMIT clause for a SELECT's TOP. With an ORDER BY, rows tied with the last one are in
// too, as Access gives them: the limit counts the rows ranked within the first n.
std::string topLimit(const std::vector<Item> &items, const SelectParts &parts)
{
    const bool ordered = parts.order != parts.end;
    if (!ordered && !parts.percent)
        return " LIMIT " + parts.rows;
    std::string tail = emitRuns(items, parts.from, ordered ? parts.order : parts.end);
    tail.erase(tail.find_last_not_of(" \t\r\n") + 1);
    if (!ordered) {
        // DISTINCT drops rows before the limit applies, so the percentage must be taken of the
        // distinct rows.
        const bool distinct
            = parts.quantifier != parts.end && isWord(items[parts.quantifier], "DISTINCT");
        // The 99 rounds the share up to a whole row: 25 percent of 7 rows is (175 + 99) / 100 = 2.
        return " LIMIT (SELECT access_add(COUNT(*) * " + parts.rows + ", 99) / 100 FROM (SELECT "
            + (distinct ? "DISTINCT " : "") + emitRuns(items, parts.topEnd, parts.from) + tail
            + "))";
    }
    // The ranking would count the rows before DISTINCT removes duplicates, so its number would not
    // fit the result.
    if (parts.quantifier != parts.end && isWord(items[parts.quantifier], "DISTINCT"))
        throw OdbcError(Sqlstate::S42000,
                        "TOP with DISTINCT and ORDER BY is not supported: the driver cannot "
                        "count Access's tied rows there.");
    const std::string terms = rankingTerms(items, parts);
    // rank() gives equal rows the same rank and leaves a gap after them. For TOP 2 over 10, 20,
    // 20, 30 the ranks are 1, 2, 2, 4, so three rows rank within 2 and the LIMIT is 3.
    std::string ranked = "SELECT rank() OVER (ORDER BY " + terms + ") AS access_rank";
    if (parts.percent)
        ranked += ", COUNT(*) OVER () AS access_total";
    const std::string bound
        = parts.percent ? "access_add(access_total * " + parts.rows + ", 99) / 100" : parts.rows;
    return " LIMIT (SELECT COUNT(*) FROM (" + ranked + " " + tail
        + ") WHERE access_rank <= " + bound + ")";
}

std::string emitSelect(const std::vector<Item> &items, size_t select, size_t end, bool compound)
{
    const SelectParts parts = findParts(items, select, end);
    size_t keep = parts.select; // copied from here
    std::string out;
    if (parts.quantifier != parts.end && isWord(items[parts.quantifier], "DISTINCTROW")) {
        if (joinsTables(items, parts))
            throw OdbcError(Sqlstate::S42000,
                            "DISTINCTROW over more than one table is not supported; use "
                            "DISTINCT or a subquery.");
        out += emitRuns(items, keep, parts.quantifier);
        // The blanks after DISTINCTROW go with it, as those before it are already copied.
        keep = skipTrivia(items, parts.quantifier + 1, parts.end);
    }
    if (parts.top == parts.end)
        return out + emitRuns(items, keep, end);
    // SQLite takes a LIMIT for the whole compound, not for one SELECT in it, so the TOP would cut
    // the wrong rows.
    if (compound)
        throw OdbcError(Sqlstate::S42000,
                        "TOP in a SELECT that is part of a UNION, INTERSECT or EXCEPT is not "
                        "supported; put that SELECT in a subquery.");
    if (parts.limit != parts.end)
        throw OdbcError(Sqlstate::S42000, "TOP and LIMIT cannot be used in the same SELECT.");
    // The LIMIT has to come after the ORDER BY, at the very end of the SELECT. The blanks that
    // findParts cut off follow it, so "SELECT TOP 5 a FROM t ;" gives "SELECT a FROM t LIMIT 5 ;".
    out += emitRuns(items, keep, parts.top);
    out += emitRuns(items, parts.topEnd, parts.end);
    out += topLimit(items, parts);
    return out + emitRuns(items, parts.end, end);
}

} // namespace

std::string emitLevel(const std::vector<Item> &items, size_t begin, size_t end)
{
    bool compound = false;
    // Looked up over the whole range first, because the first SELECT of a UNION comes before the
    // word that makes it a part of one.
    for (size_t k = begin; k < end; ++k) {
        compound = compound || isWord(items[k], "UNION") || isWord(items[k], "INTERSECT")
            || isWord(items[k], "EXCEPT");
    }
    std::string out;
    size_t i = begin;
    while (i < end) {
        size_t select = i;
        while (select < end && !isWord(items[select], "SELECT"))
            ++select;
        out += emitRuns(items, i, select);
        if (select == end)
            break;
        // Starts behind this SELECT so that the loop moves on. The item it stops at is left for
        // the next round, which copies it as text ahead of the following SELECT.
        size_t stop = select + 1;
        while (stop < end && !isWord(items[stop], "UNION") && !isWord(items[stop], "INTERSECT")
               && !isWord(items[stop], "EXCEPT") && !isWord(items[stop], ";")
               && !isWord(items[stop], "SELECT"))
            ++stop;
        out += emitSelect(items, select, stop, compound);
        i = stop;
    }
    return out;
}

} // namespace dialect

std::string translateAccessSql(const std::string &sql)
{
    const std::vector<Token> tokens = tokenize(sql);
    dialect::Translation translation;
    // A TOP's limit writes a part of the statement twice, and an {fn} call may take its
    // arguments in another order: there every "?" keeps its place by its number.
    for (const Token &token : tokens)
        translation.numberParameters
            = translation.numberParameters || token.isWord("TOP") || token.isSymbol("{");
    // numberParameters has to be settled before this point, because the items are translated while
    // they are built.
    const std::vector<dialect::Node> tree = dialect::buildTree(tokens);
    const std::vector<dialect::Item> items = dialect::buildItems(tree, translation);
    return dialect::emitLevel(items, 0, items.size());
}

} // namespace liteaccess
