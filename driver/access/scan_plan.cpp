/*
 * Turns the constraints SQLite offers on an Access table into a scan and carries that choice over
 * as text. Planning measures which leading columns of each index the constraints narrow, keeps the
 * index with the lowest row estimate if it beats reading the whole table, and then numbers the
 * values the scan will need. Conditions stand in the order of those numbers, so the n-th value
 * belongs to the n-th condition, and encode() and decode() must keep that order. keyValue()
 * converts such a value into the form the index code takes.
 */
#include "access/scan_plan.h"

#include "access/columns.h"

#include "jet/index_key.h"
#include "jet/index_range.h"
#include "jet/index_tree.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace liteaccess::access {

namespace {

using jet::ColumnKind;
using jet::KeyOp;

// None for an operator no key range expresses, such as LIKE or <>. fit() passes such constraints
// over.
std::optional<KeyOp> keyOp(unsigned char op)
{
    switch (op) {
    case SQLITE_INDEX_CONSTRAINT_EQ:
        return KeyOp::Equal;
    case SQLITE_INDEX_CONSTRAINT_LT:
        return KeyOp::Less;
    case SQLITE_INDEX_CONSTRAINT_LE:
        return KeyOp::LessEqual;
    case SQLITE_INDEX_CONSTRAINT_GT:
        return KeyOp::Greater;
    case SQLITE_INDEX_CONSTRAINT_GE:
        return KeyOp::GreaterEqual;
    case SQLITE_INDEX_CONSTRAINT_ISNULL:
        return KeyOp::IsNull;
    default:
        return std::nullopt;
    }
}

// What an index can do for the constraints on offer, judged by their columns and operators
// alone (the values come only in xFilter): how many of its leading columns an equality
// narrows, and whether a range narrows the next. Text narrows by equality only: the engine
// orders text by the file's collation, which a text range of one column's order might not hold.
struct IndexFit {
    jet::KeyRange shape;
    std::vector<int> constraints; // the constraints that narrow it
};

// Follows the index's columns in order and stops at the first one without an equality, as entries
// are sorted by a later column only within equal earlier ones. With an index on (A, B, C), A = 1
// and B > 5 give equalColumns 1 and bounded true, and C is never looked at.
IndexFit fit(const jet::TableDef &table, const jet::IndexDef &index,
             const std::vector<size_t> &readable, const sqlite3_index_info &info)
{
    IndexFit result;
    for (const jet::IndexColumn &part : index.columns) {
        bool equality = false, range = false;
        for (int i = 0; i < info.nConstraint; ++i) {
            const auto &constraint = info.aConstraint[i];
            const auto op = keyOp(constraint.op);
            // A negative iColumn stands for the rowid, so it has to be ruled out before it
            // subscripts `readable`.
            if (!constraint.usable || !op || constraint.iColumn < 0
                || readable[size_t(constraint.iColumn)] != part.column)
                continue;
            // IS NULL pins the column to a single key just as = does, so the next index column can
            // narrow further.
            const bool eq = *op == KeyOp::Equal || *op == KeyOp::IsNull;
            if (!eq && textual(table.columns[part.column]))
                continue;
            equality = equality || eq;
            range = range || !eq;
            result.constraints.push_back(i);
        }
        if (equality) {
            ++result.shape.equalColumns;
            if (textual(table.columns[part.column]))
                break; // no column after a text one narrows its range
            // A range on a column that also has an equality stays among the constraints but does
            // not set bounded, which describes the column after the equal ones.
            continue;
        }
        result.shape.bounded = range;
        break;
    }
    return result;
}

} // namespace

bool exactlyCompared(const jet::ColumnDef &column)
{
    // A calculated column is judged by the kind of its result. Kinds not listed, such as Long and
    // Text, leave the equality to SQLite.
    switch (column.valueKind()) {
    case ColumnKind::Boolean:
    case ColumnKind::Currency:
    case ColumnKind::Numeric:
    case ColumnKind::DateTime:
    case ColumnKind::Guid:
    case ColumnKind::Single:
    case ColumnKind::Double:
        return true;
    default:
        return false;
    }
}

std::string ScanPlan::encode() const
{
    // Index 1, columnsUsed 5 and one exact key condition on column 2 give "1;5;2:N:ek;", N being
    // the operator's number. Without conditions the text ends after the second semicolon.
    std::string text = std::to_string(index) + ";" + std::to_string(columnsUsed) + ";";
    for (const Condition &c : conditions)
        text += std::to_string(c.column) + ":" + std::to_string(int(c.op)) + ":"
            + (c.exact ? "e" : "") + (c.key ? "k" : "") + ";";
    return text;
}

