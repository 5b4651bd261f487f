// The ANSI entry points of statements, and the body SQLExecDirect shares with its wide form.

#include "entry.h"

using namespace liteaccess;

namespace liteaccess::api {

// Takes SQL that inputString has already turned into a std::string, so its narrow and wide callers
// differ only in that conversion. No status is taken from prepare: a failure there can keep
// execute from running only by throwing.
SQLRETURN executeDirect(Statement &statement, const std::string &sql)
{
    statement.prepare(sql);
    return statement.execute();
}

} // namespace liteaccess::api

// Under ODBC, `length` is a character count or SQL_NTS for null-terminated text; reading it is
// left to inputString.
LITEACCESS_EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT handle, SQLCHAR *sql, SQLINTEGER length)
{
    // The lambda captures the arguments by reference, so it must run before onStatement returns.
    // The entry points below rely on the same rule.
    return onStatement(handle, [&](Statement &statement) {
        statement.prepare(inputString(sql, length));
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT handle)
{
    // The code from execute is handed back instead of a fixed SQL_SUCCESS, because running a
    // statement has more than one good outcome: a searched UPDATE or DELETE that matches no row is
    // to end in SQL_NO_DATA.
    return onStatement(handle, [](Statement &statement) { return statement.execute(); });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT handle, SQLCHAR *sql, SQLINTEGER length)
{
    return onStatement(handle, [&](Statement &statement) {
        return api::executeDirect(statement, inputString(sql, length));
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT handle, SQLSMALLINT *count)
{
    return onStatement(handle, [&](Statement &statement) {
        // A null output pointer means the application does not want that value, so it is skipped
        // and the call still succeeds.
        if (count)
            *count = statement.parameterCount();
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT handle, SQLUSMALLINT number,
                                                     SQLSMALLINT *sqlType, SQLULEN *size,
                                                     SQLSMALLINT *decimalDigits,
                                                     SQLSMALLINT *nullable)
{
    return onStatement(handle, [&](Statement &statement) {
        // Described once, before any output is written: if this throws, for a bad number say, the
        // application's variables keep their old contents.
        const Statement::ParameterDescription described = statement.describeParameter(number);
        // Only the type goes through reportedType; the other three fields are copied as they were
        // described.
        if (sqlType)
            *sqlType = statement.reportedType(described.sqlType);
        if (size)
            *size = described.size;
        if (decimalDigits)
            *decimalDigits = described.decimalDigits;
        if (nullable)
            *nullable = described.nullable;
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLBindParameter(SQLHSTMT handle, SQLUSMALLINT number,
                                                     SQLSMALLINT ioType, SQLSMALLINT cType,
                                                     SQLSMALLINT sqlType, SQLULEN columnSize,
                                                     SQLSMALLINT decimalDigits, SQLPOINTER buffer,
                                                     SQLLEN bufferLength, SQLLEN *indicator)
{
    return onStatement(handle, [&](Statement &statement) {
        // Nothing is read from the application's memory here. `buffer` and `indicator` are stored
        // as bare pointers, and PreparedQuery::run takes the values at execution, so the
        // application has to keep both alive until then.
        Parameter parameter;
        parameter.ioType = ioType;
        parameter.cType = cType;
        parameter.sqlType = sqlType;
        parameter.columnSize = columnSize;
        parameter.decimalDigits = decimalDigits;
        parameter.buffer = buffer;
        parameter.bufferLength = bufferLength;
        parameter.indicator = indicator;
        statement.bindParameter(number, parameter);
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT *count)
{
    return onStatement(handle, [&](Statement &statement) {
        // An empty column list gives 0, which is how ODBC says that a statement returns no rows.
        // The cast narrows a size_t to 16 bits, which hold up to 32767.
        if (count)
            *count = static_cast<SQLSMALLINT>(statement.columns().size());
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT handle, SQLUSMALLINT column,
                                                   SQLCHAR *name, SQLSMALLINT capacity,
                                                   SQLSMALLINT *nameLength, SQLSMALLINT *dataType,
                                                   SQLULEN *columnSize, SQLSMALLINT *digits,
                                                   SQLSMALLINT *nullable)
{
    return onStatement(handle, [&](Statement &statement) {
        // The third member of the braces is false for narrow text; SQLDescribeColW passes true
        // there and otherwise makes the same call.
        return api::describeColumn(statement, column, {name, capacity, false, false}, nameLength,
                                   dataType, columnSize, digits, nullable);
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLColAttribute(SQLHSTMT handle, SQLUSMALLINT column,
                                                    SQLUSMALLINT field, SQLPOINTER text,
                                                    SQLSMALLINT capacity, SQLSMALLINT *length,
                                                    SQLLEN *number)
{
    return onStatement(handle, [&](Statement &statement) {
        // Under ODBC `field` decides which output is filled, `text` for a character attribute or
        // `number` for a numeric one, so both are passed along.
        return api::columnAttribute(statement, column, field, text, capacity, length, number,
                                    false);
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLBindCol(SQLHSTMT handle, SQLUSMALLINT column,
                                               SQLSMALLINT cType, SQLPOINTER buffer,
                                               SQLLEN bufferLength, SQLLEN *indicator)
{
    return onStatement(handle, [&](Statement &statement) {
        // The braces fill the binding by position, so their order must follow its declaration. A
        // null buffer, ODBC's way to unbind a column, is passed on like any other.
        statement.bindColumn(column, {cType, buffer, bufferLength, indicator});
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT handle)
{
    // The same Statement::fetch serves SQLFetchScroll, so an application may mix both calls on one
    // cursor.
    return onStatement(handle,
                       [](Statement &statement) { return statement.fetch(SQL_FETCH_NEXT); });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT handle, SQLSMALLINT orientation, SQLLEN)
{
    // The row offset parameter is unnamed: fetch works from the orientation alone.
    return onStatement(handle, [&](Statement &statement) { return statement.fetch(orientation); });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT handle, SQLUSMALLINT column,
                                               SQLSMALLINT cType, SQLPOINTER buffer,
                                               SQLLEN bufferLength, SQLLEN *indicator)
{
    return onStatement(handle, [&](Statement &statement) {
        // The return code matters to the caller: under ODBC a long value is read in pieces by
        // repeated calls, with SQL_SUCCESS_WITH_INFO while more remains and SQL_NO_DATA after the
        // last piece.
        return statement.getData(column, cType, buffer, bufferLength, indicator);
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLRowCount(SQLHSTMT handle, SQLLEN *count)
{
    return onStatement(handle, [&](Statement &statement) {
        if (count)
            *count = statement.rowCount();
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT handle)
{
    return onStatement(handle, [](Statement &statement) {
        // ODBC makes SQLCloseCursor an error when no cursor is open, but not SQLMoreResults, which
        // passes false here.
        statement.closeCursor(true);
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLCancel(SQLHSTMT handle)
{
    // Statements run synchronously, so there is never anything in flight to cancel.
    return onStatement(handle, [](Statement &) { return SQL_SUCCESS; });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLMoreResults(SQLHSTMT handle)
{
    // A statement has a single result, so asking for the next one drops the rows still open and
    // answers SQL_NO_DATA each time.
    return onStatement(handle, [](Statement &statement) {
        statement.closeCursor(false);
        return SQL_NO_DATA;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute,
                                                   SQLPOINTER value, SQLINTEGER)
{
    return onStatement(handle, [&](Statement &statement) {
        // `value` holds either an integer or a pointer, depending on the attribute, so it is
        // passed on uninterpreted. The length argument is unnamed and unused.
        statement.setAttribute(attribute, value);
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute,
                                                   SQLPOINTER value, SQLINTEGER capacity,
                                                   SQLINTEGER *length)
{
    return onStatement(handle, [&](Statement &statement) {
        putAttribute(statement, statement.attribute(attribute), value, capacity, length, false);
        return SQL_SUCCESS;
    });
}
