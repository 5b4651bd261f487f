// Deletes random rows of random tables in copies of Access files, the way the driver deletes
// them (with the rows of other tables that cascading relationships take along, and the
// references that relationships cascading to Null set to Null), and checks each delete three
// independent ways, in every table it changed:
//   1. mdb-export lists the table's lines less exactly the deleted rows', with a changed line
//      for each row set to Null, and mdb-count as many rows fewer as were deleted;
//   2. our reader reads the same rows less exactly the deleted ones, in the same order, those set
//      to Null with exactly those columns Null, and walks every index of the table and finds it
//      complete and in order;
//   3. only pages the delete may touch changed: the tables' definitions, the changed rows' data
//      pages (and the pages moved rows went to) and the pages of the tables' indexes.
// Tables the driver refuses to change are skipped, and counted, as are rows it refuses to delete
// (another row refers to them). --each takes every file in turn instead and deletes its rows
// until no table it may change has any left that it may delete.
//
//   delete_fuzz [--deletes N] [--seed S] [--per-copy N] FOLDER...
//   delete_fuzz --each [--seed S] FOLDER...
//   delete_fuzz --check BEFORE AFTER TABLE
//
// FOLDER holds .mdb/.accdb files (searched recursively). The copies live in a temporary folder
// that is removed at the end unless a check fails; then the tool prints where the file before
// the failing delete is kept and exits with 1. --check runs checks 2 and 3 on a file from which
// another program (the viewer, in its end-to-end test) deleted one row of TABLE.

#include "jet/data_page.h"
#include "jet/database.h"
#include "jet/delete_plan.h"
#include "jet/error.h"
#include "jet/index_check.h"
#include "jet/row_delete.h"
#include "jet/table_reader.h"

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
std::string rowKey(const std::vector<Value> &cells)
{
    std::string key;
    for (const Value &cell : cells) {
        key += char('A' + int(cell.type));
        switch (cell.type) {
        case ValueType::Null:
            break;
        case ValueType::Text:
        case ValueType::Binary:
            key += std::to_string(cell.bytes.size()) + ":" + cell.bytes;
            break;
        case ValueType::Real:
        case ValueType::InvalidDate:
            key.append(reinterpret_cast<const char *>(&cell.real), sizeof cell.real);
            break;
        case ValueType::DateTime:
            key += dateTimeText(cell.dateTime);
            break;
        case ValueType::Guid:
            key.append(reinterpret_cast<const char *>(cell.guid.data()), cell.guid.size());
            break;
        case ValueType::Decimal:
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
    std::vector<std::vector<Value>> cells;
    std::vector<RowId> ids;
    std::set<uint32_t> movedTo; // pages the table's moved rows went to
};

TableRows readTable(const Database &db, const TableDef &def)
{
    TableRows rows;
    TableReader reader(db.file(), def);
    std::vector<Value> cells(def.columns.size());
    while (reader.next(cells)) {
        rows.keys.push_back(rowKey(cells));
        rows.cells.push_back(cells);
        rows.ids.push_back(reader.current());
    }
    return rows;
}

// What is wrong with the pages a delete from the tables defined on the pages `definitions`
// changed, or an empty string. Besides the `rowPages` (the definitions, the rows' pages, the
// pages moved rows went to), only those tables' index pages may change; the database's map of
// free pages (page 1 or a usage-map page) only when an index page was given back, which clears
// its header. The definitions in `countDrops` must change, as their row counts do (the others'
// counts were already zero).
std::string unexpectedChanges(const std::vector<uint8_t> &before, const std::vector<uint8_t> &after,
                              uint32_t pageSize, const std::set<uint32_t> &definitions,
                              const std::set<uint32_t> &rowPages,
                              const std::set<uint32_t> &countDrops)
{
    if (after.size() != before.size())
        return "the file changed size";
    std::set<uint32_t> changed;
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] != before[i])
            changed.insert(uint32_t(i / pageSize));
    }
    auto indexPage = [&](uint32_t page) {
        const size_t at = size_t(page) * pageSize;
        return (before[at] == 3 || before[at] == 4)
            && definitions.contains(Bytes(before).u32(at + 4));
    };
    bool freed = false;
    for (const uint32_t page : changed)
        freed = freed || (indexPage(page) && Bytes(after).u32(size_t(page) * pageSize) == 0);
    for (const uint32_t page : changed) {
        const bool freeMap = page == 1 || before[size_t(page) * pageSize] == 5;
        if (!rowPages.count(page) && !indexPage(page) && !(freed && freeMap))
            return "page " + std::to_string(page) + " changed";
    }
    for (const uint32_t definition : countDrops) {
        if (!changed.count(definition))
            return "the definition on page " + std::to_string(definition) + " did not change";
    }
    return {};
}

