#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Plain POSIX file access shared by the page reader and the journal: whole reads and writes
// that retry short transfers and interrupted calls, a descriptor that closes itself, and the
// flush of a folder after a name in it changed.

namespace liteaccess::jet {

// A file descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) { }
    ~Fd();
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Reads up to `length` bytes at `offset` into `out`; returns how many were read, fewer only at
// the end of the file, or -1 with errno set when a read fails.
int64_t readAt(int fd, uint8_t *out, size_t length, uint64_t offset);
// Writes all `length` bytes at `offset`; false with errno set when a write fails.
bool writeAt(int fd, const uint8_t *data, size_t length, uint64_t offset);
// Flushes the folder that holds `path`, so that a name created or removed in it lasts.
bool syncFolder(const std::string &path);

} // namespace liteaccess::jet
