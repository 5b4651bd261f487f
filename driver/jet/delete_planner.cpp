/*
 * Works out which rows of which tables a delete takes with it, by walking a queue of table pages
 * and newly added rows. Each step scans the tables that cascading relationships lead to, and the
 * hidden tables of complex columns, and queues the rows they gain. The tables gather in m_planned
 * by definition page, while m_order keeps the order they joined in, which is also the order of the
 * plan. Only when the queue is empty are the rows set to Null settled and the remaining references
 * checked.
 */
#include "delete_planner.h"

#include "complex_store.h"
#include "data_page.h"
#include "database.h"
#include "error.h"
#include "index_key.h"
#include "row_decoder.h"
#include "row_delete.h"

#include <algorithm>
#include <deque>

namespace liteaccess::jet {

namespace {

// Whether the keys of two indexes compare as their values do: column by column the same kind,
// direction and text sort order, so that equal keys mean equal values as Access matches them.
bool sameKeys(const TableDef &a, const IndexDef &ia, const TableDef &b, const IndexDef &ib)
{
    // Columns are paired by position, so a number and a text column against a text and a number
    // column already differ at the first pair. cascade compares the built keys as plain strings,
    // which means something only when this returns true.
    if (ia.columns.size() != ib.columns.size())
        return false;
    for (size_t i = 0; i < ia.columns.size(); ++i) {
        const ColumnDef &ca = a.columns[ia.columns[i].column];
        const ColumnDef &cb = b.columns[ib.columns[i].column];
        if (ca.kind != cb.kind || ia.columns[i].ascending != ib.columns[i].ascending
            || ca.sortOrder != cb.sortOrder)
            return false;
    }
    return true;
}

} // namespace

// Both members are references, so the database has to outlive the planner.
DeletePlanner::DeletePlanner(const Database &database) :
    m_database(database), m_format(database.file().format())
{ }

std::vector<TableDeletes> DeletePlanner::run(const std::string &name, const TableDef &table,
                                             const std::vector<RowId> &rows)
{
    Planned &first = m_planned[table.page];
    first.deletes = {name, table, {}, {}};
    m_order.push_back(table.page);
    std::deque<std::pair<uint32_t, std::vector<RowId>>> work;
    // The walk ends because add returns only rows the plan did not hold yet, so a row is queued
    // once at most, even where relationships form a circle.
    work.emplace_back(table.page, add(first, rows));
    while (!work.empty()) {
        const auto [page, added] = std::move(work.front());
        work.pop_front();
        for (auto &step : cascade(page, added))
            work.push_back(std::move(step));
        for (auto &step : complexValues(page, added))
            work.push_back(std::move(step));
    }
    // A row that one relationship sets to Null and another deletes is deleted.
    for (const uint32_t page : m_order) {
        // This waits for the empty queue because planned.rows is complete only then: a later step
        // can still delete a row noted for Null earlier.
        Planned &planned = m_planned.at(page);
        for (auto &[number, nulls] : planned.nulls) {
            if (!planned.rows.contains(number)) {
                std::ranges::sort(nulls.columns);
                planned.deletes.nulls.push_back(nulls);
            }
        }
    }
    // The check needs the final rows and Nulls of every table, and has to come before the loop
    // below moves them out of m_planned.
    for (const uint32_t page : m_order)
        checkWhatStays(m_planned.at(page));
    std::vector<TableDeletes> plan;
    for (const uint32_t page : m_order)
        plan.push_back(std::move(m_planned.at(page).deletes));
    return plan;
}

std::vector<RowId> DeletePlanner::add(Planned &planned, const std::vector<RowId> &rows)
{
    std::vector<RowId> added;
    for (const RowId &row : rows) {
        // The set decides whether a row is new, so a row passed twice is planned once. Its number
        // puts the page above the 16 bits of the slot: page 5, slot 3 gives 5 * 65536 + 3 =
        // 327683.
        if (planned.rows.insert(rowNumber(row)).second) {
            planned.deletes.rows.push_back(row);
            added.push_back(row);
        }
    }
    return added;
}

const DeletePlanner::Related &DeletePlanner::related(uint32_t page)
{
    // References into a std::map stay valid as others are inserted, so a caller can keep the
    // result while more tables are read.
    if (const auto found = m_related.find(page); found != m_related.end())
        return found->second;
    for (const TableEntry &entry : m_database.allTables()) {
        if (entry.definitionPage == page)
            return m_related[page] = {entry.name, m_database.table(entry.name)};
    }
    corrupt("The file is damaged: a relationship names the table on page " + std::to_string(page)
            + ", which the catalogue does not list.");
}

const IndexDef &DeletePlanner::referring(const IndexDef &index, const TableDef &other)
{
    // The result points into `other`, which must outlive it. Equal column counts are required
    // because the two halves are compared column by column.
    const auto found = std::ranges::find(other.indexes, index.relatedIndex, &IndexDef::number);
    if (found == other.indexes.end() || found->columns.size() != index.columns.size())
        corrupt("The file is damaged: relationship '" + index.name
                + "' names an index that its other table does not have.");
    return *found;
}

std::string DeletePlanner::deleted(const Planned &planned)
{
    if (planned.reached.empty())
        return "it";
    return "one of the rows of table '" + planned.deletes.name + "' that it deletes as well ("
        + planned.reached + ")";
}

DeletePlanner::Planned &DeletePlanner::join(const Related &other, const std::string &how)
{
    // A table reached a second time keeps its first `how` and its place in m_order; only its rows
    // and Nulls grow.
    const auto [found, added] = m_planned.try_emplace(other.table.page);
    if (added) {
        found->second.deletes = {other.name, other.table, {}, {}};
        found->second.reached = how;
        m_order.push_back(other.table.page);
    }
    return found->second;
}

std::set<std::string> DeletePlanner::keys(const TableDef &table, const IndexDef &index,
                                          const std::vector<RowId> &rows) const
{
    RowDecoder decoder(m_database.file(), table);
    std::vector<StoredField> fields(table.columns.size());
    Page page, moved;
    std::string key;
    std::set<std::string> found;
    for (const RowId &row : rows) {
        decoder.storedFields(data_page::rowData(m_database.file(), row.page, row.slot, page, moved),
                             fields);
        // One absent cell is enough to leave the row out, except in a Boolean column, where
        // absence does not count as Null. Rows with equal keys share one entry in the set.
        const bool null = std::ranges::any_of(index.columns, [&](const IndexColumn &part) {
            return !fields[part.column].present
                && table.columns[part.column].kind != ColumnKind::Boolean;
        });
        if (!null && buildIndexKey(m_format, table, index, fields, key))
            found.insert(key);
    }
    return found;
}

DeletePlanner::Gained DeletePlanner::cascade(uint32_t page, const std::vector<RowId> &added)
{
    Gained gained;
    const TableDef parent = m_planned.at(page).deletes.table;
    const std::string parentName = m_planned.at(page).deletes.name;
    for (const IndexDef &index : parent.indexes) {
        // Relationships that cascade neither way add nothing here; they matter only to the check
        // at the end of run.
        if (!index.referencedSide() || (!index.cascadeDeletes && !index.cascadeNulls))
            continue;
        const Related &other = related(index.relatedTablePage);
        const IndexDef &half = referring(index, other.table);
        const std::string how = "relationship '" + half.name + "' with table '" + parentName + "'";
        const std::string reaches
            = (index.cascadeNulls ? "It sets to Null references of rows of table '"
                                  : "It deletes rows of table '")
            + other.name + "' as well (" + how + "), ";
        const std::set<std::string> parentKeys = keys(parent, index, added);
        if (parentKeys.empty())
            continue;
        // Rows are matched by their keys in the two halves of the relationship, which are
        // equal exactly where Access takes the values as equal. Where they cannot be
        // compared, the rows that refer are found by value when what stays is checked, and
        // the delete refused.
        if (const std::string why = indexKeyProblem(m_format, other.table, half);
            !why.empty() || !sameKeys(parent, index, other.table, half)) {
            // Noted rather than thrown, since it is not known here whether any row refers at all.
            m_unmatched[{page, index.number}] = reaches + "and this driver cannot tell which: "
                + (why.empty() ? "the columns of the relationship differ in kind or order." : why);
            continue;
        }
        // Looked up before the table may join: at the end of the map, none of its rows are planned
        // yet. In a table that refers to itself, where rows 1 and 2 name each other, deleting 1
        // takes 2, and the step for 2 then skips 1.
        const auto known = m_planned.find(other.table.page);
        std::vector<RowId> taken;
        std::vector<StoredField> fields(other.table.columns.size());
        std::string key;
        TableReader reader(m_database.file(), other.table);
        while (reader.nextStored(fields)) {
            if (known != m_planned.end()
                && known->second.rows.contains(rowNumber(reader.current())))
                continue;
            if (buildIndexKey(m_format, other.table, half, fields, key) && parentKeys.contains(key))
                taken.push_back(reader.current());
        }
        if (taken.empty())
            continue;
        // Asked only once a row is really affected, so a table that cannot be changed does not
        // block a delete that leaves it alone.
        if (const std::string why = whyNotDeletable(m_format, other.table); !why.empty())
            unsupported(reaches + "and that table cannot be changed: " + why);
        // This branch comes first and ends in continue, so a relationship with both flags set only
        // sets to Null. Its rows are not added to `gained`, so the walk does not go on from them.
        if (index.cascadeNulls) {
            for (const IndexColumn &part : half.columns) {
                if (const std::string why = whyNotNullable(m_format, other.table, part.column);
                    !why.empty())
                    unsupported(reaches + "and that table cannot be changed so: " + why);
            }
            Planned &child = join(other, how);
            for (const RowId &row : taken) {
                // Several relationships can reach the same row, and their columns are merged:
                // columns 2 and then 2 and 4 leave 2 and 4.
                RowNulls &nulls = child.nulls[rowNumber(row)];
                nulls.row = row;
                for (const IndexColumn &part : half.columns) {
                    if (std::ranges::find(nulls.columns, part.column) == nulls.columns.end())
                        nulls.columns.push_back(part.column);
                }
            }
            continue;
        }
        Planned &child = join(other, how);
        gained.emplace_back(other.table.page, add(child, taken));
    }
    return gained;
}

DeletePlanner::Gained DeletePlanner::complexValues(uint32_t page, const std::vector<RowId> &added)
{
    Gained gained;
    const TableDef table = m_planned.at(page).deletes.table;
    for (size_t c = 0; c < table.columns.size(); ++c) {
        const ColumnDef &column = table.columns[c];
        if (column.kind != ColumnKind::Complex)
            continue;
        // The numbers the rows hold for the column, under which its values are kept.
        std::set<uint32_t> numbers;
        RowDecoder decoder(m_database.file(), table);
        std::vector<StoredField> fields(table.columns.size());
        Page data, moved;
        for (const RowId &row : added) {
            decoder.storedFields(
                data_page::rowData(m_database.file(), row.page, row.slot, data, moved), fields);
            // A cell that is absent or not four bytes long gives no number, so nothing is looked
            // up for it.
            if (fields[c].present && fields[c].data.size() == 4)
                numbers.insert(fields[c].data.u32(0));
        }
        if (numbers.empty())
            continue;
        const ComplexStore store = complexStore(m_database, table, column);
        const auto known = m_planned.find(store.table.page);
        std::vector<RowId> taken;
        std::vector<StoredField> values(store.table.columns.size());
        TableReader reader(m_database.file(), store.table);
        while (reader.nextStored(values)) {
            const StoredField &key = values[store.foreignKey];
            // A stored row goes when its foreign key is one of the collected numbers: if a deleted
            // row holds 7, the rows with key 7 are taken, unless the plan has them already.
            if ((known == m_planned.end()
                 || !known->second.rows.contains(rowNumber(reader.current())))
                && key.present && key.data.size() == 4 && numbers.contains(key.data.u32(0)))
                taken.push_back(reader.current());
        }
        if (taken.empty())
            continue;
        if (const std::string why = whyNotDeletable(m_format, store.table); !why.empty())
            unsupported("The values of column '" + column.name + "' are kept in the hidden table '"
                        + store.name + "', which cannot be changed: " + why);
        // The temporary may end with this statement, because join copies the name and table into
        // the plan.
        Planned &kept = join({store.name, store.table},
                             "the values of column '" + column.name + "' of table '"
                                 + m_planned.at(page).deletes.name + "'");
        // Queued by run like other gained rows, so relationships and complex columns of the hidden
        // table are followed too.
        gained.emplace_back(store.table.page, add(kept, taken));
    }
    return gained;
}

} // namespace liteaccess::jet
