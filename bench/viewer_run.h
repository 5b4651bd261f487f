#pragma once

#include "tally.h"

#include <string>

namespace bench {

// What one viewer process measured on one file.
struct ViewerRun {
    long long paintedAtNs = 0; // steady clock when the first rows were painted and on screen
    double openSeconds = 0; // from showing the form, which connects and opens, to that painting
    double endSeconds = 0; // the End key until the last row is painted and on screen
    int records = 0;
    long rssOpenKb = 0; // resident size once open
    long rssEndKb = 0; // after End
    long peakKb = 0;
    double bufferBytesPerRecord = 0;
    int pointerChanges = 0; // SQL-wait pointer shown during End
    int scrollBarUpdates = 0; // vertical range changes during End
    double pageNearStartUs = 0; // PgDn or PgUp with its painting near record 10
    double pageNearEndUs = 0; // ... and near nine tenths of the records
    long long markedValues = 0; // values kept marked as cut, changed or unreadable
    TableTally tally; // of the records after End, as the viewer keeps them
    char error[512] = {};
};

// Opens the viewer's main window on the xcb platform in this process, as the program does
// (its form shows, which connects to `path` and opens table `test`), and measures it. With
// `full`, it then presses End and measures that, the memory, paging, and tallies the records.
// Meant for a fresh process started for it, so that start-up is measured cold.
ViewerRun runViewer(const std::string &path, bool full);

} // namespace bench
