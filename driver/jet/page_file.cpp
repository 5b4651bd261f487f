#include "page_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace liteaccess::jet {

namespace {

// Closes a descriptor on every path out of the constructor.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

[[noreturn]] void ioError(const std::string &path, const char *doing)
{
    throw JetError(ErrorKind::Io,
                   "The database file \"" + path + "\" cannot be " + doing + ": "
                       + std::strerror(errno) + ".");
}

} // namespace

PageFile::PageFile(const std::string &path)
{
    const Descriptor file {::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        ioError(path, "opened");
    struct stat info { };
    if (::fstat(file.fd, &info) != 0)
        ioError(path, "read");
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        ioError(path, "read as a database");
    }
    m_size = size_t(info.st_size);
    if (m_size == 0)
        corrupt("The file \"" + path + "\" is empty, so it is not an Access database.");

    void *mapped = ::mmap(nullptr, m_size, PROT_READ, MAP_SHARED, file.fd, 0);
    if (mapped == MAP_FAILED)
        ioError(path, "mapped into memory");
    m_data = static_cast<const uint8_t *>(mapped);
    ::madvise(mapped, m_size, MADV_SEQUENTIAL);

    try {
        m_header = readHeader(Bytes(m_data, m_size, "file"));
    } catch (...) {
        ::munmap(mapped, m_size);
        throw;
    }
    m_pageCount = uint32_t(std::min<size_t>(m_size / m_header.format.pageSize, UINT32_MAX));
}

PageFile::~PageFile()
{
    ::munmap(const_cast<uint8_t *>(m_data), m_size);
}

Bytes PageFile::page(uint32_t number) const
{
    if (number >= m_pageCount)
        corrupt("The file is damaged or truncated: page " + std::to_string(number)
                + " is named, but the file has only " + std::to_string(m_pageCount) + " pages.");
    return Bytes(m_data + size_t(number) * pageSize(), pageSize(), "page");
}

Bytes PageFile::page(uint32_t number, PageType type, const char *what) const
{
    Bytes bytes = page(number);
    if (bytes.u8(0) != uint8_t(type))
        corrupt("The file is damaged: page " + std::to_string(number) + " should hold " + what
                + " but its page type is " + std::to_string(bytes.u8(0)) + ".");
    return bytes;
}

} // namespace liteaccess::jet
