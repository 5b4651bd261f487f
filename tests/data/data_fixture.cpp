/*
 * Makes small SQLite databases and opens them through the layer under test. openOn runs the whole
 * chain: it creates the file, connects, sets the statement and opens the query, and stops at the
 * first step that fails. connectQuery leaves the query closed, for tests that examine Open
 * themselves. The steps share the fixture's one connection and one query.
 */
#include "data_fixture.h"

#include "data/DisplayText.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace datatest {

std::string numberedRows(int count)
{
    std::string script = "CREATE TABLE test (id LONG PRIMARY KEY, name TEXT(20));\n";
    // The first SELECT yields 1 before the WHERE is tested, so a count of 0 would still insert a
    // row. With 3 it yields 1, then 2 and 3, and stops because 3 < 3 is false.
    if (count > 0)
        script += "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
            + std::to_string(count) + ")\nINSERT INTO test SELECT i, 'row ' || i FROM n;\n";
    return script;
}

QString cell(const data::TFDQuery &query, int row, int column)
{
    return data::DisplayText(query.Fields()[static_cast<size_t>(column)], query.Records(), row,
                             column, QLocale::c());
}

void setViewerParams(data::TFDConnection &connection, const QString &database)
{
    // ParamValue takes the first match, so without this a second call would leave the old path in
    // force.
    connection.Params.clear();
    connection.Params.append(QStringLiteral("DriverID=MSAcc"));
    connection.Params.append(QStringLiteral("Database=") + database);
}

std::filesystem::path DatabaseTest::createDatabase(const std::string &script,
                                                   const std::string &name)
{
    const std::filesystem::path file = m_dir.path() / name;
    makeDatabase(file, script);
    return file;
}

void DatabaseTest::connect(const std::filesystem::path &file)
{
    ASSERT_NE(std::getenv("ODBCSYSINI"), nullptr)
        << "ODBCSYSINI must point at the build's odbc folder (CTest sets it)";
    setViewerParams(m_connection, qtPath(file));
    const Failure failure = failureOf([&] { m_connection.SetConnected(true); });
    ASSERT_FALSE(failure.thrown) << failure.message.toStdString();
    ASSERT_TRUE(m_connection.Connected());
}

void DatabaseTest::connectQuery(const std::filesystem::path &file, const QStringList &sql)
{
    // A failed ASSERT returns only from the function it stands in; this makes the caller stop too.
    ASSERT_NO_FATAL_FAILURE(connect(file));
    m_query.Connection = &m_connection;
    m_query.SQL = sql;
}

void DatabaseTest::openOn(const std::string &script, const QStringList &sql)
{
    std::filesystem::path file;
    ASSERT_NO_FATAL_FAILURE(file = createDatabase(script));
    ASSERT_NO_FATAL_FAILURE(connectQuery(file, sql));
    const Failure failure = failureOf([&] { m_query.Open(); });
    ASSERT_FALSE(failure.thrown) << failure.message.toStdString();
    ASSERT_TRUE(m_query.Active());
}

int DatabaseTest::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_query.FieldCount(); ++i) {
        if (m_query.Fields()[static_cast<size_t>(i)].FieldName == name)
            return i;
    }
    return -1;
}

} // namespace datatest
