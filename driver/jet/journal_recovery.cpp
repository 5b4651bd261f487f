// Settling a journal that a crash left beside the file (journal.h).

#include "journal.h"

#include "error.h"
#include "file_io.h"
#include "journal_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace liteaccess::jet {

namespace {

// Refuses to open the file at `path` because of what lies under its journal's name.
[[noreturn]] void refuseJournal(const std::string &journalFile, const std::string &what)
{
    corrupt("Beside it lies '" + journalFile + "', which " + what
            + ". It may hold an unfinished change to the file, so neither was changed. If it "
              "does not belong to this file, or the file is known to be sound (restored from a "
              "backup, say), move '"
            + journalFile
            + "' away and open the file again; otherwise restore the file from a "
              "backup.");
}

const char *fileKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a device";
}

} // namespace

void recoverJournal(const std::string &path)
{
    const std::string journalFile = journalPath(path);
    struct stat seen { };
    if (::lstat(journalFile.c_str(), &seen) != 0) {
        if (errno == ENOENT)
            return;
        ioError("The journal '" + journalFile + "' beside the file cannot be examined", errno);
    }
    // Something lies under the journal's name. It is examined and settled only under the file's
    // exclusive lock (rule 7), once a writer that holds it has finished.
    Fd fd(openLocked(path, true));
    if (fd.get() < 0) {
        if (errno == EAGAIN)
            throw JetError(ErrorKind::Io,
                           "Another program has been changing the file for "
                           "longer than expected; try again later.");
        ioError("The file has an unfinished change (its journal '" + journalFile
                    + "' lies beside it), which cannot be settled because the file cannot be "
                      "opened for writing",
                errno);
    }
    if (::lstat(journalFile.c_str(), &seen) != 0) {
        if (errno == ENOENT)
            return; // the writer finished meanwhile
        ioError("The journal '" + journalFile + "' beside the file cannot be examined", errno);
    }
    struct stat file { };
    if (::fstat(fd.get(), &file) != 0)
        ioError("The file cannot be examined", errno);
    if (!S_ISREG(seen.st_mode))
        refuseJournal(journalFile,
                      std::string("is ") + fileKind(seen.st_mode)
                          + ", not a journal of this driver");
    if (sameFile(seen, file))
        refuseJournal(journalFile, "is the database file itself under another name");
    // No journal of this file can hold more than every page of it once.
    if (uint64_t(seen.st_size) > largestJournal(uint64_t(file.st_size)))
        refuseJournal(journalFile, "is larger than any journal of this file can be");

    Fd in(::open(journalFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened { };
    if (in.get() < 0 || ::fstat(in.get(), &opened) != 0)
        ioError("The journal '" + journalFile + "' beside the file cannot be read", errno);
    if (!sameFile(opened, seen) || opened.st_size != seen.st_size)
        refuseJournal(journalFile, "changed while it was examined");
    std::vector<uint8_t> bytes(size_t(opened.st_size));
    const int64_t read = readAt(in.get(), bytes.data(), bytes.size(), 0);
    if (read < 0)
        ioError("The journal '" + journalFile + "' beside the file cannot be read", errno);
    if (size_t(read) != bytes.size())
        refuseJournal(journalFile, "changed while it was read");
    Journal journal;
    if (const std::string why = parseJournal(std::move(bytes), journal); !why.empty())
        refuseJournal(journalFile, "is not a sound journal: " + why);
    if (journal.fileSize != uint64_t(file.st_size))
        refuseJournal(journalFile,
                      "was written for a file of " + std::to_string(journal.fileSize)
                          + " bytes, and this one has " + std::to_string(file.st_size));

    // Rule 7: each page must hold its old contents (the change had not reached it, or was
    // undone) or its new ones (the change had written it).
    bool rollBack = false;
    std::vector<uint8_t> page(journal.pageSize);
    for (const Journal::Entry &entry : journal.entries) {
        const uint64_t at = uint64_t(entry.number) * journal.pageSize;
        if (readAt(fd.get(), page.data(), journal.pageSize, at) != int64_t(journal.pageSize))
            ioError("Page " + std::to_string(entry.number) + " of the file cannot be read",
                    errno ? errno : EIO);
        const bool before = std::memcmp(page.data(), entry.before, journal.pageSize) == 0;
        const bool after = pageDigest(page.data(), journal.pageSize) == entry.after;
        if (!before && !after)
            refuseJournal(journalFile,
                          "does not belong to the file as it is: page "
                              + std::to_string(entry.number)
                              + " holds neither what the journal says it held before a change "
                                "nor what that change wrote");
        rollBack = rollBack || !after;
    }
    // A change that had written every page is whole: it is kept. Otherwise it is rolled back.
    if (rollBack && !restorePages(fd.get(), journal, recoveryStepHook()))
        ioError("The file has an unfinished change that cannot be rolled back from its journal '"
                    + journalFile + "'",
                errno);
    const int steps = rollBack ? int(journal.entries.size()) + 1 : 0;
    if (stepFails(recoveryStepHook(), steps + 1) || !removeJournal(journalFile, seen))
        ioError("The journal '" + journalFile + "' of a settled change cannot be removed", errno);
    if (!stepFails(recoveryStepHook(), steps + 2))
        syncFolder(journalFile);
}

} // namespace liteaccess::jet
