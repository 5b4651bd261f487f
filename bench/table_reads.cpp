/*
 * Reads a table through an ODBC driver or through SQLite's C API, timing the read, sampling the
 * process's memory and folding the values into a TableTally by which two reads can be compared.
 * describeTable comes first: the column kinds it finds decide how readRows binds its buffers and
 * how addSqliteValue converts stored values, so both routes add a column under the same kind.
 * timedRead wraps either route, starts it with empty totals and turns an exception into the
 * result's error text. Values go from the bound arrays through eachValue and addColumn, or cell by
 * cell from sqlite3_step through addSqliteValue.
 */
#include "table_reads.h"

#include "odbc_session.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

// The row count at which a read samples rss100kKb. Rows add up over the repeats of one read, so
// two passes over 50,000 rows reach it as well.
constexpr long long kMilestoneRows = 100'000;

// Shared by describeTable and readRows, so that the statement described is the statement read. The
// brackets are Access quoting; readSqliteRows builds its own text with double quotes.
std::string selectAll(const std::string &table)
{
    return "SELECT * FROM [" + table + "]";
}

// The C type and the room of one bound element for a column's kind.
void bindingOf(const ColumnKind &kind, Binding binding, SQLSMALLINT &cType, SQLLEN &width)
{
    // Any binding but Natural asks the driver for characters; whether they are then parsed or
    // tallied as raw bytes is decided by parseText in readRows.
    const bool asText = binding != Binding::Natural;
    switch (kind.kind) {
    case ValueKind::Integer:
        cType = asText                   ? SQL_C_CHAR
            : kind.sqlType == SQL_BIGINT ? SQL_C_SBIGINT
            : kind.sqlType == SQL_BIT    ? SQL_C_BIT
                                         : SQL_C_SLONG;
        // The width is also the distance between elements in eachValue. ODBC ignores the buffer
        // length for fixed-size C types and steps by the type's own size, so each width here must
        // equal it: 8 for SQL_C_SBIGINT, 1 for SQL_C_BIT, 4 for SQL_C_SLONG.
        width = asText ? 32 : cType == SQL_C_SBIGINT ? 8 : cType == SQL_C_BIT ? 1 : 4;
        return;
    case ValueKind::Real:
        cType = asText ? SQL_C_CHAR : SQL_C_DOUBLE;
        width = asText ? 48 : sizeof(double);
        return;
    case ValueKind::Exact:
        cType = asText ? SQL_C_CHAR : SQL_C_NUMERIC;
        width = asText ? 48 : sizeof(SQL_NUMERIC_STRUCT);
        return;
    case ValueKind::DateTime:
        cType = asText                      ? SQL_C_CHAR
            : kind.sqlType == SQL_TYPE_DATE ? SQL_C_TYPE_DATE
            : kind.sqlType == SQL_TYPE_TIME ? SQL_C_TYPE_TIME
                                            : SQL_C_TYPE_TIMESTAMP;
        // Chosen from the C type set just above, so the two assignments must stay in this order.
        width = asText                 ? 48
            : cType == SQL_C_TYPE_DATE ? sizeof(SQL_DATE_STRUCT)
            : cType == SQL_C_TYPE_TIME ? sizeof(SQL_TIME_STRUCT)
                                       : sizeof(SQL_TIMESTAMP_STRUCT);
        return;
    case ValueKind::Guid:
        cType = asText ? SQL_C_CHAR : SQL_C_GUID;
        width = asText ? 48 : sizeof(SQLGUID);
        return;
    case ValueKind::Text:
        cType = SQL_C_CHAR;
        // 255 * 4 = 1020 bytes, which leaves room for the terminating zero the driver writes.
        width = 1024; // 255 characters of up to four bytes
        return;
    case ValueKind::LongText:
        cType = SQL_C_CHAR;
        // A longer value does not fit and is cut by the driver, which readRows treats as an error
        // and not as a shorter value.
        width = 16384;
        return;
    case ValueKind::Binary:
        cType = asText ? SQL_C_CHAR : SQL_C_BINARY;
        // As characters each byte becomes two hex digits, so 1024 holds a value of at most 511
        // bytes with the terminator; as SQL_C_BINARY it holds 1024.
        width = 1024;
        return;
    case ValueKind::LongBinary:
        cType = asText ? SQL_C_CHAR : SQL_C_BINARY;
        width = 65536;
        return;
    }
}

