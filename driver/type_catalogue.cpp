// The rows SQLGetTypeInfo answers with: each type the driver reports, its literals, its
// searchability and its sizes.

#include "types.h"

#include <algorithm>

namespace liteaccess {

// The table is a function-local static, built on the first call; later calls return the same
// vector, so references to its rows stay valid while the program runs. SQL_NUMERIC (CURRENCY,
// NUMERIC) and SQL_INTEGER (INTEGER, COUNTER) have two rows each, and their order decides which
// one a search by type code meets first. A new row belongs where its numeric DATA_TYPE value
// sorts, under the same name that TypeInfo::typeName reports.
const std::vector<TypeDescription> &typeCatalogue()
{
    // Ordered by DATA_TYPE, as SQLGetTypeInfo answers. Literals are written as SQLite reads
    // them: dates, times and GUIDs are quoted text, binary values X'hex'. Text compares byte by
    // byte, so it is case-sensitive.
    static const std::vector<TypeDescription> types = {
        {"GUID", SQL_GUID, 36, "'", "'", nullptr, false, SQL_PRED_BASIC, -1, false, false, -1, -1,
         0},
        {"MEMO", SQL_WLONGVARCHAR, 1073741823, "'", "'", nullptr, true, SQL_PRED_CHAR, -1, false,
         false, -1, -1, 0},
        {"TEXT", SQL_WVARCHAR, 255, "'", "'", "max length", true, SQL_SEARCHABLE, -1, false, false,
         -1, -1, 0},
        {"NCHAR", SQL_WCHAR, 255, "'", "'", "length", true, SQL_SEARCHABLE, -1, false, false, -1,
         -1, 0},
        {"BIT", SQL_BIT, 1, nullptr, nullptr, nullptr, false, SQL_PRED_BASIC, -1, false, false, -1,
         -1, 0},
        {"BYTE", SQL_TINYINT, 3, nullptr, nullptr, nullptr, false, SQL_PRED_BASIC, 1, false, false,
         0, 0, 10},
        {"BIGINT", SQL_BIGINT, 19, nullptr, nullptr, nullptr, false, SQL_PRED_BASIC, 0, false,
         false, 0, 0, 10},
        {"LONGBINARY", SQL_LONGVARBINARY, 1073741823, "X'", "'", nullptr, false, SQL_PRED_NONE, -1,
         false, false, -1, -1, 0},
        {"VARBINARY", SQL_VARBINARY, 510, "X'", "'", "max length", false, SQL_PRED_BASIC, -1, false,
         false, -1, -1, 0},
        {"BINARY", SQL_BINARY, 510, "X'", "'", "length", false, SQL_PRED_BASIC, -1, false, false,
         -1, -1, 0},
        {"LONGVARCHAR", SQL_LONGVARCHAR, 1073741823, "'", "'", nullptr, true, SQL_PRED_CHAR, -1,
         false, false, -1, -1, 0},
        {"CHAR", SQL_CHAR, 255, "'", "'", "length", true, SQL_SEARCHABLE, -1, false, false, -1, -1,
         0},
        {"CURRENCY", SQL_NUMERIC, 19, nullptr, nullptr, nullptr, false, SQL_PRED_BASIC, 0, true,
         false, 4, 4, 10},
        {"NUMERIC", SQL_NUMERIC, 38, nullptr, nullptr, "precision,scale", false, SQL_PRED_BASIC, 0,
         false, false, 0, 38, 10},
        {"DECIMAL", SQL_DECIMAL, 38, nullptr, nullptr, "precision,scale", false, SQL_PRED_BASIC, 0,
         false, false, 0, 38, 10},
        {"INTEGER", SQL_INTEGER, 10, nullptr, nullptr, nullptr, false, SQL_PRED_BASIC, 0, false,
         false, 0, 0, 10},
        {"COUNTER", SQL_INTEGER, 10, nullptr, nullptr, nullptr, false, SQL_PRED_BASIC, 0, false,
         true, 0, 0, 10},
        {"SMALLINT", SQL_SMALLINT, 5, nullptr, nullptr, nullptr, false, SQL_PRED_BASIC, 0, false,
         false, 0, 0, 10},
        {"REAL", SQL_REAL, 7, nullptr, nullptr, nullptr, false, SQL_PRED_BASIC, 0, false, false, -1,
         -1, 10},
        {"DOUBLE", SQL_DOUBLE, 15, nullptr, nullptr, nullptr, false, SQL_PRED_BASIC, 0, false,
         false, -1, -1, 10},
        {"VARCHAR", SQL_VARCHAR, 255, "'", "'", "max length", true, SQL_SEARCHABLE, -1, false,
         false, -1, -1, 0},
        {"DATE", SQL_TYPE_DATE, 10, "'", "'", nullptr, false, SQL_PRED_BASIC, -1, false, false, -1,
         -1, 0},
        {"TIME", SQL_TYPE_TIME, 8, "'", "'", nullptr, false, SQL_PRED_BASIC, -1, false, false, -1,
         -1, 0},
        {"DATETIME", SQL_TYPE_TIMESTAMP, 19, "'", "'", nullptr, false, SQL_PRED_BASIC, -1, false,
         false, 0, 0, 0},
    };
    return types;
}

// Searches by reported name first, because the type code alone is ambiguous: a NUMERIC column
// looked up by SQL_NUMERIC would get the CURRENCY row with its fixed scale of 4, and a COUNTER
// column looked up by SQL_INTEGER would get the INTEGER row, which is not auto-unique.
const TypeDescription &describeType(const TypeInfo &type)
{
    const auto &types = typeCatalogue();
    auto found = std::find_if(types.begin(), types.end(), [&](const TypeDescription &row) {
        // Compares characters, not pointers, and case matters: the name must be spelled exactly as
        // in the table.
        return type.typeName == row.name;
    });
    // A name without a row falls back on the first row that has the same SQL type code.
    if (found == types.end())
        found = std::find_if(types.begin(), types.end(), [&](const TypeDescription &row) {
            return type.sqlType == row.sqlType;
        });
    // The result refers to a row of the static table, so it does not depend on the lifetime of the
    // TypeInfo passed in. front() needs a table that is not empty, which the fixed list ensures.
    return found != types.end() ? *found : types.front();
}

} // namespace liteaccess
