#pragma once

#include "page_file.h"
#include "table_def.h"

#include <string>
#include <string_view>
#include <vector>

namespace liteaccess::jet {

// A table as the system catalogue lists it.
struct TableEntry {
    std::string name;
    uint32_t definitionPage = 0;
    uint32_t flags = 0;
    bool system = false; // hidden from users, as Access hides it
    std::string properties; // the table's property blob, as stored
};

// An open Jet/ACE database: its pages and its catalogue of tables.
class Database {
public:
    // Opens the file read-only and reads its catalogue. Throws JetError when the file cannot
    // be read, is damaged, or is of a kind this reader refuses, and a Denied one when the file
    // has a database password and `password` is not exactly that (Access's passwords are case
    // sensitive).
    explicit Database(const std::string &path, const std::string &password = {});

    const PageFile &file() const { return m_file; }
    // The pages, to stage a change in or to commit it.
    PageFile &file() { return m_file; }
    Version version() const { return m_file.format().version; }

    // Every local table, system tables included, in catalogue order.
    const std::vector<TableEntry> &allTables() const { return m_tables; }
    // The tables a user sees: system tables and MSys* tables left out.
    std::vector<TableEntry> userTables() const;
    // The catalogue entry of the named table, or null when there is none: the one lookup of
    // a table by name. Names match without regard to case as Access matches them (sameName),
    // the stored spelling first.
    const TableEntry *findTable(std::string_view name) const;
    // The same, throwing a NotFound JetError naming the table when there is none.
    const TableEntry &entry(std::string_view name) const;
    // The definition of the named table.
    TableDef table(std::string_view name) const;

private:
    void readCatalogue();

    PageFile m_file;
    std::vector<TableEntry> m_tables;
};

} // namespace liteaccess::jet
