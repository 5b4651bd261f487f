#include "catalog.h"

#include "diagnostics.h"

#include <cctype>
#include <strings.h>

namespace liteaccess::catalog {

namespace {

using Value = TableResult::Value;

// A prepared query over the schema; finalised when it goes out of scope.
class Query {
public:
    Query(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~Query() { sqlite3_finalize(m_stmt); }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    void bind(int index, const std::string &text)
    {
        if (sqlite3_bind_text(m_stmt, index, text.c_str(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT)
            != SQLITE_OK)
            fail();
    }
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    std::string text(int column) const
    {
        const auto *p = sqlite3_column_text(m_stmt, column);
        return p ? reinterpret_cast<const char *>(p) : "";
    }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    sqlite3_int64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    [[noreturn]] void fail() const
    {
        throw OdbcError("HY000", sqlite3_errmsg(m_db), sqlite3_errcode(m_db));
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

struct TableName {
    std::string name;
    std::string type; // TABLE, VIEW or SYSTEM TABLE
};

std::vector<TableName> matchingTables(sqlite3 *db, const std::string &pattern)
{
    std::vector<TableName> found;
    Query query(db,
                "SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') "
                "ORDER BY name");
    while (query.step()) {
        const std::string name = query.text(0);
        if (!matchesPattern(name, pattern))
            continue;
        const bool system = name.starts_with("sqlite_");
        found.push_back({name,
                         system                        ? "SYSTEM TABLE"
                             : query.text(1) == "view" ? "VIEW"
                                                       : "TABLE"});
    }
    return found;
}

std::string exactTable(sqlite3 *db, const std::string &table)
{
    Query query(db,
                "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
                "AND name = ?1 COLLATE NOCASE");
    query.bind(1, table);
    return query.step() ? query.text(0) : std::string();
}

Value text(const std::string &value)
{
    return Value(value);
}
Value number(sqlite3_int64 value)
{
    return Value(value);
}
Value null()
{
    return Value();
}
Value optionalNumber(int value)
{
    return value < 0 ? null() : number(value);
}

// Adds the type columns shared by SQLColumns and SQLSpecialColumns.
Value typeCode(const TypeInfo &type, bool odbc2)
{
    return number(odbc2 ? odbc2Type(type.sqlType) : type.sqlType);
}

Value bufferLength(const TypeInfo &type)
{
    return number(type.octetLength());
}

bool typeListed(const std::string &types, const std::string &type)
{
    if (types.empty() || types == "%")
        return true;
    size_t pos = 0;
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
    // Iterative wildcard match with backtracking to the last %.
    size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '%') {
            starP = p++;
            starN = n;
            continue;
        }
        if (p < pattern.size()) {
            char expected = pattern[p];
            size_t width = 1;
            bool any = expected == '_';
            if (expected == '\\' && p + 1 < pattern.size()) {
                expected = pattern[p + 1];
                width = 2;
                any = false;
            }
            if (any
                || std::tolower(static_cast<unsigned char>(expected))
                    == std::tolower(static_cast<unsigned char>(name[n]))) {
                p += width;
                ++n;
                continue;
            }
        }
        if (starP == std::string::npos)
            return false;
        p = starP + 1;
        n = ++starN;
    }
    while (p < pattern.size() && pattern[p] == '%')
        ++p;
    return p == pattern.size();
}

std::unique_ptr<Result> tables(sqlite3 *db, const std::optional<std::string> &catalogName,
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
    const bool emptyCatalog = !catalogName || catalogName->empty();
    const bool emptySchema = !schemaName || schemaName->empty();
    const bool emptyTable = !tablePattern || tablePattern->empty();
    // The special enumerations of SQLTables: catalogues, schemas and table types.
    if ((catalogName == "%" && emptySchema && emptyTable)
        || (schemaName == "%" && emptyCatalog && emptyTable))
        return result;
    if (tableTypes == "%" && emptyCatalog && emptySchema && emptyTable) {
        for (const char *type : {"SYSTEM TABLE", "TABLE", "VIEW"})
            result->addRow({null(), null(), null(), text(type), null()});
        return result;
    }
    for (const auto &table : matchingTables(db, tablePattern.value_or("%"))) {
        if (typeListed(tableTypes.value_or(""), table.type))
            result->addRow({null(), null(), text(table.name), text(table.type), null()});
    }
    return result;
}

std::unique_ptr<Result> columns(sqlite3 *db, const std::string &tablePattern,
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
    for (const auto &table : matchingTables(db, tablePattern)) {
        Query query(db,
                    "SELECT cid, name, type, \"notnull\", dflt_value, pk "
                    "FROM pragma_table_info(?1)");
        query.bind(1, table.name);
        while (query.step()) {
            const std::string name = query.text(1);
            if (!matchesPattern(name, columnPattern))
                continue;
            TypeInfo type = typeFromDeclaration(query.text(2), SQLITE_TEXT);
            const bool notNull = query.integer(3) != 0;
            const bool datetime = type.sqlType == SQL_TYPE_DATE || type.sqlType == SQL_TYPE_TIME
                || type.sqlType == SQL_TYPE_TIMESTAMP;
            result->addRow({
                null(),
                null(),
                text(table.name),
                text(name),
                typeCode(type, odbc2),
                text(type.typeName),
                number(static_cast<sqlite3_int64>(type.columnSize)),
                bufferLength(type),
                type.isNumeric() || type.sqlType == SQL_TYPE_TIMESTAMP ? number(type.decimalDigits)
                                                                       : null(),
                type.isNumeric() ? number(10) : null(),
                number(notNull ? SQL_NO_NULLS : SQL_NULLABLE),
                null(),
                query.isNull(4) ? null() : text(query.text(4)),
                number(datetime ? SQL_DATETIME : type.sqlType),
                datetime ? number(type.sqlType - 90) : null(),
                type.isCharacter() || type.isBinary() ? number(type.octetLength()) : null(),
                number(query.integer(0) + 1),
                text(notNull ? "NO" : "YES"),
            });
        }
    }
    return result;
}

std::unique_ptr<Result> primaryKeys(sqlite3 *db, const std::string &table)
{
    auto result = std::make_unique<TableResult>();
    for (const char *name : {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME"})
        result->addColumn(name, SQL_WVARCHAR);
    result->addColumn("KEY_SEQ", SQL_SMALLINT);
    result->addColumn("PK_NAME", SQL_WVARCHAR);
    const std::string name = exactTable(db, table);
    if (name.empty())
        return result;
    Query query(db, "SELECT name, pk FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk");
    query.bind(1, name);
    while (query.step())
        result->addRow({null(), null(), text(name), text(query.text(0)), number(query.integer(1)),
                        text("PrimaryKey")});
    return result;
}

std::unique_ptr<Result> specialColumns(sqlite3 *db, SQLUSMALLINT identifierType,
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
    const std::string name = exactTable(db, table);
    if (name.empty())
        return result;
    Query query(db, "SELECT name, type FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk");
    query.bind(1, name);
    while (query.step()) {
        const TypeInfo type = typeFromDeclaration(query.text(1), SQLITE_TEXT);
        result->addRow({number(SQL_SCOPE_SESSION), text(query.text(0)), typeCode(type, odbc2),
                        text(type.typeName), number(static_cast<sqlite3_int64>(type.columnSize)),
                        bufferLength(type), type.isNumeric() ? number(type.decimalDigits) : null(),
                        number(SQL_PC_NOT_PSEUDO)});
    }
    return result;
}

std::unique_ptr<Result> statistics(sqlite3 *db, const std::string &table, bool uniqueOnly)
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
    const std::string name = exactTable(db, table);
    if (name.empty())
        return result;
    Query indexes(db, "SELECT name, \"unique\" FROM pragma_index_list(?1) ORDER BY name");
    indexes.bind(1, name);
    while (indexes.step()) {
        const bool unique = indexes.integer(1) != 0;
        if (uniqueOnly && !unique)
            continue;
        const std::string index = indexes.text(0);
        Query parts(db,
                    "SELECT seqno, name, \"desc\" FROM pragma_index_xinfo(?1) WHERE key = 1 "
                    "ORDER BY seqno");
        parts.bind(1, index);
        while (parts.step()) {
            result->addRow({null(), null(), text(name), number(unique ? SQL_FALSE : SQL_TRUE),
                            null(), text(index), number(SQL_INDEX_OTHER),
                            number(parts.integer(0) + 1),
                            parts.isNull(1) ? null() : text(parts.text(1)),
                            text(parts.integer(2) ? "D" : "A"), null(), null(), null()});
        }
    }
    return result;
}

std::unique_ptr<Result> typeInfo(SQLSMALLINT sqlType, bool odbc2)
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
    auto optionalText = [](const char *value) { return value ? text(value) : null(); };
    for (const auto &type : typeCatalogue()) {
        const SQLSMALLINT reported = odbc2 ? odbc2Type(type.sqlType) : type.sqlType;
        if (sqlType != SQL_ALL_TYPES && sqlType != type.sqlType && sqlType != reported)
            continue;
        const bool datetime = type.sqlType == SQL_TYPE_DATE || type.sqlType == SQL_TYPE_TIME
            || type.sqlType == SQL_TYPE_TIMESTAMP;
        result->addRow({text(type.name), number(reported), number(type.columnSize),
                        optionalText(type.literalPrefix), optionalText(type.literalSuffix),
                        optionalText(type.createParams), number(SQL_NULLABLE),
                        number(type.caseSensitive), number(type.searchable),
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