// Whether a table's stored row count went down by `removed` in a delete. It stops at zero, as
// the driver lowers it, since it can already fall short of the rows (calcFieldTestV2010.accdb).
bool countLowered(uint32_t before, uint32_t after, uint32_t removed = 1)
{
    return after == (before > removed ? before - removed : 0);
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
                  << ", other tables changed with them (cascades, hidden values): " << m_cascaded
                  << ", rows set to Null with them: " << m_nulled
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
        m_refused.clear();
        int deleted = 0;
        for (int i = 0; i < count; ++i) {
            const int result = deleteOne(source, copy);
            if (result <= 0)
                return result < 0 ? -1 : deleted;
            ++deleted;
        }
        return deleted;
    }

    // A random table of `copy` that may be changed and has a row not refused yet, and one such
    // row; false when there is none.
    bool pick(const fs::path &source, const fs::path &copy, std::string &table, RowId &row)
    {
        const Database db(copy.string());
        std::vector<std::pair<std::string, std::vector<RowId>>> candidates;
        for (const TableEntry &entry : db.userTables()) {
            const TableDef def = db.table(entry.name);
            const std::string why = whyNotDeletable(db.file().format(), def);
            if (!why.empty()) {
                if (m_seenTables.insert(source.string() + "/" + entry.name).second)
                    ++m_skipped[why];
                continue;
            }
            std::vector<RowId> open;
            for (const RowId &id : readTable(db, def).ids) {
                if (!m_refused.contains(rowName(entry.name, id)))
                    open.push_back(id);
            }
            if (!open.empty())
                candidates.emplace_back(entry.name, std::move(open));
        }
        if (candidates.empty())
            return false;
        const auto &[name, rows] = candidates[m_random() % candidates.size()];
        table = name;
        row = rows[m_random() % rows.size()];
        return true;
    }

    static std::string rowName(const std::string &table, RowId row)
    {
        return table + "/" + std::to_string(row.page) + "/" + std::to_string(row.slot);
    }

    // Deletes one random row of `copy`, with the rows cascading relationships take with it, and
    // checks every table it changed. A row the driver refuses to delete (another row refers to
    // it) is counted and another picked. Returns 1 after a delete, 0 when no row is left that
    // may be deleted, and -1 when a check failed.
    int deleteOne(const fs::path &source, const fs::path &copy)
    {
        std::string table;
        RowId row;
        std::vector<TableDeletes> plan;
        for (;;) {
            try {
                if (!pick(source, copy, table, row))
                    return 0;
                const Database db(copy.string());
                const PageFile::Change change(db.file());
                plan = planDeletes(db, table, db.table(table), {row});
                break;
            } catch (const JetError &error) {
                if (error.kind() != ErrorKind::Referenced
                    && error.kind() != ErrorKind::Unsupported) {
                    std::cerr << source << ": cannot be read: " << error.what() << "\n";
                    return 0;
                }
                m_refused.insert(rowName(table, row));
                if (m_seenTables.insert(source.string() + "/" + error.what()).second)
                    ++m_skipped[std::string("rows: ") + error.what()];
            }
        }
        m_cascaded += plan.size() - 1;
        for (const TableDeletes &deletes : plan)
            m_nulled += deletes.nulls.size();

        // What each table holds before: mdb-export's lines, mdb-count's count (the stored count,
        // which need not equal the live rows: in calcFieldTestV2010.accdb it is one short), and
        // our reader's rows.
        struct Before {
            std::multiset<std::string> exported;
            long counted = 0;
            TableRows rows;
        };
        std::vector<Before> before(plan.size());
        bool ok = true;
        for (size_t t = 0; t < plan.size(); ++t) {
            const std::string name = shellQuoted(plan[t].name);
            before[t].exported = exportedLines(copy, plan[t].name, ok);
            before[t].counted
                = std::stol(capture("mdb-count " + shellQuoted(copy.string()) + " " + name, ok));
        }
        const std::vector<uint8_t> bytes = readFile(copy);
        const fs::path kept = m_work / ("before-" + source.filename().string());
        fs::copy_file(copy, kept, fs::copy_options::overwrite_existing);
        fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
        std::set<uint32_t> definitions, allowed, countDrops;
        uint32_t pageSize = 0;
        try {
            Database db(copy.string());
            pageSize = db.file().pageSize();
            const Format &format = db.file().format();
            for (size_t t = 0; t < plan.size(); ++t) {
                before[t].rows = readTable(db, plan[t].table);
                definitions.insert(plan[t].table.page);
                allowed.insert(plan[t].table.page);
                if (plan[t].table.rowCount > 0 && !plan[t].rows.empty())
                    countDrops.insert(plan[t].table.page);
                std::vector<RowId> changedRows = plan[t].rows;
                for (const RowNulls &nulls : plan[t].nulls)
                    changedRows.push_back(nulls.row);
                for (const RowId &id : changedRows) {
                    allowed.insert(id.page);
                    // A moved row's header holds a pointer to the page it moved to.
                    const Page page = db.file().page(id.page);
                    if (data_page::slotWord(format, page.bytes(), id.slot)
                        & data_page::overflowFlag)
                        allowed.insert(data_page::row(format, page.bytes(), id.slot).u32(0) >> 8);
                }
            }
            stageDeletes(db.file(), plan);
            db.file().commitStaged();
        } catch (const JetError &error) {
            return fail(source, kept, table, "the delete failed: " + std::string(error.what()));
        }

        for (size_t t = 0; t < plan.size(); ++t) {
            const std::string &name = plan[t].name;
            const size_t removed = plan[t].rows.size();
            const size_t nulled = plan[t].nulls.size();
            // 1. mdb-export and mdb-count: a row set to Null lists a new line instead of its old.
            const auto exportAfter = exportedLines(copy, name, ok);
            if (!ok)
                return fail(source, kept, name, "mdb-export cannot read the file after the delete");
            std::multiset<std::string> missing = before[t].exported;
            size_t added = 0;
            for (const std::string &line : exportAfter) {
                const auto found = missing.find(line);
                if (found == missing.end() && ++added > nulled)
                    return fail(source, kept, name, "mdb-export lists a new line: " + line);
                if (found != missing.end())
                    missing.erase(found);
            }
            if (missing.size() != removed + nulled || added != nulled)
                return fail(source, kept, name,
                            "mdb-export lists " + std::to_string(missing.size())
                                + " old lines fewer and " + std::to_string(added)
                                + " new ones, not " + std::to_string(removed + nulled) + " and "
                                + std::to_string(nulled));
            const std::string counted
                = capture("mdb-count " + shellQuoted(copy.string()) + " " + shellQuoted(name), ok);
            if (!ok || std::stol(counted) != std::max(before[t].counted - long(removed), 0L))
                return fail(source, kept, name, "mdb-count says " + counted);

            // 2. Our reader.
            try {
                const Database db(copy.string());
                const TableDef after = db.table(name);
                if (!countLowered(plan[t].table.rowCount, after.rowCount, uint32_t(removed)))
                    return fail(source, kept, name, "the row count was not lowered by the rows");
                std::set<std::string> gone;
                for (const RowId &id : plan[t].rows)
                    gone.insert(rowName(name, id));
                std::map<std::string, const RowNulls *> nulls;
                for (const RowNulls &changedRow : plan[t].nulls)
                    nulls[rowName(name, changedRow.row)] = &changedRow;
                std::vector<std::string> expected;
                for (size_t r = 0; r < before[t].rows.ids.size(); ++r) {
                    const std::string id = rowName(name, before[t].rows.ids[r]);
                    if (gone.contains(id))
                        continue;
                    const auto found = nulls.find(id);
                    if (found == nulls.end()) {
                        expected.push_back(before[t].rows.keys[r]);
                        continue;
                    }
                    std::vector<Value> cells = before[t].rows.cells[r];
                    for (const size_t c : found->second->columns)
                        cells[c].type = ValueType::Null;
                    expected.push_back(rowKey(cells));
                }
                if (readTable(db, after).keys != expected)
                    return fail(source, kept, name, "our reader reads other rows");
                const IndexCheck check = checkIndexes(db.file(), after);
                if (!check.problems.empty())
                    return fail(source, kept, name,
                                "an index is unsound: " + check.problems.front());
                m_indexesChecked += check.checked;
            } catch (const JetError &error) {
                return fail(source, kept, name, "our reader fails: " + std::string(error.what()));
            }
        }

        // 3. The pages that changed.
        const std::string pages
            = unexpectedChanges(bytes, readFile(copy), pageSize, definitions, allowed, countDrops);
        if (!pages.empty())
            return fail(source, kept, table, pages);
        // A row refused before may be free to go now that rows referring to it went.
        m_refused.clear();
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
    std::set<std::string> m_refused; // rows of the copy whose delete was refused
    size_t m_cascaded = 0; // tables changed besides the one deleted from
    size_t m_nulled = 0; // rows whose references went Null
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
        if (!countLowered(def.rowCount, changed.rowCount)) {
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
        std::set<uint32_t> countDrops;
        if (def.rowCount > 0)
            countDrops.insert(def.page);
        const std::string pages = unexpectedChanges(bytes, readFile(afterPath), pageSize,
                                                    {def.page}, rowPages, countDrops);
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
