#pragma once

#include "index_page.h"
#include "table_def.h"

#include <string_view>
#include <vector>

namespace liteaccess::jet {

// What taking an entry out of an index changes.
struct IndexRemoval {
    // The index pages to write.
    std::vector<PageImage> pages;
    // Pages that emptied and are no longer part of the index (unlinked from their neighbours and
    // their parent); they are not written here and still need to be given back to the file, or
    // the change refused.
    std::vector<uint32_t> emptied;
};

// Takes the entry of `row` with key `key` (see buildIndexKey) out of the physical index behind
// `index`, reading pages from `file` and writing none: the leaf that held the entry changes,
// keeping its shared prefix where the remaining entries still share it; when the entry was its
// leaf's last, the node entries above that repeated it change too. A page other than the root
// that empties leaves its parent and its neighbours' links (a node left with one child keeps it
// as an entry, one with more makes the last its tail); an emptied root becomes an empty leaf.
// Throws a Corrupt JetError when the index holds no such entry (it disagrees with the table) or
// its tree is damaged.
IndexRemoval removeIndexEntry(const PageFile &file, const TableDef &table, const IndexDef &index,
                              std::string_view key, RowId row);

} // namespace liteaccess::jet
