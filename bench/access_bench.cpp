// Reads Access tables through unixODBC and our driver, against the same rows in an SQLite file
// read through the same driver, and against MDBTools' mdb-export and ODBC driver.
//
//   access_bench [--runs N] [FILE TABLE]...
//
// Without tables it reads table `test` of the large Jet 4 and ACE files (1,000,000 rows of a
// long, text, currency, date and memo), unpacked into the benchmark folder. A table of fewer
// than 200,000 rows is read over and over from one prepared statement, against an SQLite copy
// that holds its rows as many times over. Each run reads each way in a fresh process: our
// driver on the Access file and on the SQLite copy, with every column bound in its own C type
// (SQL_C_SLONG, SQL_C_NUMERIC, SQL_C_TYPE_TIMESTAMP, ...) and with every column bound as text;
// then mdb-export and MDBTools' driver on the Access file. Every way tallies what it read: our
// four reads must agree on every value, the MDBTools readers (whose text forms are their own)
// on the rows. The report gives the medians per row, each ratio taken within one run.

#include "bench_files.h"
#include "child_process.h"
#include "median.h"
#include "odbc_session.h"
#include "table_reads.h"

#include "access_timing.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::median;

using bench::Binding;
using bench::ReadResult;

constexpr long long kLargeRows = 200'000; // a table is read over until it gives this many rows
constexpr double kOwnTypesGoal = 1.1; // Access against SQLite, own C types
constexpr double kTextGoal = 1.1; // the same, every column as text
constexpr double kOthersGoal = 4; // MDBTools' readers against ours
// A stamp in the copy's name: a copy made by an older version of this program is made again.
constexpr int kCopyVersion = 2;

void sqliteExec(sqlite3 *db, const std::string &sql)
{
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
}

// The declared type of each column, as our driver's catalogue names it for an SQLite file.
std::vector<std::string> declaredTypes(const bench::OdbcSession &access, const std::string &table)
{
    SQLHSTMT stmt = access.stmt();
    access.check(
        SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR *)table.c_str(), SQL_NTS, nullptr, 0),
        "SQLColumns");
    std::vector<std::string> columns;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        char name[256] = {}, type[64] = {};
        SQLINTEGER size = 0;
        SQLSMALLINT digits = 0;
        SQLGetData(stmt, 4, SQL_C_CHAR, name, sizeof name, nullptr);
        SQLGetData(stmt, 6, SQL_C_CHAR, type, sizeof type, nullptr);
        SQLGetData(stmt, 7, SQL_C_SLONG, &size, 0, nullptr);
        SQLGetData(stmt, 9, SQL_C_SSHORT, &digits, 0, nullptr);
        std::string declared = type;
        if (declared == "TEXT" || declared == "BINARY" || declared == "VARBINARY")
            declared += "(" + std::to_string(size) + ")";
        else if (declared == "NUMERIC")
            declared += "(" + std::to_string(size) + "," + std::to_string(digits) + ")";
        columns.push_back("\"" + std::string(name) + "\" " + declared);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    return columns;
}

