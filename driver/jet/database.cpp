/*
 * Opens a database, checks its password and builds the list of tables from the system catalogue,
 * which is itself an ordinary table read with the same reader. The list is filled once, during
 * construction, and lookups by name search it afterwards. A table's full definition is not kept:
 * `table` reads it from the file on each call, starting from the page and property blob stored in
 * the list.
 */
#include "database.h"

#include "common/case_fold.h"
#include "properties.h"
#include "table_reader.h"

#include <algorithm>
#include <optional>

namespace liteaccess::jet {

namespace {

constexpr uint32_t cataloguePage = 2;
constexpr int64_t tableType = 1;
constexpr int64_t databaseParent = 0x0f000000;
// Either of these two bits is enough to make a table a system table.
constexpr uint32_t systemFlags = 0x80000002;
constexpr uint32_t definitionPageMask = 0x00ffffff;

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && unicode::sameName(text.substr(0, prefix.size()), prefix);
}

// For columns the catalogue can't do without; LvProp is looked up directly instead, since a file
// may lack it.
size_t requireColumn(const TableDef &catalogue, std::string_view name)
{
    const std::optional<size_t> column = catalogue.findColumn(name);
    if (!column)
        corrupt("The file is damaged: its system catalogue has no column \"" + std::string(name)
                + "\".");
    return *column;
}

} // namespace

// `m_file` is opened before the body runs, so its header is there to check. A file without a
// password ignores one that is given, while a protected file refuses an empty one whatever is
// stored. The comparison is exact, byte for byte.
Database::Database(const std::string &path, const std::string &password) : m_file(path)
{
    // Checked before the catalogue is read: nothing of a protected file is shown without it.
    if (const auto &set = m_file.header().password; set && (password.empty() || password != *set))
        throw JetError(ErrorKind::Denied,
                       password.empty() ? "The database is protected by a password, and none "
                                          "was given."
                                        : "The password given is not the database's password.");
    readCatalogue();
}

// Works in two passes: all objects are collected first, because the container that marks an object
// as a table may come later in the catalogue than its children.
void Database::readCatalogue()
{
    TableDef catalogue = readTableDef(m_file, cataloguePage);
    const size_t id = requireColumn(catalogue, "Id");
    const size_t parent = requireColumn(catalogue, "ParentId");
    const size_t name = requireColumn(catalogue, "Name");
    const size_t type = requireColumn(catalogue, "Type");
    const size_t flags = requireColumn(catalogue, "Flags");
    // One past the last column, standing for "no LvProp column". It matches no index in the loop
    // below and must be tested for before `cells` is indexed with it.
    const size_t none = catalogue.columns.size();
    const size_t properties = catalogue.findColumn("LvProp").value_or(none);
    // Only these columns are decoded; the rest (owners, dates, forms' data) are skipped.
    for (size_t i = 0; i < catalogue.columns.size(); ++i) {
        if (i != id && i != parent && i != name && i != type && i != flags && i != properties)
            catalogue.columns[i].unsupported = "not needed";
    }

    // Copies of the cells are needed, since `cells` is filled again by each row.
    struct Object {
        int64_t id, parent, type;
        uint32_t flags;
        std::string name;
        std::string properties;
    };
    std::vector<Object> objects;
    std::vector<Value> cells(catalogue.columns.size());
    TableReader reader(m_file, catalogue);
    while (reader.next(cells)) {
        // An object without an id or a text name could be neither located nor looked up.
        if (cells[id].isNull() || cells[name].type != ValueType::Text)
            continue;
        // A cell keeps its last value when it turns Null, so Null is read as 0 here.
        auto number = [&](size_t column) {
            return cells[column].isNull() ? int64_t(0) : cells[column].integer;
        };
        const bool hasProperties
            = properties != none && cells[properties].type == ValueType::Binary;
        objects.push_back({number(id), number(parent), number(type), uint32_t(number(flags)),
                           cells[name].bytes,
                           hasProperties ? cells[properties].bytes : std::string()});
    }

    // Tables are the children of the "Tables" container.
    std::optional<int64_t> tablesParent;
    // If no such container turns up, `tablesParent` stays empty and the type alone decides what is
    // a table.
    for (const Object &object : objects) {
        if (object.parent == databaseParent && object.name == "Tables")
            tablesParent = object.id;
    }
    for (const Object &object : objects) {
        if (object.type != tableType || (tablesParent && object.parent != *tablesParent))
            continue;
        TableEntry entry;
        entry.name = object.name;
        // The object id carries the definition page in its low 24 bits; complexStore relies on the
        // same rule to get from an id back to its entry.
        entry.definitionPage = uint32_t(object.id) & definitionPageMask;
        entry.flags = object.flags;
        entry.properties = object.properties;
        // The name test also catches MSys tables whose flags don't mark them as system ones.
        entry.system = (object.flags & systemFlags) != 0 || startsWithNoCase(object.name, "MSys");
        m_tables.push_back(std::move(entry));
    }
}

TableDef Database::table(std::string_view name) const
{
    // Outside the `try`, so that the NotFound error for an unknown name reaches the caller and
    // isn't swallowed with the property errors.
    const TableEntry &found = entry(name);
    std::map<std::string, uint8_t> resultTypes;
    try {
        // A reference, not a copy: the view made from it points into the entry's string, which has
        // to outlive the parsing.
        const auto &blob = found.properties;
        resultTypes = calculatedResultTypes(
            Bytes(reinterpret_cast<const uint8_t *>(blob.data()), blob.size(), "property blob"),
            m_file.format(), m_file.header().codePage);
    } catch (const JetError &) {
        // Damaged properties only cost the calculated columns, which are then refused one
        // by one; the table's other columns still read.
    }
    // The result types have to be worked out first, as the definition is read with them; after a
    // failure the map is empty.
    return readTableDef(m_file, found.definitionPage, resultTypes);
}

std::vector<TableEntry> Database::userTables() const
{
    std::vector<TableEntry> tables;
    std::copy_if(m_tables.begin(), m_tables.end(), std::back_inserter(tables),
                 [](const TableEntry &entry) { return !entry.system; });
    return tables;
}

const TableEntry *Database::findTable(std::string_view name) const
{
    // The pointer returned leads into `m_tables`, which is not changed after construction, so
    // callers may keep it as long as the database lives.
    const auto found = unicode::findByName(m_tables, name, &TableEntry::name);
    return found == m_tables.end() ? nullptr : &*found;
}

const TableEntry &Database::entry(std::string_view name) const
{
    if (const TableEntry *found = findTable(name))
        return *found;
    // complexStore tells a missing catalogue table from a damaged file by this kind, so it must
    // stay NotFound.
    throw JetError(ErrorKind::NotFound,
                   "The database has no table named \"" + std::string(name) + "\".");
}

} // namespace liteaccess::jet
