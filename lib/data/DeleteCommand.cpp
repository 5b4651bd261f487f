#include "data/DeleteCommand.h"

#include "data/DataError.h"
#include "data/Decimal.h"

#include <QSet>

#include <cstring>

namespace data {

namespace {

bool isPlainIdentifier(const QString &name)
{
    if (name.isEmpty())
        return false;
    auto asciiLetter = [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    };
    if (!asciiLetter(name[0]) && name[0] != QLatin1Char('_'))
        return false;
    for (QChar c : name) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!asciiLetter(c) && !digit && c != QLatin1Char('_') && c != QLatin1Char('$'))
            return false;
    }
    return true;
}

// Switches the connection to manual commit for one statement and back again afterwards. A
// transaction that is not committed is rolled back at once, so that it keeps no lock and no
// later statement can join it.
class ManualCommit {
public:
    explicit ManualCommit(SQLHDBC dbc) : m_dbc(dbc)
    {
        m_active = SQL_SUCCEEDED(SQLSetConnectAttr(
            dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
    }
    ~ManualCommit()
    {
        if (m_active) {
            if (!m_ended)
                SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
            SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        }
    }
    ManualCommit(const ManualCommit &) = delete;
    ManualCommit &operator=(const ManualCommit &) = delete;

    bool Active() const { return m_active; }
    // Ends the transaction. When a commit fails, the transaction is rolled back before the
    // driver's error is thrown, and the error says that nothing was deleted.
    void End(SQLSMALLINT completion)
    {
        if (!m_active)
            return;
        if (SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, m_dbc, completion))) {
            m_ended = true;
            return;
        }
        try {
            odbc::raise(SQL_HANDLE_DBC, m_dbc, "SQLEndTran");
        } catch (const EFDDBEngineException &error) {
            if (completion != SQL_COMMIT)
                throw;
            m_ended = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK));
            throw EFDDBEngineException(
                error.SqlState(), error.NativeError(),
                error.Message().mid(kDataTag.size())
                    + QStringLiteral("\nThe delete could not be committed and was rolled back: "
                                     "nothing was deleted."));
        }
    }

private:
    SQLHDBC m_dbc;
    bool m_active = false;
    bool m_ended = false;
};

// The buffers behind the parameters; they must stay put until the statement has run.
struct ParameterValue {
    Value value {};
    std::vector<char> bytes;
    SQLLEN indicator = 0;
};

// The bytes of a value bound as text or binary: text as the very bytes the driver handed out,
// so that it compares equal to the stored value and to nothing else; currency as its exact
// decimal text, other exact numerics as the driver's own text, binary values as they are.
QByteArray parameterBytes(const TField &field, const RecordBuffer &records, int row, int column)
{
    switch (field.Kind) {
    case FieldKind::String:
    case FieldKind::FixedString:
        return records.Utf8(row, column);
    case FieldKind::Currency:
        return ScaledDecimalText(records.Get(row, column).integer, kCurrencyScale).toLatin1();
    default:
        return records.Bytes(row, column).toByteArray();
    }
}

void bindParameter(SQLHSTMT stmt, SQLUSMALLINT number, const TField &field,
                   const RecordBuffer &records, int row, int column, ParameterValue &parameter)
{
    parameter.value = records.Get(row, column);
    SQLSMALLINT cType = SQL_C_SBIGINT;
    SQLSMALLINT sqlType = field.SqlType;
    SQLPOINTER data = &parameter.value;
    SQLLEN length = 0;
    SQLULEN size = field.Size;
    switch (field.Kind) {
    case FieldKind::Boolean:
    case FieldKind::Integer:
        sqlType = field.Kind == FieldKind::Boolean ? SQLSMALLINT(SQL_BIT) : SQLSMALLINT(SQL_BIGINT);
        parameter.indicator = sizeof(std::int64_t);
        break;
    case FieldKind::Float:
    case FieldKind::Double:
        cType = SQL_C_DOUBLE;
        sqlType = SQL_DOUBLE;
        parameter.indicator = sizeof(double);
        break;
    case FieldKind::Guid:
        cType = SQL_C_GUID;
        parameter.indicator = sizeof(SQLGUID);
        break;
    case FieldKind::Date:
        cType = SQL_C_TYPE_DATE;
        parameter.indicator = sizeof(SQL_DATE_STRUCT);
        break;
    case FieldKind::Time:
        cType = SQL_C_TYPE_TIME;
        parameter.indicator = sizeof(SQL_TIME_STRUCT);
        break;
    case FieldKind::DateTime:
        cType = SQL_C_TYPE_TIMESTAMP;
        parameter.indicator = sizeof(SQL_TIMESTAMP_STRUCT);
        break;
    default: {
        // Text and exact decimals as characters, binary as bytes.
        const QByteArray bytes = parameterBytes(field, records, row, column);
        parameter.bytes.assign(bytes.begin(), bytes.end());
        parameter.bytes.push_back(0);
        data = parameter.bytes.data();
        parameter.indicator = bytes.size();
        length = static_cast<SQLLEN>(parameter.bytes.size());
        cType = field.Kind == FieldKind::Bytes || field.Kind == FieldKind::VarBytes
            ? SQLSMALLINT(SQL_C_BINARY)
            : SQLSMALLINT(SQL_C_CHAR);
        size = std::max<SQLULEN>(size, 1);
        break;
    }
    }
    const SQLRETURN rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, cType, sqlType, size,
                                          field.Scale, data, length, &parameter.indicator);
    if (!SQL_SUCCEEDED(rc))
        odbc::raise(SQL_HANDLE_STMT, stmt, "SQLBindParameter");
}

} // namespace

