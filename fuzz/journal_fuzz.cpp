// Opens a real Access file with damaged pages and a journal beside it that the input shapes: its
// pages' numbers, old contents and new-content digests taken from the file, from damaged pages or
// from the input, with a sound checksum or not. Then deletes the first row of each table.
//
// Checked: nothing crashes or hangs; an open that is refused leaves the file and the journal
// byte-identical; an open that plays the journal leaves every page it names holding its old or
// its new contents, removes the journal and keeps the file's size; a delete that fails leaves
// the file byte-identical; no file other than the journal is ever created or removed.

#include "jet/database.h"
#include "jet/error.h"
#include "jet/journal.h"
#include "jet/row_delete.h"
#include "jet/table_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace liteaccess::jet;

constexpr uint32_t pageSize = 4096; // of the base file, a Jet 4 one

std::vector<uint8_t> readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "journal_fuzz: %s\n", what);
        std::abort();
    }
}

// Reads the input a byte at a time; zeros once it is used up.
class Input {
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) { }
    uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t next32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(next()) << (8 * i);
        return value;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

void put(std::vector<uint8_t> &out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The journal's own checksum, FNV-1a over everything before it.
uint64_t fnv(const std::vector<uint8_t> &bytes)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}

std::vector<uint8_t> page(const std::vector<uint8_t> &file, uint32_t number)
{
    const size_t at = size_t(number) * pageSize;
    if (at + pageSize > file.size())
        return std::vector<uint8_t>(pageSize, 0);
    return {file.begin() + long(at), file.begin() + long(at + pageSize)};
}

struct Folder {
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "journal-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr, "cannot make a folder");
        path = pattern;
        base = readFile(fs::path(TV_JET_FILES) / "delTestV2000.mdb");
        check(base.size() % pageSize == 0 && !base.empty(), "cannot read the base file");
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
    std::vector<uint8_t> base;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Folder folder;
    Input input(data, size);
    const fs::path file = folder.path / "db.mdb";
    const fs::path journal = journalPath(file.string());
    fs::remove_all(journal);

    // The file, with a few pages after the header damaged.
    std::vector<uint8_t> bytes = folder.base;
    const auto pages = uint32_t(bytes.size() / pageSize);
    for (int n = input.next() % 4; n > 0; --n) {
        const size_t at = pageSize + input.next32() % (bytes.size() - pageSize);
        bytes[at] ^= input.next() | 1;
    }
    std::vector<uint8_t> damaged = bytes;
    for (int n = input.next() % 8; n > 0; --n)
        damaged[pageSize + input.next32() % (damaged.size() - pageSize)] ^= input.next() | 1;

    // The journal: each page's old and new contents from the file as written, from its damaged
    // copy, or from the input.
    const uint8_t flags = input.next();
    std::vector<uint8_t> text = {'L', 'A', 'J', 'R', 'N', 'L', '2', '\n'};
    const uint32_t count = input.next() % 6;
    put(text, (flags & 1) ? input.next32() : pageSize, 4);
    put(text, count, 4);
    put(text, (flags & 2) ? uint64_t(input.next32()) : uint64_t(bytes.size()), 8);
    uint32_t number = 0;
    for (uint32_t i = 0; i < count; ++i) {
        number += (flags & 4) ? input.next32() : 1 + input.next() % 4;
        const std::vector<uint8_t> asWritten = page(bytes, number % pages);
        const std::vector<uint8_t> other = page(damaged, number % pages);
        put(text, (flags & 4) ? number : number % pages, 4);
        const uint8_t source = input.next();
        const std::vector<uint8_t> &after = source & 1 ? other : asWritten;
        put(text, pageDigest(after.data(), after.size()) ^ (source & 4 ? input.next() : 0), 8);
        const std::vector<uint8_t> &before = source & 2 ? other : asWritten;
        text.insert(text.end(), before.begin(), before.end());
    }
    put(text, (flags & 8) ? input.next32() : fnv(text), 8);
    if (flags & 16)
        text.resize(text.size() - 1 - input.next() % text.size());

    writeFile(file, bytes);
    if (!(flags & 32))
        writeFile(journal, text);
    const bool hadJournal = fs::exists(journal);

    try {
        recoverJournal(file.string());
    } catch (const JetError &) {
        check(readFile(file) == bytes, "a refused open changed the file");
        check(fs::exists(journal) == hadJournal, "a refused open removed the journal");
        if (hadJournal && fs::is_regular_file(journal))
            check(readFile(journal) == text, "a refused open changed the journal");
        return 0;
    }
    const std::vector<uint8_t> opened = readFile(file);
    check(!fs::exists(journal), "a journal stayed beside a settled file");
    check(opened.size() == bytes.size(), "recovery changed the file's size");
    if (hadJournal) {
        // Played: each page that changed now holds the old contents the journal gave for it.
        for (size_t at = 0; at < opened.size(); at += pageSize) {
            if (std::memcmp(opened.data() + at, bytes.data() + at, pageSize) == 0)
                continue;
            bool named = false;
            for (size_t e = 24; e + 12 + pageSize <= text.size(); e += 12 + pageSize) {
                const uint32_t entry = uint32_t(text[e]) | uint32_t(text[e + 1]) << 8
                    | uint32_t(text[e + 2]) << 16 | uint32_t(text[e + 3]) << 24;
                named = named
                    || (entry == at / pageSize
                        && std::memcmp(opened.data() + at, text.data() + e + 12, pageSize) == 0);
            }
            check(named, "recovery wrote a page the journal does not hold");
        }
    }

    try {
        Database db(file.string());
        for (const TableEntry &entry : db.userTables()) {
            const std::vector<uint8_t> beforeDelete = readFile(file);
            try {
                const TableDef table = db.table(entry.name);
                std::vector<Value> cells(table.columns.size());
                TableReader reader(db.file(), table);
                if (!reader.next(cells))
                    continue;
                stageRowDeletes(db.file(), table, {reader.current()});
                db.file().commitStaged();
            } catch (const JetError &) {
                db.file().dropStaged();
                check(readFile(file) == beforeDelete, "a failed delete changed the file");
            }
            check(!fs::exists(journal), "a delete left its journal");
        }
    } catch (const JetError &) {
        // A file too damaged to open is refused as a whole.
    }
    size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(folder.path))
        ++entries;
    check(entries <= 2, "a file other than the journal appeared");
    return 0;
}
