#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class QIODevice;

namespace rtl {

// Finds `ident` in `section` of settings text in the Windows profile format, read from
// `device` (already open) up to `maxBytes` bytes. The rules are those TIniFile::ReadString
// documents: text decoding, comments, blanks, first section and first key, one pair of
// surrounding quotes. The value is returned whole; nullopt when the section or key is absent.
// Reading stops at the key found, at the end of the device or at `maxBytes`, whichever comes
// first.
std::optional<QString> findProfileValue(QIODevice &device, QStringView section, QStringView ident,
                                        qint64 maxBytes);

} // namespace rtl
