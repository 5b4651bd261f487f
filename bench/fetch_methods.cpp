/*
 * Reads table `test` in three ways, adding up the same totals in each, so that both their speed
 * and their data can be compared. runFetch samples the resident size, hands one FetchResult to the
 * chosen reader and turns an exception into error text in that result. Each reader connects before
 * its clock starts, then runs the query to the last row, updating the tally before it calls
 * noteMilestone. The elapsed time and final resident size are taken while the connection is still
 * open.
 */
#include "fetch_methods.h"

#include "bench_database.h"
#include "odbc_session.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace bench {
namespace {

// The readers address columns by position, so they rely on the table's order: id, customer, city,
// amount, created.
constexpr const char *kQuery = "SELECT * FROM test";
constexpr long long kMilestoneRows = 100'000;

// Samples the resident size once, when the row count first reaches the milestone.
void noteMilestone(FetchResult &result)
{
    // Zero stands for "not sampled yet". Bound arrays arrive here once per rowset, and 2,000 full
    // rowsets of 50 land exactly on 100,000. A shorter table leaves the field at zero.
    if (result.rss100kKb == 0 && result.tally.rows >= kMilestoneRows)
        result.rss100kKb = residentKb();
}

// The year at the start of an ISO date text, or 0.
int leadingYear(const char *text, size_t length)
{
    if (length < 4)
        return 0;
    // The first four characters must be digits: "2021-03-04" goes through 2, 20 and 202 to 2021.
    int year = 0;
    for (size_t i = 0; i < 4; ++i)
        year = year * 10 + (text[i] - '0');
    return year;
}

// Width of a text cell: 50 characters of up to 4 UTF-8 bytes each, and the terminator.
constexpr SQLLEN kTextWidth = 256;

// (a) Rowsets of 50 into column-wise arrays, each column bound in its natural C type.
void fetchBoundArrays(const std::string &path, FetchResult &result)
{
    // Sizes the arrays and also sets SQL_ATTR_ROW_ARRAY_SIZE below. The two must agree, because
    // the driver fills up to that many elements of each array.
    constexpr SQLULEN kBlock = 50;
    // The driver keeps pointers to these buffers. They are declared before the session so that
    // they outlive the statement bound to them.
    SQLINTEGER ids[kBlock];
    char customers[kBlock][kTextWidth];
    char cities[kBlock][kTextWidth];
    double amounts[kBlock];
    SQL_TIMESTAMP_STRUCT created[kBlock];
    // Column first, then row: column-wise binding needs the indicators of one column to lie next
    // to each other.
    SQLLEN lengths[kColumns][kBlock];
    SQLUSMALLINT status[kBlock];
    SQLULEN fetched = 0;

    OdbcSession session(path);
    SQLHSTMT stmt = session.stmt();
    session.check(
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, attributeValue(SQL_BIND_BY_COLUMN), 0),
        "SQLSetStmtAttr(SQL_ATTR_ROW_BIND_TYPE)");
    session.check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, attributeValue(kBlock), 0),
                  "SQLSetStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE)");
    session.check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0),
                  "SQLSetStmtAttr(SQL_ATTR_ROWS_FETCHED_PTR)");
    session.check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0),
                  "SQLSetStmtAttr(SQL_ATTR_ROW_STATUS_PTR)");
    session.check(SQLBindCol(stmt, 1, SQL_C_SLONG, ids, sizeof ids[0], lengths[0]), "SQLBindCol");
    // For character data the buffer length is also the step from one row's cell to the next, so it
    // must equal the arrays' inner dimension.
    session.check(SQLBindCol(stmt, 2, SQL_C_CHAR, customers, kTextWidth, lengths[1]), "SQLBindCol");
    session.check(SQLBindCol(stmt, 3, SQL_C_CHAR, cities, kTextWidth, lengths[2]), "SQLBindCol");
    session.check(SQLBindCol(stmt, 4, SQL_C_DOUBLE, amounts, sizeof amounts[0], lengths[3]),
                  "SQLBindCol");
    session.check(SQLBindCol(stmt, 5, SQL_C_TYPE_TIMESTAMP, created, sizeof created[0], lengths[4]),
                  "SQLBindCol");

    FetchTally &tally = result.tally;
    const Stopwatch clock;
    session.check(
        SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(kQuery)), SQL_NTS),
        "SQLExecDirect");
    for (;;) {
        const SQLRETURN rc = SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0);
        if (rc == SQL_NO_DATA)
            break;
        session.check(rc, "SQLFetchScroll");
        // A warning could mean a value was cut to fit its cell, so it ends the read instead of
        // going into the totals.
        if (rc == SQL_SUCCESS_WITH_INFO)
            throw std::runtime_error("SQLFetchScroll warned: "
                                     + diagnostics(SQL_HANDLE_STMT, stmt));
        // The last rowset may be short: 120 rows come as 50, 50 and 20, and the slots after the
        // 20th still hold earlier rows.
        for (SQLULEN row = 0; row < fetched; ++row) {
            if (status[row] != SQL_ROW_SUCCESS)
                throw std::runtime_error("a row came back with status "
                                         + std::to_string(status[row]));
            for (const auto &column : lengths)
                tally.nulls += column[row] == SQL_NULL_DATA;
            // For a NULL only the indicator is set, and the value slot may hold a number from an
            // earlier rowset.
            if (lengths[0][row] != SQL_NULL_DATA)
                tally.idSum += ids[row];
            // The length is in bytes without the terminator, which makes it comparable with
            // sqlite3_column_bytes in tallySqliteRow.
            if (lengths[1][row] != SQL_NULL_DATA)
                tally.textBytes += lengths[1][row];
            if (lengths[2][row] != SQL_NULL_DATA)
                tally.textBytes += lengths[2][row];
            if (lengths[3][row] != SQL_NULL_DATA)
                tally.amountSum += amounts[row];
            if (lengths[4][row] != SQL_NULL_DATA)
                tally.yearSum += created[row].year;
        }
        tally.rows += static_cast<long long>(fetched);
        noteMilestone(result);
    }
    result.seconds = clock.seconds();
    result.rssEndKb = residentKb();
}

