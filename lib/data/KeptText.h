#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace data {

// The form in which the record buffer keeps text. Text is kept as a tag byte and the characters.
// Tag 0: the UTF-8 as it came. Tag k > 0: one byte a character, bytes below 0x80 being ASCII and
// the others the 128 code points from k * 128 on; k = 1 is Latin-1, k = 8 covers Russian. Text that
// mixes two such ranges, or needs code points past U+7FFF, keeps its UTF-8. Empty text has no tag.

// Writes the kept form of `utf8` to `out`, which has room for length + 1 bytes; returns the
// bytes written.
std::size_t EncodeKeptText(const unsigned char *__restrict utf8, std::size_t length,
                           char *__restrict out);
// The text of a kept form.
QString DecodeKeptText(const char *stored, std::size_t length);
// The UTF-8 that EncodeKeptText() was given, from its kept form.
QByteArray KeptTextUtf8(const char *stored, std::size_t length);

} // namespace data
