#pragma once

#include <QString>

#include <stdexcept>

namespace data {

// Every message of the data-access layer starts with this tag.
inline const QString kDataTag = QStringLiteral("[DataAccess]");

// The layer's error numbers.
enum ErrorCode {
    erUnknownDriverID = 200,
    erCantGenUpdateQuery = 329, // no WHERE condition can be formed for a delete
    erRecordCountMismatch = 400, // a delete removed other than one row
    erDataSetNotOpen = 501,
    erODBCFailure = 1000,
};

// The root of the layer's database-error family. The message is complete: tag, number and
// text, e.g. "[DataAccess]-400. Delete command deleted [0] instead of [1] record. ...".
class EFDException : public std::runtime_error {
public:
    EFDException(int code, const QString &text);

    int Code() const { return m_code; }
    const QString &Message() const { return m_message; }

protected:
    struct Verbatim { };
    EFDException(int code, const QString &message, Verbatim);

private:
    int m_code;
    QString m_message;
};

// A failure reported by the ODBC driver manager or driver, with the first diagnostic record's
// SQLSTATE and native code. The message is the driver's own text behind the layer's tag:
// "[DataAccess][ODBC][LiteAccess] database is locked".
class EFDDBEngineException : public EFDException {
public:
    EFDDBEngineException(const QString &sqlState, int native, const QString &driverText);

    const QString &SqlState() const { return m_sqlState; }
    int NativeError() const { return m_native; }

private:
    QString m_sqlState;
    int m_native;
};

} // namespace data
