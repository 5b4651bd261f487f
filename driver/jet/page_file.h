#pragma once

#include "bytes.h"
#include "header.h"

#include <cstdint>
#include <string>

namespace liteaccess::jet {

// Page types, from the first byte of each page.
enum class PageType : uint8_t {
    Header = 0x00,
    Data = 0x01,
    TableDefinition = 0x02,
    IndexNode = 0x03,
    IndexLeaf = 0x04,
    UsageMap = 0x05,
};

// The one place where the file's pages are read. The file is mapped read-only and shared, with
// no lock of any kind, so Access users with the file open are never blocked and the file stays
// byte-identical. Writing pages (through a journal) belongs here too when deletes come.
class PageFile {
public:
    // Opens and maps the file and decodes its header. Throws JetError (Io) when the file
    // cannot be opened, and whatever readHeader refuses.
    explicit PageFile(const std::string &path);
    ~PageFile();
    PageFile(const PageFile &) = delete;
    PageFile &operator=(const PageFile &) = delete;

    const Header &header() const { return m_header; }
    const Format &format() const { return m_header.format; }
    uint32_t pageSize() const { return m_header.format.pageSize; }
    // Whole pages in the file; a trailing partial page does not count.
    uint32_t pageCount() const { return m_pageCount; }

    // Page `number`; throws a Corrupt JetError for a page past the end of the file.
    Bytes page(uint32_t number) const;
    // Page `number`, which must be of the given type; `what` names it in the error.
    Bytes page(uint32_t number, PageType type, const char *what) const;

private:
    const uint8_t *m_data = nullptr;
    size_t m_size = 0;
    uint32_t m_pageCount = 0;
    Header m_header;
};

} // namespace liteaccess::jet
