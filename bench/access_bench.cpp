// Reads an Access table through unixODBC and our driver with bound row arrays, against the same
// rows copied into an SQLite file read the same way, and against MDBTools' mdb-export. The
// three are paired in each run; the medians of several runs per row are printed.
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
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRuns = 7;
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
    explicit Connection(const std::string &file)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        const std::string text = "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=" + file;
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

// Every row of the table in blocks of 50, each column bound as text; returns the rows read.
size_t readAll(const Connection &connection, const std::string &table)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, connection.dbc, &stmt);
    const std::string sql = "SELECT * FROM [" + table + "]";
    check(SQLExecDirect(stmt, (SQLCHAR *)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, stmt, "execute");
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    std::vector<std::vector<char>> data(columns, std::vector<char>(kBlock * kWidth));
    std::vector<std::vector<SQLLEN>> indicators(columns, std::vector<SQLLEN>(kBlock));
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    for (SQLSMALLINT i = 0; i < columns; ++i)
        SQLBindCol(stmt, SQLUSMALLINT(i + 1), SQL_C_CHAR, data[i].data(), kWidth,
                   indicators[i].data());
    size_t rows = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
        check(rc, SQL_HANDLE_STMT, stmt, "fetch");
        rows += fetched;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rows;
}

// Copies the table into a new SQLite file with the declared types the driver reports for it.
void copyToSqlite(const Connection &access, const std::string &table, const std::string &target)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, access.dbc, &stmt);
    check(SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR *)table.c_str(), SQL_NTS, nullptr, 0),
          SQL_HANDLE_STMT, stmt, "columns");
    std::string create = "CREATE TABLE \"" + table + "\" (", marks;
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
            SQLGetData(stmt, SQLUSMALLINT(i), SQL_C_CHAR, value.data(), SQLLEN(value.size()),
                       &length);
            if (length == SQL_NULL_DATA)
                sqlite3_bind_null(insert, i);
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    setenv("ODBCSYSINI", TV_ODBC_DIR, 0);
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
    } catch (const std::exception &error) {
        std::fprintf(stderr, "access_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
