#include "data/CellBinding.h"

#include <algorithm>

namespace data {

namespace {

// The room kept for a text or binary value. SQLite does not hold a value to its declared
// length, so the room is never less than Access's longest text (255); a longer value keeps
// its first part, marked cut.
constexpr SQLULEN kMinBoundCharacters = 255;
constexpr SQLULEN kMaxBoundCharacters = 8192;

} // namespace

ColumnStorage ColumnStorageOf(const TField &field)
{
    switch (field.Kind) {
    case FieldKind::Boolean:
        return ColumnStorage::Int32;
    case FieldKind::Integer:
        // Unsigned 32-bit values and 64-bit ones need the wider cell.
        return field.SqlType == SQL_BIGINT || (field.SqlType == SQL_INTEGER && field.Unsigned)
            ? ColumnStorage::Int64
            : ColumnStorage::Int32;
    case FieldKind::Float:
    case FieldKind::Double:
        return ColumnStorage::Real;
    case FieldKind::Currency:
        return ColumnStorage::Int64;
    case FieldKind::Guid:
        return ColumnStorage::Guid;
    case FieldKind::Date:
        return ColumnStorage::Date;
    case FieldKind::Time:
        return ColumnStorage::Time;
    case FieldKind::DateTime:
        return ColumnStorage::Timestamp;
    case FieldKind::Decimal:
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
        return ColumnStorage::Bytes;
    case FieldKind::Memo:
    case FieldKind::WideMemo:
    case FieldKind::Blob:
        return ColumnStorage::Presence;
    case FieldKind::String:
    case FieldKind::FixedString:
        return ColumnStorage::Text;
    }
    return ColumnStorage::Text;
}

std::vector<ColumnStorage> ColumnStoragesOf(const std::vector<TField> &fields)
{
    std::vector<ColumnStorage> types;
    for (const TField &field : fields)
        types.push_back(ColumnStorageOf(field));
    return types;
}

void DescribeBinding(const TField &field, bool rowArrays, SQLSMALLINT &cType, SQLLEN &size)
{
    const auto characters
        = static_cast<SQLLEN>(std::clamp(field.Size, kMinBoundCharacters, kMaxBoundCharacters));
    switch (ColumnStorageOf(field)) {
    case ColumnStorage::Int32:
        // 32-bit integers are what every driver converts to; some refuse the 64-bit C type.
        cType = SQL_C_SLONG;
        size = sizeof(SQLINTEGER);
        return;
    case ColumnStorage::Int64:
        if (field.Kind == FieldKind::Currency && rowArrays) {
            cType = SQL_C_NUMERIC;
            size = sizeof(SQL_NUMERIC_STRUCT);
            return;
        }
        if (field.Kind == FieldKind::Currency) {
            cType = SQL_C_CHAR; // the driver's exact decimal text, read into ten-thousandths
            size = std::max<SQLLEN>(characters + 3, 48);
            return;
        }
        // Only a 64-bit column asks for the 64-bit C type; an unsigned 32-bit column comes
        // unsigned, so that no value changes its sign on the way.
        if (field.SqlType == SQL_BIGINT) {
            cType = SQL_C_SBIGINT;
            size = sizeof(std::int64_t);
        } else {
            cType = SQL_C_ULONG;
            size = sizeof(SQLUINTEGER);
        }
        return;
    case ColumnStorage::Real:
        cType = SQL_C_DOUBLE;
        size = sizeof(double);
        return;
    case ColumnStorage::Guid:
        cType = SQL_C_GUID;
        size = sizeof(SQLGUID);
        return;
    case ColumnStorage::Date:
        cType = SQL_C_TYPE_DATE;
        size = sizeof(SQL_DATE_STRUCT);
        return;
    case ColumnStorage::Time:
        cType = SQL_C_TYPE_TIME;
        size = sizeof(SQL_TIME_STRUCT);
        return;
    case ColumnStorage::Timestamp:
        cType = SQL_C_TYPE_TIMESTAMP;
        size = sizeof(SQL_TIMESTAMP_STRUCT);
        return;
    case ColumnStorage::Bytes:
        if (field.Kind == FieldKind::Decimal) {
            cType = SQL_C_CHAR; // the driver's exact decimal text
            size = std::max<SQLLEN>(characters + 3, 48);
            return;
        }
        cType = SQL_C_BINARY;
        size = std::max<SQLLEN>(characters, 1);
        return;
    case ColumnStorage::Presence:
        cType = SQL_C_BINARY;
        size = 0;
        return;
    case ColumnStorage::Text:
        // A UTF-16 unit takes at most three bytes of UTF-8.
        cType = SQL_C_CHAR;
        size = std::max<SQLLEN>(characters, 1) * 3 + 1;
        return;
    }
}

} // namespace data
