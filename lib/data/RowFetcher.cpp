#include "data/RowFetcher.h"

#include "data/DataError.h"
#include "data/Decimal.h"

#include <algorithm>
#include <cstring>

namespace data {

namespace {

// The room bound for text and binary values in a row array. SQLite does not hold a value to
// its declared length, so the room is never less than Access's longest text (255); a longer
// value is fetched again whole, row by row (see FetchBlock).
constexpr SQLULEN kMinBoundCharacters = 255;
constexpr SQLULEN kMaxBoundCharacters = 8192;

// The C type and bound room of a field, in the form its cells keep: integers and dates as the
// structures they are stored in, text as UTF-8, which our driver hands out as it is stored.
void describeBinding(const TField &field, SQLSMALLINT &cType, SQLLEN &size)
{
    const auto characters
        = static_cast<SQLLEN>(std::clamp(field.Size, kMinBoundCharacters, kMaxBoundCharacters));
    switch (CellTypeOf(field)) {
    case CellType::Int32:
        cType = SQL_C_SLONG;
        size = sizeof(std::int32_t);
        return;
    case CellType::Int64:
        if (field.Kind == FieldKind::Currency) {
            cType = SQL_C_CHAR; // the driver's exact decimal text, read into ten-thousandths
            size = std::max<SQLLEN>(characters + 3, 48);
            return;
        }
        cType = SQL_C_SBIGINT;
        size = sizeof(std::int64_t);
        return;
    case CellType::Real:
        cType = SQL_C_DOUBLE;
        size = sizeof(double);
        return;
    case CellType::Guid:
        cType = SQL_C_GUID;
        size = sizeof(SQLGUID);
        return;
    case CellType::Date:
        cType = SQL_C_TYPE_DATE;
        size = sizeof(SQL_DATE_STRUCT);
        return;
    case CellType::Time:
        cType = SQL_C_TYPE_TIME;
        size = sizeof(SQL_TIME_STRUCT);
        return;
    case CellType::Timestamp:
        cType = SQL_C_TYPE_TIMESTAMP;
        size = sizeof(SQL_TIMESTAMP_STRUCT);
        return;
    case CellType::Bytes:
        if (field.Kind == FieldKind::Decimal) {
            cType = SQL_C_CHAR; // the driver's exact decimal text
            size = std::max<SQLLEN>(characters + 3, 48);
            return;
        }
        cType = SQL_C_BINARY;
        size = std::max<SQLLEN>(characters, 1);
        return;
    case CellType::Presence:
        cType = SQL_C_BINARY;
        size = 0;
        return;
    case CellType::Text:
        // A UTF-16 unit takes at most three bytes of UTF-8.
        cType = SQL_C_CHAR;
        size = std::max<SQLLEN>(characters, 1) * 3 + 1;
        return;
    }
}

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

} // namespace

CellType CellTypeOf(const TField &field)
{
    switch (field.Kind) {
    case FieldKind::Boolean:
        return CellType::Int32;
    case FieldKind::Integer:
        // Unsigned 32-bit values and 64-bit ones need the wider cell.
        return field.SqlType == SQL_BIGINT || (field.SqlType == SQL_INTEGER && field.Unsigned)
            ? CellType::Int64
            : CellType::Int32;
    case FieldKind::Float:
    case FieldKind::Double:
        return CellType::Real;
    case FieldKind::Currency:
        return CellType::Int64;
    case FieldKind::Guid:
        return CellType::Guid;
    case FieldKind::Date:
        return CellType::Date;
    case FieldKind::Time:
        return CellType::Time;
    case FieldKind::DateTime:
        return CellType::Timestamp;
    case FieldKind::Decimal:
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
        return CellType::Bytes;
    case FieldKind::Memo:
    case FieldKind::WideMemo:
    case FieldKind::Blob:
        return CellType::Presence;
    case FieldKind::String:
    case FieldKind::FixedString:
        return CellType::Text;
    }
    return CellType::Text;
}

std::vector<CellType> CellTypesOf(const std::vector<TField> &fields)
{
    std::vector<CellType> types;
    for (const TField &field : fields)
        types.push_back(CellTypeOf(field));
    return types;
}

RowFetcher::RowFetcher(SQLHSTMT stmt, const std::vector<TField> &fields, int blockSize) :
    m_stmt(stmt), m_fields(fields), m_blockSize(blockSize)
{
    m_columns.resize(fields.size());
    for (size_t c = 0; c < fields.size(); ++c) {
        describeBinding(fields[c], m_columns[c].cType, m_columns[c].elementSize);
        m_columns[c].longValue = fields[c].IsLong();
    }
    // A driver that cannot fetch row arrays refuses the size or changes it (01S02).
    const SQLRETURN rc = SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE,
                                        reinterpret_cast<SQLPOINTER>(SQLULEN(blockSize)), 0);
    SQLULEN granted = 0;
    if (SQL_SUCCEEDED(rc)
        && SQL_SUCCEEDED(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr))
        && granted == SQLULEN(blockSize)) {
        m_rowArrays = true;
        bindArrays();
    } else {
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
    }
}

