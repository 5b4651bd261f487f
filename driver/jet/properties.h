#pragma once

#include "bytes.h"
#include "format.h"

#include <cstdint>
#include <map>
#include <string>

namespace liteaccess::jet {

// The result type of each calculated column of a table, by column name, from the table's
// property blob (the LvProp value of its catalogue row). Access keeps there the type a
// calculated column's expression yields, which the column's own type code does not always
// say. Throws a Corrupt JetError for a blob whose blocks do not fit it.
std::map<std::string, uint8_t> calculatedResultTypes(Bytes blob, const Format &format,
                                                     uint16_t codePage);

} // namespace liteaccess::jet
