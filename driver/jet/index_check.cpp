#include "index_check.h"

#include "index_key.h"
#include "index_tree.h"
#include "table_reader.h"

#include <algorithm>

namespace liteaccess::jet {

namespace {

// More differences than this in one index are counted, not listed.
constexpr size_t maxListed = 5;

std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out.push_back(digits[uint8_t(c) >> 4]);
        out.push_back(digits[uint8_t(c) & 0x0f]);
    }
    return out;
}

std::string describe(const IndexEntry &entry)
{
    return "key " + hex(entry.key) + " for row " + std::to_string(entry.row.slot) + " of page "
        + std::to_string(entry.row.page);
}

// Lists the entries that only one of two sorted lists holds.
void compare(const std::string &name, const std::vector<IndexEntry> &stored,
             const std::vector<IndexEntry> &rebuilt, std::vector<std::string> &problems)
{
    size_t i = 0;
    size_t j = 0;
    size_t differences = 0;
    auto report = [&](const std::string &problem) {
        if (++differences <= maxListed)
            problems.push_back("The index \"" + name + "\" " + problem);
    };
    while (i < stored.size() || j < rebuilt.size()) {
        const auto order = i == stored.size() ? std::strong_ordering::greater
            : j == rebuilt.size()             ? std::strong_ordering::less
                                              : compareEntries(stored[i], rebuilt[j]);
        if (order == 0) {
            ++i;
            ++j;
        } else if (order < 0) {
            report("holds an entry that no live row gives: " + describe(stored[i++]) + ".");
        } else {
            report("lacks the entry of a live row: " + describe(rebuilt[j++]) + ".");
        }
    }
    if (differences > maxListed)
        problems.push_back("The index \"" + name + "\" differs from the rows in "
                           + std::to_string(differences) + " entries in all.");
}

} // namespace

IndexCheck checkIndexes(const PageFile &file, const TableDef &table)
{
    IndexCheck result;
    const Format &format = file.format();
    const std::vector<const IndexDef *> indexes = physicalIndexes(table);
    std::vector<std::vector<IndexEntry>> stored(indexes.size());
    std::vector<bool> readable(indexes.size(), false);
    std::vector<bool> buildable(indexes.size(), false);
    for (size_t k = 0; k < indexes.size(); ++k) {
        try {
            stored[k] = readIndexEntries(file, table, *indexes[k]);
            readable[k] = true;
        } catch (const JetError &error) {
            result.problems.push_back("The index \"" + indexes[k]->name + "\": " + error.what());
        }
        const std::string problem = indexKeyProblem(format, table, *indexes[k]);
        if (problem.empty())
            buildable[k] = true;
        else
            result.skipped.push_back(indexes[k]->name + ": " + problem);
    }
    if (std::find(buildable.begin(), buildable.end(), true) == buildable.end())
        return result;

    std::vector<std::vector<IndexEntry>> rebuilt(indexes.size());
    try {
        TableReader reader(file, table);
        std::vector<StoredField> fields(table.columns.size());
        IndexEntry entry;
        while (reader.nextStored(fields)) {
            entry.row = reader.current();
            for (size_t k = 0; k < indexes.size(); ++k) {
                if (!buildable[k])
                    continue;
                try {
                    if (buildIndexKey(format, table, *indexes[k], fields, entry.key))
                        rebuilt[k].push_back(entry);
                } catch (const JetError &error) {
                    // A value whose key cannot be built (a character a sort order does not
                    // place): the index is skipped, not at fault.
                    if (error.kind() != ErrorKind::Unsupported)
                        throw;
                    buildable[k] = false;
                    result.skipped.push_back(indexes[k]->name + ": " + error.what());
                }
            }
        }
    } catch (const JetError &error) {
        result.problems.push_back(std::string("The rows of the table cannot be read: ")
                                  + error.what());
        return result;
    }
    for (size_t k = 0; k < indexes.size(); ++k) {
        if (!buildable[k] || !readable[k])
            continue;
        std::sort(
            rebuilt[k].begin(), rebuilt[k].end(),
            [](const IndexEntry &a, const IndexEntry &b) { return compareEntries(a, b) < 0; });
        const size_t before = result.problems.size();
        compare(indexes[k]->name, stored[k], rebuilt[k], result.problems);
        if (result.problems.size() == before)
            ++result.checked;
    }
    return result;
}

} // namespace liteaccess::jet
