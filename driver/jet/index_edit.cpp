#include "index_edit.h"

#include "index_tree.h"

#include <algorithm>
#include <set>

namespace liteaccess::jet {

namespace {

constexpr int maxDepth = 32;

// One page on the way from the root to a leaf, and which of its children the way takes (the
// tail when it is past the stored entries).
struct Step {
    IndexPage page;
    Page bytes;
    size_t child = 0;
    bool modified = false;
};

// The longest prefix, at most `stored` bytes, that every entry shares with the first: the prefix
// a page keeps after a change, so that a page Access compressed stays as it was where it can.
uint16_t keptPrefix(const IndexPage &page, uint16_t stored)
{
    if (page.entries.empty())
        return 0;
    const std::string first = page.entries.front().bytes(page.leaf);
    size_t length = std::min<size_t>(stored, first.size());
    for (size_t i = 1; i < page.entries.size() && length > 0; ++i) {
        const std::string bytes = page.entries[i].bytes(page.leaf);
        size_t common = 0;
        while (common < length && common < bytes.size() && bytes[common] == first[common])
            ++common;
        // A later entry keeps at least one byte of its own past the prefix.
        length = std::min(common, bytes.size() - 1);
    }
    return uint16_t(length);
}

std::string where(const IndexDef &index, const IndexEntry &target)
{
    return "the index \"" + index.name + "\" has no entry for row "
        + std::to_string(target.row.slot) + " of page " + std::to_string(target.row.page);
}

} // namespace

std::vector<PageImage> removeIndexEntry(const PageFile &file, const TableDef &table,
                                        const IndexDef &index, std::string_view key, RowId row)
{
    IndexEntry target;
    target.key.assign(key);
    target.row = row;

    // Down from the root to the leaf that holds the entry: each node's first child whose last
    // entry is not below it, else its tail.
    std::vector<Step> path;
    std::set<uint32_t> seen;
    uint32_t number = index.rootPage;
    for (;;) {
        if (path.size() > size_t(maxDepth) || !seen.insert(number).second)
            corrupt("The file is damaged: the pages of the index \"" + index.name + "\" loop.");
        Step step;
        step.page = loadIndexPage(file, table, number);
        step.bytes = file.page(number);
        if (step.page.leaf) {
            path.push_back(std::move(step));
            break;
        }
        const auto &entries = step.page.entries;
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const IndexEntry &e) {
            return compareEntries(target, e) <= 0;
        });
        step.child = size_t(found - entries.begin());
        if (found != entries.end())
            number = found->child;
        else if (step.page.tail != 0)
            number = step.page.tail;
        else
            corrupt("The file is damaged: " + where(index, target) + ".");
        path.push_back(std::move(step));
    }

    IndexPage &leaf = path.back().page;
    const auto found
        = std::find_if(leaf.entries.begin(), leaf.entries.end(),
                       [&](const IndexEntry &e) { return compareEntries(target, e) == 0; });
    if (found == leaf.entries.end())
        corrupt("The file is damaged: " + where(index, target) + ".");
    const bool wasLast = found + 1 == leaf.entries.end();
    leaf.entries.erase(found);
    path.back().modified = true;
    if (leaf.entries.empty() && path.size() > 1)
        unsupported("Removing this row would empty page " + std::to_string(leaf.number)
                    + " of the index \"" + index.name
                    + "\", and this driver does not give index pages back to the file.");

    // A leaf's last entry is repeated in its parent, unless the leaf is the parent's tail, whose
    // last entry is then the parent's and is repeated further up in turn.
    if (wasLast) {
        const IndexEntry last = leaf.entries.empty() ? IndexEntry {} : leaf.entries.back();
        for (size_t level = path.size() - 1; level > 0; --level) {
            Step &parent = path[level - 1];
            if (parent.child == parent.page.entries.size())
                continue; // the tail: no entry of its own
            IndexEntry &entry = parent.page.entries[parent.child];
            entry.key = last.key;
            entry.row = last.row;
            parent.modified = true;
            if (parent.child + 1 < parent.page.entries.size() || parent.page.tail != 0)
                break;
        }
    }

    std::vector<PageImage> result;
    for (Step &step : path) {
        if (!step.modified)
            continue;
        step.page.prefixLength = keptPrefix(step.page, step.page.prefixLength);
        const Bytes original = step.bytes.bytes();
        result.push_back(
            {step.page.number,
             writeIndexPage(file.format(), step.page,
                            std::span<const uint8_t>(original.data(), original.size()))});
    }
    return result;
}

} // namespace liteaccess::jet
