#pragma once

#include "parameters.h"

#include <sqlite3.h>

#include <vector>

namespace liteaccess {

// Binds every marker of `stmt` from the application's buffers. Values are bound, never
// spliced into the statement's text. Dates and times bind as ISO text and GUIDs as braced
// upper-case text, the forms the database stores them in.
void bindParameters(sqlite3_stmt *stmt, const std::vector<Parameter> &parameters,
                    SQLLEN bindOffset);

} // namespace liteaccess
