#include "page_file.h"

#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace liteaccess::jet {

namespace {

[[noreturn]] void ioError(const std::string &path, const char *doing)
{
    throw JetError(ErrorKind::Io,
                   "The database file '" + path + "' cannot be " + doing + ": "
                       + std::strerror(errno) + ".");
}

// Reads up to `length` bytes at `offset`; returns how many were read, fewer only at the end
// of the file.
size_t readFile(int fd, const std::string &path, uint8_t *out, size_t length, uint64_t offset)
{
    const int64_t read = jet::readAt(fd, out, length, offset);
    if (read < 0)
        ioError(path, "read");
    return size_t(read);
}

} // namespace

PageFile::PageFile(const std::string &path) : m_path(path)
{
    recoverJournal(path);
    // Rule 1: the file is only ever read here, without a lock, and pages are copied out with
    // pread, never mapped.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        ioError(path, "opened");
    try {
        struct stat info { };
        if (::fstat(m_fd, &info) != 0)
            ioError(path, "read");
        if (!S_ISREG(info.st_mode)) {
            errno = EINVAL;
            ioError(path, "read as a database");
        }
        m_base.device = uint64_t(info.st_dev);
        m_base.inode = uint64_t(info.st_ino);
        const auto size = uint64_t(info.st_size);
        if (size == 0)
            corrupt("The file '" + path + "' is empty, so it is not an Access database.");
        // Tables are read in file order; the hint lets the kernel read ahead further.
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);

        // The first page of the smallest page size holds the whole header.
        std::vector<uint8_t> start(std::min<uint64_t>(size, 2048));
        start.resize(readFile(m_fd, path, start.data(), start.size(), 0));
        m_header = readHeader(Bytes(start.data(), start.size(), "file"));
        m_pageCount = uint32_t(std::min<uint64_t>(size / m_header.format.pageSize, UINT32_MAX));
    } catch (...) {
        ::close(m_fd);
        throw;
    }
}

PageFile::~PageFile()
{
    ::close(m_fd);
}

void PageFile::loadRun(uint32_t first, uint32_t count, uint8_t *buffer) const
{
    if (first >= m_pageCount || count > m_pageCount - first)
        corrupt("The file is damaged or truncated: page "
                + std::to_string(uint64_t(first) + count - 1) + " is named, but the file has only "
                + std::to_string(m_pageCount) + " pages.");
    m_pagesRead += count;
    const size_t length = size_t(count) * pageSize();
    const size_t read = readFile(m_fd, m_path, buffer, length, uint64_t(first) * pageSize());
    if (read < length)
        corrupt("The file is truncated: page " + std::to_string(first + read / pageSize())
                + " can no longer be read, because the file has been cut short since it was "
                  "opened.");
    if (m_changing > 0 || !m_staged.empty())
        noteRead(first, count, buffer); // the digests that rule 4 checks
    // Rule 2: staged pages stand in for what the file holds.
    for (auto it = m_staged.lower_bound(first); it != m_staged.end() && it->first < first + count;
         ++it)
        std::memcpy(buffer + size_t(it->first - first) * pageSize(), it->second.data(), pageSize());
}

std::vector<uint8_t> PageFile::copy(uint32_t number) const
{
    Page page;
    load(number, page);
    return std::move(page.m_data);
}

void PageFile::stage(uint32_t number, std::vector<uint8_t> bytes)
{
    if (number >= m_pageCount || bytes.size() != pageSize())
        throw JetError(ErrorKind::Io,
                       "A change names page " + std::to_string(number)
                           + ", which is not a whole page of the file.");
    if (!m_base.pages.contains(number)) {
        // Staged without a Change around its reading: the file's page as it is now is the base.
        std::vector<uint8_t> now(pageSize());
        // Reads the file directly, since the digest needs the page as stored there.
        if (readFile(m_fd, m_path, now.data(), now.size(), uint64_t(number) * pageSize())
            < now.size())
            corrupt("The file is truncated: page " + std::to_string(number)
                    + " can no longer be read.");
        // noteRead skips staged pages, so it has to run before the assignment below.
        noteRead(number, 1, now.data());
    }
    m_staged[number] = std::move(bytes);
}

void PageFile::restoreStaged(PageChanges staged)
{
    // Replaces the whole set. Digests of pages that are no longer staged stay as long as a Change
    // is alive or another page is staged.
    m_staged = std::move(staged);
    forgetIfIdle();
}

void PageFile::commitStaged()
{
    // Pages and digests move into locals before writing, so an exception from writePages still
    // leaves nothing staged.
    PageChanges changes;
    changes.swap(m_staged);
    ChangeBase base;
    std::swap(base.pages, m_base.pages);
    base.device = m_base.device;
    base.inode = m_base.inode;
    writePages(m_path, pageSize(), changes, base);
}

void PageFile::dropStaged()
{
    m_staged.clear();
    forgetIfIdle();
}

void PageFile::noteRead(uint32_t first, uint32_t count, const uint8_t *bytes) const
{
    for (uint32_t i = 0; i < count; ++i) {
        if (m_staged.contains(first + i))
            continue; // its base was noted when it was first read
        // try_emplace keeps the first digest. If another program rewrites a page between two
        // reads, the digest still stands for the earlier contents.
        m_base.pages.try_emplace(first + i, pageDigest(bytes + size_t(i) * pageSize(), pageSize()));
    }
}

void PageFile::forgetIfIdle() const
{
    // Both conditions matter: staged pages can outlive the Change they were made under, and their
    // commit still needs the digests.
    if (m_changing == 0 && m_staged.empty())
        m_base.pages.clear();
}

Bytes PageFile::load(uint32_t number, Page &page) const
{
    page.m_data.resize(pageSize());
    loadRun(number, 1, page.m_data.data());
    return page.bytes();
}

Bytes PageFile::load(uint32_t number, PageType type, const char *what, Page &page) const
{
    const Bytes bytes = load(number, page);
    requirePageType(bytes, number, type, what);
    return bytes;
}

Page PageFile::page(uint32_t number) const
{
    Page page;
    load(number, page);
    return page;
}

Page PageFile::page(uint32_t number, PageType type, const char *what) const
{
    Page page;
    load(number, type, what, page);
    return page;
}

void requirePageType(const Bytes &page, uint32_t number, PageType type, const char *what)
{
    // Rule 9: a page of the wrong type is damage, reported and never read on.
    if (page.u8(0) != uint8_t(type))
        corrupt("The file is damaged: page " + std::to_string(number) + " should hold " + what
                + " but its page type is " + std::to_string(page.u8(0)) + ".");
}

} // namespace liteaccess::jet
