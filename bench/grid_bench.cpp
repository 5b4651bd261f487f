// Grid benchmark: the viewer itself on the 1,000,000-row table, in the real grid on the xcb
// platform, so that the X server's share of every pointer change, scroll-bar update and
// painting counts.
//
//   grid_bench [--runs N] [FOLDER]
//
// It uses $DISPLAY when it is set and otherwise starts its own Xvfb. Every run measures, each
// in a fresh process and in this order: the driver's raw bound-array loop over the table with
// natural C types, SQLite's own sqlite3_step loop, the viewer on the 1,000,000-row file (start-up,
// End until the last row is painted, memory, paging near record 10 and near record 900,000)
// and the viewer's start-up on a 100-row file of the same layout. Each ratio is taken within
// one run; the report shows the median of the runs next to its goal.

#include "bench_database.h"
#include "child_process.h"
#include "fetch_methods.h"

#include "Unit1.h"
#include "data/WaitCursor.h"
#include "ui/Application.h"
#include "ui/Cursors.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kEndGoal = 1.5; // End against the driver's raw loop
constexpr double kDriverGoal = 1.1; // the driver's raw loop against SQLite's own
constexpr double kMemoryGoal = 1.0; // resident size after End against the file
constexpr double kPeakGoal = 1.1; // peak against the resident size after End
constexpr double kFlatGoal = 1.1; // start-up and paging, far against near
constexpr int kOpenAttempts = 5;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A figure of /proc/self/status in KiB: "VmRSS:" now, "VmHWM:" the peak.
long statusKb(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    long value = 0;
    while (status >> word) {
        if (word == key) {
            status >> value;
            return value;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// What one viewer process measured.
struct ViewerRun {
    int records = 0;
    double openSeconds = 0; // connect, open with its first block, first painting (fastest)
    double endSeconds = 0; // the End key until the last row is painted and the server has it
    long rssOpenKb = 0; // resident size once open
    long rssEndKb = 0; // resident size after End
    long peakKb = 0;
    double bufferBytesPerRecord = 0;
    int pointerChanges = 0; // SQL-wait pointer shown during End
    int scrollBarUpdates = 0; // vertical range changes during End
    double pageNearStartUs = 0;
    double pageNearEndUs = 0;
    char error[512] = {};
};

// Shows the SQL-wait pointer as the viewer does, and counts how often it is shown.
class CountingWaitCursor : public data::WaitCursorHook {
public:
    int shown = 0;
    void Begin() override
    {
        ++shown;
        QGuiApplication::setOverrideCursor(ui::SqlWaitCursor());
    }
    void End() override { QGuiApplication::restoreOverrideCursor(); }
};

// Paints the grid now and waits until the X server has done everything asked of it.
void paintAndSync(ui::TDBGrid &grid)
{
    grid.viewport()->repaint();
    QGuiApplication::sync();
}

// Microseconds for one paging key press and the painting after it, averaged over `presses`
// presses that alternate PgDn and PgUp around record `at`.
double pageCost(ui::TDBGrid &grid, int at, int presses)
{
    grid.MoveTo(at);
    paintAndSync(grid);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    const auto start = Clock::now();
    for (int i = 0; i < presses; ++i) {
        QCoreApplication::sendEvent(&grid, i % 2 ? &up : &down);
        paintAndSync(grid);
    }
    return secondsSince(start) * 1e6 / presses;
}

ViewerRun runViewer(const std::string &path, bool full)
{
    ViewerRun run;
    ui::Application->Initialize();
    CountingWaitCursor cursor;
    data::SetWaitCursorHook(&cursor);
    TForm1 *form = nullptr;
    ui::Application->CreateForm(form);
    form->OnShow = nullptr; // the benchmark opens its own file, not the one in Connect.ini
    form->show();
    for (int i = 0; i < 200 && !form->windowHandle()->isExposed(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QGuiApplication::sync();
    }
    ui::TDBGrid &grid = *form->DBGrid1;
    paintAndSync(grid);

    // Start-up takes some milliseconds, so one sample is at the mercy of the machine: the
    // fastest of a few, each from a closed connection, is the figure.
    form->FDConnection1->Params = {QStringLiteral("DriverID=MSAcc"),
                                   QStringLiteral("Database=") + QString::fromStdString(path)};
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        form->FDConnection1->SetConnected(false);
        paintAndSync(grid);
        const auto start = Clock::now();
        form->FDConnection1->SetConnected(true);
        form->FDQuery1->Open();
        paintAndSync(grid);
        const double seconds = secondsSince(start);
        run.openSeconds = attempt == 0 ? seconds : std::min(run.openSeconds, seconds);
    }
    run.rssOpenKb = statusKb("VmRSS:");
    if (!full) {
        run.records = form->FDQuery1->RecordCount();
        return run;
    }

    int rangeChanges = 0;
    QObject::connect(grid.verticalScrollBar(), &QScrollBar::rangeChanged,
                     [&rangeChanges] { ++rangeChanges; });
    cursor.shown = 0;
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    const auto start = Clock::now();
    QCoreApplication::sendEvent(&grid, &end);
    paintAndSync(grid);
    run.endSeconds = secondsSince(start);
    run.pointerChanges = cursor.shown;
    run.scrollBarUpdates = rangeChanges;
    run.records = form->FDQuery1->RecordCount();
    run.rssEndKb = statusKb("VmRSS:");
    run.peakKb = statusKb("VmHWM:");
    run.bufferBytesPerRecord
        = static_cast<double>(form->FDQuery1->Records().MemoryUsed()) / run.records;
    if (form->FDQuery1->RecNo() != run.records
        || grid.TopRecNo() + grid.VisibleRows() - 1 < run.records)
        std::snprintf(run.error, sizeof run.error, "End did not show the last record");
    run.pageNearStartUs = pageCost(grid, 10, 300);
    run.pageNearEndUs = pageCost(grid, 900'000, 300);
    return run;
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void goal(const char *what, double measured, const char *relation, double target)
{
    const bool met = relation[0] == '<' ? measured <= target : measured == target;
    std::printf("  %-52s goal %s %5.2f  measured %6.2f  %s\n", what, relation, target, measured,
                met ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    std::string folder = TV_BENCH_DIR;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (!argument.empty() && argument[0] != '-') {
            folder = argument;
        } else {
            std::fprintf(stderr, "usage: grid_bench [--runs N] [FOLDER]\n");
            return 2;
        }
    }
    setenv("ODBCSYSINI", TV_ODBC_DIR, 0);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    bench::BenchDatabase large, small;
    try {
        large = bench::ensureBenchDatabase(folder);
        small = bench::ensureBenchDatabase(folder, 100);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "grid_bench: %s\n", error.what());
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
    const auto fileKb = static_cast<double>(std::filesystem::file_size(large.path)) / 1024;
    std::printf("Grid benchmark: %s (%.1f MiB), display %s, %d runs\n", large.path.c_str(),
                fileKb / 1024, std::getenv("DISPLAY"), runs);
    std::printf("%4s %9s %9s %9s %8s %8s %9s %9s %8s %7s %7s %9s %9s\n", "run", "raw s", "sqlite s",
                "End s", "open ms", "open100", "RSS MiB", "peak MiB", "B/rec", "cursor", "bars",
                "PgDn@10", "@900k us");

    std::vector<double> endRatio, driverRatio, memoryRatio, peakRatio, openRatio, pageRatio;
    std::vector<double> bytesPerRecord, cursors, bars;
    int failures = 0;
    for (int run = 1; run <= runs; ++run) {
        const auto raw = bench::inChildProcess<bench::FetchResult>(
            [&] { return bench::runFetch(bench::FetchMethod::OdbcBoundArrays, large.path); });
        const auto sqlite = bench::inChildProcess<bench::FetchResult>(
            [&] { return bench::runFetch(bench::FetchMethod::SqliteApi, large.path); });
        const auto viewer
            = bench::inChildProcess<ViewerRun>([&] { return runViewer(large.path, true); });
        const auto start100
            = bench::inChildProcess<ViewerRun>([&] { return runViewer(small.path, false); });
        for (const char *error : {raw.error, sqlite.error, viewer.error, start100.error}) {
            if (*error) {
                std::fprintf(stderr, "run %d failed: %s\n", run, error);
                ++failures;
            }
        }
        if (raw.error[0] || sqlite.error[0] || viewer.error[0] || start100.error[0])
            continue;
        std::printf("%4d %9.3f %9.3f %9.3f %8.1f %8.1f %9.1f %9.1f %8.1f %7d %7d %9.0f %9.0f\n",
                    run, raw.seconds, sqlite.seconds, viewer.endSeconds, viewer.openSeconds * 1e3,
                    start100.openSeconds * 1e3, viewer.rssEndKb / 1024.0, viewer.peakKb / 1024.0,
                    viewer.bufferBytesPerRecord, viewer.pointerChanges, viewer.scrollBarUpdates,
                    viewer.pageNearStartUs, viewer.pageNearEndUs);
        std::fflush(stdout);
        endRatio.push_back(viewer.endSeconds / raw.seconds);
        driverRatio.push_back(raw.seconds / sqlite.seconds);
        memoryRatio.push_back(viewer.rssEndKb / fileKb);
        peakRatio.push_back(static_cast<double>(viewer.peakKb) / viewer.rssEndKb);
        openRatio.push_back(viewer.openSeconds / start100.openSeconds);
        pageRatio.push_back(viewer.pageNearEndUs / viewer.pageNearStartUs);
        bytesPerRecord.push_back((viewer.rssEndKb - viewer.rssOpenKb) * 1024.0 / viewer.records);
        cursors.push_back(viewer.pointerChanges);
        bars.push_back(viewer.scrollBarUpdates);
    }
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    if (endRatio.empty())
        return 1;
    std::printf("\nMedians of %zu runs (each ratio taken within one run)\n", endRatio.size());
    goal("End, last row painted / driver's raw loop", median(endRatio), "<=", kEndGoal);
    goal("driver's raw loop / SQLite's sqlite3_step loop", median(driverRatio), "<=", kDriverGoal);
    goal("resident size after End / database file", median(memoryRatio), "<=", kMemoryGoal);
    goal("peak resident size / resident size after End", median(peakRatio), "<=", kPeakGoal);
    goal("start-up on 1,000,000 rows / on 100 rows", median(openRatio), "<=", kFlatGoal);
    goal("PgDn + painting at record 900,000 / at record 10", median(pageRatio), "<=", kFlatGoal);
    goal("SQL-wait pointer changes during End", median(cursors), "==", 1);
    goal("scroll-bar range updates during End", median(bars), "==", 1);
    std::printf("  resident growth from open to End: %.1f bytes per record\n",
                median(bytesPerRecord));
    return failures ? 1 : 0;
}
