#include "data/RowFetcher.h"

#include "data/DataError.h"
#include "data/Decimal.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace data {

namespace {

// The length of `text` without a character cut short at its end.
SQLLEN wholeCharacters(const char *text, SQLLEN length)
{
    SQLLEN start = length;
    while (start > 0 && start > length - 4
           && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0 || static_cast<unsigned char>(text[start - 1]) < 0x80)
        return length;
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const SQLLEN needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length - (start - 1) >= needed ? length : start - 1;
}

// Whether the statement's diagnostics hold a warning other than "cut short" (01004): the value
// handed out is not the stored one.
bool warnsOfChange(SQLHSTMT stmt)
{
    SQLINTEGER records = 0;
    SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &records, 0, nullptr);
    for (SQLSMALLINT r = 1; r <= records; ++r) {
        SQLWCHAR state[6] = {};
        if (SQL_SUCCEEDED(
                SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, r, state, nullptr, nullptr, 0, nullptr))
            && odbc::fromWide(state, -1) != QLatin1String("01004"))
            return true;
    }
    return false;
}

// A fixed-size value as the buffer keeps it; 32-bit integers widen with their sign kept.
Value fixedValue(SQLSMALLINT cType, const char *element, SQLLEN size)
{
    Value value {};
    if (cType == SQL_C_SLONG) {
        SQLINTEGER number = 0;
        std::memcpy(&number, element, sizeof number);
        value.integer = number;
    } else if (cType == SQL_C_ULONG) {
        SQLUINTEGER number = 0;
        std::memcpy(&number, element, sizeof number);
        value.integer = number;
    } else {
        std::memcpy(&value, element, static_cast<size_t>(size));
    }
    return value;
}

// The statement's diagnostics after `call` failed, as the exception they make.
std::exception_ptr failureOf(SQLHSTMT stmt, const char *call)
{
    try {
        odbc::raise(SQL_HANDLE_STMT, stmt, call);
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

RowFetcher::RowFetcher(SQLHSTMT stmt, const std::vector<TField> &fields, int blockSize) :
    m_stmt(stmt), m_fields(fields), m_blockSize(blockSize)
{
    // A driver that cannot fetch row arrays refuses the size or changes it (01S02).
    const SQLRETURN rc = SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE,
                                        reinterpret_cast<SQLPOINTER>(SQLULEN(blockSize)), 0);
    SQLULEN granted = 0;
    m_rowArrays = SQL_SUCCEEDED(rc)
        && SQL_SUCCEEDED(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr))
        && granted == SQLULEN(blockSize);
    m_columns.resize(fields.size());
    for (size_t c = 0; c < fields.size(); ++c) {
        Column &column = m_columns[c];
        DescribeBinding(fields[c], m_rowArrays, column.cType, column.elementSize);
        column.longValue = fields[c].IsLong();
        // Whole blocks of a column go in at once where the bound elements need no reading one
        // by one: the cells' own form, currency's numeric structure, a long value's NULLs, and
        // the bytes of text and binary cells.
        const ColumnStorage storage = ColumnStorageOf(fields[c]);
        const bool bytes = column.cType == SQL_C_CHAR || column.cType == SQL_C_BINARY;
        column.run = column.longValue                                           ? Run::Presence
            : column.cType == SQL_C_NUMERIC                                     ? Run::Numeric
            : storage == ColumnStorage::Text || storage == ColumnStorage::Bytes ? Run::Bytes
            : !bytes && column.cType != SQL_C_ULONG                             ? Run::Native
                                                                                : Run::None;
        if (column.run == Run::Bytes)
            column.lengths.resize(static_cast<size_t>(blockSize));
    }
    if (m_rowArrays) {
        bindArrays();
        m_scaled.resize(static_cast<size_t>(blockSize));
    } else {
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
    }
}

