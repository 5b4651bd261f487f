/*
 * Turns conditions on columns into the stretch of index keys whose entries can satisfy them, and
 * guesses how many rows that is. indexRange walks the index's columns in order, has conditionSpan
 * place each condition after the key bytes fixed so far, and intersects the results. It moves to
 * the next column only while the current one is pinned to a single key. Conditions that cannot be
 * placed are left out, so a range may hold entries that fail some of them. No range at all means
 * that the index cannot serve the conditions.
 */
#include "index_range.h"

#include "common/utf8.h"
#include "index_key.h"
#include "sort_order.h"

#include <algorithm>

namespace liteaccess::jet {

namespace {

// Keys from `low` (included) up to `high` (not included; none for no end).
struct Span {
    std::string low;
    std::optional<std::string> high;
};

// The least key past every key that starts with `prefix`; none when there is none.
std::optional<std::string> successor(std::string prefix)
{
    // A trailing ff cannot be raised, so it is dropped and the byte before it raised: 41 ff gives
    // 42. A prefix that is empty or all ff has nothing past it.
    while (!prefix.empty() && uint8_t(prefix.back()) == 0xff)
        prefix.pop_back();
    if (prefix.empty())
        return std::nullopt;
    prefix.back() = char(uint8_t(prefix.back()) + 1);
    return prefix;
}

void intersect(Span &into, const Span &with)
{
    // std::string compares its chars as unsigned bytes, which is the order of keys in the index.
    if (with.low > into.low)
        into.low = with.low;
    // A missing end means no limit, so any end given is tighter.
    if (with.high && (!into.high || *with.high < *into.high))
        into.high = with.high;
}

std::optional<std::u16string> utf16(std::string_view text)
{
    std::u16string out;
    // The loop has no step of its own and relies on readUtf8 to move `pos` on.
    for (size_t pos = 0; pos < text.size();) {
        const std::optional<char32_t> code = unicode::readUtf8(text, pos);
        if (!code)
            return std::nullopt;
        if (*code < 0x10000) {
            out.push_back(char16_t(*code));
        } else {
            // Code points past U+FFFF take a surrogate pair: U+1F600 less 0x10000 is 0xf600, which
            // gives d83d and de00.
            out.push_back(char16_t(0xd800 + ((*code - 0x10000) >> 10)));
            out.push_back(char16_t(0xdc00 + ((*code - 0x10000) & 0x3ff)));
        }
    }
    return out;
}

// The keys of a text column's entries that a condition can hold for, after `prefix`.
std::optional<Span> textSpan(const ColumnDef &column, bool ascending, const KeyCondition &condition,
                             const std::string &prefix)
{
    const std::optional<std::u16string> text
        = condition.value.kind == KeyValue::Kind::Text ? utf16(condition.value.text) : std::nullopt;
    TextKeyRange keys;
    // A value that is not text, is malformed UTF-8 or has no place in the sort order leaves the
    // condition unplaced, which widens the range instead of emptying it.
    if (!text || !textKeyRange(column.sortOrder, *text, ascending, keys))
        return std::nullopt;
    // Every span here lies within the keys that start with the value flag, so Null entries stay
    // out in either direction.
    const std::string values = prefix + keyValueFlag(ascending);
    const std::string low = values + keys.low;
    const std::optional<std::string> high = keys.high ? values + *keys.high : successor(values);
    switch (condition.op) {
    case KeyOp::Equal:
        return Span {low, high};
    // Greater gets the same span as GreaterEqual, so entries of the compared text itself can be in
    // it. In a descending index the greater texts come first, so the span runs from the first
    // value up to `high`.
    case KeyOp::Greater:
    case KeyOp::GreaterEqual:
        return ascending ? Span {low, successor(values)} : Span {values, high};
    case KeyOp::Less:
    case KeyOp::LessEqual:
        return ascending ? Span {values, high} : Span {low, successor(values)};
    case KeyOp::IsNull:
        break;
    }
    return std::nullopt;
}

// The keys of a column's entries that a condition can hold for, after `prefix`; none when the
// condition cannot be placed. `point` is set when they are those of one value.
std::optional<Span> conditionSpan(const Format &format, const ColumnDef &column, bool ascending,
                                  const KeyCondition &condition, const std::string &prefix,
                                  bool &point)
{
    point = false;
    // The end is not included, so a span from a key to itself holds nothing.
    const Span nothing {prefix, prefix};
    if (condition.op == KeyOp::IsNull) {
        if (column.kind == ColumnKind::Boolean)
            return nothing; // never Null
        std::string key = prefix;
        appendColumnKey(format, column, ascending, StoredField {}, key);
        point = true;
        return Span {key, successor(key)};
    }
    if (condition.value.kind == KeyValue::Kind::Null)
        return nothing; // a comparison with Null holds for no row
    // `point` stays false here, so a text column compared with a value never fixes the prefix for
    // the next column.
    if (column.kind == ColumnKind::Text)
        return textSpan(column, ascending, condition, prefix);
    const std::optional<StoredRange> values = storedRange(column, condition.op, condition.value);
    if (!values)
        return std::nullopt;
    if (values->empty)
        return nothing;
    // `present` is passed on because a Boolean's key is made from it and not from the bytes.
    const auto keyOf = [&](const StoredValue &value) {
        std::string key = prefix;
        const auto *bytes = reinterpret_cast<const uint8_t *>(value.bytes.data());
        appendColumnKey(format, column, ascending,
                        StoredField {value.present, Bytes(bytes, value.bytes.size(), "value")},
                        key);
        return key;
    };
    const std::string low = keyOf(values->low), high = keyOf(values->high);
    point = low == high;
    // Descending keys run backwards, so the ends swap. Byte values 3 to 5 give 7f 03 up to 7f 06
    // ascending, and 80 fa up to 80 fd descending. Using successor for the end takes in the longer
    // keys that further columns add.
    return ascending ? Span {low, successor(high)} : Span {high, successor(low)};
}

} // namespace

std::optional<KeyRange> indexRange(const Format &format, const TableDef &table,
                                   const IndexDef &index, std::span<const KeyCondition> conditions)
{
    if (!indexKeyProblem(format, table, index).empty())
        return std::nullopt;
    KeyRange range;
    std::string prefix;
    bool narrowed = false, rulesOutNull = false;
    size_t values = 0; // leading columns fixed to one value each, not Null
    for (const IndexColumn &part : index.columns) {
        const ColumnDef &column = table.columns[part.column];
        // Starts from every entry under the fixed prefix; for the first column, that is the whole
        // index.
        Span span {prefix, successor(prefix)};
        bool used = false, equality = false;
        std::optional<std::string> point;
        bool nullPoint = false;
        for (const KeyCondition &condition : conditions) {
            if (condition.column != part.column)
                continue;
            bool single = false;
            const std::optional<Span> keys
                = conditionSpan(format, column, part.ascending, condition, prefix, single);
            if (!keys)
                continue; // leaving it out only widens the range
            used = true;
            // Each placed condition but IsNull fails for a Null, so one is enough to exclude rows
            // whose indexed columns are all Null.
            rulesOutNull = rulesOutNull || condition.op != KeyOp::IsNull;
            equality = equality || condition.op == KeyOp::Equal || condition.op == KeyOp::IsNull;
            if (single) {
                point = keys->low;
                nullPoint = condition.op == KeyOp::IsNull;
            }
            intersect(span, *keys);
        }
        // Entries matching a later column are scattered among this column's values, so nothing
        // after a gap can narrow the range.
        if (!used)
            break;
        narrowed = true;
        range.low = span.low;
        range.high = span.high;
        // The conditions contradict each other, so no row matches, whatever entries the index
        // leaves out.
        if (range.empty())
            return range;
        // One key for the column: the next column's conditions can narrow the entries that
        // start with it.
        if (point && span.low == *point && span.high == successor(*point)) {
            prefix = *point;
            ++range.equalColumns;
            // Counts on only while all columns before were values too: for value, Null, value it
            // stays at 1 while equalColumns reaches 3, so the range is not marked single.
            if (!nullPoint && values + 1 == range.equalColumns)
                ++values;
            continue;
        }
        // Reached by an equality that is not one key, as on text: it counts for the estimate but
        // not in `values`.
        if (equality)
            ++range.equalColumns;
        else
            range.bounded = true;
        break;
    }
    // An index that ignores nulls lacks the rows whose indexed columns are all Null, so a range
    // over it would miss them unless some condition excludes them.
    if (!narrowed || (index.ignoreNulls() && !rulesOutNull))
        return std::nullopt;
    range.single = index.unique() && values == index.columns.size();
    return range;
}

double estimateRows(const TableDef &table, const IndexDef &index, const KeyRange &range)
{
    if (range.empty())
        return 0;
    if (index.unique() && range.equalColumns == index.columns.size())
        return 1;
    // Each equal column is taken to keep a tenth of the rows and a bounded one a quarter: 1000
    // rows with one of each give 25. A range that is not empty counts as at least one row, even if
    // the table's count is 0.
    double rows = std::max<double>(table.rowCount, 1);
    for (size_t i = 0; i < range.equalColumns; ++i)
        rows /= 10;
    if (range.bounded)
        rows /= 4;
    return std::max(rows, 1.0);
}

} // namespace liteaccess::jet
