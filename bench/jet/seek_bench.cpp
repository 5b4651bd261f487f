// A keyed lookup through the primary key of the large Access files (ID = x) against a full scan
// that finds the same row, both decoding the row found into cells, paired in each run; prints
// the medians of several runs and their ratio.
//   seek_bench [folder]
// The files are unpacked into `folder` (the benchmark's build folder by default).

#include "bench_files.h"
#include "median.h"
#include "stopwatch.h"

#include "jet/database.h"
#include "jet/index_range.h"
#include "jet/index_scan.h"
#include "jet/row_fetcher.h"
#include "jet/table_reader.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace liteaccess::jet;

namespace {

using bench::median;

constexpr int runs = 7;
constexpr int lookupsPerRun = 2000;

template <typename F> double seconds(F &&work)
{
    const bench::Stopwatch watch;
    work();
    return watch.seconds();
}

// The rows whose ID is `id`, through the primary key; returns how many.
size_t lookUp(const Database &db, const TableDef &table, RowFetcher &fetcher, size_t column,
              int64_t id, std::vector<Value> &cells)
{
    const KeyCondition condition {column, KeyOp::Equal, KeyValue::ofInteger(id)};
    const IndexDef &index = *table.primaryKey();
    const std::optional<KeyRange> range
        = indexRange(db.file().format(), table, index, std::span(&condition, 1));
    if (!range)
        throw std::runtime_error("the primary key cannot be sought");
    IndexScan scan(db.file(), table, index, *range);
    size_t found = 0;
    for (RowId row; scan.next(row); ++found)
        fetcher.read(row, cells);
    return found;
}

// The rows whose ID is `id`, by decoding every row of the table.
size_t scanFor(const Database &db, const TableDef &table, size_t column, int64_t id,
               std::vector<Value> &cells)
{
    TableReader reader(db.file(), table);
    size_t found = 0;
    while (reader.next(cells))
        found += cells[column].integer == id ? 1 : 0;
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string folder = argc > 1 ? argv[1] : TV_BENCH_DIR;
    std::printf("%-22s %9s %13s %13s %9s\n", "file", "rows", "lookup (us)", "scan (ms)", "ratio");
    for (const char *name : {"jet4_1000000.mdb", "ace_1000000.accdb"}) {
        const std::string path = bench::largeAccessFile(folder, name);
        if (path.empty())
            continue;
        bench::warmPageCache(path);
        const Database db(path);
        const TableDef table = db.table("test");
        const size_t column = table.findColumn("ID").value();
        RowFetcher fetcher(db.file(), table);
        std::vector<Value> cells(table.columns.size());
        std::mt19937 random(19);
        std::uniform_int_distribution<int64_t> ids(1, table.rowCount);
        std::vector<double> lookups, scans, ratios;
        for (int run = 0; run < runs; ++run) {
            const int64_t target = ids(random);
            size_t found = 0;
            const double lookup
                = seconds([&] {
                      for (int i = 0; i < lookupsPerRun; ++i)
                          found += lookUp(db, table, fetcher, column, ids(random), cells);
                  })
                / lookupsPerRun;
            const double scan
                = seconds([&] { found += scanFor(db, table, column, target, cells); });
            if (found != lookupsPerRun + 1) {
                std::fprintf(stderr, "%s: %zu rows found instead of %d\n", name, found,
                             lookupsPerRun + 1);
                return 1;
            }
            lookups.push_back(lookup * 1e6);
            scans.push_back(scan * 1e3);
            ratios.push_back(scan / lookup);
        }
        std::printf("%-22s %9u %13.2f %13.1f %8.0fx\n", name, table.rowCount, median(lookups),
                    median(scans), median(ratios));
    }
    return 0;
}
