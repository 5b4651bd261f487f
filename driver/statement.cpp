/*
 * Runs a prepared query, or shows a ready-made result, for one ODBC statement handle and moves the
 * rows into the application's memory. The backend's query yields a result when it runs. A fetch
 * then steps that result through a whole rowset, converting each bound column straight into the
 * bound buffers, while SQLGetData reads single columns of the current row, long values in parts.
 * Both paths share the open result and the flag that says the cursor is on a row. Failures leave
 * as OdbcError, except that a value or later row failing inside a rowset becomes a diagnostic
 * record and a row status.
 */
#include "statement.h"

#include "convert.h"
#include "environment.h"

#include <cstring>

namespace liteaccess {

namespace {

// The size of one element of a fixed-size C type; 0 for character and binary types.
SQLLEN fixedSize(SQLSMALLINT cType)
{
    // boundColumns() uses this as the distance between rows in column-wise binding, and takes 0 as
    // the sign to step by the bound buffer length instead.
    switch (cType) {
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
        return 1;
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
        return 2;
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_FLOAT:
        return 4;
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_DOUBLE:
        return 8;
    case SQL_C_TYPE_DATE:
        return sizeof(SQL_DATE_STRUCT);
    case SQL_C_TYPE_TIME:
        return sizeof(SQL_TIME_STRUCT);
    case SQL_C_TYPE_TIMESTAMP:
        return sizeof(SQL_TIMESTAMP_STRUCT);
    case SQL_C_NUMERIC:
        return sizeof(SQL_NUMERIC_STRUCT);
    case SQL_C_GUID:
        return sizeof(SQLGUID);
    default:
        return 0;
    }
}

// Reports the values that did not convert cleanly, by row of the rowset and column. A fetch
// may say it of many values, so each text is made once and shared by their records.
class ConversionWarnings {
public:
    explicit ConversionWarnings(Diagnostics &diag) : m_diag(diag) { }

    // Row and column both count from 1 here, so fetchRows() adds 1 to its own row and column
    // indexes. Exact conversions must be filtered out by the caller, since state() would report
    // one as a general warning.
    void add(SQLLEN row, Conversion conversion, SQLUSMALLINT column)
    {
        m_diag.addForValue(row, column, state(conversion), text(conversion, column));
    }

private:
    static Sqlstate state(Conversion conversion)
    {
        switch (conversion) {
        case Conversion::Truncated:
            return Sqlstate::S01004;
        case Conversion::Fractional:
            return Sqlstate::S01S07;
        default:
            return Sqlstate::S01000;
        }
    }

    const std::shared_ptr<const std::string> &text(Conversion conversion, SQLUSMALLINT column)
    {
        // The truncation and fraction texts name no column, so one string of each kind serves all
        // records. The text for a changed value names its column and is therefore kept per column.
        if (conversion != Conversion::Changed) {
            auto &shared = conversion == Conversion::Truncated ? m_truncated : m_fractional;
            if (!shared)
                shared = Diagnostics::tagged(state(conversion), {});
            return shared;
        }
        // The column number is the index itself, so column 3 needs a vector of 4 entries. Entries
        // of columns without a warning stay null and cost no text.
        if (m_changed.size() <= column)
            m_changed.resize(size_t(column) + 1);
        if (!m_changed[column])
            m_changed[column] = Diagnostics::tagged(
                Sqlstate::S01000,
                "The value of column " + std::to_string(column)
                    + " is not returned as stored: the requested type holds it only in another "
                      "form.");
        return m_changed[column];
    }

