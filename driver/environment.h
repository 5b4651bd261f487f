#pragma once

#include "handle.h"

namespace liteaccess {

// An environment handle: it holds the ODBC version the application asked for.
class Environment : public Handle {
public:
    Environment() : Handle(HandleKind::Environment) { }

    SQLRETURN setAttribute(SQLINTEGER attribute, SQLPOINTER value);
    SQLRETURN getAttribute(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER *length) const;

    SQLINTEGER odbcVersion = SQL_OV_ODBC3;
    int connections = 0;
};

} // namespace liteaccess
