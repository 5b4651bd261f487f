#pragma once

#include "index_page.h"
#include "index_range.h"
#include "table_def.h"

namespace liteaccess::jet {

// The rows of the entries of one physical index that lie in a key range, in index order. It
// reads only the pages on the path from the root to the first entry of the range, then the
// leaves the range spans, each once. Every page is checked as loadIndexPage checks it, and the
// leaves as they are walked: each links back to the one before, is not empty, and its entries
// rise strictly past those before, so a damaged index gives a Corrupt JetError, never a loop.
// The file, the definition and the index must outlive the scan.
class IndexScan {
public:
    // Finds the first entry of `range`. Throws a Corrupt JetError for a damaged path.
    IndexScan(const PageFile &file, const TableDef &table, const IndexDef &index,
              const KeyRange &range);

    // The row of the next entry in the range; false when none is left. Throws a Corrupt
    // JetError for a damaged leaf.
    bool next(RowId &row);
    // The key of the entry `next` gave last.
    const std::string &key() const { return m_last.key; }
    // Whether the file's leaf page still holds the entry `next` gave last. Reading takes no
    // lock, so another program may delete rows while a scan goes on: a row its entry names
    // that is gone, with the entry gone from the leaf too, was deleted, not damaged.
    bool stillHoldsLast() const;

private:
    void descend(uint32_t root, const std::string &low);

    const PageFile &m_file;
    const TableDef &m_table;
    std::optional<std::string> m_high;
    bool m_single = false;
    IndexPage m_leaf;
    size_t m_position = 0;
    IndexEntry m_last;
    bool m_started = false; // m_last holds an entry
    bool m_done = false;
};

} // namespace liteaccess::jet
