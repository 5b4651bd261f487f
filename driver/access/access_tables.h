#pragma once

// What the Access module's callbacks share: the virtual table and cursor structures SQLite
// hands back, and the way a callback reports the Jet engine's errors. For the module's own
// files (access_module.cpp, access_cursor.cpp) alone.

#include "access/access_module.h"

#include "jet/index_scan.h"
#include "jet/row_fetcher.h"
#include "jet/table_reader.h"

#include <sqlite3.h>

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace liteaccess::access::detail {

// One Access table as SQLite sees it.
struct Table {
    sqlite3_vtab base {}; // first, so that SQLite's pointer is this table's
    AccessModule *module = nullptr;
    std::string name; // the stored name
    std::shared_ptr<const jet::TableDef> def; // read again after every delete from the file
    std::vector<size_t> readable; // SQLite's column i is the definition's readable[i]
};

// One scan of a table, along an index or through every row, with the conditions the module
// checks itself.
struct Cursor {
    sqlite3_vtab_cursor base {};
    std::shared_ptr<const jet::TableDef> def;
    std::unique_ptr<jet::TableReader> reader; // a scan of every row
    std::unique_ptr<jet::IndexScan> entries; // or the rows of an index's range
    std::unique_ptr<jet::RowFetcher> fetcher;
    std::vector<jet::Value> cells;
    std::vector<std::pair<size_t, sqlite3_value *>> checks; // column, value it must equal
    std::string text; // a value's text, while SQLite copies it
    jet::RowId current;
    bool eof = true;

    void clearChecks()
    {
        for (auto &check : checks)
            sqlite3_value_free(check.second);
        checks.clear();
    }
    ~Cursor() { clearChecks(); }
};

inline Table &tableOf(sqlite3_vtab *vtab)
{
    return *reinterpret_cast<Table *>(vtab);
}

inline Cursor &cursorOf(sqlite3_vtab_cursor *cursor)
{
    return *reinterpret_cast<Cursor *>(cursor);
}

// Reports `error` on the table for SQLite, keeping the Jet engine's kind of it.
inline int fail(sqlite3_vtab *vtab, const jet::JetError &error)
{
    Table &table = tableOf(vtab);
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = table.module->keep(error);
    return error.kind() == jet::ErrorKind::Referenced ? SQLITE_CONSTRAINT : SQLITE_ERROR;
}

// Runs one callback, turning what it throws into SQLite's error codes.
template <typename Body> int guarded(sqlite3_vtab *vtab, Body body)
{
    try {
        return body();
    } catch (const jet::JetError &error) {
        return fail(vtab, error);
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    } catch (const std::exception &error) {
        return fail(vtab, jet::JetError(jet::ErrorKind::Io, error.what()));
    }
}

// The cursor's callbacks (access_cursor.cpp).
int open(sqlite3_vtab *vtab, sqlite3_vtab_cursor **out);
int close(sqlite3_vtab_cursor *cursor);
int filter(sqlite3_vtab_cursor *base, int, const char *encoded, int argc, sqlite3_value **argv);
int next(sqlite3_vtab_cursor *base);
int eof(sqlite3_vtab_cursor *base);
int column(sqlite3_vtab_cursor *base, sqlite3_context *context, int number);
int rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *out);
// A rowid as the row it names: its data page and its slot there.
jet::RowId rowOf(sqlite3_int64 rowid);

} // namespace liteaccess::access::detail
