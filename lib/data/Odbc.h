#pragma once

// A thin layer over the unixODBC API: handles that free themselves, text in and out as
// QString through the wide entry points, and every failure as an EFDDBEngineException.

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QString>
#include <QStringList>

namespace data::odbc {

// One ODBC handle, freed when it goes out of scope.
class Handle {
public:
    Handle() = default;
    Handle(SQLSMALLINT type, SQLHANDLE parent); // allocates; throws on failure
    ~Handle() { reset(); }
    Handle(Handle &&other) noexcept;
    Handle &operator=(Handle &&other) noexcept;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    SQLHANDLE get() const { return m_handle; }
    SQLSMALLINT type() const { return m_type; }
    explicit operator bool() const { return m_handle != SQL_NULL_HANDLE; }
    void reset();

    // Throws unless `rc` is SQL_SUCCESS, SQL_SUCCESS_WITH_INFO or one of `alsoFine`.
    SQLRETURN check(SQLRETURN rc, const char *call, SQLRETURN alsoFine = SQL_SUCCESS) const;

private:
    SQLSMALLINT m_type = 0;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};

// The process's one ODBC 3 environment.
SQLHENV environment();

// The names of the installed drivers, as the driver manager lists them.
QStringList installedDrivers();

// Throws the diagnostics of `handle` after `call` failed. A driver that leaves no record still
// gives a clear message.
[[noreturn]] void raise(SQLSMALLINT type, SQLHANDLE handle, const char *call);

// UTF-16 buffers for the wide entry points.
std::u16string wide(const QString &text);
inline SQLWCHAR *wideData(std::u16string &text)
{
    return reinterpret_cast<SQLWCHAR *>(text.data());
}
QString fromWide(const SQLWCHAR *text, qsizetype length);

} // namespace data::odbc
