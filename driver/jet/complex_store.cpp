/*
 * Traces a complex column to the hidden table that holds its values. A row of the catalogue of
 * complex columns, matched by the column's complex id and its table's page, yields two object ids,
 * which are resolved to the hidden table and the table describing the value type. The columns of
 * the second are then subtracted from those of the first, and what remains must be exactly the
 * value's own number and the link to the row.
 */
#include "complex_store.h"

#include "database.h"
#include "error.h"
#include "table_reader.h"

#include <optional>

namespace liteaccess::jet {

namespace {

// The low 24 bits of an object id are the definition page: id 0x01000123 names the table defined
// on page 0x123.
constexpr uint32_t definitionPageMask = 0x00ffffff;

// The catalogue's entry of the table whose object id is `id`; none when it lists none.
const TableEntry *tableById(const Database &database, int64_t id)
{
    for (const TableEntry &entry : database.allTables()) {
        if (entry.definitionPage == (uint32_t(id) & definitionPageMask))
            return &entry;
    }
    return nullptr;
}

} // namespace

ComplexStore complexStore(const Database &database, const TableDef &table, const ColumnDef &column)
{
    const std::string where
        = "The values of column '" + column.name + "' are kept in a hidden table ";
    // Callers go on to dereference the optional they have just tested, so this must throw and not
    // return.
    auto refuse = [&](const std::string &why) { unsupported(where + why); };

    // The catalogue's row for the column: its table, its value type's table and its hidden one.
    std::optional<int64_t> typeId, flatId;
    try {
        const TableDef catalogue = database.table("MSysComplexColumns");
        const auto columnOf = [&](const char *name) {
            const std::optional<size_t> found = catalogue.findColumn(name);
            if (!found)
                refuse(std::string("that the file does not name: its catalogue of complex columns "
                                   "has no column ")
                       + name + ".");
            return *found;
        };
        const size_t complexId = columnOf("ComplexID");
        const size_t tableId = columnOf("ConceptualTableID");
        const size_t typeObject = columnOf("ComplexTypeObjectID");
        const size_t flatTable = columnOf("FlatTableID");
        std::vector<Value> cells(catalogue.columns.size());
        TableReader reader(database.file(), catalogue);
        while (reader.next(cells)) {
            // The type is tested first because a cell that turns Null keeps its last integer.
            const auto number = [&](size_t at) {
                return cells[at].type == ValueType::Integer ? cells[at].integer : int64_t(-1);
            };
            // Both must match. The scan goes on after a match, so the last matching row would win.
            if (number(complexId) == int64_t(column.complexId)
                && number(tableId) == int64_t(table.page)) {
                typeId = number(typeObject);
                flatId = number(flatTable);
            }
        }
    } catch (const JetError &error) {
        // Without the catalogue table both ids stay empty, and the refusal below names the column;
        // any other error passes through.
        if (error.kind() != ErrorKind::NotFound)
            throw;
    }
    const TableEntry *flat = flatId ? tableById(database, *flatId) : nullptr;
    const TableEntry *type = typeId ? tableById(database, *typeId) : nullptr;
    if (!flat || !type)
        refuse("that the file's catalogue of complex columns does not name.");

    // Besides the value type's columns, the hidden table has an AutoNumber that numbers the
    // values and a Long that holds the row's number for the column.
    ComplexStore store {flat->name, database.table(flat->name), 0};
    const TableDef valueType = database.table(type->name);
    std::optional<size_t> numbering, foreignKey;
    for (size_t i = 0; i < store.table.columns.size(); ++i) {
        const ColumnDef &candidate = store.table.columns[i];
        if (valueType.findColumn(candidate.name))
            continue;
        // Each slot may be filled once: a second leftover AutoNumber, a second plain column or one
        // that is not a Long means a layout whose link column can't be told for sure.
        std::optional<size_t> &slot = candidate.autoNumber() ? numbering : foreignKey;
        if (slot || candidate.kind != ColumnKind::Long)
            refuse("('" + flat->name + "') whose columns are not those this driver knows.");
        slot = i;
    }
    if (!numbering || !foreignKey)
        refuse("('" + flat->name + "') whose columns are not those this driver knows.");
    store.foreignKey = *foreignKey;
    return store;
}

} // namespace liteaccess::jet