// Copies the table through our driver into a new SQLite file with the declared types the
// driver reports: every value as the driver's text (binary ones as bytes), which SQLite then
// keeps by the column's affinity, as in any SQLite file of those types. The rows go in `times`
// over.
void copyToSqlite(const std::string &file, const std::string &table, const std::string &target,
                  long long times)
{
    const bench::TableTally described = bench::describeTable(file, table);
    const bench::OdbcSession access(file);
    const std::vector<std::string> columns = declaredTypes(access, table);
    if (int(columns.size()) != described.columns)
        throw std::runtime_error("the catalogue and the result disagree on the columns");
    std::string create = "CREATE TABLE \"" + table + "\" (", marks;
    for (size_t c = 0; c < columns.size(); ++c) {
        create += (c ? ", " : "") + columns[c];
        marks += c ? ", ?" : "?";
    }
    create += ")";

    sqlite3 *db = nullptr;
    std::filesystem::remove(target);
    if (sqlite3_open(target.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot create " + target);
    try {
        sqliteExec(db, "PRAGMA journal_mode = OFF");
        sqliteExec(db, create);
        sqliteExec(db, "BEGIN");
        sqlite3_stmt *insert = nullptr;
        const std::string sql = "INSERT INTO \"" + table + "\" VALUES (" + marks + ")";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        const std::string select = "SELECT * FROM [" + table + "]";
        SQLHSTMT stmt = access.stmt();
        access.check(SQLExecDirect(stmt, (SQLCHAR *)select.c_str(), SQL_NTS), "SQLExecDirect");
        std::vector<char> value(1 << 20);
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            for (int c = 0; c < described.columns; ++c) {
                const bench::ValueKind kind = described.kinds[c].kind;
                const bool blob
                    = kind == bench::ValueKind::Binary || kind == bench::ValueKind::LongBinary;
                SQLLEN length = 0;
                access.check(SQLGetData(stmt, SQLUSMALLINT(c + 1), blob ? SQL_C_BINARY : SQL_C_CHAR,
                                        value.data(), SQLLEN(value.size()), &length),
                             "SQLGetData");
                if (length == SQL_NULL_DATA)
                    sqlite3_bind_null(insert, c + 1);
                else if (blob)
                    sqlite3_bind_blob(insert, c + 1, value.data(), int(length), SQLITE_TRANSIENT);
                else
                    sqlite3_bind_text(insert, c + 1, value.data(), int(length), SQLITE_TRANSIENT);
            }
            if (sqlite3_step(insert) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(db));
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        if (times > 1) {
            sqliteExec(db,
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                           + std::to_string(times - 1) + ") INSERT INTO \"" + table + "\" SELECT \""
                           + table + "\".* FROM \"" + table + "\", n");
        }
        sqliteExec(db, "COMMIT");
    } catch (...) {
        sqlite3_close(db);
        std::filesystem::remove(target);
        throw;
    }
    sqlite3_close(db);
}

// The SQLite copy of the table, made unless a copy of this version for the file's present size
// and time is there already.
std::string sqliteCopy(const std::string &file, const std::string &table, long long times)
{
    namespace fs = std::filesystem;
    const auto stamp = fs::last_write_time(file).time_since_epoch().count();
    const std::string name = "access_copy_" + fs::path(file).filename().string() + "_" + table + "_"
        + std::to_string(fs::file_size(file)) + "_" + std::to_string(stamp) + "_x"
        + std::to_string(times) + "_v" + std::to_string(kCopyVersion) + ".db";
    const std::string target = (fs::path(TV_BENCH_DIR) / name).string();
    if (!fs::exists(target)) {
        const std::string temporary = target + ".part";
        copyToSqlite(file, table, temporary, times);
        fs::rename(temporary, target);
    }
    return target;
}

std::string readError(const char *what, const ReadResult &result)
{
    return result.error[0] ? std::string(what) + ": " + result.error : std::string();
}

// The ways of one run; every one in a fresh process.
struct Run {
    ReadResult access, copy, accessText, copyText, mdbTools;
    double mdbExportSeconds = 0;
    long long mdbExportRows = 0;
};

bool measureTable(const std::string &file, const std::string &table, int runs)
{
    const ReadResult first = bench::inChildProcess<ReadResult>(
        [&] { return bench::readWithDriver(file, table, Binding::Natural); });
    if (first.error[0])
        throw std::runtime_error(first.error);
    const long long rows = first.tally.rows;
    if (rows == 0)
        throw std::runtime_error("the table has no rows");
    const int repeats = int((kLargeRows + rows - 1) / rows);
    const long long total = rows * repeats;
    const std::string copy = sqliteCopy(file, table, repeats);
    bench::warmPageCache(file);
    bench::warmPageCache(copy);
    // MDBTools' driver may leave the count of a row array unset; it is then read row by row.
    const ReadResult probe = bench::inChildProcess<ReadResult>([&] {
        return bench::readWithDriver(file, table, Binding::RawText, 1, bench::kMdbToolsDriver);
    });
    const unsigned mdbBlock = probe.tally.rows == rows ? 50 : 1;

    std::printf("%s, table %s: %lld rows, read %d times over (%lld rows a read), %d runs\n",
                file.c_str(), table.c_str(), rows, repeats, total, runs);
    std::printf("%4s %12s %12s %12s %12s %12s %12s   (us per row)\n", "run", "Access", "SQLite",
                "Access text", "SQLite text", "mdb-export", "MDBTools");
    std::vector<double> own, text, export_, tools, growth;
    bool agreed = true;
    for (int r = 1; r <= runs; ++r) {
        Run run;
        const auto read = [&](const std::string &path, Binding binding, int times,
                              const char *driver = nullptr, unsigned block = 50) {
            return bench::inChildProcess<ReadResult>(
                [&] { return bench::readWithDriver(path, table, binding, times, driver, block); });
        };
        run.access = read(file, Binding::Natural, repeats);
        run.copy = read(copy, Binding::Natural, 1);
        run.accessText = read(file, Binding::Text, repeats);
        run.copyText = read(copy, Binding::Text, 1);
        const bench::Stopwatch clock;
        run.mdbExportRows = accessbench::runMdbExport(file, table);
        run.mdbExportSeconds = clock.seconds();
        run.mdbTools = read(file, Binding::RawText, 1, bench::kMdbToolsDriver, mdbBlock);

        std::string errors;
        for (const std::string &error :
             {readError("Access", run.access), readError("SQLite copy", run.copy),
              readError("Access as text", run.accessText),
              readError("SQLite copy as text", run.copyText),
              readError("MDBTools' driver", run.mdbTools)})
            errors += error.empty() ? "" : "  " + error + "\n";
        if (!errors.empty()) {
            std::fprintf(stderr, "run %d failed:\n%s", r, errors.c_str());
            agreed = false;
            continue;
        }
        const bool same = bench::sameTotals(run.access.tally, run.copy.tally)
            && bench::sameTotals(run.access.tally, run.accessText.tally)
            && bench::sameTotals(run.access.tally, run.copyText.tally)
            && run.access.tally.rows == total && run.mdbExportRows == rows
            && run.mdbTools.tally.rows == rows;
        if (!same) {
            std::fprintf(stderr, "run %d: the reads disagree (mdb-export %lld rows)\n", r,
                         run.mdbExportRows);
            bench::printTally("Access", run.access.tally);
            bench::printTally("SQLite copy", run.copy.tally);
            bench::printTally("Access as text", run.accessText.tally);
            bench::printTally("SQLite copy as text", run.copyText.tally);
            std::printf("  MDBTools' driver: %lld rows\n", run.mdbTools.tally.rows);
            agreed = false;
            continue;
        }
        const auto perRow = [](double seconds, long long count) { return seconds * 1e6 / count; };
        const double a = perRow(run.access.seconds, total), s = perRow(run.copy.seconds, total);
        const double at = perRow(run.accessText.seconds, total);
        const double st = perRow(run.copyText.seconds, total);
        const double e = perRow(run.mdbExportSeconds, rows);
        const double m = perRow(run.mdbTools.seconds, rows);
        std::printf("%4d %12.3f %12.3f %12.3f %12.3f %12.3f %12.3f\n", r, a, s, at, st, e, m);
        std::fflush(stdout);
        own.push_back(a / s);
        text.push_back(at / st);
        export_.push_back(e / a);
        tools.push_back(m / a);
        if (run.access.rss100kKb > 0)
            growth.push_back(double(run.access.rssEndKb - run.access.rss100kKb));
    }
    if (own.empty())
        return false;
    const auto goal = [](const char *what, double measured, const char *relation, double target) {
        const bool met = relation[0] == '<' ? measured <= target : measured >= target;
        std::printf("  %-52s goal %s %4.1f  measured %6.2f  %s\n", what, relation, target, measured,
                    met ? "met" : "NOT MET");
    };
    std::printf("Medians of %zu runs (each ratio taken within one run); all four reads of ours "
                "agreed on every value, MDBTools' on the rows\n",
                own.size());
    goal("Access / SQLite copy, every column in its own C type", median(own), "<=", kOwnTypesGoal);
    goal("Access / SQLite copy, every column as text", median(text), "<=", kTextGoal);
    goal("mdb-export / ours (own C types)", median(export_), ">=", kOthersGoal);
    goal("MDBTools' driver / ours (own C types)", median(tools), ">=", kOthersGoal);
    if (!growth.empty())
        std::printf("  resident growth of ours from row 100,000 to the last: %.0f KiB\n\n",
                    median(growth));
    return agreed;
}

} // namespace

int main(int argc, char **argv)
{
    setenv("ODBCSYSINI", TV_ODBC_DIR, 1);
    int runs = 5;
    std::vector<std::pair<std::string, std::string>> tables;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (argument[0] != '-' && i + 1 < argc) {
            tables.emplace_back(argument, argv[i + 1]);
            ++i;
        } else {
            std::fprintf(stderr, "usage: access_bench [--runs N] [FILE TABLE]...\n");
            return 2;
        }
    }
    if (tables.empty()) {
        for (const char *name : {"jet4_1000000.mdb", "ace_1000000.accdb"}) {
            const std::string path = bench::largeAccessFile(TV_BENCH_DIR, name);
            if (path.empty())
                return 1;
            tables.emplace_back(path, "test");
        }
    }
    bool agreed = true;
    for (const auto &[file, table] : tables) {
        try {
            agreed = measureTable(file, table, runs) && agreed;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "access_bench: %s, table %s: %s\n", file.c_str(), table.c_str(),
                         error.what());
            return 1;
        }
    }
    return agreed ? 0 : 1;
}
