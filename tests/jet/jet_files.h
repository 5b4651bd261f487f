#pragma once

// The Access files the reader's tests use, and ways to make damaged copies of them.

#include "jet/database.h"
#include "jet/values.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace jettest {

// A file in tests/jet/files.
std::filesystem::path fixture(const std::string &name);

// A new file written from bytes (testsupport::fileContents reads one).
void writeAll(const std::filesystem::path &file, const std::vector<uint8_t> &bytes);

// Runs a command and returns what it prints; fails the test when it exits non-zero.
std::string capture(const std::string &command);

// mdb-export's lines of the table, header first: MDBTools reads the file, not our driver.
std::multiset<std::string> exported(const std::filesystem::path &file, const std::string &table);

// A cell as text in the form the comparisons use (and mdb-export prints for most kinds).
std::string cellText(const liteaccess::jet::Value &cell);

// Every row of a table, each a list of cellText values.
std::vector<std::vector<std::string>> readRows(const liteaccess::jet::Database &db,
                                               const std::string &table);

// Writes a copy of test file `name` to `copy` with the stored value of the fixed-size column
// `column` in row `row` (0-based, file order) of `table` replaced by `size` bytes at `value`,
// little-endian as the file keeps them (a double for a date, a 64-bit integer for currency).
void writeWithStoredBytes(const std::filesystem::path &copy, const std::string &name,
                          const std::string &table, const std::string &column, size_t row,
                          const void *value, size_t size);
inline void writeWithStoredDouble(const std::filesystem::path &copy, const std::string &name,
                                  const std::string &table, const std::string &column, size_t row,
                                  double value)
{
    writeWithStoredBytes(copy, name, table, column, row, &value, sizeof value);
}

// Like writeWithStoredDouble, and the row's entries in the indexes over `column` hold the keys
// built from the new value, so that the indexes still agree with the rows. The new value must
// keep each entry's place in its index.
void writeWithIndexedDouble(const std::filesystem::path &copy, const std::string &name,
                            const std::string &table, const std::string &column, size_t row,
                            double value);

// Makes the index called `index` the primary key of `table` in the file `copy`, and the table's
// primary key until then an index like any other.
void makePrimaryKey(const std::filesystem::path &copy, const std::string &table,
                    const std::string &index);

// Adds `flag` to the flags of the physical index behind the index `name` of `table` in `file`
// (0x04, which this driver does not know, keeps it from building the index's keys; 0x08 makes
// the index require a value in its columns).
void addIndexFlag(const std::filesystem::path &file, const std::string &table,
                  const std::string &name, uint8_t flag);

// In `file`, a copy of one of the indexTest files, changes what deleting a row of `parent`
// (Table2 or Table3) does to the rows of Table1 that refer to it (relationship Table2Table1 over
// otherfk1, Table3Table1 over otherfk2), where Access keeps it: the delete byte of both halves
// of the relationship in the two table definitions (0 refuses, 1 deletes them, 2 sets their
// references to Null), and the relationship's row in MSysRelationships (its grbit's 0x1000 for
// deletes, 0x2000 for Null), so that the file says the same everywhere.
void setDeleteRule(const std::filesystem::path &file, uint8_t rule,
                   const std::string &parent = "Table2");

} // namespace jettest
