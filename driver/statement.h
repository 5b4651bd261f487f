#pragma once

#include "connection.h"
#include "convert.h"
#include "parameters.h"
#include "result.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace liteaccess {

class Statement;

// An implicit descriptor of a statement. The driver gives out its handle, as ODBC 3 asks,
// but keeps the fields in the statement itself.
class Descriptor : public Handle {
public:
    explicit Descriptor(Statement &statement) : Handle(HandleKind::Descriptor), m_owner(statement)
    { }
    Statement &owner() const { return m_owner; }

private:
    Statement &m_owner;
};

// A column bound with SQLBindCol.
struct ColumnBinding {
    SQLSMALLINT cType = SQL_C_DEFAULT;
    SQLPOINTER buffer = nullptr;
    SQLLEN bufferLength = 0;
    SQLLEN *indicator = nullptr;
    bool bound() const { return buffer || indicator; }
};

// A statement handle: one prepared statement (SQLite's or the backend's own, or a catalogue
// answer) and its cursor.
class Statement : public Handle {
public:
    explicit Statement(Connection &connection);
    ~Statement() override;

    void prepare(const std::string &sql);
    // Runs the prepared statement. SQL_NO_DATA for a searched UPDATE or DELETE that matched
    // nothing.
    SQLRETURN execute();
    // Shows a catalogue answer as the statement's result.
    void setResult(std::unique_ptr<Result> result);

    SQLRETURN fetch(SQLSMALLINT orientation);
    SQLRETURN getData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer,
                      SQLLEN bufferLength, SQLLEN *indicator);
    void bindColumn(SQLUSMALLINT column, const ColumnBinding &binding);
    void bindParameter(SQLUSMALLINT number, const Parameter &parameter);

    const std::vector<ColumnInfo> &columns() const;
    const ColumnInfo &column(SQLUSMALLINT number) const; // 1-based, 07009 when out of range
    AttributeValue columnAttribute(SQLUSMALLINT number, SQLUSMALLINT field) const;
    SQLSMALLINT reportedType(SQLSMALLINT sqlType) const;
    SQLSMALLINT parameterCount() const;
    // What SQLDescribeParam says of parameter `number` (1-based, 07009 when out of range).
    // Neither file kind declares a type for a parameter, so each is described as text, which
    // the driver converts to whatever the statement compares it with.
    struct ParameterDescription {
        SQLSMALLINT sqlType = SQL_VARCHAR;
        SQLULEN size = 255;
        SQLSMALLINT decimalDigits = 0;
        SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    };
    ParameterDescription describeParameter(SQLUSMALLINT number) const;
    SQLLEN rowCount() const { return m_rowCount; }

    // SQLCloseCursor (strict: 24000 without a cursor) and SQLFreeStmt(SQL_CLOSE).
    void closeCursor(bool strict);
    void unbindColumns() { m_bindings.clear(); }
    void resetParameters() { m_parameters.clear(); }

    void setAttribute(SQLINTEGER attribute, SQLPOINTER value);
    AttributeValue attribute(SQLINTEGER attribute);

    Connection &connection() { return m_connection; }

private:
    void finalize();
    SQLRETURN fetchRows();
    // A bound column's place in the application's buffers for row 0, and the step per row.
    struct BoundColumn {
        int index = 0;
        SQLSMALLINT cType = SQL_C_DEFAULT;
        SQLLEN bufferLength = 0;
        char *data = nullptr;
        char *indicator = nullptr;
        SQLLEN dataStep = 0;
        SQLLEN indicatorStep = 0;
    };
    std::vector<BoundColumn> boundColumns() const;

    Connection &m_connection;
    std::unique_ptr<PreparedQuery> m_query; // the prepared statement, as its backend runs it
    std::vector<ColumnInfo> m_preparedColumns;
    std::unique_ptr<Result> m_result;
    SQLLEN m_rowCount = -1;
    SQLULEN m_rowsDelivered = 0;
    std::optional<OdbcError> m_cursorFailure; // why the cursor cannot go on
    bool m_onRow = false;

    std::vector<ColumnBinding> m_bindings; // index 0 is column 1
    std::vector<Parameter> m_parameters;

    // SQLGetData's place within the current row: which column and how far into it.
    SQLUSMALLINT m_dataColumn = 0;
    size_t m_dataOffset = 0;
    bool m_dataDone = false;
    bool m_dataLoaded = false;
    bool m_dataChanged = false; // the value is not handed out as stored (keepsStoredValue)
    std::string m_dataBytes;

    // Statement attributes.
    SQLULEN m_rowArraySize = 1;
    SQLULEN *m_rowsFetched = nullptr;
    SQLUSMALLINT *m_rowStatus = nullptr;
    SQLULEN m_rowBindType = SQL_BIND_BY_COLUMN;
    SQLLEN *m_rowBindOffset = nullptr;
    SQLLEN *m_paramBindOffset = nullptr;
    SQLULEN *m_paramsProcessed = nullptr;
    SQLUSMALLINT *m_paramStatus = nullptr;
    SQLULEN m_maxRows = 0;
    SQLULEN m_maxLength = 0;
    SQLULEN m_queryTimeout = 0;
    SQLULEN m_noscan = SQL_NOSCAN_OFF;
    SQLULEN m_retrieveData = SQL_RD_ON;

    Descriptor m_appRow {*this};
    Descriptor m_appParam {*this};
    Descriptor m_impRow {*this};
    Descriptor m_impParam {*this};
};

} // namespace liteaccess
