// Deletes random rows of random tables in copies of Access files, the way the driver deletes
// them, and checks each delete three independent ways:
//   1. mdb-export lists the table's lines less exactly one, and mdb-count one row fewer;
//   2. our reader reads the same rows less exactly the deleted one, in the same order, and walks
//      every index of the table and finds it complete and in order;
//   3. only pages the delete may touch changed: the table's definition, the row's data page (and
//      the page a moved row went to) and the pages of the table's indexes.
// Tables the driver refuses to change are skipped, and counted. --each takes every file in turn
// instead and deletes its rows until no table it may change has any left.
//
//   delete_fuzz [--deletes N] [--seed S] [--per-copy N] FOLDER...
//   delete_fuzz --each [--seed S] FOLDER...
//   delete_fuzz --check BEFORE AFTER TABLE
//
// FOLDER holds .mdb/.accdb files (searched recursively). The copies live in a temporary folder
// that is removed at the end unless a check fails; then the tool prints where the file before
// the failing delete is kept and exits with 1. --check runs checks 2 and 3 on a file from which
// another program (the viewer, in its end-to-end test) deleted one row of TABLE.

#include "data_page.h"
#include "database.h"
#include "error.h"
#include "index_check.h"
#include "row_delete.h"
#include "table_reader.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace liteaccess::jet;

std::vector<uint8_t> readFile(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string shellQuoted(const std::string &text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What a command prints; empty with `ok` false when it fails.
std::string capture(const std::string &command, bool &ok)
{
    std::string out;
    FILE *pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        ok = false;
        return out;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ok = ::pclose(pipe) == 0;
    return out;
}

std::multiset<std::string> exportedLines(const fs::path &file, const std::string &table, bool &ok)
{
    const std::string text
        = capture("mdb-export " + shellQuoted(file.string()) + " " + shellQuoted(table), ok);
    // Records end at a line break outside quotes: a memo's own line breaks stay in its record.
    std::multiset<std::string> lines;
    std::string record;
    bool quoted = false;
    for (const char c : text) {
        if (c == '\n' && !quoted) {
            lines.insert(record);
            record.clear();
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        record += c;
    }
    if (!record.empty())
        lines.insert(record);
    return lines;
}

// A row's cells as one string that differs whenever a value does.
std::string rowKey(const std::vector<Cell> &cells)
{
    std::string key;
    for (const Cell &cell : cells) {
        key += char('A' + int(cell.type));
        switch (cell.type) {
        case CellType::Null:
            break;
        case CellType::Text:
        case CellType::Binary:
            key += std::to_string(cell.bytes.size()) + ":" + cell.bytes;
            break;
        case CellType::Real:
        case CellType::InvalidDate:
            key.append(reinterpret_cast<const char *>(&cell.real), sizeof cell.real);
            break;
        case CellType::DateTime:
            key += dateTimeText(cell.dateTime);
            break;
        case CellType::Guid:
            key.append(reinterpret_cast<const char *>(cell.guid.data()), cell.guid.size());
            break;
        case CellType::Decimal:
            key += decimalText(cell.decimal);
            break;
        default:
            key += std::to_string(cell.integer);
            break;
        }
        key += '|';
    }
    return key;
}

struct TableRows {
    std::vector<std::string> keys;
    std::vector<RowId> ids;
    std::set<uint32_t> movedTo; // pages the table's moved rows went to
};

TableRows readTable(const Database &db, const TableDef &def)
{
    TableRows rows;
    TableReader reader(db.file(), def);
    std::vector<Cell> cells(def.columns.size());
    while (reader.next(cells)) {
        rows.keys.push_back(rowKey(cells));
        rows.ids.push_back(reader.current());
    }
    return rows;
}

// What is wrong with the pages a delete from the table defined on page `definition` changed,
// or an empty string. Besides the `rowPages` (the definition, the row's page, the page a moved
// row went to), only the table's own index pages may change; the database's map of free pages
// (page 1 or a usage-map page) only when an index page was given back, which clears its header.
// The definition must change, as its row count does, unless that count was already zero.
std::string unexpectedChanges(const std::vector<uint8_t> &before, const std::vector<uint8_t> &after,
                              uint32_t pageSize, uint32_t definition,
                              const std::set<uint32_t> &rowPages, bool countDrops = true)
{
    if (after.size() != before.size())
        return "the file changed size";
    std::set<uint32_t> changed;
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] != before[i])
            changed.insert(uint32_t(i / pageSize));
    }
    bool freed = false;
    for (const uint32_t page : changed) {
        const size_t at = size_t(page) * pageSize;
        const bool indexPage
            = (before[at] == 3 || before[at] == 4) && Bytes(before).u32(at + 4) == definition;
        freed = freed || (indexPage && Bytes(after).u32(at) == 0);
    }
    for (const uint32_t page : changed) {
        const size_t at = size_t(page) * pageSize;
        const bool indexPage
            = (before[at] == 3 || before[at] == 4) && Bytes(before).u32(at + 4) == definition;
        const bool freeMap = page == 1 || before[at] == 5;
        if (!rowPages.count(page) && !indexPage && !(freed && freeMap))
            return "page " + std::to_string(page) + " changed";
    }
    if (countDrops && !changed.count(definition))
        return "the table's definition did not change";
    return {};
}