// 128 bits hold all 16 bytes of a numeric's magnitude; __extension__ keeps pedantic builds from
// warning about the type.
__extension__ typedef unsigned __int128 Wide;

// An SQL_NUMERIC_STRUCT as its value times 10^scale.
std::int64_t numericValue(const SQL_NUMERIC_STRUCT &numeric, int scale)
{
    // The bytes of val are little-endian, so both loops run from the highest index down: bytes 15
    // to 8 give the upper half, 7 to 0 the lower.
    Wide magnitude = 0;
    for (int i = SQL_MAX_NUMERIC_LEN - 1; i >= 8; --i)
        magnitude = (magnitude << 8) | numeric.val[i];
    std::uint64_t low = 0;
    for (int i = 7; i >= 0; --i)
        low = (low << 8) | numeric.val[i];
    magnitude = (magnitude << 64) | low;
    // Brings the value to the column's scale, whatever scale the driver put in the struct: 1250 at
    // scale 2 (12.50) becomes 125000 at scale 4. Going down, the division drops digits: 12345 at
    // scale 3 becomes 1234 at scale 2.
    for (int s = numeric.scale; s < scale; ++s)
        magnitude *= 10;
    for (int s = scale; s < numeric.scale; ++s)
        magnitude /= 10;
    // Only the low 64 bits are kept, so the scaled value has to fit in an int64_t to come out
    // unchanged.
    const auto value = static_cast<std::int64_t>(static_cast<std::uint64_t>(magnitude));
    // In ODBC a sign of 1 means positive and 0 negative.
    return numeric.sign ? value : -value;
}

// One column's buffers for a block of rows: element r starts at data[r * width], and indicators[r]
// holds its length or SQL_NULL_DATA. The driver keeps pointers into both vectors once they are
// bound, so they must not be resized while fetching.
struct BoundColumn {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLLEN width = 0;
    std::vector<char> data;
    std::vector<SQLLEN> indicators;
};

// Calls `add` with each of the first `rows` elements of a bound column that is not NULL, and
// its length; adds the NULLs to the tally.
template <typename Add>
void eachValue(TableTally &tally, int c, const BoundColumn &column, SQLULEN rows, Add add)
{
    for (SQLULEN r = 0; r < rows; ++r) {
        SQLLEN indicator = column.indicators[r];
        // MDBTools' driver writes the indicator as a 32-bit number.
        if (indicator == SQLLEN(std::uint32_t(SQL_NULL_DATA)))
            indicator = SQL_NULL_DATA;
        if (indicator == SQL_NULL_DATA)
            tally.addNull(c);
        else
            add(column.data.data() + r * SQLULEN(column.width), indicator);
    }
}

// Copies the bytes out instead of casting the pointer, as a char buffer promises neither the
// alignment nor the type of T. T must be trivially copyable and no larger than the column's width.
template <typename T> T valueAt(const char *element)
{
    T value {};
    std::memcpy(&value, element, sizeof value);
    return value;
}

