#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace liteaccess {

// The SQL for the ODBC escape {fn NAME(arguments)}, the arguments already in the engine's SQL:
// a call of the Access function (or the engine's own) that does what the ODBC scalar function
// does. Throws 42000 naming the function when it is not one the driver maps, or when the
// count of arguments is wrong.
std::string odbcFunctionCall(std::string_view name, const std::vector<std::string> &arguments);

} // namespace liteaccess
