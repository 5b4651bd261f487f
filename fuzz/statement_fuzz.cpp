// The driver's statement path on arbitrary SQL text: connect, prepare, execute, describe every
// column and fetch the rows in each C type, through the driver's own entry points (linked in,
// no driver manager), on a fresh copy of a small database each time. Nothing may crash, leak
// or leave the connection unable to close.

#include "connection.h"
#include "sqlite/sqlite_backend.h"
#include "sqlite/sqlite_session.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <sqlucode.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const char *const kSchema
    = "CREATE TABLE test (id COUNTER PRIMARY KEY, name TEXT(10), amount CURRENCY, born DATETIME,"
      " flag YESNO, tiny BYTE, data OLEOBJECT, note MEMO, g GUID, r DOUBLE, d DATE, t TIME);"
      "INSERT INTO test VALUES (1, 'one', 12.5, '2024-03-05 11:58:59', 1, 255, x'00ff', 'memo',"
      " '{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}', -1.5e-10, '2024-03-05', '23:59:59');"
      "INSERT INTO test VALUES (2, CAST(x'41ff42' AS TEXT), 0.1, '1899-12-30', 7, -3, NULL,"
      " NULL, 'not a guid', 1e308, 'bad date', '25:61:61');"
      "INSERT INTO test VALUES (3, 'a much longer text than ten', 922337203685477.5807, 3.5,"
      " 'x', 3.5, 'text', x'41', 'g', 'r', 1, 2);";

// Where each run's copy of the database lives, and the bytes it starts from.
struct Fixture {
    std::filesystem::path folder;
    std::filesystem::path file;
    std::string bytes;
};

const Fixture &fixture()
{
    static const Fixture made = [] {
        Fixture f;
        // Memory-backed when the system has it: every run writes the file afresh.
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
            ? std::filesystem::path("/dev/shm")
            : std::filesystem::temp_directory_path();
        std::string pattern = base / "stmtfuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        f.folder = pattern;
        f.file = f.folder / "test.db";
        sqlite3 *db = nullptr;
        if (sqlite3_open(f.file.c_str(), &db) != SQLITE_OK
            || sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_close(db);
        std::ifstream in(f.file, std::ios::binary);
        f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::atexit([] { std::filesystem::remove_all(fixture().folder); });
        return f;
    }();
    return made;
}

void freshDatabase()
{
    const Fixture &f = fixture();
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        std::filesystem::remove(f.file.string() + suffix);
    std::ofstream(f.file, std::ios::binary | std::ios::trunc) << f.bytes;
}

// Statements that could reach files other than the run's own copy are left out.
bool reachesOtherFiles(const std::string &sql)
{
    std::string lower(sql);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("attach") != std::string::npos || lower.find("vacuum") != std::string::npos;
}

// Ends a statement that runs too long, such as an endless recursive query.
int stopLongRuns(void *steps)
{
    return ++*static_cast<int *>(steps) > 2000;
}

void readDiagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    for (SQLSMALLINT record = 1; record < 10; ++record) {
        SQLCHAR state[6];
        SQLCHAR message[64];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, record, state, &native, message,
                                         sizeof message, &length)))
            return;
    }
}

const SQLSMALLINT kCTypes[]
    = {SQL_C_CHAR,   SQL_C_WCHAR,     SQL_C_BINARY,    SQL_C_SLONG,    SQL_C_SBIGINT,
       SQL_C_DOUBLE, SQL_C_FLOAT,     SQL_C_BIT,       SQL_C_UTINYINT, SQL_C_NUMERIC,
       SQL_C_GUID,   SQL_C_TYPE_DATE, SQL_C_TYPE_TIME, SQL_C_DEFAULT,  SQL_C_TIMESTAMP};

