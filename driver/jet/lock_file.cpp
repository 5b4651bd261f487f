#include "lock_file.h"

#include "file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace liteaccess::jet {

namespace {

// Whether this process may write `path`, and someone may at all: a file that its mode makes
// read-only for everybody stays unchanged even for the superuser.
bool writable(const std::string &path)
{
    struct stat info { };
    return ::access(path.c_str(), W_OK) == 0 && ::stat(path.c_str(), &info) == 0
        && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

} // namespace

std::string lockFilePath(const std::string &path)
{
    std::filesystem::path lock(path);
    const std::string extension = lock.extension().string();
    lock.replace_extension(strcasecmp(extension.c_str(), ".accdb") == 0 ? ".laccdb" : ".ldb");
    return lock.string();
}

std::string whyNotWritable(const std::string &path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    if (!writable(path))
        return "The Access file '" + path + "' is read-only, so it cannot be changed.";
    if (!writable(folder))
        return "The folder of the Access file '" + path
            + "' is read-only, so the file cannot be changed safely: a change keeps a journal "
              "beside the file while it is written.";
    // Access keeps a lock file beside a database while it has it open, and holds byte locks in
    // it. A lock file that nobody holds locks in is left over from a program that ended.
    const std::string lockFile = lockFilePath(path);
    Fd fd(::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return {};
        std::string why = "The lock file \"";
        why += lockFile;
        why += "\" beside the Access file cannot be read, so it is not known whether another "
               "program has the database open.";
        return why;
    }
    struct flock probe { };
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK)
        return "The Access file '" + path + "' is open in another program (its lock file \""
            + lockFile + "\" holds live locks), so it cannot be changed now.";
    return {};
}

} // namespace liteaccess::jet
