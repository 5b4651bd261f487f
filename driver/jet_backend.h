#pragma once

#include "backend.h"

#include <functional>
#include <memory>
#include <string>

namespace liteaccess {

namespace jet {
class JetError;
}

// Opens an Access file (Jet 3, Jet 4 or ACE) as a backend: its catalogue answers from the file,
// and it runs `SELECT * FROM table` and searched deletes (jet_delete.h). Other writes are
// refused. Reading never opens the file for writing; a delete writes it when it is committed,
// which `autocommit` says is at once. Throws 28000 when the file has a database password and
// `password` is not it, and 08001 when the reader refuses the file for another reason.
std::unique_ptr<Backend> openAccessFile(const std::string &path, const std::string &password,
                                        std::function<bool()> autocommit);

// Throws the reader's error as an ODBC error: 42S02 for a missing table, else HY000.
[[noreturn]] void raiseJetError(const jet::JetError &error);

} // namespace liteaccess
