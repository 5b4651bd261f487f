// The wide (UTF-16) entry points. Each converts its strings and shares its body with the
// ANSI entry point of the same name.

#include "engine/dialect.h"
#include "entry.h"

using namespace liteaccess;

LITEACCESS_EXPORT SQLRETURN SQL_API SQLConnectW(SQLHDBC handle, SQLWCHAR *dsn,
                                                SQLSMALLINT dsnLength, SQLWCHAR *, SQLSMALLINT,
                                                SQLWCHAR *, SQLSMALLINT)
{
    return onConnection(handle, [&](Connection &connection) {
        // Only the data source name is used. The parameters for user name and password are
        // unnamed, so what an application passes there has no effect.
        connection.connectDsn(inputString(dsn, dsnLength));
        return SQL_SUCCESS;
    });
}

// The window handle and the completion option are unnamed and do not reach driverConnect, which
// therefore works from the connection string alone, whatever prompting was asked for.
LITEACCESS_EXPORT SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC handle, SQLHWND, SQLWCHAR *in,
                                                      SQLSMALLINT inLength, SQLWCHAR *out,
                                                      SQLSMALLINT outCapacity,
                                                      SQLSMALLINT *outLength, SQLUSMALLINT)
{
    return onConnection(handle, [&](Connection &connection) {
        // The input is converted before the call, and the completed connection string goes back
        // through the braces, where true marks a UTF-16 buffer. ODBC counts this capacity in
        // characters, whereas the capacities given to putAttribute in this file are byte counts.
        return api::driverConnect(connection, inputString(in, inLength),
                                  {out, outCapacity, true, false}, outLength);
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC handle, SQLINTEGER attribute,
                                                       SQLPOINTER value, SQLINTEGER)
{
    return onConnection(handle, [&](Connection &connection) {
        // Passed on with neither length nor conversion, since `value` may be an integer stored in
        // the pointer itself; only the attribute number tells which it is.
        connection.setAttribute(attribute, value);
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC handle, SQLINTEGER attribute,
                                                       SQLPOINTER value, SQLINTEGER capacity,
                                                       SQLINTEGER *length)
{
    return onConnection(handle, [&](Connection &connection) {
        // The attribute is looked up before putAttribute starts, so a lookup that throws leaves
        // the output buffer untouched. The last argument asks for text in UTF-16; SQLGetStmtAttr
        // passes false at the same place.
        putAttribute(connection, connection.attribute(attribute), value, capacity, length, true);
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetInfoW(SQLHDBC handle, SQLUSMALLINT type, SQLPOINTER value,
                                                SQLSMALLINT capacity, SQLSMALLINT *length)
{
    return onConnection(handle, [&](Connection &connection) {
        // Information values take the same way out as attributes, because both may be text or a
        // number and the application supplies one untyped buffer for either.
        putAttribute(connection, connection.info(type), value, capacity, length, true);
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLPrepareW(SQLHSTMT handle, SQLWCHAR *sql, SQLINTEGER length)
{
    return onStatement(handle, [&](Statement &statement) {
        // The overload of inputString for SQLWCHAR yields the same kind of std::string as the
        // narrow one, so from here on a statement does not know which entry point its SQL came
        // through.
        statement.prepare(inputString(sql, length));
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT handle, SQLWCHAR *sql,
                                                   SQLINTEGER length)
{
    return onStatement(handle, [&](Statement &statement) {
        // The return code comes from execute, as in SQLExecDirect, so a change to executeDirect
        // affects both forms.
        return api::executeDirect(statement, inputString(sql, length));
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC handle, SQLWCHAR *in, SQLINTEGER inLength,
                                                  SQLWCHAR *out, SQLINTEGER capacity,
                                                  SQLINTEGER *length)
{
    // Works on a connection, not a statement: the SQL is only rewritten, never prepared or run.
    // The translator is given the text alone, without the connection. As in SQLDriverConnectW, the
    // output capacity is in characters.
    return onConnection(handle, [&](Connection &connection) {
        // The statement as the driver hands it to SQLite's engine.
        putString(connection, translateAccessSql(inputString(in, inLength)),
                  {out, capacity, true, false}, length);
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT handle, SQLUSMALLINT column,
                                                    SQLWCHAR *name, SQLSMALLINT capacity,
                                                    SQLSMALLINT *nameLength, SQLSMALLINT *dataType,
                                                    SQLULEN *columnSize, SQLSMALLINT *digits,
                                                    SQLSMALLINT *nullable)
{
    return onStatement(handle, [&](Statement &statement) {
        // `capacity` and `nameLength` count characters here under ODBC, not bytes, even though the
        // buffer is UTF-16.
        return api::describeColumn(statement, column, {name, capacity, true, false}, nameLength,
                                   dataType, columnSize, digits, nullable);
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT handle, SQLUSMALLINT column,
                                                     SQLUSMALLINT field, SQLPOINTER text,
                                                     SQLSMALLINT capacity, SQLSMALLINT *length,
                                                     SQLLEN *number)
{
    return onStatement(handle, [&](Statement &statement) {
        // `text` is an untyped pointer, and ODBC gives its capacity in bytes, unlike the name
        // buffer of SQLDescribeColW. A name of 10 UTF-16 units therefore needs 22 bytes with its
        // terminator.
        return api::columnAttribute(statement, column, field, text, capacity, length, number, true);
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT handle, SQLINTEGER attribute,
                                                    SQLPOINTER value, SQLINTEGER)
{
    return onStatement(handle, [&](Statement &statement) {
        // Identical to the narrow form, since no text is converted on the way in; the two must be
        // kept in step.
        statement.setAttribute(attribute, value);
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT handle, SQLINTEGER attribute,
                                                    SQLPOINTER value, SQLINTEGER capacity,
                                                    SQLINTEGER *length)
{
    return onStatement(handle, [&](Statement &statement) {
        putAttribute(statement, statement.attribute(attribute), value, capacity, length, true);
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle,
                                                   SQLSMALLINT record, SQLWCHAR *state,
                                                   SQLINTEGER *native, SQLWCHAR *message,
                                                   SQLSMALLINT capacity, SQLSMALLINT *length)
{
    // Called directly, not through onStatement or onConnection: `type` says what kind of handle
    // this is, and under ODBC reading diagnostics must not replace the records being read. ODBC
    // passes no capacity for `state`, so it is fixed at 6, the five characters of an SQLSTATE such
    // as 42S02 plus the terminator, or 0 when the application gave no buffer.
    return api::getDiagRec(type, handle, record, {state, state ? 6 : 0, true, false}, native,
                           {message, capacity, true, false}, length);
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle,
                                                     SQLSMALLINT record, SQLSMALLINT field,
                                                     SQLPOINTER info, SQLSMALLINT capacity,
                                                     SQLSMALLINT *length)
{
    // `info` receives a number or text depending on `field`, with true asking for UTF-16 text.
    // Under ODBC the header fields belong to record 0, so the record number is passed on as it
    // came.
    return api::getDiagField(type, handle, record, field, info, capacity, length, true);
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLTablesW(SQLHSTMT handle, SQLWCHAR *catalog,
                                               SQLSMALLINT catalogLength, SQLWCHAR *schema,
                                               SQLSMALLINT schemaLength, SQLWCHAR *table,
                                               SQLSMALLINT tableLength, SQLWCHAR *types,
                                               SQLSMALLINT typesLength)
{
    return onStatement(handle, [&](Statement &statement) {
        // An absent table pattern and an empty one differ: catalog::tables reads the first as "%",
        // every table, while the second matches no table that has a name. The conversion has to
        // keep the two apart, which a plain string could not do.
        return api::tables(statement, api::optionalName(catalog, catalogLength),
                           api::optionalName(schema, schemaLength),
                           api::optionalName(table, tableLength),
                           api::optionalName(types, typesLength));
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLColumnsW(SQLHSTMT handle, SQLWCHAR *, SQLSMALLINT,
                                                SQLWCHAR *, SQLSMALLINT, SQLWCHAR *table,
                                                SQLSMALLINT tableLength, SQLWCHAR *column,
                                                SQLSMALLINT columnLength)
{
    return onStatement(handle, [&](Statement &statement) {
        // The catalogue and schema arguments are unnamed and do not narrow the search, in keeping
        // with a result that reports both as NULL. Table and column are search patterns here.
        return api::columns(statement, api::optionalName(table, tableLength),
                            api::optionalName(column, columnLength));
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT handle, SQLWCHAR *, SQLSMALLINT,
                                                    SQLWCHAR *, SQLSMALLINT, SQLWCHAR *table,
                                                    SQLSMALLINT tableLength)
{
    return onStatement(handle, [&](Statement &statement) {
        // Here the table is one name, not a pattern: catalog::primaryKeys looks it up with
        // findTable, so "%" or "_" in it has no special meaning.
        return api::primaryKeys(statement, api::optionalName(table, tableLength));
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT handle, SQLUSMALLINT identifier,
                                                       SQLWCHAR *, SQLSMALLINT, SQLWCHAR *,
                                                       SQLSMALLINT, SQLWCHAR *table,
                                                       SQLSMALLINT tableLength, SQLUSMALLINT,
                                                       SQLUSMALLINT)
{
    return onStatement(handle, [&](Statement &statement) {
        // The requested scope and the nullable option are dropped. The rows are the same for every
        // request and state their own scope, SQL_SCOPE_SESSION.
        return api::specialColumns(statement, identifier, api::optionalName(table, tableLength));
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT handle, SQLWCHAR *, SQLSMALLINT,
                                                   SQLWCHAR *, SQLSMALLINT, SQLWCHAR *table,
                                                   SQLSMALLINT tableLength, SQLUSMALLINT unique,
                                                   SQLUSMALLINT)
{
    return onStatement(handle, [&](Statement &statement) {
        // Only SQL_INDEX_UNIQUE restricts the answer; any other value, SQL_INDEX_ALL included,
        // lists all indexes. The accuracy option is unused, because the cardinality and page
        // counts it governs are returned as NULL.
        return api::statistics(statement, api::optionalName(table, tableLength),
                               unique == SQL_INDEX_UNIQUE);
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT handle, SQLSMALLINT dataType)
{
    // SQL_ALL_TYPES asks for the whole list; any other code keeps only the types that carry it.
    return onStatement(handle,
                       [&](Statement &statement) { return api::typeInfo(statement, dataType); });
}