std::optional<ScanPlan> ScanPlan::decode(const char *text)
{
    ScanPlan plan;
    // Null reads as empty text, which fails at the first number and so gives no plan.
    const char *p = text ? text : "";
    const char *end = p + std::strlen(p);
    // Reads one number and steps past the delimiter that must follow it. On failure `p` stays put,
    // and the caller gives up on the whole text.
    auto number = [&](auto &out, char after) {
        const auto [stop, ec] = std::from_chars(p, end, out);
        if (ec != std::errc() || stop == end || *stop != after)
            return false;
        p = stop + 1;
        return true;
    };
    if (!number(plan.index, ';') || !number(plan.columnsUsed, ';'))
        return std::nullopt;
    while (p != end) {
        Condition c;
        int op = 0;
        if (!number(c.column, ':') || !number(op, ':'))
            return std::nullopt;
        c.op = KeyOp(op);
        for (; p != end && *p != ';'; ++p) {
            c.exact = c.exact || *p == 'e';
            c.key = c.key || *p == 'k';
        }
        // Each condition has to end in a semicolon, so text cut off within the flags is refused.
        if (p == end)
            return std::nullopt;
        ++p;
        plan.conditions.push_back(c);
    }
    return plan;
}

ScanPlan planScan(const jet::Format &format, const jet::TableDef &table,
                  const std::vector<size_t> &readable, sqlite3_index_info *info)
{
    ScanPlan plan;
    plan.columnsUsed = static_cast<std::uint64_t>(info->colUsed);
    const double rows = std::max<double>(table.rowCount, 1);
    // An index has to promise fewer rows than the whole table to be chosen. The comparison below
    // is strict, so among equal estimates the earlier index stays.
    double best = rows;
    IndexFit chosen;
    const std::vector<const jet::IndexDef *> indexes = jet::physicalIndexes(table);
    for (size_t i = 0; i < indexes.size(); ++i) {
        if (!jet::indexKeyProblem(format, table, *indexes[i]).empty())
            continue;
        IndexFit candidate = fit(table, *indexes[i], readable, *info);
        if (candidate.constraints.empty())
            continue;
        const double estimate = jet::estimateRows(table, *indexes[i], candidate.shape);
        if (estimate < best) {
            best = estimate;
            plan.index = int(i);
            chosen = std::move(candidate);
        }
    }
    int values = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &constraint = info->aConstraint[i];
        if (!constraint.usable || constraint.iColumn < 0)
            continue;
        ScanPlan::Condition condition;
        condition.column = readable[size_t(constraint.iColumn)];
        // The fallback to Equal never reaches the plan: an operator without a KeyOp is neither
        // exact nor in chosen.constraints, so the condition is dropped below.
        condition.op = keyOp(constraint.op).value_or(KeyOp::Equal);
        condition.exact = constraint.op == SQLITE_INDEX_CONSTRAINT_EQ
            && exactlyCompared(table.columns[condition.column]);
        condition.key = std::find(chosen.constraints.begin(), chosen.constraints.end(), i)
            != chosen.constraints.end();
        if (!condition.exact && !condition.key)
            continue;
        // SQLite counts argvIndex from 1 and wants no gaps, so the number is taken only once the
        // condition is known to be kept, together with its push_back.
        info->aConstraintUsage[i].argvIndex = ++values;
        // With omit set SQLite may skip its own check, so the scan has to decide the condition.
        // One that is only a key is left for SQLite to test again.
        info->aConstraintUsage[i].omit = condition.exact;
        plan.conditions.push_back(condition);
    }
    info->estimatedRows = sqlite3_int64(best);
    // Reading a row through an index costs a few page reads more than the next row of a scan.
    info->estimatedCost = plan.index < 0 ? rows + 1 : best * 4 + 10;
    return plan;
}

jet::KeyValue keyValue(sqlite3_value *value)
{
    // The type is asked first, because reading a value as text may convert it. The byte count sets
    // the text's length, so a zero byte inside does not end it.
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return jet::KeyValue::ofInteger(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return jet::KeyValue::ofReal(sqlite3_value_double(value));
    case SQLITE_TEXT:
        return jet::KeyValue::ofText(
            std::string(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                        size_t(sqlite3_value_bytes(value))));
    default:
        return {};
    }
}

} // namespace liteaccess::access
