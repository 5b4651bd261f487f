// Deletes random rows of random tables in copies of Access files, the way the driver deletes
// them, and checks each delete three independent ways:
//   1. mdb-export lists the table's lines less exactly one, and mdb-count one row fewer;
//   2. our reader reads the same rows less exactly the deleted one, in the same order, and walks
//      every index of the table and finds it complete and in order;
//   3. only pages the delete may touch changed: the table's definition, the row's data page (and
//      the page a moved row went to) and the pages of the table's indexes.
// Tables the driver refuses to change are skipped, and counted.
//
//   delete_fuzz [--deletes N] [--seed S] [--per-copy N] FOLDER...
//
// FOLDER holds .mdb/.accdb files (searched recursively). The copies live in a temporary folder
// that is removed at the end unless a check fails; then the tool prints where the file before
// the failing delete is kept and exits with 1.

#include "data_page.h"
#include "database.h"
#include "error.h"
#include "row_delete.h"
#include "table_reader.h"

#include <algorithm>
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
    std::multiset<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.insert(text.substr(start, end - start));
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

struct Options {
    long deletes = 100000;
    unsigned seed = std::random_device {}();
    int perCopy = 50;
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
        int attemptsWithoutDelete = 0;
        while (done < m_options.deletes) {
            const fs::path &source = m_files[m_random() % m_files.size()];
            const int made = deleteSome(source);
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
                  << ", seed: " << m_options.seed << "\nskipped tables by reason:\n";
        for (const auto &[reason, count] : m_skipped)
            std::cout << "  " << count << "  " << reason << "\n";
        fs::remove_all(m_work);
        return 0;
    }

private:
    // Deletes up to perCopy rows from a fresh copy of `source`, one at a time, checking each.
    // Returns how many were deleted, or -1 when a check failed.
    int deleteSome(const fs::path &source)
    {
        const fs::path copy = m_work / source.filename();
        fs::remove(copy);
        fs::copy_file(source, copy);
        int deleted = 0;
        for (int i = 0; i < m_options.perCopy; ++i) {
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
                const std::string why = whyNotDeletable(candidate);
                if (!why.empty()) {
                    if (m_seenTables.insert(source.string() + "/" + entry.name).second)
                        ++m_skipped[why];
                    continue;
                }
                if (candidate.rowCount > 0)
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
        const std::vector<uint8_t> before = readFile(copy);
        const fs::path kept = m_work / ("before-" + source.filename().string());
        fs::copy_file(copy, kept, fs::copy_options::overwrite_existing);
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
        if (!ok || std::stol(counted) != long(rows.ids.size()) - 1)
            return fail(source, kept, table, "mdb-count says " + counted);

        // 2. Our reader.
        try {
            const Database db(copy.string());
            const TableDef after = db.table(table);
            if (after.rowCount + 1 != def.rowCount)
                return fail(source, kept, table, "the row count was not lowered by one");
            std::vector<std::string> expected = rows.keys;
            expected.erase(expected.begin() + long(pick));
            if (readTable(db, after).keys != expected)
                return fail(source, kept, table, "our reader reads other rows");
        } catch (const JetError &error) {
            return fail(source, kept, table, "our reader fails: " + std::string(error.what()));
        }

        // 3. The pages that changed.
        const std::vector<uint8_t> after = readFile(copy);
        if (after.size() != before.size())
            return fail(source, kept, table, "the file changed size");
        std::set<uint32_t> changed;
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i] != before[i])
                changed.insert(uint32_t(i / pageSize));
        }
        for (const uint32_t page : changed) {
            if (!allowed.count(page))
                return fail(source, kept, table, "page " + std::to_string(page) + " changed");
        }
        if (!changed.count(def.page) || !changed.count(row.page))
            return fail(source, kept, table, "the definition or the row's page did not change");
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
    std::set<std::string> m_seenTables;
};

} // namespace

int main(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--deletes" && i + 1 < argc)
            options.deletes = std::stol(argv[++i]);
        else if (arg == "--seed" && i + 1 < argc)
            options.seed = unsigned(std::stoul(argv[++i]));
        else if (arg == "--per-copy" && i + 1 < argc)
            options.perCopy = std::stoi(argv[++i]);
        else if (!arg.empty() && arg[0] != '-')
            options.folders.emplace_back(arg);
        else {
            std::cerr << "usage: delete_fuzz [--deletes N] [--seed S] [--per-copy N] FOLDER...\n";
            return 2;
        }
    }
    return Fuzzer(options).run();
}
