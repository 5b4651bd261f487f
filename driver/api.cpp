// The ANSI (UTF-8) entry points, and the bodies the wide entry points share with them.

#include "catalog.h"
#include "connection_string.h"
#include "entry.h"

#include <optional>

using namespace liteaccess;

namespace liteaccess::api {

std::optional<std::string> optionalName(const SQLCHAR *text, SQLSMALLINT length)
{
    if (!text)
        return std::nullopt;
    return inputString(text, length);
}

std::optional<std::string> optionalName(const SQLWCHAR *text, SQLSMALLINT length)
{
    if (!text)
        return std::nullopt;
    return inputString(text, length);
}

SQLRETURN driverConnect(Connection &connection, const std::string &in, const StringTarget &out,
                        SQLSMALLINT *outLength)
{
    // Whatever completion the caller asks for, the driver never prompts: everything it needs
    // is in the connection string, and what is missing is an error.
    const std::string completed = connection.connect(ConnectionString::parse(in));
    putString(connection, completed, out, outLength);
    return SQL_SUCCESS;
}

SQLRETURN executeDirect(Statement &statement, const std::string &sql)
{
    statement.prepare(sql);
    return statement.execute();
}

namespace {

bool odbc2(Statement &statement)
{
    return statement.connection().environment().odbcVersion() == SQL_OV_ODBC2;
}

const std::string &requiredName(const std::optional<std::string> &name, const char *function)
{
    if (!name)
        throw OdbcError(Sqlstate::SHY009, std::string(function) + " needs a table name.");
    return *name;
}

} // namespace

SQLRETURN tables(Statement &statement, const std::optional<std::string> &catalogName,
                 const std::optional<std::string> &schemaName,
                 const std::optional<std::string> &tablePattern,
                 const std::optional<std::string> &tableTypes)
{
    statement.setResult(catalog::tables(statement.connection().backend(), catalogName, schemaName,
                                        tablePattern, tableTypes));
    return SQL_SUCCESS;
}

SQLRETURN columns(Statement &statement, const std::optional<std::string> &tablePattern,
                  const std::optional<std::string> &columnPattern)
{
    statement.setResult(catalog::columns(statement.connection().backend(),
                                         tablePattern.value_or("%"), columnPattern.value_or("%"),
                                         odbc2(statement)));
    return SQL_SUCCESS;
}

SQLRETURN primaryKeys(Statement &statement, const std::optional<std::string> &table)
{
    statement.setResult(catalog::primaryKeys(statement.connection().backend(),
                                             requiredName(table, "SQLPrimaryKeys")));
    return SQL_SUCCESS;
}

SQLRETURN specialColumns(Statement &statement, SQLUSMALLINT identifier,
                         const std::optional<std::string> &table)
{
    statement.setResult(catalog::specialColumns(statement.connection().backend(), identifier,
                                                requiredName(table, "SQLSpecialColumns"),
                                                odbc2(statement)));
    return SQL_SUCCESS;
}

SQLRETURN statistics(Statement &statement, const std::optional<std::string> &table, bool uniqueOnly)
{
    statement.setResult(catalog::statistics(statement.connection().backend(),
                                            requiredName(table, "SQLStatistics"), uniqueOnly));
    return SQL_SUCCESS;
}

SQLRETURN typeInfo(Statement &statement, SQLSMALLINT dataType)
{
    statement.setResult(catalog::typeInfo(dataType, odbc2(statement)));
    return SQL_SUCCESS;
}

} // namespace liteaccess::api

// ---- Handles ----

LITEACCESS_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input,
                                                   SQLHANDLE *output)
{
    if (!output)
        return SQL_ERROR;
    try {
        switch (type) {
        case SQL_HANDLE_ENV:
            *output = new Environment();
            return SQL_SUCCESS;
        case SQL_HANDLE_DBC: {
            auto *environment
                = static_cast<Environment *>(Handle::find(input, HandleKind::Environment));
            if (!environment)
                return SQL_INVALID_HANDLE;
            *output = new Connection(*environment);
            return SQL_SUCCESS;
        }
        case SQL_HANDLE_STMT:
            return onConnection(input, [&](Connection &connection) {
                connection.backend(); // 08003 unless connected
                *output = new Statement(connection);
                return SQL_SUCCESS;
            });
        case SQL_HANDLE_DESC:
            return onConnection(input, [&](Connection &) -> SQLRETURN {
                throw OdbcError(Sqlstate::SHYC00, "Explicit descriptors are not supported.");
            });
        default:
            return SQL_ERROR;
        }
    } catch (...) {
        *output = SQL_NULL_HANDLE;
        return SQL_ERROR;
    }
}

