// The entry points on every kind of handle: making and freeing handles, the environment's
// attributes, and the diagnostics of any handle. Those of connections, statements and the
// catalogue are in api_connection.cpp, api_statement.cpp and api_catalog.cpp, their wide forms
// in api_wide.cpp.

#include "entry.h"

using namespace liteaccess;

// ---- Handles ----

LITEACCESS_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input,
                                                   SQLHANDLE *output)
{
    // Checked ahead of the try block, whose handler writes through `output`.
    if (!output)
        return SQL_ERROR;
    // The caller is C code, so no exception, not even a failed allocation, may leave this
    // function.
    try {
        switch (type) {
        case SQL_HANDLE_ENV:
            *output = new Environment();
            return SQL_SUCCESS;
        case SQL_HANDLE_DBC: {
            // find() is asked for an Environment, which is what makes the static_cast valid. A
            // handle of another kind ends as SQL_INVALID_HANDLE.
            auto *environment
                = static_cast<Environment *>(Handle::find(input, HandleKind::Environment));
            if (!environment)
                return SQL_INVALID_HANDLE;
            *output = new Connection(*environment);
            return SQL_SUCCESS;
        }
        case SQL_HANDLE_STMT:
            // The parent of a statement is a connection. backend() is called for its check alone
            // and comes before the allocation, so a refused call has no Statement to clean up.
            return onConnection(input, [&](Connection &connection) {
                connection.backend(); // 08003 unless connected
                *output = new Statement(connection);
                return SQL_SUCCESS;
            });
        case SQL_HANDLE_DESC:
            // The return type is spelled out because a body that only throws would be deduced as
            // void.
            return onConnection(input, [&](Connection &) -> SQLRETURN {
                throw OdbcError(Sqlstate::SHYC00, "Explicit descriptors are not supported.");
            });
        default:
            return SQL_ERROR;
        }
    } catch (...) {
        *output = SQL_NULL_HANDLE;
        // No diagnostic is added here: the failure may have come before there was any handle to
        // hold one.
        return SQL_ERROR;
    }
}

namespace {

// The body of SQLFreeHandle, which SQLFreeStmt(SQL_DROP) shares. It is not guarded like the
// other entry points: once the handle is deleted nothing may touch it, not even to record how
// the call ended.
SQLRETURN freeHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    // Any type other than the first two falls to Statement here, so the check that follows must
    // come before `kind` is used. Otherwise a descriptor type would be looked up as a statement.
    const HandleKind kind = type == SQL_HANDLE_ENV ? HandleKind::Environment
        : type == SQL_HANDLE_DBC                   ? HandleKind::Connection
                                                   : HandleKind::Statement;
    if (type != SQL_HANDLE_ENV && type != SQL_HANDLE_DBC && type != SQL_HANDLE_STMT)
        return SQL_INVALID_HANDLE;
    Handle *found = Handle::find(handle, kind);
    if (!found)
        return SQL_INVALID_HANDLE;
    // Drops what earlier calls left, so a refusal below is the only record the caller finds.
    found->diagnostics().clear();
    // A connection reaches back to its environment, so the environment has to outlive it.
    // Connections are freed first.
    if (const auto *environment = dynamic_cast<Environment *>(found);
        environment && environment->hasConnections()) {
        found->diagnostics().add(Sqlstate::SHY010, "The environment still has connections.");
        return SQL_ERROR;
    }
    // SQLDisconnect has to come before this. A statement matches neither cast and goes straight to
    // the delete.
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
    // Handled outside onStatement, which would still be working with the statement after its body
    // had deleted it.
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
            // An unknown option changes nothing on the statement and ends as HY092.
            throw OdbcError(Sqlstate::SHY092, "");
        }
    });
}

// ---- Environment ----

LITEACCESS_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV handle, SQLINTEGER attribute,
                                                  SQLPOINTER value, SQLINTEGER)
{
    // The attribute's length argument is not used: setAttribute gets the bare pointer, and its
    // result is the call's result.
    return onEnvironment(handle, [&](Environment &environment) {
        return environment.setAttribute(attribute, value);
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV handle, SQLINTEGER attribute,
                                                  SQLPOINTER value, SQLINTEGER, SQLINTEGER *length)
{
    // The buffer's capacity is not passed on, so the caller has to supply room for the attribute's
    // full value.
    return onEnvironment(handle, [&](Environment &environment) {
        return environment.getAttribute(attribute, value, length);
    });
}

// ---- Diagnostics ----

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle,
                                                  SQLSMALLINT record, SQLCHAR *state,
                                                  SQLINTEGER *native, SQLCHAR *message,
                                                  SQLSMALLINT capacity, SQLSMALLINT *length)
{
    // Six characters hold the five of an SQLSTATE and the closing NUL, and a null `state` gets a
    // capacity of 0. The call goes around the onConnection and onStatement wrappers, as ODBC has
    // the diagnostic functions post no records about themselves.
    return api::getDiagRec(type, handle, record, {state, state ? 6 : 0, false, false}, native,
                           {message, capacity, false, false}, length);
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle,
                                                    SQLSMALLINT record, SQLSMALLINT field,
                                                    SQLPOINTER info, SQLSMALLINT capacity,
                                                    SQLSMALLINT *length)
{
    // `info` is untyped because a field may be a number or text, depending on `field`. `capacity`
    // matters for the text ones.
    return api::getDiagField(type, handle, record, field, info, capacity, length, false);
}
