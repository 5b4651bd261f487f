#pragma once

// Files for tests: a temporary folder of their own, and SQLite databases made from small SQL
// scripts.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    // Names of everything in the folder, sorted, so a test can see that nothing was added.
    std::vector<std::string> listing() const;

private:
    std::filesystem::path m_path;
};

// The whole file as bytes, for comparing a file before and after or making a changed copy.
std::vector<uint8_t> fileContents(const std::filesystem::path &file);

// Runs the SQL script on a new SQLite database file (sqlite3 C API); fails the test on error.
void makeDatabase(const std::filesystem::path &file, const std::string &script);

// Overwrites the page header of the `ordinal`-th leaf page (1-based, in file order) of `table`
// with garbage, as a damaged disk would: reading stops there with "database disk image is
// malformed". Fails the test when the table has no such page.
void damageLeafPage(const std::filesystem::path &file, const std::string &table, int ordinal);

} // namespace testsupport
