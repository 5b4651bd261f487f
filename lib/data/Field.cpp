/*
 * Turns an ODBC column description into a field. FromDescription derives the kind once from type,
 * size and scale, and the type tests and the display width then rely on that kind instead of the
 * SQL type.
 */
#include "data/Field.h"

namespace data {

namespace {

FieldKind kindOf(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT scale)
{
    switch (sqlType) {
    case SQL_BIT:
        return FieldKind::Boolean;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return FieldKind::Integer;
    case SQL_REAL:
        // In ODBC only SQL_REAL is single precision; SQL_FLOAT is double precision and so joins
        // SQL_DOUBLE.
        return FieldKind::Float;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return FieldKind::Double;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        // Both scale and size must fit: DECIMAL(19,4) becomes Currency, while DECIMAL(18,4) and
        // DECIMAL(19,2) stay Decimal.
        return scale == 4 && (size == 19 || size == 10) ? FieldKind::Currency : FieldKind::Decimal;
    case SQL_CHAR:
    case SQL_WCHAR:
        return FieldKind::FixedString;
    case SQL_LONGVARCHAR:
        return FieldKind::Memo;
    case SQL_WLONGVARCHAR:
        return FieldKind::WideMemo;
    case SQL_GUID:
        return FieldKind::Guid;
    // The older ODBC 2 date and time codes are accepted beside the ODBC 3 ones.
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return FieldKind::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return FieldKind::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return FieldKind::DateTime;
    case SQL_LONGVARBINARY:
        return FieldKind::Blob;
    case SQL_BINARY:
        return FieldKind::Bytes;
    case SQL_VARBINARY:
        return FieldKind::VarBytes;
    default:
        return FieldKind::String; // varying text, and anything else shown as text
    }
}

} // namespace

bool TField::IsLong() const
{
    return Kind == FieldKind::Memo || Kind == FieldKind::WideMemo || Kind == FieldKind::Blob;
}

bool TField::IsNumeric() const
{
    switch (Kind) {
    case FieldKind::Integer:
    case FieldKind::Float:
    case FieldKind::Double:
    case FieldKind::Currency:
    case FieldKind::Decimal:
        return true;
    default:
        return false;
    }
}

bool TField::IsText() const
{
    return Kind == FieldKind::String || Kind == FieldKind::FixedString;
}

int TField::DisplayWidth() const
{
    // Clamping happens in the unsigned type before the cast, because a huge size such as
    // 4294967295 could turn negative as an int; it gives 8192, and size 0 gives 1.
    return IsText() ? static_cast<int>(qBound<SQLULEN>(1, Size, 8192)) : 0;
}

TField TField::FromDescription(const QString &name, SQLSMALLINT sqlType, SQLULEN size,
                               SQLSMALLINT scale, bool nullable)
{
    // What the arguments do not carry, such as Unsigned and BaseTable, keeps its default until
    // describeFields fills it in.
    TField field;
    field.FieldName = name;
    field.SqlType = sqlType;
    field.Size = size;
    field.Scale = scale;
    field.Nullable = nullable;
    field.Kind = kindOf(sqlType, size, scale);
    return field;
}

} // namespace data
