// Reads an Access table through unixODBC and our driver with bound row arrays, against the same
// rows copied into an SQLite file read the same way, and against MDBTools' mdb-export. The
// three are paired in each run; the medians of several runs per row are printed.
// Then the same table read over and over as one large table (there is no writer to make a large
// Access file): our driver on the Access file, our driver on an SQLite copy that holds the rows
// as many times over, mdb-export and MDBTools' ODBC driver, with the memory each read adds.
//   access_bench [file table]
// Without arguments it reads the largest table of the Access files in tests/jet/files.

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include "access_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRuns = 7;
constexpr int kLargeRuns = 5;
constexpr size_t kLargeRows = 200'000; // the large table's rows, at least
constexpr int kProcessRepeats = 40; // reads by mdb-export and MDBTools' driver per run
constexpr const char *kOurDriver = "Microsoft Access Driver (*.mdb, *.accdb)";
constexpr const char *kMdbToolsDriver = "MDBTools";
constexpr SQLULEN kBlock = 50;
constexpr SQLLEN kWidth = 512; // bytes per bound text value; longer ones are cut, as in a grid

void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char *what)
{
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
        return;
    SQLCHAR state[6] = {}, message[512] = {};
    SQLINTEGER native = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, nullptr);
    throw std::runtime_error(std::string(what) + ": " + reinterpret_cast<char *>(message));
}

