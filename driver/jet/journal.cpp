#include "journal.h"

#include "error.h"
#include "file_io.h"
#include "lock_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace liteaccess::jet {

namespace {

// The journal: this header (magic, page size, number of pages, the file's size), then for each
// page its number, the digest of its new contents and its old contents, in ascending page order,
// then a checksum of everything before it.
constexpr char journalMagic[8] = {'L', 'A', 'J', 'R', 'N', 'L', '2', '\n'};
constexpr size_t headerSize = 8 + 4 + 4 + 8;
constexpr size_t trailerSize = 8;
constexpr size_t entryHead = 4 + 8;
// How long an open waits for another program's commit to finish before it gives up.
constexpr auto lockPatience = std::chrono::seconds(10);

StepHook g_writeHook = nullptr;
StepHook g_recoveryHook = nullptr;

// Runs step `step`: the test hook may fail it or end the process before it.
bool stepFails(StepHook hook, int step)
{
    if (hook && hook(step)) {
        errno = EIO;
        return true;
    }
    return false;
}

void put(std::vector<uint8_t> &out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

uint64_t get(const uint8_t *at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint64_t(at[i]) << (8 * i);
    return value;
}

uint64_t checksum(const uint8_t *bytes, size_t length)
{
    uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

[[noreturn]] void ioError(const std::string &what, int error)
{
    throw JetError(ErrorKind::Io, what + ": " + std::strerror(error) + ".");
}

[[noreturn]] void changedMeanwhile(const std::string &path, const std::string &how)
{
    throw JetError(ErrorKind::Conflict,
                   "Another program changed the database file '" + path + "' since it was read ("
                       + how + "), so nothing was written.");
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the database for writing under an exclusive lock that no other open of the file, in
// this process or another, can share. With `wait`, a lock held elsewhere is waited for up to
// lockPatience. Returns -1 with errno EAGAIN when another still holds it.
int openLocked(const std::string &path, bool wait)
{
    Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0)
        return -1;
    const auto giveUp = std::chrono::steady_clock::now() + lockPatience;
    for (;;) {
        struct flock lock { };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd.get(), F_OFD_SETLK, &lock) == 0)
            return ::dup(fd.get());
        if (errno != EACCES && errno != EAGAIN)
            return -1;
        if (!wait || std::chrono::steady_clock::now() >= giveUp) {
            errno = EAGAIN;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A journal read back: its pages' numbers, new-content digests and where their old contents
// lie in `bytes`.
struct Journal {
    struct Entry {
        uint32_t number = 0;
        uint64_t after = 0;
        const uint8_t *before = nullptr;
    };
    uint32_t pageSize = 0;
    uint64_t fileSize = 0;
    std::vector<Entry> entries;
    std::vector<uint8_t> bytes;
};

// Reads `bytes` as a journal; returns why they are not a whole, sound one, or an empty string.
std::string parseJournal(std::vector<uint8_t> bytes, Journal &journal)
{
    if (bytes.size() < headerSize + trailerSize
        || std::memcmp(bytes.data(), journalMagic, sizeof journalMagic) != 0)
        return "it is not a journal of this driver, or it is damaged";
    const auto *data = bytes.data();
    journal.pageSize = uint32_t(get(data + 8, 4));
    const uint64_t count = get(data + 12, 4);
    journal.fileSize = get(data + 16, 8);
    if ((journal.pageSize != 2048 && journal.pageSize != 4096)
        || bytes.size() != headerSize + count * (entryHead + journal.pageSize) + trailerSize
        || get(data + bytes.size() - trailerSize, 8) != checksum(data, bytes.size() - trailerSize))
        return "it is cut short or damaged";
    size_t at = headerSize;
    for (uint64_t i = 0; i < count; ++i) {
        Journal::Entry entry {uint32_t(get(data + at, 4)), get(data + at + 4, 8),
                              data + at + entryHead};
        if (!journal.entries.empty() && entry.number <= journal.entries.back().number)
            return "it is damaged: its pages are out of order";
        if ((uint64_t(entry.number) + 1) * journal.pageSize > journal.fileSize)
            return "it names page " + std::to_string(entry.number)
                + ", which lies past the end of the file it was written for";
        journal.entries.push_back(entry);
        at += entryHead + journal.pageSize;
    }
    journal.bytes = std::move(bytes);
    return {};
}

// Puts the old pages of `journal` back into `fd` and flushes it; each write and the flush are
// steps for `hook`.
bool restorePages(int fd, const Journal &journal, StepHook hook)
{
    int step = 0;
    for (const Journal::Entry &entry : journal.entries) {
        if (stepFails(hook, ++step)
            || !writeAt(fd, entry.before, journal.pageSize,
                        uint64_t(entry.number) * journal.pageSize))
            return false;
    }
    return !stepFails(hook, ++step) && ::fdatasync(fd) == 0;
}

// Removes the journal at `journalFile` if it is still the file `identity` describes.
bool removeJournal(const std::string &journalFile, const struct stat &identity)
{
    struct stat now { };
    if (::lstat(journalFile.c_str(), &now) != 0 || !sameFile(now, identity)) {
        errno = ESTALE;
        return false;
    }
    return ::unlink(journalFile.c_str()) == 0;
}

// Puts `bytes` on disk under the name `journalFile`, whole or not at all: they are written and
// flushed in an unnamed file of the folder, which is then linked in under the name. The name is
// never replaced: a journal already there makes this fail with EEXIST. Returns the journal's
// identity; on failure nothing is left under the name and errno says why.
bool publishJournal(const std::string &journalFile, const std::vector<uint8_t> &bytes, int &step,
                    struct stat &identity)
{
    std::string folder = std::filesystem::path(journalFile).parent_path().string();
    if (folder.empty())
        folder = ".";
    Fd out(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
    // A file system without unnamed files gets a named one, private to this process, that is
    // removed again whatever happens.
    const bool named = out.get() < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
    const std::string temporary = journalFile + ".new-" + std::to_string(::getpid());
    Fd namedOut(named ? ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)
                      : -1);
    const int fd = named ? namedOut.get() : out.get();

    bool done
        = fd >= 0 && !stepFails(g_writeHook, ++step) && writeAt(fd, bytes.data(), bytes.size(), 0);
    done = done && !stepFails(g_writeHook, ++step) && ::fsync(fd) == 0
        && ::fstat(fd, &identity) == 0;
    bool linked = false;
    if (done && !stepFails(g_writeHook, ++step)) {
        if (named) {
            linked = ::link(temporary.c_str(), journalFile.c_str()) == 0;
        } else {
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            linked = ::linkat(fd, "", AT_FDCWD, journalFile.c_str(), AT_EMPTY_PATH) == 0
                || (errno != EEXIST
                    && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, journalFile.c_str(),
                                AT_SYMLINK_FOLLOW)
                        == 0);
        }
        done = linked && syncFolder(journalFile);
    } else {
        done = false;
    }
    const int error = errno;
    if (namedOut.get() >= 0)
        ::unlink(temporary.c_str());
    if (!done && linked)
        removeJournal(journalFile, identity);
    errno = error;
    return done;
}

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

void setWriteStepHook(StepHook hook)
{
    g_writeHook = hook;
}

void setRecoveryStepHook(StepHook hook)
{
    g_recoveryHook = hook;
}

void writePages(const std::string &path, uint32_t pageSize, const PageChanges &changes,
                const ChangeBase &base)
{
    if (changes.empty())
        return;
    // Checked again here: another program may have opened the file since the change was staged.
    if (const std::string why = whyNotWritable(path); !why.empty())
        throw JetError(ErrorKind::Io, why + " Nothing was changed.");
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

    // Every page the change was made from must still hold what was read: otherwise another
    // program's change would be overwritten or built upon.
    std::vector<uint8_t> page(pageSize);
    for (const auto &[number, digest] : base.pages) {
        const int64_t read = readAt(fd.get(), page.data(), pageSize, uint64_t(number) * pageSize);
        if (read < 0)
            ioError("Page " + std::to_string(number) + " of '" + path + "' cannot be read", errno);
        if (read != int64_t(pageSize) || pageDigest(page.data(), pageSize) != digest)
            changedMeanwhile(path, "page " + std::to_string(number) + " differs");
    }

    std::vector<uint8_t> journal(journalMagic, journalMagic + sizeof journalMagic);
    put(journal, pageSize, 4);
    put(journal, changes.size(), 4);
    put(journal, uint64_t(file.st_size), 8);
    for (const auto &[number, bytes] : changes) {
        if (bytes.size() != pageSize || (uint64_t(number) + 1) * pageSize > uint64_t(file.st_size))
            throw JetError(ErrorKind::Io,
                           "A change names page " + std::to_string(number)
                               + ", which is not a whole page of the file.");
        put(journal, number, 4);
        put(journal, pageDigest(bytes.data(), pageSize), 8);
        const size_t at = journal.size();
        journal.resize(at + pageSize);
        if (readAt(fd.get(), journal.data() + at, pageSize, uint64_t(number) * pageSize)
            != int64_t(pageSize))
            ioError("Page " + std::to_string(number) + " of '" + path + "' cannot be read",
                    errno ? errno : EIO);
    }
    put(journal, checksum(journal.data(), journal.size()), 8);

    // Until the journal is on disk nothing in the file has changed.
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
        done = !stepFails(g_writeHook, ++step)
            && writeAt(fd.get(), bytes.data(), pageSize, uint64_t(number) * pageSize);
        if (!done)
            break;
    }
    done = done && !stepFails(g_writeHook, ++step) && ::fdatasync(fd.get()) == 0;
    // A failed step puts the old pages back; the journal goes once they are.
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
    if (stepFails(g_writeHook, ++step) || !removeJournal(journalFile, identity))
        undo(errno,
             "The journal '" + journalFile + "' could not be removed, so the change was undone");
    // Were the removal itself lost in a crash, every page would hold its new contents, and the
    // next open would keep them.
    if (!stepFails(g_writeHook, ++step))
        syncFolder(journalFile);
}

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
    // exclusive lock, once a writer that holds it has finished.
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
    const uint64_t largest
        = headerSize + trailerSize + (uint64_t(file.st_size) / 2048 + 1) * (entryHead + 4096);
    if (uint64_t(seen.st_size) > largest)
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

    // Each page must hold its old contents (the change had not reached it, or was undone) or its
    // new ones (the change had written it).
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
    if (rollBack && !restorePages(fd.get(), journal, g_recoveryHook))
        ioError("The file has an unfinished change that cannot be rolled back from its journal '"
                    + journalFile + "'",
                errno);
    const int steps = rollBack ? int(journal.entries.size()) + 1 : 0;
    if (stepFails(g_recoveryHook, steps + 1) || !removeJournal(journalFile, seen))
        ioError("The journal '" + journalFile + "' of a settled change cannot be removed", errno);
    if (!stepFails(g_recoveryHook, steps + 2))
        syncFolder(journalFile);
}

} // namespace liteaccess::jet
