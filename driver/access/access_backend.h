#pragma once

#include "backend.h"

#include <memory>
#include <string>

namespace liteaccess {

class Connection;

namespace jet {
class JetError;
}

// Opens an Access file (Jet 3, Jet 4 or ACE) as a backend: its catalogue answers from the file;
// a plain `SELECT * FROM table` reads the table directly, and every other statement runs in
// SQLite's engine (an in-memory session of the backend's own, closed before the rest of the
// backend), where the file's tables are virtual tables (access/access_module.h); `readOnly`
// says the file cannot be written, for the engine's messages.
// Rows are read and deleted; other writes are refused. Reading never opens the file for
// writing; a delete writes it when the engine's transaction commits. Throws 28000 when the file
// has a database password and `password` is not it, and 08001 when the reader refuses the file
// for another reason.
std::unique_ptr<Backend> openAccessFile(const std::string &path, const std::string &password,
                                        bool readOnly, Connection &connection);

// Throws the reader's error as an ODBC error: 42S02 for a missing table, 40001 for a change
// another program made first, 23000 for a row another refers to, else HY000.
[[noreturn]] void raiseJetError(const jet::JetError &error);

} // namespace liteaccess
