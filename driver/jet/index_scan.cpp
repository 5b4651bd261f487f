/*
 * Walks an index from a lower key to an upper one and hands out the row of one entry per call. The
 * constructor goes down from the root to the leaf where the range begins and leaves a leaf and a
 * position in it; next moves that position on and follows the leaf links. The last entry given is
 * kept, both to check the order across pages and to look it up again later.
 */
#include "index_scan.h"

#include "index_tree.h"

#include <algorithm>

namespace liteaccess::jet {

namespace {

// Deeper trees than this do not occur in files of any size Access allows.
constexpr int maxDepth = 32;

} // namespace

IndexScan::IndexScan(const PageFile &file, const TableDef &table, const IndexDef &index,
                     const KeyRange &range) :
    m_file(file),
    m_table(table), m_high(range.high), m_single(range.single)
{
    // An empty range reads no page at all: the scan is done before it starts.
    if (range.empty()) {
        m_done = true;
        return;
    }
    descend(index.rootPage, range.low);
}

void IndexScan::descend(uint32_t root, const std::string &low)
{
    uint32_t number = root;
    for (int depth = 0;; ++depth) {
        // Bounds the walk even if damaged child links lead back to a page above.
        if (depth > maxDepth)
            corrupt("The file is damaged: an index is deeper than any index Access writes.");
        IndexPage page = loadIndexPage(m_file, m_table, number);
        // A node entry repeats the last entry under its child, so the first entry at or past
        // `low` is under the first child whose entry is; past every entry, under the tail.
        const auto at = std::ranges::lower_bound(
            page.entries, low, std::less {},
            [](const IndexEntry &e) -> const std::string & { return e.key; });
        if (page.leaf) {
            if (number != root && page.entries.empty())
                corrupt("The file is damaged: index page " + std::to_string(number)
                        + " is empty but not the root of its index.");
            // This may be one past the last entry, or 0 in an empty root leaf; next then goes on
            // to the following leaf or ends.
            m_position = size_t(at - page.entries.begin());
            m_leaf = std::move(page);
            return;
        }
        if (page.entries.empty() && page.tail == 0)
            corrupt("The file is damaged: the index node page " + std::to_string(number)
                    + " has no children.");
        // With node keys b and d, a low of c goes to d's child, and a low of e goes to the tail.
        number = at != page.entries.end() ? at->child : page.tail;
        if (number == 0) {
            m_done = true; // every entry lies before the range
            return;
        }
    }
}

bool IndexScan::next(RowId &row)
{
    while (!m_done) {
        if (m_position < m_leaf.entries.size()) {
            IndexEntry &entry = m_leaf.entries[m_position++];
            if (m_high && entry.key >= *m_high) {
                m_done = true;
                break;
            }
            // Equal entries count as out of order too. The check comes before m_last is
            // overwritten, and m_last outlives a change of leaf, so it also holds across pages.
            if (m_started && compareEntries(m_last, entry) >= 0)
                corrupt("The file is damaged: the entries of index page "
                        + std::to_string(m_leaf.number) + " are out of order.");
            // Moving the entry out of the leaf is fine, as m_position is already past it and never
            // goes back.
            m_last = std::move(entry);
            m_started = true;
            m_done = m_single;
            row = m_last.row;
            return true;
        }
        if (m_leaf.next == 0) {
            m_done = true;
            break;
        }
        const uint32_t from = m_leaf.number;
        IndexPage page = loadIndexPage(m_file, m_table, m_leaf.next);
        // The link back must name the leaf just left, and an empty leaf is refused, so each round
        // of the loop yields an entry to compare or ends the scan.
        if (!page.leaf || page.prev != from || page.entries.empty())
            corrupt("The file is damaged: index leaf page " + std::to_string(from)
                    + " links on to page " + std::to_string(page.number)
                    + ", which is not a leaf after it with entries.");
        m_leaf = std::move(page);
        m_position = 0;
    }
    return false;
}

bool IndexScan::stillHoldsLast() const
{
    if (!m_started)
        return false;
    const IndexPage page = loadIndexPage(m_file, m_table, m_leaf.number);
    // Key and row must both match, since several rows can share a key.
    return std::ranges::any_of(page.entries, [&](const IndexEntry &e) {
        return e.key == m_last.key && e.row.page == m_last.row.page
            && e.row.slot == m_last.row.slot;
    });
}

} // namespace liteaccess::jet
