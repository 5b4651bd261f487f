#pragma once

#include "data/FDConnection.h"
#include "data/Field.h"
#include "data/RecordBuffer.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace data {

class RowFetcher;

// A query whose result is read forward in blocks and kept in a record buffer, with a current
// record that the user moves. Only rows fetched so far count: RecordCount grows as blocks
// arrive, and every row is fetched only when the caller goes to the last record.
class TFDQuery : public QObject {
    Q_OBJECT
public:
    static constexpr int RowsetSize = 50;

    explicit TFDQuery(QObject *owner = nullptr);
    ~TFDQuery() override;

    TFDConnection *Connection = nullptr;
    QStringList SQL; // the statement's lines, joined by CR LF when it runs

    // Prepares and runs the statement, describes the fields, asks the driver for the table's
    // key columns and fetches the first block. Throws an EFDException on any failure.
    void Open();
    void Close();
    bool Active() const { return static_cast<bool>(m_stmt); }

    const std::vector<TField> &Fields() const { return m_fields; }
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    const RecordBuffer &Records() const { return m_records; }
    // The table of the statement's FROM clause, and its key columns as the driver reports them
    // (empty for a keyless table).
    const QString &TableName() const { return m_tableName; }
    const QStringList &KeyFields() const { return m_keyFields; }

    int RecordCount() const { return m_records.RowCount(); }
    bool IsEmpty() const { return RecordCount() == 0; }
    bool SourceEOF() const { return m_sourceEof; }
    // The current record, 1-based; 0 when there is none.
    int RecNo() const { return m_recNo; }

    // Fetches blocks until at least `count` records are there or the rows run out; the
    // fetched records are announced once, when it is done.
    void EnsureFetched(int count);
    // Fetches one more block; false when no rows remain. A failed fetch keeps the records it
    // could read (a value that cannot be read shows as such) and then throws. After an
    // unreadable value the next fetch goes on behind it; after a failure of the cursor itself
    // every later fetch throws that failure again, and SourceEOF stays false.
    bool FetchNext();
    void FetchAll();

    // Moves the current record, fetching as needed; the record number is clamped. When a
    // fetch fails, the current record moves as far as the fetched records go, then the
    // failure is thrown.
    void SetRecNo(int recNo);
    void First() { SetRecNo(1); }
    void Last();
    void Next() { SetRecNo(m_recNo + 1); }
    void Prior() { SetRecNo(m_recNo - 1); }

    // The query allows changes to any result, keyed or not.
    bool CanModify() const { return Active(); }
    // Deletes the current record from the database at once. When exactly one row went, the
    // record leaves the buffer and the next one becomes current (the previous one after the
    // last). Otherwise nothing changes and an EFDException says why: 400 when the statement
    // did not delete exactly one row, 329 when no condition could be formed (or a value of the
    // record could not be read), or the driver's own error. When the deletion went through
    // but fetching the record that takes its place fails, a record stays current and the
    // fetch failure is thrown.
    void Delete();

signals:
    void dataSetChanged(); // opened, closed, or a record removed
    void recordsFetched(); // more records arrived
    void currentChanged(); // the current record moved

private:
    // Appends one block to the records; false when none came.
    bool fetchBlock();
    void moveTo(int recNo);
    void removeCurrent();
    void describeFields();
    void discoverKeys();

    odbc::Handle m_stmt;
    std::vector<TField> m_fields;
    RecordBuffer m_records;
    std::unique_ptr<RowFetcher> m_fetcher;
    QString m_tableName;
    QStringList m_keyFields;
    bool m_sourceEof = true;
    int m_recNo = 0;
};

} // namespace data
