#include "delete_plan.h"

#include "complex_store.h"
#include "data_page.h"
#include "database.h"
#include "error.h"
#include "index_key.h"
#include "row_decoder.h"
#include "row_delete.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <set>

namespace liteaccess::jet {

namespace {

uint64_t rowNumber(RowId row)
{
    return uint64_t(row.page) << 16 | row.slot;
}

// Whether two decoded values are the same value. Null is never the same as anything, as a Null
// reference refers to no row.
bool sameValue(const Cell &a, const Cell &b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case CellType::Null:
        return false;
    case CellType::Real:
    case CellType::InvalidDate:
        return a.real == b.real;
    case CellType::DateTime:
        return a.dateTime == b.dateTime;
    case CellType::Guid:
        return a.guid == b.guid;
    case CellType::Decimal:
        return decimalText(a.decimal) == decimalText(b.decimal);
    case CellType::Text:
        // Access matches text keys without regard to case; a match that way is taken as a
        // reference, so that no referenced row is ever left behind.
        return a.bytes.size() == b.bytes.size()
            && std::equal(a.bytes.begin(), a.bytes.end(), b.bytes.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x))
                       == std::tolower(static_cast<unsigned char>(y));
               });
    case CellType::Binary:
        return a.bytes == b.bytes;
    default:
        return a.integer == b.integer;
    }
}