bool IsReservedWord(const QString &name)
{
    // Access SQL's words, and those of SQLite, to which the driver hands statements on.
    static const QSet<QString> words = [] {
        const QString list = QStringLiteral(
            "ABORT ACTION ADD AFTER ALL ALTER ALWAYS ANALYZE AND ANY AS ASC ATTACH AUTOINCREMENT "
            "AVG BEFORE BEGIN BETWEEN BINARY BIT BOOLEAN BY BYTE CASCADE CASE CAST CHAR "
            "CHARACTER CHECK COLLATE COLUMN COMMIT CONFLICT CONSTRAINT COUNT COUNTER CREATE "
            "CROSS CURRENCY CURRENT CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP DATABASE DATE "
            "DATETIME DAY DECIMAL DEFAULT DEFERRABLE DEFERRED DELETE DESC DETACH DISALLOW "
            "DISTINCT DISTINCTROW DO DOUBLE DROP EACH ELSE END EQV ESCAPE EXCEPT EXCLUDE "
            "EXCLUSIVE EXISTS EXPLAIN FAIL FALSE FILTER FIRST FLOAT FOLLOWING FOR FOREIGN FROM "
            "FULL GENERAL GENERATED GLOB GRANT GROUP GROUPS GUID HAVING HOUR IF IGNORE IMMEDIATE "
            "IMP IN INDEX INDEXED INITIALLY INNER INSERT INSTEAD INT INTEGER INTERSECT INTO IS "
            "ISNULL JOIN KEY LAST LEFT LEVEL LIKE LIMIT LONG LONGBINARY LONGTEXT MATCH "
            "MATERIALIZED MAX MEMO MIN MINUTE MOD MONEY MONTH NAME NATURAL NO NOT NOTHING "
            "NOTNULL NULL NULLS NUMBER NUMERIC OF OFFSET OLEOBJECT ON OPTION OR ORDER OTHERS "
            "OUTER OVER OWNERACCESS PARAMETERS PARTITION PASSWORD PERCENT PIVOT PLAN PRAGMA "
            "PRECEDING PRIMARY PROCEDURE QUERY RAISE RANGE REAL RECURSIVE REFERENCES REGEXP "
            "REINDEX RELEASE RENAME REPLACE RESTRICT RETURNING RIGHT ROLLBACK ROW ROWS SAVEPOINT "
            "SECOND SELECT SET SHORT SINGLE SMALLINT SOME SUM TABLE TEMP TEMPORARY TEXT THEN "
            "TIES TIME TIMESTAMP TINYINT TO TOP TRANSACTION TRANSFORM TRIGGER TRUE UNBOUNDED "
            "UNION UNIQUE UPDATE USER USING VACUUM VALUE VALUES VARBINARY VARCHAR VIEW VIRTUAL "
            "WHEN WHERE WINDOW WITH WITHOUT XOR YEAR YESNO");
        const QStringList split = list.split(QLatin1Char(' '));
        return QSet<QString>(split.begin(), split.end());
    }();
    return words.contains(name.toUpper());
}

