#include "journal_io.h"

#include "error.h"
#include "file_io.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace liteaccess::jet {

namespace {

// How long an open waits for another program's commit to finish before it gives up.
constexpr auto lockPatience = std::chrono::seconds(10);

StepHook g_writeHook = nullptr;
StepHook g_recoveryHook = nullptr;

} // namespace

void setWriteStepHook(StepHook hook)
{
    g_writeHook = hook;
}

void setRecoveryStepHook(StepHook hook)
{
    g_recoveryHook = hook;
}

StepHook writeStepHook()
{
    return g_writeHook;
}

StepHook recoveryStepHook()
{
    return g_recoveryHook;
}

bool stepFails(StepHook hook, int step)
{
    if (hook && hook(step)) {
        errno = EIO;
        return true;
    }
    return false;
}

void ioError(const std::string &what, int error)
{
    throw JetError(ErrorKind::Io, what + ": " + std::strerror(error) + ".");
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int openLocked(const std::string &path, bool wait)
{
    // Rule 3: the lock is an open file description's own, so this process's other connections
    // are kept out as well as other programs.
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

bool publishJournal(const std::string &journalFile, const std::vector<uint8_t> &bytes, int &step,
                    struct stat &identity)
{
    // Rule 5: the journal is written whole and flushed in an unnamed file, and only then linked
    // in under its name.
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

bool removeJournal(const std::string &journalFile, const struct stat &identity)
{
    // Rule 8: only our own journal is ever removed, so a file that has taken its name stays.
    struct stat now { };
    if (::lstat(journalFile.c_str(), &now) != 0 || !sameFile(now, identity)) {
        errno = ESTALE;
        return false;
    }
    return ::unlink(journalFile.c_str()) == 0;
}

} // namespace liteaccess::jet