void RowFetcher::bindArrays()
{
    m_status.resize(static_cast<size_t>(m_blockSize));
    m_byteRuns.resize(m_columns.size());
    SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, 0);
    SQLSetStmtAttr(m_stmt, SQL_ATTR_ROWS_FETCHED_PTR, &m_rowsFetched, 0);
    SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_STATUS_PTR, m_status.data(), 0);
    for (size_t c = 0; c < m_columns.size(); ++c) {
        Column &column = m_columns[c];
        column.data.resize(static_cast<size_t>(column.elementSize) * size_t(m_blockSize));
        column.indicators.resize(static_cast<size_t>(m_blockSize));
        // Long values bind their indicator alone: the length or NULL, never the data.
        const SQLRETURN rc = SQLBindCol(m_stmt, static_cast<SQLUSMALLINT>(c + 1), column.cType,
                                        column.longValue ? nullptr : column.data.data(),
                                        column.elementSize, column.indicators.data());
        if (!SQL_SUCCEEDED(rc))
            odbc::raise(SQL_HANDLE_STMT, m_stmt, "SQLBindCol");
        if (column.run == Run::Bytes)
            m_byteRuns[c] = {column.data.data(), static_cast<std::size_t>(column.elementSize),
                             column.lengths.data()};
    }
}

int RowFetcher::FetchBlock(RecordBuffer &buffer)
{
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (m_exhausted)
        return 0;
    m_rowError = nullptr;
    const int count = m_rowArrays ? fetchArrays(buffer) : fetchRowByRow(buffer);
    if (m_failure)
        std::rethrow_exception(m_failure);
    // A short block ends the rows, unless a row in it failed: the driver may have stopped
    // there, and the next fetch tells.
    if (count < m_blockSize && !m_rowError)
        m_exhausted = true;
    if (m_rowError)
        std::rethrow_exception(std::exchange(m_rowError, nullptr));
    return count;
}

int RowFetcher::fetchArrays(RecordBuffer &buffer)
{
    m_rowsFetched = 0;
    std::fill(m_status.begin(), m_status.end(), SQLUSMALLINT(SQL_ROW_NOROW));
    const SQLRETURN rc = SQLFetchScroll(m_stmt, SQL_FETCH_NEXT, 0);
    if (rc == SQL_NO_DATA)
        return 0;
    const auto fetched = static_cast<int>(std::min(m_rowsFetched, SQLULEN(m_blockSize)));
    const auto statusOf = [this](int r) { return m_status[static_cast<size_t>(r)]; };
    bool rowErrors = false;
    bool accounted = fetched > 0;
    for (int r = 0; r < fetched; ++r) {
        rowErrors |= statusOf(r) == SQL_ROW_ERROR;
        accounted &= statusOf(r) != SQL_ROW_NOROW;
    }
    // A failure that names no row leaves the cursor where nobody knows: the rows behind it
    // cannot be reached any more.
    if (!SQL_SUCCEEDED(rc) && !accounted) {
        m_failure = failureOf(m_stmt, "SQLFetchScroll");
        return 0;
    }
    if (rowErrors)
        m_rowError = failureOf(m_stmt, "SQLFetchScroll");
    if (rowErrors) {
        // The buffers of a row in error hold nothing that can be trusted; the other rows go
        // in value by value.
        for (int r = 0; r < fetched; ++r) {
            const int row = buffer.AppendRow();
            for (size_t c = 0; c < m_columns.size(); ++c) {
                const Column &column = m_columns[c];
                if (statusOf(r) == SQL_ROW_ERROR)
                    buffer.SetUnreadable(row, static_cast<int>(c));
                else
                    store(buffer, row, static_cast<int>(c),
                          column.data.data() + static_cast<size_t>(r * column.elementSize),
                          column.indicators[static_cast<size_t>(r)]);
            }
        }
    } else {
        const int firstRow = appendBlock(buffer, fetched);
        for (size_t c = 0; c < m_columns.size(); ++c)
            storeRun(buffer, firstRow, static_cast<int>(c), fetched);
    }
    if (rc == SQL_SUCCESS_WITH_INFO)
        markInexact(buffer, buffer.RowCount() - fetched, fetched);
    return fetched;
}

