/*
 * Turns an index's page tree into one sorted list of entries by walking it depth first from the
 * root. Each visited subtree hands its last entry back to the parent, which compares it with its
 * own copy. The leaf chain and the entry order are checked across page boundaries through state
 * the walk carries from leaf to leaf, so children must be visited in key order. Pages come in
 * through one loader that also checks their owner and links, and a failed check ends the read with
 * an exception.
 */
#include "index_tree.h"

#include <algorithm>
#include <set>

namespace liteaccess::jet {

namespace {

// Deeper trees than this do not occur in files of any size Access allows.
constexpr int maxDepth = 32;

// Good for one read: the seen pages and the leaf chain are not reset, and the entries are moved
// out at the end.
class TreeReader {
public:
    TreeReader(const PageFile &file, const TableDef &table) : m_file(file), m_table(table) { }

    std::vector<IndexEntry> read(uint32_t root)
    {
        visit(root, 0, true);
        // A leaf's forward link is checked when the next leaf arrives, so the last one's is left
        // to check here. An empty index leaves m_lastLeaf at 0.
        if (m_lastLeaf != 0 && m_lastLeafNext != 0)
            corrupt("The file is damaged: the last leaf of an index, page "
                    + std::to_string(m_lastLeaf) + ", links on to page "
                    + std::to_string(m_lastLeafNext) + ".");
        return std::move(m_entries);
    }

private:
    // Reads the subtree under page `number` and returns its last entry.
    IndexEntry visit(uint32_t number, int depth, bool root)
    {
        // The root is at depth 0, so depth 32 still passes and 33 is refused, which bounds the
        // recursion.
        if (depth > maxDepth)
            corrupt("The file is damaged: an index is deeper than any index Access writes.");
        // Recorded before the children are visited, so a link back to an ancestor stops here
        // instead of recursing.
        if (!m_seen.insert(number).second)
            corrupt("The file is damaged: index page " + std::to_string(number)
                    + " is reached twice in its index.");
        const IndexPage page = loadIndexPage(m_file, m_table, number);
        // A node page with only a tail child is not empty.
        if (page.entries.empty() && page.tail == 0) {
            if (!root)
                corrupt("The file is damaged: index page " + std::to_string(number)
                        + " is empty but not the root of its index.");
            if (!page.leaf)
                corrupt("The file is damaged: the index node page " + std::to_string(number)
                        + " has no children.");
            return {};
        }
        if (page.leaf) {
            if (page.tail != 0)
                corrupt("The file is damaged: the index leaf page " + std::to_string(number)
                        + " names a child page.");
            // m_lastLeaf starts at 0, so the first leaf must have no previous page.
            if (page.prev != m_lastLeaf)
                corrupt("The file is damaged: the index leaf page " + std::to_string(number)
                        + " links back to page " + std::to_string(page.prev) + " instead of "
                        + std::to_string(m_lastLeaf) + ".");
            if (m_lastLeaf != 0 && m_lastLeafNext != number)
                corrupt("The file is damaged: the index leaf page " + std::to_string(m_lastLeaf)
                        + " links on to page " + std::to_string(m_lastLeafNext) + " instead of "
                        + std::to_string(number) + ".");
            m_lastLeaf = number;
            m_lastLeafNext = page.next;
            for (const IndexEntry &entry : page.entries) {
                // Compares with the previous leaf's last entry too. Equal keys pass if their rows
                // rise; an exact duplicate is refused.
                if (!m_entries.empty() && compareEntries(m_entries.back(), entry) >= 0)
                    corrupt("The file is damaged: the entries of index page "
                            + std::to_string(number) + " are out of order.");
                m_entries.push_back(entry);
            }
            return page.entries.back();
        }
        IndexEntry last;
        for (const IndexEntry &entry : page.entries) {
            last = visit(entry.child, depth + 1, false);
            // Only key and row are compared, not the child. With leaves ending in A, B and C, the
            // node holds A and B, and C's leaf is the tail.
            if (compareEntries(last, entry) != 0)
                corrupt("The file is damaged: an entry of the index node page "
                        + std::to_string(number) + " does not match the last entry of page "
                        + std::to_string(entry.child) + ".");
        }
        // The tail comes last because it holds the greatest entries; its last entry becomes this
        // subtree's, for the parent to check.
        if (page.tail != 0)
            last = visit(page.tail, depth + 1, false);
        return last;
    }

    const PageFile &m_file;
    const TableDef &m_table;
    std::set<uint32_t> m_seen;
    std::vector<IndexEntry> m_entries;
    uint32_t m_lastLeaf = 0;
    uint32_t m_lastLeafNext = 0;
};

} // namespace

IndexPage loadIndexPage(const PageFile &file, const TableDef &table, uint32_t number)
{
    if (number == 0)
        corrupt("The file is damaged: an index of the table on page " + std::to_string(table.page)
                + " points to page 0.");
    const Page page = file.page(number);
    IndexPage result = readIndexPage(file.format(), page.bytes(), number);
    if (result.owner != table.page)
        corrupt("The file is damaged: index page " + std::to_string(number)
                + " belongs to the table on page " + std::to_string(result.owner)
                + ", not to the one on page " + std::to_string(table.page) + ".");
    // A page that links to itself, or to one page on both sides, makes a loop of its level.
    const bool selfLinked = result.prev == number || result.next == number || result.tail == number
        || (result.prev != 0 && result.prev == result.next)
        || std::ranges::any_of(result.entries,
                               [&](const IndexEntry &entry) { return entry.child == number; });
    // The number is not 0 here, so absent links never match it, and a page without neighbours
    // passes.
    if (selfLinked)
        corrupt("The file is damaged: index page " + std::to_string(number)
                + " links to itself or to one page on both sides.");
    return result;
}

std::vector<IndexEntry> readIndexEntries(const PageFile &file, const TableDef &table,
                                         const IndexDef &index)
{
    return TreeReader(file, table).read(index.rootPage);
}

std::vector<const IndexDef *> physicalIndexes(const TableDef &table)
{
    std::vector<const IndexDef *> result;
    std::set<uint32_t> seen;
    for (const IndexDef &index : table.indexes) {
        // The first logical index of each physical one wins: physical numbers 0, 1, 0 give the
        // first two. The pointers lead into table.indexes, so they last only while that vector is
        // unchanged.
        if (seen.insert(index.physical).second)
            result.push_back(&index);
    }
    return result;
}

} // namespace liteaccess::jet
