#pragma once

#include "jet/sort_order.h"

#include <sqlite3.h>

#include <string_view>

namespace liteaccess::access {

// Compares two UTF-8 texts as Access compares text: without regard to case (Unicode simple case
// folding), so that "anna" equals "Anna", and in the sort order `order` otherwise, as the
// file's indexes order text. Texts equal after folding compare equal; texts the sort order
// cannot encode for certain are ordered by their folded code points, after all that it can.
int compareAccessText(jet::SortOrder order, std::string_view a, std::string_view b);

// Registers compareAccessText for `order` on `db` as the collation ACCESS.
void registerAccessCollation(sqlite3 *db, jet::SortOrder order);

} // namespace liteaccess::access
