#pragma once

#include "backend.h"

#include <memory>
#include <optional>
#include <string>

namespace liteaccess {

// The answers to the ODBC catalogue functions, built from the backend's schema lists.
// Catalogues and schemas are not used by either kind of file, so they are reported as NULL.
namespace catalog {

// SQLTables: tables and views whose names match `tablePattern` (a LIKE pattern with % and _),
// of the listed types ("TABLE", "VIEW", "SYSTEM TABLE"; empty means every type).
std::unique_ptr<Result> tables(const Backend &backend,
                               const std::optional<std::string> &catalogName,
                               const std::optional<std::string> &schemaName,
                               const std::optional<std::string> &tablePattern,
                               const std::optional<std::string> &tableTypes);

// SQLColumns: the columns of the matching tables, in table order then column order.
std::unique_ptr<Result> columns(const Backend &backend, const std::string &tablePattern,
                                const std::string &columnPattern, bool odbc2);

// SQLPrimaryKeys: the key columns of one table, in key order.
std::unique_ptr<Result> primaryKeys(const Backend &backend, const std::string &table);

// SQLSpecialColumns: the best row identifier is the primary key; nothing else is offered.
std::unique_ptr<Result> specialColumns(const Backend &backend, SQLUSMALLINT identifierType,
                                       const std::string &table, bool odbc2);

// SQLStatistics: the table's indexes and their columns.
std::unique_ptr<Result> statistics(const Backend &backend, const std::string &table,
                                   bool uniqueOnly);

// SQLGetTypeInfo: every type the driver reports, or the ones of `sqlType`; with
// `textIgnoresCase`, no text type compares case-sensitively.
std::unique_ptr<Result> typeInfo(SQLSMALLINT sqlType, bool odbc2, bool textIgnoresCase);

// Whether `name` matches a search pattern: % any run, _ any one character, \ escapes;
// letters compare without regard to case in every script, as Access compares names.
bool matchesPattern(const std::string &name, const std::string &pattern);

} // namespace catalog
} // namespace liteaccess
