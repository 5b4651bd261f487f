#pragma once

#include <QString>

namespace data {

// The name of the first table in the FROM clause of a SELECT statement, without its quotes
// ([name], "name" or `name`); "" when the statement has none. Comments and string literals
// are skipped, and FROM inside parentheses (a subquery) does not count.
QString FromTableName(const QString &sql);

} // namespace data
