#pragma once

#include "journal.h"
#include "journal_format.h"

#include <string>
#include <sys/stat.h>

// The file operations that the journal's commit and its recovery (journal.h) are made of, each
// a step that the test hooks can fail: the file's exclusive lock, putting a journal in place,
// putting old pages back, and removing a journal that is still ours.

namespace liteaccess::jet {

// The hooks that setWriteStepHook and setRecoveryStepHook set; null while running normally.
StepHook writeStepHook();
StepHook recoveryStepHook();

// Runs step `step`: true, with errno EIO, when `hook` fails it. The hook may also end the
// process there.
bool stepFails(StepHook hook, int step);

// Throws a JetError (Io): `what`, then the system's message for `error`.
[[noreturn]] void ioError(const std::string &what, int error);

// Whether two stats describe the same file.
bool sameFile(const struct stat &a, const struct stat &b);

// Opens the database for writing under an exclusive lock that no other open of the file, in
// this process or another, can share. With `wait`, a lock held elsewhere is waited for up to
// ten seconds. Returns -1 with errno EAGAIN when another still holds it.
int openLocked(const std::string &path, bool wait);

// Puts `bytes` on disk under the name `journalFile`, whole or not at all; its steps count on
// from `step`, for the write hook. The name is never replaced: a journal already there makes
// this fail with EEXIST. Returns the journal's identity; on failure nothing is left under the
// name and errno says why.
bool publishJournal(const std::string &journalFile, const std::vector<uint8_t> &bytes, int &step,
                    struct stat &identity);

// Puts the old pages of `journal` back into `fd` and flushes it; each write and the flush are
// steps for `hook`.
bool restorePages(int fd, const Journal &journal, StepHook hook);

// Removes the journal at `journalFile` if it is still the file `identity` describes; otherwise
// fails with errno ESTALE.
bool removeJournal(const std::string &journalFile, const struct stat &identity);

} // namespace liteaccess::jet
