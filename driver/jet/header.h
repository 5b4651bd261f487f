#pragma once

#include "bytes.h"
#include "format.h"

#include <cstdint>
#include <optional>
#include <string>

namespace liteaccess::jet {

// What the first page of a Jet/ACE file says about the whole file, after its masked region
// has been unmasked.
struct Header {
    Format format;
    uint16_t codePage = 0; // the code page of Jet 3 text (1252 for Western Europe)
    uint16_t sortOrder = 0; // the text sort order (1033 = General)
    uint8_t sortVersion = 0; // 0 = General Legacy, 1 = General (Access 2010 and later)
    // The database password as UTF-8; none when the file has none. A password only asks the
    // user to prove they know it: the pages themselves are not encrypted by it.
    std::optional<std::string> password;
};

// The smallest prefix of a file that readHeader needs.
constexpr size_t headerSize = 0x98 + 0x28;

// True when the bytes start like a Jet or ACE file ("Standard Jet DB" / "Standard ACE DB").
bool looksLikeJet(Bytes start);

// Decodes the header, the database password included. Refuses with an Unsupported JetError a
// file that is encrypted, is an MSISAM file or comes from an engine newer than this reader knows;
// refuses with a Corrupt JetError a file that is not a Jet/ACE file at all, or whose header
// names the engine but does not decode to the values Access keeps there (so damage is never
// reported as encryption).
Header readHeader(Bytes start);

// Applies the RC4 keystream of `key` to `data` in place (the header's masking scheme).
void rc4(const uint8_t *key, size_t keyLength, uint8_t *data, size_t length);

} // namespace liteaccess::jet
