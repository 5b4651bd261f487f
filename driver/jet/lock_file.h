#pragma once

#include <string>

namespace liteaccess::jet {

// The lock file Access keeps beside an open database: .laccdb for .accdb, else .ldb.
std::string lockFilePath(const std::string &path);

// Why the file at `path` cannot be written now, or an empty string when it can: the file or its
// folder is read-only, or another program has the database open (its lock file holds live
// locks).
std::string whyNotWritable(const std::string &path);

} // namespace liteaccess::jet
