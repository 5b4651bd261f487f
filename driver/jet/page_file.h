#pragma once

#include "bytes.h"
#include "header.h"
#include "journal.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

// One page read into memory that the page owns, so that its bytes stay valid whatever else
// the file reads or another program does to the file. A page can be loaded again and again
// without allocating.
class Page {
public:
    Bytes bytes() const { return Bytes(m_data.data(), m_data.size(), "page"); }

private:
    friend class PageFile;
    std::vector<uint8_t> m_data;
};

// The one place where the file's pages are read and written. The file is opened read-only, with
// no lock of any kind, so Access users with the file open are never blocked and reading leaves
// the file byte-identical. Pages are copied out with pread, never mapped: a file that another
// program cuts short while it is read gives a clear error instead of a fault.
//
// A change is staged first: staged pages are what every read returns, while the file itself
// stays untouched until the change is committed through the journal (journal.h). Dropping it
// leaves the file exactly as it was. While a change is made (a Change is alive, or pages are
// staged), the file keeps a digest of every page it reads, and the commit goes ahead only while
// the file still holds exactly those pages.
class PageFile {
public:
    // Opens the file and decodes its header. Throws JetError (Io) when the file cannot be
    // opened, and whatever readHeader refuses.
    // A journal left beside the file by a crash is rolled back first.
    explicit PageFile(const std::string &path);
    ~PageFile();
    PageFile(const PageFile &) = delete;
    PageFile &operator=(const PageFile &) = delete;

    const Header &header() const { return m_header; }
    const Format &format() const { return m_header.format; }
    uint32_t pageSize() const { return m_header.format.pageSize; }
    // Whole pages in the file when it was opened; a trailing partial page does not count.
    uint32_t pageCount() const { return m_pageCount; }

    // Page `number`; throws a Corrupt JetError for a page past the end of the file, whether
    // it was past the end when the file was opened or the file has been cut short since.
    Page page(uint32_t number) const;
    // Page `number`, which must be of the given type; `what` names it in the error.
    Page page(uint32_t number, PageType type, const char *what) const;
    // Loads page `number` into `page`, reusing its memory, and returns its bytes.
    Bytes load(uint32_t number, Page &page) const;
    Bytes load(uint32_t number, PageType type, const char *what, Page &page) const;
    // Reads `count` consecutive pages from `first` in one read into `buffer`, which must have
    // room for them. The same errors as page().
    void loadRun(uint32_t first, uint32_t count, uint8_t *buffer) const;
    // How many pages have been read from the file (or from what is staged) since it was opened:
    // a run of pages counts each. Tests use it to see which reads a lookup makes.
    uint64_t pagesRead() const { return m_pagesRead; }

    const std::string &path() const { return m_path; }

    // Marks the making of a change: every page read while one is alive counts as read by the
    // change, before anything is staged.
    class Change {
    public:
        explicit Change(const PageFile &file) : m_file(file) { ++m_file.m_changing; }
        ~Change()
        {
            --m_file.m_changing;
            m_file.forgetIfIdle();
        }
        Change(const Change &) = delete;
        Change &operator=(const Change &) = delete;

    private:
        const PageFile &m_file;
    };

    // A copy of page `number`, as page() reads it, to change and stage.
    std::vector<uint8_t> copy(uint32_t number) const;
    // Stages new contents for page `number`, which must exist and be a whole page.
    void stage(uint32_t number, std::vector<uint8_t> bytes);
    bool hasStaged() const { return !m_staged.empty(); }
    const PageChanges &staged() const { return m_staged; }
    // Puts back what staged() gave earlier, undoing what was staged since.
    void restoreStaged(PageChanges staged);
    // Writes the staged pages into the file through the journal and forgets them. When that
    // fails they are forgotten too, the file is as it was, and the JetError says why (Conflict
    // when another program changed a page the change was made from).
    void commitStaged();
    void dropStaged();

private:
    // Notes the digest of pages `first`..`first + count` as the file holds them, where a change
    // is being made and they are not noted yet.
    void noteRead(uint32_t first, uint32_t count, const uint8_t *bytes) const;
    // Forgets the pages read once no change is being made or staged.
    void forgetIfIdle() const;

    int m_fd = -1;
    std::string m_path;
    uint32_t m_pageCount = 0;
    Header m_header;
    PageChanges m_staged;
    mutable ChangeBase m_base;
    mutable int m_changing = 0;
    mutable uint64_t m_pagesRead = 0;
};

// Throws unless `page` is of the given type; `what` names it and `number` places it.
void requirePageType(const Bytes &page, uint32_t number, PageType type, const char *what);

} // namespace liteaccess::jet