void RowFetcher::bindArrays()
{
    m_status.resize(static_cast<size_t>(m_blockSize));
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
    }
}

int RowFetcher::FetchBlock(RecordBuffer &buffer)
{
    if (m_exhausted)
        return 0;
    const int count = m_rowArrays ? fetchArrays(buffer) : fetchRowByRow(buffer);
    if (count < m_blockSize)
        m_exhausted = true;
    return count;
}

int RowFetcher::fetchArrays(RecordBuffer &buffer)
{
    m_rowsFetched = 0;
    const SQLRETURN rc = SQLFetchScroll(m_stmt, SQL_FETCH_NEXT, 0);
    if (rc == SQL_NO_DATA)
        return 0;
    if (!SQL_SUCCEEDED(rc))
        odbc::raise(SQL_HANDLE_STMT, m_stmt, "SQLFetchScroll");
    const auto fetched = static_cast<int>(m_rowsFetched);
    for (int r = 0; r < fetched; ++r) {
        if (m_status[static_cast<size_t>(r)] == SQL_ROW_ERROR)
            odbc::raise(SQL_HANDLE_STMT, m_stmt, "SQLFetchScroll");
    }
    bool cut = false;
    for (int r = 0; r < fetched; ++r) {
        const int row = buffer.AppendRow();
        for (size_t c = 0; c < m_columns.size(); ++c) {
            const Column &column = m_columns[c];
            cut |= store(buffer, row, static_cast<int>(c),
                         column.data.data() + static_cast<size_t>(r * column.elementSize),
                         column.indicators[static_cast<size_t>(r)]);
        }
    }
    if (cut)
        switchToRowByRow();
    return fetched;
}

void RowFetcher::switchToRowByRow()
{
    SQLFreeStmt(m_stmt, SQL_UNBIND);
    SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
    SQLSetStmtAttr(m_stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    m_rowArrays = false;
}

bool RowFetcher::store(RecordBuffer &buffer, int row, int column, const char *element,
                       SQLLEN indicator) const
{
    const Column &info = m_columns[static_cast<size_t>(column)];
    if (indicator == SQL_NULL_DATA) {
        buffer.SetNull(row, column);
        return false;
    }
    Value value {};
    switch (info.cType) {
    case SQL_C_CHAR:
    case SQL_C_BINARY: {
        if (info.longValue) {
            buffer.SetPresent(row, column);
            return false;
        }
        const SQLLEN room = info.elementSize - (info.cType == SQL_C_CHAR ? 1 : 0);
        const bool cut = indicator == SQL_NO_TOTAL || indicator > room;
        SQLLEN length = cut ? room : std::max<SQLLEN>(indicator, 0);
        if (cut && info.cType == SQL_C_CHAR)
            length = wholeCharacters(element, length);
        keep(buffer, row, column, element, length, cut);
        return cut;
    }
    case SQL_C_SLONG: {
        std::int32_t narrow = 0;
        std::memcpy(&narrow, element, sizeof narrow);
        value.integer = narrow;
        break;
    }
    default:
        std::memcpy(&value, element, static_cast<size_t>(info.elementSize));
        break;
    }
    buffer.Set(row, column, value);
    return false;
}

void RowFetcher::keep(RecordBuffer &buffer, int row, int column, const char *data, SQLLEN length,
                      bool cut) const
{
    if (buffer.Type(column) == CellType::Int64) {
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
        if (!SQL_SUCCEEDED(rc))
            odbc::raise(SQL_HANDLE_STMT, m_stmt, "SQLFetch");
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
    if (info.cType != SQL_C_CHAR && info.cType != SQL_C_BINARY) {
        char element[sizeof(Value)] = {};
        const SQLRETURN rc
            = SQLGetData(m_stmt, number, info.cType, element, sizeof element, &indicator);
        if (!SQL_SUCCEEDED(rc))
            odbc::raise(SQL_HANDLE_STMT, m_stmt, "SQLGetData");
        store(buffer, row, column, element, indicator);
        return;
    }
    // Text and binary values come in parts until the driver has handed out all of them.
    const SQLLEN terminator = info.cType == SQL_C_CHAR ? 1 : 0;
    std::vector<char> whole;
    std::vector<char> part(static_cast<size_t>(std::max<SQLLEN>(info.elementSize, 256)));
    while (true) {
        const SQLRETURN rc = SQLGetData(m_stmt, number, info.cType, part.data(),
                                        static_cast<SQLLEN>(part.size()), &indicator);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            odbc::raise(SQL_HANDLE_STMT, m_stmt, "SQLGetData");
        if (indicator == SQL_NULL_DATA) {
            buffer.SetNull(row, column);
            return;
        }
        const SQLLEN room = static_cast<SQLLEN>(part.size()) - terminator;
        const SQLLEN got = indicator == SQL_NO_TOTAL || indicator > room ? room : indicator;
        whole.insert(whole.end(), part.data(), part.data() + got);
        if (rc == SQL_SUCCESS)
            break;
    }
    keep(buffer, row, column, whole.data(), static_cast<SQLLEN>(whole.size()), false);
}

} // namespace data