QString QuoteName(const QString &name)
{
    if (isPlainIdentifier(name) && !IsReservedWord(name))
        return name;
    QString escaped = name;
    escaped.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + escaped + QLatin1Char(']');
}

namespace {

// The indexes of the key fields, when the result shows every one of them; else none.
std::vector<int> keyFieldIndexes(const std::vector<TField> &fields, const QStringList &keyFields)
{
    std::vector<int> chosen;
    for (const QString &key : keyFields) {
        for (size_t f = 0; f < fields.size(); ++f) {
            if (fields[f].FieldName.compare(key, Qt::CaseInsensitive) == 0) {
                chosen.push_back(static_cast<int>(f));
                break;
            }
        }
    }
    // A key the result does not show cannot pick the record out: compare what is there.
    if (chosen.size() != static_cast<size_t>(keyFields.size()))
        chosen.clear();
    return chosen;
}

} // namespace

std::vector<int> WhereFields(const std::vector<TField> &fields, const QStringList &keyFields)
{
    std::vector<int> chosen = keyFieldIndexes(fields, keyFields);
    if (!chosen.empty())
        return chosen;
    for (size_t f = 0; f < fields.size(); ++f) {
        if (!fields[f].IsLong())
            chosen.push_back(static_cast<int>(f));
    }
    return chosen;
}

DeleteStatement BuildDeleteStatement(const QString &table, const std::vector<TField> &fields,
                                     const QStringList &keyFields, const RecordBuffer &records,
                                     int row)
{
    const bool keyed = !keyFieldIndexes(fields, keyFields).empty();
    DeleteStatement statement;
    QStringList conditions;
    for (int f : WhereFields(fields, keyFields)) {
        const QString column = QuoteName(fields[size_t(f)].FieldName);
        // A value the driver could not hand out as stored would compare with something else
        // than the record holds, and might find another record. A keyless record is told
        // apart by its other values; a key is the only way to a keyed record.
        if (records.IsInexact(row, f)) {
            if (!keyed)
                continue;
            throw EFDException(
                erCantGenUpdateQuery,
                QStringLiteral("Cannot generate update query. Key field %1 holds a value that "
                               "the driver could not read exactly as stored, so it cannot "
                               "identify the record. Nothing was deleted")
                    .arg(fields[size_t(f)].FieldName));
        }
        if (records.IsNull(row, f)) {
            conditions.append(column + QStringLiteral(" IS NULL"));
        } else {
            conditions.append(column + QStringLiteral(" = ?"));
            statement.parameterFields.push_back(f);
        }
    }
    if (conditions.isEmpty() || table.isEmpty())
        throw EFDException(
            erCantGenUpdateQuery,
            QStringLiteral("Cannot generate update query. WHERE condition is empty"));
    statement.sql = QStringLiteral("DELETE FROM ") + QuoteName(table) + QStringLiteral("\r\nWHERE ")
        + conditions.join(QStringLiteral(" AND "));
    return statement;
}

DeleteCount ExecuteDelete(SQLHDBC dbc, const DeleteStatement &statement,
                          const std::vector<TField> &fields, const RecordBuffer &records, int row)
{
    odbc::Handle stmt(SQL_HANDLE_STMT, dbc);
    std::u16string text = odbc::wide(statement.sql);
    stmt.check(SQLPrepareW(stmt.get(), odbc::wideData(text), SQL_NTS), "SQLPrepare");
    std::vector<ParameterValue> parameters(statement.parameterFields.size());
    for (size_t p = 0; p < parameters.size(); ++p) {
        const int f = statement.parameterFields[p];
        bindParameter(stmt.get(), static_cast<SQLUSMALLINT>(p + 1), fields[size_t(f)], records, row,
                      f, parameters[p]);
    }
    // In a table without a key, equal records all match the condition: the transaction makes
    // sure that a statement deleting more than the one record deletes nothing.
    ManualCommit transaction(dbc);
    const SQLRETURN rc = stmt.check(SQLExecute(stmt.get()), "SQLExecute", SQL_NO_DATA);
    DeleteCount count;
    if (rc != SQL_NO_DATA)
        stmt.check(SQLRowCount(stmt.get(), &count.matched), "SQLRowCount");
    transaction.End(count.matched == 1 ? SQL_COMMIT : SQL_ROLLBACK);
    count.deleted = count.matched == 1 || !transaction.Active() ? count.matched : 0;
    return count;
}

} // namespace data