// Whether a table's stored row count went down by one in a delete. It stops at zero, as the
// driver lowers it, since it can already fall short of the rows (calcFieldTestV2010.accdb).
bool countLoweredByOne(uint32_t before, uint32_t after)
{
    return after == (before > 0 ? before - 1 : 0);
}

struct Options {
    long deletes = 100000;
    unsigned seed = std::random_device {}();
    int perCopy = 50;
    bool each = false;
    std::vector<fs::path> folders;
};

class Fuzzer {
public:
    explicit Fuzzer(const Options &options) : m_options(options), m_random(options.seed)
    {
        for (const fs::path &folder : options.folders) {
            for (const auto &entry : fs::recursive_directory_iterator(folder)) {
                const std::string ext = entry.path().extension().string();
                if (entry.is_regular_file() && (ext == ".mdb" || ext == ".accdb"))
                    m_files.push_back(entry.path());
            }
        }
        std::sort(m_files.begin(), m_files.end());
        m_work = fs::temp_directory_path() / ("delete-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(m_work);
    }

    int run()
    {
        if (m_files.empty()) {
            std::cerr << "No .mdb or .accdb files in the folders given.\n";
            return 2;
        }
        long done = 0;
        if (m_options.each) {
            // Every file in turn, its rows deleted in random order until no table has any left.
            for (const fs::path &source : m_files) {
                const int made = deleteSome(source, INT_MAX);
                if (made < 0)
                    return 1;
                std::cout << made << " deletes in " << source.string() << "\n";
                done += made;
            }
        }
        int attemptsWithoutDelete = 0;
        while (!m_options.each && done < m_options.deletes) {
            const fs::path &source = m_files[m_random() % m_files.size()];
            const int made = deleteSome(source, m_options.perCopy);
            if (made < 0)
                return 1;
            done += made;
            attemptsWithoutDelete = made ? 0 : attemptsWithoutDelete + 1;
            if (attemptsWithoutDelete > 1000) {
                std::cerr << "No file has a table whose rows can be deleted.\n";
                break;
            }
        }
        std::cout << "deletes: " << done << ", files: " << m_files.size()
                  << ", indexes checked after them: " << m_indexesChecked
                  << ", seed: " << m_options.seed << "\nskipped tables by reason:\n";
        for (const auto &[reason, count] : m_skipped)
            std::cout << "  " << count << "  " << reason << "\n";
        fs::remove_all(m_work);
        return 0;
    }

private:
    // Deletes up to `count` rows from a fresh copy of `source`, one at a time, checking each.
    // Returns how many were deleted, or -1 when a check failed.
    int deleteSome(const fs::path &source, int count)
    {
        const fs::path copy = m_work / source.filename();
        fs::remove(copy);
        fs::copy_file(source, copy);
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
        int deleted = 0;
        for (int i = 0; i < count; ++i) {
            const int result = deleteOne(source, copy);
            if (result <= 0)
                return result < 0 ? -1 : deleted;
            ++deleted;
        }
        return deleted;
    }

    int deleteOne(const fs::path &source, const fs::path &copy)
    {
        std::vector<std::string> candidates;
        TableRows rows;
        TableDef def;
        std::string table;
        try {
            Database db(copy.string());
            for (const TableEntry &entry : db.userTables()) {
                const TableDef candidate = db.table(entry.name);
                std::vector<StoredField> probe(candidate.columns.size());
                const std::string why = whyNotDeletable(db.file().format(), candidate);
                if (!why.empty()) {
                    if (m_seenTables.insert(source.string() + "/" + entry.name).second)
                        ++m_skipped[why];
                    continue;
                }
                if (TableReader(db.file(), candidate).nextStored(probe))
                    candidates.push_back(entry.name);
            }
            if (candidates.empty())
                return 0;
            table = candidates[m_random() % candidates.size()];
            def = db.table(table);
            rows = readTable(db, def);
        } catch (const JetError &error) {
            std::cerr << source << ": cannot be read: " << error.what() << "\n";
            return 0;
        }
        if (rows.ids.empty())
            return 0;
        const size_t pick = m_random() % rows.ids.size();
        const RowId row = rows.ids[pick];

        bool ok = true;
        const auto exportBefore = exportedLines(copy, table, ok);
        // The table's stored row count, which mdb-count prints, need not equal its live rows:
        // in calcFieldTestV2010.accdb it is one short.
        const long countBefore = std::stol(
            capture("mdb-count " + shellQuoted(copy.string()) + " " + shellQuoted(table), ok));
        const std::vector<uint8_t> before = readFile(copy);
        const fs::path kept = m_work / ("before-" + source.filename().string());
        fs::copy_file(copy, kept, fs::copy_options::overwrite_existing);
        fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
        std::set<uint32_t> allowed {def.page, row.page};
        uint32_t pageSize = 0;
        try {
            Database db(copy.string());
            pageSize = db.file().pageSize();
            // A moved row's header holds a pointer to the page it moved to.
            const Page page = db.file().page(row.page);
            const Format &format = db.file().format();
            if (data_page::slotWord(format, page.bytes(), row.slot) & data_page::overflowFlag)
                allowed.insert(data_page::row(format, page.bytes(), row.slot).u32(0) >> 8);
            stageRowDeletes(db.file(), def, {row});
            db.file().commitStaged();
        } catch (const JetError &error) {
            return fail(source, kept, table, "the delete failed: " + std::string(error.what()));
        }

        // 1. mdb-export and mdb-count.
        const auto exportAfter = exportedLines(copy, table, ok);
        if (!ok)
            return fail(source, kept, table, "mdb-export cannot read the file after the delete");
        std::multiset<std::string> missing = exportBefore;
        for (const std::string &line : exportAfter) {
            const auto found = missing.find(line);
            if (found == missing.end())
                return fail(source, kept, table, "mdb-export lists a new line: " + line);
            missing.erase(found);
        }
        if (missing.size() != 1)
            return fail(source, kept, table,
                        "mdb-export lists " + std::to_string(missing.size()) + " lines fewer");
        const std::string counted
            = capture("mdb-count " + shellQuoted(copy.string()) + " " + shellQuoted(table), ok);
        if (!ok || std::stol(counted) != std::max(countBefore - 1, 0L))
            return fail(source, kept, table, "mdb-count says " + counted);

        // 2. Our reader.
        try {
            const Database db(copy.string());
            const TableDef after = db.table(table);
            if (!countLoweredByOne(def.rowCount, after.rowCount))
                return fail(source, kept, table, "the row count was not lowered by one");
            std::vector<std::string> expected = rows.keys;
            expected.erase(expected.begin() + long(pick));
            if (readTable(db, after).keys != expected)
                return fail(source, kept, table, "our reader reads other rows");
            const IndexCheck check = checkIndexes(db.file(), after);
            if (!check.problems.empty())
                return fail(source, kept, table, "an index is unsound: " + check.problems.front());
            m_indexesChecked += check.checked;
        } catch (const JetError &error) {
            return fail(source, kept, table, "our reader fails: " + std::string(error.what()));
        }

        // 3. The pages that changed.
        const std::string pages = unexpectedChanges(before, readFile(copy), pageSize, def.page,
                                                    allowed, def.rowCount > 0);
        if (!pages.empty())
            return fail(source, kept, table, pages);
        return 1;
    }

    int fail(const fs::path &source, const fs::path &kept, const std::string &table,
             const std::string &what)
    {
        std::cerr << "FAILED on " << source << ", table " << table << ": " << what
                  << "\nthe file before this delete is kept as " << kept
                  << "\nseed: " << m_options.seed << "\n";
        return -1;
    }

    Options m_options;
    std::mt19937 m_random;
    std::vector<fs::path> m_files;
    fs::path m_work;
    std::map<std::string, int> m_skipped;
    size_t m_indexesChecked = 0;
    std::set<std::string> m_seenTables;
};

} // namespace