// (b) One row at a time, every column read with SQLGetData as text.
void fetchGetData(const std::string &path, FetchResult &result)
{
    OdbcSession session(path);
    SQLHSTMT stmt = session.stmt();
    char text[kTextWidth];
    SQLLEN length = 0;

    FetchTally &tally = result.tally;
    const Stopwatch clock;
    session.check(
        SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(kQuery)), SQL_NTS),
        "SQLExecDirect");
    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        session.check(rc, "SQLFetch");
        for (SQLUSMALLINT column = 1; column <= kColumns; ++column) {
            // One buffer serves every column, so each value has to be tallied before the next call
            // overwrites it.
            const SQLRETURN got = SQLGetData(stmt, column, SQL_C_CHAR, text, sizeof text, &length);
            session.check(got, "SQLGetData");
            if (got == SQL_SUCCESS_WITH_INFO)
                throw std::runtime_error("SQLGetData warned: "
                                         + diagnostics(SQL_HANDLE_STMT, stmt));
            if (length == SQL_NULL_DATA) {
                ++tally.nulls;
                // Skips the switch, since the buffer holds no text for this column.
                continue;
            }
            switch (column) {
            case 1:
                tally.idSum += std::strtoll(text, nullptr, 10);
                break;
            case 2:
            case 3:
                tally.textBytes += length;
                break;
            case 4:
                tally.amountSum += std::strtod(text, nullptr);
                break;
            // With kColumns at 5, this is the created column.
            default:
                tally.yearSum += leadingYear(text, static_cast<size_t>(length));
                break;
            }
        }
        ++tally.rows;
        noteMilestone(result);
    }
    result.seconds = clock.seconds();
    result.rssEndKb = residentKb();
}

