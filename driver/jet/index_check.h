#pragma once

#include "page_file.h"
#include "table_def.h"

#include <string>
#include <vector>

namespace liteaccess::jet {

// What checkIndexes found for one table.
struct IndexCheck {
    // Faults, each a sentence naming the index; empty when the indexes are sound.
    std::vector<std::string> problems;
    // Physical indexes whose entries could not be rebuilt from the rows (a column this driver
    // builds no keys for, or a value whose key it cannot build), each as "index: reason"; only
    // their tree was checked.
    std::vector<std::string> skipped;
    // Physical indexes whose every entry was rebuilt from the rows and matched.
    size_t checked = 0;
};

// Checks every physical index of `table`: its tree reads whole and in strictly rising order,
// and, where this driver can build its keys, it holds exactly one entry for each live row
// (none for rows an index that ignores nulls leaves out), each pointing at its row with the key
// rebuilt from the row's stored bytes.
IndexCheck checkIndexes(const PageFile &file, const TableDef &table);

} // namespace liteaccess::jet
