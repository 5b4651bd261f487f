// Grid benchmark: the viewer itself on tables of 1,000,000 rows and more, in the real grid on
// the xcb platform, so that the X server's share of every pointer change, scroll-bar update
// and painting counts.
//
//   grid_bench [--runs N] [--only NAME,...] [FOLDER]
//
// The tables: `plain` (fetch_bench's table), `kinds` (a column of every kind the viewer shows),
// `jet4` and `ace` (the large Access files), and `plain5m` (fetch_bench's layout at 5,000,000
// rows). It uses $DISPLAY when it is set and otherwise starts its own Xvfb. Every run measures
// each table, each way in a fresh process: the driver's raw bound-array loop in natural C
// types, SQLite's own loop (SQLite files), the viewer started cold on the table (launch to the
// first rows painted, End until the last row is painted, memory, paging near the first and
// the last records), and the viewer started cold on a small file of the same layout. Every
// way tallies what it read, and the tallies must agree. Each ratio is taken within one run;
// the report shows the median of the runs next to its goal.

#include "bench_database.h"
#include "bench_files.h"
#include "child_process.h"
#include "median.h"
#include "table_reads.h"
#include "viewer_run.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using bench::median;

using bench::ReadResult;
using bench::ViewerRun;
using Clock = std::chrono::steady_clock;

constexpr double kEndGoal = 1.25; // End against the driver's raw loop
constexpr double kDriverGoal = 1.1; // the driver's raw loop against SQLite's own
constexpr double kMemoryGoal = 1.0; // resident size after End against the file
constexpr double kAccessMemoryGoal = 0.75; // the same for an Access file
constexpr double kPeakGoal = 1.1; // peak against the resident size after End
constexpr double kFlatGoal = 1.1; // start-up, paging and End per row: large against small
constexpr double kAccessStartGoalMs = 150; // first rows of an Access file painted

// One table the benchmark measures, and the smaller file of its layout that its start-up is
// paired with.
struct Table {
    std::string name;
    std::string path;
    std::string small;
    bool sqlite = true; // an SQLite file, read with SQLite's own loop too
};

// Runs `grid_bench --viewer` on the file in a fresh process, so that start-up is cold: the
// program loaded, Qt started, the driver loaded and the file opened, until the first rows
// are painted. The launch time counts from just before the process is spawned.
ViewerRun launchViewer(const std::string &path, bool full, double &launchMs)
{
    ViewerRun run;
    int ends[2];
    if (pipe(ends) != 0) {
        std::snprintf(run.error, sizeof run.error, "pipe: %s", std::strerror(errno));
        return run;
    }
    std::vector<std::string> words
        = {"grid_bench", "--viewer", full ? "full" : "start", std::to_string(ends[1]), path};
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    std::fflush(nullptr);
    pid_t pid = 0;
    const auto launched = Clock::now();
    const int spawned
        = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    size_t received = 0;
    auto *bytes = reinterpret_cast<char *>(&run);
    while (spawned == 0 && received < sizeof run) {
        const ssize_t n = read(ends[0], bytes + received, sizeof run - received);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        received += size_t(n);
    }
    close(ends[0]);
    int status = 0;
    if (spawned == 0)
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (received != sizeof run) {
        run = ViewerRun {};
        std::snprintf(run.error, sizeof run.error, "the viewer process ended without a result (%s)",
                      spawned != 0              ? std::strerror(spawned)
                          : WIFSIGNALED(status) ? strsignal(WTERMSIG(status))
                                                : "no signal");
        return run;
    }
    const long long launchedNs
        = std::chrono::duration_cast<std::chrono::nanoseconds>(launched.time_since_epoch()).count();
    launchMs = double(run.paintedAtNs - launchedNs) / 1e6;
    return run;
}