int RowFetcher::appendBlock(RecordBuffer &buffer, int rows)
{
    std::vector<std::pair<int, int>> cut; // (row in the block, column)
    for (size_t c = 0; c < m_columns.size(); ++c) {
        Column &column = m_columns[c];
        if (column.run != Run::Bytes)
            continue;
        for (int r = 0; r < rows; ++r) {
            const SQLLEN indicator = column.indicators[static_cast<size_t>(r)];
            bool shortened = false;
            column.lengths[static_cast<size_t>(r)] = indicator == SQL_NULL_DATA
                ? SQL_NULL_DATA
                : keptLength(column,
                             column.data.data() + static_cast<size_t>(r * column.elementSize),
                             indicator, shortened);
            if (shortened)
                cut.emplace_back(r, static_cast<int>(c));
        }
    }
    const int firstRow = buffer.AppendRows(rows, m_byteRuns);
    for (const auto &[r, c] : cut)
        buffer.SetTruncated(firstRow + r, c);
    return firstRow;
}

void RowFetcher::storeRun(RecordBuffer &buffer, int firstRow, int column, int rows)
{
    const Column &info = m_columns[static_cast<size_t>(column)];
    const SQLLEN *indicators = info.indicators.data();
    switch (info.run) {
    case Run::None:
        // Values the bound C type holds in another form than the cell's go in one by one.
        for (int r = 0; r < rows; ++r)
            store(buffer, firstRow + r, column,
                  info.data.data() + static_cast<size_t>(r * info.elementSize), indicators[r]);
        return;
    case Run::Bytes:
        return; // appended with their rows
    case Run::Native:
        buffer.SetColumn(firstRow, column, rows, info.data.data(),
                         static_cast<size_t>(info.elementSize), indicators);
        return;
    case Run::Presence:
        buffer.SetColumn(firstRow, column, rows, nullptr, 0, indicators);
        return;
    case Run::Numeric:
        break;
    }
    // Currency: the numeric structures as ten-thousandths, then in as a run; a value with more
    // than four decimals keeps four and is marked as cut, as its text would be.
    std::vector<int> cut;
    for (int r = 0; r < rows; ++r) {
        if (indicators[r] == SQL_NULL_DATA)
            continue;
        SQL_NUMERIC_STRUCT numeric;
        std::memcpy(&numeric, info.data.data() + static_cast<size_t>(r) * sizeof numeric,
                    sizeof numeric);
        if (!ScaledFromNumeric(numeric, kCurrencyScale, m_scaled[static_cast<size_t>(r)]))
            cut.push_back(r);
    }
    buffer.SetColumn(firstRow, column, rows, reinterpret_cast<const char *>(m_scaled.data()),
                     sizeof(std::int64_t), indicators);
    for (const int r : cut)
        buffer.SetTruncated(firstRow + r, column);
}

void RowFetcher::markInexact(RecordBuffer &buffer, int firstRow, int rows) const
{
    // Each warning names the row in the rowset and the column of the value it is about.
    std::vector<bool> named(static_cast<size_t>(rows), false);
    const auto columns = static_cast<SQLINTEGER>(m_columns.size());
    SQLINTEGER records = 0;
    SQLGetDiagField(SQL_HANDLE_STMT, m_stmt, 0, SQL_DIAG_NUMBER, &records, 0, nullptr);
    for (SQLSMALLINT r = 1; r <= records; ++r) {
        SQLLEN row = 0;
        SQLINTEGER column = 0;
        if (!SQL_SUCCEEDED(
                SQLGetDiagField(SQL_HANDLE_STMT, m_stmt, r, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr))
            || !SQL_SUCCEEDED(SQLGetDiagField(SQL_HANDLE_STMT, m_stmt, r, SQL_DIAG_COLUMN_NUMBER,
                                              &column, 0, nullptr))
            || row < 1 || row > rows || column < 1 || column > columns)
            continue;
        buffer.SetInexact(firstRow + static_cast<int>(row) - 1, column - 1);
        named[static_cast<size_t>(row - 1)] = true;
    }
    // A driver that does not say where: every value of a row it warned about is suspect.
    for (int r = 0; r < rows; ++r) {
        if (m_status[static_cast<size_t>(r)] != SQL_ROW_SUCCESS_WITH_INFO
            || named[static_cast<size_t>(r)])
            continue;
        for (int c = 0; c < columns; ++c)
            buffer.SetInexact(firstRow + r, c);
    }
}

