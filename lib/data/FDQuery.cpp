/*
 * Runs a query over ODBC, holds its rows in memory and deletes single records through a separate
 * statement. Opening executes the SQL, describes the columns, looks for key columns and reads the
 * first block; later rows arrive block by block when a position or count asks for them. The record
 * buffer, the end-of-source flag and the 1-based current position tie these steps together, and a
 * position of 0 means that no record is current. A delete is built from the buffered values, and
 * the row leaves the buffer only after the database has reported exactly one deleted row.
 */
#include "data/FDQuery.h"

#include "data/DataError.h"
#include "data/DeleteCommand.h"
#include "data/RowFetcher.h"
#include "data/SqlText.h"
#include "data/WaitCursor.h"

#include <exception>
#include <limits>

namespace data {

namespace {

// Reads a key-column catalogue answer: the column name is column 4 of SQLPrimaryKeys and
// column 2 of SQLSpecialColumns. An answer without a result set of at least that many columns
// is no answer: some drivers report success and leave nothing to fetch.
QStringList readNames(SQLHSTMT stmt, SQLUSMALLINT nameColumn)
{
    QStringList names;
    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns)) || columns < SQLSMALLINT(nameColumn))
        return names;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        SQLWCHAR name[512] = {};
        SQLLEN length = 0;
        if (SQL_SUCCEEDED(SQLGetData(stmt, nameColumn, SQL_C_WCHAR, name, sizeof name, &length))
            && length != SQL_NULL_DATA)
            names.append(odbc::fromWide(name, -1));
    }
    return names;
}

} // namespace

TFDQuery::TFDQuery(QObject *owner) : QObject(owner) { }

TFDQuery::~TFDQuery()
{
    Close();
}

void TFDQuery::Open()
{
    if (Active())
        return;
    if (!Connection || !Connection->Connected())
        throw EFDException(erDataSetNotOpen,
                           QStringLiteral("The query cannot open: its connection is not open."));
    // The connection emits this signal before SQLDisconnect, so the statement is freed while its
    // connection still exists. The unique connection keeps a reopened query from being closed
    // twice by one signal.
    connect(Connection, &TFDConnection::disconnecting, this, &TFDQuery::Close,
            Qt::UniqueConnection);
    WaitCursorScope wait;
    try {
        odbc::Handle stmt(SQL_HANDLE_STMT, Connection->Handle());
        const QString sql = SQL.join(QStringLiteral("\r\n"));
        std::u16string text = odbc::wide(sql);
        stmt.check(SQLPrepareW(stmt.get(), odbc::wideData(text), SQL_NTS), "SQLPrepare");
        stmt.check(SQLExecute(stmt.get()), "SQLExecute");
        // The member must own the handle before describeFields, which reads from m_stmt; from here
        // on a failure is cleaned up by Close in the handler below.
        m_stmt = std::move(stmt);
        describeFields();
        m_tableName = FromTableName(sql);
        discoverKeys();
        // The buffer layout follows m_fields, so this comes after describeFields and before the
        // first fetch fills it.
        m_records.Reset(ColumnStoragesOf(m_fields));
        m_fetcher = std::make_unique<RowFetcher>(m_stmt.get(), m_fields, RowsetSize);
        // Close leaves this flag set, and FetchNext returns at once while it is, so it must be
        // cleared first.
        m_sourceEof = false;
        FetchNext();
    } catch (...) {
        Close();
        throw;
    }
    m_recNo = IsEmpty() ? 0 : 1;
    emit dataSetChanged();
}

void TFDQuery::Close()
{
    // Taken before the teardown, so that closing a query that is already closed emits nothing.
    const bool wasActive = Active();
    // The fetcher was built on the statement handle, so it goes before the handle does.
    m_fetcher.reset();
    if (m_stmt)
        SQLCloseCursor(m_stmt.get());
    m_stmt.reset();
    m_fields.clear();
    m_records.Reset({});
    m_keyFields.clear();
    m_tableName.clear();
    m_sourceEof = true;
    m_recNo = 0;
    if (wasActive)
        emit dataSetChanged();
}

