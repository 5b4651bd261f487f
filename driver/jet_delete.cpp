#include "jet_delete.h"

#include "convert.h"
#include "diagnostics.h"
#include "jet_backend.h"
#include "parameters.h"

#include "database.h"
#include "delete_plan.h"
#include "error.h"
#include "lock_file.h"
#include "row_delete.h"
#include "table_reader.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace liteaccess {

namespace {

using jet::Cell;
using jet::CellType;

// One condition of the WHERE clause: a column equal to a parameter, or Null.
struct Condition {
    size_t column = 0; // in the table's defined order
    int parameter = -1; // 0-based marker number; -1 for IS NULL
};

// A number's text in one form: sign, digits without leading zeros, point and fraction without
// trailing zeros. None for text that is not a plain decimal number.
std::optional<std::string> canonicalDecimal(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == text.npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    for (const std::string_view part : {whole, fraction}) {
        for (const char c : part) {
            if (c < '0' || c > '9')
                return std::nullopt;
        }
    }
    while (!whole.empty() && whole.front() == '0')
        whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    if (whole.empty() && fraction.empty())
        return "0";
    return std::string(negative ? "-" : "") + std::string(whole.empty() ? "0" : whole)
        + (fraction.empty() ? "" : "." + std::string(fraction));
}

std::string_view valueText(sqlite3_value *value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return text ? std::string_view(text, size_t(sqlite3_value_bytes(value))) : std::string_view();
}

// An exact number's stored text against a parameter: numbers the parameter gives as text or
// integers compare digit by digit, a double by its value.
bool sameExact(const std::string &stored, sqlite3_value *value)
{
    if (sqlite3_value_type(value) == SQLITE_FLOAT)
        return std::strtod(stored.c_str(), nullptr) == sqlite3_value_double(value);
    const auto a = canonicalDecimal(stored);
    const auto b = canonicalDecimal(valueText(value));
    return a && b && *a == *b;
}

bool sameReal(double stored, sqlite3_value *value)
{
    if (sqlite3_value_type(value) != SQLITE_TEXT)
        return sqlite3_value_double(value) == stored;
    const std::string text(valueText(value));
    char *end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && parsed == stored;
}

// A date parameter, as the driver binds one ("YYYY-MM-DD", "HH:MM:SS" or both, with a fraction
// of the second), against a stored date and time. A date alone means midnight; a time alone
// the day Access counts from.
bool sameDateTime(const jet::DateTime &stored, std::string_view text)
{
    DateTime given;
    if (!parseDateTime(text, given))
        return false;
    jet::DateTime value;
    if (given.hasDate) {
        value.year = given.year;
        value.month = uint8_t(given.month);
        value.day = uint8_t(given.day);
    }
    value.hour = uint8_t(given.hour);
    value.minute = uint8_t(given.minute);
    value.second = uint8_t(given.second);
    value.nanosecond = given.fraction;
    return value == stored;
}

// Whether the stored value equals the parameter exactly. Null equals nothing: a Null column is
// matched by IS NULL alone.
bool sameValue(const Cell &cell, sqlite3_value *value)
{
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return false;
    switch (cell.type) {
    case CellType::Null:
    case CellType::InvalidDate: // cannot be handed out, so it cannot come back as a key
        return false;
    case CellType::Boolean:
    case CellType::Integer:
        if (sqlite3_value_type(value) == SQLITE_INTEGER)
            return sqlite3_value_int64(value) == cell.integer;
        return sameExact(std::to_string(cell.integer), value);
    case CellType::Currency:
        return sameExact(jet::currencyText(cell.integer), value);
    case CellType::Decimal:
        return sameExact(jet::decimalText(cell.decimal), value);
    case CellType::Real:
        return sameReal(cell.real, value);
    case CellType::DateTime:
        return sqlite3_value_type(value) == SQLITE_TEXT
            && sameDateTime(cell.dateTime, valueText(value));
    case CellType::Guid: {
        std::string_view text = valueText(value);
        if (text.size() == 38 && text.front() == '{' && text.back() == '}')
            text = text.substr(1, 36);
        const std::string stored = jet::guidText(cell.guid);
        return text.size() == 36 && strncasecmp(stored.c_str() + 1, text.data(), 36) == 0;
    }
    case CellType::Text:
    case CellType::Binary: {
        const auto *bytes = static_cast<const char *>(sqlite3_value_blob(value));
        const auto size = size_t(sqlite3_value_bytes(value));
        return size == cell.bytes.size()
            && (size == 0 || std::memcmp(bytes, cell.bytes.data(), size) == 0);
    }
    }
    return false;
}

// Turns the application's parameter buffers into values, with the same conversions that bind
// them to SQLite statements, so that both kinds of file read a parameter alike.
class ParameterValues {
public:
    ParameterValues()
    {
        if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw OdbcError(Sqlstate::SHY001, "Memory for the statement's parameters ran out.");
    }
    ~ParameterValues()
    {
        sqlite3_finalize(m_stmt);
        sqlite3_close_v2(m_db);
    }
    ParameterValues(const ParameterValues &) = delete;
    ParameterValues &operator=(const ParameterValues &) = delete;

