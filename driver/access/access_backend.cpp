/*
 * Serves an Access file to the driver's statement and catalogue calls. prepare sorts the
 * statements: a plain read of one table becomes a JetQuery, whose runs each make a JetResult that
 * decodes rows straight from the file, while others that are not refused go to an SQLite session
 * that reaches the file through the access module. Both ways and the catalogue share one
 * jet::Database; queries and results hold it too, so it outlives the backend while one of them
 * remains. Changes wait as staged pages until the engine's transaction ends. raiseJetError gives
 * the reader's errors their SQLSTATE.
 */
#include "access/access_backend.h"

#include "access/access_module.h"
#include "access/columns.h"
#include "diagnostics.h"
#include "engine/sql_tokens.h"
#include "sqlite/sqlite_backend.h"
#include "sqlite/sqlite_session.h"

#include "jet/database.h"
#include "jet/error.h"
#include "jet/table_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace liteaccess {

namespace {

using access::nullable;
using access::readableColumns;
using jet::ColumnDef;

// A stored number in full precision, for messages.
std::string storedNumber(double value)
{
    // 17 significant digits tell any two doubles apart (0.1 prints as 0.10000000000000001), and
    // the longest result, 24 characters, fits the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The rows of one table, decoded page by page into cells that are reused for every row.
class JetResult : public Result {
public:
    JetResult(std::shared_ptr<const jet::Database> database,
              std::shared_ptr<const jet::TableDef> table, std::vector<ColumnInfo> columns) :
        m_database(std::move(database)),
        m_table(std::move(table)), m_reader(m_database->file(), *m_table),
        m_readable(readableColumns(*m_table)), m_cells(m_table->columns.size()),
        m_text(m_table->columns.size())
    {
        m_columns = std::move(columns);
    }

    bool next() override
    {
        try {
            // This overwrites m_cells, so cell speaks for the current row alone and must be called
            // before the next row is read.
            return m_reader.next(m_cells);
        } catch (const jet::JetError &error) {
            raiseJetError(error);
        }
    }

    Cell cell(int column) const override
    {
        // Cells are kept by table column, not by result column: when m_readable is {0, 2}, result
        // column 1 reads m_cells[2]. A column out of range makes at throw.
        const size_t index = m_readable.at(static_cast<size_t>(column));
        const jet::Value &value = m_cells[index];
        Cell out; // the one value returned, made in place
        switch (value.type) {
        case jet::ValueType::Null:
            break;
        case jet::ValueType::Boolean:
        case jet::ValueType::Integer:
            out.storage = Storage::Integer;
            out.integer = value.integer;
            break;
        case jet::ValueType::Real:
            out.storage = Storage::Real;
            out.real = value.real;
            break;
        case jet::ValueType::Text:
            out.storage = Storage::Text;
            out.bytes = value.bytes;
            break;
        case jet::ValueType::Binary:
            out.storage = Storage::Blob;
            out.bytes = value.bytes;
            break;
        // Currency, dates and GUIDs go out in their stored form, which converts straight to
        // their own C types; a decimal goes out as its text, as an SQLite file keeps it, so
        // that no conversion passes it through a double.
        case jet::ValueType::Currency:
            out.storage = Storage::Currency;
            out.integer = value.integer;
            break;
        case jet::ValueType::Decimal:
            // The text is kept in the result rather than in a local, so that it outlives this
            // call; asking for the same column again replaces it.
            m_text[index] = jet::decimalText(value.decimal);
            out.storage = Storage::Text;
            out.bytes = m_text[index];
            break;
        case jet::ValueType::DateTime: {
            const jet::DateTime &date = value.dateTime;
            out.storage = Storage::Timestamp;
            out.stamp = {
                SQLSMALLINT(date.year), date.month, date.day, date.hour, date.minute, date.second,
                date.nanosecond};
            break;
        }
        case jet::ValueType::InvalidDate:
            // An error for this value alone: the fetch reports it for its row and column and
            // hands out the rest of the row and the rows after it.
            throw OdbcError(
                Sqlstate::S22008,
                "Column '" + m_table->columns[index].name + "' holds a date "
                    + (std::isnan(value.real) ? std::string("that cannot be read.")
                                              : "outside the years 100 to 9999 (stored as "
                               + storedNumber(value.real) + "), which cannot be shown as a date."));
        case jet::ValueType::Guid: {
            // The first three groups are stored little-endian.
            const auto &g = value.guid;
            out.storage = Storage::Guid;
            // Stored bytes 78 56 34 12 become 0x12345678. The casts come before the shifts because
            // a byte would otherwise be promoted to a signed int, which a shift by 24 can
            // overflow.
            out.guid.Data1 = uint32_t(g[0]) | uint32_t(g[1]) << 8 | uint32_t(g[2]) << 16
                | uint32_t(g[3]) << 24;
            out.guid.Data2 = uint16_t(g[4] | g[5] << 8);
            out.guid.Data3 = uint16_t(g[6] | g[7] << 8);
            std::memcpy(out.guid.Data4, g.data() + 8, 8);
            break;
        }
        }
        return out;
    }

private:
    // The database and the table are declared before m_reader, which is built from them: members
    // are constructed in this order and destroyed in reverse, so the reader never outlives what it
    // reads.
    std::shared_ptr<const jet::Database> m_database;
    std::shared_ptr<const jet::TableDef> m_table; // shared by every run of the statement
    jet::TableReader m_reader;
    std::vector<size_t> m_readable;
    std::vector<jet::Value> m_cells;
    mutable std::vector<std::string> m_text; // decimals of the current row, as text
};

// A prepared plain read. It keeps the table definition found at prepare time, and each run makes a
// result with a reader of its own, so one run does not move another's position. The parameters are
// ignored because SELECT * FROM a table has no place for a marker.
class JetQuery : public PreparedQuery {
public:
    JetQuery(std::shared_ptr<const jet::Database> database, jet::TableDef table,
             std::vector<ColumnInfo> columns, std::vector<std::string> leftOut) :
        m_database(std::move(database)),
        m_table(std::make_shared<const jet::TableDef>(std::move(table))),
        m_columns(std::move(columns)), m_leftOut(std::move(leftOut))
    { }

    const std::vector<ColumnInfo> &columns() const override { return m_columns; }
    const std::vector<std::string> &leftOut() const override { return m_leftOut; }
    Execution run(const std::vector<Parameter> &, SQLLEN) override
    {
        Execution execution;
        try {
            execution.result = std::make_unique<JetResult>(m_database, m_table, m_columns);
        } catch (const jet::JetError &error) {
            raiseJetError(error); // the table's page map is damaged
        }
        return execution;
    }

private:
    std::shared_ptr<const jet::Database> m_database;
    std::shared_ptr<const jet::TableDef> m_table;
    std::vector<ColumnInfo> m_columns;
    std::vector<std::string> m_leftOut;
};

// One Access file with the engine session beside it. Deletes run in the engine but stage their
// pages in the file, so both are asked whether a transaction is open and both are cleared when it
// ends.
class JetBackend : public Backend {
public:
    JetBackend(const std::string &path, const std::string &password, bool readOnly,
               Connection &connection) :
        m_path(path),
        m_session(SqliteSession::openEngine(path, readOnly, connection)),
        m_database(std::make_shared<jet::Database>(path, password)),
        m_module(m_session->db(), m_database), m_connection(connection)
    { }

    // The engine goes first: its virtual tables read the file.
    ~JetBackend() override
    {
        // Without this call the members would go in reverse order, the module first and the
        // session last, and the engine would still hold tables whose module is gone.
        m_session->close();
        m_database->file().dropStaged();
    }

    bool inTransaction() const override
    {
        return m_session->inTransaction() || m_database->file().hasStaged();
    }

    // Access's own driver names the engine ACCESS, with the version of the file's format.
    EngineInfo engine() const override
    {
        // The file version's numeric value is the index, unchecked, so the list must keep that
        // order and have a string for each version: 0 gives 03.50.0000, 2 gives 12.00.0000.
        static const char *const versions[]
            = {"03.50.0000", "04.00.0000", "12.00.0000", "14.00.0000",
               "15.00.0000", "16.00.0000", "17.00.0000"};
        return {"ACCESS", versions[size_t(m_database->version())], false, true};
    }

    // The engine's transactions commit and drop the staged pages themselves; what is left when
    // the engine's transaction has ended belongs to none and is dropped.
    void endTransaction(bool commit) override
    {
        // The session ends first, because a commit still needs the staged pages; dropping them
        // before it would lose the deletes.
        m_session->endTransaction(commit);
        m_database->file().dropStaged();
    }

    bool declareTable(const std::string &name) override
    {
        try {
            return m_module.declare(name);
        } catch (const jet::JetError &error) {
            raiseJetError(error);
        }
    }

    void raiseOwnError(const std::string &message) override
    {
        // SQLite passes on only a result code and a text from a virtual table, so the module is
        // asked for the reader's error behind that text, whose kind picks the SQLSTATE. With none
        // found, this returns normally.
        if (const auto error = m_module.takeError(message))
            raiseJetError(*error);
    }

    std::vector<SchemaTable> tables() const override
    {
        std::vector<SchemaTable> found;
        for (const auto &entry : m_database->allTables())
            found.push_back({entry.name, entry.system ? "SYSTEM TABLE" : "TABLE"});
        std::ranges::sort(found, [](const SchemaTable &a, const SchemaTable &b) {
            return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
        });
        return found;
    }

    std::optional<std::string> findTable(const std::string &name) const override
    {
        // The answer is the entry's own name, not the argument, so prepare describes the columns
        // under the file's spelling.
        if (const jet::TableEntry *entry = m_database->findTable(name))
            return entry->name;
        return std::nullopt;
    }

    std::vector<SchemaColumn> columns(const std::string &table) const override
    {
        const jet::TableDef def = definition(table);
        std::vector<SchemaColumn> found;
        for (const size_t i : readableColumns(def)) {
            const ColumnDef &column = def.columns[i];
            // keyPosition takes i, the place in the full definition, because the primary key names
            // its columns that way; the place in `found` is smaller once a column has been left
            // out.
            found.push_back(
                {column.name, type(column), !nullable(column), std::nullopt, keyPosition(def, i)});
        }
        return found;
    }

    std::vector<SchemaIndex> indexes(const std::string &table) const override
    {
        const jet::TableDef def = definition(table);
        std::vector<SchemaIndex> found;
        for (const auto &index : def.indexes) {
            if (index.foreignKey())
                continue; // a relationship's half, not an index of this table's own
            SchemaIndex out {index.name, index.unique(), {}};
            // The stored flag says ascending and the part's flag says the opposite, so it is
            // negated. An index that names a column the definition lacks makes at throw.
            for (const auto &part : index.columns)
                out.parts.push_back({def.columns.at(part.column).name, !part.ascending});
            found.push_back(std::move(out));
        }
        // Names compare by bytes here, unlike in tables(): Zip comes before city.
        std::ranges::sort(found, {}, &SchemaIndex::name);
        return found;
    }

    std::unique_ptr<PreparedQuery> prepare(const std::string &sql) override
    {
        std::vector<Token> words;
        for (const Token &token : tokenize(sql)) {
            if (!token.closed)
                throw OdbcError(Sqlstate::S42000,
                                "The statement has a quoted name that is never closed.");
            if (!token.isTrivia())
                words.push_back(token);
        }
        if (words.empty())
            throw OdbcError(Sqlstate::S42000, "The statement text is empty.");
        // One closing semicolon is dropped, so that SELECT * FROM Orders; has four words and still
        // takes the direct way.
        if (words.back().isSymbol(";"))
            words.pop_back();
        // Only the first word is tested. DELETE is not in the list, so it passes on to the engine.
        for (const char *write : {"INSERT", "UPDATE", "CREATE", "DROP", "ALTER", "REPLACE",
                                  "UPSERT", "MERGE", "TRUNCATE"}) {
            if (words.front().isWord(write))
                throw OdbcError(Sqlstate::SHY000,
                                "The Access file '" + m_path
                                    + "' can only have rows deleted in this version of the "
                                      "driver; "
                                    + write + " statements are not run.");
        }
        // A plain read of a whole table goes straight to the reader, which hands dates,
        // currency and GUIDs out in their stored form; everything else runs in the engine.
        const std::optional<std::string> table
            = words.size() == 4 ? tableName(words[3]) : std::nullopt;
        // A quoted or bracketed name is one token, so SELECT * FROM [Order Details] has four words
        // and is read directly; a WHERE clause or an alias makes more, and the engine gets the
        // statement's original text.
        if (!table || !words[0].isWord("SELECT") || !words[1].isSymbol("*")
            || !words[2].isWord("FROM"))
            return prepareEngineQuery(m_connection, *m_session, sql);
        const auto name = findTable(*table);
        if (!name)
            throw OdbcError(Sqlstate::S42S02, "The table '" + *table + "' does not exist.");
        jet::TableDef def = definition(*name);
        std::vector<ColumnInfo> columns;
        for (const size_t i : readableColumns(def)) {
            const ColumnDef &column = def.columns[i];
            columns.push_back({column.name, *name, column.name, type(column),
                               SQLSMALLINT(nullable(column) ? SQL_NULLABLE : SQL_NO_NULLS),
                               access::textual(column)});
        }
        std::vector<std::string> leftOut;
        for (const ColumnDef &column : def.columns) {
            if (!column.unsupported.empty())
                leftOut.push_back("Column '" + column.name + "' of table '" + *name
                                  + "' is left out: " + column.unsupported);
        }
        // The definition is moved last, since the columns and messages above are built from it.
        return std::make_unique<JetQuery>(m_database, std::move(def), std::move(columns),
                                          std::move(leftOut));
    }

private:
    // The table a word of a statement names: a bare word, or a name in brackets, double quotes
    // or backquotes, with its doubled closing quote read as one.
    static std::optional<std::string> tableName(const Token &word)
    {
        if (word.kind == TokenKind::Word)
            return std::string(word.text);
        if (word.kind == TokenKind::BracketName)
            return bracketedName(word);
        if (word.kind != TokenKind::QuotedName || word.text.size() < 2)
            return std::nullopt;
        const char quote = word.text.front();
        std::string name;
        // The first and last characters are the quotes and are skipped. A quote inside is doubled,
        // so after one is taken the next character is passed over: from "a""b" the loop takes a,
        // one quote and b.
        for (size_t i = 1; i + 1 < word.text.size(); ++i) {
            name.push_back(word.text[i]);
            if (word.text[i] == quote)
                ++i;
        }
        return name;
    }

    jet::TableDef definition(const std::string &table) const
    {
        try {
            return m_database->table(table);
        } catch (const jet::JetError &error) {
            raiseJetError(error);
        }
    }

    TypeInfo type(const ColumnDef &column) const
    {
        // columns() and prepare() both take their types from here, so the catalogue and a direct
        // read describe a column alike.
        return typeFromDeclaration(access::declaration(m_database->file().format(), column));
    }

    // The column's place in the primary key, counted from 1, or 0 when it is not part of the key
    // or there is none. With a key on columns 3 and 1, in that order, column 1 gives 2 and column
    // 0 gives 0.
    static int keyPosition(const jet::TableDef &def, size_t column)
    {
        const jet::IndexDef *key = def.primaryKey();
        if (!key)
            return 0;
        for (size_t i = 0; i < key->columns.size(); ++i) {
            if (key->columns[i].column == column)
                return static_cast<int>(i + 1);
        }
        return 0;
    }

    std::string m_path;
    // The session and the database are declared before m_module, whose constructor uses both.
    std::unique_ptr<SqliteSession> m_session;
    std::shared_ptr<jet::Database> m_database;
    access::AccessModule m_module;
    // Not owned: the connection must outlive the backend.
    Connection &m_connection;
};

} // namespace

void raiseJetError(const jet::JetError &error)
{
    switch (error.kind()) {
    case jet::ErrorKind::NotFound:
        throw OdbcError(Sqlstate::S42S02, error.what());
    case jet::ErrorKind::Conflict:
        throw OdbcError(Sqlstate::S40001, error.what());
    case jet::ErrorKind::Referenced:
        throw OdbcError(Sqlstate::S23000, error.what());
    // Other kinds, Denied among them, become HY000 here; openAccessFile tests for Denied itself
    // and does not come through this function.
    default:
        throw OdbcError(Sqlstate::SHY000, error.what());
    }
}

std::unique_ptr<Backend> openAccessFile(const std::string &path, const std::string &password,
                                        bool readOnly, Connection &connection)
{
    try {
        return std::make_unique<JetBackend>(path, password, readOnly, connection);
    } catch (const jet::JetError &error) {
        // A refused password has its own SQLSTATE and a hint on where to give one; the other kinds
        // share 08001.
        if (error.kind() == jet::ErrorKind::Denied)
            throw OdbcError(Sqlstate::S28000,
                            "The Access file " + quotedPath(path)
                                + " cannot be opened: " + error.what()
                                + " Give the database password as PWD in the connection string.");
        throw OdbcError(Sqlstate::S08001,
                        "The Access file " + quotedPath(path)
                            + " cannot be opened: " + error.what());
    }
}

} // namespace liteaccess