namespace {

// The body of SQLFreeHandle, which SQLFreeStmt(SQL_DROP) shares. It is not guarded like the
// other entry points: once the handle is deleted nothing may touch it, not even to record how
// the call ended.
SQLRETURN freeHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    const HandleKind kind = type == SQL_HANDLE_ENV ? HandleKind::Environment
        : type == SQL_HANDLE_DBC                   ? HandleKind::Connection
                                                   : HandleKind::Statement;
    if (type != SQL_HANDLE_ENV && type != SQL_HANDLE_DBC && type != SQL_HANDLE_STMT)
        return SQL_INVALID_HANDLE;
    Handle *found = Handle::find(handle, kind);
    if (!found)
        return SQL_INVALID_HANDLE;
    found->diagnostics().clear();
    if (const auto *environment = dynamic_cast<Environment *>(found);
        environment && environment->hasConnections()) {
        found->diagnostics().add(Sqlstate::SHY010, "The environment still has connections.");
        return SQL_ERROR;
    }
    if (const auto *connection = dynamic_cast<Connection *>(found);
        connection && connection->connected()) {
        found->diagnostics().add(Sqlstate::SHY010, "Disconnect before freeing the connection.");
        return SQL_ERROR;
    }
    delete found;
    return SQL_SUCCESS;
}

} // namespace

LITEACCESS_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    return freeHandle(type, handle);
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option)
{
    if (option == SQL_DROP)
        return freeHandle(SQL_HANDLE_STMT, handle);
    return onStatement(handle, [&](Statement &statement) {
        switch (option) {
        case SQL_CLOSE:
            statement.closeCursor(false);
            return SQL_SUCCESS;
        case SQL_UNBIND:
            statement.unbindColumns();
            return SQL_SUCCESS;
        case SQL_RESET_PARAMS:
            statement.resetParameters();
            return SQL_SUCCESS;
        default:
            throw OdbcError(Sqlstate::SHY092, "");
        }
    });
}

// ---- Environment ----

