/*
 * Sets and reads the attributes of an environment handle. Only the ODBC version is stored; the
 * others accept a value or refuse it, and read back as constants. A refusal is thrown as
 * OdbcError, so both methods count on running inside guarded() of entry.h, which turns it into a
 * diagnostic record and SQL_ERROR.
 */
#include "environment.h"

namespace liteaccess {

SQLRETURN Environment::setAttribute(SQLINTEGER attribute, SQLPOINTER value)
{
    // The number travels in the pointer argument itself, so it is cast and must not be
    // dereferenced.
    const auto number = static_cast<SQLINTEGER>(reinterpret_cast<SQLLEN>(value));
    switch (attribute) {
    case SQL_ATTR_ODBC_VERSION:
        if (number != SQL_OV_ODBC2 && number != SQL_OV_ODBC3 && number != SQL_OV_ODBC3_80)
            throw OdbcError(Sqlstate::SHY024, "The ODBC version must be 2, 3 or 3.80.");
        m_odbcVersion = number;
        return SQL_SUCCESS;
    case SQL_ATTR_OUTPUT_NTS:
        if (number != SQL_TRUE)
            throw OdbcError(Sqlstate::SHYC00, "Strings are always returned null-terminated.");
        return SQL_SUCCESS;
    case SQL_ATTR_CONNECTION_POOLING:
    case SQL_ATTR_CP_MATCH:
        return SQL_SUCCESS; // pooling is the driver manager's business
    default:
        throw OdbcError(Sqlstate::SHY092, "");
    }
}

SQLRETURN Environment::getAttribute(SQLINTEGER attribute, SQLPOINTER value,
                                    SQLINTEGER *length) const
{
    SQLINTEGER result = 0;
    switch (attribute) {
    case SQL_ATTR_ODBC_VERSION:
        result = m_odbcVersion;
        break;
    case SQL_ATTR_OUTPUT_NTS:
        result = SQL_TRUE;
        break;
    case SQL_ATTR_CONNECTION_POOLING:
        result = SQL_CP_OFF;
        break;
    case SQL_ATTR_CP_MATCH:
        result = SQL_CP_STRICT_MATCH;
        break;
    default:
        throw OdbcError(Sqlstate::SHY092, "");
    }
    // Either output may be null, so a caller can ask for the length alone.
    if (value)
        *static_cast<SQLINTEGER *>(value) = result;
    if (length)
        *length = sizeof(SQLINTEGER);
    return SQL_SUCCESS;
}

} // namespace liteaccess
