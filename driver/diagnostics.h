#pragma once

#include "odbc.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace liteaccess {

// Every message the driver reports starts with this tag, so a user can tell who said it.
inline constexpr const char *kMessageTag = "[LiteAccess]";

// A file's path as messages show it: in single quotes.
inline std::string quotedPath(const std::string &path)
{
    return "'" + path + "'";
}

// Every SQLSTATE the driver raises, with the sentence used when the caller has nothing more
// precise to say. Code names a state only through Sqlstate, so a state outside this list
// cannot be raised.
#define LITEACCESS_SQLSTATES(X)                                                                    \
    X(01000, "General warning.")                                                                   \
    X(01004, "String data, right truncated.")                                                      \
    X(01S02, "Option value changed.")                                                              \
    X(01S07, "Fractional truncation.")                                                             \
    X(07002, "COUNT field incorrect.")                                                             \
    X(07006, "Restricted data type attribute violation.")                                          \
    X(07009, "Invalid descriptor index.")                                                          \
    X(08001, "Client unable to establish connection.")                                             \
    X(08002, "Connection name in use.")                                                            \
    X(08003, "Connection not open.")                                                               \
    X(22001, "String data, right truncated.")                                                      \
    X(22002, "Indicator variable required but not supplied.")                                      \
    X(22003, "Numeric value out of range.")                                                        \
    X(22008, "Datetime field overflow.")                                                           \
    X(22018, "Invalid character value for cast specification.")                                    \
    X(23000, "Integrity constraint violation.")                                                    \
    X(24000, "Invalid cursor state.")                                                              \
    X(25000, "Invalid transaction state.")                                                         \
    X(28000, "Invalid authorization specification.")                                               \
    X(40001, "Serialization failure.")                                                             \
    X(42000, "Syntax error or access violation.")                                                  \
    X(42S02, "Base table or view not found.")                                                      \
    X(42S22, "Column not found.")                                                                  \
    X(HY000, "General error.")                                                                     \
    X(HY001, "Memory allocation error.")                                                           \
    X(HY003, "Invalid application buffer type.")                                                   \
    X(HY009, "Invalid use of null pointer.")                                                       \
    X(HY010, "Function sequence error.")                                                           \
    X(HY012, "Invalid transaction operation code.")                                                \
    X(HY024, "Invalid attribute value.")                                                           \
    X(HY090, "Invalid string or buffer length.")                                                   \
    X(HY091, "Invalid descriptor field identifier.")                                               \
    X(HY092, "Invalid attribute or option identifier.")                                            \
    X(HY096, "Information type out of range.")                                                     \
    X(HY105, "Invalid parameter type.")                                                            \
    X(HY106, "Fetch type out of range.")                                                           \
    X(HYC00, "Optional feature not implemented.")                                                  \
    X(HYT00, "Timeout expired.")

enum class Sqlstate : unsigned char {
#define LITEACCESS_SQLSTATE_NAME(code, text) S##code,
    LITEACCESS_SQLSTATES(LITEACCESS_SQLSTATE_NAME)
#undef LITEACCESS_SQLSTATE_NAME
};

// The five characters of a state, and its sentence.
const char *sqlstateCode(Sqlstate state);
const char *sqlstateText(Sqlstate state);

// One diagnostic record: a five-character SQLSTATE, the native (SQLite) code and the text.
struct DiagRecord {
    const char *sqlstate = ""; // from sqlstateCode()
    SQLINTEGER native = 0;
    // Already carries kMessageTag. Shared, since a fetch may give the same warning for many
    // values.
    std::shared_ptr<const std::string> message;
    // Where a fetch met the value the record is about: its row in the rowset and its column,
    // both from 1.
    SQLLEN row = SQL_ROW_NUMBER_UNKNOWN;
    SQLINTEGER column = SQL_COLUMN_NUMBER_UNKNOWN;
};

// Raised anywhere inside the driver; the entry points turn it into a diagnostic record.
// The message is a full sentence without the tag; an empty message takes the state's own text.
class OdbcError : public std::runtime_error {
public:
    OdbcError(Sqlstate sqlstate, std::string message, SQLINTEGER native = 0);

    Sqlstate sqlstate() const { return m_sqlstate; }
    SQLINTEGER native() const { return m_native; }

private:
    Sqlstate m_sqlstate;
    SQLINTEGER m_native;
};

// The diagnostic area of one handle. Records stay until the next call on the handle clears them.
class Diagnostics {
public:
    void clear();
    // Adds a record; an empty message takes the text of the state.
    void add(Sqlstate sqlstate, const std::string &message, SQLINTEGER native = 0);
    void add(const OdbcError &error) { add(error.sqlstate(), error.what(), error.native()); }
    // Adds a record about the value in `row` of the rowset and `column`; `message` comes from
    // tagged().
    void addForValue(SQLLEN row, SQLINTEGER column, Sqlstate sqlstate,
                     std::shared_ptr<const std::string> message)
    {
        m_records.push_back({sqlstateCode(sqlstate), 0, std::move(message), row, column});
    }
    void addForValue(SQLLEN row, SQLINTEGER column, const OdbcError &error)
    {
        add(error);
        m_records.back().row = row;
        m_records.back().column = column;
    }

    // A record's text for `message`, or for the state's own text when it is empty.
    static std::shared_ptr<const std::string> tagged(Sqlstate sqlstate, std::string_view message);

    const std::vector<DiagRecord> &records() const { return m_records; }
    bool hasWarnings() const { return !m_records.empty(); }

    // The return code of the call that left these records, for SQLGetDiagField's header.
    SQLRETURN returnCode() const { return m_returnCode; }
    void setReturnCode(SQLRETURN rc) { m_returnCode = rc; }

private:
    std::vector<DiagRecord> m_records;
    SQLRETURN m_returnCode = SQL_SUCCESS;
};

} // namespace liteaccess