void TFDQuery::describeFields()
{
    SQLSMALLINT count = 0;
    m_stmt.check(SQLNumResultCols(m_stmt.get(), &count), "SQLNumResultCols");
    m_fields.clear();
    for (SQLUSMALLINT c = 1; c <= count; ++c) {
        SQLWCHAR name[512] = {};
        SQLSMALLINT nameLength = 0, type = 0, scale = 0, nullable = 0;
        SQLULEN size = 0;
        // SQLDescribeColW takes the buffer length in characters, while SQLColAttributeW below
        // takes it in bytes; hence std::size here and sizeof there.
        m_stmt.check(SQLDescribeColW(m_stmt.get(), c, name, SQLSMALLINT(std::size(name)),
                                     &nameLength, &type, &size, &scale, &nullable),
                     "SQLDescribeCol");
        // Unknown nullability counts as nullable; only a definite SQL_NO_NULLS does not.
        TField field = TField::FromDescription(odbc::fromWide(name, -1), type, size, scale,
                                               nullable != SQL_NO_NULLS);
        // This and the following attributes are optional: when the driver refuses one, the field
        // keeps the value it already had and opening goes on.
        SQLLEN flag = 0;
        if (SQL_SUCCEEDED(
                SQLColAttributeW(m_stmt.get(), c, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &flag)))
            field.Unsigned = flag == SQL_TRUE;
        if (SQL_SUCCEEDED(SQLColAttributeW(m_stmt.get(), c, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0,
                                           nullptr, &flag)))
            field.AutoIncrement = flag == SQL_TRUE;
        SQLWCHAR text[512] = {};
        SQLSMALLINT textLength = 0;
        if (SQL_SUCCEEDED(SQLColAttributeW(m_stmt.get(), c, SQL_DESC_BASE_TABLE_NAME, text,
                                           sizeof text, &textLength, nullptr)))
            field.BaseTable = odbc::fromWide(text, -1);
        if (SQL_SUCCEEDED(SQLColAttributeW(m_stmt.get(), c, SQL_DESC_BASE_COLUMN_NAME, text,
                                           sizeof text, &textLength, nullptr)))
            field.BaseColumn = odbc::fromWide(text, -1);
        m_fields.push_back(field);
    }
}

void TFDQuery::discoverKeys()
{
    // The primary key, or else the best row identifier. A driver without catalogue functions
    // leaves the table keyless; deleting then compares every comparable column.
    m_keyFields.clear();
    // Without a table name there is nothing to look up, and BuildDeleteStatement will refuse to
    // delete.
    if (m_tableName.isEmpty())
        return;
    std::u16string table = odbc::wide(m_tableName);
    try {
        odbc::Handle keys(SQL_HANDLE_STMT, Connection->Handle());
        if (SQL_SUCCEEDED(SQLPrimaryKeysW(keys.get(), nullptr, 0, nullptr, 0, odbc::wideData(table),
                                          SQL_NTS)))
            m_keyFields = readNames(keys.get(), 4);
        if (!m_keyFields.isEmpty())
            return;
        // Nullable identifier columns are accepted, because a null in one becomes an IS NULL
        // condition in the delete.
        odbc::Handle special(SQL_HANDLE_STMT, Connection->Handle());
        if (SQL_SUCCEEDED(SQLSpecialColumnsW(special.get(), SQL_BEST_ROWID, nullptr, 0, nullptr, 0,
                                             odbc::wideData(table), SQL_NTS, SQL_SCOPE_CURROW,
                                             SQL_NULLABLE)))
            m_keyFields = readNames(special.get(), 2);
    } catch (const EFDException &) {
        m_keyFields.clear();
    }
}

// A block shorter than RowsetSize marks the end of the source. If RowsetSize were 100, 250 rows
// would come as 100, 100 and 50, ending at the third block; 200 rows would need a third, empty
// block to show the end. When the fetch throws, the flag stays clear and a later call may try
// again.
bool TFDQuery::fetchBlock()
{
    const int fetched = m_fetcher->FetchBlock(m_records);
    if (fetched < RowsetSize)
        m_sourceEof = true;
    return fetched > 0;
}

bool TFDQuery::FetchNext()
{
    if (!Active() || m_sourceEof)
        return false;
    WaitCursorScope wait;
    const int before = RecordCount();
    bool fetched = false;
    try {
        fetched = fetchBlock();
    } catch (...) {
        // The rows read before the failure stay, and are shown.
        if (RecordCount() > before)
            emit recordsFetched();
        throw;
    }
    if (fetched)
        emit recordsFetched();
    return fetched;
}

