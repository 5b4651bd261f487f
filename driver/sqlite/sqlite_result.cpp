/*
 * Streams the rows of a statement that its query has already stepped once, and describes its
 * columns. The first call of next() hands out that waiting row and later calls step the statement,
 * until it ends or fails. cell() then reads the current row in place, under the database's mutex,
 * which callers take through m_lock. The statement belongs to the query, so a result must not be
 * used after the query is gone.
 */
#include "sqlite/sqlite_result.h"

#include "sqlite/sqlite_session.h"

namespace liteaccess {

namespace {

// The driver's kind of value for an SQLite storage class.
Storage storageOf(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return Storage::Integer;
    case SQLITE_FLOAT:
        return Storage::Real;
    case SQLITE_TEXT:
        return Storage::Text;
    case SQLITE_BLOB:
        return Storage::Blob;
    default:
        return Storage::Null;
    }
}

// Gives sqlite3_mutex_enter the untyped signature that m_lock stores. A null mutex, which SQLite
// returns when it runs without per-connection locking, makes this a no-op.
void enterMutex(void *mutex)
{
    sqlite3_mutex_enter(static_cast<sqlite3_mutex *>(mutex));
}

void leaveMutex(void *mutex)
{
    sqlite3_mutex_leave(static_cast<sqlite3_mutex *>(mutex));
}

} // namespace

SqliteResult::SqliteResult(sqlite3_stmt *stmt, const SqliteSession &session, bool hasRow) :
    m_stmt(stmt), m_session(session), m_pending(hasRow), m_done(!hasRow)
{
    // Described again now that a first row may exist: an expression such as 1+1 was taken as text
    // at prepare time and can now be typed as an integer.
    m_columns = describe(stmt, sqlite3_db_handle(stmt), hasRow);
    m_lock = {enterMutex, leaveMutex, sqlite3_db_mutex(sqlite3_db_handle(stmt))};
}

std::vector<ColumnInfo> SqliteResult::describe(sqlite3_stmt *stmt, sqlite3 *db, bool stepped)
{
    std::vector<ColumnInfo> columns;
    const int count = sqlite3_column_count(stmt);
    columns.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ColumnInfo column;
        const char *name = sqlite3_column_name(stmt, i);
        column.name = name ? name : "";
        const char *declared = sqlite3_column_decltype(stmt, i);
        // Column values may be read only while the statement stands on a row, so without one the
        // type falls back to text.
        const Storage storage = stepped ? storageOf(sqlite3_column_type(stmt, i)) : Storage::Text;
        column.type = typeFromDeclaration(declared ? declared : "", storage);
        const char *table = sqlite3_column_table_name(stmt, i);
        const char *origin = sqlite3_column_origin_name(stmt, i);
        const char *database = sqlite3_column_database_name(stmt, i);
        // Both are null for an expression. For a plain column they are the stored names, not
        // aliases: "SELECT Name AS n" gives Name as the base column.
        if (table && origin) {
            column.baseTable = table;
            column.baseColumn = origin;
            int notNull = 0, primaryKey = 0, autoIncrement = 0;
            const char *collation = nullptr;
            if (sqlite3_table_column_metadata(db, database, table, origin, nullptr, &collation,
                                              &notNull, &primaryKey, &autoIncrement)
                == SQLITE_OK) {
                column.nullable = notNull ? SQL_NO_NULLS : SQL_NULLABLE;
                // ACCESS is the collation of an Access file's text (access_collation.h).
                column.caseInsensitive = collation
                    && (sqlite3_stricmp(collation, "NOCASE") == 0
                        || sqlite3_stricmp(collation, "ACCESS") == 0);
                // Set but never cleared here, so a mark that came from the declaration stays.
                if (autoIncrement)
                    column.type.autoIncrement = true;
            }
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

bool SqliteResult::next()
{
    if (m_pending) {
        m_pending = false;
        return true;
    }
    // Stepping a finished statement again would restart it from its first row.
    if (m_done)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    // Set before the error is raised, so a call after a failure returns false instead of running
    // the statement anew.
    m_done = true;
    if (rc != SQLITE_DONE)
        m_session.raise(rc, sqlite3_db_handle(m_stmt));
    return false;
}

Cell SqliteResult::cell(int column) const
{
    Cell cell;
    sqlite3_value *value = sqlite3_column_value(m_stmt, column);
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        cell.storage = Storage::Integer;
        cell.integer = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        cell.storage = Storage::Real;
        cell.real = sqlite3_value_double(value);
        break;
    case SQLITE_TEXT: {
        cell.storage = Storage::Text;
        // The text is fetched before its length: fetching may convert it to UTF-8, and the byte
        // count must be that of the converted form. The view points into SQLite's memory and is
        // valid until the statement is next stepped, reset or finalised.
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
        cell.bytes = std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(value)));
        break;
    }
    case SQLITE_BLOB: {
        cell.storage = Storage::Blob;
        const auto *blob = static_cast<const char *>(sqlite3_value_blob(value));
        const int size = sqlite3_value_bytes(value);
        // SQLite gives a null pointer for a blob of zero length. The cell stays a Blob with no
        // bytes, distinct from NULL.
        cell.bytes = blob ? std::string_view(blob, static_cast<size_t>(size)) : std::string_view();
        break;
    }
    default:
        break;
    }
    return cell;
}

} // namespace liteaccess
