#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

namespace liteaccess {

// One stored value of the current row, viewed without copying: its SQLite storage class and
// the matching payload. Text and blob views are valid until the row moves on.
struct Cell {
    int storage = SQLITE_NULL; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, NULL
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string_view bytes; // text (UTF-8) or blob

    bool isNull() const { return storage == SQLITE_NULL; }
};

} // namespace liteaccess
