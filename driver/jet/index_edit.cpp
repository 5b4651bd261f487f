#include "index_edit.h"

#include "index_tree.h"

#include <algorithm>
#include <map>
#include <set>

namespace liteaccess::jet {

namespace {

constexpr int maxDepth = 32;

// A page read for the change, and whether the change touches it.
struct EditedPage {
    IndexPage page;
    Page bytes;
    bool modified = false;
};

// One page on the way from the root to a leaf, and which of its children the way takes (the
// tail when it is past the stored entries).
struct Step {
    EditedPage edit;
    size_t child = 0;
};

class Remover {
public:
    Remover(const PageFile &file, const TableDef &table, const IndexDef &index) :
        m_file(file), m_table(table), m_index(index)
    { }

    IndexRemoval remove(const IndexEntry &target)
    {
        descend(target);
        IndexPage &leaf = m_path.back().edit.page;
        const auto found
            = std::find_if(leaf.entries.begin(), leaf.entries.end(),
                           [&](const IndexEntry &e) { return compareEntries(target, e) == 0; });
        if (found == leaf.entries.end())
            missing(target);
        bool lastChanged = found + 1 == leaf.entries.end();
        leaf.entries.erase(found);
        m_path.back().edit.modified = true;
        IndexEntry last = leaf.entries.empty() ? IndexEntry {} : leaf.entries.back();

        // Up from the leaf while the last entry of a page changes: an emptied page leaves its
        // parent; otherwise its new last entry replaces the parent's entry for it (a tail has
        // none, so the parent's own last entry changes with it).
        for (size_t level = m_path.size() - 1; level > 0 && lastChanged; --level) {
            EditedPage &child = m_path[level].edit;
            Step &parent = m_path[level - 1];
            IndexPage &node = parent.edit.page;
            const bool tail = parent.child == node.entries.size();
            const bool emptied = child.page.entries.empty() && child.page.tail == 0;
            if (tail && !emptied)
                continue;
            parent.edit.modified = true;
            if (!emptied) {
                IndexEntry &entry = node.entries[parent.child];
                entry.key = last.key;
                entry.row = last.row;
                lastChanged = parent.child + 1 == node.entries.size() && node.tail == 0;
                continue;
            }
            unlink(child);
            if (tail)
                node.tail = 0;
            else
                node.entries.erase(node.entries.begin() + ptrdiff_t(parent.child));
            lastChanged = tail || (node.tail == 0 && parent.child == node.entries.size());
            if (node.entries.empty() && node.tail == 0) {
                if (level == 1)
                    node.leaf = true; // the root, left with nothing
                continue;
            }
            if (lastChanged)
                last = node.entries.back();
            balanceTail(node);
        }

        IndexRemoval result;
        result.emptied = m_emptied;
        for (Step &step : m_path)
            write(step.edit, result);
        for (auto &[number, peer] : m_peers)
            write(peer, result);
        return result;
    }

private:
    [[noreturn]] void missing(const IndexEntry &target) const
    {
        corrupt("The file is damaged: the index \"" + m_index.name + "\" has no entry for row "
                + std::to_string(target.row.slot) + " of page " + std::to_string(target.row.page)
                + ".");
    }

    // Down from the root to the leaf that holds the entry: each node's first child whose last
    // entry is not below it, else its tail.
    void descend(const IndexEntry &target)
    {
        std::set<uint32_t> seen;
        uint32_t number = m_index.rootPage;
        for (;;) {
            if (m_path.size() > size_t(maxDepth) || !seen.insert(number).second)
                corrupt("The file is damaged: the pages of the index \"" + m_index.name
                        + "\" loop.");
            Step step;
            step.edit = load(number);
            const IndexPage &page = step.edit.page;
            if (page.leaf) {
                m_path.push_back(std::move(step));
                return;
            }
            const auto found
                = std::find_if(page.entries.begin(), page.entries.end(),
                               [&](const IndexEntry &e) { return compareEntries(target, e) <= 0; });
            step.child = size_t(found - page.entries.begin());
            if (found != page.entries.end())
                number = found->child;
            else if (page.tail != 0)
                number = page.tail;
            else
                missing(target);
            m_path.push_back(std::move(step));
        }
    }

