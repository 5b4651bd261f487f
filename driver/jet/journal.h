#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The journal that makes a change to an Access file whole or nothing, and proves at recovery
// that it belongs to the file beside it.
//
// A journal is made complete in an unnamed file and only then linked in under the name
// `<file>-journal`, so whatever lies under that name is a whole journal or is not ours. It holds
// the file's size, and for each page the commit writes: its number, its old contents and a
// digest of its new contents, then a checksum of all of it. At recovery every page it names
// must hold its old or its new contents; anything else means the journal belongs to another
// file or another moment, and then nothing is played, nothing is removed, and the open is
// refused with a message that says what lies beside the file.

namespace liteaccess::jet {

// New contents for pages of a file, by page number.
using PageChanges = std::map<uint32_t, std::vector<uint8_t>>;

// A 64-bit digest of a page's bytes, to tell whether a page still holds what was read.
uint64_t pageDigest(const uint8_t *bytes, size_t length);

// What a change was staged from: the file, by device and inode, and the digest of every page
// read while the change was made. A commit goes ahead only while the file still holds exactly
// that.
struct ChangeBase {
    uint64_t device = 0;
    uint64_t inode = 0;
    std::map<uint32_t, uint64_t> pages;
};

// The journal a change to the file at `path` keeps beside it while it writes pages.
std::string journalPath(const std::string &path);

// Writes `changes` into the file at `path` so that a crash at any moment leaves it either as
// it was or with every change. Under an exclusive lock on the file (against this process's other
// connections and other programs on this machine), every page in `base` must still hold what was
// read; otherwise nothing is written and a Conflict JetError says that another program changed
// the file. The journal is then made and flushed, the pages are written and flushed, and the
// journal is removed. When a step fails, the old pages are put back at once and a JetError (Io)
// says why; were even that to fail, the journal stays and the next open rolls it back.
void writePages(const std::string &path, uint32_t pageSize, const PageChanges &changes,
                const ChangeBase &base);

// Settles a change that a crash interrupted, under the file's exclusive lock. Without a journal
// beside `path` nothing happens. With one that proves it belongs to this file, the file is rolled
// back to its old pages, or kept where every page already holds its new contents, and the journal
// is removed. Anything else under the journal's name (not a regular file, damaged, too large,
// or naming pages that hold neither their old nor their new contents) is left alone, and a
// Corrupt JetError refuses the open, saying what lies there and what to do. Throws JetError (Io)
// when the file cannot be locked or written to settle its journal.
void recoverJournal(const std::string &path);

// For tests of crash safety: called before each step of writePages, and of recoverJournal's
// settling, with the step's number counting from 1. writePages: write the journal, flush it,
// link it in and flush the folder, write each page, flush the file, remove the journal, flush
// the folder. recoverJournal: write each old page back, flush the file, remove the journal,
// flush the folder. A hook that returns true makes that step fail as an I/O error would; a hook
// may also end the process there. Null restores normal running.
using StepHook = bool (*)(int step);
void setWriteStepHook(StepHook hook);
void setRecoveryStepHook(StepHook hook);

} // namespace liteaccess::jet