// Adds one row of `test` to the tally, each column read with the sqlite3_column_* call that
// matches its stored type.
void tallySqliteRow(sqlite3_stmt *stmt, FetchTally &tally)
{
    // Columns count from 0 here and from 1 in ODBC. The type is asked for before the value is
    // read, because a conversion can leave sqlite3_column_type undefined.
    if (sqlite3_column_type(stmt, 0) == SQLITE_NULL)
        ++tally.nulls;
    else
        tally.idSum += sqlite3_column_int64(stmt, 0);
    for (int column = 1; column <= 2; ++column) {
        if (sqlite3_column_type(stmt, column) == SQLITE_NULL) {
            ++tally.nulls;
            continue;
        }
        // Called for its effect: it puts the value in UTF-8 form, whose size the next call then
        // returns.
        sqlite3_column_text(stmt, column);
        tally.textBytes += sqlite3_column_bytes(stmt, column);
    }
    if (sqlite3_column_type(stmt, 3) == SQLITE_NULL)
        ++tally.nulls;
    else
        tally.amountSum += sqlite3_column_double(stmt, 3);
    if (sqlite3_column_type(stmt, 4) == SQLITE_NULL) {
        ++tally.nulls;
    } else {
        const auto *date = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 4));
        tally.yearSum += leadingYear(date, static_cast<size_t>(sqlite3_column_bytes(stmt, 4)));
    }
    ++tally.rows;
}

// (c) SQLite's own API: one sqlite3_step per row.
void fetchSqlite(const std::string &path, FetchResult &result)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        // A failed open can still leave a handle that must be closed. The message is copied first
        // because it belongs to that handle, and closing a null handle does nothing.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path + ": " + message);
    }
    sqlite3_stmt *stmt = nullptr;
    // Preparing the query is timed too, as SQLExecDirect includes it in the ODBC readers.
    const Stopwatch clock;
    int rc = sqlite3_prepare_v2(db, kQuery, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        // rc ends up holding either the prepare error or the last step's result, so the single
        // test for SQLITE_DONE below covers both.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            tallySqliteRow(stmt, result.tally);
            noteMilestone(result);
        }
    }
    result.seconds = clock.seconds();
    result.rssEndKb = residentKb();
    // Copied before finalize and close, which may change or free the text. The throw waits until
    // both are done so that neither handle leaks.
    const std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (rc != SQLITE_DONE)
        throw std::runtime_error("reading with sqlite3_step failed: " + message);
}

} // namespace

// The report cuts out the first three characters, such as "(a)", as a short name, so every label
// has to begin with its letter in brackets.
const char *methodLabel(FetchMethod method)
{
    switch (method) {
    case FetchMethod::OdbcBoundArrays:
        return "(a) ODBC, bound column arrays of 50";
    case FetchMethod::OdbcGetData:
        return "(b) ODBC, SQLFetch + SQLGetData as text";
    case FetchMethod::SqliteApi:
        return "(c) SQLite C API, sqlite3_step";
    }
    return "?";
}

FetchResult runFetch(FetchMethod method, const std::string &databasePath)
{
    FetchResult result;
    // Taken before the reader opens anything, so the cost of connecting shows up as growth from
    // this figure.
    result.rssStartKb = residentKb();
    try {
        switch (method) {
        case FetchMethod::OdbcBoundArrays:
            fetchBoundArrays(databasePath, result);
            break;
        case FetchMethod::OdbcGetData:
            fetchGetData(databasePath, result);
            break;
        case FetchMethod::SqliteApi:
            fetchSqlite(databasePath, result);
            break;
        }
    } catch (const std::exception &error) {
        // Longer messages are cut to the array's size and still terminated. A non-empty error
        // marks the run as failed, and its tally may then cover just part of the table.
        std::snprintf(result.error, sizeof result.error, "%s", error.what());
    }
    // The kernel folds recent page faults into ru_maxrss a little late, so a sample taken
    // moments ago can be higher; the peak is at least every size seen.
    result.peakKb = std::max({peakResidentKb(), result.rss100kKb, result.rssEndKb});
    return result;
}

} // namespace bench
