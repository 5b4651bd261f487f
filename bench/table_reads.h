#pragma once

#include "tally.h"

#include <string>

namespace bench {

// How a read through a driver binds its columns: each in the C type that holds its kind
// (SQL_C_SLONG, SQL_C_DOUBLE, SQL_C_NUMERIC, SQL_C_TYPE_TIMESTAMP, SQL_C_GUID, text as
// SQL_C_CHAR); or every one as SQL_C_CHAR text, read back as its kind; or every one as text
// added as its bytes, for a driver whose text forms are not ours (its reads then compare by
// their rows alone).
enum class Binding : unsigned char { Natural, Text, RawText };

// One timed read of a table, passed from the measuring process to the reporting one, so it
// holds no pointers.
struct ReadResult {
    TableTally tally;
    double seconds = 0; // from executing the statement to the end of the rows
    long rssStartKb = 0; // resident size before connecting
    long rss100kKb = 0; // after 100,000 rows
    long rssEndKb = 0; // after the last row
    long peakKb = 0;
    char error[512] = {}; // empty when the read succeeded
};

// The columns of `table` as the driver describes them, in a tally with no rows yet. Throws
// std::runtime_error when the driver cannot describe them.
TableTally describeTable(const std::string &path, const std::string &table,
                         const char *driver = nullptr, const std::string &where = {});

// Reads every row of `table` through unixODBC and `driver` (ours when null): one prepared
// SELECT * (followed by `where`, when given) executed `repeats` times, rowsets of `block` rows into
// column-wise bound arrays. Every value goes into the tally; a value cut short or changed on the
// way is an error. A driver that leaves the count of a row array unset is read with `block` 1.
// Failures are reported in ReadResult::error, never thrown.
ReadResult readWithDriver(const std::string &path, const std::string &table, Binding binding,
                          int repeats = 1, const char *driver = nullptr, unsigned block = 50,
                          const std::string &where = {});

// Reads every row of the SQLite file's `table` with SQLite's own API, one sqlite3_step a row,
// each value read with the sqlite3_column_* call of its stored type and added to the tally
// as the column kinds of `described` say (its totals are not used).
ReadResult readWithSqlite(const std::string &path, const std::string &table,
                          const TableTally &described);

} // namespace bench