// Adds the first `rows` values of bound column `c` to the tally, a column at a time so that
// the tally adds little to the loop it checks; false when a text is no value of the column's
// kind.
bool addColumn(TableTally &tally, int c, const BoundColumn &column, SQLULEN rows, bool parseText)
{
    bool kinds = true;
    switch (column.cType) {
    case SQL_C_SLONG:
        eachValue(tally, c, column, rows, [&](const char *element, SQLLEN) {
            tally.addInteger(c, valueAt<SQLINTEGER>(element));
        });
        break;
    case SQL_C_SBIGINT:
        eachValue(tally, c, column, rows, [&](const char *element, SQLLEN) {
            tally.addInteger(c, valueAt<SQLBIGINT>(element));
        });
        break;
    case SQL_C_BIT:
        eachValue(tally, c, column, rows, [&](const char *element, SQLLEN) {
            tally.addInteger(c, valueAt<unsigned char>(element));
        });
        break;
    case SQL_C_DOUBLE:
        eachValue(tally, c, column, rows,
                  [&](const char *element, SQLLEN) { tally.addReal(c, valueAt<double>(element)); });
        break;
    case SQL_C_NUMERIC:
        eachValue(tally, c, column, rows, [&](const char *element, SQLLEN) {
            tally.addScaled(
                c, numericValue(valueAt<SQL_NUMERIC_STRUCT>(element), tally.kinds[c].scale));
        });
        break;
    case SQL_C_TYPE_TIMESTAMP:
        eachValue(tally, c, column, rows, [&](const char *element, SQLLEN) {
            tally.addStamp(c, valueAt<SQL_TIMESTAMP_STRUCT>(element));
        });
        break;
    case SQL_C_TYPE_DATE:
        eachValue(tally, c, column, rows, [&](const char *element, SQLLEN) {
            const auto date = valueAt<SQL_DATE_STRUCT>(element);
            // A date alone is tallied as a timestamp at midnight, and a time alone, below, as one
            // with a zero date, so all three C types go through addStamp.
            tally.addStamp(c, {date.year, date.month, date.day, 0, 0, 0, 0});
        });
        break;
    case SQL_C_TYPE_TIME:
        eachValue(tally, c, column, rows, [&](const char *element, SQLLEN) {
            const auto time = valueAt<SQL_TIME_STRUCT>(element);
            tally.addStamp(c, {0, 0, 0, time.hour, time.minute, time.second, 0});
        });
        break;
    case SQL_C_GUID:
        eachValue(tally, c, column, rows, [&](const char *element, SQLLEN) {
            tally.addGuid(c, valueAt<SQLGUID>(element));
        });
        break;
    default:
        // Characters are tallied as plain bytes unless the Text binding asked for parsing; under
        // Natural that covers the text columns.
        if (column.cType == SQL_C_BINARY || !parseText) {
            eachValue(tally, c, column, rows, [&](const char *element, SQLLEN length) {
                tally.addBytes(c, element, size_t(length));
            });
            break;
        }
        eachValue(tally, c, column, rows, [&](const char *element, SQLLEN length) {
            // addText stands before the && so that later values are still tallied after one has
            // failed.
            kinds = tally.addText(c, std::string_view(element, size_t(length))) && kinds;
        });
        break;
    }
    return kinds;
}

void readRows(const std::string &path, const std::string &table, const std::string &where,
              Binding binding, int repeats, const char *driver, unsigned block, ReadResult &result)
{
    // Connecting, preparing and binding are done before the clock starts; the time covers
    // execution, fetching and tallying over all repeats.
    OdbcSession session(path, driver ? driver : kOurDriver);
    SQLHSTMT stmt = session.stmt();
    TableTally &tally = result.tally;
    std::vector<BoundColumn> columns(size_t(tally.columns));
    std::vector<SQLUSMALLINT> status(block);
    SQLULEN fetched = 0;
    const std::string sql = selectAll(table) + where;
    session.check(SQLPrepare(stmt, (SQLCHAR *)sql.c_str(), SQL_NTS), "SQLPrepare");
    // A driver that cannot fetch row arrays may refuse even their attributes; one row a fetch
    // needs none of them.
    if (block > 1) {
        session.check(
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, attributeValue(SQL_BIND_BY_COLUMN), 0),
            "SQLSetStmtAttr(SQL_ATTR_ROW_BIND_TYPE)");
        session.check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, attributeValue(block), 0),
                      "SQLSetStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE)");
        session.check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0),
                      "SQLSetStmtAttr(SQL_ATTR_ROWS_FETCHED_PTR)");
        session.check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0),
                      "SQLSetStmtAttr(SQL_ATTR_ROW_STATUS_PTR)");
    }
    for (int c = 0; c < tally.columns; ++c) {
        BoundColumn &column = columns[size_t(c)];
        bindingOf(tally.kinds[c], binding, column.cType, column.width);
        column.data.resize(size_t(column.width) * block);
        column.indicators.resize(block);
        session.check(SQLBindCol(stmt, SQLUSMALLINT(c + 1), column.cType, column.data.data(),
                                 column.width, column.indicators.data()),
                      "SQLBindCol");
    }

    const bool parseText = binding == Binding::Text;
    const Stopwatch clock;
    for (int read = 0; read < repeats; ++read) {
        session.check(SQLExecute(stmt), "SQLExecute");
        for (;;) {
            // With single-row fetches no rows-fetched pointer is set and this stays 0, which is
            // why the row count below is taken as 1 in that case.
            fetched = 0;
            if (block == 1) // so that an indicator written in 32 bits reads right
                for (BoundColumn &column : columns)
                    column.indicators[0] = 0;
            const SQLRETURN rc
                = block > 1 ? SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0) : SQLFetch(stmt);
            if (rc == SQL_NO_DATA)
                break;
            session.check(rc, "SQLFetchScroll");
            // Must come before the tally: for a cut value the indicator can give the full length,
            // and addColumn would then read beyond the element.
            if (rc == SQL_SUCCESS_WITH_INFO)
                throw std::runtime_error("SQLFetchScroll warned that a value was cut or changed: "
                                         + diagnostics(SQL_HANDLE_STMT, stmt));
            const SQLULEN rows = block == 1 ? 1 : fetched;
            // A block fetch reports the outcome of each row apart from its return code, so every
            // fetched row has to show plain success before its values count.
            for (SQLULEN r = 0; block > 1 && r < rows; ++r) {
                if (status[r] != SQL_ROW_SUCCESS)
                    throw std::runtime_error("a row came back with status "
                                             + std::to_string(status[r]));
            }
            for (int c = 0; c < tally.columns; ++c) {
                if (!addColumn(tally, c, columns[size_t(c)], rows, parseText))
                    throw std::runtime_error("column " + std::to_string(c + 1)
                                             + " holds text that is no value of its kind");
            }
            tally.rows += static_cast<long long>(rows);
            // Taken once, after the first block that reaches the milestone; the zero test keeps
            // later blocks and repeats from replacing it.
            if (result.rss100kKb == 0 && tally.rows >= kMilestoneRows)
                result.rss100kKb = residentKb();
        }
        // Closes the cursor so that the next repeat can execute the statement again; the prepared
        // statement and the column bindings survive SQL_CLOSE.
        session.check(SQLFreeStmt(stmt, SQL_CLOSE), "SQLFreeStmt(SQL_CLOSE)");
    }
    result.seconds = clock.seconds();
    result.rssEndKb = residentKb();
}

