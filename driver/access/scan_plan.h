#pragma once

#include "jet/key_value.h"
#include "jet/table_def.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace liteaccess::access {

// How one scan of an Access table reads it, as xBestIndex chose and xFilter carries out: along
// one of the table's indexes (only the entries the conditions' range holds) or the whole
// table, and which of the statement's conditions come to the scan as values. SQLite checks
// every condition again on each row, but those the module decides exactly itself (see
// exactlyCompared), so a range needs only to hold every row that can match.
struct ScanPlan {
    struct Condition {
        size_t column = 0; // in the table's definition
        jet::KeyOp op = jet::KeyOp::Equal;
        bool exact = false; // an equality the scan checks itself, exactly
        bool key = false; // one that narrows the index's range
    };
    int index = -1; // in physicalIndexes(table); -1 reads the whole table
    std::vector<Condition> conditions; // in the order of xFilter's values
    // The columns the statement reads, as SQLite's colUsed: bit i for SQLite's column i, the
    // last bit for every column from 63 on.
    std::uint64_t columnsUsed = ~std::uint64_t(0);

    // The plan as the text xFilter gets, and back; none for text not made by encode().
    std::string encode() const;
    static std::optional<ScanPlan> decode(const char *text);
};

// Whether the module decides `column = value` itself, exactly, because SQLite would compare
// the column as something other than what is stored: currency and decimals as doubles, dates
// and GUIDs as one text form of several, doubles against text, Yes/No by value (1 or -1).
bool exactlyCompared(const jet::ColumnDef &column);

// Chooses the scan for the constraints SQLite offers in `info`, whose columns number the
// `readable` columns of `table`, and fills in `info`: the values the scan needs, the
// constraints SQLite need not check again, the estimated rows and cost.
ScanPlan planScan(const jet::Format &format, const jet::TableDef &table,
                  const std::vector<size_t> &readable, sqlite3_index_info *info);

// The value SQLite hands a scan, as the index code takes it; a blob, which it does not take,
// comes out as Null.
jet::KeyValue keyValue(sqlite3_value *value);

} // namespace liteaccess::access
