#pragma once

#include "parameters.h"
#include "result.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace liteaccess {

// A table or view as a backend's schema lists it.
struct SchemaTable {
    std::string name;
    std::string type; // TABLE, VIEW or SYSTEM TABLE
};

// A column of a table, in defined order.
struct SchemaColumn {
    std::string name;
    TypeInfo type;
    bool notNull = false;
    std::optional<std::string> defaultValue;
    int keyPosition = 0; // 1-based place in the primary key; 0 when not part of it
};

// An index of a table and its key columns in key order.
struct SchemaIndex {
    struct Part {
        std::optional<std::string> column; // none for an expression
        bool descending = false;
    };
    std::string name;
    bool unique = false;
    std::vector<Part> parts;
};

// What running a statement gave: rows, or a count of the rows it changed.
struct Execution {
    std::unique_ptr<Result> result; // the rows of a statement that returns them
    SQLLEN rowCount = -1; // rows changed by one that does not, where that is known
    bool searched = false; // a searched UPDATE or DELETE: matching nothing is SQL_NO_DATA
};

// A statement prepared by a backend: its result columns are known once prepared.
class PreparedQuery {
public:
    virtual ~PreparedQuery() = default;
    virtual const std::vector<ColumnInfo> &columns() const = 0;
    // Why columns of the table are left out of the result, one full sentence each.
    virtual const std::vector<std::string> &leftOut() const = 0;
    virtual SQLSMALLINT parameterCount() const { return 0; }
    // Runs the statement from its first row, with the parameters' values at `bindOffset`.
    virtual Execution run(const std::vector<Parameter> &parameters, SQLLEN bindOffset) = 0;
    // Lets go of the rows of the last run, when the application closes the cursor.
    virtual void closeCursor() { }
};

// What SQLGetInfo tells of the engine behind a file: its name and version, and whether it
// inserts and updates rows and changes the schema (an Access file only has rows read and
// deleted).
struct EngineInfo {
    std::string dbmsName;
    std::string dbmsVersion;
    bool writes = true;
    bool textIgnoresCase = false; // text compares equal whatever the case of its letters
};

// What a connection needs from the database file behind it: its schema for the catalogue
// functions, and the statements it runs. The catalogue answers are shaped in catalog.cpp from
// these lists, so that every backend answers in the same form.
class Backend {
public:
    virtual ~Backend() = default;

    // Every table and view, ordered by name.
    virtual std::vector<SchemaTable> tables() const = 0;
    // The stored spelling of the table named `name` (matched without regard to case), or none.
    virtual std::optional<std::string> findTable(const std::string &name) const = 0;
    // The columns of the table of exactly that name.
    virtual std::vector<SchemaColumn> columns(const std::string &table) const = 0;
    // The indexes of the table of exactly that name, ordered by index name.
    virtual std::vector<SchemaIndex> indexes(const std::string &table) const = 0;
    virtual EngineInfo engine() const = 0;
    // Prepares one statement; errors name what the backend cannot run.
    virtual std::unique_ptr<PreparedQuery> prepare(const std::string &sql) = 0;
    // Makes the table that `name` finds known to the SQL engine, for a statement that names a
    // table the engine does not know yet; false when there is no such table.
    virtual bool declareTable(const std::string & /*name*/) { return false; }
    // Throws the backend's own error behind the engine's failure with `message`, when there is
    // one, as a fuller ODBC error than the engine's code tells.
    virtual void raiseOwnError(const std::string & /*message*/) { }

    // Whether a manual transaction is open: in the SQL engine, or changes a backend keeps
    // itself until the application ends it.
    virtual bool inTransaction() const = 0;
    // Commits or drops what the transaction changed. A commit that fails drops it and throws.
    virtual void endTransaction(bool commit) = 0;
};

} // namespace liteaccess
