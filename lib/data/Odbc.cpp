/*
 * Wraps ODBC handles, turns failed calls into exceptions and converts text between QString and
 * 16-bit ODBC characters. A call's return code goes to check(), which passes success through and
 * otherwise has raise() read the diagnostics still attached to the handle, so no other ODBC call
 * on that handle may come between. The shared environment is made on first use and is the parent
 * for connection handles, which in turn are parents for the other handle types.
 */
#include "data/Odbc.h"

#include "data/DataError.h"

#include <mutex>
#include <utility>

namespace data::odbc {

Handle::Handle(SQLSMALLINT type, SQLHANDLE parent) : m_type(type)
{
    const SQLRETURN rc = SQLAllocHandle(type, parent, &m_handle);
    if (!SQL_SUCCEEDED(rc)) {
        m_handle = SQL_NULL_HANDLE;
        // No environment exists yet to hold diagnostics, so the message is fixed here.
        if (type == SQL_HANDLE_ENV)
            throw EFDDBEngineException(QStringLiteral("HY000"), 0,
                                       QStringLiteral("The ODBC driver manager cannot be used."));
        // A failed allocation leaves its diagnostics on the parent, whose type follows from the
        // child's: an environment for a connection, a connection for the rest.
        raise(type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : SQL_HANDLE_DBC, parent, "SQLAllocHandle");
    }
}

Handle::Handle(Handle &&other) noexcept :
    m_type(other.m_type), m_handle(std::exchange(other.m_handle, nullptr))
{ }

Handle &Handle::operator=(Handle &&other) noexcept
{
    // Moving onto itself must do nothing, or reset() would free the handle being kept. The reset
    // precedes the change of m_type because SQLFreeHandle needs the old handle's type.
    if (this != &other) {
        reset();
        m_type = other.m_type;
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

void Handle::reset()
{
    if (m_handle != SQL_NULL_HANDLE)
        SQLFreeHandle(m_type, m_handle);
    m_handle = SQL_NULL_HANDLE;
}

SQLRETURN Handle::check(SQLRETURN rc, const char *call, SQLRETURN alsoFine) const
{
    if (SQL_SUCCEEDED(rc) || rc == alsoFine)
        return rc;
    raise(m_type, m_handle, call);
}

SQLHENV environment()
{
    static Handle env;
    static std::once_flag once;
    // If the setup throws, the flag stays unset and the next caller tries again.
    std::call_once(once, [] {
        env = Handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
        // ODBC requires the version to be set before a connection is allocated from the
        // environment.
        env.check(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  "SQLSetEnvAttr");
    });
    return env.get();
}

QStringList installedDrivers()
{
    QStringList names;
    SQLHENV env = environment();
    SQLWCHAR name[512];
    SQLWCHAR attributes[2048];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (true) {
        const SQLRETURN rc
            = SQLDriversW(env, direction, name, SQLSMALLINT(std::size(name)), &nameLength,
                          attributes, SQLSMALLINT(std::size(attributes)), &attributesLength);
        // SQL_NO_DATA ends the list, and so does an error, which leaves the names read so far.
        if (!SQL_SUCCEEDED(rc))
            break;
        names.append(fromWide(name, -1));
        direction = SQL_FETCH_NEXT;
    }
    return names;
}

void raise(SQLSMALLINT type, SQLHANDLE handle, const char *call)
{
    QString firstState;
    int firstNative = 0;
    QStringList messages;
    // The failure is told by its errors; warnings that came with it (a value cut on another
    // row, say) are left out when there is an error to tell.
    for (const bool warnings : {false, true}) {
        for (SQLSMALLINT record = 1; handle != SQL_NULL_HANDLE && record <= 16; ++record) {
            SQLWCHAR state[6] = {};
            SQLINTEGER native = 0;
            SQLWCHAR text[2048] = {};
            SQLSMALLINT length = 0;
            const SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, text,
                                                SQLSMALLINT(std::size(text)), &length);
            if (!SQL_SUCCEEDED(rc))
                break;
            const QString sqlState = fromWide(state, -1);
            // With states 01004 and 22003, the first pass skips 01004 and reports 22003; 01004
            // alone is reported by the second pass.
            if (sqlState.startsWith(QLatin1String("01")) != warnings)
                continue;
            if (messages.isEmpty()) {
                firstState = sqlState;
                firstNative = native;
            }
            messages.append(fromWide(text, -1));
        }
        if (!messages.isEmpty())
            break;
    }
    if (messages.isEmpty()) {
        // Some drivers report failures only on their own standard error, never as records.
        throw EFDDBEngineException(
            QStringLiteral("HY000"), 0,
            QStringLiteral("[ODBC] %1 failed, and the driver gave no reason.")
                .arg(QString::fromLatin1(call)));
    }
    throw EFDDBEngineException(firstState, firstNative,
                               QStringLiteral("[ODBC]") + messages.join(QLatin1Char('\n')));
}

std::u16string wide(const QString &text)
{
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()),
                          static_cast<size_t>(text.size()));
}

QString fromWide(const SQLWCHAR *text, qsizetype length)
{
    if (!text)
        return {};
    // A negative length means zero-terminated text, counted here; otherwise the length is in
    // 16-bit units, not bytes.
    if (length < 0) {
        length = 0;
        while (text[length] != 0)
            ++length;
    }
    return QString(reinterpret_cast<const QChar *>(text), length);
}

} // namespace data::odbc
