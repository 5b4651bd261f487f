#pragma once

// What every exported entry point does around the driver's internals: find the handle by its
// kind (SQL_INVALID_HANDLE otherwise), clear its diagnostics, run the body, and turn any
// exception into a diagnostic record and SQL_ERROR. Used by the api*.cpp entry-point files only.

#include "connection.h"
#include "environment.h"
#include "statement.h"
#include "text.h"

#include <new>
#include <optional>

#define LITEACCESS_EXPORT extern "C" __attribute__((visibility("default")))

namespace liteaccess {

template <typename H, typename Body> SQLRETURN guarded(SQLHANDLE raw, HandleKind kind, Body &&body)
{
    Handle *handle = Handle::find(raw, kind);
    if (!handle)
        return SQL_INVALID_HANDLE;
    handle->diagnostics().clear();
    SQLRETURN rc = SQL_ERROR;
    try {
        rc = body(static_cast<H &>(*handle));
        if (rc == SQL_SUCCESS && handle->diagnostics().hasWarnings())
            rc = SQL_SUCCESS_WITH_INFO;
    } catch (const OdbcError &error) {
        handle->diagnostics().add(error);
    } catch (const std::bad_alloc &) {
        handle->diagnostics().add(Sqlstate::SHY001, "");
    } catch (const std::exception &error) {
        handle->diagnostics().add(Sqlstate::SHY000, error.what());
    } catch (...) {
        handle->diagnostics().add(Sqlstate::SHY000, "An unexpected internal error occurred.");
    }
    handle->diagnostics().setReturnCode(rc);
    return rc;
}

template <typename Body> SQLRETURN onEnvironment(SQLHENV raw, Body &&body)
{
    return guarded<Environment>(raw, HandleKind::Environment, std::forward<Body>(body));
}
template <typename Body> SQLRETURN onConnection(SQLHDBC raw, Body &&body)
{
    return guarded<Connection>(raw, HandleKind::Connection, std::forward<Body>(body));
}
template <typename Body> SQLRETURN onStatement(SQLHSTMT raw, Body &&body)
{
    return guarded<Statement>(raw, HandleKind::Statement, std::forward<Body>(body));
}

// Writes an output string and its length; a cut string adds 01004 to `handle`.
template <typename Length>
void putString(Handle &handle, const std::string &text, const StringTarget &target, Length *length)
{
    const StringWrite written = writeString(text, target);
    if (length)
        *length = static_cast<Length>(written.length);
    if (written.truncated)
        handle.diagnostics().add(Sqlstate::S01004, "");
}

// Writes a Get...Attr or SQLGetInfo answer: a number of its own size, or a string whose
// buffer and length count bytes.
template <typename Length>
void putAttribute(Handle &handle, const AttributeValue &value, SQLPOINTER buffer,
                  SQLLEN bufferLength, Length *length, bool wide)
{
    switch (value.kind) {
    case AttributeValue::Kind::Small:
        if (buffer)
            *static_cast<SQLUSMALLINT *>(buffer) = static_cast<SQLUSMALLINT>(value.number);
        if (length)
            *length = sizeof(SQLUSMALLINT);
        return;
    case AttributeValue::Kind::Integer:
        if (buffer)
            *static_cast<SQLUINTEGER *>(buffer) = static_cast<SQLUINTEGER>(value.number);
        if (length)
            *length = sizeof(SQLUINTEGER);
        return;
    case AttributeValue::Kind::Length:
        if (buffer)
            *static_cast<SQLULEN *>(buffer) = value.number;
        if (length)
            *length = sizeof(SQLULEN);
        return;
    case AttributeValue::Kind::String:
        putString(handle, value.text, {buffer, bufferLength, wide, true}, length);
        return;
    }
}

// The shared bodies of the ANSI and wide entry points; strings arrive as UTF-8 and leave
// through a StringTarget.
namespace api {

SQLRETURN driverConnect(Connection &connection, const std::string &in, const StringTarget &out,
                        SQLSMALLINT *outLength);
SQLRETURN getDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record,
                     const StringTarget &state, SQLINTEGER *native, const StringTarget &message,
                     SQLSMALLINT *messageLength);
SQLRETURN getDiagField(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record,
                       SQLSMALLINT field, SQLPOINTER info, SQLSMALLINT bufferLength,
                       SQLSMALLINT *length, bool wide);
SQLRETURN describeColumn(Statement &statement, SQLUSMALLINT column, const StringTarget &name,
                         SQLSMALLINT *nameLength, SQLSMALLINT *dataType, SQLULEN *columnSize,
                         SQLSMALLINT *decimalDigits, SQLSMALLINT *nullable);
SQLRETURN columnAttribute(Statement &statement, SQLUSMALLINT column, SQLUSMALLINT field,
                          SQLPOINTER text, SQLSMALLINT bufferLength, SQLSMALLINT *length,
                          SQLLEN *number, bool wide);
SQLRETURN executeDirect(Statement &statement, const std::string &sql);

// The catalogue functions; a table name that is not given is std::nullopt.
SQLRETURN tables(Statement &statement, const std::optional<std::string> &catalogName,
                 const std::optional<std::string> &schemaName,
                 const std::optional<std::string> &tablePattern,
                 const std::optional<std::string> &tableTypes);
SQLRETURN columns(Statement &statement, const std::optional<std::string> &tablePattern,
                  const std::optional<std::string> &columnPattern);
SQLRETURN primaryKeys(Statement &statement, const std::optional<std::string> &table);
SQLRETURN specialColumns(Statement &statement, SQLUSMALLINT identifier,
                         const std::optional<std::string> &table);
SQLRETURN statistics(Statement &statement, const std::optional<std::string> &table,
                     bool uniqueOnly);
SQLRETURN typeInfo(Statement &statement, SQLSMALLINT dataType);

// Optional catalogue arguments: a null pointer means "not given".
std::optional<std::string> optionalName(const SQLCHAR *text, SQLSMALLINT length);
std::optional<std::string> optionalName(const SQLWCHAR *text, SQLSMALLINT length);

} // namespace api
} // namespace liteaccess
