// Fetch benchmark: reads a 1,000,000-row table through unixODBC and our driver, both in bound
// rowsets of 50 and row by row with SQLGetData, and through SQLite's own API, and compares.
//
//   fetch_bench [--runs N] [FOLDER]
//
// FOLDER holds the benchmark database (made on the first run, reused afterwards); it defaults
// to the build's bench folder. Each run of each method happens in a fresh child process, so its
// peak resident size is its own. The exit status is 0 when every method ran and all three read
// the same data, whether or not the goals were met; the report says which were.

#include "bench_database.h"
#include "child_process.h"
#include "fetch_methods.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::inChildProcess;

// The project's goals: bound-array fetching through the driver keeps at least this share of
// SQLite's own speed, and memory stays flat as rows go by. A driver that kept the rows it has
// handed out would grow by tens of MiB between 100,000 and 1,000,000 rows; a few MiB leaves room
// for the allocator and SQLite's page cache settling.
constexpr double kSpeedGoal = 0.6;
constexpr long kFlatGrowthKb = 4 * 1024;

struct Options {
    int runs = 3;
    std::string folder = TV_BENCH_DIR;
};

[[noreturn]] void usage(int status)
{
    std::fprintf(status ? stderr : stdout,
                 "usage: fetch_bench [--runs N] [FOLDER]\n"
                 "  FOLDER  where the benchmark database is made or reused"
                 " (default %s)\n"
                 "  --runs  how many times each method runs; the fastest run is reported"
                 " (default 3)\n",
                 TV_BENCH_DIR);
    std::exit(status);
}

Options parseOptions(int argc, char **argv)
{
    Options options;
    bool haveFolder = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            usage(0);
        } else if (argument == "--runs" && i + 1 < argc) {
            char *end = nullptr;
            const long runs = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || runs < 1 || runs > 100) {
                std::fprintf(stderr, "fetch_bench: --runs takes a number from 1 to 100\n");
                usage(2);
            }
            options.runs = static_cast<int>(runs);
        } else if (!argument.empty() && argument[0] != '-' && !haveFolder) {
            options.folder = argument;
            haveFolder = true;
        } else {
            usage(2);
        }
    }
    return options;
}

// What the child that makes the database reports back.
struct PreparedDatabase {
    bool reused = false;
    double buildSeconds = 0;
    char error[512] = {};
};

// Reads the whole file once so that no method pays for bringing it into the page cache.
void warmPageCache(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    std::vector<char> buffer(1 << 20);
    while (read(fd, buffer.data(), buffer.size()) > 0) { }
    close(fd);
}

