// The ANSI entry points of the catalogue functions, and the bodies they share with their wide
// forms.

#include "catalog.h"
#include "entry.h"

#include <optional>

using namespace liteaccess;

namespace liteaccess::api {

// Keeps a null pointer apart from an empty string, since the catalogue functions treat them
// differently: a null column pattern in columns() becomes "%", while an empty one is passed on as
// it is.
std::optional<std::string> optionalName(const SQLCHAR *text, SQLSMALLINT length)
{
    if (!text)
        return std::nullopt;
    return inputString(text, length);
}

// The same rule for wide text. Both overloads give the same type, so the bodies below serve either
// form of an entry point.
std::optional<std::string> optionalName(const SQLWCHAR *text, SQLSMALLINT length)
{
    if (!text)
        return std::nullopt;
    return inputString(text, length);
}

namespace {

// Asked on each call by the functions that report data types (columns, specialColumns and
// typeInfo), as ODBC 2 and ODBC 3 number the date and time types differently.
bool odbc2(Statement &statement)
{
    return statement.connection().environment().odbcVersion() == SQL_OV_ODBC2;
}

// Returns a reference into the caller's optional, which must outlive its use. Only a null name is
// refused; an empty one passes through. `function` serves the message alone.
const std::string &requiredName(const std::optional<std::string> &name, const char *function)
{
    if (!name)
        throw OdbcError(Sqlstate::SHY009, std::string(function) + " needs a table name.");
    return *name;
}

} // namespace

SQLRETURN tables(Statement &statement, const std::optional<std::string> &catalogName,
                 const std::optional<std::string> &schemaName,
                 const std::optional<std::string> &tablePattern,
                 const std::optional<std::string> &tableTypes)
{
    // The four names go on as optionals, because ODBC gives null and empty arguments of SQLTables
    // different meanings: an empty schema and table with the catalog "%" ask for the list of
    // catalogs.
    statement.setResult(catalog::tables(statement.connection().backend(), catalogName, schemaName,
                                        tablePattern, tableTypes));
    return SQL_SUCCESS;
}

SQLRETURN columns(Statement &statement, const std::optional<std::string> &tablePattern,
                  const std::optional<std::string> &columnPattern)
{
    // An omitted pattern matches everything, so a call with neither pattern lists every column of
    // every table the catalogue shows.
    statement.setResult(catalog::columns(statement.connection().backend(),
                                         tablePattern.value_or("%"), columnPattern.value_or("%"),
                                         odbc2(statement)));
    return SQL_SUCCESS;
}

SQLRETURN primaryKeys(Statement &statement, const std::optional<std::string> &table)
{
    // The arguments are worked out before setResult runs, so with a missing name, or a catalogue
    // query that throws, no new result is set on the statement. The other functions here keep the
    // same order.
    statement.setResult(catalog::primaryKeys(statement.connection().backend(),
                                             requiredName(table, "SQLPrimaryKeys")));
    return SQL_SUCCESS;
}

SQLRETURN specialColumns(Statement &statement, SQLUSMALLINT identifier,
                         const std::optional<std::string> &table)
{
    // `identifier` is handed on unchecked, so it is for catalog::specialColumns to tell the kinds
    // of request apart.
    statement.setResult(catalog::specialColumns(statement.connection().backend(), identifier,
                                                requiredName(table, "SQLSpecialColumns"),
                                                odbc2(statement)));
    return SQL_SUCCESS;
}

SQLRETURN statistics(Statement &statement, const std::optional<std::string> &table, bool uniqueOnly)
{
    statement.setResult(catalog::statistics(statement.connection().backend(),
                                            requiredName(table, "SQLStatistics"), uniqueOnly));
    return SQL_SUCCESS;
}

SQLRETURN typeInfo(Statement &statement, SQLSMALLINT dataType)
{
    // The answer depends on the open file as well as on the ODBC version, because whether text
    // ignores case is a property of its engine. The call therefore needs a connected statement,
    // although it names no table.
    statement.setResult(catalog::typeInfo(
        dataType, odbc2(statement), statement.connection().backend().engine().textIgnoresCase));
    return SQL_SUCCESS;
}

} // namespace liteaccess::api

LITEACCESS_EXPORT SQLRETURN SQL_API SQLTables(SQLHSTMT handle, SQLCHAR *catalog,
                                              SQLSMALLINT catalogLength, SQLCHAR *schema,
                                              SQLSMALLINT schemaLength, SQLCHAR *table,
                                              SQLSMALLINT tableLength, SQLCHAR *types,
                                              SQLSMALLINT typesLength)
{
    // The names are converted inside the body, so an error in doing so ends the call the same way
    // as one from the catalogue.
    return onStatement(handle, [&](Statement &statement) {
        return api::tables(statement, api::optionalName(catalog, catalogLength),
                           api::optionalName(schema, schemaLength),
                           api::optionalName(table, tableLength),
                           api::optionalName(types, typesLength));
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLColumns(SQLHSTMT handle, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                                               SQLSMALLINT, SQLCHAR *table, SQLSMALLINT tableLength,
                                               SQLCHAR *column, SQLSMALLINT columnLength)
{
    // The catalog and schema arguments are unnamed and ignored: a call that gives them gets the
    // same rows as one that does not. The functions below treat them alike.
    return onStatement(handle, [&](Statement &statement) {
        return api::columns(statement, api::optionalName(table, tableLength),
                            api::optionalName(column, columnLength));
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT handle, SQLCHAR *, SQLSMALLINT,
                                                   SQLCHAR *, SQLSMALLINT, SQLCHAR *table,
                                                   SQLSMALLINT tableLength)
{
    // The table name is an ordinary name here and not a pattern, and leaving it null is an error
    // raised by requiredName.
    return onStatement(handle, [&](Statement &statement) {
        return api::primaryKeys(statement, api::optionalName(table, tableLength));
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT handle, SQLUSMALLINT identifier,
                                                      SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                                                      SQLSMALLINT, SQLCHAR *table,
                                                      SQLSMALLINT tableLength, SQLUSMALLINT,
                                                      SQLUSMALLINT)
{
    // The scope and nullability the caller asks for, the last two arguments, have no influence on
    // the result.
    return onStatement(handle, [&](Statement &statement) {
        return api::specialColumns(statement, identifier, api::optionalName(table, tableLength));
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLStatistics(SQLHSTMT handle, SQLCHAR *, SQLSMALLINT,
                                                  SQLCHAR *, SQLSMALLINT, SQLCHAR *table,
                                                  SQLSMALLINT tableLength, SQLUSMALLINT unique,
                                                  SQLUSMALLINT)
{
    // Only SQL_INDEX_UNIQUE limits the result to unique indexes; any other value asks for all of
    // them. The last argument, by which ODBC lets a caller choose between quick and exact figures,
    // is ignored.
    return onStatement(handle, [&](Statement &statement) {
        return api::statistics(statement, api::optionalName(table, tableLength),
                               unique == SQL_INDEX_UNIQUE);
    });
}

LITEACCESS_EXPORT SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT handle, SQLSMALLINT dataType)
{
    // `dataType` goes on as given, including SQL_ALL_TYPES, which in ODBC asks for every type.
    return onStatement(handle,
                       [&](Statement &statement) { return api::typeInfo(statement, dataType); });
}
