// A statement's attributes (SQLSetStmtAttr, SQLGetStmtAttr) and its result columns'
// (SQLColAttribute).

#include "statement.h"

#include <cstdint>
#include <string>

namespace liteaccess {

// Answers one field of one result column from its ColumnInfo and TypeInfo. Text goes out through
// AttributeValue::string; numbers, flags and codes go through AttributeValue::length. ODBC 2 and
// ODBC 3 identifiers share a case where they mean the same and have separate cases where they
// differ.
AttributeValue Statement::columnAttribute(SQLUSMALLINT number, SQLUSMALLINT field) const
{
    // The count belongs to the whole result, so it is answered before the column is looked up and
    // the column number plays no part in it.
    if (field == SQL_DESC_COUNT || field == SQL_COLUMN_COUNT)
        return AttributeValue::length(columns().size());
    const ColumnInfo &info = column(number);
    const TypeInfo &type = info.type;
    switch (field) {
    case SQL_DESC_NAME:
    case SQL_DESC_LABEL:
    case SQL_COLUMN_NAME:
        return AttributeValue::string(info.name);
    case SQL_DESC_BASE_COLUMN_NAME:
        return AttributeValue::string(info.baseColumn);
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_TABLE_NAME:
        return AttributeValue::string(info.baseTable);
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_SCHEMA_NAME:
        return AttributeValue::string("");
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_LOCAL_TYPE_NAME:
        return AttributeValue::string(type.typeName);
    // The type description may hold a null pointer for a prefix or suffix; it is reported as an
    // empty string.
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX: {
        const TypeDescription &described = describeType(type);
        const char *text
            = field == SQL_DESC_LITERAL_PREFIX ? described.literalPrefix : described.literalSuffix;
        return AttributeValue::string(text ? text : "");
    }
    // Type codes can be negative. The cast to SQLULEN keeps the sign bits, so SQL_WVARCHAR (-9)
    // reads as -9 again once it is taken as an SQLLEN.
    case SQL_DESC_CONCISE_TYPE: // also SQL_COLUMN_TYPE
        return AttributeValue::length(static_cast<SQLULEN>(reportedType(type.sqlType)));
    // The verbose type folds the three date and time types into SQL_DATETIME, and the next case
    // tells them apart. A timestamp, concise type 93, gives SQL_DATETIME (9) here and
    // SQL_CODE_TIMESTAMP (3) there.
    case SQL_DESC_TYPE: {
        const bool datetime = type.sqlType == SQL_TYPE_DATE || type.sqlType == SQL_TYPE_TIME
            || type.sqlType == SQL_TYPE_TIMESTAMP;
        return AttributeValue::length(static_cast<SQLULEN>(datetime ? SQL_DATETIME : type.sqlType));
    }
    case SQL_DESC_DATETIME_INTERVAL_CODE:
        return AttributeValue::length(type.sqlType == SQL_TYPE_DATE            ? SQL_CODE_DATE
                                          : type.sqlType == SQL_TYPE_TIME      ? SQL_CODE_TIME
                                          : type.sqlType == SQL_TYPE_TIMESTAMP ? SQL_CODE_TIMESTAMP
                                                                               : 0);
    // The ODBC 3 length is the column size. The ODBC 2 SQL_COLUMN_LENGTH counts bytes, so it
    // belongs with the octet length below and not here.
    case SQL_DESC_LENGTH:
        return AttributeValue::length(type.columnSize);
    case SQL_COLUMN_LENGTH:
    case SQL_DESC_OCTET_LENGTH:
        return AttributeValue::length(static_cast<SQLULEN>(type.octetLength()));
    case SQL_DESC_PRECISION:
    case SQL_COLUMN_PRECISION:
        // Only a timestamp departs from the column size: its precision is the number of digits in
        // its fraction of a second. With a column size of 23 and 3 decimal digits it reports 3,
        // not 23.
        return AttributeValue::length(type.isNumeric() || type.sqlType == SQL_TYPE_TIMESTAMP
                                          ? (type.sqlType == SQL_TYPE_TIMESTAMP
                                                 ? static_cast<SQLULEN>(type.decimalDigits)
                                                 : type.columnSize)
                                          : type.columnSize);
    case SQL_DESC_SCALE:
    case SQL_COLUMN_SCALE:
        return AttributeValue::length(static_cast<SQLULEN>(type.decimalDigits));
    case SQL_DESC_DISPLAY_SIZE:
        return AttributeValue::length(static_cast<SQLULEN>(type.displaySize()));
    case SQL_DESC_NULLABLE:
    case SQL_COLUMN_NULLABLE:
        return AttributeValue::length(static_cast<SQLULEN>(info.nullable));
    case SQL_DESC_UNSIGNED: // true for every type that has no sign, numbers or not
        // Only 0 stands for a signed type; whatever else the description holds reports SQL_TRUE.
        return AttributeValue::length(describeType(type).unsignedAttribute == 0 ? SQL_FALSE
                                                                                : SQL_TRUE);
    case SQL_DESC_AUTO_UNIQUE_VALUE:
        return AttributeValue::length(describeType(type).autoUnique ? SQL_TRUE : SQL_FALSE);
    // The type and the column must both be case-sensitive: a column marked case-insensitive
    // reports SQL_FALSE even when its type compares case.
    case SQL_DESC_CASE_SENSITIVE:
        return AttributeValue::length(
            describeType(type).caseSensitive && !info.caseInsensitive ? SQL_TRUE : SQL_FALSE);
    case SQL_DESC_FIXED_PREC_SCALE:
        return AttributeValue::length(describeType(type).fixedPrecScale ? SQL_TRUE : SQL_FALSE);
    case SQL_DESC_NUM_PREC_RADIX:
        return AttributeValue::length(static_cast<SQLULEN>(describeType(type).radix));
    case SQL_DESC_SEARCHABLE:
        return AttributeValue::length(static_cast<SQLULEN>(describeType(type).searchable));
    // A column without a base table, such as a computed expression, has nothing to write back to.
    // The answer describes the column's origin, not the cursor, which is read-only.
    case SQL_DESC_UPDATABLE:
        return AttributeValue::length(info.baseTable.empty() ? SQL_ATTR_READONLY : SQL_ATTR_WRITE);
    case SQL_DESC_UNNAMED:
        return AttributeValue::length(info.name.empty() ? SQL_UNNAMED : SQL_NAMED);
    default:
        throw OdbcError(Sqlstate::SHY091,
                        "Column attribute " + std::to_string(field) + " is not supported.");
    }
}

// Takes one attribute in one of three ways: it stores the value for attribute() to return, it
// accepts the value without storing it, or it refuses it by throwing. Two cursor attributes
// instead add a warning and let the call succeed. A refused value changes no member.
void Statement::setAttribute(SQLINTEGER attribute, SQLPOINTER value)
{
    // ODBC passes integers and addresses through the same pointer argument. Numeric cases use this
    // integer reading, while pointer cases cast `value` itself; nothing here follows the pointer.
    const auto number = static_cast<SQLULEN>(reinterpret_cast<uintptr_t>(value));
    switch (attribute) {
    // Both identifiers share one member, so setting either changes what the other reports. Zero is
    // refused before the assignment, which leaves the earlier size in force.
    case SQL_ATTR_ROW_ARRAY_SIZE:
    case SQL_ROWSET_SIZE:
        if (number == 0)
            throw OdbcError(Sqlstate::SHY024, "The row array size must be at least 1.");
        m_rowArraySize = number;
        return;
    // This and the other pointer attributes keep an address in the application's memory, which has
    // to stay valid for as long as the statement uses it. A null is stored like any other address
    // and replaces the earlier one.
    case SQL_ATTR_ROWS_FETCHED_PTR:
        m_rowsFetched = static_cast<SQLULEN *>(value);
        return;
    case SQL_ATTR_ROW_STATUS_PTR:
        m_rowStatus = static_cast<SQLUSMALLINT *>(value);
        return;
    case SQL_ATTR_ROW_BIND_TYPE:
        m_rowBindType = number;
        return;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR:
        m_rowBindOffset = static_cast<SQLLEN *>(value);
        return;
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
        m_paramBindOffset = static_cast<SQLLEN *>(value);
        return;
    case SQL_ATTR_PARAMS_PROCESSED_PTR:
        m_paramsProcessed = static_cast<SQLULEN *>(value);
        return;
    case SQL_ATTR_PARAM_STATUS_PTR:
        m_paramStatus = static_cast<SQLUSMALLINT *>(value);
        return;
    // One parameter set is the only size accepted, so there is nothing to store and attribute()
    // answers with a constant 1. Column-wise binding below works the same way.
    case SQL_ATTR_PARAMSET_SIZE:
        if (number != 1)
            throw OdbcError(Sqlstate::SHYC00, "Parameter arrays are not supported.");
        return;
    case SQL_ATTR_PARAM_BIND_TYPE:
        if (number != SQL_PARAM_BIND_BY_COLUMN)
            throw OdbcError(Sqlstate::SHYC00, "Row-wise parameter binding is not supported.");
        return;
    // From here to SQL_ATTR_RETRIEVE_DATA the numbers are stored without a range check, so code
    // that reads these members has to cope with any value.
    case SQL_ATTR_MAX_ROWS:
        m_maxRows = number;
        return;
    case SQL_ATTR_MAX_LENGTH:
        m_maxLength = number;
        return;
    case SQL_ATTR_QUERY_TIMEOUT:
        m_queryTimeout = number;
        return;
    case SQL_ATTR_NOSCAN:
        m_noscan = number;
        return;
    case SQL_ATTR_RETRIEVE_DATA:
        m_retrieveData = number;
        return;
    // Another cursor type is not an error: 01S02 tells the application that its value was
    // replaced. After a request for SQL_CURSOR_STATIC the call succeeds and attribute() still
    // reports SQL_CURSOR_FORWARD_ONLY. Concurrency is handled alike.
    case SQL_ATTR_CURSOR_TYPE:
        if (number != SQL_CURSOR_FORWARD_ONLY) {
            diagnostics().add(Sqlstate::S01S02, "The cursor is forward-only.");
        }
        return;
    case SQL_ATTR_CONCURRENCY:
        if (number != SQL_CONCUR_READ_ONLY)
            diagnostics().add(Sqlstate::S01S02, "The cursor is read-only.");
        return;
    // A request for scrolling is refused outright, with no substitute value and warning as for the
    // cursor type.
    case SQL_ATTR_CURSOR_SCROLLABLE:
        if (number != SQL_NONSCROLLABLE)
            throw OdbcError(Sqlstate::SHYC00, "The cursor is forward-only.");
        return;
    // These are accepted with any value and not stored; attribute() gives its fixed answers for
    // them afterwards.
    case SQL_ATTR_CURSOR_SENSITIVITY:
    case SQL_ATTR_ASYNC_ENABLE:
    case SQL_ATTR_ENABLE_AUTO_IPD:
    case SQL_ATTR_METADATA_ID:
    case SQL_ATTR_SIMULATE_CURSOR:
        return;
    case SQL_ATTR_USE_BOOKMARKS:
        if (number != SQL_UB_OFF)
            throw OdbcError(Sqlstate::SHYC00, "Bookmarks are not supported.");
        return;
    // Attributes that can be read but have no case here also end up here, such as
    // SQL_ATTR_ROW_NUMBER and the four descriptors.
    default:
        throw OdbcError(Sqlstate::SHY092, "");
    }
}

// The counterpart of setAttribute: stored values come back from their members, and attributes with
// one supported value come back as constants. A new attribute usually needs a case in both
// methods, and the constants must agree with what setAttribute accepts.
AttributeValue Statement::attribute(SQLINTEGER attribute)
{
    // Addresses travel as integers of pointer width, so one kind of AttributeValue serves for both
    // numbers and pointers.
    auto pointer = [](const void *p) {
        return AttributeValue::length(static_cast<SQLULEN>(reinterpret_cast<uintptr_t>(p)));
    };
    switch (attribute) {
    // The four descriptor handles are the addresses of members of this statement, so they are
    // valid only while it lives and stays in place.
    case SQL_ATTR_APP_ROW_DESC:
        return pointer(&m_appRow);
    case SQL_ATTR_APP_PARAM_DESC:
        return pointer(&m_appParam);
    case SQL_ATTR_IMP_ROW_DESC:
        return pointer(&m_impRow);
    case SQL_ATTR_IMP_PARAM_DESC:
        return pointer(&m_impParam);
    case SQL_ATTR_ROW_ARRAY_SIZE:
    case SQL_ROWSET_SIZE:
        return AttributeValue::length(m_rowArraySize);
    case SQL_ATTR_ROWS_FETCHED_PTR:
        return pointer(m_rowsFetched);
    case SQL_ATTR_ROW_STATUS_PTR:
        return pointer(m_rowStatus);
    case SQL_ATTR_ROW_BIND_TYPE:
        return AttributeValue::length(m_rowBindType);
    case SQL_ATTR_ROW_BIND_OFFSET_PTR:
        return pointer(m_rowBindOffset);
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
        return pointer(m_paramBindOffset);
    case SQL_ATTR_PARAMS_PROCESSED_PTR:
        return pointer(m_paramsProcessed);
    case SQL_ATTR_PARAM_STATUS_PTR:
        return pointer(m_paramStatus);
    case SQL_ATTR_PARAMSET_SIZE:
        return AttributeValue::length(1);
    case SQL_ATTR_PARAM_BIND_TYPE:
        return AttributeValue::length(SQL_PARAM_BIND_BY_COLUMN);
    case SQL_ATTR_MAX_ROWS:
        return AttributeValue::length(m_maxRows);
    case SQL_ATTR_MAX_LENGTH:
        return AttributeValue::length(m_maxLength);
    case SQL_ATTR_QUERY_TIMEOUT:
        return AttributeValue::length(m_queryTimeout);
    case SQL_ATTR_NOSCAN:
        return AttributeValue::length(m_noscan);
    case SQL_ATTR_RETRIEVE_DATA:
        return AttributeValue::length(m_retrieveData);
    case SQL_ATTR_CURSOR_TYPE:
        return AttributeValue::length(SQL_CURSOR_FORWARD_ONLY);
    case SQL_ATTR_CONCURRENCY:
        return AttributeValue::length(SQL_CONCUR_READ_ONLY);
    case SQL_ATTR_CURSOR_SCROLLABLE:
        return AttributeValue::length(SQL_NONSCROLLABLE);
    case SQL_ATTR_CURSOR_SENSITIVITY:
        return AttributeValue::length(SQL_UNSPECIFIED);
    case SQL_ATTR_USE_BOOKMARKS:
        return AttributeValue::length(SQL_UB_OFF);
    case SQL_ATTR_ASYNC_ENABLE:
        return AttributeValue::length(SQL_ASYNC_ENABLE_OFF);
    case SQL_ATTR_ENABLE_AUTO_IPD:
    case SQL_ATTR_METADATA_ID:
        return AttributeValue::length(SQL_FALSE);
    case SQL_ATTR_SIMULATE_CURSOR:
        return AttributeValue::length(SQL_SC_NON_UNIQUE);
    // The row number is the count of rows delivered so far, given only while the cursor is on a
    // row. Before the first row or after the last it is 0, ODBC's answer for an unknown row
    // number.
    case SQL_ATTR_ROW_NUMBER:
        return AttributeValue::length(m_onRow ? m_rowsDelivered : 0);
    default:
        throw OdbcError(Sqlstate::SHY092, "");
    }
}

} // namespace liteaccess