    EditedPage load(uint32_t number) const
    {
        EditedPage edit;
        edit.page = loadIndexPage(m_file, m_table, number);
        edit.bytes = m_file.page(number);
        return edit;
    }

    // The last entry of the subtree under `page`, which a parent's entry repeats.
    IndexEntry lastEntry(const IndexPage &page) const
    {
        if (page.tail == 0) {
            if (page.entries.empty())
                corrupt("The file is damaged: index page " + std::to_string(page.number)
                        + " of the index \"" + m_index.name + "\" is empty.");
            return page.entries.back();
        }
        std::set<uint32_t> seen {page.number};
        IndexPage below = loadIndexPage(m_file, m_table, page.tail);
        while (below.tail != 0) {
            if (seen.size() > size_t(maxDepth) || !seen.insert(below.number).second)
                corrupt("The file is damaged: the pages of the index \"" + m_index.name
                        + "\" loop.");
            below = loadIndexPage(m_file, m_table, below.tail);
        }
        return lastEntry(below);
    }

    // A node keeps a tail only when it has more than one child, as Access writes them.
    void balanceTail(IndexPage &node) const
    {
        if (node.tail == 0 && node.entries.size() > 1) {
            node.tail = node.entries.back().child;
            node.entries.pop_back();
        } else if (node.tail != 0 && node.entries.empty()) {
            IndexEntry entry = lastEntry(node);
            entry.child = node.tail;
            node.entries.push_back(entry);
            node.tail = 0;
        }
    }

    // Takes the emptied `page` out of its level's chain of pages.
    void unlink(EditedPage &page)
    {
        const IndexPage &gone = page.page;
        if (gone.prev != 0) {
            IndexPage &prev = peer(gone.prev).page;
            if (prev.next != gone.number)
                corrupt("The file is damaged: index page " + std::to_string(prev.number)
                        + " does not link on to page " + std::to_string(gone.number) + ".");
            prev.next = gone.next;
        }
        if (gone.next != 0) {
            IndexPage &next = peer(gone.next).page;
            if (next.prev != gone.number)
                corrupt("The file is damaged: index page " + std::to_string(next.number)
                        + " does not link back to page " + std::to_string(gone.number) + ".");
            next.prev = gone.prev;
        }
        page.modified = false;
        m_emptied.push_back(gone.number);
    }

    EditedPage &peer(uint32_t number)
    {
        for (const Step &step : m_path) {
            if (step.edit.page.number == number)
                corrupt("The file is damaged: index page " + std::to_string(number)
                        + " is linked to a page of another level.");
        }
        auto found = m_peers.find(number);
        if (found == m_peers.end())
            found = m_peers.emplace(number, load(number)).first;
        found->second.modified = true;
        return found->second;
    }

    void write(EditedPage &edit, IndexRemoval &result) const
    {
        if (!edit.modified)
            return;
        IndexPage &page = edit.page;
        page.prefixLength = keptPrefix(page, page.prefixLength);
        const Bytes original = edit.bytes.bytes();
        result.pages.push_back(
            {page.number,
             writeIndexPage(m_file.format(), page,
                            std::span<const uint8_t>(original.data(), original.size()))});
    }

    const PageFile &m_file;
    const TableDef &m_table;
    const IndexDef &m_index;
    std::vector<Step> m_path;
    std::map<uint32_t, EditedPage> m_peers;
    std::vector<uint32_t> m_emptied;
};

} // namespace

IndexRemoval removeIndexEntry(const PageFile &file, const TableDef &table, const IndexDef &index,
                              std::string_view key, RowId row)
{
    IndexEntry target;
    target.key.assign(key);
    target.row = row;
    return Remover(file, table, index).remove(target);
}

} // namespace liteaccess::jet
