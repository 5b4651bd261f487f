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

} // namespace liteaccess::jet