// Whether the keys of two indexes compare as their values do: column by column the same kind,
// direction and text sort order, so that equal keys mean equal values as Access matches them.
bool sameKeys(const TableDef &a, const IndexDef &ia, const TableDef &b, const IndexDef &ib)
{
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

class Planner {
public:
    explicit Planner(const Database &database) :
        m_database(database), m_format(database.file().format())
    { }

    std::vector<TableDeletes> run(const std::string &name, const TableDef &table,
                                  const std::vector<RowId> &rows)
    {
        Planned &first = m_planned[table.page];
        first.deletes = {name, table, {}, {}};
        m_order.push_back(table.page);
        std::deque<std::pair<uint32_t, std::vector<RowId>>> work;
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
            Planned &planned = m_planned.at(page);
            for (auto &[number, nulls] : planned.nulls) {
                if (!planned.rows.contains(number)) {
                    std::ranges::sort(nulls.columns);
                    planned.deletes.nulls.push_back(nulls);
                }
            }
        }
        for (const uint32_t page : m_order)
            checkWhatStays(m_planned.at(page));
        std::vector<TableDeletes> plan;
        for (const uint32_t page : m_order)
            plan.push_back(std::move(m_planned.at(page).deletes));
        return plan;
    }

private:
    // A table of the plan: its rows to delete, the rows whose references go Null (by row), and
    // how the delete reaches it.
    struct Planned {
        TableDeletes deletes;
        std::set<uint64_t> rows;
        std::map<uint64_t, RowNulls> nulls;
        std::string reached; // empty for the table the delete names
    };
    struct Related {
        std::string name;
        TableDef table;
    };

    // Adds the rows the plan does not hold yet and returns them.
    static std::vector<RowId> add(Planned &planned, const std::vector<RowId> &rows)
    {
        std::vector<RowId> added;
        for (const RowId &row : rows) {
            if (planned.rows.insert(rowNumber(row)).second) {
                planned.deletes.rows.push_back(row);
                added.push_back(row);
            }
        }
        return added;
    }

    // The table defined on `page`, read once.
    const Related &related(uint32_t page)
    {
        if (const auto found = m_related.find(page); found != m_related.end())
            return found->second;
        for (const TableEntry &entry : m_database.allTables()) {
            if (entry.definitionPage == page)
                return m_related[page] = {entry.name, m_database.table(entry.name)};
        }
        corrupt("The file is damaged: a relationship names the table on page "
                + std::to_string(page) + ", which the catalogue does not list.");
    }

    // The other table's half of the relationship whose half on the referenced table is `index`.
    static const IndexDef &referring(const IndexDef &index, const TableDef &other)
    {
        const auto found = std::ranges::find(other.indexes, index.relatedIndex, &IndexDef::number);
        if (found == other.indexes.end() || found->columns.size() != index.columns.size())
            corrupt("The file is damaged: relationship '" + index.name
                    + "' names an index that its other table does not have.");
        return *found;
    }

    // How a message names the rows of `planned` that the delete removes.
    static std::string deleted(const Planned &planned)
    {
        if (planned.reached.empty())
            return "it";
        return "one of the rows of table '" + planned.deletes.name + "' that it deletes as well ("
            + planned.reached + ")";
    }

    // The table on `page` in the plan, which joins it through `how` when it is new.
    Planned &join(const Related &other, const std::string &how)
    {
        const auto [found, added] = m_planned.try_emplace(other.table.page);
        if (added) {
            found->second.deletes = {other.name, other.table, {}, {}};
            found->second.reached = how;
            m_order.push_back(other.table.page);
        }
        return found->second;
    }

    // The keys in `index` of the rows `rows` of `table`; none for a row with a Null in the
    // index's columns, which no row refers to.
    std::set<std::string> keys(const TableDef &table, const IndexDef &index,
                               const std::vector<RowId> &rows) const
    {
        RowDecoder decoder(m_database.file(), table);
        std::vector<StoredField> fields(table.columns.size());
        Page page, moved;
        std::string key;
        std::set<std::string> found;
        for (const RowId &row : rows) {
            decoder.storedFields(
                data_page::rowData(m_database.file(), row.page, row.slot, page, moved), fields);
            const bool null = std::ranges::any_of(index.columns, [&](const IndexColumn &part) {
                return !fields[part.column].present
                    && table.columns[part.column].kind != ColumnKind::Boolean;
            });
            if (!null && buildIndexKey(m_format, table, index, fields, key))
                found.insert(key);
        }
        return found;
    }

    // Takes into the plan the rows that refer to the rows `added` of the table on `page`
    // through relationships that cascade deletes, and notes those that refer through one that
    // cascades to Null; returns the rows each table gained to delete.
    std::vector<std::pair<uint32_t, std::vector<RowId>>> cascade(uint32_t page,
                                                                 const std::vector<RowId> &added)
    {
        std::vector<std::pair<uint32_t, std::vector<RowId>>> gained;
        const TableDef parent = m_planned.at(page).deletes.table;
        const std::string parentName = m_planned.at(page).deletes.name;
        for (const IndexDef &index : parent.indexes) {
            if (!index.referencedSide() || (!index.cascadeDeletes && !index.cascadeNulls))
                continue;
            const Related &other = related(index.relatedTablePage);
            const IndexDef &half = referring(index, other.table);
            const std::string how
                = "relationship '" + half.name + "' with table '" + parentName + "'";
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
                m_unmatched[{page, index.number}] = reaches + "and this driver cannot tell which: "
                    + (why.empty() ? "the columns of the relationship differ in kind or order."
                                   : why);
                continue;
            }
            const auto known = m_planned.find(other.table.page);
            std::vector<RowId> taken;
            std::vector<StoredField> fields(other.table.columns.size());
            std::string key;
            TableReader reader(m_database.file(), other.table);
            while (reader.nextStored(fields)) {
                if (known != m_planned.end()
                    && known->second.rows.contains(rowNumber(reader.current())))
                    continue;
                if (buildIndexKey(m_format, other.table, half, fields, key)
                    && parentKeys.contains(key))
                    taken.push_back(reader.current());
            }
            if (taken.empty())
                continue;
            if (const std::string why = whyNotDeletable(m_format, other.table); !why.empty())
                unsupported(reaches + "and that table cannot be changed: " + why);
            if (index.cascadeNulls) {
                for (const IndexColumn &part : half.columns) {
                    if (const std::string why = whyNotNullable(m_format, other.table, part.column);
                        !why.empty())
                        unsupported(reaches + "and that table cannot be changed so: " + why);
                }
                Planned &child = join(other, how);
                for (const RowId &row : taken) {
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

    // Takes into the plan the rows of the hidden tables that hold the values of the attachment,
    // multi-value and version-history columns of the rows `added` of the table on `page`;
    // returns the rows each hidden table gained.
    std::vector<std::pair<uint32_t, std::vector<RowId>>>
    complexValues(uint32_t page, const std::vector<RowId> &added)
    {
        std::vector<std::pair<uint32_t, std::vector<RowId>>> gained;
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
                if ((known == m_planned.end()
                     || !known->second.rows.contains(rowNumber(reader.current())))
                    && key.present && key.data.size() == 4 && numbers.contains(key.data.u32(0)))
                    taken.push_back(reader.current());
            }
            if (taken.empty())
                continue;
            if (const std::string why = whyNotDeletable(m_format, store.table); !why.empty())
                unsupported("The values of column '" + column.name
                            + "' are kept in the hidden table '" + store.name
                            + "', which cannot be changed: " + why);
            Planned &kept = join({store.name, store.table},
                                 "the values of column '" + column.name + "' of table '"
                                     + m_planned.at(page).deletes.name + "'");
            gained.emplace_back(store.table.page, add(kept, taken));
        }
        return gained;
    }

    // Refuses the plan when a row it leaves refers to a row it deletes from `planned`: through a
    // relationship that does not cascade, or one that cascades to Null where the plan does not
    // set that row's reference to Null; or when a row refers to a value the plan sets to Null.
    // Values are matched as the driver matches references (text without regard to case), so
    // that no reference is ever left pointing at a row or value that is gone.
    void checkWhatStays(const Planned &planned)
    {
        const TableDef &table = planned.deletes.table;
        // The rows that change, each row's cells in the table's column order, and which of them
        // only have columns set to Null.
        struct Changed {
            std::vector<Cell> cells;
            const RowNulls *nulls = nullptr;
        };
        std::vector<Changed> rows;
        RowDecoder decoder(m_database.file(), table);
        Page page, moved;
        auto decode = [&](RowId row, const RowNulls *nulls) {
            Changed changed {std::vector<Cell>(table.columns.size()), nulls};
            decoder.decode(data_page::rowData(m_database.file(), row.page, row.slot, page, moved),
                           changed.cells);
            rows.push_back(std::move(changed));
        };
        for (const IndexDef &index : table.indexes) {
            if (!index.referencedSide())
                continue;
            if (rows.empty()) {
                for (const RowId &row : planned.deletes.rows)
                    decode(row, nullptr);
                for (const RowNulls &nulls : planned.deletes.nulls)
                    decode(nulls.row, &nulls);
            }
            checkReferences(planned, index, rows);
        }
    }

    // The part of checkWhatStays for the relationship whose half on `planned`'s table is `index`.
    template <typename Changed>
    void checkReferences(const Planned &planned, const IndexDef &index,
                         const std::vector<Changed> &rows)
    {
        const TableDef &table = planned.deletes.table;
        const Related &other = related(index.relatedTablePage);
        const IndexDef &half = referring(index, other.table);
        // A row set to Null matters here when the relationship joins one of its changed columns.
        auto touches = [&](const RowNulls *nulls) {
            return !nulls || std::ranges::any_of(index.columns, [&](const IndexColumn &part) {
                return std::ranges::find(nulls->columns, part.column) != nulls->columns.end();
            });
        };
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
        const auto staying = m_planned.find(other.table.page);
        std::vector<Cell> row(other.table.columns.size());
        TableReader reader(m_database.file(), other.table);
        while (reader.next(row)) {
            const uint64_t number = rowNumber(reader.current());
            if (staying != m_planned.end() && staying->second.rows.contains(number))
                continue;
            const auto referred = std::ranges::find_if(rows, [&](const Changed &c) {
                if (!touches(c.nulls))
                    return false;
                for (size_t i = 0; i < index.columns.size(); ++i) {
                    if (!sameValue(c.cells[index.columns[i].column], row[half.columns[i].column]))
                        return false;
                }
                return true;
            });
            if (referred == rows.end())
                continue;
            if (const auto unmatched = m_unmatched.find({table.page, index.number});
                unmatched != m_unmatched.end())
                unsupported(unmatched->second);
            if (referred->nulls)
                unsupported("A row of table '" + other.name + "' refers through the relationship '"
                            + half.name + "' to a value of table '" + planned.deletes.name
                            + "' that the delete sets to Null (" + planned.reached
                            + "); this driver does not change references that way.");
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

    const Database &m_database;
    const Format &m_format;
    std::map<uint32_t, Planned> m_planned; // by definition page
    std::vector<uint32_t> m_order; // the pages of m_planned, in the order they joined
    std::map<uint32_t, Related> m_related;
    // Why the rows that refer through a cascading relationship could not be matched, by the
    // referenced table's definition page and its half's number.
    std::map<std::pair<uint32_t, uint32_t>, std::string> m_unmatched;
};

} // namespace

std::vector<TableDeletes> planDeletes(const Database &database, const std::string &name,
                                      const TableDef &table, const std::vector<RowId> &rows)
{
    return Planner(database).run(name, table, rows);
}

void stageDeletes(PageFile &file, const std::vector<TableDeletes> &plan)
{
    const PageChanges before = file.staged();
    try {
        for (const TableDeletes &deletes : plan) {
            try {
                stageRowNulls(file, deletes.table, deletes.nulls);
            } catch (const JetError &error) {
                throw JetError(error.kind(),
                               "The references of rows of table '" + deletes.name
                                   + "' cannot be set to Null: " + error.what());
            }
        }
        for (const TableDeletes &deletes : plan)
            stageRowDeletes(file, deletes.table, deletes.rows);
    } catch (...) {
        file.restoreStaged(before);
        throw;
    }
}

} // namespace liteaccess::jet
