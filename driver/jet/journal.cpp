#include "journal.h"

#include "error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace liteaccess::jet {

namespace {

// The journal: a header, then each page's number and old contents, then a checksum of all
// that. A journal whose checksum does not match was cut short while it was written, before any
// page of the file changed.
constexpr char journalMagic[8] = {'L', 'A', 'J', 'R', 'N', 'L', '1', '\n'};
constexpr size_t headerSize = 8 + 4 + 4;

WriteStepHook g_hook = nullptr;

uint64_t checksum(const std::vector<uint8_t> &bytes, size_t length)
{
    uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

void put32(std::vector<uint8_t> &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

uint64_t get(const std::vector<uint8_t> &in, size_t at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint64_t(in[at + size_t(i)]) << (8 * i);
    return value;
}

[[noreturn]] void ioError(const std::string &what, int error)
{
    throw JetError(ErrorKind::Io, what + ": " + std::strerror(error) + ".");
}

// A file descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) { }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Runs step `step` of a write: the test hook may fail it or end the process before it.
bool stepFails(int step)
{
    if (g_hook && g_hook(step)) {
        errno = EIO;
        return true;
    }
    return false;
}

bool writeAll(int fd, const uint8_t *data, size_t length, uint64_t offset)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd, data + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool readAll(int fd, uint8_t *data, size_t length, uint64_t offset)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, data + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // the page lies past the end of the file
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool syncFolder(const std::string &path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

// Opens the database for writing under an exclusive lock that no other open of the file, in
// this process or another, can share. Returns -1 with errno EAGAIN when another holds it.
int openLocked(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct flock lock { };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error == EACCES ? EAGAIN : error;
        return -1;
    }
    return fd;
}

// Puts the old pages of `journal` (its bytes, already checked) back into `fd` and flushes it.
bool restorePages(int fd, const std::vector<uint8_t> &journal)
{
    const auto pageSize = uint32_t(get(journal, 8, 4));
    const auto count = uint32_t(get(journal, 12, 4));
    size_t at = headerSize;
    for (uint32_t i = 0; i < count; ++i) {
        const auto number = uint32_t(get(journal, at, 4));
        if (!writeAll(fd, journal.data() + at + 4, pageSize, uint64_t(number) * pageSize))
            return false;
        at += 4 + pageSize;
    }
    return ::fdatasync(fd) == 0;
}

// The journal's bytes when it is complete and sound; empty when it was cut short.
std::vector<uint8_t> completeJournal(const std::vector<uint8_t> &bytes)
{
    if (bytes.size() < headerSize + 8 || std::memcmp(bytes.data(), journalMagic, 8) != 0)
        return {};
    const uint64_t pageSize = get(bytes, 8, 4);
    const uint64_t count = get(bytes, 12, 4);
    if (pageSize == 0 || bytes.size() != headerSize + count * (4 + pageSize) + 8)
        return {};
    if (get(bytes, bytes.size() - 8, 8) != checksum(bytes, bytes.size() - 8))
        return {};
    return bytes;
}

// Whether this process may write `path`, and someone may at all: a file that its mode makes
// read-only for everybody stays unchanged even for the superuser.
bool writable(const std::string &path)
{
    struct stat info { };
    return ::access(path.c_str(), W_OK) == 0 && ::stat(path.c_str(), &info) == 0
        && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

} // namespace

std::string journalPath(const std::string &path)
{
    return path + "-journal";
}

std::string lockFilePath(const std::string &path)
{
    std::filesystem::path lock(path);
    const std::string extension = lock.extension().string();
    lock.replace_extension(strcasecmp(extension.c_str(), ".accdb") == 0 ? ".laccdb" : ".ldb");
    return lock.string();
}

void setWriteStepHook(WriteStepHook hook)
{
    g_hook = hook;
}

std::string whyNotWritable(const std::string &path)
{
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty())
        folder = ".";
    if (!writable(path))
        return "The Access file \"" + path + "\" is read-only, so it cannot be changed.";
    if (!writable(folder))
        return "The folder of the Access file \"" + path
            + "\" is read-only, so the file cannot be changed safely: a change keeps a journal "
              "beside the file while it is written.";
    // Access keeps a lock file beside a database while it has it open, and holds byte locks in
    // it. A lock file that nobody holds locks in is left over from a program that ended.
    const std::string lockFile = lockFilePath(path);
    Fd fd(::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno == ENOENT ? std::string()
                               : "The lock file \"" + lockFile
                + "\" beside the Access file cannot be read, so it is not known whether another "
                  "program has the database open.";
    struct flock probe { };
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK)
        return "The Access file \"" + path + "\" is open in another program (its lock file \""
            + lockFile + "\" holds live locks), so it cannot be changed now.";
    return {};
}

void writePages(const std::string &path, uint32_t pageSize, const PageChanges &changes)
{
    if (changes.empty())
        return;
    // Checked again here: another program may have opened the file since the change was staged.
    if (const std::string why = whyNotWritable(path); !why.empty())
        throw JetError(ErrorKind::Io, why + " Nothing was changed.");
    Fd fd(openLocked(path));
    if (fd.get() < 0) {
        if (errno == EAGAIN)
            throw JetError(ErrorKind::Io,
                           "The database file \"" + path
                               + "\" is being changed by another connection or program; try "
                                 "again when it has finished.");
        ioError("The database file \"" + path + "\" cannot be opened for writing", errno);
    }

    std::vector<uint8_t> journal(journalMagic, journalMagic + 8);
    put32(journal, pageSize);
    put32(journal, uint32_t(changes.size()));
    for (const auto &[number, bytes] : changes) {
        if (bytes.size() != pageSize)
            throw JetError(ErrorKind::Io, "A changed page has the wrong size.");
        put32(journal, number);
        const size_t at = journal.size();
        journal.resize(at + pageSize);
        if (!readAll(fd.get(), journal.data() + at, pageSize, uint64_t(number) * pageSize))
            ioError("Page " + std::to_string(number) + " of \"" + path + "\" cannot be read",
                    errno);
    }
    const uint64_t sum = checksum(journal, journal.size());
    for (int i = 0; i < 8; ++i)
        journal.push_back(uint8_t(sum >> (8 * i)));

    // Until the journal is on disk nothing in the file has changed: a failure only has to
    // remove the journal.
    const std::string journalFile = journalPath(path);
    int step = 0;
    {
        // A journal that is already there belongs to a change that a crash cut short after
        // this connection read the file: its pages may be stale, so nothing is written.
        Fd out(::open(journalFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (out.get() < 0 && errno == EEXIST)
            throw JetError(ErrorKind::Io,
                           "The database file \"" + path
                               + "\" has an unfinished change (its "
                                 "journal \""
                               + journalFile
                               + "\" is there); open the file again to roll it back.");
        const bool written = out.get() >= 0 && !stepFails(++step)
            && writeAll(out.get(), journal.data(), journal.size(), 0);
        const bool synced = written && !stepFails(++step) && ::fsync(out.get()) == 0;
        if (!synced || stepFails(++step) || !syncFolder(journalFile)) {
            const int error = errno;
            ::unlink(journalFile.c_str());
            ioError("The journal \"" + journalFile + "\" cannot be written, so nothing was changed",
                    error);
        }
    }

    bool written = true;
    for (const auto &[number, bytes] : changes) {
        written = !stepFails(++step)
            && writeAll(fd.get(), bytes.data(), pageSize, uint64_t(number) * pageSize);
        if (!written)
            break;
    }
    written = written && !stepFails(++step) && ::fdatasync(fd.get()) == 0;
    // A failed step puts the old pages back; the journal goes once they are.
    const auto undo = [&](int error, const std::string &message) {
        if (restorePages(fd.get(), journal))
            ::unlink(journalFile.c_str());
        ioError(message, error);
    };
    if (!written) {
        const int error = errno;
        undo(error,
             "The database file \"" + path
                 + "\" could not be written, and its old contents were put back");
    }
    // The change is whole in the file once the journal is gone. Should the journal stay, the
    // change is undone now, as the next open would undo it.
    if (stepFails(++step) || ::unlink(journalFile.c_str()) != 0) {
        const int error = errno;
        undo(error,
             "The journal \"" + journalFile + "\" could not be removed, so the change was undone");
    }
    // Were the removal itself lost in a crash, the journal would roll the change back whole.
    if (!stepFails(++step))
        syncFolder(journalFile);
}

void recoverJournal(const std::string &path)
{
    const std::string journalFile = journalPath(path);
    Fd in(::open(journalFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        if (errno == ENOENT)
            return;
        ioError("The database file \"" + path + "\" has an unfinished change whose journal \""
                    + journalFile + "\" cannot be read",
                errno);
    }
    struct stat info { };
    if (::fstat(in.get(), &info) != 0)
        ioError("The journal \"" + journalFile + "\" cannot be read", errno);
    std::vector<uint8_t> bytes(size_t(info.st_size));
    if (!readAll(in.get(), bytes.data(), bytes.size(), 0))
        ioError("The journal \"" + journalFile + "\" cannot be read", errno);
    // A writer that still holds the file's lock is alive and finishes or undoes its change
    // itself.
    Fd fd(openLocked(path));
    if (fd.get() < 0 && errno == EAGAIN)
        return;
    const std::vector<uint8_t> journal = completeJournal(bytes);
    if (!journal.empty()) {
        if (fd.get() < 0 || !restorePages(fd.get(), journal))
            ioError("The database file \"" + path
                        + "\" has an unfinished change that cannot be rolled back from its "
                          "journal \""
                        + journalFile + "\"",
                    errno);
    }
    if (::unlink(journalFile.c_str()) != 0)
        ioError("The journal \"" + journalFile + "\" of an unfinished change cannot be removed",
                errno);
    syncFolder(journalFile);
}

} // namespace liteaccess::jet
