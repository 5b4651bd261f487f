#pragma once

#include "index_page.h"
#include "table_def.h"

#include <string_view>
#include <vector>

namespace liteaccess::jet {

// Puts the entry of `row` with key `key` (see buildIndexKey) into the physical index behind
// `index`, reading pages from `file` and writing none; returns the pages to write. The entry
// goes into the leaf that its place in the index order reaches, among the leaf's entries in
// order, with the page's shared prefix kept where every entry still shares it; when it becomes
// its leaf's last entry, the node entries above that repeated the old last one repeat it
// instead. No page is split: throws an Unsupported JetError whose message names the index and
// the page when a page that must change has no room left. Throws a Corrupt one when the index
// already holds the entry or its tree is damaged.
std::vector<PageImage> insertIndexEntry(const PageFile &file, const TableDef &table,
                                        const IndexDef &index, std::string_view key, RowId row);

} // namespace liteaccess::jet
