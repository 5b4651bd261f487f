#pragma once

#include <QString>

namespace rtl {

// Read-only access to one settings file in the classic Windows profile format:
//
//   ; a comment
//   [Section]
//   Key = value
//
// Nothing is cached: every ReadString opens and reads the file again, so a change made
// between two reads is seen by the second. The file is never created, written or locked.
class TIniFile {
public:
    // Stores the name only; the file need not exist and is not looked at until a read.
    explicit TIniFile(const QString &fileName);

    // The value of `ident` in `section`, or the default, following the Windows profile rules:
    // - Section and key names match without regard to case. Blanks (spaces and tabs) around
    //   section names, keys and values do not count.
    // - Only the first section with the name is searched, and its first matching key wins.
    // - A line whose first non-blank character is ';' is a comment; a line without '=' is
    //   skipped; a key line splits at its first '=', so a value may contain '='. A ';' inside a
    //   value is part of the value. Key lines before the first section header are in no section.
    // - A value wrapped in a matching pair of quotes (both " or both ') loses that pair; blanks
    //   inside the quotes are kept.
    // - The file is UTF-16 (little- or big-endian) when it starts with that byte-order mark,
    //   and UTF-8 otherwise (a leading UTF-8 byte-order mark is skipped). Invalid bytes are
    //   replaced, never fatal. Lines end with LF or CR LF.
    // - Only a regular file (or a symbolic link to one) of at most 256 MiB is read. Anything
    //   else, such as a FIFO or a device that never ends, counts as unreadable, so that a read
    //   always ends.
    // - At most 2,047 characters (UTF-16 units) are returned; a longer result is cut there,
    //   one unit earlier if the cut would split a surrogate pair.
    //
    // Missing versus empty: a missing, unreadable or refused file, a missing section and a
    // missing key give `defaultValue`, with its trailing blanks removed. A key that is present
    // with an empty value gives "" and not the default. With "" as the default, as the program
    // passes, the two cases read the same.
    QString ReadString(const QString &section, const QString &ident,
                       const QString &defaultValue) const;

    const QString &FileName() const { return m_fileName; }

private:
    QString m_fileName;
};

} // namespace rtl
