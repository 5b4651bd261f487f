/*
 * Builds the result sets of the ODBC catalogue functions in memory from the schema lists of a
 * backend, or from the type catalogue in the case of typeInfo. Each builder first declares its
 * columns and then adds rows whose values are matched to them by position, so the two lists must
 * change together. Arguments that are patterns are tried against every table, while single names
 * go through findTable, whose stored spelling is then used for the exact lookups. When nothing is
 * found, the result still has all its columns but no rows. The ODBC 2 flag alters only DATA_TYPE,
 * not SQL_DATA_TYPE.
 */
#include "catalog.h"

#include "diagnostics.h"

#include "common/case_fold.h"

#include <algorithm>

#include <strings.h>

namespace liteaccess::catalog {

namespace {

using Value = TableResult::Value;

std::vector<SchemaTable> matchingTables(const Backend &backend, const std::string &pattern)
{
    std::vector<SchemaTable> found = backend.tables();
    // Erasing in place keeps the backend's order by name, so the rows built from this list come
    // out ordered by table.
    std::erase_if(found,
                  [&](const SchemaTable &table) { return !matchesPattern(table.name, pattern); });
    return found;
}

Value text(const std::string &value)
{
    return Value(value);
}
Value number(int64_t value)
{
    return Value(value);
}
Value null()
{
    return Value();
}
Value optionalNumber(int value)
{
    // A negative value in the type catalogue means "does not apply" and becomes NULL, while 0
    // stays a real answer: a minimum scale of 0 is reported as 0, one of -1 as NULL.
    return value < 0 ? null() : number(value);
}

// Adds the type columns shared by SQLColumns and SQLSpecialColumns.
Value typeCode(const TypeInfo &type, bool odbc2)
{
    // ODBC 2 and 3 number the date and time types differently, a date being 9 in the first and 91
    // in the second, so the code depends on what the application expects.
    return number(odbc2 ? odbc2Type(type.sqlType) : type.sqlType);
}

Value bufferLength(const TypeInfo &type)
{
    return number(type.octetLength());
}

// The primary-key columns of a table, in key order.
std::vector<SchemaColumn> keyColumns(const Backend &backend, const std::string &table)
{
    // The backend lists columns in table order, which need not be key order. With key positions
    // a=2, b=0 and c=1, b is dropped and the sort gives c, a. A table without a primary key gives
    // an empty list.
    std::vector<SchemaColumn> key = backend.columns(table);
    std::erase_if(key, [](const SchemaColumn &column) { return column.keyPosition <= 0; });
    std::ranges::stable_sort(key, {}, &SchemaColumn::keyPosition);
    return key;
}

bool typeListed(const std::string &types, const std::string &type)
{
    // No list at all and "%" both mean every type.
    if (types.empty() || types == "%")
        return true;
    size_t pos = 0;
    // `<=` lets the last item through, and the step past its end stops the loop: in "TABLE,VIEW",
    // 10 characters long, pos goes 0, 6, 11. A trailing comma only adds an empty item, which
    // equals no type.
    while (pos <= types.size()) {
        size_t comma = types.find(',', pos);
        if (comma == std::string::npos)
            comma = types.size();
        std::string item = types.substr(pos, comma - pos);
        std::erase_if(item, [](char c) { return c == '\'' || c == ' '; });
        if (strcasecmp(item.c_str(), type.c_str()) == 0)
            return true;
        pos = comma + 1;
    }
    return false;
}

} // namespace

bool matchesPattern(const std::string &name, const std::string &pattern)
{
    // Both as folded code points: "_" stands for one character, and letters match without
    // regard to case as the lookup of one table does.
    const std::u32string text = unicode::foldName(name);
    const std::u32string wanted = unicode::foldName(pattern);
    // Iterative wildcard match with backtracking to the last %.
    size_t n = 0, p = 0, starP = std::u32string::npos, starN = 0;
    // `n` walks the name and `p` the pattern; `starP` is the last % seen and `starN` the place in
    // the name where the text after it is being tried. For "abcbd" against "a%bd", the b at 1 fits
    // but c is not d, so the try restarts at 2, fails, restarts at 3 and matches "bd" to the end.
    while (n < text.size()) {
        // Tested before any literal comparison, so an unescaped % is a wildcard even where the
        // name itself has a %. It starts out covering nothing; the retry below widens it.
        if (p < wanted.size() && wanted[p] == U'%') {
            starP = p++;
            starN = n;
            continue;
        }
        if (p < wanted.size()) {
            char32_t expected = wanted[p];
            size_t width = 1;
            bool any = expected == U'_';
            // A backslash makes the next character literal, and both are consumed together, so an
            // escaped % never reaches the wildcard test above: "a\_b" matches "a_b" but not "axb".
            // A backslash at the very end of the pattern stands for itself.
            if (expected == U'\\' && p + 1 < wanted.size()) {
                expected = wanted[p + 1];
                width = 2;
                any = false;
            }
            if (any || expected == text[n]) {
                p += width;
                ++n;
                continue;
            }
        }
        // Without an earlier % there is nothing to widen, so the first mismatch decides.
        if (starP == std::u32string::npos)
            return false;
        // Let the last % cover one more character and retry what follows it. Earlier ones need no
        // second try, since anything they could take over the last one can cover too.
        p = starP + 1;
        n = ++starN;
    }
    // The name is used up, so what is left of the pattern may only be %, which can cover nothing:
    // "ab%" matches "ab", but "ab_" does not. An empty pattern matches only an empty name.
    while (p < wanted.size() && wanted[p] == U'%')
        ++p;
    return p == wanted.size();
}

std::unique_ptr<Result> tables(const Backend &backend,
                               const std::optional<std::string> &catalogName,
                               const std::optional<std::string> &schemaName,
                               const std::optional<std::string> &tablePattern,
                               const std::optional<std::string> &tableTypes)
{
    auto result = std::make_unique<TableResult>();
    result->addColumn("TABLE_CAT", SQL_WVARCHAR);
    result->addColumn("TABLE_SCHEM", SQL_WVARCHAR);
    result->addColumn("TABLE_NAME", SQL_WVARCHAR);
    result->addColumn("TABLE_TYPE", SQL_WVARCHAR);
    result->addColumn("REMARKS", SQL_WVARCHAR, 254);
    // For recognising the enumerations, an argument left out and an empty one count the same.
    // Asking for catalogues or schemas gives an empty result, as there are none to list.
    const bool emptyCatalog = !catalogName || catalogName->empty();
    const bool emptySchema = !schemaName || schemaName->empty();
    const bool emptyTable = !tablePattern || tablePattern->empty();
    // The special enumerations of SQLTables: catalogues, schemas and table types.
    if ((catalogName == "%" && emptySchema && emptyTable)
        || (schemaName == "%" && emptyCatalog && emptyTable))
        return result;
    // Only TABLE_TYPE is filled, and the backend is not asked: the three types are listed whether
    // or not the file has such tables. With a table pattern as well, "%" falls through to the
    // ordinary listing, where typeListed takes it as every type.
    if (tableTypes == "%" && emptyCatalog && emptySchema && emptyTable) {
        for (const char *type : {"SYSTEM TABLE", "TABLE", "VIEW"})
            result->addRow({null(), null(), null(), text(type), null()});
        return result;
    }
    // The catalogue and schema names play no part from here on.
    for (const auto &table : matchingTables(backend, tablePattern.value_or("%"))) {
        if (typeListed(tableTypes.value_or(""), table.type))
            result->addRow({null(), null(), text(table.name), text(table.type), null()});
    }
    return result;
}

std::unique_ptr<Result> columns(const Backend &backend, const std::string &tablePattern,
                                const std::string &columnPattern, bool odbc2)
{
    auto result = std::make_unique<TableResult>();
    for (const char *name : {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME"})
        result->addColumn(name, SQL_WVARCHAR);
    result->addColumn("DATA_TYPE", SQL_SMALLINT);
    result->addColumn("TYPE_NAME", SQL_WVARCHAR);
    result->addColumn("COLUMN_SIZE", SQL_INTEGER);
    result->addColumn("BUFFER_LENGTH", SQL_INTEGER);
    result->addColumn("DECIMAL_DIGITS", SQL_SMALLINT);
    result->addColumn("NUM_PREC_RADIX", SQL_SMALLINT);
    result->addColumn("NULLABLE", SQL_SMALLINT);
    result->addColumn("REMARKS", SQL_WVARCHAR, 254);
    result->addColumn("COLUMN_DEF", SQL_WVARCHAR, 254);
    result->addColumn("SQL_DATA_TYPE", SQL_SMALLINT);
    result->addColumn("SQL_DATETIME_SUB", SQL_SMALLINT);
    result->addColumn("CHAR_OCTET_LENGTH", SQL_INTEGER);
    result->addColumn("ORDINAL_POSITION", SQL_INTEGER);
    result->addColumn("IS_NULLABLE", SQL_WVARCHAR, 254);
    for (const auto &table : matchingTables(backend, tablePattern)) {
        int64_t ordinal = 0;
        for (const auto &column : backend.columns(table.name)) {
            // Counted before the column pattern is applied, so that ORDINAL_POSITION is the place
            // in the table and not in the result: of id, name, city, the pattern "c%" returns city
            // with 3.
            ++ordinal;
            if (!matchesPattern(column.name, columnPattern))
                continue;
            const TypeInfo &type = column.type;
            const bool notNull = column.notNull;
            // For these three, SQL_DATA_TYPE holds the general SQL_DATETIME, and SQL_DATETIME_SUB
            // tells them apart: subtracting 90 turns 91, 92 and 93 into the subcodes 1 for date, 2
            // for time and 3 for timestamp.
            const bool datetime = type.sqlType == SQL_TYPE_DATE || type.sqlType == SQL_TYPE_TIME
                || type.sqlType == SQL_TYPE_TIMESTAMP;
            // NULL marks what does not apply to a type: the radix is given for numbers only, where
            // 10 says that the size counts decimal digits, and the octet length for character and
            // binary types only. DECIMAL_DIGITS also covers timestamps, whose fractional seconds
            // have digits.
            result->addRow({
                null(),
                null(),
                text(table.name),
                text(column.name),
                typeCode(type, odbc2),
                text(type.typeName),
                number(static_cast<int64_t>(type.columnSize)),
                bufferLength(type),
                type.isNumeric() || type.sqlType == SQL_TYPE_TIMESTAMP ? number(type.decimalDigits)
                                                                       : null(),
                type.isNumeric() ? number(10) : null(),
                number(notNull ? SQL_NO_NULLS : SQL_NULLABLE),
                null(),
                column.defaultValue ? text(*column.defaultValue) : null(),
                number(datetime ? SQL_DATETIME : type.sqlType),
                datetime ? number(type.sqlType - 90) : null(),
                type.isCharacter() || type.isBinary() ? number(type.octetLength()) : null(),
                number(ordinal),
                text(notNull ? "NO" : "YES"),
            });
        }
    }
    return result;
}

std::unique_ptr<Result> primaryKeys(const Backend &backend, const std::string &table)
{
    auto result = std::make_unique<TableResult>();
    for (const char *name : {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME"})
        result->addColumn(name, SQL_WVARCHAR);
    result->addColumn("KEY_SEQ", SQL_SMALLINT);
    result->addColumn("PK_NAME", SQL_WVARCHAR);
    // Found without regard to case, but the rows carry the stored spelling, which the backend's
    // exact lookup of columns also needs. An unknown table is not an error, just an empty result.
    const auto name = backend.findTable(table);
    if (!name)
        return result;
    // KEY_SEQ is the place within the key, not within the table, and the rows arrive in that
    // order. All share one fixed key name.
    for (const auto &column : keyColumns(backend, *name))
        result->addRow({null(), null(), text(*name), text(column.name), number(column.keyPosition),
                        text("PrimaryKey")});
    return result;
}

std::unique_ptr<Result> specialColumns(const Backend &backend, SQLUSMALLINT identifierType,
                                       const std::string &table, bool odbc2)
{
    auto result = std::make_unique<TableResult>();
    result->addColumn("SCOPE", SQL_SMALLINT);
    result->addColumn("COLUMN_NAME", SQL_WVARCHAR);
    result->addColumn("DATA_TYPE", SQL_SMALLINT);
    result->addColumn("TYPE_NAME", SQL_WVARCHAR);
    result->addColumn("COLUMN_SIZE", SQL_INTEGER);
    result->addColumn("BUFFER_LENGTH", SQL_INTEGER);
    result->addColumn("DECIMAL_DIGITS", SQL_SMALLINT);
    result->addColumn("PSEUDO_COLUMN", SQL_SMALLINT);
    if (identifierType != SQL_BEST_ROWID)
        return result; // no column changes by itself when a row changes
    const auto name = backend.findTable(table);
    if (!name)
        return result;
    // The primary key serves as the row identifier, one row per key column; a table without one
    // gives no rows, which tells the application that no such identifier is known.
    for (const auto &column : keyColumns(backend, *name)) {
        const TypeInfo &type = column.type;
        result->addRow({number(SQL_SCOPE_SESSION), text(column.name), typeCode(type, odbc2),
                        text(type.typeName), number(static_cast<int64_t>(type.columnSize)),
                        bufferLength(type), type.isNumeric() ? number(type.decimalDigits) : null(),
                        number(SQL_PC_NOT_PSEUDO)});
    }
    return result;
}

std::unique_ptr<Result> statistics(const Backend &backend, const std::string &table,
                                   bool uniqueOnly)
{
    auto result = std::make_unique<TableResult>();
    for (const char *name : {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME"})
        result->addColumn(name, SQL_WVARCHAR);
    result->addColumn("NON_UNIQUE", SQL_SMALLINT);
    result->addColumn("INDEX_QUALIFIER", SQL_WVARCHAR);
    result->addColumn("INDEX_NAME", SQL_WVARCHAR);
    result->addColumn("TYPE", SQL_SMALLINT);
    result->addColumn("ORDINAL_POSITION", SQL_SMALLINT);
    result->addColumn("COLUMN_NAME", SQL_WVARCHAR);
    result->addColumn("ASC_OR_DESC", SQL_WVARCHAR, 1);
    result->addColumn("CARDINALITY", SQL_INTEGER);
    result->addColumn("PAGES", SQL_INTEGER);
    result->addColumn("FILTER_CONDITION", SQL_WVARCHAR);
    const auto name = backend.findTable(table);
    if (!name)
        return result;
    for (const auto &index : backend.indexes(*name)) {
        if (uniqueOnly && !index.unique)
            continue;
        // Restarts for each index, so ORDINAL_POSITION runs from 1 within it.
        int64_t position = 0;
        for (const auto &part : index.parts) {
            // One row per index part: a unique index on two columns gives positions 1 and 2, both
            // with NON_UNIQUE false, the reverse of `unique`. A part that is an expression has no
            // column to name and reports NULL.
            result->addRow({null(), null(), text(*name),
                            number(index.unique ? SQL_FALSE : SQL_TRUE), null(), text(index.name),
                            number(SQL_INDEX_OTHER), number(++position),
                            part.column ? text(*part.column) : null(),
                            text(part.descending ? "D" : "A"), null(), null(), null()});
        }
    }
    return result;
}

std::unique_ptr<Result> typeInfo(SQLSMALLINT sqlType, bool odbc2, bool textIgnoresCase)
{
    auto result = std::make_unique<TableResult>();
    result->addColumn("TYPE_NAME", SQL_WVARCHAR);
    result->addColumn("DATA_TYPE", SQL_SMALLINT);
    result->addColumn("COLUMN_SIZE", SQL_INTEGER);
    result->addColumn("LITERAL_PREFIX", SQL_WVARCHAR);
    result->addColumn("LITERAL_SUFFIX", SQL_WVARCHAR);
    result->addColumn("CREATE_PARAMS", SQL_WVARCHAR);
    result->addColumn("NULLABLE", SQL_SMALLINT);
    result->addColumn("CASE_SENSITIVE", SQL_SMALLINT);
    result->addColumn("SEARCHABLE", SQL_SMALLINT);
    result->addColumn("UNSIGNED_ATTRIBUTE", SQL_SMALLINT);
    result->addColumn("FIXED_PREC_SCALE", SQL_SMALLINT);
    result->addColumn("AUTO_UNIQUE_VALUE", SQL_SMALLINT);
    result->addColumn("LOCAL_TYPE_NAME", SQL_WVARCHAR);
    result->addColumn("MINIMUM_SCALE", SQL_SMALLINT);
    result->addColumn("MAXIMUM_SCALE", SQL_SMALLINT);
    result->addColumn("SQL_DATA_TYPE", SQL_SMALLINT);
    result->addColumn("SQL_DATETIME_SUB", SQL_SMALLINT);
    result->addColumn("NUM_PREC_RADIX", SQL_INTEGER);
    result->addColumn("INTERVAL_PRECISION", SQL_SMALLINT);
    // Building a std::string from a null pointer is undefined, so a missing literal prefix, suffix
    // or parameter list has to become NULL before text sees it.
    auto optionalText = [](const char *value) { return value ? text(value) : null(); };
    for (const auto &type : typeCatalogue()) {
        const SQLSMALLINT reported = odbc2 ? odbc2Type(type.sqlType) : type.sqlType;
        // The request may use either numbering: a type is kept when its own code or the one
        // reported to this application matches.
        if (sqlType != SQL_ALL_TYPES && sqlType != type.sqlType && sqlType != reported)
            continue;
        const bool datetime = type.sqlType == SQL_TYPE_DATE || type.sqlType == SQL_TYPE_TIME
            || type.sqlType == SQL_TYPE_TIMESTAMP;
        // Text is called case-sensitive only if the type is and the engine's comparisons are too,
        // hence `textIgnoresCase`. The type's name fills both TYPE_NAME and LOCAL_TYPE_NAME, and a
        // radix of 0 becomes NULL.
        result->addRow({text(type.name), number(reported), number(type.columnSize),
                        optionalText(type.literalPrefix), optionalText(type.literalSuffix),
                        optionalText(type.createParams), number(SQL_NULLABLE),
                        number(type.caseSensitive && !textIgnoresCase), number(type.searchable),
                        optionalNumber(type.unsignedAttribute), number(type.fixedPrecScale),
                        number(type.autoUnique), text(type.name), optionalNumber(type.minimumScale),
                        optionalNumber(type.maximumScale),
                        number(datetime ? SQL_DATETIME : type.sqlType),
                        datetime ? number(type.sqlType - 90) : null(),
                        type.radix ? number(type.radix) : null(), null()});
    }
    return result;
}

} // namespace liteaccess::catalog
