// The check that a delete leaves no row referring to a row or value it takes away.

#include "delete_planner.h"

#include "data_page.h"
#include "database.h"
#include "error.h"
#include "row_decoder.h"

#include "common/case_fold.h"

#include <algorithm>

namespace liteaccess::jet {

namespace {

// Whether two decoded values are the same value. Null is never the same as anything, as a Null
// reference refers to no row.
bool sameValue(const Value &a, const Value &b)
{
    // No conversion between types: an Integer 1 and a Real 1.0 are different values here.
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case ValueType::Null:
        return false;
    case ValueType::Real:
    case ValueType::InvalidDate:
        return a.real == b.real;
    case ValueType::DateTime:
        return a.dateTime == b.dateTime;
    case ValueType::Guid:
        return a.guid == b.guid;
    case ValueType::Decimal:
        return decimalText(a.decimal) == decimalText(b.decimal);
    case ValueType::Text:
        // Access matches text keys without regard to case, in every script; a match that way
        // is taken as a reference, so that no referenced row is ever left behind.
        return unicode::sameName(a.bytes, b.bytes);
    case ValueType::Binary:
        return a.bytes == b.bytes;
    // Types without a case of their own are compared by `integer`, so a new type that keeps its
    // value elsewhere needs a case above.
    default:
        return a.integer == b.integer;
    }
}

} // namespace

// Collects the rows this table loses or has columns set to Null in, with the values they hold in
// the file, then checks them against each relationship in which the table is the referenced side.
void DeletePlanner::checkWhatStays(const Planned &planned)
{
    const TableDef &table = planned.deletes.table;
    std::vector<Changed> rows;
    RowDecoder decoder(m_database.file(), table);
    Page page, moved;
    auto decode = [&](RowId row, const RowNulls *nulls) {
        Changed changed {std::vector<Value>(table.columns.size()), nulls};
        // The row's bytes lie in `page` or `moved`, which the next call reuses, so each row is
        // decoded before another is fetched.
        decoder.decode(data_page::rowData(m_database.file(), row.page, row.slot, page, moved),
                       changed.cells);
        rows.push_back(std::move(changed));
    };
    for (const IndexDef &index : table.indexes) {
        if (!index.referencedSide())
            continue;
        // Decoded on the first relationship that needs them and shared by the later ones; a table
        // nobody refers to costs no reads. Deleted rows carry a null `nulls`, while rows that stay
        // point at their list of columns set to Null.
        if (rows.empty()) {
            for (const RowId &row : planned.deletes.rows)
                decode(row, nullptr);
            for (const RowNulls &nulls : planned.deletes.nulls)
                decode(nulls.row, &nulls);
        }
        checkReferences(planned, index, rows);
    }
}

// Reads the whole referring table once and compares each row that stays with the changed rows.
// Columns are paired by position: part i of `index` joins part i of `half`. It returns quietly
// when no reference is left over, and throws at the first one found.
void DeletePlanner::checkReferences(const Planned &planned, const IndexDef &index,
                                    const std::vector<Changed> &rows)
{
    const TableDef &table = planned.deletes.table;
    const Related &other = related(index.relatedTablePage);
    const IndexDef &half = referring(index, other.table);
    // A row set to Null matters here when the relationship joins one of its changed columns.
    auto touches = [&](const RowNulls *nulls) {
        // A null `nulls` means the row itself goes, which matters to every relationship.
        return !nulls || std::ranges::any_of(index.columns, [&](const IndexColumn &part) {
            return std::ranges::find(nulls->columns, part.column) != nulls->columns.end();
        });
    };
    // Comes before the check for unreadable columns, so a delete that doesn't touch this
    // relationship isn't refused because of them.
    if (std::ranges::none_of(rows, [&](const Changed &c) { return touches(c.nulls); }))
        return;
    for (size_t i = 0; i < index.columns.size(); ++i) {
        if (!table.columns[index.columns[i].column].unsupported.empty()
            || !other.table.columns[half.columns[i].column].unsupported.empty())
            unsupported("The relationship '" + half.name + "' with table '" + other.name
                        + "' joins columns whose values this driver does not read, so "
                          "it cannot tell which rows refer to "
                        + deleted(planned) + ".");
    }
    // What the same delete plans for the referring table, or the end when it plans nothing there.
    // For a table that refers to itself this is the plan being checked.
    const auto staying = m_planned.find(other.table.page);
    std::vector<Value> row(other.table.columns.size());
    TableReader reader(m_database.file(), other.table);
    while (reader.next(row)) {
        const uint64_t number = rowNumber(reader.current());
        // A referring row that is deleted too leaves no reference behind.
        if (staying != m_planned.end() && staying->second.rows.contains(number))
            continue;
        const auto referred = std::ranges::find_if(rows, [&](const Changed &c) {
            if (!touches(c.nulls))
                return false;
            // All parts must match, and Null matches nothing: a row holding (5, Null) in a
            // two-column relationship refers to no row.
            for (size_t i = 0; i < index.columns.size(); ++i) {
                if (!sameValue(c.cells[index.columns[i].column], row[half.columns[i].column]))
                    return false;
            }
            return true;
        });
        if (referred == rows.end())
            continue;
        // The message stored for this relationship is raised only now, once a row that stays is
        // known to refer; without such a row the delete goes ahead.
        if (const auto unmatched = m_unmatched.find({table.page, index.number});
            unmatched != m_unmatched.end())
            unsupported(unmatched->second);
        // Here the referenced row stays but loses the value referred to. This is tested before the
        // exemption for cascading Nulls, which therefore applies only to deleted rows.
        if (referred->nulls)
            unsupported("A row of table '" + other.name + "' refers through the relationship '"
                        + half.name + "' to a value of table '" + planned.deletes.name
                        + "' that the delete sets to Null (" + planned.reached
                        + "); this driver does not change references that way.");
        // The reference disappears if the same delete sets the referring row's columns to Null.
        // Every joined column must be on its list; a row with only some of them there is still
        // reported.
        if (index.cascadeNulls && staying != m_planned.end()) {
            const auto nulled = staying->second.nulls.find(number);
            if (nulled != staying->second.nulls.end()
                && std::ranges::all_of(half.columns, [&](const IndexColumn &part) {
                       return std::ranges::find(nulled->second.columns, part.column)
                           != nulled->second.columns.end();
                   }))
                continue;
        }
        throw JetError(ErrorKind::Referenced,
                       "A row of table '" + other.name + "' refers to " + deleted(planned)
                           + " through the relationship '" + half.name
                           + "', which Access enforces.");
    }
}

} // namespace liteaccess::jet