// Checks a file after one row of `table` was deleted from `beforePath`, by whatever program:
// our reader finds one row fewer and every index sound, and only the table's own pages and the
// map of free pages changed. Prints what is wrong; returns 0 when nothing is.
int checkOneDelete(const fs::path &beforePath, const fs::path &afterPath, const std::string &table)
{
    try {
        const Database before(beforePath.string());
        const Database after(afterPath.string());
        const TableDef def = before.table(table);
        const TableDef changed = after.table(table);
        // The rows are counted before and after; the stored count need not equal them.
        if (readTable(after, changed).keys.size() + 1 != readTable(before, def).keys.size()) {
            std::cout << "the table does not have exactly one row fewer\n";
            return 1;
        }
        if (!countLoweredByOne(def.rowCount, changed.rowCount)) {
            std::cout << "the table's stored row count went from " << def.rowCount << " to "
                      << changed.rowCount << ", not down by one\n";
            return 1;
        }
        const IndexCheck check = checkIndexes(after.file(), changed);
        for (const std::string &problem : check.problems)
            std::cout << problem << "\n";
        if (!check.problems.empty())
            return 1;
        const std::vector<uint8_t> bytes = readFile(beforePath);
        const uint32_t pageSize = before.file().pageSize();
        std::set<uint32_t> rowPages {def.page};
        for (uint32_t page = 0; page < bytes.size() / pageSize; ++page) {
            if (bytes[size_t(page) * pageSize] == 1
                && Bytes(bytes).u32(size_t(page) * pageSize + 4) == def.page)
                rowPages.insert(page);
        }
        const std::string pages = unexpectedChanges(bytes, readFile(afterPath), pageSize, def.page,
                                                    rowPages, def.rowCount > 0);
        if (!pages.empty()) {
            std::cout << pages << "\n";
            return 1;
        }
        std::cout << "one row fewer; " << check.checked
                  << " indexes sound; only the table's pages changed\n";
        return 0;
    } catch (const JetError &error) {
        std::cout << error.what() << "\n";
        return 1;
    }
}

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "--check")
        return checkOneDelete(argv[2], argv[3], argv[4]);
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--deletes" && i + 1 < argc)
            options.deletes = std::stol(argv[++i]);
        else if (arg == "--seed" && i + 1 < argc)
            options.seed = unsigned(std::stoul(argv[++i]));
        else if (arg == "--each")
            options.each = true;
        else if (arg == "--per-copy" && i + 1 < argc)
            options.perCopy = std::stoi(argv[++i]);
        else if (!arg.empty() && arg[0] != '-')
            options.folders.emplace_back(arg);
        else {
            std::cerr << "usage: delete_fuzz [--deletes N] [--seed S] [--per-copy N] FOLDER...\n"
                         "       delete_fuzz --each [--seed S] FOLDER...\n"
                         "       delete_fuzz --check BEFORE AFTER TABLE\n";
            return 2;
        }
    }
    return Fuzzer(options).run();
}
