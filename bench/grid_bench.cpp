// Grid benchmark: what the viewer's own layers cost on a 1,000,000-row table.
//
//   grid_bench [FOLDER]
//
// 1. Fetching every row into the query's record buffer (what End does), against the driver's
//    raw bound-array speed on the same file: the goal is to stay close to it.
// 2. Paging and painting: the cost of PgDn plus a full repaint of the grid near record 10 and
//    near record 900,000. The goal is that the two cost the same.
// 3. The record buffer's memory per row.
// It runs with Qt's offscreen platform, so it needs no display.

#include "bench_database.h"
#include "fetch_methods.h"

#include "Unit1.h"
#include "ui/Application.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// Microseconds for one paging key press followed by a full repaint, averaged over `presses`
// presses that alternate PgDn and PgUp around record `at`, so that every press stays there.
double pageCost(TForm1 &form, int at, int presses)
{
    ui::TDBGrid *grid = form.DBGrid1;
    grid->MoveTo(at);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    // Rendering into an image runs the grid's whole painting, whatever the platform shows.
    QImage image(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const auto start = Clock::now();
    for (int i = 0; i < presses; ++i) {
        QCoreApplication::sendEvent(grid, i % 2 ? &up : &down);
        grid->viewport()->render(&image);
    }
    return secondsSince(start) * 1e6 / presses;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string folder = argc > 1 ? argv[1] : TV_BENCH_DIR;
    setenv("ODBCSYSINI", TV_ODBC_DIR, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const bench::BenchDatabase database = bench::ensureBenchDatabase(folder);

    const bench::FetchResult raw
        = bench::runFetch(bench::FetchMethod::OdbcBoundArrays, database.path);
    if (raw.error[0]) {
        std::fprintf(stderr, "raw fetch failed: %s\n", raw.error);
        return 1;
    }

    ui::Application->Initialize();
    TForm1 *form = nullptr;
    ui::Application->CreateForm(form);
    form->FDConnection1->Params
        = {QStringLiteral("DriverID=MSAcc"),
           QStringLiteral("Database=") + QString::fromStdString(database.path)};
    form->FDConnection1->SetConnected(true);
    form->OnShow = nullptr; // the benchmark opens its own file, not the one in Connect.ini
    form->show();
    const long before = residentKb();
    auto start = Clock::now();
    form->FDQuery1->Open();
    const double openSeconds = secondsSince(start);

    start = Clock::now();
    form->FDQuery1->Last();
    const double fetchSeconds = secondsSince(start) + openSeconds;
    const long after = residentKb();
    const int rows = form->FDQuery1->RecordCount();
    const double nearStart = pageCost(*form, 10, 2000);
    const double nearEnd = pageCost(*form, 900'000, 2000);

    const double rawRate = static_cast<double>(raw.tally.rows) / raw.seconds;
    const double rate = rows / fetchSeconds;
    std::printf("Records fetched into the grid's buffer: %d\n", rows);
    std::printf("  open (first block of 50):     %8.2f ms\n", openSeconds * 1e3);
    std::printf("  fetch all (End):              %8.0f rows/s\n", rate);
    std::printf("  driver's raw bound arrays:    %8.0f rows/s\n", rawRate);
    std::printf("  ratio:                        %8.2f  (goal: close to the driver's speed)\n",
                rate / rawRate);
    std::printf("  record buffer:                %8.1f bytes/row (%ld KiB for all rows)\n",
                (after - before) * 1024.0 / rows, after - before);
    std::printf("PgDn + full repaint:\n");
    std::printf("  near record 10:               %8.1f us\n", nearStart);
    std::printf("  near record 900,000:          %8.1f us\n", nearEnd);
    std::printf("  ratio:                        %8.2f  (goal: 1, the same cost anywhere)\n",
                nearEnd / nearStart);
    return 0;
}
