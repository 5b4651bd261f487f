/*
 * Looks up SQLSTATE codes and sentences by enum value and keeps a handle's diagnostic records. A
 * caught OdbcError is stored through Diagnostics::add, which has tagged build the shared message
 * text. clear resets the records and the return code together.
 */
#include "diagnostics.h"

#include <cstring>
#include <string_view>

namespace liteaccess {

namespace {

struct SqlstateEntry {
    const char *code;
    const char *text;
};

// Expanded from the same list as the Sqlstate enum, so entry n describes enumerator n; both
// lookups below depend on that shared order.
constexpr SqlstateEntry kSqlstates[] = {
#define LITEACCESS_SQLSTATE_ENTRY(code, text) {#code, text},
    LITEACCESS_SQLSTATES(LITEACCESS_SQLSTATE_ENTRY)
#undef LITEACCESS_SQLSTATE_ENTRY
};

} // namespace

const char *sqlstateCode(Sqlstate state)
{
    return kSqlstates[static_cast<size_t>(state)].code;
}

const char *sqlstateText(Sqlstate state)
{
    return kSqlstates[static_cast<size_t>(state)].text;
}

OdbcError::OdbcError(Sqlstate sqlstate, std::string message, SQLINTEGER native) :
    std::runtime_error(message.empty() ? std::string(sqlstateText(sqlstate)) : message),
    m_sqlstate(sqlstate), m_native(native)
{ }

void Diagnostics::clear()
{
    m_records.clear();
    m_returnCode = SQL_SUCCESS;
}

std::shared_ptr<const std::string> Diagnostics::tagged(Sqlstate sqlstate, std::string_view message)
{
    const std::string_view text
        = message.empty() ? std::string_view(sqlstateText(sqlstate)) : message;
    // An empty message with HY001 becomes "[LiteAccess] Memory allocation error."
    auto tagged = std::make_shared<std::string>();
    tagged->reserve(std::strlen(kMessageTag) + 1 + text.size());
    tagged->append(kMessageTag).append(" ").append(text);
    return tagged;
}

void Diagnostics::add(Sqlstate sqlstate, const std::string &message, SQLINTEGER native)
{
    m_records.push_back({sqlstateCode(sqlstate), native, tagged(sqlstate, message)});
}

} // namespace liteaccess
