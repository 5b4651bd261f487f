#include "access/columns.h"

#include <algorithm>

namespace liteaccess::access {

using jet::ColumnDef;
using jet::ColumnKind;

std::string declaration(const jet::Format &format, const ColumnDef &column)
{
    // A calculated column is reported as the kind of its result.
    switch (column.valueKind()) {
    case ColumnKind::Boolean:
        return "YESNO";
    case ColumnKind::Byte:
        return "BYTE";
    case ColumnKind::Integer:
        return "SHORT";
    case ColumnKind::Long:
        return column.autoNumber() ? "COUNTER" : "LONG";
    case ColumnKind::Currency:
        return "CURRENCY";
    case ColumnKind::Single:
        return "SINGLE";
    case ColumnKind::Double:
        return "DOUBLE";
    case ColumnKind::DateTime:
        return "DATETIME";
    case ColumnKind::Binary:
        return (column.fixed() ? "BINARY(" : "VARBINARY(") + std::to_string(column.length) + ")";
    case ColumnKind::Text:
        if (column.calculated()) // the stored length counts the result's 23-byte wrapping
            return "TEXT(" + std::to_string(std::max(column.length, uint16_t(23)) / 2 - 11) + ")";
        return "TEXT(" + std::to_string(column.characters(format)) + ")";
    case ColumnKind::Ole:
        return "OLEOBJECT";
    case ColumnKind::Memo:
        return "MEMO";
    case ColumnKind::Guid:
        return "GUID";
    case ColumnKind::Numeric:
        // A calculated decimal keeps the engine's full precision; each value has its own
        // scale, which its text keeps.
        if (column.calculated())
            return "NUMERIC(28," + std::to_string(column.scale) + ")";
        return "NUMERIC(" + std::to_string(column.precision) + "," + std::to_string(column.scale)
            + ")";
    case ColumnKind::BigInt:
        return "BIGINT";
    case ColumnKind::ExtDateTime:
        return "TEXT(27)"; // "YYYY-MM-DD HH:MM:SS.fffffff": the value as text
    case ColumnKind::Complex:
        break;
    }
    return {};
}

std::vector<size_t> readableColumns(const jet::TableDef &table)
{
    std::vector<size_t> readable;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (table.columns[i].unsupported.empty())
            readable.push_back(i);
    }
    return readable;
}

bool nullable(const ColumnDef &column)
{
    return column.nullable() && column.kind != ColumnKind::Boolean;
}

bool textual(const ColumnDef &column)
{
    return column.valueKind() == ColumnKind::Text || column.valueKind() == ColumnKind::Memo;
}

} // namespace liteaccess::access
