#pragma once

#include <string>

namespace bench {

// What a method saw while reading the table. The three methods read the same rows, so their
// tallies must agree; that shows each one really read every value it is timed on.
struct FetchTally {
    long long rows = 0;
    long long idSum = 0;
    long long textBytes = 0; // bytes of the two text columns
    long long yearSum = 0; // the year of every date
    long long nulls = 0;
    double amountSum = 0;
};

// One timed read of the whole table, passed from the measuring process to the reporting one,
// so it holds no pointers.
struct FetchResult {
    FetchTally tally;
    double seconds = 0; // from executing the query to the end of the rows
    long rssStartKb = 0; // resident size before connecting
    long rss100kKb = 0; // resident size after 100,000 rows
    long rssEndKb = 0; // resident size after the last row
    long peakKb = 0; // getrusage ru_maxrss at the end
    char error[512] = {}; // empty when the read succeeded
};

enum class FetchMethod { OdbcBoundArrays, OdbcGetData, SqliteApi };
inline constexpr FetchMethod kFetchMethods[]
    = {FetchMethod::OdbcBoundArrays, FetchMethod::OdbcGetData, FetchMethod::SqliteApi};

// A short label for the report, such as "(a) ODBC, bound column arrays of 50".
const char *methodLabel(FetchMethod method);

// Reads every row of `test` in `databasePath` the given way and reports what it took. The ODBC
// methods connect through the driver manager with a DSN-less string naming our driver.
// Failures are reported in FetchResult::error, never thrown.
FetchResult runFetch(FetchMethod method, const std::string &databasePath);

} // namespace bench
