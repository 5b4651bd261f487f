// The ANSI entry points of connections, and the body SQLDriverConnect shares with its wide form.

#include "connection_string.h"
#include "engine/dialect.h"
#include "entry.h"

using namespace liteaccess;

namespace liteaccess::api {

// Takes the input already converted to a string and the output as a StringTarget, which lets the
// ANSI and wide entry points share it. Errors are thrown, so it has to run inside onConnection.
SQLRETURN driverConnect(Connection &connection, const std::string &in, const StringTarget &out,
                        SQLSMALLINT *outLength)
{
    // Whatever completion the caller asks for, the driver never prompts: everything it needs
    // is in the connection string, and what is missing is an error.
    const std::string completed = connection.connect(ConnectionString::parse(in));
    // The connection is open by this point, so a null or short output buffer cannot keep it from
    // being made.
    putString(connection, completed, out, outLength);
    return SQL_SUCCESS;
}

} // namespace liteaccess::api

LITEACCESS_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC handle, SQLCHAR *dsn, SQLSMALLINT dsnLength,
                                               SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT)
{
    // The user name and password arguments are ignored; the data source name alone decides what is
    // opened.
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
    // The window handle and the completion mode are unnamed because nothing is ever asked of the
    // user.
    return onConnection(handle, [&](Connection &connection) {
        return api::driverConnect(connection, inputString(in, inLength),
                                  {out, outCapacity, false, false}, outLength);
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC handle)
{
    // Has to come before SQLFreeHandle, which refuses a connection that is still connected.
    return onConnection(handle, [&](Connection &connection) {
        connection.disconnect();
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC handle, SQLINTEGER attribute,
                                                      SQLPOINTER value, SQLINTEGER)
{
    // In ODBC an integer attribute travels in the pointer itself, so `value` is not always an
    // address. The length argument is not passed on.
    return onConnection(handle, [&](Connection &connection) {
        connection.setAttribute(attribute, value);
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC handle, SQLINTEGER attribute,
                                                      SQLPOINTER value, SQLINTEGER capacity,
                                                      SQLINTEGER *length)
{
    // The value is fetched before anything is written, so an attribute that makes attribute()
    // throw leaves the caller's buffer as it was. SQLGetInfo works the same way.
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
    // The connection is not consulted, so the answer is the same for each one. `supported` must
    // have room for what `function` asks: one value for a single function, but a whole array for
    // SQL_API_ALL_FUNCTIONS or SQL_API_ODBC3_ALL_FUNCTIONS.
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
    // For an environment only the handle is checked; `completion` is not looked at and no
    // transaction ends here.
    if (type == SQL_HANDLE_ENV) // the driver manager ends each connection's own transaction
        return onEnvironment(handle, [](Environment &) { return SQL_SUCCESS; });
    // Transactions belong to connections, so a statement handle is refused even if it is a valid
    // one.
    if (type != SQL_HANDLE_DBC)
        return SQL_INVALID_HANDLE;
    return onConnection(handle, [&](Connection &connection) {
        connection.endTransaction(completion);
        return SQL_SUCCESS;
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLNativeSql(SQLHDBC handle, SQLCHAR *in, SQLINTEGER inLength,
                                                 SQLCHAR *out, SQLINTEGER capacity,
                                                 SQLINTEGER *length)
{
    // Only translates: nothing is run, and the result depends on the text alone. The connection
    // serves putString. The lengths are SQLINTEGER, as a statement may be longer than an
    // SQLSMALLINT can count.
    return onConnection(handle, [&](Connection &connection) {
        // The statement as the driver hands it to SQLite's engine.
        putString(connection, translateAccessSql(inputString(in, inLength)),
                  {out, capacity, false, false}, length);
        return SQL_SUCCESS;
    });
}