// Loads whole blocks until at least count records are held, so more may arrive than were asked
// for: with 100 held and blocks of 100, a count of 150 leaves 200.
void TFDQuery::EnsureFetched(int count)
{
    if (!Active() || m_sourceEof || RecordCount() >= count)
        return;
    // One wait and one signal for all the blocks, however many it takes.
    WaitCursorScope wait;
    const int before = RecordCount();
    try {
        // The count is tested first, so no block is read beyond need. The loop stops on an empty
        // block, not on m_sourceEof: after a short block that leaves the count unmet, FetchBlock
        // is called once more and must cope with that.
        while (RecordCount() < count && fetchBlock()) { }
    } catch (...) {
        if (RecordCount() != before)
            emit recordsFetched();
        throw;
    }
    if (RecordCount() != before)
        emit recordsFetched();
}

void TFDQuery::FetchAll()
{
    EnsureFetched(std::numeric_limits<int>::max());
}

void TFDQuery::SetRecNo(int recNo)
{
    if (!Active() || IsEmpty())
        return;
    // A failed fetch still moves as far as the records go, then reports.
    std::exception_ptr failure;
    try {
        EnsureFetched(recNo);
    } catch (...) {
        failure = std::current_exception();
    }
    // Out-of-range numbers are clamped: with 250 records, 400 goes to 250 and 0 goes to 1. The
    // lower bound holds because the query is not empty.
    moveTo(qBound(1, recNo, RecordCount()));
    if (failure)
        std::rethrow_exception(failure);
}

void TFDQuery::Last()
{
    if (!Active() || IsEmpty())
        return;
    std::exception_ptr failure;
    try {
        FetchAll();
    } catch (...) {
        failure = std::current_exception();
    }
    moveTo(RecordCount());
    if (failure)
        std::rethrow_exception(failure);
}

// Does no range check; callers pass a number between 1 and RecordCount().
void TFDQuery::moveTo(int recNo)
{
    if (recNo == m_recNo)
        return;
    m_recNo = recNo;
    emit currentChanged();
}

void TFDQuery::Delete()
{
    if (!Active() || m_recNo == 0)
        throw EFDException(erDataSetNotOpen, QStringLiteral("There is no record to delete."));
    const int row = m_recNo - 1;
    // One unreadable value in any column blocks the delete, even when that column would not be in
    // the WHERE condition.
    for (int c = 0; c < FieldCount(); ++c) {
        if (m_records.IsUnreadable(row, c))
            throw EFDException(erCantGenUpdateQuery,
                               QStringLiteral("Cannot generate update query. The value of %1 "
                                              "could not be read")
                                   .arg(m_fields[size_t(c)].FieldName));
    }
    // Both calls may throw, and the buffer and position are then still unchanged.
    const DeleteStatement statement
        = BuildDeleteStatement(m_tableName, m_fields, m_keyFields, m_records, row);
    const DeleteCount count
        = ExecuteDelete(Connection->Handle(), statement, m_fields, m_records, row);
    if (count.deleted != 1) {
        // Matches that were rolled back are reported as matched, with the news that none of
        // them went.
        const bool rolledBack = count.matched != count.deleted;
        QString reasons = QStringLiteral("update table does not have PK or row identifier, "
                                         "record has been changed/deleted by another user");
        if (rolledBack)
            reasons += QStringLiteral(". Nothing was deleted.");
        throw EFDException(
            erRecordCountMismatch,
            QStringLiteral("%1 command %2 [%3] instead of [1] record. Possible reasons: %4")
                .arg(QStringLiteral("Delete"),
                     rolledBack ? QStringLiteral("matched") : QStringLiteral("deleted"))
                .arg(rolledBack ? count.matched : count.deleted)
                .arg(reasons));
    }
    removeCurrent();
}

void TFDQuery::removeCurrent()
{
    m_records.RemoveRow(m_recNo - 1);
    // The next record takes the deleted one's place; after the last, the one before it. The
    // deletion stands even when the next record cannot be fetched: a record stays current
    // (while any is left), and then the fetch failure is reported.
    std::exception_ptr failure;
    try {
        // The position now names the following record, which may not be loaded yet. Deleting
        // record 100 of 100 loaded leaves 99, so this fetches another block if the source has one;
        // otherwise the position drops to 99.
        EnsureFetched(m_recNo);
    } catch (...) {
        failure = std::current_exception();
    }
    m_recNo = IsEmpty() ? 0 : qMin(m_recNo, RecordCount());
    emit dataSetChanged();
    // Emitted directly rather than through moveTo, which stays silent when the number is
    // unchanged, although a different record now stands there.
    emit currentChanged();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace data
