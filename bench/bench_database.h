#pragma once

#include <string>

namespace bench {

// The table every fetch method reads: `test` with kRows rows of
// id LONG PRIMARY KEY, customer TEXT(50), city TEXT(50), amount DOUBLE, created DATETIME.
inline constexpr long long kRows = 1'000'000;
inline constexpr int kColumns = 5;

// The layouts of table `test`: the one above, and one with a column of every kind the viewer
// shows: id LONG PRIMARY KEY, name TEXT(50) in several scripts, notes MEMO, price CURRENCY,
// seen DATETIME, active YESNO, tag GUID, ratio DOUBLE, amount DECIMAL(18,3).
enum class Layout { Plain, EveryKind };

struct BenchDatabase {
    std::string path; // absolute path of the SQLite file
    bool reused = false;
    double buildSeconds = 0; // time spent making it, 0 when reused
};

// Returns the benchmark database of `rows` rows of `layout` in `folder` (created if missing). A
// file left by an earlier run is reused when it holds the current layout and row count; anything
// else there is rebuilt. A new file is written beside the final name and renamed into place, so an
// interrupted build never leaves a short table behind. Throws std::runtime_error on failure.
BenchDatabase ensureBenchDatabase(const std::string &folder, long long rows = kRows,
                                  Layout layout = Layout::Plain);

} // namespace bench
