#pragma once

#include "cell.h"
#include "odbc.h"

#include <string>
#include <string_view>
#include <vector>

namespace liteaccess {

// What the driver reports about a column's type: its ODBC SQL type and the sizes that go
// with it. It is derived from the column's declared type, as an Access user writes it.
struct TypeInfo {
    SQLSMALLINT sqlType = SQL_WVARCHAR; // the concise ODBC 3 type
    SQLULEN columnSize = 255; // characters, digits or bytes, by type
    SQLSMALLINT decimalDigits = 0;
    bool isUnsigned = false;
    bool autoIncrement = false;
    std::string typeName = "VARCHAR"; // the name the type reports, as in SQLGetTypeInfo

    SQLLEN displaySize() const;
    SQLLEN octetLength() const;
    bool isCharacter() const;
    bool isBinary() const;
    bool isLong() const;
    bool isNumeric() const;
};

// The reported type for a declared type such as "TEXT(50)", "CURRENCY" or "NUMERIC(10, 2)".
// An empty declaration (an expression) falls back on the kind of value in `storage`.
TypeInfo typeFromDeclaration(std::string_view declared, Storage storage = Storage::Null);

// The C type that SQL_C_DEFAULT means for an SQL type.
SQLSMALLINT defaultCType(SQLSMALLINT sqlType);

// The SQL type an ODBC 2 application expects in place of an ODBC 3 date/time type.
SQLSMALLINT odbc2Type(SQLSMALLINT sqlType);

// One row of SQLGetTypeInfo's answer.
struct TypeDescription {
    const char *name;
    SQLSMALLINT sqlType;
    SQLINTEGER columnSize;
    const char *literalPrefix;
    const char *literalSuffix;
    const char *createParams;
    bool caseSensitive;
    SQLSMALLINT searchable;
    int unsignedAttribute; // -1 when it does not apply
    bool fixedPrecScale;
    bool autoUnique;
    int minimumScale; // -1 when it does not apply
    int maximumScale;
    int radix; // 0 when it does not apply
};
const std::vector<TypeDescription> &typeCatalogue();

// The catalogue row of a column's type, found by the name it reports, so that a column's
// attributes always agree with what SQLGetTypeInfo says of its type.
const TypeDescription &describeType(const TypeInfo &type);

} // namespace liteaccess
