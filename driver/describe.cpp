// SQLDescribeCol and SQLColAttribute: what a result column is, for the ANSI and the wide entry
// points alike.

#include "entry.h"

namespace liteaccess::api {

SQLRETURN describeColumn(Statement &statement, SQLUSMALLINT column, const StringTarget &name,
                         SQLSMALLINT *nameLength, SQLSMALLINT *dataType, SQLULEN *columnSize,
                         SQLSMALLINT *decimalDigits, SQLSMALLINT *nullable)
{
    // The column is looked up before any output is written, and the other fields are read from
    // this one entry.
    const ColumnInfo &info = statement.column(column);
    putString(statement, info.name, name, nameLength);
    // Each numeric output is optional and skipped when null. The type passes through the
    // statement's reportedType, while size and digits go out as the column's type holds them.
    if (dataType)
        *dataType = statement.reportedType(info.type.sqlType);
    if (columnSize)
        *columnSize = info.type.columnSize;
    if (decimalDigits)
        *decimalDigits = info.type.decimalDigits;
    if (nullable)
        *nullable = info.nullable;
    return SQL_SUCCESS;
}

SQLRETURN columnAttribute(Statement &statement, SQLUSMALLINT column, SQLUSMALLINT field,
                          SQLPOINTER text, SQLSMALLINT bufferLength, SQLSMALLINT *length,
                          SQLLEN *number, bool wide)
{
    const AttributeValue value = statement.columnAttribute(column, field);
    // The attribute's kind picks the output: a string goes to putString and leaves number
    // untouched, while any other kind writes only number, or nothing when that is null.
    if (value.kind == AttributeValue::Kind::String)
        putString(statement, value.text, {text, bufferLength, wide, true}, length);
    else if (number)
        *number = static_cast<SQLLEN>(value.number);
    return SQL_SUCCESS;
}

} // namespace liteaccess::api
