/*
 * Runs the viewer's main form inside this process and measures it. runViewer shows the form, waits
 * until its window is exposed and its grid painted, and notes the time and memory; in a full run
 * it then sends the End key, checks that the last record is in view, tallies the kept records and
 * times paging. The timed stretches end with the same synchronous paint, so they include the
 * drawing. Memory is read before the tally and the paging, which could otherwise add to it.
 */
#include "viewer_run.h"

#include "Unit1.h"
#include "data/WaitCursor.h"
#include "ui/Application.h"
#include "ui/Cursors.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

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
    // Only the first word of a line is compared: for a line such as VmRSS: 51200 kB the key
    // matches and the next extraction reads 51200. A key that is not found gives 0.
    while (status >> word) {
        if (word == key) {
            status >> value;
            return value;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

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
    // repaint draws before it returns, while update would leave the drawing to a later event,
    // possibly outside the measured time.
    grid.viewport()->repaint();
    QGuiApplication::sync();
}

// Microseconds for one paging key press and the painting after it, averaged over `presses`
// presses that alternate PgDn and PgUp around record `at`.
double pageCost(ui::TDBGrid &grid, int at, int presses)
{
    // The jump to the record and its painting come before the clock starts, so only the presses
    // are timed.
    grid.MoveTo(at);
    paintAndSync(grid);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    const auto start = Clock::now();
    for (int i = 0; i < presses; ++i) {
        // Even presses go down and odd ones up, so the grid stays near `at` however many there
        // are; 300 presses are 150 of each.
        QCoreApplication::sendEvent(&grid, i % 2 ? &up : &down);
        paintAndSync(grid);
    }
    return secondsSince(start) * 1e6 / presses;
}

// Adds the records as the viewer keeps them to a tally, by the same rules as every other read
// of the table; counts the values kept marked, which no other read has.
void tallyRecords(const data::TFDQuery &query, ViewerRun &run)
{
    const std::vector<data::TField> &fields = query.Fields();
    const data::RecordBuffer &records = query.Records();
    TableTally &tally = run.tally;
    // A table with more than kMaxColumns columns is tallied by its first 16 alone, as the tally's
    // arrays hold no more.
    tally.columns = std::min(int(fields.size()), kMaxColumns);
    for (int c = 0; c < tally.columns; ++c)
        tally.kinds[c] = columnKind(fields[size_t(c)].SqlType, fields[size_t(c)].Scale);
    for (int row = 0; row < records.RowCount(); ++row) {
        for (int c = 0; c < tally.columns; ++c) {
            // Tested before the NULL check, so that a marked value counts even when it is kept as
            // NULL.
            if (records.IsInexact(row, c) || records.IsUnreadable(row, c))
                ++run.markedValues;
            if (records.IsNull(row, c)) {
                tally.addNull(c);
                continue;
            }
            const data::Value value = records.Get(row, c);
            const data::TField &field = fields[size_t(c)];
            switch (records.Type(c)) {
            case data::ColumnStorage::Int32:
            case data::ColumnStorage::Int64:
                if (field.Kind == data::FieldKind::Currency)
                    tally.addScaled(c, value.integer);
                else
                    tally.addInteger(c, value.integer);
                break;
            case data::ColumnStorage::Real:
                tally.addReal(c, value.real);
                break;
            case data::ColumnStorage::Date:
                tally.addStamp(c, {value.date.year, value.date.month, value.date.day, 0, 0, 0, 0});
                break;
            case data::ColumnStorage::Time:
                tally.addStamp(c,
                               {0, 0, 0, value.time.hour, value.time.minute, value.time.second, 0});
                break;
            case data::ColumnStorage::Timestamp:
                tally.addStamp(c, value.timestamp);
                break;
            case data::ColumnStorage::Guid:
                tally.addGuid(c, value.guid);
                break;
            case data::ColumnStorage::Text: {
                const QByteArray text = records.Utf8(row, c);
                tally.addBytes(c, text.data(), size_t(text.size()));
                break;
            }
            case data::ColumnStorage::Bytes: {
                const QByteArrayView bytes = records.Bytes(row, c);
                // Decimals are kept as text, so addText reads them back as exact numbers; it
                // returns false for text that does not parse, and the negation then adds 1 to the
                // marked values.
                if (field.Kind == data::FieldKind::Decimal)
                    run.markedValues
                        += !tally.addText(c, std::string_view(bytes.data(), size_t(bytes.size())));
                else
                    tally.addBytes(c, bytes.data(), size_t(bytes.size()));
                break;
            }
            case data::ColumnStorage::Presence:
                // Only whether the value is there was kept, so nothing is added; the column's
                // NULLs were counted above, which is all that sameTotals compares with
                // `viewerSide` set.
                break;
            }
        }
    }
    tally.rows = records.RowCount();
}

} // namespace

ViewerRun runViewer(const std::string &path, bool full)
{
    ViewerRun run;
    ui::Application->Initialize();
    CountingWaitCursor cursor;
    data::SetWaitCursorHook(&cursor);
    TForm1 *form = nullptr;
    ui::Application->CreateForm(form);
    // As the program connects while its form shows, to this file instead of Connect.ini's.
    form->OnShow = [form, &path](QObject *) {
        form->FDConnection1->SetConnected(false);
        form->FDConnection1->Params = {QStringLiteral("DriverID=MSAcc"),
                                       QStringLiteral("Database=") + QString::fromStdString(path)};
        form->FDConnection1->SetConnected(true);
        form->FDQuery1->Open();
    };
    const auto shown = Clock::now();
    form->show();
    // The wait ends after 2000 rounds, so a window that never appears cannot hang the run. It
    // comes before the first paint because painting reaches the screen only once the window is
    // exposed.
    for (int i = 0; i < 2000 && !form->windowHandle()->isExposed(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QGuiApplication::sync();
    }
    ui::TDBGrid &grid = *form->DBGrid1;
    paintAndSync(grid);
    // An absolute time, not a span: the steady clock on Linux has one origin for all processes, so
    // another process can subtract a start time of its own.
    run.paintedAtNs
        = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
              .count();
    run.openSeconds = secondsSince(shown);
    run.rssOpenKb = statusKb("VmRSS:");
    run.records = form->FDQuery1->RecordCount();
    if (!form->FDQuery1->Active() || run.records == 0) {
        std::snprintf(run.error, sizeof run.error, "the viewer did not open %s", path.c_str());
        return run;
    }
    if (!full)
        return run;

    int rangeChanges = 0;
    QObject::connect(grid.verticalScrollBar(), &QScrollBar::rangeChanged,
                     [&rangeChanges] { ++rangeChanges; });
    // Opening may already have shown the pointer, so the count starts again for End alone.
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
    // Both the current record and the view must be at the end: with 1000 records and 20 visible
    // rows the top record must be at least 981, as 981 + 20 - 1 = 1000.
    if (form->FDQuery1->RecNo() != run.records
        || grid.TopRecNo() + grid.VisibleRows() - 1 < run.records) {
        std::snprintf(run.error, sizeof run.error, "End did not show the last record");
        return run;
    }
    tallyRecords(*form->FDQuery1, run);
    run.pageNearStartUs = pageCost(grid, 10, 300);
    // The integer division comes first: 12345 records give 1234 * 9 = 11106.
    run.pageNearEndUs = pageCost(grid, run.records / 10 * 9, 300);
    return run;
}

} // namespace bench