// The child's side of launchViewer.
int viewerMain(char **argv)
{
    const bool full = std::strcmp(argv[2], "full") == 0;
    const int fd = std::atoi(argv[3]);
    const ViewerRun run = bench::runViewer(argv[4], full);
    const auto *bytes = reinterpret_cast<const char *>(&run);
    size_t written = 0;
    while (written < sizeof run) {
        const ssize_t n = write(fd, bytes + written, sizeof run - written);
        if (n <= 0)
            _exit(1);
        written += size_t(n);
    }
    std::fflush(nullptr);
    _exit(0); // the measurement is done; tearing down a million records is not part of it
}

// Starts an Xvfb of our own on a free display; returns its process id.
pid_t startXvfb()
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        const std::string fd = std::to_string(ends[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    std::string number;
    char c = 0;
    while (pid > 0 && read(ends[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    close(ends[0]);
    if (number.empty())
        return -1;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}

void goal(const char *what, const std::vector<double> &values, const char *relation, double target)
{
    if (values.empty())
        return;
    const double measured = median(values);
    const bool met = relation[0] == '<' ? measured <= target : measured == target;
    std::printf("  %-56s goal %s %6.2f  measured %7.2f  %s\n", what, relation, target, measured,
                met ? "met" : "NOT MET");
}

// The figures of one table over the runs, each ratio taken within its run.
struct Figures {
    std::vector<double> end, driver, memory, peak, start, startMs, page, cursors, bars, growth;
    std::vector<double> endPerRowUs;
    std::vector<double> endPerRowByRun; // 0 for a run that failed
    int failures = 0;
};

std::string sizeWord(long long rows)
{
    return rows >= 1'000'000 ? std::to_string(rows / 1'000'000) + "M" : std::to_string(rows);
}

// One run of one table: every way in its own process, in a fixed order.
void measure(const Table &table, int run, Figures &figures)
{
    const ReadResult raw = bench::inChildProcess<ReadResult>(
        [&] { return bench::readWithDriver(table.path, "test", bench::Binding::Natural); });
    ReadResult sqlite;
    if (table.sqlite && !raw.error[0])
        sqlite = bench::inChildProcess<ReadResult>(
            [&] { return bench::readWithSqlite(table.path, "test", raw.tally); });
    // The small file's start-up goes first in every other run, so that neither of the pair
    // always follows the other.
    double launchMs = 0, smallLaunchMs = 0;
    ViewerRun small;
    if (run % 2 == 0)
        small = launchViewer(table.small, false, smallLaunchMs);
    const ViewerRun viewer = launchViewer(table.path, true, launchMs);
    if (run % 2 != 0)
        small = launchViewer(table.small, false, smallLaunchMs);
    bool failed = false;
    for (const char *error :
         std::initializer_list<const char *> {raw.error, sqlite.error, viewer.error, small.error}) {
        if (*error) {
            std::fprintf(stderr, "%s, run %d failed: %s\n", table.name.c_str(), run, error);
            failed = true;
        }
    }
    if (!failed && table.sqlite && !bench::sameTotals(raw.tally, sqlite.tally)) {
        std::fprintf(stderr, "%s, run %d: the driver and SQLite read different values\n",
                     table.name.c_str(), run);
        bench::printTally("driver", raw.tally);
        bench::printTally("SQLite", sqlite.tally);
        failed = true;
    }
    if (!failed && (!bench::sameTotals(raw.tally, viewer.tally, true) || viewer.markedValues)) {
        std::fprintf(stderr,
                     "%s, run %d: the viewer keeps other values than the driver read "
                     "(%lld values marked)\n",
                     table.name.c_str(), run, viewer.markedValues);
        bench::printTally("driver", raw.tally);
        bench::printTally("viewer", viewer.tally);
        failed = true;
    }
    if (failed) {
        ++figures.failures;
        return;
    }
    const double fileKb = double(std::filesystem::file_size(table.path)) / 1024;
    char sqliteSeconds[16] = "-";
    if (table.sqlite)
        std::snprintf(sqliteSeconds, sizeof sqliteSeconds, "%.3f", sqlite.seconds);
    std::printf("%4d %8.3f %8s %8.3f %8.0f %8.0f %7.0f %8.1f %8.1f %6.1f %6d %5d %8.0f %8.0f\n",
                run, raw.seconds, sqliteSeconds, viewer.endSeconds, launchMs, smallLaunchMs,
                viewer.openSeconds * 1e3, viewer.rssEndKb / 1024.0, viewer.peakKb / 1024.0,
                viewer.bufferBytesPerRecord, viewer.pointerChanges, viewer.scrollBarUpdates,
                viewer.pageNearStartUs, viewer.pageNearEndUs);
    std::fflush(stdout);
    figures.end.push_back(viewer.endSeconds / raw.seconds);
    if (table.sqlite)
        figures.driver.push_back(raw.seconds / sqlite.seconds);
    figures.memory.push_back(viewer.rssEndKb / fileKb);
    figures.peak.push_back(double(viewer.peakKb) / viewer.rssEndKb);
    figures.start.push_back(launchMs / smallLaunchMs);
    figures.startMs.push_back(launchMs);
    figures.page.push_back(viewer.pageNearEndUs / viewer.pageNearStartUs);
    figures.cursors.push_back(viewer.pointerChanges);
    figures.bars.push_back(viewer.scrollBarUpdates);
    figures.growth.push_back((viewer.rssEndKb - viewer.rssOpenKb) * 1024.0 / viewer.records);
    figures.endPerRowUs.push_back(viewer.endSeconds * 1e6 / viewer.records);
    figures.endPerRowByRun.resize(size_t(run) + 1);
    figures.endPerRowByRun[size_t(run)] = figures.endPerRowUs.back();
}

void report(const Table &table, const Figures &figures)
{
    const size_t runs = figures.end.size();
    std::printf("\n%s: medians of %zu runs (each ratio taken within one run)\n", table.name.c_str(),
                runs);
    if (runs == 0)
        return;
    goal("End, last row painted / driver's raw loop", figures.end, "<=", kEndGoal);
    if (table.sqlite)
        goal("driver's raw loop / SQLite's sqlite3_step loop", figures.driver, "<=", kDriverGoal);
    goal("resident size after End / database file", figures.memory,
         "<=", table.sqlite ? kMemoryGoal : kAccessMemoryGoal);
    goal("peak resident size / resident size after End", figures.peak, "<=", kPeakGoal);
    const std::string start = "cold start-up, launch to first rows / on the small file";
    goal(start.c_str(), figures.start, "<=", kFlatGoal);
    if (!table.sqlite)
        goal("cold start-up, launch to first rows painted, ms", figures.startMs,
             "<=", kAccessStartGoalMs);
    goal("PgDn + painting at 9/10 of the records / at record 10", figures.page, "<=", kFlatGoal);
    goal("SQL-wait pointer changes during End", figures.cursors, "==", 1);
    goal("scroll-bar range updates during End", figures.bars, "==", 1);
    std::printf("  resident growth from open to End: %.1f bytes per record; End %.3f us per "
                "record\n",
                median(figures.growth), median(figures.endPerRowUs));
}

// The tables the run measures, made or found in `folder`; `only` names some of them.
std::vector<Table> tables(const std::string &folder, const std::string &only)
{
    const auto wanted = [&only](const char *name) {
        if (only.empty())
            return true;
        const std::string list = "," + only + ",";
        return list.find("," + std::string(name) + ",") != std::string::npos;
    };
    std::vector<Table> found;
    using bench::Layout;
    const auto sqliteTable = [&](const char *name, long long rows, Layout layout) {
        const auto large = bench::ensureBenchDatabase(folder, rows, layout);
        const auto small = bench::ensureBenchDatabase(folder, 100, layout);
        const std::string label = std::string(name) + ": " + large.path + ", " + sizeWord(rows)
            + " rows; start-up paired with " + small.path;
        found.push_back({label, large.path, small.path, true});
    };
    if (wanted("plain"))
        sqliteTable("plain", bench::kRows, Layout::Plain);
    if (wanted("kinds"))
        sqliteTable("kinds", bench::kRows, Layout::EveryKind);
    // The Access files' start-up is paired with the smallest file of their layout.
    const std::string small = wanted("jet4") || wanted("ace")
        ? bench::largeAccessFile(folder, "jet4_100000.mdb")
        : std::string();
    for (const auto &[name, file] :
         {std::pair {"jet4", "jet4_1000000.mdb"}, std::pair {"ace", "ace_1000000.accdb"}}) {
        if (!wanted(name) || small.empty())
            continue;
        const std::string path = bench::largeAccessFile(folder, file);
        if (!path.empty())
            found.push_back(
                {std::string(name) + ": " + path + ", 1M rows; start-up paired with " + small, path,
                 small, false});
    }
    if (wanted("plain5m"))
        sqliteTable("plain5m", 5 * bench::kRows, Layout::Plain);
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--viewer") == 0)
        return viewerMain(argv);
    int runs = 5;
    std::string folder = TV_BENCH_DIR;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (!argument.empty() && argument[0] != '-') {
            folder = argument;
        } else {
            std::fprintf(stderr,
                         "usage: grid_bench [--runs N] [--only "
                         "plain,kinds,jet4,ace,plain5m] [FOLDER]\n");
            return 2;
        }
    }
    setenv("ODBCSYSINI", TV_ODBC_DIR, 0);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::vector<Table> measured;
    try {
        measured = tables(folder, only);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "grid_bench: %s\n", error.what());
        return 1;
    }
    if (measured.empty()) {
        std::fprintf(stderr, "grid_bench: no table to measure\n");
        return 1;
    }
    pid_t xvfb = 0;
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
        xvfb = startXvfb();
        if (xvfb <= 0) {
            std::fprintf(stderr, "grid_bench: no display, and Xvfb did not start\n");
            return 1;
        }
    }
    for (const Table &table : measured) {
        bench::warmPageCache(table.path);
        bench::warmPageCache(table.small);
    }
    std::printf("Grid benchmark, display %s, %d runs. Per table and run: the driver's raw loop "
                "(s),\nSQLite's loop (s), End (s), cold start-up of the viewer on the table and "
                "on its small\npartner (launch to first rows painted, ms), the same from showing "
                "the form (ms),\nmemory after End and peak (MiB), record buffer bytes per record, "
                "SQL-wait pointers and\nscroll-bar updates during End, PgDn with painting near "
                "the start and the end (us).\n",
                std::getenv("DISPLAY"), runs);
    std::vector<Figures> figures(measured.size());
    for (int run = 1; run <= runs; ++run) {
        for (size_t t = 0; t < measured.size(); ++t) {
            std::printf("%s\n%4s %8s %8s %8s %8s %8s %7s %8s %8s %6s %6s %5s %8s %8s\n",
                        measured[t].name.c_str(), "run", "raw", "sqlite", "End", "launch", "small",
                        "open", "RSS", "peak", "B/rec", "cursor", "bars", "PgDn@10", "@9/10");
            measure(measured[t], run, figures[t]);
        }
    }
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    int failures = 0;
    for (size_t t = 0; t < measured.size(); ++t) {
        report(measured[t], figures[t]);
        failures += figures[t].failures;
    }
    // End per record at 5,000,000 rows against 1,000,000, each pair from one run.
    const auto plain = std::find_if(measured.begin(), measured.end(),
                                    [](const Table &t) { return t.name.starts_with("plain:"); });
    const auto large = std::find_if(measured.begin(), measured.end(),
                                    [](const Table &t) { return t.name.starts_with("plain5m:"); });
    if (plain != measured.end() && large != measured.end()) {
        const Figures &one = figures[size_t(plain - measured.begin())];
        const Figures &five = figures[size_t(large - measured.begin())];
        std::vector<double> scaling;
        const size_t paired = std::min(one.endPerRowByRun.size(), five.endPerRowByRun.size());
        for (size_t run = 0; run < paired; ++run) {
            if (one.endPerRowByRun[run] > 0 && five.endPerRowByRun[run] > 0)
                scaling.push_back(five.endPerRowByRun[run] / one.endPerRowByRun[run]);
        }
        std::printf("\nScaling\n");
        goal("End per record at 5,000,000 rows / at 1,000,000", scaling, "<=", kFlatGoal);
    }
    return failures ? 1 : 0;
}
