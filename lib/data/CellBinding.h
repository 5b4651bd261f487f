#pragma once

#include "data/Field.h"
#include "data/RecordBuffer.h"

#include <vector>

// How a field's values are kept and fetched: the kind of cell a record buffer keeps them in,
// and the C type and room they are bound with.

namespace data {

// How a field's cells are kept in a record buffer.
ColumnStorage ColumnStorageOf(const TField &field);
std::vector<ColumnStorage> ColumnStoragesOf(const std::vector<TField> &fields);

// The C type and bound room of a field, in the form its cells keep: integers and dates as the
// structures they are stored in, text as UTF-8, which our driver hands out as it is stored.
// Currency comes as the numeric structure, with its scale in it, in bound row arrays; read a
// value at a time (by drivers without row arrays) it comes as the driver's decimal text, which
// does not depend on a descriptor's scale.
void DescribeBinding(const TField &field, bool rowArrays, SQLSMALLINT &cType, SQLLEN &size);

} // namespace data