LITEACCESS_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV handle, SQLINTEGER attribute,
                                                  SQLPOINTER value, SQLINTEGER)
{
    return onEnvironment(handle, [&](Environment &environment) {
        return environment.setAttribute(attribute, value);
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV handle, SQLINTEGER attribute,
                                                  SQLPOINTER value, SQLINTEGER, SQLINTEGER *length)
{
    return onEnvironment(handle, [&](Environment &environment) {
        return environment.getAttribute(attribute, value, length);
    });
}

// ---- Connections ----

LITEACCESS_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC handle, SQLCHAR *dsn, SQLSMALLINT dsnLength,
                                               SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT)
{
    return onConnection(handle, [&](Connection &connection) {
        connection.connectDsn(inputString(dsn, dsnLength));
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC handle, SQLHWND, SQLCHAR *in,
                                                     SQLSMALLINT inLength, SQLCHAR *out,
                                                     SQLSMALLINT outCapacity,
                                                     SQLSMALLINT *outLength, SQLUSMALLINT)
{
    return onConnection(handle, [&](Connection &connection) {
        return api::driverConnect(connection, inputString(in, inLength),
                                  {out, outCapacity, false, false}, outLength);
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC handle)
{
    return onConnection(handle, [&](Connection &connection) {
        connection.disconnect();
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC handle, SQLINTEGER attribute,
                                                      SQLPOINTER value, SQLINTEGER)
{
    return onConnection(handle, [&](Connection &connection) {
        connection.setAttribute(attribute, value);
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC handle, SQLINTEGER attribute,
                                                      SQLPOINTER value, SQLINTEGER capacity,
                                                      SQLINTEGER *length)
{
    return onConnection(handle, [&](Connection &connection) {
        putAttribute(connection, connection.attribute(attribute), value, capacity, length, false);
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC handle, SQLUSMALLINT type, SQLPOINTER value,
                                               SQLSMALLINT capacity, SQLSMALLINT *length)
{
    return onConnection(handle, [&](Connection &connection) {
        putAttribute(connection, connection.info(type), value, capacity, length, false);
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetFunctions(SQLHDBC handle, SQLUSMALLINT function,
                                                    SQLUSMALLINT *supported)
{
    return onConnection(handle, [&](Connection &) {
        if (!supported)
            throw OdbcError(Sqlstate::SHY009, "");
        supportedFunctions(function, supported);
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle,
                                               SQLSMALLINT completion)
{
    if (type == SQL_HANDLE_ENV) // the driver manager ends each connection's own transaction
        return onEnvironment(handle, [](Environment &) { return SQL_SUCCESS; });
    if (type != SQL_HANDLE_DBC)
        return SQL_INVALID_HANDLE;
    return onConnection(handle, [&](Connection &connection) {
        connection.endTransaction(completion);
        return SQL_SUCCESS;
    });
}

// ---- Statements ----

LITEACCESS_EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT handle, SQLCHAR *sql, SQLINTEGER length)
{
    return onStatement(handle, [&](Statement &statement) {
        statement.prepare(inputString(sql, length));
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT handle)
{
    return onStatement(handle, [](Statement &statement) { return statement.execute(); });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT handle, SQLCHAR *sql, SQLINTEGER length)
{
    return onStatement(handle, [&](Statement &statement) {
        return api::executeDirect(statement, inputString(sql, length));
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLNativeSql(SQLHDBC handle, SQLCHAR *in, SQLINTEGER inLength,
                                                 SQLCHAR *out, SQLINTEGER capacity,
                                                 SQLINTEGER *length)
{
    return onConnection(handle, [&](Connection &connection) {
        putString(connection, inputString(in, inLength), {out, capacity, false, false}, length);
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT handle, SQLSMALLINT *count)
{
    return onStatement(handle, [&](Statement &statement) {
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
        const Statement::ParameterDescription described = statement.describeParameter(number);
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
        return api::columnAttribute(statement, column, field, text, capacity, length, number,
                                    false);
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLBindCol(SQLHSTMT handle, SQLUSMALLINT column,
                                               SQLSMALLINT cType, SQLPOINTER buffer,
                                               SQLLEN bufferLength, SQLLEN *indicator)
{
    return onStatement(handle, [&](Statement &statement) {
        statement.bindColumn(column, {cType, buffer, bufferLength, indicator});
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT handle)
{
    return onStatement(handle,
                       [](Statement &statement) { return statement.fetch(SQL_FETCH_NEXT); });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT handle, SQLSMALLINT orientation, SQLLEN)
{
    return onStatement(handle, [&](Statement &statement) { return statement.fetch(orientation); });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT handle, SQLUSMALLINT column,
                                               SQLSMALLINT cType, SQLPOINTER buffer,
                                               SQLLEN bufferLength, SQLLEN *indicator)
{
    return onStatement(handle, [&](Statement &statement) {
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
    return onStatement(handle, [](Statement &statement) {
        statement.closeCursor(false);
        return SQL_NO_DATA;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute,
                                                   SQLPOINTER value, SQLINTEGER)
{
    return onStatement(handle, [&](Statement &statement) {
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

// ---- Diagnostics ----

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle,
                                                  SQLSMALLINT record, SQLCHAR *state,
                                                  SQLINTEGER *native, SQLCHAR *message,
                                                  SQLSMALLINT capacity, SQLSMALLINT *length)
{
    return api::getDiagRec(type, handle, record, {state, state ? 6 : 0, false, false}, native,
                           {message, capacity, false, false}, length);
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle,
                                                    SQLSMALLINT record, SQLSMALLINT field,
                                                    SQLPOINTER info, SQLSMALLINT capacity,
                                                    SQLSMALLINT *length)
{
    return api::getDiagField(type, handle, record, field, info, capacity, length, false);
}

// ---- Catalogue ----

LITEACCESS_EXPORT SQLRETURN SQL_API SQLTables(SQLHSTMT handle, SQLCHAR *catalog,
                                              SQLSMALLINT catalogLength, SQLCHAR *schema,
                                              SQLSMALLINT schemaLength, SQLCHAR *table,
                                              SQLSMALLINT tableLength, SQLCHAR *types,
                                              SQLSMALLINT typesLength)
{
    return onStatement(handle, [&](Statement &statement) {
        return api::tables(statement, api::optionalName(catalog, catalogLength),
                           api::optionalName(schema, schemaLength),
                           api::optionalName(table, tableLength),
                           api::optionalName(types, typesLength));
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLColumns(SQLHSTMT handle, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                                               SQLSMALLINT, SQLCHAR *table, SQLSMALLINT tableLength,
                                               SQLCHAR *column, SQLSMALLINT columnLength)
{
    return onStatement(handle, [&](Statement &statement) {
        return api::columns(statement, api::optionalName(table, tableLength),
                            api::optionalName(column, columnLength));
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT handle, SQLCHAR *, SQLSMALLINT,
                                                   SQLCHAR *, SQLSMALLINT, SQLCHAR *table,
                                                   SQLSMALLINT tableLength)
{
    return onStatement(handle, [&](Statement &statement) {
        return api::primaryKeys(statement, api::optionalName(table, tableLength));
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT handle, SQLUSMALLINT identifier,
                                                      SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                                                      SQLSMALLINT, SQLCHAR *table,
                                                      SQLSMALLINT tableLength, SQLUSMALLINT,
                                                      SQLUSMALLINT)
{
    return onStatement(handle, [&](Statement &statement) {
        return api::specialColumns(statement, identifier, api::optionalName(table, tableLength));
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLStatistics(SQLHSTMT handle, SQLCHAR *, SQLSMALLINT,
                                                  SQLCHAR *, SQLSMALLINT, SQLCHAR *table,
                                                  SQLSMALLINT tableLength, SQLUSMALLINT unique,
                                                  SQLUSMALLINT)
{
    return onStatement(handle, [&](Statement &statement) {
        return api::statistics(statement, api::optionalName(table, tableLength),
                               unique == SQL_INDEX_UNIQUE);
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT handle, SQLSMALLINT dataType)
{
    return onStatement(handle,
                       [&](Statement &statement) { return api::typeInfo(statement, dataType); });
}
