#pragma once

#include "odbc.h"

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

namespace liteaccess {

// Storage kinds beyond SQLite's: exact values an Access file keeps in a binary form of its own,
// handed over in that form, so that a value converted to its own C type never goes through
// text. Any other conversion reads the value as the driver's text of it (stored_cell.h).
inline constexpr int kStorageCurrency = 0x100; // `integer`, in ten-thousandths
inline constexpr int kStorageTimestamp = 0x101; // `stamp`, to the millisecond
inline constexpr int kStorageGuid = 0x102; // `guid`

// One stored value of the current row, viewed without copying: its SQLite storage class (or
// one of the kinds above) and the matching payload. Text and blob views are valid until the
// row moves on.
struct Cell {
    int storage = SQLITE_NULL; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, NULL
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string_view bytes; // text (UTF-8) or blob
    union { // a value in stored form
        SQL_TIMESTAMP_STRUCT stamp {};
        SQLGUID guid;
    };

    bool isNull() const { return storage == SQLITE_NULL; }
    bool inStoredForm() const { return storage >= kStorageCurrency; }
};

} // namespace liteaccess
