#pragma once

#include "jet/error.h"
#include "jet/page_file.h"

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace liteaccess::jet {
class Database;
}

namespace liteaccess::access {

// The tables of one Access file as virtual tables of an SQLite connection, so that SQLite's
// engine runs every statement on them: scans and Access's own indexes for reading, deletes with
// everything the Jet engine keeps (index upkeep, cascades, the journal, every refusal), and
// SQLite's transactions mapped onto the file's staged pages. Text columns compare and sort with
// the collation ACCESS (access_collation.h). INSERT, UPDATE and changes to the schema are
// refused.
//
// A table is declared the first time a statement names it (declare()), so that opening a file
// with hundreds of tables costs nothing per table.
class AccessModule {
public:
    // Registers the module and the collation on `db`, which must outlive nothing of this object:
    // the connection is closed before the module is destroyed.
    AccessModule(sqlite3 *db, std::shared_ptr<jet::Database> database);
    ~AccessModule();
    AccessModule(const AccessModule &) = delete;
    AccessModule &operator=(const AccessModule &) = delete;

    // Declares the Access table the name `spelled` finds (as Access matches names) as a virtual
    // table under that spelling, and returns true; false when the file has no such table or it
    // is declared already under that spelling.
    bool declare(const std::string &spelled);

    // The Jet engine's error behind the last failure of a call into the module whose message is
    // `message`, taken; none when that failure was SQLite's own.
    std::optional<jet::JetError> takeError(const std::string &message);

    // For the module's callbacks.
    struct Transaction;
    jet::Database &database() const { return *m_database; }
    const std::shared_ptr<jet::Database> &sharedDatabase() const { return m_database; }
    Transaction &transaction() const { return *m_transaction; }
    const std::string &pendingName() const { return m_pending; }
    // Keeps `error` for takeError() and returns the text SQLite reports for it.
    char *keep(const jet::JetError &error);
    bool internal() const { return m_internal; }

private:
    sqlite3 *m_db;
    std::shared_ptr<jet::Database> m_database;
    std::unique_ptr<Transaction> m_transaction;
    std::optional<jet::JetError> m_error;
    std::set<std::string> m_declared; // spellings declared so far
    std::string m_pending; // the stored name of the table being declared
    bool m_internal = false; // the module itself is running a statement
};

// What a transaction on the file holds between SQLite's xBegin and its commit or rollback.
struct AccessModule::Transaction {
    // Every page read while it is alive counts as read by the change, so that the commit
    // refuses when another program changed one of them since.
    std::optional<jet::PageFile::Change> change;
    // The staged pages at each open savepoint, by SQLite's savepoint number.
    std::vector<jet::PageChanges> savepoints;
    bool writable = false; // the file was found writable in this transaction
};

} // namespace liteaccess::access
