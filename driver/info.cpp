/*
 * Tells a client what the driver and its database can do, and which ODBC functions are
 * implemented. Connection::info takes the engine's description from the backend, or SQLite's when
 * there is none, and maps the information type to a constant, a field of the connection or an
 * answer that depends on engine.writes. The AttributeValue it returns carries a kind, by which
 * putAttribute in entry.h chooses how many bytes to write. supportedFunctions needs no connection:
 * its three answer forms are all built from kFunctions, so a new entry point is reported once its
 * id is in that table.
 */
#include "connection.h"

#include "sqlite/sqlite_backend.h"

#include <cstring>

namespace liteaccess {

namespace {

// The functions this driver implements, for SQLGetFunctions.
constexpr SQLUSMALLINT kFunctions[] = {
    SQL_API_SQLALLOCHANDLE,    SQL_API_SQLFREEHANDLE,     SQL_API_SQLFREESTMT,
    SQL_API_SQLSETENVATTR,     SQL_API_SQLGETENVATTR,     SQL_API_SQLCONNECT,
    SQL_API_SQLDRIVERCONNECT,  SQL_API_SQLDISCONNECT,     SQL_API_SQLSETCONNECTATTR,
    SQL_API_SQLGETCONNECTATTR, SQL_API_SQLGETINFO,        SQL_API_SQLGETFUNCTIONS,
    SQL_API_SQLENDTRAN,        SQL_API_SQLPREPARE,        SQL_API_SQLEXECUTE,
    SQL_API_SQLEXECDIRECT,     SQL_API_SQLNUMPARAMS,      SQL_API_SQLBINDPARAMETER,
    SQL_API_SQLNUMRESULTCOLS,  SQL_API_SQLDESCRIBECOL,    SQL_API_SQLCOLATTRIBUTE,
    SQL_API_SQLBINDCOL,        SQL_API_SQLFETCH,          SQL_API_SQLFETCHSCROLL,
    SQL_API_SQLGETDATA,        SQL_API_SQLROWCOUNT,       SQL_API_SQLCLOSECURSOR,
    SQL_API_SQLCANCEL,         SQL_API_SQLMORERESULTS,    SQL_API_SQLNATIVESQL,
    SQL_API_SQLSETSTMTATTR,    SQL_API_SQLGETSTMTATTR,    SQL_API_SQLGETDIAGREC,
    SQL_API_SQLGETDIAGFIELD,   SQL_API_SQLTABLES,         SQL_API_SQLCOLUMNS,
    SQL_API_SQLPRIMARYKEYS,    SQL_API_SQLSPECIALCOLUMNS, SQL_API_SQLSTATISTICS,
    SQL_API_SQLGETTYPEINFO,    SQL_API_SQLDESCRIBEPARAM,
};

// The driver's file name, as the driver manager loads it.
constexpr const char *kDriverFile = "libliteaccessodbc.so";
// ODBC fixes the form of a version as ##.##.####, so the leading zeros must stay when the number
// changes.
constexpr const char *kDriverVersion = "01.00.0000";

} // namespace

// SQLGetInfo: what a client may ask about this driver and the database behind it.
AttributeValue Connection::info(SQLUSMALLINT infoType) const
{
    using V = AttributeValue;
    // Before a connection, and on SQLite files, the answers are SQLite's.
    const EngineInfo engine = m_backend ? m_backend->engine() : sqliteEngine();
    // What only an engine that inserts rows and changes the schema can claim. Queries run in
    // SQLite's engine on both kinds of file.
    const auto writes = [&](V value, V otherwise) { return engine.writes ? value : otherwise; };
    // The kind of each answer must be the one ODBC defines for that type: small is written as 2
    // bytes and integer as 4. An integer given for a type whose caller passes an SQLUSMALLINT
    // would overwrite the 2 bytes after it. Labels that share a return share its width too, so
    // check the width before moving one to another group.
    switch (infoType) {
    // The driver and the database.
    case SQL_DRIVER_NAME:
        return V::string(kDriverFile);
    case SQL_DRIVER_VER:
        return V::string(kDriverVersion);
    case SQL_DRIVER_ODBC_VER:
        return V::string("03.80");
    case SQL_ODBC_VER:
        return V::string("03.80.0000");
    case SQL_DBMS_NAME:
        return V::string(engine.dbmsName);
    case SQL_DBMS_VER:
        return V::string(engine.dbmsVersion);
    case SQL_DATA_SOURCE_NAME:
        return V::string(m_dsn);
    case SQL_DATABASE_NAME:
        return V::string(m_path);
    case SQL_SERVER_NAME:
    case SQL_USER_NAME:
        return V::string("");
    // This follows the connection's own flag, while the answers for CREATE, DROP, ALTER and INSERT
    // below follow the engine's.
    case SQL_DATA_SOURCE_READ_ONLY:
        return V::string(m_readOnly ? "Y" : "N");
    case SQL_ACCESSIBLE_TABLES:
    case SQL_ACCESSIBLE_PROCEDURES:
        return V::string("Y");
    case SQL_COLUMN_ALIAS:
    case SQL_OUTER_JOINS:
    case SQL_EXPRESSIONS_IN_ORDERBY:
    case SQL_LIKE_ESCAPE_CLAUSE:
    case SQL_INTEGRITY:
        return V::string("Y");
    case SQL_DESCRIBE_PARAMETER:
        return V::string("Y");
    case SQL_PROCEDURES:
    case SQL_MULT_RESULT_SETS:
    case SQL_ORDER_BY_COLUMNS_IN_SELECT:
    case SQL_NEED_LONG_DATA_LEN:
    case SQL_ROW_UPDATES:
    case SQL_CATALOG_NAME:
    case SQL_MAX_ROW_SIZE_INCLUDES_LONG:
        return V::string("N");
    case SQL_IDENTIFIER_QUOTE_CHAR:
        return V::string("\"");
    case SQL_SEARCH_PATTERN_ESCAPE:
        return V::string("\\");
    case SQL_CATALOG_NAME_SEPARATOR:
    case SQL_CATALOG_TERM:
    case SQL_SCHEMA_TERM:
    case SQL_PROCEDURE_TERM:
    case SQL_SPECIAL_CHARACTERS:
    case SQL_KEYWORDS:
    case SQL_COLLATION_SEQ:
        return V::string("");
    case SQL_TABLE_TERM:
        return V::string("table");
    case SQL_DM_VER:
        return V::string("");

    // Cursors, fetching and transactions.
    case SQL_GETDATA_EXTENSIONS:
        // Promises that SQLGetData may read a column before the last bound one, read columns in
        // any order, and read bound columns again. Clients rely on these bits to choose how they
        // fetch.
        return V::integer(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND);
    case SQL_SCROLL_OPTIONS:
        // Forward-only is the one cursor type offered, which is why the static, dynamic and keyset
        // attributes below are zero. Offering another type means changing both places.
        return V::integer(SQL_SO_FORWARD_ONLY);
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1:
        return V::integer(SQL_CA1_NEXT);
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2:
        return V::integer(SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_MAX_ROWS_SELECT);
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
    case SQL_STATIC_CURSOR_ATTRIBUTES2:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES1:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES2:
    case SQL_KEYSET_CURSOR_ATTRIBUTES1:
    case SQL_KEYSET_CURSOR_ATTRIBUTES2:
    case SQL_POS_OPERATIONS:
    case SQL_POSITIONED_STATEMENTS:
    case SQL_STATIC_SENSITIVITY:
    case SQL_LOCK_TYPES:
    case SQL_BOOKMARK_PERSISTENCE:
    case SQL_TIMEDATE_ADD_INTERVALS:
    case SQL_TIMEDATE_DIFF_INTERVALS:
    case SQL_ASYNC_MODE:
    case SQL_BATCH_ROW_COUNT:
    case SQL_BATCH_SUPPORT:
    case SQL_PARAM_ARRAY_ROW_COUNTS:
    case SQL_PARAM_ARRAY_SELECTS:
    case SQL_SCHEMA_USAGE:
    case SQL_CATALOG_USAGE:
    case SQL_DATETIME_LITERALS:
    case SQL_CONVERT_FUNCTIONS:
    case SQL_DROP_ASSERTION:
    case SQL_DROP_CHARACTER_SET:
    case SQL_DROP_COLLATION:
    case SQL_DROP_DOMAIN:
    case SQL_DROP_SCHEMA:
    case SQL_DROP_TRANSLATION:
    case SQL_CREATE_ASSERTION:
    case SQL_CREATE_CHARACTER_SET:
    case SQL_CREATE_COLLATION:
    case SQL_CREATE_DOMAIN:
    case SQL_CREATE_SCHEMA:
    case SQL_CREATE_TRANSLATION:
    case SQL_ALTER_DOMAIN:
    case SQL_INFO_SCHEMA_VIEWS:
    case SQL_DDL_INDEX:
    case SQL_INDEX_KEYWORDS:
    case SQL_SQL92_DATETIME_FUNCTIONS:
    case SQL_SQL92_FOREIGN_KEY_DELETE_RULE:
    case SQL_SQL92_FOREIGN_KEY_UPDATE_RULE:
    case SQL_SQL92_GRANT:
    case SQL_SQL92_NUMERIC_VALUE_FUNCTIONS:
    case SQL_SQL92_RELATIONAL_JOIN_OPERATORS:
    case SQL_SQL92_REVOKE:
    case SQL_SQL92_ROW_VALUE_CONSTRUCTOR:
    case SQL_SQL92_STRING_FUNCTIONS:
    case SQL_SQL92_VALUE_EXPRESSIONS:
    case SQL_STANDARD_CLI_CONFORMANCE:
        // For the bitmasks in this group zero means that nothing is supported, and for
        // SQL_ASYNC_MODE it is SQL_AM_NONE. A feature that gains support needs its label taken out
        // of this list.
        return V::integer(0);
    case SQL_OJ_CAPABILITIES:
        // Right and full outer joins are left unclaimed. SQL_OJ_NOT_ORDERED says that the columns
        // of an ON clause need not follow the order of the joined tables.
        return V::integer(SQL_OJ_LEFT | SQL_OJ_NESTED | SQL_OJ_NOT_ORDERED
                          | SQL_OJ_ALL_COMPARISON_OPS);
    case SQL_UNION:
        return V::integer(SQL_U_UNION | SQL_U_UNION_ALL);
    case SQL_SUBQUERIES:
        return V::integer(SQL_SQ_CORRELATED_SUBQUERIES | SQL_SQ_COMPARISON | SQL_SQ_EXISTS
                          | SQL_SQ_IN | SQL_SQ_QUANTIFIED);
    case SQL_AGGREGATE_FUNCTIONS:
        return V::integer(SQL_AF_ALL | SQL_AF_AVG | SQL_AF_COUNT | SQL_AF_DISTINCT | SQL_AF_MAX
                          | SQL_AF_MIN | SQL_AF_SUM);
    case SQL_CREATE_TABLE:
        // From here to SQL_INSERT_STATEMENT, an engine that does not write answers with an empty
        // bitmask, so a client sees the statement as unsupported instead of getting an error for
        // asking.
        return writes(V::integer(SQL_CT_CREATE_TABLE), V::integer(0));
    case SQL_DROP_TABLE:
        return writes(V::integer(SQL_DT_DROP_TABLE), V::integer(0));
    case SQL_CREATE_VIEW:
        return writes(V::integer(SQL_CV_CREATE_VIEW), V::integer(0));
    case SQL_DROP_VIEW:
        return writes(V::integer(SQL_DV_DROP_VIEW), V::integer(0));
    case SQL_ALTER_TABLE:
        return writes(V::integer(SQL_AT_ADD_COLUMN), V::integer(0));
    case SQL_INSERT_STATEMENT:
        return writes(
            V::integer(SQL_IS_INSERT_LITERALS | SQL_IS_INSERT_SEARCHED | SQL_IS_SELECT_INTO),
            V::integer(0));
    case SQL_SQL92_PREDICATES:
        return V::integer(SQL_SP_BETWEEN | SQL_SP_COMPARISON | SQL_SP_EXISTS | SQL_SP_IN
                          | SQL_SP_ISNOTNULL | SQL_SP_ISNULL | SQL_SP_LIKE);
    // The scalar functions of the {fn ...} escape that the translation runs, on both kinds of
    // file (engine/odbc_functions.cpp).
    case SQL_STRING_FUNCTIONS:
        // Each bit invites clients to send that function as {fn ...}, so set one only together
        // with its translation. The same holds for the numeric, date and system functions below.
        return V::integer(SQL_FN_STR_CONCAT | SQL_FN_STR_LCASE | SQL_FN_STR_LEFT | SQL_FN_STR_LENGTH
                          | SQL_FN_STR_LOCATE | SQL_FN_STR_LTRIM | SQL_FN_STR_RIGHT
                          | SQL_FN_STR_RTRIM | SQL_FN_STR_SUBSTRING | SQL_FN_STR_UCASE
                          | SQL_FN_STR_CHAR_LENGTH | SQL_FN_STR_CHARACTER_LENGTH);
    case SQL_NUMERIC_FUNCTIONS:
        return V::integer(SQL_FN_NUM_ABS | SQL_FN_NUM_CEILING | SQL_FN_NUM_EXP | SQL_FN_NUM_FLOOR
                          | SQL_FN_NUM_LOG | SQL_FN_NUM_MOD | SQL_FN_NUM_PI | SQL_FN_NUM_POWER
                          | SQL_FN_NUM_SIGN | SQL_FN_NUM_SQRT);
    case SQL_TIMEDATE_FUNCTIONS:
        return V::integer(
            SQL_FN_TD_CURDATE | SQL_FN_TD_CURTIME | SQL_FN_TD_DAYOFMONTH | SQL_FN_TD_DAYOFWEEK
            | SQL_FN_TD_DAYOFYEAR | SQL_FN_TD_HOUR | SQL_FN_TD_MINUTE | SQL_FN_TD_MONTH
            | SQL_FN_TD_NOW | SQL_FN_TD_QUARTER | SQL_FN_TD_SECOND | SQL_FN_TD_WEEK | SQL_FN_TD_YEAR
            | SQL_FN_TD_CURRENT_DATE | SQL_FN_TD_CURRENT_TIME | SQL_FN_TD_CURRENT_TIMESTAMP);
    case SQL_SYSTEM_FUNCTIONS:
        return V::integer(SQL_FN_SYS_IFNULL);
    case SQL_TXN_CAPABLE:
        // SQL_TC_ALL says that a transaction may mix schema changes and data changes in any order.
        return V::small(SQL_TC_ALL);
    case SQL_DEFAULT_TXN_ISOLATION:
    case SQL_TXN_ISOLATION_OPTION:
        // One constant serves both questions: as the default it is a single level, and as the
        // option list it is a bitmask with just that level's bit set.
        return V::integer(SQL_TXN_SERIALIZABLE);
    case SQL_MULTIPLE_ACTIVE_TXN:
        return V::string("N");
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
        // Preserving means that a commit or rollback leaves cursors open at their row, and a
        // client may go on fetching without executing again.
        return V::small(SQL_CB_PRESERVE);
    case SQL_ACTIVE_STATEMENTS:
    case SQL_MAX_DRIVER_CONNECTIONS:
        // Zero means that there is no fixed limit or that it is unknown.
        return V::small(0);
    case SQL_CURSOR_SENSITIVITY:
        return V::integer(SQL_UNSPECIFIED);
    case SQL_ODBC_INTERFACE_CONFORMANCE:
        return V::integer(SQL_OIC_CORE);
    case SQL_SQL_CONFORMANCE:
        return V::integer(SQL_SC_SQL92_ENTRY);
    case SQL_ODBC_API_CONFORMANCE:
        // This and the next two types grade conformance on ODBC 2 scales, apart from the ODBC 3
        // levels above.
        return V::small(SQL_OAC_LEVEL1);
    case SQL_ODBC_SQL_CONFORMANCE:
        return V::small(SQL_OSC_CORE);
    case SQL_ODBC_SAG_CLI_CONFORMANCE:
        return V::small(SQL_OSCC_COMPLIANT);

    // Names, limits and SQL shape.
    case SQL_IDENTIFIER_CASE:
        return V::small(SQL_IC_MIXED);
    case SQL_QUOTED_IDENTIFIER_CASE:
        return V::small(SQL_IC_SENSITIVE);
    case SQL_CATALOG_LOCATION:
    case SQL_CORRELATION_NAME:
        // The catalogue location is zero because catalogue names are not supported, as
        // SQL_CATALOG_NAME answers above. SQL_CN_ANY allows a correlation name to be any valid
        // name.
        return V::small(infoType == SQL_CORRELATION_NAME ? SQL_CN_ANY : 0);
    case SQL_CONCAT_NULL_BEHAVIOR:
        return V::small(SQL_CB_NULL);
    case SQL_NULL_COLLATION:
        // NULL sorts below every other value, as in SQLite: first in ascending order and last in
        // descending.
        return V::small(SQL_NC_LOW);
    case SQL_NON_NULLABLE_COLUMNS:
        return V::small(SQL_NNC_NON_NULL);
    case SQL_GROUP_BY:
        // The GROUP BY clause must hold every selected column that is not aggregated, and may hold
        // others as well.
        return V::small(SQL_GB_GROUP_BY_CONTAINS_SELECT);
    case SQL_FILE_USAGE:
        return V::small(SQL_FILE_NOT_SUPPORTED);
    case SQL_MAX_COLUMN_NAME_LEN:
    case SQL_MAX_TABLE_NAME_LEN:
    case SQL_MAX_CURSOR_NAME_LEN:
    case SQL_MAX_SCHEMA_NAME_LEN:
    case SQL_MAX_CATALOG_NAME_LEN:
    case SQL_MAX_PROCEDURE_NAME_LEN:
    case SQL_MAX_IDENTIFIER_LEN:
    case SQL_MAX_COLUMNS_IN_GROUP_BY:
    case SQL_MAX_COLUMNS_IN_INDEX:
    case SQL_MAX_COLUMNS_IN_ORDER_BY:
    case SQL_MAX_COLUMNS_IN_SELECT:
    case SQL_MAX_COLUMNS_IN_TABLE:
    case SQL_MAX_TABLES_IN_SELECT:
    case SQL_MAX_USER_NAME_LEN:
        // Zero again means no limit or an unknown one. These limits are 16-bit values and the
        // group below holds the 32-bit ones, so the two cannot be merged.
        return V::small(0);
    case SQL_MAX_ROW_SIZE:
    case SQL_MAX_STATEMENT_LEN:
    case SQL_MAX_CHAR_LITERAL_LEN:
    case SQL_MAX_BINARY_LITERAL_LEN:
    case SQL_MAX_INDEX_SIZE:
        return V::integer(0);
    default:
        // An unknown type is refused rather than answered with zero, which a client could take for
        // a real answer. The number in the message shows which type was asked for.
        throw OdbcError(Sqlstate::SHY096,
                        "Information type " + std::to_string(infoType)
                            + " is not answered by this driver.");
    }
}

// The size of `supported` depends on `function`: SQL_API_ODBC3_ALL_FUNCTIONS_SIZE elements for the
// ODBC 3 bitmap, 100 for the ODBC 2 array, and one element for a single function. The caller must
// provide that much room, as nothing here can check it.
void supportedFunctions(SQLUSMALLINT function, SQLUSMALLINT *supported)
{
    if (function == SQL_API_ODBC3_ALL_FUNCTIONS) {
        // The bits are only ever added below, so the caller's buffer has to be cleared first.
        std::memset(supported, 0, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * sizeof(SQLUSMALLINT));
        // The bitmap holds 16 functions in each element: the id without its low four bits picks
        // the element, and those four bits pick the bit. SQL_API_SQLDESCRIBEPARAM is 58, so it
        // sets bit 10 of element 3.
        for (SQLUSMALLINT id : kFunctions)
            supported[id >> 4] = static_cast<SQLUSMALLINT>(supported[id >> 4] | (1 << (id & 0xF)));
        return;
    }
    if (function == SQL_API_ALL_FUNCTIONS) {
        std::memset(supported, 0, 100 * sizeof(SQLUSMALLINT));
        for (SQLUSMALLINT id : kFunctions) {
            // The ODBC 2 array is indexed by the id itself. ODBC 3 ids such as
            // SQL_API_SQLALLOCHANDLE, 1001, would land far outside its 100 elements, so they are
            // left out of this form.
            if (id < 100)
                supported[id] = SQL_TRUE;
        }
        return;
    }
    *supported = SQL_FALSE;
    // An id that is not in the table keeps the SQL_FALSE set above, so asking about an unknown
    // function is not an error.
    for (SQLUSMALLINT id : kFunctions) {
        if (id == function)
            *supported = SQL_TRUE;
    }
}

} // namespace liteaccess