    Diagnostics &m_diag;
    std::shared_ptr<const std::string> m_truncated;
    std::shared_ptr<const std::string> m_fractional;
    std::vector<std::shared_ptr<const std::string>> m_changed; // by column number
};

} // namespace

Statement::Statement(Connection &connection) :
    Handle(HandleKind::Statement), m_connection(connection)
{
    m_connection.adopt(this);
}

Statement::~Statement()
{
    // The cursor and the query go first, while the connection still has this statement on its
    // books.
    finalize();
    m_connection.release(this);
}

// Drops the cursor and the query but keeps column bindings, parameters and attributes, so an
// application may bind before it prepares and reuse its bindings for the next statement.
void Statement::finalize()
{
    m_result.reset(); // before the statement whose rows it reads
    m_onRow = false;
    m_query.reset();
    m_preparedColumns.clear();
}

void Statement::prepare(const std::string &sql)
{
    // The old statement goes before the new text is tried. If the backend rejects the text, no
    // query is left and execute() answers HY010 instead of running the earlier one.
    finalize();
    m_rowCount = -1;
    m_query = m_connection.backend().prepare(sql);
    // Kept so that columns() can describe the result before the statement has been executed.
    m_preparedColumns = m_query->columns();
}

SQLRETURN Statement::execute()
{
    if (!m_query)
        throw OdbcError(Sqlstate::SHY010, "No statement has been prepared.");
    // The previous run's cursor is dropped before the query runs again. If the run throws, no
    // result is open and the row count stays -1.
    m_result.reset();
    m_onRow = false;
    m_rowCount = -1;
    if (m_paramsProcessed)
        *m_paramsProcessed = 1;
    // The offset is read through the application's pointer at each run, so changing the value
    // there moves the parameters without binding them again.
    Execution execution = m_query->run(m_parameters, m_paramBindOffset ? *m_paramBindOffset : 0);
    m_rowsDelivered = 0;
    m_cursorFailure.reset();
    m_result = std::move(execution.result);
    m_rowCount = execution.rowCount;
    for (const auto &reason : m_query->leftOut())
        diagnostics().add(Sqlstate::S01000, reason);
    // This is checked after the warnings are recorded, so they remain available with SQL_NO_DATA.
    // An ODBC 2 application gets a success code and a row count of 0 instead.
    if (execution.searched && m_rowCount == 0
        && m_connection.environment().odbcVersion() != SQL_OV_ODBC2)
        return SQL_NO_DATA;
    return m_query->leftOut().empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

void Statement::setResult(std::unique_ptr<Result> result)
{
    // This also discards a prepared query, so execute() fails with HY010 until the next prepare().
    finalize();
    m_result = std::move(result);
    m_rowCount = -1;
    m_rowsDelivered = 0;
    m_cursorFailure.reset();
}

void Statement::closeCursor(bool strict)
{
    if (!m_result) {
        if (strict)
            throw OdbcError(Sqlstate::S24000, "There is no open cursor to close.");
        return;
    }
    m_result.reset();
    m_onRow = false;
    // The query itself survives and can be executed again. There is none when the result came from
    // setResult().
    if (m_query)
        m_query->closeCursor();
}

const std::vector<ColumnInfo> &Statement::columns() const
{
    // The reference points into the open result or the prepared list, so it must not be kept
    // across a call that replaces or closes either.
    return m_result ? m_result->columns() : m_preparedColumns;
}

const ColumnInfo &Statement::column(SQLUSMALLINT number) const
{
    const auto &all = columns();
    if (number < 1 || number > all.size())
        throw OdbcError(Sqlstate::S07009, "Column " + std::to_string(number) + " does not exist.");
    return all[number - 1u];
}

SQLSMALLINT Statement::reportedType(SQLSMALLINT sqlType) const
{
    return m_connection.environment().odbcVersion() == SQL_OV_ODBC2 ? odbc2Type(sqlType) : sqlType;
}

SQLSMALLINT Statement::parameterCount() const
{
    if (!m_query)
        throw OdbcError(Sqlstate::SHY010, "No statement has been prepared.");
    return m_query->parameterCount();
}

Statement::ParameterDescription Statement::describeParameter(SQLUSMALLINT number) const
{
    // Number 0 is refused before parameterCount() is asked. Any other number on an unprepared
    // statement gives HY010 from there.
    if (number < 1 || number > parameterCount())
        throw OdbcError(Sqlstate::S07009,
                        "The statement has no parameter " + std::to_string(number) + ".");
    return {};
}

void Statement::bindColumn(SQLUSMALLINT column, const ColumnBinding &binding)
{
    if (column == 0)
        throw OdbcError(Sqlstate::S07009, "Bookmark columns are not supported.");
    if (binding.bufferLength < 0)
        throw OdbcError(Sqlstate::SHY090, "");
    // Binding column 3 first creates unbound entries for columns 1 and 2, which boundColumns()
    // skips.
    if (m_bindings.size() < column)
        m_bindings.resize(column);
    // A binding whose buffer and indicator are both null unbinds the column, because bound() is
    // then false.
    m_bindings[column - 1u] = binding;
}

void Statement::bindParameter(SQLUSMALLINT number, const Parameter &parameter)
{
    if (number == 0)
        throw OdbcError(Sqlstate::S07009, "Parameters are numbered from 1.");
    if (parameter.ioType != SQL_PARAM_INPUT)
        throw OdbcError(Sqlstate::SHY105, "Only input parameters are supported.");
    if (m_parameters.size() < number)
        m_parameters.resize(number);
    m_parameters[number - 1u] = parameter;
    // Set after the copy, so the stored parameter counts as bound whatever the caller's flag says.
    m_parameters[number - 1u].bound = true;
}

std::vector<Statement::BoundColumn> Statement::boundColumns() const
{
    // Worked out once per fetch, so the per-row work is only pointer arithmetic.
    std::vector<BoundColumn> bound;
    const auto &columns = m_result->columns();
    // Bindings beyond the last result column are ignored: with 5 bindings and 3 columns, only the
    // first 3 are considered.
    const size_t count = std::min(m_bindings.size(), columns.size());
    const SQLLEN offset = m_rowBindOffset ? *m_rowBindOffset : 0;
    for (size_t c = 0; c < count; ++c) {
        const ColumnBinding &binding = m_bindings[c];
        if (!binding.bound())
            continue;
        BoundColumn column;
        column.index = static_cast<int>(c);
        column.cType = resolveCType(binding.cType, columns[c].type);
        column.bufferLength = binding.bufferLength;
        // Column-wise, each column is an array of its own. A SQL_C_SLONG value for row index 2
        // lies 8 bytes in, and one in 20-byte character buffers lies 40 bytes in.
        if (m_rowBindType == SQL_BIND_BY_COLUMN) {
            const SQLLEN size = fixedSize(column.cType);
            column.dataStep = size ? size : binding.bufferLength;
            column.indicatorStep = sizeof(SQLLEN);
        } else {
            // Row-wise, the bind type is the size of the application's row structure. With 48, row
            // index 2 lies 96 bytes on for both value and indicator.
            column.dataStep = column.indicatorStep = static_cast<SQLLEN>(m_rowBindType);
        }
        // The offset is added only to real pointers. A null one must stay null, as fetchRows()
        // tests it to see whether there is a place to write.
        if (binding.buffer)
            column.data = static_cast<char *>(binding.buffer) + offset;
        if (binding.indicator)
            column.indicator = reinterpret_cast<char *>(binding.indicator) + offset;
        bound.push_back(column);
    }
    return bound;
}

SQLRETURN Statement::fetch(SQLSMALLINT orientation)
{
    if (!m_result)
        throw OdbcError(Sqlstate::S24000, "There is no result to fetch from.");
    if (orientation != SQL_FETCH_NEXT)
        throw OdbcError(Sqlstate::SHY106,
                        "The cursor is forward-only: only SQL_FETCH_NEXT is supported.");
    return fetchRows();
}

SQLRETURN Statement::fetchRows()
{
    // A cursor that could not go on stays where it stopped: every later fetch reports the
    // same failure instead of a quiet end of the rows.
    if (m_cursorFailure)
        throw *m_cursorFailure;
    // No valid column has number 0, so the next getData() starts its column from the beginning on
    // the new row.
    m_dataColumn = 0;
    const auto &columns = m_result->columns();
    // With retrieval off, the cursor still moves and counts rows, but nothing is converted or
    // copied.
    const std::vector<BoundColumn> bound
        = m_retrieveData == SQL_RD_ON ? boundColumns() : std::vector<BoundColumn>();
    SQLULEN fetched = 0;
    SQLULEN errors = 0;
    bool warnings = false;
    ConversionWarnings conversionWarnings(diagnostics());
    // One lock for the whole rowset instead of one for every part of every value.
    const ResultLock lock(*m_result);
    for (; fetched < m_rowArraySize; ++fetched) {
        // The limit covers the whole cursor, not one rowset: with a limit of 5 and an array of 3,
        // fetches deliver 3 rows, then 2, then SQL_NO_DATA.
        if (m_maxRows && m_rowsDelivered >= m_maxRows)
            break;
        bool more = false;
        try {
            more = m_result->next();
        } catch (const OdbcError &error) {
            // Kept before deciding how to report it, so that later fetches throw it again from the
            // check at the top.
            m_cursorFailure = error;
            if (fetched == 0)
                throw;
            // The rows already in the rowset were read whole and are handed out; the row that
            // could not be read takes the next place, in error.
            diagnostics().addForValue(static_cast<SQLLEN>(fetched) + 1, SQL_NO_COLUMN_NUMBER,
                                      error);
            if (m_rowStatus)
                m_rowStatus[fetched] = SQL_ROW_ERROR;
            ++errors;
            ++fetched;
            break;
        }
        if (!more)
            break;
        ++m_rowsDelivered;
        SQLUSMALLINT status = SQL_ROW_SUCCESS;
        const auto row = static_cast<SQLLEN>(fetched);
        for (const BoundColumn &column : bound) {
            Target target;
            target.cType = column.cType;
            target.bufferLength = column.bufferLength;
            if (column.data)
                target.buffer = column.data + row * column.dataStep;
            if (column.indicator)
                target.indicator
                    = reinterpret_cast<SQLLEN *>(column.indicator + row * column.indicatorStep);
            // A value that fails does not stop the row: its error is recorded and the remaining
            // columns are still converted.
            try {
                const Conversion outcome = convertCell(m_result->cell(column.index),
                                                       columns[size_t(column.index)].type, target);
                const auto number = static_cast<SQLUSMALLINT>(column.index + 1);
                if (outcome != Conversion::Exact) {
                    conversionWarnings.add(row + 1, outcome, number);
                    // A warning raises only a row that is still clean, so it never hides an
                    // earlier error in the same row.
                    if (status == SQL_ROW_SUCCESS)
                        status = SQL_ROW_SUCCESS_WITH_INFO;
                }
            } catch (const OdbcError &error) {
                diagnostics().addForValue(row + 1, column.index + 1, error);
                status = SQL_ROW_ERROR;
            }
        }
        if (status == SQL_ROW_ERROR)
            ++errors;
        else if (status == SQL_ROW_SUCCESS_WITH_INFO)
            warnings = true;
        if (m_rowStatus)
            m_rowStatus[fetched] = status;
    }
    // After a fetch that finds no row this is false, and getData() refuses with 24000.
    m_onRow = fetched > 0;
    if (m_rowStatus) {
        // With an array of 10 and 4 rows fetched, entries 4 to 9 are marked empty, so no status
        // from an earlier fetch remains there.
        for (SQLULEN r = fetched; r < m_rowArraySize; ++r)
            m_rowStatus[r] = SQL_ROW_NOROW;
    }
    if (m_rowsFetched)
        *m_rowsFetched = fetched;
    if (fetched == 0)
        return SQL_NO_DATA;
    // Only a rowset in which all rows failed is an error as a whole. One failed row out of 3 gives
    // SQL_SUCCESS_WITH_INFO.
    if (errors == fetched)
        return SQL_ERROR;
    return errors || warnings ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN Statement::getData(SQLUSMALLINT columnNumber, SQLSMALLINT cType, SQLPOINTER buffer,
                             SQLLEN bufferLength, SQLLEN *indicator)
{
    if (!m_result || !m_onRow)
        throw OdbcError(Sqlstate::S24000, "The cursor is not positioned on a row.");
    if (m_rowArraySize > 1)
        throw OdbcError(Sqlstate::SHYC00,
                        "SQLGetData works only while the row array holds one row.");
    if (bufferLength < 0)
        throw OdbcError(Sqlstate::SHY090, "");
    const ColumnInfo &info = column(columnNumber);
    // Moving to another column forgets the place in the last one, so coming back to a column reads
    // it from its start.
    if (columnNumber != m_dataColumn) {
        m_dataColumn = columnNumber;
        m_dataOffset = 0;
        m_dataDone = false;
        m_dataLoaded = false;
        m_dataBytes.clear();
    }
    if (m_dataDone)
        return SQL_NO_DATA;
    const ResultLock lock(*m_result);
    const Cell cell = m_result->cell(columnNumber - 1);
    const SQLSMALLINT resolved = resolveCType(cType, info.type);
    const bool parts
        = resolved == SQL_C_CHAR || resolved == SQL_C_WCHAR || resolved == SQL_C_BINARY;
    // Fixed-size values and nulls are delivered in one call, and the next call for the same column
    // returns SQL_NO_DATA. The flag is set after the conversion, so a call that throws can be
    // repeated.
    if (!parts || cell.isNull()) {
        if (!buffer && !parts && !cell.isNull())
            throw OdbcError(Sqlstate::SHY009, "SQLGetData needs a buffer for a fixed-size type.");
        const Conversion outcome
            = convertCell(cell, info.type, {resolved, buffer, bufferLength, indicator});
        m_dataDone = true;
        if (outcome != Conversion::Exact) {
            ConversionWarnings(diagnostics()).add(1, outcome, columnNumber);
            return SQL_SUCCESS_WITH_INFO;
        }
        return SQL_SUCCESS;
    }

    // Character and binary values come in parts: each call continues where the last stopped.
    if (!m_dataLoaded) {
        // Converted once and kept, so that the following calls continue in the same bytes.
        m_dataBytes = cellBytes(cell, info.type, resolved);
        m_dataLoaded = true;
        m_dataChanged = !keepsStoredValue(cell, info.type, resolved);
    }
    const size_t remaining = m_dataBytes.size() - m_dataOffset;
    // This is the length left before the current part. A 25-byte SQL_C_CHAR value read with an
    // 11-byte buffer reports 25, 15 and 5 while handing out 10, 10 and 5 bytes.
    if (indicator)
        *indicator = static_cast<SQLLEN>(remaining);
    const SQLLEN terminator = resolved == SQL_C_CHAR ? 1
        : resolved == SQL_C_WCHAR                    ? static_cast<SQLLEN>(sizeof(SQLWCHAR))
                                                     : 0;
    // Negative room means there is no buffer, or one too small even for the terminator.
    SQLLEN room = buffer ? bufferLength - terminator : -1;
    // Rounds down to whole wide characters: with 2-byte characters, a 9-byte buffer has room for 7
    // bytes and uses 6. Negative room is left alone, because rounding -1 would give 0 and lead to
    // a write through a null buffer.
    if (terminator > 1 && room > 0)
        room -= room % terminator;
    // An empty value with room for just the terminator does not count as a probe. It goes on to
    // the copy, gets its terminator and is finished.
    if (room < 0 || (room == 0 && remaining > 0)) {
        // A probe: it reports the length and hands out nothing. A buffer with room for the
        // terminator alone still gets it, so that it holds a string.
        if (room == 0)
            std::memset(buffer, 0, static_cast<size_t>(terminator));
        if (remaining == 0)
            return SQL_SUCCESS;
        diagnostics().add(Sqlstate::S01004, "");
        return SQL_SUCCESS_WITH_INFO;
    }
    if (m_dataChanged) { // said once, with the first part handed out
        ConversionWarnings(diagnostics()).add(1, Conversion::Changed, columnNumber);
        m_dataChanged = false;
    }
    const size_t count = std::min(remaining, static_cast<size_t>(room));
    std::memcpy(buffer, m_dataBytes.data() + m_dataOffset, count);
    if (terminator)
        std::memset(static_cast<char *>(buffer) + count, 0, static_cast<size_t>(terminator));
    // The terminator is not counted, so the next part starts right after the last value byte and
    // overwrites nothing of the value.
    m_dataOffset += count;
    if (count < remaining) {
        diagnostics().add(Sqlstate::S01004, "");
        return SQL_SUCCESS_WITH_INFO;
    }
    m_dataDone = true;
    m_dataBytes.clear();
    return SQL_SUCCESS;
}

} // namespace liteaccess