// Adds column `c` of the current row to the tally, as the column's kind reads the stored value.
bool addSqliteValue(TableTally &tally, int c, sqlite3_stmt *stmt)
{
    const ColumnKind &kind = tally.kinds[c];
    // Asked before any sqlite3_column_text call, since a conversion leaves the reported type
    // undefined.
    const int storage = sqlite3_column_type(stmt, c);
    if (storage == SQLITE_NULL) {
        tally.addNull(c);
        return true;
    }
    if (kind.kind == ValueKind::Text || kind.kind == ValueKind::LongText) {
        // Text is fetched before its byte count, because the conversion to UTF-8 may change the
        // length. A number stored in a text column is tallied as its text.
        const unsigned char *text = sqlite3_column_text(stmt, c);
        tally.addBytes(c, text, size_t(sqlite3_column_bytes(stmt, c)));
        return true;
    }
    // Exact values are tallied as integers times 10^scale: at scale 4 a stored integer 12 becomes
    // 120000.
    const double power = std::pow(10.0, kind.scale);
    switch (storage) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 value = sqlite3_column_int64(stmt, c);
        if (kind.kind == ValueKind::Real)
            tally.addReal(c, double(value));
        else if (kind.kind == ValueKind::Exact)
            tally.addScaled(c, value * std::llround(power));
        else if (kind.kind == ValueKind::Integer)
            tally.addInteger(c, kind.sqlType == SQL_BIT ? value != 0 : value);
        else
            return false;
        return true;
    }
    case SQLITE_FLOAT: {
        const double value = sqlite3_column_double(stmt, c);
        if (kind.kind == ValueKind::Real)
            tally.addReal(c, value);
        else if (kind.kind == ValueKind::Exact)
            tally.addScaled(c, std::llround(value * power));
        else if (kind.kind == ValueKind::Integer)
            tally.addInteger(c, static_cast<std::int64_t>(value));
        else
            return false;
        return true;
    }
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
        return tally.addText(c, std::string_view(text, size_t(sqlite3_column_bytes(stmt, c))));
    }
    default:
        tally.addBytes(c, sqlite3_column_blob(stmt, c), size_t(sqlite3_column_bytes(stmt, c)));
        return true;
    }
}

