#include "diagnostics.h"

#include <cstring>
#include <iterator>

namespace liteaccess {

namespace {

struct SqlstateEntry {
    const char *state;
    const char *text;
};

// The one table of every SQLSTATE this driver raises, with the sentence used when the
// caller has nothing more precise to say.
constexpr SqlstateEntry kSqlstates[] = {
    {"01000", "General warning."},
    {"01004", "String data, right truncated."},
    {"01S02", "Option value changed."},
    {"01S07", "Fractional truncation."},
    {"07002", "COUNT field incorrect."},
    {"07006", "Restricted data type attribute violation."},
    {"07009", "Invalid descriptor index."},
    {"08001", "Client unable to establish connection."},
    {"08002", "Connection name in use."},
    {"08003", "Connection not open."},
    {"08S01", "Communication link failure."},
    {"22001", "String data, right truncated."},
    {"22002", "Indicator variable required but not supplied."},
    {"22003", "Numeric value out of range."},
    {"22007", "Invalid datetime format."},
    {"22008", "Datetime field overflow."},
    {"22018", "Invalid character value for cast specification."},
    {"23000", "Integrity constraint violation."},
    {"24000", "Invalid cursor state."},
    {"25000", "Invalid transaction state."},
    {"42000", "Syntax error or access violation."},
    {"42S02", "Base table or view not found."},
    {"42S22", "Column not found."},
    {"HY000", "General error."},
    {"HY001", "Memory allocation error."},
    {"HY003", "Invalid application buffer type."},
    {"HY004", "Invalid SQL data type."},
    {"HY007", "Associated statement is not prepared."},
    {"HY009", "Invalid use of null pointer."},
    {"HY010", "Function sequence error."},
    {"HY011", "Attribute cannot be set now."},
    {"HY012", "Invalid transaction operation code."},
    {"HY024", "Invalid attribute value."},
    {"HY090", "Invalid string or buffer length."},
    {"HY091", "Invalid descriptor field identifier."},
    {"HY092", "Invalid attribute or option identifier."},
    {"HY096", "Information type out of range."},
    {"HY097", "Column type out of range."},
    {"HY098", "Scope type out of range."},
    {"HY099", "Nullable type out of range."},
    {"HY104", "Invalid precision or scale value."},
    {"HY105", "Invalid parameter type."},
    {"HY106", "Fetch type out of range."},
    {"HY109", "Invalid cursor position."},
    {"HYC00", "Optional feature not implemented."},
    {"HYT00", "Timeout expired."},
    {"IM001", "Driver does not support this function."},
};

} // namespace

const char *sqlstateText(const std::string &sqlstate)
{
    for (const auto &entry : kSqlstates) {
        if (sqlstate == entry.state)
            return entry.text;
    }
    return "General error.";
}

OdbcError::OdbcError(const char *sqlstate, std::string message, SQLINTEGER native) :
    std::runtime_error(message.empty() ? std::string(sqlstateText(sqlstate)) : message),
    m_sqlstate(sqlstate), m_native(native)
{ }

void Diagnostics::clear()
{
    m_records.clear();
    returnCode = SQL_SUCCESS;
    rowCount = 0;
}

void Diagnostics::add(const char *sqlstate, const std::string &message, SQLINTEGER native)
{
    DiagRecord record;
    record.sqlstate = sqlstate;
    record.native = native;
    record.message = std::string(kMessageTag) + " "
        + (message.empty() ? std::string(sqlstateText(sqlstate)) : message);
    m_records.push_back(std::move(record));
}

} // namespace liteaccess
