#pragma once

#include "backend.h"

#include <memory>
#include <string>

namespace liteaccess {

// Opens an Access file (Jet 3, Jet 4 or ACE) read-only as a backend: its catalogue answers from
// the file, and it runs `SELECT * FROM table` alone. Every write is refused, and nothing
// opens the file for writing. Throws 08001 when the reader refuses the file.
std::unique_ptr<Backend> openAccessFile(const std::string &path);

} // namespace liteaccess
