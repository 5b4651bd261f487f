#pragma once

#include "data/Field.h"
#include "data/RecordBuffer.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace data {

// A DELETE statement for one record: "DELETE FROM table", a new line, and "WHERE " with one
// condition per key column joined by " AND ". A condition compares the column with a
// parameter holding the value as it was read, or is "column IS NULL".
struct DeleteStatement {
    QString sql;
    std::vector<int> parameterFields; // the field behind each "?", in order
};

// A name in brackets when it is not a plain identifier (an ASCII letter or underscore, then
// letters, digits, underscores or dollar signs) or is a reserved word; a "]" in it is doubled
// so that the name cannot end the brackets early.
QString QuoteName(const QString &name);
bool IsReservedWord(const QString &name);

// The columns that identify a record: the key fields where the driver reported a key, else
// every field except long text and long binary. Returns field indexes.
std::vector<int> WhereFields(const std::vector<TField> &fields, const QStringList &keyFields);

// Builds the statement for record `row`. Values the driver could not read as stored are never
// compared: a keyless record leaves them out, and a keyed record whose key holds one is
// refused. Throws EFDException 329 when no condition can be formed, or for such a key.
DeleteStatement BuildDeleteStatement(const QString &table, const std::vector<TField> &fields,
                                     const QStringList &keyFields, const RecordBuffer &records,
                                     int row);

// What a delete statement did: the rows it matched, and how many of them are gone.
struct DeleteCount {
    SQLLEN matched = 0;
    SQLLEN deleted = 0;
};

// Runs the statement with the record's values as parameters, in one transaction that is
// committed only when exactly one row was deleted; otherwise it is rolled back and nothing is
// lost (a driver without manual commit keeps whatever the statement deleted). Throws
// EFDDBEngineException when the driver refuses the statement or the commit; either way the
// transaction is rolled back.
DeleteCount ExecuteDelete(SQLHDBC dbc, const DeleteStatement &statement,
                          const std::vector<TField> &fields, const RecordBuffer &records, int row);

} // namespace data
