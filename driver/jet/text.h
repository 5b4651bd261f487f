#pragma once

#include "format.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace liteaccess::jet {

// Text as the file stores it, appended to `out` as UTF-8. None of these allocate beyond what
// `out` needs, so a buffer reused across rows stops allocating once it is large enough.

// UTF-16LE code units; an unpaired surrogate or a trailing odd byte becomes U+FFFD.
void appendUtf16(const uint8_t *data, size_t size, std::string &out);

// Jet 4 / ACE text: UTF-16LE, or Access's compressed form (0xFF 0xFE, then runs of one-byte
// characters and of UTF-16LE code units, switched by each 0x00 byte).
void appendJet4Text(const uint8_t *data, size_t size, std::string &out);

// True for the single-byte code pages appendCodePageText decodes: 1252 (Western European,
// also used when the file names none) and 28591 (ISO 8859-1).
bool knownCodePage(uint16_t codePage);

// Jet 3 text in one of the code pages knownCodePage accepts.
void appendCodePageText(const uint8_t *data, size_t size, uint16_t codePage, std::string &out);

// Appends one code point as UTF-8.
void appendUtf8(char32_t codePoint, std::string &out);

// The same stored text as UTF-16 code units, unit for unit as Access keeps it (an unpaired
// surrogate stays as it is; a trailing odd byte is dropped), for the index keys that Access
// builds from those units: Jet 3's bytes in `codePage` (one knownCodePage accepts), later
// formats' plain or compressed text.
void appendStoredUnits(const Format &format, uint16_t codePage, const uint8_t *data, size_t size,
                       std::u16string &out);

// The Windows-1252 byte that stands for `unit`, or -1 when that code page has none.
int windows1252Byte(char16_t unit);

} // namespace liteaccess::jet
