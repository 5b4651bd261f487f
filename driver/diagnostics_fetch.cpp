// SQLGetDiagRec and SQLGetDiagField: reading a handle's diagnostic records, for the ANSI and
// the wide entry points alike. Apart from diagnostics.cpp, which raises and keeps the records
// without knowing the handles.

#include "entry.h"

#include <cstring>
#include <string_view>

namespace liteaccess::api {

namespace {

// The handle type selects the kind that Handle::find is asked for. An unknown type yields null,
// which both callers report as SQL_INVALID_HANDLE.
Handle *diagnosticHandle(SQLSMALLINT handleType, SQLHANDLE handle)
{
    switch (handleType) {
    case SQL_HANDLE_ENV:
        return Handle::find(handle, HandleKind::Environment);
    case SQL_HANDLE_DBC:
        return Handle::find(handle, HandleKind::Connection);
    case SQL_HANDLE_STMT:
        return Handle::find(handle, HandleKind::Statement);
    case SQL_HANDLE_DESC:
        return Handle::find(handle, HandleKind::Descriptor);
    default:
        return nullptr;
    }
}

// The class origin of a SQLSTATE: ODBC's own classes, or the SQL standard's.
const char *classOrigin(std::string_view state)
{
    // Warnings need the third character: 01S02 counts as ODBC's, while 01004 belongs to the
    // standard.
    return state.starts_with("IM") || state.starts_with("HY") || state.starts_with("01S")
        ? "ODBC 3.0"
        : "ISO 9075";
}

} // namespace

SQLRETURN getDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record,
                     const StringTarget &state, SQLINTEGER *native, const StringTarget &message,
                     SQLSMALLINT *messageLength)
{
    // Reading diagnostics never clears them, so the same record can be read again.
    Handle *owner = diagnosticHandle(handleType, handle);
    if (!owner)
        return SQL_INVALID_HANDLE;
    // Records count from 1, so 0 is an error, whereas a number past the last gives SQL_NO_DATA. A
    // caller can therefore read upwards until the data ends.
    if (record < 1 || message.capacity < 0)
        return SQL_ERROR;
    const auto &records = owner->diagnostics().records();
    if (static_cast<size_t>(record) > records.size())
        return SQL_NO_DATA;
    const DiagRecord &found = records[static_cast<size_t>(record) - 1];
    writeString(found.sqlstate, state);
    if (native)
        *native = found.native;
    const StringWrite written = writeString(*found.message, message);
    if (messageLength)
        *messageLength = static_cast<SQLSMALLINT>(written.length);
    // Truncation shows only in the return code. No record is added for it, so the list being read
    // stays as it was.
    return written.truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN getDiagField(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record,
                       SQLSMALLINT field, SQLPOINTER info, SQLSMALLINT bufferLength,
                       SQLSMALLINT *length, bool wide)
{
    Handle *owner = diagnosticHandle(handleType, handle);
    if (!owner)
        return SQL_INVALID_HANDLE;
    const Diagnostics &diag = owner->diagnostics();
    // Copies exactly as many bytes as the argument's type has, so the cast at each call decides
    // how much of the caller's buffer is written. memcpy also puts no alignment demand on that
    // buffer.
    auto number = [&](auto value) {
        if (info)
            std::memcpy(info, &value, sizeof value);
        return SQL_SUCCESS;
    };
    auto text = [&](const std::string &value) {
        const StringWrite written = writeString(value, {info, bufferLength, wide, true});
        if (length)
            *length = static_cast<SQLSMALLINT>(written.length);
        return written.truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    };
    // Header fields come first because they describe the whole call: they ignore the record number
    // and work with record 0 and an empty list.
    switch (field) {
    case SQL_DIAG_NUMBER:
        return number(static_cast<SQLINTEGER>(diag.records().size()));
    case SQL_DIAG_RETURNCODE:
        return number(static_cast<SQLRETURN>(diag.returnCode()));
    case SQL_DIAG_ROW_COUNT:
    case SQL_DIAG_CURSOR_ROW_COUNT: {
        // Row counts exist only on statements; the cast gives null for other handles, and the
        // request then fails.
        const auto *statement = dynamic_cast<const Statement *>(owner);
        if (!statement)
            return SQL_ERROR;
        // The cursor row count is answered with -1 whatever the statement holds; only
        // SQL_DIAG_ROW_COUNT asks the statement.
        return number(
            static_cast<SQLLEN>(field == SQL_DIAG_ROW_COUNT ? statement->rowCount() : -1));
    }
    case SQL_DIAG_DYNAMIC_FUNCTION:
        return text("");
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
        return number(static_cast<SQLINTEGER>(SQL_DIAG_UNKNOWN_STATEMENT));
    default:
        break;
    }
    // From here on a field belongs to one record, so the number must name an existing one. This
    // check precedes the second switch, so an unknown field with a record number past the end
    // gives SQL_NO_DATA rather than SQL_ERROR.
    if (record < 1)
        return SQL_ERROR;
    if (static_cast<size_t>(record) > diag.records().size())
        return SQL_NO_DATA;
    const DiagRecord &found = diag.records()[static_cast<size_t>(record) - 1];
    switch (field) {
    case SQL_DIAG_SQLSTATE:
        return text(found.sqlstate);
    case SQL_DIAG_NATIVE:
        return number(found.native);
    case SQL_DIAG_MESSAGE_TEXT:
        return text(*found.message);
    case SQL_DIAG_CLASS_ORIGIN:
        // Only IM classes count as ODBC's here, so 01S02 has class origin "ISO 9075" but subclass
        // origin "ODBC 3.0".
        return text(std::string_view(found.sqlstate).starts_with("IM") ? "ODBC 3.0" : "ISO 9075");
    case SQL_DIAG_SUBCLASS_ORIGIN:
        return text(classOrigin(found.sqlstate));
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
        return text("");
    // Row and column keep their "unknown" constants unless the record was added through
    // addForValue.
    case SQL_DIAG_ROW_NUMBER:
        return number(found.row);
    case SQL_DIAG_COLUMN_NUMBER:
        return number(found.column);
    default:
        return SQL_ERROR;
    }
}

} // namespace liteaccess::api