// 1234567 as "1,234,567".
std::string withCommas(long long value)
{
    const std::string digits = std::to_string(value);
    const size_t sign = value < 0 ? 1 : 0;
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > sign && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

// KiB as MiB with one decimal, with a sign when `withSign` is set.
std::string mib(long kb, bool withSign = false)
{
    char text[32];
    const double value = static_cast<double>(kb) / 1024.0;
    std::snprintf(text, sizeof text, withSign ? "%+.1f" : "%.1f", value);
    return text;
}

double rowsPerSecond(const bench::FetchResult &result)
{
    return result.seconds > 0 ? static_cast<double>(result.tally.rows) / result.seconds : 0;
}

// True when two methods read the same values. Amounts are compared loosely because (b) gets
// them back as text.
bool sameData(const bench::FetchTally &a, const bench::FetchTally &b)
{
    const double scale = std::max(1.0, std::fabs(a.amountSum));
    return a.rows == b.rows && a.idSum == b.idSum && a.textBytes == b.textBytes
        && a.yearSum == b.yearSum && a.nulls == b.nulls
        && std::fabs(a.amountSum - b.amountSum) <= 1e-9 * scale;
}

// A method's figures over its runs: the time of the fastest run, the resident sizes of the run
// that grew most, and the highest peak.
struct MethodFigures {
    bench::FetchMethod method;
    bench::FetchResult best;
    bool ran = false;
};

MethodFigures measure(bench::FetchMethod method, const std::string &path, int runs)
{
    MethodFigures figures {method, {}, false};
    bench::FetchResult fastest;
    bench::FetchResult growing;
    long peakKb = 0;
    for (int run = 0; run < runs; ++run) {
        const auto result
            = inChildProcess<bench::FetchResult>([&] { return bench::runFetch(method, path); });
        if (result.error[0] != '\0') {
            figures.best = result;
            return figures;
        }
        if (run == 0 || result.seconds < fastest.seconds)
            fastest = result;
        if (run == 0 || result.rssEndKb - result.rss100kKb > growing.rssEndKb - growing.rss100kKb)
            growing = result;
        peakKb = std::max(peakKb, result.peakKb);
    }
    figures.best = fastest;
    figures.best.rssStartKb = growing.rssStartKb;
    figures.best.rss100kKb = growing.rss100kKb;
    figures.best.rssEndKb = growing.rssEndKb;
    figures.best.peakKb = peakKb;
    figures.ran = true;
    return figures;
}

// Makes or reuses the database (in a child process, so that building it leaves nothing in this
// process's memory) and returns its path, or an empty string after reporting the failure.
std::string prepareDatabase(const Options &options)
{
    auto prepared = inChildProcess<PreparedDatabase>([&] {
        PreparedDatabase result;
        try {
            const auto database = bench::ensureBenchDatabase(options.folder);
            result.reused = database.reused;
            result.buildSeconds = database.buildSeconds;
        } catch (const std::exception &error) {
            std::snprintf(result.error, sizeof result.error, "%s", error.what());
        }
        return result;
    });
    std::string path;
    try {
        if (prepared.error[0] == '\0')
            path = bench::ensureBenchDatabase(options.folder).path;
    } catch (const std::exception &error) {
        std::snprintf(prepared.error, sizeof prepared.error, "%s", error.what());
    }
    if (path.empty()) {
        std::fprintf(stderr, "fetch_bench: cannot make the database: %s\n", prepared.error);
        return path;
    }
    if (prepared.reused)
        std::printf("Database: %s (reused)\n", path.c_str());
    else
        std::printf("Database: %s (made in %.1f s)\n", path.c_str(), prepared.buildSeconds);
    return path;
}

// Prints one line a method; returns false when a method failed.
bool printFigures(const std::vector<MethodFigures> &all, double sqliteRate)
{
    std::printf("%-41s %11s %8s %7s   %s\n", "method", "rows/s", "seconds", "vs (c)",
                "RSS MiB: start  @100k    @1M  growth   peak");
    bool ok = true;
    for (const auto &figures : all) {
        const auto &r = figures.best;
        if (!figures.ran) {
            std::printf("%-41s FAILED: %s\n", bench::methodLabel(figures.method), r.error);
            ok = false;
            continue;
        }
        const double rate = rowsPerSecond(r);
        std::printf("%-41s %11s %8.3f %6.2fx   %14s %6s %6s %7s %6s\n",
                    bench::methodLabel(figures.method), withCommas(std::llround(rate)).c_str(),
                    r.seconds, sqliteRate > 0 ? rate / sqliteRate : 0.0, mib(r.rssStartKb).c_str(),
                    mib(r.rss100kKb).c_str(), mib(r.rssEndKb).c_str(),
                    mib(r.rssEndKb - r.rss100kKb, true).c_str(), mib(r.peakKb).c_str());
    }
    return ok;
}

void printGoal(const char *what, const char *goal, const char *measured, bool met)
{
    std::printf("  %-17s goal %-36s measured %-10s %s\n", what, goal, measured,
                met ? "met" : "NOT MET");
}

void printGoals(const std::vector<MethodFigures> &all)
{
    std::printf("\nGoals\n");
    const MethodFigures &arrays = all.front();
    const MethodFigures &sqlite = all.back();
    if (arrays.ran && sqlite.ran) {
        const double ratio = rowsPerSecond(arrays.best) / rowsPerSecond(sqlite.best);
        char goal[64];
        char measured[32];
        std::snprintf(goal, sizeof goal, ">= %.2fx", kSpeedGoal);
        std::snprintf(measured, sizeof measured, "%.2fx", ratio);
        printGoal("(a) speed vs (c)", goal, measured, ratio >= kSpeedGoal);
    }
    for (const auto &figures : all) {
        if (!figures.ran)
            continue;
        const long growth = figures.best.rssEndKb - figures.best.rss100kKb;
        const std::string label
            = std::string(bench::methodLabel(figures.method), 3) + " memory flat";
        const std::string goal = "RSS growth 100k->1M rows < " + mib(kFlatGrowthKb) + " MiB";
        printGoal(label.c_str(), goal.c_str(), (mib(growth, true) + " MiB").c_str(),
                  growth < kFlatGrowthKb);
    }
}

// Checks that every method read all rows and the same values; prints the tallies if not.
bool checkData(const std::vector<MethodFigures> &all)
{
    const bench::FetchTally &reference = all.back().best.tally;
    bool same = true;
    for (const auto &figures : all)
        same = same && figures.best.tally.rows == bench::kRows
            && sameData(figures.best.tally, reference);
    if (same) {
        std::printf("\nData check: all three methods read the same %s rows (ids, text bytes,"
                    " amounts, years, NULLs)\n",
                    withCommas(bench::kRows).c_str());
        return true;
    }
    std::printf("\nData check: the methods read different data\n");
    for (const auto &figures : all) {
        const auto &t = figures.best.tally;
        std::printf("  %.3s rows %lld  id sum %lld  text bytes %lld  year sum %lld  nulls %lld"
                    "  amount sum %.4f\n",
                    bench::methodLabel(figures.method), t.rows, t.idSum, t.textBytes, t.yearSum,
                    t.nulls, t.amountSum);
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parseOptions(argc, argv);

    // The driver is found through the build's own odbcinst.ini unless the caller chose another.
    setenv("ODBCSYSINI", TV_ODBC_DIR, 0);
    const std::string odbcDir = std::getenv("ODBCSYSINI");
    if (!std::filesystem::exists(odbcDir + "/odbcinst.ini")) {
        std::fprintf(stderr,
                     "fetch_bench: %s/odbcinst.ini does not exist; build the project first"
                     " (cmake --build build)\n",
                     odbcDir.c_str());
        return 1;
    }

    std::printf("Fetch benchmark: %s rows x %d columns, table test\n",
                withCommas(bench::kRows).c_str(), bench::kColumns);
#if !defined(__OPTIMIZE__) || defined(__SANITIZE_ADDRESS__)
    std::printf("note: this build is unoptimised or sanitised; its figures are not"
                " representative\n");
#endif
    const std::string path = prepareDatabase(options);
    if (path.empty())
        return 1;
    std::printf("Driver registration: ODBCSYSINI=%s\n", odbcDir.c_str());
    std::printf("Each method runs %d time(s), each in a fresh process: rows/s is from the"
                " fastest run,\nRSS from the run that grew most, peak the highest of all.\n\n",
                options.runs);
    warmPageCache(path);

    std::vector<MethodFigures> all;
    for (const auto method : bench::kFetchMethods)
        all.push_back(measure(method, path, options.runs));
    const double sqliteRate = all.back().ran ? rowsPerSecond(all.back().best) : 0;

    const bool ran = printFigures(all, sqliteRate);
    printGoals(all);
    if (!ran) {
        std::printf("\nData check: not made, because a method failed\n");
        return 1;
    }
    return checkData(all) ? 0 : 1;
}
