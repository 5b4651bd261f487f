#pragma once

#include "backend.h"
#include "handle.h"

#include <memory>
#include <string>
#include <unordered_set>

namespace liteaccess {

class Statement;

class Environment;
class ConnectionString;

// A value read back through a Get...Attr or SQLGetInfo call: a number or a string.
struct AttributeValue {
    enum class Kind { Small, Integer, Length, String } kind = Kind::Integer;
    SQLULEN number = 0;
    std::string text;

    static AttributeValue small(SQLUSMALLINT value) { return {Kind::Small, value, {}}; }
    static AttributeValue integer(SQLUINTEGER value) { return {Kind::Integer, value, {}}; }
    static AttributeValue length(SQLULEN value) { return {Kind::Length, value, {}}; }
    static AttributeValue string(std::string value) { return {Kind::String, 0, std::move(value)}; }
};

// A connection handle: one open database file (SQLite or Access) and its
// transaction mode.
class Connection : public Handle {
public:
    explicit Connection(Environment &environment);
    ~Connection() override;

    // Opens the file named by DBQ (or by the DSN's DBQ), never creating one and never prompting;
    // PWD is the database password of an Access file that has one. Returns the completed
    // connection string.
    std::string connect(const ConnectionString &attributes);
    // Connects through a data source defined in odbc.ini.
    void connectDsn(const std::string &dsn);
    // Frees the connection's statements and closes the file. Refuses with 25000 while a manual
    // transaction is open, as ODBC asks: the application commits or rolls back first.
    void disconnect();
    bool connected() const { return m_backend != nullptr; }
    // The open file's backend, for the catalogue and for statements it runs itself; 08003
    // unless connected.
    Backend &backend() const;

    void setAttribute(SQLINTEGER attribute, SQLPOINTER value);
    AttributeValue attribute(SQLINTEGER attribute) const;
    AttributeValue info(SQLUSMALLINT infoType) const; // info.cpp

    // Commits or rolls back the open transaction; HY012 for any other completion.
    void endTransaction(SQLSMALLINT completion);
    // Whether statements commit one by one, or a transaction waits for endTransaction.
    bool autocommit() const { return m_autocommit; }

    Environment &environment() const { return m_environment; }
    // The connection's statements, which register and unregister themselves.
    void adopt(Statement *statement) { m_statements.insert(statement); }
    void release(Statement *statement) { m_statements.erase(statement); }

private:
    // Opens the database file; `password` is an Access file's database password, if it has one.
    void open(const std::string &path, const std::string &password);
    bool inTransaction() const;
    void close();

    Environment &m_environment;
    std::unordered_set<Statement *> m_statements;
    std::unique_ptr<Backend> m_backend;
    std::string m_path;
    std::string m_dsn;
    std::string m_driverName;
    bool m_readOnly = false;
    bool m_autocommit = true;
};

// SQLGetFunctions' answer (info.cpp): whether `function` is implemented, or for
// SQL_API_ODBC3_ALL_FUNCTIONS and SQL_API_ALL_FUNCTIONS the bitmap or array of all of them.
void supportedFunctions(SQLUSMALLINT function, SQLUSMALLINT *supported);

} // namespace liteaccess
