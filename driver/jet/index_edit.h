#pragma once

#include "index_page.h"
#include "table_def.h"

#include <string_view>
#include <vector>

namespace liteaccess::jet {

// A page as it is to be written: its number and all its bytes.
struct PageImage {
    uint32_t number = 0;
    std::vector<uint8_t> bytes;
};

// Takes the entry of `row` with key `key` (see buildIndexKey) out of the physical index behind
// `index` and returns the index pages that change, read from `file` and not written to it: the
// leaf that held the entry, its shared prefix kept where the remaining entries still share it,
// and, when the entry was its leaf's last, the node entries above that repeated it. Throws a
// Corrupt JetError when the index holds no such entry (it disagrees with the table) or its tree
// is damaged, and an Unsupported one when the entry is the only one of a page other than the
// root, since emptied pages are not given back to the file.
std::vector<PageImage> removeIndexEntry(const PageFile &file, const TableDef &table,
                                        const IndexDef &index, std::string_view key, RowId row);

} // namespace liteaccess::jet
