#pragma once

#include "handle.h"

#include <sqlite3.h>

#include <string>

namespace liteaccess {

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

// A connection handle: one open SQLite database file and its transaction mode.
class Connection : public Handle {
public:
    explicit Connection(Environment &environment);
    ~Connection() override;

    // Opens the file named by DBQ (or by the DSN's DBQ), never creating one and never prompting.
    // Returns the completed connection string.
    std::string connect(const ConnectionString &attributes);
    // Connects through a data source defined in odbc.ini.
    void connectDsn(const std::string &dsn);
    void disconnect();
    bool connected() const { return m_db != nullptr; }

    void setAttribute(SQLINTEGER attribute, SQLPOINTER value);
    AttributeValue attribute(SQLINTEGER attribute) const;
    AttributeValue info(SQLUSMALLINT infoType) const; // info.cpp

    void endTransaction(SQLSMALLINT completion);
    // In manual-commit mode a transaction starts with the first statement after the last end.
    void beginIfManual();

    // Throws the SQLite error `rc` of this connection as an ODBC error with a fitting SQLSTATE.
    [[noreturn]] void raise(int rc) const;

    sqlite3 *db() const;
    Environment &environment() const { return m_environment; }
    int statements = 0;

private:
    void open(const std::string &path);
    void execute(const char *sql);

    Environment &m_environment;
    sqlite3 *m_db = nullptr;
    std::string m_path;
    std::string m_dsn;
    std::string m_driverName;
    bool m_readOnly = false;
    bool m_autocommit = true;
};

} // namespace liteaccess