struct Connection {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    explicit Connection(const std::string &file, const char *driver = kOurDriver)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        const std::string text = std::string("DRIVER={") + driver + "};DBQ=" + file;
        check(SQLDriverConnect(dbc, nullptr, (SQLCHAR *)text.c_str(), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, dbc, "connect");
    }
    ~Connection()
    {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

// The process's resident memory in KB.
long residentKb()
{
    long pages = 0, resident = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The resident memory seen while rows are fetched: at the first look, once the buffers are
// set up and the first rows are in, and the most seen after that.
struct Memory {
    long firstKb = -1;
    long peakKb = 0;
    void look()
    {
        const long now = residentKb();
        if (firstKb < 0)
            firstKb = now;
        peakKb = std::max(peakKb, now);
    }
    long growthKb() const { return peakKb - firstKb; }
};

// Every row of the table in blocks of `block`, each column bound as text, `repeats` times over
// from one prepared statement; returns the rows read. `memory`, when given, looks at the
// resident memory every 64 blocks and at the end of each read (looking after every block
// would cost more than the rows).
size_t readAll(const Connection &connection, const std::string &table, SQLULEN block = kBlock,
               size_t repeats = 1, Memory *memory = nullptr)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, connection.dbc, &stmt);
    const std::string sql = "SELECT * FROM [" + table + "]";
    check(SQLPrepare(stmt, (SQLCHAR *)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, stmt, "prepare");
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    std::vector<std::vector<char>> data(columns, std::vector<char>(block * kWidth));
    std::vector<std::vector<SQLLEN>> indicators(columns, std::vector<SQLLEN>(block));
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    for (SQLSMALLINT i = 0; i < columns; ++i)
        SQLBindCol(stmt, SQLUSMALLINT(i + 1), SQL_C_CHAR, data[i].data(), kWidth,
                   indicators[i].data());
    size_t rows = 0, blocks = 0;
    for (size_t read = 0; read < repeats; ++read) {
        check(SQLExecute(stmt), SQL_HANDLE_STMT, stmt, "execute");
        SQLRETURN rc;
        while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
            check(rc, SQL_HANDLE_STMT, stmt, "fetch");
            rows += block == 1 ? 1 : fetched; // a driver may leave the count alone for one row
            if (memory && ++blocks % 64 == 0)
                memory->look();
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        if (memory)
            memory->look();
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rows;
}

// Copies the table into a new SQLite file with the declared types the driver reports for it:
// binary values as blobs, the others as text.
void copyToSqlite(const Connection &access, const std::string &table, const std::string &target)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, access.dbc, &stmt);
    check(SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR *)table.c_str(), SQL_NTS, nullptr, 0),
          SQL_HANDLE_STMT, stmt, "columns");
    std::string create = "CREATE TABLE \"" + table + "\" (", marks;
    std::vector<bool> binary;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        char name[256] = {}, type[64] = {};
        SQLINTEGER size = 0;
        SQLSMALLINT digits = 0;
        SQLGetData(stmt, 4, SQL_C_CHAR, name, sizeof name, nullptr);
        SQLGetData(stmt, 6, SQL_C_CHAR, type, sizeof type, nullptr);
        SQLGetData(stmt, 7, SQL_C_SLONG, &size, 0, nullptr);
        SQLGetData(stmt, 9, SQL_C_SSHORT, &digits, 0, nullptr);
        std::string declared = type;
        binary.push_back(declared.find("BINARY") != std::string::npos || declared == "OLEOBJECT");
        if (declared == "TEXT" || declared == "BINARY" || declared == "VARBINARY")
            declared += "(" + std::to_string(size) + ")";
        else if (declared == "NUMERIC")
            declared += "(" + std::to_string(size) + "," + std::to_string(digits) + ")";
        create += std::string(marks.empty() ? "" : ", ") + "\"" + name + "\" " + declared;
        marks += marks.empty() ? "?" : ", ?";
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    create += ")";

    sqlite3 *db = nullptr;
    unlink(target.c_str());
    sqlite3_open(target.c_str(), &db);
    sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    const std::string sql = "INSERT INTO \"" + table + "\" VALUES (" + marks + ")";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    SQLAllocHandle(SQL_HANDLE_STMT, access.dbc, &stmt);
    const std::string select = "SELECT * FROM [" + table + "]";
    check(SQLExecDirect(stmt, (SQLCHAR *)select.c_str(), SQL_NTS), SQL_HANDLE_STMT, stmt, "copy");
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        for (SQLSMALLINT i = 1; i <= columns; ++i) {
            std::vector<char> value(1 << 16);
            SQLLEN length = 0;
            const bool blob = binary.at(size_t(i - 1));
            SQLGetData(stmt, SQLUSMALLINT(i), blob ? SQL_C_BINARY : SQL_C_CHAR, value.data(),
                       SQLLEN(value.size()), &length);
            if (length == SQL_NULL_DATA)
                sqlite3_bind_null(insert, i);
            else if (blob)
                sqlite3_bind_blob(insert, i, value.data(), int(length), SQLITE_TRANSIENT);
            else
                sqlite3_bind_text(insert, i, value.data(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Makes `target` a copy of the SQLite file `source` whose table holds its rows `times` over.
void repeatRows(const std::string &source, const std::string &target, const std::string &table,
                size_t times)
{
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    sqlite3 *db = nullptr;
    sqlite3_open(target.c_str(), &db);
    const std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                            "WHERE i < ?) INSERT INTO \""
        + table + "\" SELECT \"" + table + "\".* FROM \"" + table + "\", n";
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_bind_int64(insert, 1, sqlite3_int64(times - 1));
    const int rc = sqlite3_step(insert);
    sqlite3_finalize(insert);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_close(db);
}

template <typename Work> double seconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The table as a large one: read `repeats` times over from one prepared statement by our
// driver on the Access file, once from an SQLite copy that holds it as many times, and a
// number of times by mdb-export (its process start is part of its figure) and by MDBTools'
// ODBC driver from one prepared statement.
void largeTable(const std::string &file, const std::string &table, const Connection &access,
                const std::string &copy, size_t rows)
{
    const size_t repeats = (kLargeRows + rows - 1) / rows;
    const size_t total = rows * repeats;
    const std::string bigCopy = std::string(TV_BENCH_DIR) + "/access_bench_large.db";
    repeatRows(copy, bigCopy, table, repeats);
    const Connection big(bigCopy);
    if (readAll(big, table) != total)
        throw std::runtime_error("the large SQLite copy does not hold the rows over");
    // MDBTools' driver may not fill row arrays; it is read row by row when it does not.
    const Connection mdbtools(file, kMdbToolsDriver);
    SQLULEN mdbBlock = kBlock;
    if (readAll(mdbtools, table, mdbBlock) != rows)
        mdbBlock = 1;
    if (readAll(mdbtools, table, mdbBlock) != rows)
        throw std::runtime_error("MDBTools' driver does not read the table's rows");

    std::vector<double> jet, lite, mdb, odbc;
    long jetGrowth = 0, liteGrowth = 0;
    for (int run = 0; run < kLargeRuns; ++run) {
        Memory jetMemory, liteMemory;
        jet.push_back(seconds([&] { readAll(access, table, kBlock, repeats, &jetMemory); })
                      / double(total));
        jetGrowth = std::max(jetGrowth, jetMemory.growthKb());
        lite.push_back(seconds([&] { readAll(big, table, kBlock, 1, &liteMemory); })
                       / double(total));
        liteGrowth = std::max(liteGrowth, liteMemory.growthKb());
        mdb.push_back(seconds([&] {
                          for (int i = 0; i < kProcessRepeats; ++i)
                              accessbench::runMdbExport(file, table);
                      })
                      / double(rows * kProcessRepeats));
        odbc.push_back(seconds([&] { readAll(mdbtools, table, mdbBlock, kProcessRepeats); })
                       / double(rows * kProcessRepeats));
    }
    const double j = median(jet), s = median(lite), m = median(mdb), o = median(odbc);
    std::printf("\nThe same table as a large one: %zu rows (%zu reads of it), medians of %d paired "
                "runs\n",
                total, repeats, kLargeRuns);
    std::printf("  our driver, Access file:  %8.3f us/row   RSS growth while fetching %ld KB "
                "(goal: flat)\n",
                j * 1e6, jetGrowth);
    std::printf("  our driver, SQLite copy:  %8.3f us/row   RSS growth while fetching %ld KB; "
                "Access/SQLite %.2fx (goal <= 1.5x)\n",
                s * 1e6, liteGrowth, j / s);
    std::printf("  mdb-export (%d runs):     %8.3f us/row   mdb-export/ours %.1fx (goal >= 4x)\n",
                kProcessRepeats, m * 1e6, m / j);
    std::printf("  MDBTools' ODBC driver:    %8.3f us/row   MDBTools/ours %.1fx (goal >= 4x), "
                "rowsets of %lu\n",
                o * 1e6, o / j, static_cast<unsigned long>(mdbBlock));
}

} // namespace

int main(int argc, char **argv)
{
    setenv("ODBCSYSINI", TV_ODBC_DIR, 1);
    const std::string file = argc >= 3 ? argv[1] : TV_ACCESS_FILES "/testIndexCodesV1997.mdb";
    const std::string table = argc >= 3 ? argv[2] : "Table1";
    const std::string copy = std::string(TV_BENCH_DIR) + "/access_bench_copy.db";
    try {
        const Connection access(file);
        copyToSqlite(access, table, copy);
        const Connection sqlite(copy);
        const size_t rows = readAll(access, table);
        if (rows == 0 || readAll(sqlite, table) != rows)
            throw std::runtime_error("the SQLite copy does not hold the same rows");
        std::vector<double> jet, lite, mdb;
        for (int run = 0; run < kRuns; ++run) {
            jet.push_back(accessbench::perRow([&] { readAll(access, table); }, rows));
            lite.push_back(accessbench::perRow([&] { readAll(sqlite, table); }, rows));
            mdb.push_back(
                accessbench::perRow([&] { accessbench::runMdbExport(file, table); }, rows));
        }
        const double j = median(jet), s = median(lite), m = median(mdb);
        std::printf("%s, table %s: %zu rows, medians of %d paired runs\n", file.c_str(),
                    table.c_str(), rows, kRuns);
        std::printf("  our driver, Access file:  %8.3f us/row\n", j * 1e6);
        std::printf(
            "  our driver, SQLite copy:  %8.3f us/row   Access/SQLite %.2fx (goal <= 1.5x)\n",
            s * 1e6, j / s);
        std::printf(
            "  mdb-export:               %8.3f us/row   mdb-export/ours %.1fx (goal >= 4x)\n",
            m * 1e6, m / j);
        largeTable(file, table, access, copy, rows);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "access_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
