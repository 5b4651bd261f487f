// The commit of a change through the journal (journal.h); its recovery after a crash is in
// journal_recovery.cpp.

#include "journal.h"

#include "error.h"
#include "file_io.h"
#include "journal_io.h"
#include "lock_file.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace liteaccess::jet {

namespace {

[[noreturn]] void changedMeanwhile(const std::string &path, const std::string &how)
{
    throw JetError(ErrorKind::Conflict,
                   "Another program changed the database file '" + path + "' since it was read ("
                       + how + "), so nothing was written.");
}

} // namespace

uint64_t pageDigest(const uint8_t *bytes, size_t length)
{
    // Words at a time, each mixed before it joins: fast enough to run over every page a change
    // reads, and sensitive to every bit. It guards against accidents, not against an attacker.
    uint64_t hash = 0x9e3779b97f4a7c15ull ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        word *= 0xbf58476d1ce4e5b9ull;
        word ^= word >> 31;
        hash = (hash ^ word) * 0x94d049bb133111ebull;
        hash ^= hash >> 29;
    }
    for (; i < length; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash ^ (hash >> 32);
}

std::string journalPath(const std::string &path)
{
    return path + "-journal";
}

void writePages(const std::string &path, uint32_t pageSize, const PageChanges &changes,
                const ChangeBase &base)
{
    if (changes.empty())
        return;
    // Checked again here: another program may have opened the file since the change was staged.
    if (const std::string why = whyNotWritable(path); !why.empty())
        throw JetError(ErrorKind::Io, why + " Nothing was changed.");
    // Rule 3: only this commit writes the file, and only under its exclusive lock.
    Fd fd(openLocked(path, false));
    if (fd.get() < 0) {
        if (errno == EAGAIN)
            throw JetError(ErrorKind::Io,
                           "The database file '" + path
                               + "' is being changed by another connection or program; try "
                                 "again when it has finished.");
        ioError("The database file '" + path + "' cannot be opened for writing", errno);
    }
    struct stat file { };
    if (::fstat(fd.get(), &file) != 0)
        ioError("The database file '" + path + "' cannot be examined", errno);
    if (base.inode != 0
        && (uint64_t(file.st_dev) != base.device || uint64_t(file.st_ino) != base.inode))
        changedMeanwhile(path, "another file has taken its name");
    // A journal already there belongs to a change that a crash cut short after this connection
    // read the file: its pages may be stale, so nothing is written.
    const std::string journalFile = journalPath(path);
    struct stat existing { };
    if (::lstat(journalFile.c_str(), &existing) == 0)
        throw JetError(ErrorKind::Io,
                       "The database file '" + path + "' has an unfinished change (its journal '"
                           + journalFile
                           + "' is there), so nothing was changed; open the file again to "
                             "settle it.");

    // Rule 4: every page the change was made from must still hold what was read; otherwise
    // another program's change would be overwritten or built upon.
    std::vector<uint8_t> page(pageSize);
    for (const auto &[number, digest] : base.pages) {
        const int64_t read = readAt(fd.get(), page.data(), pageSize, uint64_t(number) * pageSize);
        if (read < 0)
            ioError("Page " + std::to_string(number) + " of '" + path + "' cannot be read", errno);
        if (read != int64_t(pageSize) || pageDigest(page.data(), pageSize) != digest)
            changedMeanwhile(path, "page " + std::to_string(number) + " differs");
    }

    std::vector<uint8_t> journal = journalHeader(pageSize, changes.size(), uint64_t(file.st_size));
    for (const auto &[number, bytes] : changes) {
        if (bytes.size() != pageSize || (uint64_t(number) + 1) * pageSize > uint64_t(file.st_size))
            throw JetError(ErrorKind::Io,
                           "A change names page " + std::to_string(number)
                               + ", which is not a whole page of the file.");
        uint8_t *before
            = addJournalEntry(journal, number, pageDigest(bytes.data(), pageSize), pageSize);
        if (readAt(fd.get(), before, pageSize, uint64_t(number) * pageSize) != int64_t(pageSize))
            ioError("Page " + std::to_string(number) + " of '" + path + "' cannot be read",
                    errno ? errno : EIO);
    }
    sealJournal(journal);

    // Rule 5: until the journal is on disk nothing in the file has changed.
    int step = 0;
    struct stat identity { };
    if (!publishJournal(journalFile, journal, step, identity)) {
        if (errno == EEXIST)
            throw JetError(ErrorKind::Io,
                           "The database file '" + path
                               + "' has an unfinished change (its journal '" + journalFile
                               + "' appeared meanwhile), so nothing was changed.");
        ioError("The journal '" + journalFile + "' cannot be written, so nothing was changed",
                errno);
    }
    Journal written;
    parseJournal(std::move(journal), written);

    bool done = true;
    for (const auto &[number, bytes] : changes) {
        done = !stepFails(writeStepHook(), ++step)
            && writeAt(fd.get(), bytes.data(), pageSize, uint64_t(number) * pageSize);
        if (!done)
            break;
    }
    done = done && !stepFails(writeStepHook(), ++step) && ::fdatasync(fd.get()) == 0;
    // Rule 6: a failed step puts the old pages back; the journal goes once they are.
    const auto undo = [&](int error, const std::string &message) {
        if (restorePages(fd.get(), written, nullptr))
            removeJournal(journalFile, identity);
        ioError(message, error);
    };
    if (!done)
        undo(errno,
             "The database file '" + path
                 + "' could not be written, and its old contents were put back");
    // The change is whole in the file once the journal is gone. Should the journal stay, the
    // change is undone now.
    if (stepFails(writeStepHook(), ++step) || !removeJournal(journalFile, identity))
        undo(errno,
             "The journal '" + journalFile + "' could not be removed, so the change was undone");
    // Were the removal itself lost in a crash, every page would hold its new contents, and the
    // next open would keep them.
    if (!stepFails(writeStepHook(), ++step))
        syncFolder(journalFile);
}

} // namespace liteaccess::jet
