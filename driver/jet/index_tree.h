#pragma once

#include "index_page.h"
#include "table_def.h"

#include <vector>

namespace liteaccess::jet {

// Every entry of one physical index (any logical index backed by it gives the same), in index
// order, read from its root page down. The tree is checked as it is read: each page is an index
// page of this table, no page is reached twice, node entries repeat their child's last entry,
// the leaves link to each other in order and their entries rise strictly. Throws a Corrupt
// JetError naming the fault otherwise.
std::vector<IndexEntry> readIndexEntries(const PageFile &file, const TableDef &table,
                                         const IndexDef &index);

// The logical indexes of `table` that each stand for a physical index not seen before, in
// stored order: one per physical index.
std::vector<const IndexDef *> physicalIndexes(const TableDef &table);

// Reads index page `number` of `table` and checks that it belongs to the table.
IndexPage loadIndexPage(const PageFile &file, const TableDef &table, uint32_t number);

} // namespace liteaccess::jet
