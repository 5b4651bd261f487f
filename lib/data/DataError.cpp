/*
 * Puts together the full text of the layer's exceptions and stores it twice, for what() and for
 * Message().
 */
#include "data/DataError.h"

namespace data {

namespace {

QString numbered(int code, const QString &text)
{
    // The text goes in last, so a %1 or %2 inside it stays as it is instead of being replaced.
    return QStringLiteral("%1-%2. %3").arg(kDataTag).arg(code).arg(text);
}

} // namespace

EFDException::EFDException(int code, const QString &text) :
    std::runtime_error(numbered(code, text).toStdString()), m_code(code),
    m_message(numbered(code, text))
{ }

EFDException::EFDException(int code, const QString &message, Verbatim) :
    std::runtime_error(message.toStdString()), m_code(code), m_message(message)
{ }

EFDDBEngineException::EFDDBEngineException(const QString &sqlState, int native,
                                           const QString &driverText) :
    EFDException(erODBCFailure, kDataTag + driverText, Verbatim {}),
    m_sqlState(sqlState), m_native(native)
{ }

} // namespace data