    // Reads the `count` parameters at `bindOffset`; the values stay valid until the next read.
    void read(int count, const std::vector<Parameter> &parameters, SQLLEN bindOffset)
    {
        if (!m_stmt) {
            std::string sql = "SELECT NULL";
            for (int i = 1; i <= count; ++i)
                sql += ", ?" + std::to_string(i);
            if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK)
                throw OdbcError(Sqlstate::SHY001, "The statement's parameters cannot be read.");
        }
        sqlite3_reset(m_stmt);
        bindParameters(m_stmt, parameters, bindOffset);
        if (sqlite3_step(m_stmt) != SQLITE_ROW)
            throw OdbcError(Sqlstate::SHY001, "The statement's parameters cannot be read.");
    }
    sqlite3_value *value(int parameter) const
    {
        return sqlite3_column_value(m_stmt, parameter + 1);
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

class JetDelete : public PreparedQuery {
public:
    JetDelete(std::shared_ptr<jet::Database> database, std::string table,
              std::vector<Condition> conditions, int parameterCount,
              std::function<bool()> autocommit) :
        m_database(std::move(database)),
        m_table(std::move(table)), m_conditions(std::move(conditions)),
        m_parameterCount(parameterCount), m_autocommit(std::move(autocommit))
    { }

    const std::vector<ColumnInfo> &columns() const override { return m_none; }
    const std::vector<std::string> &leftOut() const override { return m_noNotes; }
    SQLSMALLINT parameterCount() const override { return SQLSMALLINT(m_parameterCount); }

    Execution run(const std::vector<Parameter> &parameters, SQLLEN bindOffset) override
    {
        jet::PageFile &file = m_database->file();
        m_values.read(m_parameterCount, parameters, bindOffset);
        // A statement's changes join the transaction whole or not at all.
        const jet::PageChanges before = file.staged();
        Execution execution;
        execution.searched = true;
        try {
            // Every page read from here on is one the delete is made from.
            const jet::PageFile::Change change(file);
            // The definition is read again: an earlier delete may have changed it.
            const jet::TableDef table = m_database->table(m_table);
            std::string refusal = jet::whyNotWritable(file.path());
            if (refusal.empty())
                refusal = jet::whyNotDeletable(file.format(), table);
            if (!refusal.empty())
                throw OdbcError(Sqlstate::SHY000,
                                "No row of table '" + m_table + "' was deleted. " + refusal);
            const std::vector<jet::RowId> rows = matchingRows(table);
            // What the rows take with them (the rows that refer to them through cascading
            // relationships, the values of their attachment and multi-value columns) goes in
            // the same change; the count is of the rows the statement named.
            if (!rows.empty())
                jet::stageDeletes(file, jet::planDeletes(*m_database, m_table, table, rows));
            execution.rowCount = SQLLEN(rows.size());
            if (m_autocommit())
                file.commitStaged();
        } catch (const jet::JetError &error) {
            // A commit that fails has put the file back and dropped the transaction's changes.
            file.restoreStaged(before);
            const Sqlstate state = error.kind() == jet::ErrorKind::Conflict ? Sqlstate::S40001
                : error.kind() == jet::ErrorKind::Referenced                ? Sqlstate::S23000
                                                                            : Sqlstate::SHY000;
            throw OdbcError(state,
                            "No row of table '" + m_table + "' was deleted. " + error.what());
        }
        return execution;
    }

private:
    std::vector<jet::RowId> matchingRows(const jet::TableDef &table)
    {
        std::vector<jet::RowId> rows;
        std::vector<Cell> cells(table.columns.size());
        jet::TableReader reader(m_database->file(), table);
        while (reader.next(cells)) {
            bool match = true;
            for (const Condition &condition : m_conditions) {
                const Cell &cell = cells[condition.column];
                match = condition.parameter < 0
                    ? cell.isNull()
                    : sameValue(cell, m_values.value(condition.parameter));
                if (!match)
                    break;
            }
            if (match)
                rows.push_back(reader.current());
        }
        return rows;
    }

    std::shared_ptr<jet::Database> m_database;
    std::string m_table;
    std::vector<Condition> m_conditions;
    int m_parameterCount = 0;
    std::function<bool()> m_autocommit;
    ParameterValues m_values;
    std::vector<ColumnInfo> m_none;
    std::vector<std::string> m_noNotes;
};

[[noreturn]] void unsupportedClause()
{
    throw OdbcError(Sqlstate::S42000,
                    "On an Access file a delete must have the form DELETE FROM table WHERE "
                    "column = ? AND column IS NULL ..., with values in parameters.");
}

} // namespace

std::unique_ptr<PreparedQuery> prepareJetDelete(std::shared_ptr<jet::Database> database,
                                                const std::vector<SqlWord> &words,
                                                std::function<bool()> autocommit)
{
    if (words.size() < 4 || !words[0].is("DELETE") || !words[1].is("FROM") || !words[3].is("WHERE"))
        unsupportedClause();
    const std::vector<SqlWord> where(words.begin() + 4, words.end());
    std::string name;
    jet::TableDef table;
    try {
        name = database->entry(words[2].text).name;
        table = database->table(name);
    } catch (const jet::JetError &error) {
        raiseJetError(error);
    }
    std::vector<Condition> conditions;
    int parameters = 0;
    size_t i = 0;
    while (i < where.size()) {
        if (where[i].isMark('=') || where[i].isMark('?'))
            unsupportedClause();
        const auto column = table.findColumn(where[i].text);
        if (!column || !table.columns[*column].unsupported.empty())
            throw OdbcError(Sqlstate::S42S22, "The table has no column '" + where[i].text + "'.");
        if (i + 2 < where.size() && where[i + 1].isMark('=') && where[i + 2].isMark('?')) {
            conditions.push_back({*column, parameters++});
        } else if (i + 2 < where.size() && where[i + 1].is("IS") && where[i + 2].is("NULL")) {
            conditions.push_back({*column, -1});
        } else {
            unsupportedClause();
        }
        i += 3;
        if (i < where.size() && !(where[i].is("AND") && i + 1 < where.size()))
            unsupportedClause();
        i += 1;
    }
    if (conditions.empty())
        unsupportedClause();
    return std::make_unique<JetDelete>(std::move(database), name, std::move(conditions), parameters,
                                       std::move(autocommit));
}

} // namespace liteaccess
