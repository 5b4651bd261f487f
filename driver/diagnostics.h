#pragma once

#include "odbc.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace liteaccess {

// Every message the driver reports starts with this tag, so a user can tell who said it.
inline constexpr const char *kMessageTag = "[LiteAccess]";

// One diagnostic record: a five-character SQLSTATE, the native (SQLite) code and the text.
struct DiagRecord {
    std::string sqlstate;
    SQLINTEGER native = 0;
    std::string message; // already carries kMessageTag
    // Where a fetch met the value the record is about: its row in the rowset and its column,
    // both from 1.
    SQLLEN row = SQL_ROW_NUMBER_UNKNOWN;
    SQLINTEGER column = SQL_COLUMN_NUMBER_UNKNOWN;
};

// Raised anywhere inside the driver; the entry points turn it into a diagnostic record.
// The message is a full sentence without the tag; an empty message takes the state's own text.
class OdbcError : public std::runtime_error {
public:
    OdbcError(const char *sqlstate, std::string message, SQLINTEGER native = 0);

    const std::string &sqlstate() const { return m_sqlstate; }
    SQLINTEGER native() const { return m_native; }

private:
    std::string m_sqlstate;
    SQLINTEGER m_native;
};

// The default full-sentence text of a SQLSTATE, from the driver's one SQLSTATE table.
const char *sqlstateText(const std::string &sqlstate);

// The diagnostic area of one handle. Records stay until the next call on the handle clears them.
class Diagnostics {
public:
    void clear();
    // Adds a record; an empty message takes the text of the state.
    void add(const char *sqlstate, const std::string &message, SQLINTEGER native = 0);
    void add(const OdbcError &error)
    {
        add(error.sqlstate().c_str(), error.what(), error.native());
    }
    // Adds a record about the value in `row` of the rowset and `column`.
    void addForValue(SQLLEN row, SQLINTEGER column, const OdbcError &error)
    {
        add(error);
        m_records.back().row = row;
        m_records.back().column = column;
    }

    const std::vector<DiagRecord> &records() const { return m_records; }
    bool hasWarnings() const { return !m_records.empty(); }

    // Header fields kept for SQLGetDiagField.
    SQLRETURN returnCode = SQL_SUCCESS;
    SQLLEN rowCount = 0;

private:
    std::vector<DiagRecord> m_records;
};

} // namespace liteaccess