void RowFetcher::store(RecordBuffer &buffer, int row, int column, const char *element,
                       SQLLEN indicator) const
{
    const Column &info = m_columns[static_cast<size_t>(column)];
    if (indicator == SQL_NULL_DATA) {
        buffer.SetNull(row, column);
        return;
    }
    if (info.longValue) {
        buffer.SetPresent(row, column);
        return;
    }
    switch (info.cType) {
    case SQL_C_NUMERIC: {
        SQL_NUMERIC_STRUCT numeric;
        std::memcpy(&numeric, element, sizeof numeric);
        Value value {};
        const bool exact = ScaledFromNumeric(numeric, kCurrencyScale, value.integer);
        buffer.Set(row, column, value);
        if (!exact)
            buffer.SetTruncated(row, column);
        return;
    }
    case SQL_C_CHAR:
    case SQL_C_BINARY: {
        bool cut = false;
        const SQLLEN length = keptLength(info, element, indicator, cut);
        keep(buffer, row, column, element, length, cut);
        return;
    }
    default:
        buffer.Set(row, column, fixedValue(info.cType, element, info.elementSize));
        return;
    }
}

SQLLEN RowFetcher::keptLength(const Column &column, const char *element, SQLLEN indicator,
                              bool &cut) const
{
    const SQLLEN room = column.elementSize - (column.cType == SQL_C_CHAR ? 1 : 0);
    cut = indicator == SQL_NO_TOTAL || indicator > room;
    if (!cut)
        return std::max<SQLLEN>(indicator, 0);
    return column.cType == SQL_C_CHAR ? wholeCharacters(element, room) : room;
}

void RowFetcher::keep(RecordBuffer &buffer, int row, int column, const char *data, SQLLEN length,
                      bool cut) const
{
    if (buffer.Type(column) == ColumnStorage::Int64) {
        // Currency: a value with more than four decimals keeps four and is marked as cut.
        Value value {};
        const bool exact
            = ParseScaledDecimal(QByteArrayView(data, length), kCurrencyScale, value.integer);
        buffer.Set(row, column, value);
        if (cut || !exact)
            buffer.SetTruncated(row, column);
        return;
    }
    buffer.SetBytes(row, column, data, static_cast<size_t>(length));
    if (cut)
        buffer.SetTruncated(row, column);
}

int RowFetcher::fetchRowByRow(RecordBuffer &buffer)
{
    int fetched = 0;
    while (fetched < m_blockSize) {
        const SQLRETURN rc = SQLFetch(m_stmt);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            m_failure = failureOf(m_stmt, "SQLFetch");
            break;
        }
        const int row = buffer.AppendRow();
        for (size_t c = 0; c < m_columns.size(); ++c)
            getData(buffer, row, static_cast<int>(c));
        ++fetched;
    }
    return fetched;
}

void RowFetcher::getData(RecordBuffer &buffer, int row, int column)
{
    const Column &info = m_columns[static_cast<size_t>(column)];
    const auto number = static_cast<SQLUSMALLINT>(column + 1);
    SQLLEN indicator = 0;
    if (info.longValue) {
        // A zero-length read tells NULL from present without moving the value.
        char probe[2];
        const SQLRETURN rc = SQLGetData(m_stmt, number, SQL_C_BINARY, probe, 0, &indicator);
        if (SQL_SUCCEEDED(rc) && indicator == SQL_NULL_DATA)
            buffer.SetNull(row, column);
        else
            buffer.SetPresent(row, column);
        return;
    }
    // Every value gets the room a block binds, and no more: a longer text or binary value
    // keeps its first part, marked cut, and the rest is never read.
    std::vector<char> element(static_cast<size_t>(info.elementSize));
    const SQLRETURN rc
        = SQLGetData(m_stmt, number, info.cType, element.data(), info.elementSize, &indicator);
    if (!SQL_SUCCEEDED(rc)) {
        buffer.SetUnreadable(row, column);
        if (!m_rowError)
            m_rowError = failureOf(m_stmt, "SQLGetData");
        return;
    }
    store(buffer, row, column, element.data(), indicator);
    // 01004 only says that the value was cut, which store() has marked.
    if (rc == SQL_SUCCESS_WITH_INFO && warnsOfChange(m_stmt))
        buffer.SetInexact(row, column);
}

} // namespace data
