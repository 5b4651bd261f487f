#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace liteaccess::jet {

// New contents for pages of a file, by page number.
using PageChanges = std::map<uint32_t, std::vector<uint8_t>>;

// The journal a change to the file at `path` keeps beside it while it writes pages.
std::string journalPath(const std::string &path);
// The lock file Access keeps beside an open database: .laccdb for .accdb, else .ldb.
std::string lockFilePath(const std::string &path);

// Writes `changes` into the file at `path` so that a crash at any moment leaves it either as
// it was or with every change. The pages' old contents go to the journal first and are flushed
// to disk; then the pages are written and flushed, and the journal is removed. The file is
// held under an exclusive lock meanwhile, against this process's other connections and other
// programs on this machine. When a step fails, the old pages are put back at once and a JetError
// (Io) says why; were even that to fail, the journal stays and the next open rolls it back.
void writePages(const std::string &path, uint32_t pageSize, const PageChanges &changes);

// Rolls back a change that a crash interrupted: with a complete journal beside `path`, its pages
// are written back into the file and the journal is removed. A journal cut short means the file
// was never touched, so it is removed alone. Without a journal nothing happens. Throws JetError
// (Io) when there is a journal that cannot be rolled back, for example in a read-only folder.
void recoverJournal(const std::string &path);

// Why the file at `path` cannot be written now, or an empty string when it can: the file or its
// folder is read-only, or another program has the database open (its lock file holds live
// locks).
std::string whyNotWritable(const std::string &path);

// For tests of crash safety: called before each step of writePages with the step's number,
// counting from 1 (write the journal, flush it, flush the folder, write each page, flush the
// file, remove the journal, flush the folder). A hook that returns true makes that step fail as
// an I/O error would; a hook may also end the process there. Null restores normal running.
using WriteStepHook = bool (*)(int step);
void setWriteStepHook(WriteStepHook hook);

} // namespace liteaccess::jet
