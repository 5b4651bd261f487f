#pragma once

#include "odbc.h"

#include <cstdint>
#include <string_view>

namespace liteaccess {

// What a cell holds: the four kinds of value every engine stores, or an exact value that an
// Access file keeps in a binary form of its own (Currency, Timestamp, Guid), handed over in
// that form, so that a value converted to its own C type never goes through text. Any other
// conversion reads a stored-form value as the driver's text of it (stored_cell.h).
enum class Storage : uint8_t {
    Null,
    Integer, // `integer`
    Real, // `real`
    Text, // `bytes`, UTF-8
    Blob, // `bytes`
    Currency, // `integer`, in ten-thousandths
    Timestamp, // `stamp`, to the millisecond
    Guid, // `guid`
};

// One stored value of the current row, viewed without copying: its kind and the matching
// payload. Text and blob views are valid until the row moves on.
struct Cell {
    Storage storage = Storage::Null;
    int64_t integer = 0;
    double real = 0;
    std::string_view bytes; // text (UTF-8) or blob
    union { // a value in stored form
        SQL_TIMESTAMP_STRUCT stamp {};
        SQLGUID guid;
    };

    bool isNull() const { return storage == Storage::Null; }
    bool inStoredForm() const { return storage >= Storage::Currency; }
};

} // namespace liteaccess
