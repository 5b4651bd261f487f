#pragma once

#include "handle.h"

namespace liteaccess {

// An environment handle: it holds the ODBC version the application asked for.
class Environment : public Handle {
public:
    Environment() : Handle(HandleKind::Environment) { }

    SQLRETURN setAttribute(SQLINTEGER attribute, SQLPOINTER value);
    SQLRETURN getAttribute(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER *length) const;

    SQLINTEGER odbcVersion() const { return m_odbcVersion; }
    // The environment's connections, which count themselves in and out.
    void adoptConnection() { ++m_connections; }
    void releaseConnection() { --m_connections; }
    bool hasConnections() const { return m_connections > 0; }

private:
    SQLINTEGER m_odbcVersion = SQL_OV_ODBC3;
    int m_connections = 0;
};

} // namespace liteaccess
