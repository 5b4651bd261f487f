#pragma once

#include <string>

namespace bench {

// The large Access file `name` (such as "jet4_1000000.mdb") in `folder`. When it is not there
// yet, it is decompressed into `folder` from `name`.zst in the shared folder of large Access
// files (never written to). Empty, after saying why on stderr, when neither is there.
std::string largeAccessFile(const std::string &folder, const std::string &name);

// Reads the whole file once, so that no read timed after it pays for the page cache.
void warmPageCache(const std::string &path);

} // namespace bench
