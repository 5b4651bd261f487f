// SQL on the large Access files through our driver: a whole table through SQLite's engine
// against the direct read of `SELECT *`, a keyed lookup along the primary key's index against
// a scan of every row for the same key, and statements that MDBTools' driver answers too.
//
//   sql_bench [--runs N]
//
// Each run takes its figures one after another in this process and every ratio within the
// run; the report gives the medians. Every read tallies what it read: the direct read and the
// engine's must agree on every value, and each lookup must find its one row.

#include "bench_files.h"
#include "median.h"
#include "odbc_session.h"
#include "table_reads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::median;

using bench::Binding;
using bench::ReadResult;

constexpr int kLookups = 2000; // keyed lookups timed in each run
constexpr long kRows = 1'000'000; // the rows of each large file, IDs 1 to kRows
constexpr double kEngineGoal = 1.2; // the engine's whole-table read against the direct one
constexpr double kLookupGoal = 100; // a scan for one key against the lookup of it

// Runs `sql` once with `id` bound (when not negative), reading every column of every row as
// text; returns the rows and adds the first column's value of each to `ids`.
long runStatement(const bench::OdbcSession &session, const char *sql, long id, long &ids)
{
    SQLHSTMT stmt = session.stmt();
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLINTEGER value = SQLINTEGER(id);
    if (id >= 0)
        session.check(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                       &value, 0, nullptr),
                      "SQLBindParameter");
    session.check(SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS), "SQLExecDirect");
    SQLSMALLINT columns = 0;
    session.check(SQLNumResultCols(stmt, &columns), "SQLNumResultCols");
    long rows = 0;
    char text[4096];
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        ++rows;
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
            SQLLEN indicator = 0;
            SQLGetData(stmt, c, SQL_C_CHAR, text, sizeof text, &indicator);
            if (c == 1 && indicator > 0)
                ids += std::atol(text);
        }
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    return rows;
}

struct Run {
    double direct = 0, engine = 0, lookup = 0, scan = 0;
};

Run measure(const std::string &path, std::mt19937 &random)
{
    Run run;
    const ReadResult direct = bench::readWithDriver(path, "test", Binding::Natural);
    const ReadResult engine
        = bench::readWithDriver(path, "test", Binding::Natural, 1, nullptr, 50, " WHERE 1 = 1");
    for (const ReadResult *read : {&direct, &engine}) {
        if (read->error[0])
            throw std::runtime_error(read->error);
    }
    if (!bench::sameTotals(direct.tally, engine.tally) || direct.tally.rows != kRows)
        throw std::runtime_error("the engine's read and the direct one disagree");
    run.direct = direct.seconds;
    run.engine = engine.seconds;

    const bench::OdbcSession session(path);
    std::uniform_int_distribution<long> ids(1, kRows);
    long found = 0, sum = 0, expected = 0;
    const bench::Stopwatch lookups;
    for (int i = 0; i < kLookups; ++i) {
        const long id = ids(random);
        expected += id;
        found += runStatement(session, "SELECT * FROM test WHERE ID = ?", id, sum);
    }
    run.lookup = lookups.seconds() / kLookups;
    if (found != kLookups || sum != expected)
        throw std::runtime_error("a lookup did not find its one row");
    // `+ID` keeps SQLite from offering the condition to the table: every row is read.
    const long id = ids(random);
    sum = 0;
    const bench::Stopwatch scan;
    found = runStatement(session, "SELECT * FROM test WHERE +ID = ?", id, sum);
    run.scan = scan.seconds();
    if (found != 1 || sum != id)
        throw std::runtime_error("the scan did not find its one row");
    return run;
}

// Statements MDBTools' driver runs too, through both drivers in each of `runs` runs: the
// medians of the seconds and of the ratios within a run. The two must agree on the rows and on
// the sum of the first column, or no ratio is given.
void compareWithMdbTools(const std::string &path, int runs)
{
    const char *statements[] = {
        "SELECT * FROM test",
        "SELECT * FROM test WHERE ID = 50000",
        "SELECT COUNT(*) FROM test",
        "SELECT ID, Name FROM test WHERE Name LIKE 'Customer 77%'",
    };
    std::printf("\nAgainst MDBTools' driver, %s (medians of %d runs, all columns as text)\n",
                path.c_str(), runs);
    std::printf("  %-58s %10s %10s %8s\n", "statement", "ours s", "MDBTools s", "ratio");
    for (const char *sql : statements) {
        std::vector<double> seconds[2], ratios;
        long rows[2] = {}, ids[2] = {};
        bool ran[2] = {true, true};
        for (int r = 0; r < runs && ran[0] && ran[1]; ++r) {
            double taken[2] = {};
            for (int d = 0; d < 2 && ran[d]; ++d) {
                try {
                    const bench::OdbcSession session(
                        path, d ? bench::kMdbToolsDriver : bench::kOurDriver);
                    ids[d] = 0;
                    const bench::Stopwatch clock;
                    rows[d] = runStatement(session, sql, -1, ids[d]);
                    taken[d] = clock.seconds();
                    seconds[d].push_back(taken[d]);
                } catch (const std::exception &error) {
                    std::printf("  (%s: %s)\n", d ? "MDBTools" : "ours", error.what());
                    ran[d] = false;
                }
            }
            if (ran[0] && ran[1])
                ratios.push_back(taken[1] / taken[0]);
        }
        if (!ran[0] || !ran[1]) {
            std::printf("  %-58s %10s\n", sql, ran[0] ? "MDBTools does not run it" : "failed");
        } else if (rows[0] != rows[1] || ids[0] != ids[1]) {
            std::printf("  %-58s differ: ours %ld rows (first column %ld), MDBTools %ld (%ld)\n",
                        sql, rows[0], ids[0], rows[1], ids[1]);
        } else {
            std::printf("  %-58s %10.4f %10.4f %7.1fx\n", sql, median(seconds[0]),
                        median(seconds[1]), median(ratios));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    setenv("ODBCSYSINI", TV_ODBC_DIR, 1);
    try {
        std::mt19937 random(20270103);
        for (const char *name : {"jet4_1000000.mdb", "ace_1000000.accdb"}) {
            const std::string path = bench::largeAccessFile(TV_BENCH_DIR, name);
            if (path.empty())
                return 1;
            bench::warmPageCache(path);
            std::printf("%s, %d runs\n", path.c_str(), runs);
            std::printf(" run  direct s  engine s  lookup ms    scan s\n");
            std::vector<double> engineRatio, lookupRatio;
            for (int r = 1; r <= runs; ++r) {
                const Run run = measure(path, random);
                std::printf("%4d %9.3f %9.3f %10.4f %9.3f\n", r, run.direct, run.engine,
                            run.lookup * 1000, run.scan);
                engineRatio.push_back(run.engine / run.direct);
                lookupRatio.push_back(run.scan / run.lookup);
            }
            const double engine = median(engineRatio), lookup = median(lookupRatio);
            std::printf("Medians of %d runs (each ratio taken within one run)\n", runs);
            std::printf("  SELECT * through the engine / direct read    goal <= %5.2f  measured "
                        "%7.2f  %s\n",
                        kEngineGoal, engine, engine <= kEngineGoal ? "met" : "NOT MET");
            std::printf("  scan for one key / lookup along the index    goal >= %5.0f  measured "
                        "%7.0f  %s\n\n",
                        kLookupGoal, lookup, lookup >= kLookupGoal ? "met" : "NOT MET");
        }
        const std::string small = bench::largeAccessFile(TV_BENCH_DIR, "jet4_100000.mdb");
        if (!small.empty())
            compareWithMdbTools(small, runs);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "sql_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