void readSqliteRows(const std::string &path, const std::string &table, ReadResult &result)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It holds the message and
        // still has to be closed, so the message is copied first.
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path + ": " + message);
    }
    sqlite3_stmt *stmt = nullptr;
    TableTally &tally = result.tally;
    const std::string sql = "SELECT * FROM \"" + table + "\"";
    // Unlike in readRows, preparing the statement falls within the measured time.
    const Stopwatch clock;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    bool kinds = true;
    if (rc == SQLITE_OK && sqlite3_column_count(stmt) == tally.columns) {
        while (kinds && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int c = 0; c < tally.columns && kinds; ++c)
                kinds = addSqliteValue(tally, c, stmt);
            ++tally.rows;
            if (result.rss100kKb == 0 && tally.rows >= kMilestoneRows)
                result.rss100kKb = residentKb();
        }
    }
    result.seconds = clock.seconds();
    result.rssEndKb = residentKb();
    // The message and the column count are taken while the handle and the statement still exist;
    // both are released before any of the throws below. A null stmt means that preparing failed,
    // which is left to the last check to report.
    const std::string message = sqlite3_errmsg(db);
    const bool columnsMatch = !stmt || sqlite3_column_count(stmt) == tally.columns;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // Tested first, since on a mismatch no row was stepped and rc is still SQLITE_OK, which the
    // last check would report as a failed read.
    if (!columnsMatch)
        throw std::runtime_error("the SQLite table has other columns than the driver described");
    if (!kinds)
        throw std::runtime_error("a stored value is no value of its column's kind");
    if (rc != SQLITE_DONE)
        throw std::runtime_error("reading with sqlite3_step failed: " + message);
}

// Runs `read` on a fresh result that takes only the column count and kinds from `described`, not
// its totals. If `read` throws a std::exception, the error text is set and whatever was tallied
// until then stays, so callers must look at error before using the figures.
template <typename Read> ReadResult timedRead(const TableTally &described, Read read)
{
    ReadResult result;
    result.tally.columns = described.columns;
    std::copy(described.kinds, described.kinds + described.columns, result.tally.kinds);
    result.rssStartKb = residentKb();
    try {
        read(result);
    } catch (const std::exception &error) {
        std::snprintf(result.error, sizeof result.error, "%s", error.what());
    }
    // The peak belongs to the whole process, so it includes earlier reads made in it; the maximum
    // keeps it from lying below the samples of this read.
    result.peakKb = std::max({peakResidentKb(), result.rss100kKb, result.rssEndKb});
    return result;
}

} // namespace

// Returns a tally with the column count and kinds filled in and no values added. It uses a session
// of its own, so nothing of the description is timed or left open for the read; failures are
// thrown.
TableTally describeTable(const std::string &path, const std::string &table, const char *driver,
                         const std::string &where)
{
    OdbcSession session(path, driver ? driver : kOurDriver);
    SQLHSTMT stmt = session.stmt();
    const std::string sql = selectAll(table) + where;
    session.check(SQLPrepare(stmt, (SQLCHAR *)sql.c_str(), SQL_NTS), "SQLPrepare");
    SQLSMALLINT count = 0;
    session.check(SQLNumResultCols(stmt, &count), "SQLNumResultCols");
    if (count == 0) { // a driver that describes a result only once it is executed
        session.check(SQLExecute(stmt), "SQLExecute");
        session.check(SQLNumResultCols(stmt, &count), "SQLNumResultCols");
    }
    // The kinds are written by index below, so the count must be within kMaxColumns before the
    // loop.
    if (count < 1 || count > kMaxColumns)
        throw std::runtime_error("the table has " + std::to_string(count)
                                 + " columns; the benchmark reads 1 to "
                                 + std::to_string(kMaxColumns));
    TableTally tally;
    tally.columns = count;
    for (SQLUSMALLINT c = 1; c <= count; ++c) {
        SQLSMALLINT type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        session.check(
            SQLDescribeCol(stmt, c, nullptr, 0, nullptr, &type, &size, &digits, &nullable),
            "SQLDescribeCol");
        tally.kinds[c - 1] = columnKind(type, digits);
    }
    return tally;
}

// Describes the table, then reads it in a second session. The outer catch is for a failure in
// describing, as timedRead catches those of the read; either way the caller finds it in error. A
// block of 0 is read as 1, which selects plain SQLFetch.
ReadResult readWithDriver(const std::string &path, const std::string &table, Binding binding,
                          int repeats, const char *driver, unsigned block, const std::string &where)
{
    ReadResult result;
    try {
        const TableTally described = describeTable(path, table, driver, where);
        result = timedRead(described, [&](ReadResult &out) {
            readRows(path, table, where, binding, repeats, driver, std::max(block, 1u), out);
        });
    } catch (const std::exception &error) {
        std::snprintf(result.error, sizeof result.error, "%s", error.what());
    }
    return result;
}

// Takes the kinds from the caller's `described`, normally the result of describeTable, because
// SQLite's storage classes alone do not tell an exact number or a date from other values.
ReadResult readWithSqlite(const std::string &path, const std::string &table,
                          const TableTally &described)
{
    return timedRead(described, [&](ReadResult &out) { readSqliteRows(path, table, out); });
}

} // namespace bench
