/*
 * Gives tests a scratch folder that lives as long as its object, plus helpers that read a file's
 * bytes, build an SQLite database from a script and corrupt one chosen page of it. The database
 * helpers close their connection before asserting, so a failure leaks no handle. Their fatal
 * assertions only return from the helper, so a caller must check for failure itself.
 */
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string;
    // afterwards it holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "tableview-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Tests take write permission away from files and folders; give it back so that the
    // folder can go.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(m_path, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> TempDir::listing() const
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(m_path))
        names.push_back(std::filesystem::relative(entry.path(), m_path).string());
    // Directory iteration order is unspecified; sorting lets listings be compared directly.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> fileContents(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void makeDatabase(const std::filesystem::path &file, const std::string &script)
{
    sqlite3 *db = nullptr;
    int rc
        = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char *error = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error);
    // Copied before the free and close below, which invalidate both possible sources of the
    // message.
    const std::string problem = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << problem << "\nin:\n" << script;
}

// Overwrites the start of the table's leaf page number `ordinal`, counted from 1 in page order. If
// the query fails or finds no such page, `page` stays 0 and the file is left untouched.
void damageLeafPage(const std::filesystem::path &file, const std::string &table, int ordinal)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_int64 page = 0;
    int pageSize = 0;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db,
                              "SELECT pageno, pgsize FROM dbstat WHERE name = ? AND pagetype = "
                              "'leaf' ORDER BY pageno LIMIT 1 OFFSET ?",
                              -1, &stmt, nullptr)
            == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 2, ordinal - 1);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            page = sqlite3_column_int64(stmt, 0);
            pageSize = sqlite3_column_int(stmt, 1);
        }
    }
    const std::string problem = sqlite3_errmsg(db);
    // An unfinalized statement would make sqlite3_close fail with SQLITE_BUSY.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    ASSERT_GT(page, 0) << "no leaf page " << ordinal << " in " << table << ": " << problem;
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite numbers pages from 1: page 3 of 4096 bytes starts at offset 8192.
    out.seekp((page - 1) * pageSize);
    const char garbage[12] = {'\xff', '\xff', '\xff', '\xff', '\xff', '\xff',
                              '\xff', '\xff', '\xff', '\xff', '\xff', '\xff'};
    out.write(garbage, sizeof garbage);
    ASSERT_TRUE(out.good());
}

} // namespace testsupport
