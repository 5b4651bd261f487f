#pragma once

#include "odbc.h"

#include <sqlite3.h>

#include <vector>

namespace liteaccess {

// One parameter marker's binding, as SQLBindParameter left it.
struct Parameter {
    bool bound = false;
    SQLSMALLINT ioType = SQL_PARAM_INPUT;
    SQLSMALLINT cType = SQL_C_DEFAULT;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT decimalDigits = 0;
    SQLPOINTER buffer = nullptr;
    SQLLEN bufferLength = 0;
    SQLLEN *indicator = nullptr;
};

// Binds every marker of `stmt` from the application's buffers. Values are bound, never
// spliced into the statement's text. Dates and times bind as ISO text and GUIDs as braced
// upper-case text, the forms the database stores them in.
void bindParameters(sqlite3_stmt *stmt, const std::vector<Parameter> &parameters,
                    SQLLEN bindOffset);

} // namespace liteaccess
