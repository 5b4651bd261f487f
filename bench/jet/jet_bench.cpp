// Reads an Access table with our Jet/ACE reader and with MDBTools' mdb-export, paired in each
// run, and prints the medians of several runs per row. Both must read the same number of rows.
//   jet_bench [file table]...
// Without arguments it reads the largest tables of the shared Access test files.

#include "jet/database.h"
#include "jet/table_reader.h"
#include "median.h"

#include "access_timing.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace liteaccess::jet;

namespace {

using bench::median;

constexpr int runs = 7;

// Opens the file and decodes every row into typed cells; returns the rows read.
size_t readWithOurs(const std::string &file, const std::string &table)
{
    const Database db(file);
    const TableDef def = db.table(table);
    std::vector<Value> cells(def.columns.size());
    TableReader reader(db.file(), def);
    size_t rows = 0;
    while (reader.next(cells))
        ++rows;
    return rows;
}

// Decodes every row of an already open table again; the per-row cost without the open.
size_t readRowsOnly(const Database &db, const TableDef &def, std::vector<Value> &cells)
{
    TableReader reader(db.file(), def);
    size_t rows = 0;
    while (reader.next(cells))
        ++rows;
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::pair<std::string, std::string>> tables;
    for (int i = 1; i + 1 < argc; i += 2)
        tables.emplace_back(argv[i], argv[i + 1]);
    if (tables.empty()) {
        const std::string shared = "/work/shared/access-files/";
        tables = {{shared + "V2003/compIndexTestV2003.mdb", "Table1"},
                  {shared + "V2010/compIndexTestV2010.accdb", "Table1"},
                  {shared + "V1997/testIndexCodesV1997.mdb", "Table1"},
                  {shared + "V2010/binIdxTestV2010.accdb", "Test"}};
    }
    std::printf("%-28s %-7s %5s %11s %11s %11s %7s\n", "file", "table", "rows", "rows only", "ours",
                "mdb-export", "ratio");
    for (const auto &[file, table] : tables) {
        try {
            const size_t rows = readWithOurs(file, table);
            const Database db(file);
            const TableDef def = db.table(table);
            std::vector<Value> cells(def.columns.size());
            std::vector<double> rowsOnly, ours, theirs, ratios;
            for (int run = 0; run < runs; ++run) {
                rowsOnly.push_back(
                    accessbench::perRow([&] { readRowsOnly(db, def, cells); }, rows));
                ours.push_back(accessbench::perRow([&] { readWithOurs(file, table); }, rows));
                long long exported = 0;
                theirs.push_back(accessbench::perRow(
                    [&] { exported = accessbench::runMdbExport(file, table); }, rows));
                if (exported != static_cast<long long>(rows)) {
                    std::fprintf(stderr, "%s: mdb-export wrote %lld rows of %s, ours read %zu\n",
                                 file.c_str(), exported, table.c_str(), rows);
                    return 1;
                }
                ratios.push_back(theirs.back() / ours.back());
            }
            const std::string name = file.substr(file.find_last_of('/') + 1);
            std::printf("%-28s %-7s %5zu %11.3f %11.3f %11.3f %6.1fx\n", name.c_str(),
                        table.c_str(), rows, median(rowsOnly) * 1e6, median(ours) * 1e6,
                        median(theirs) * 1e6, median(ratios));
        } catch (const JetError &error) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), error.what());
            return 1;
        }
    }
    std::printf("(microseconds per row, medians of %d paired runs. \"rows only\" decodes an open "
                "table; \"ours\" and mdb-export include opening the file and its catalogue, "
                "mdb-export also its process start and CSV text; the ratio is mdb-export / "
                "ours)\n",
                runs);
    return 0;
}