// Reads every column of the current row, in a C type picked by `pick`, character data in small
// parts.
void readRow(SQLHSTMT stmt, SQLSMALLINT columns, unsigned pick)
{
    for (SQLSMALLINT column = 1; column <= columns; ++column) {
        const SQLSMALLINT cType
            = kCTypes[(pick + static_cast<unsigned>(column)) % std::size(kCTypes)];
        alignas(8) char buffer[48];
        const SQLLEN length = cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY
            ? static_cast<SQLLEN>(pick % 7)
            : static_cast<SQLLEN>(sizeof buffer);
        for (int part = 0; part < 64; ++part) {
            SQLLEN indicator = 0;
            const SQLRETURN rc = SQLGetData(stmt, static_cast<SQLUSMALLINT>(column), cType, buffer,
                                            length, &indicator);
            if (rc == SQL_ERROR)
                readDiagnostics(SQL_HANDLE_STMT, stmt);
            if (rc != SQL_SUCCESS_WITH_INFO)
                break;
        }
    }
}

void runStatement(SQLHDBC dbc, const std::string &sql, unsigned pick)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS)
        std::abort();
    if (pick & 0x40)
        SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(2), 0);
    auto *text = reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.data()));
    SQLRETURN rc = SQLPrepare(stmt, text, static_cast<SQLINTEGER>(sql.size()));
    if (SQL_SUCCEEDED(rc))
        rc = SQLExecute(stmt);
    if (!SQL_SUCCEEDED(rc))
        readDiagnostics(SQL_HANDLE_STMT, stmt);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    for (SQLSMALLINT column = 1; column <= columns; ++column) {
        SQLCHAR name[32];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(column), name, sizeof name, &nameLength,
                       &type, &size, &digits, &nullable);
        char attribute[16];
        SQLLEN number = 0;
        for (SQLUSMALLINT field : {SQL_DESC_TYPE_NAME, SQL_DESC_LITERAL_PREFIX, SQL_DESC_SEARCHABLE,
                                   SQL_DESC_OCTET_LENGTH, SQL_DESC_PRECISION})
            SQLColAttribute(stmt, static_cast<SQLUSMALLINT>(column), field, attribute,
                            sizeof attribute, nullptr, &number);
    }
    SQLLEN rows = 0;
    SQLRowCount(stmt, &rows);
    for (int row = 0; columns > 0 && row < 20; ++row) {
        rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA || rc == SQL_ERROR)
            break;
        readRow(stmt, columns, pick + static_cast<unsigned>(row));
    }
    if (SQLFreeStmt(stmt, SQL_DROP) != SQL_SUCCESS)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned pick = data[0];
    const std::string sql(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (reachesOtherFiles(sql))
        return 0;
    freshDatabase();

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS
        || SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS)
        std::abort();
    std::string in = "DRIVER={LiteAccess};DBQ=" + fixture().file.string() + ";ExtendedAnsiSQL=1";
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(in.data()),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
        std::abort();

    // Bounds for what a statement may take: memory for one value, and time.
    auto &backend = static_cast<liteaccess::Connection *>(dbc)->backend();
    sqlite3 *db = static_cast<liteaccess::SqliteBackend &>(backend).session().db();
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    int steps = 0;
    sqlite3_progress_handler(db, 1000, stopLongRuns, &steps);

    if (pick & 0x80)
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    runStatement(dbc, sql, pick);
    // A second statement on the same connection after whatever the first one left behind.
    runStatement(dbc, "SELECT * FROM test", pick >> 1);

    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    if (SQLDisconnect(dbc) != SQL_SUCCESS) {
        // A transaction begun by the statement's own BEGIN is still open: end it, then close.
        runStatement(dbc, "ROLLBACK", 0);
        if (SQLDisconnect(dbc) != SQL_SUCCESS)
            std::abort();
    }
    if (SQLFreeHandle(SQL_HANDLE_DBC, dbc) != SQL_SUCCESS
        || SQLFreeHandle(SQL_HANDLE_ENV, env) != SQL_SUCCESS)
        std::abort();
    return 0;
}
