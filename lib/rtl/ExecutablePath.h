#pragma once

#include <QString>

namespace rtl {

// The real path of the running executable, with symbolic links resolved (read from
// /proc/self/exe). The path is returned whole, however long: a cut path would name another
// file. Gives "" only if the kernel cannot report the path. Needs no QCoreApplication.
QString ExecutableFileName();

// The folder of ExecutableFileName(), ending in '/', so that a file name can be appended
// directly. Gives "" when ExecutableFileName() does.
QString ExecutableDirectory();

// The program's default title made from an executable's path: the file name without its
// folder, cut at its first '.', with every character after the first in lower case
// ("/opt/TableView.exe" gives "Tableview"; ".hidden" gives "").
QString ApplicationTitle(const QString &executableFileName);

} // namespace rtl
