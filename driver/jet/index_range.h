#pragma once

#include "key_value.h"
#include "table_def.h"

#include <optional>
#include <span>
#include <string>

namespace liteaccess::jet {

// One condition on a column of the table: `columns[column] op value`.
struct KeyCondition {
    size_t column = 0; // position in TableDef::columns
    KeyOp op = KeyOp::Equal;
    KeyValue value;
};

// A stretch of an index's entries by their keys: from `low` (included) up to `high` (not
// included), or to the index's end without a high. The default range is the whole index.
struct KeyRange {
    std::string low;
    std::optional<std::string> high;
    // For estimates: the leading index columns that an equality narrows (a text column's last,
    // as its range holds every case and accent of the value), and whether a range narrows the
    // column after them.
    size_t equalColumns = 0;
    bool bounded = false;
    // At most one entry lies in the range: a value for every column of a unique index, none
    // of them Null, so a scan can stop at the first.
    bool single = false;

    bool empty() const { return high && *high <= low; }
};

// The entries of the index behind `index` that every row meeting all of `conditions` has, as
// one range: conditions on its leading columns narrow it, equalities on a run of them first,
// then any other conditions on the next column; conditions on other columns are passed over.
// The range holds every such row's entries, and exactly those where the values convert exactly
// (see storedRange); for text (see textKeyRange) it holds every value with the same sort bytes
// and assumes that the caller compares text in the column's sort order, and no column after a
// text one narrows it. A condition whose value cannot be placed is passed over. Returns none when
// no condition narrows the first column, when the index's keys cannot be built (indexKeyProblem),
// and when the index leaves out rows whose columns are all Null and only IS NULL conditions narrow
// it.
std::optional<KeyRange> indexRange(const Format &format, const TableDef &table,
                                   const IndexDef &index, std::span<const KeyCondition> conditions);

// A rough count of the rows whose entries lie in `range`, for choosing between indexes: 1 for
// an equality on every column of a unique index, else a share of the table's rows that shrinks
// with each narrowed column.
double estimateRows(const TableDef &table, const IndexDef &index, const KeyRange &range);

} // namespace liteaccess::jet
