#include "index_insert.h"

#include "index_tree.h"

#include <algorithm>
#include <set>

namespace liteaccess::jet {

namespace {

constexpr int maxDepth = 32;

// One page on the way from the root to a leaf, and which of its entries the way takes (the
// number of entries for the tail).
struct Step {
    IndexPage page;
    Page bytes;
    size_t child = 0;
    bool modified = false;
};

} // namespace

std::vector<PageImage> insertIndexEntry(const PageFile &file, const TableDef &table,
                                        const IndexDef &index, std::string_view key, RowId row)
{
    IndexEntry target;
    target.key.assign(key);
    target.row = row;
    auto present = [&]() {
        corrupt("The file is damaged: the index \"" + index.name + "\" already holds an entry for "
                + "row " + std::to_string(row.slot) + " of page " + std::to_string(row.page) + ".");
    };

    // Down from the root: each node's first child whose last entry is not below the new one,
    // else its tail, else (a new last entry of the whole subtree) its last child.
    std::vector<Step> path;
    std::set<uint32_t> seen;
    uint32_t number = index.rootPage;
    for (;;) {
        if (path.size() > size_t(maxDepth) || !seen.insert(number).second)
            corrupt("The file is damaged: the pages of the index \"" + index.name + "\" loop.");
        Step step;
        step.page = loadIndexPage(file, table, number);
        step.bytes = file.page(number);
        const IndexPage &page = step.page;
        const auto found = std::ranges::find_if(
            page.entries, [&](const IndexEntry &e) { return compareEntries(target, e) <= 0; });
        if (found != page.entries.end() && compareEntries(target, *found) == 0)
            present();
        step.child = size_t(found - page.entries.begin());
        const bool leaf = page.leaf;
        if (!leaf) {
            if (found != page.entries.end())
                number = found->child;
            else if (page.tail != 0)
                number = page.tail;
            else if (!page.entries.empty())
                number = page.entries[--step.child].child;
            else
                corrupt("The file is damaged: the index node page " + std::to_string(number)
                        + " has no children.");
        }
        path.push_back(std::move(step));
        if (leaf)
            break;
    }

    Step &leaf = path.back();
    leaf.page.entries.insert(leaf.page.entries.begin() + ptrdiff_t(leaf.child), target);
    leaf.modified = true;
    bool lastChanged = leaf.child + 1 == leaf.page.entries.size();
    // Up while the last entry of a subtree changes: a node's entry for the child repeats it; a
    // tail has no entry, so the node's own subtree gains the new last entry.
    for (size_t level = path.size() - 1; level > 0 && lastChanged; --level) {
        Step &parent = path[level - 1];
        IndexPage &node = parent.page;
        if (parent.child == node.entries.size())
            continue;
        IndexEntry &entry = node.entries[parent.child];
        entry.key = target.key;
        entry.row = target.row;
        parent.modified = true;
        lastChanged = parent.child + 1 == node.entries.size() && node.tail == 0;
    }

    std::vector<PageImage> pages;
    for (Step &step : path) {
        if (!step.modified)
            continue;
        IndexPage &page = step.page;
        page.prefixLength = keptPrefix(page, page.prefixLength);
        if (!indexPageFits(file.format(), page))
            unsupported("The index \"" + index.name + "\" has no room for the new entry: its "
                        + std::string(page.leaf ? "leaf" : "node") + " page "
                        + std::to_string(page.number)
                        + " is full, and this driver does not split index pages.");
        const Bytes original = step.bytes.bytes();
        pages.push_back(
            {page.number,
             writeIndexPage(file.format(), page,
                            std::span<const uint8_t>(original.data(), original.size()))});
    }
    return pages;
}

} // namespace liteaccess::jet
