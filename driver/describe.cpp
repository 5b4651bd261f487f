// SQLDescribeCol and SQLColAttribute: what a result column is, for the ANSI and the wide entry
// points alike.

#include "entry.h"

#include <limits>

namespace liteaccess::api {

namespace {

// The size of a character column as an ANSI application reads it: in bytes of UTF-8, the
// driver's narrow text, where one character of the column (a UTF-16 unit) takes up to three.
// Such applications size their buffers from it (Perl's DBD::ODBC, R's RODBC); a size in
// characters cuts text beyond Latin letters short. Wide applications get the size in
// characters, as ODBC defines it.
SQLULEN narrowSize(const TypeInfo &type, SQLULEN size, bool wide)
{
    constexpr SQLULEN bytesPerUnit = 3;
    if (wide || !type.isCharacter())
        return size;
    return size > std::numeric_limits<SQLINTEGER>::max() / bytesPerUnit ? size
                                                                        : size * bytesPerUnit;
}

} // namespace

SQLRETURN describeColumn(Statement &statement, SQLUSMALLINT column, const StringTarget &name,
                         SQLSMALLINT *nameLength, SQLSMALLINT *dataType, SQLULEN *columnSize,
                         SQLSMALLINT *decimalDigits, SQLSMALLINT *nullable)
{
    const ColumnInfo &info = statement.column(column);
    putString(statement, info.name, name, nameLength);
    if (dataType)
        *dataType = statement.reportedType(info.type.sqlType);
    if (columnSize)
        *columnSize = narrowSize(info.type, info.type.columnSize, name.wide);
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
    if (value.kind == AttributeValue::Kind::String) {
        putString(statement, value.text, {text, bufferLength, wide, true}, length);
    } else if (number) {
        const TypeInfo &type = statement.column(column).type;
        const bool characters = field == SQL_DESC_LENGTH || field == SQL_DESC_DISPLAY_SIZE
            || field == SQL_COLUMN_PRECISION;
        // An ANSI application's bytes of a text column are UTF-8, up to three a character,
        // whatever the column holds them in (two bytes a character for the wide types).
        const bool octets = field == SQL_COLUMN_LENGTH || field == SQL_DESC_OCTET_LENGTH;
        SQLULEN reported = value.number;
        if (octets && !wide && type.isCharacter())
            reported = narrowSize(type, type.columnSize, false);
        else if (characters)
            reported = narrowSize(type, value.number, wide);
        *number = static_cast<SQLLEN>(reported);
    }
    return SQL_SUCCESS;
}

} // namespace liteaccess::api
