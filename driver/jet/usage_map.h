#pragma once

#include "page_file.h"

#include <cstdint>
#include <vector>

namespace liteaccess::jet {

// The pages a usage map marks, in file order. `pointer` is the 4-byte row pointer a table
// definition holds. Both kinds of map are read: the inline bitmap with its start page, and the
// reference map that lists bitmap pages. A page past the end of the file is an error, since
// it means the file was cut short.
std::vector<uint32_t> usedPages(const PageFile &file, uint32_t pointer);

// Stages `pages` as given back to the file: each one's bit is set in the database's map of
// free pages (row 0 of page 1, where a set bit means free) and its header is cleared, as Access
// leaves a page it no longer uses. Throws an Unsupported JetError, staging nothing, for a page
// the map does not cover.
void stageFreePages(PageFile &file, const std::vector<uint32_t> &pages);

} // namespace liteaccess::jet
