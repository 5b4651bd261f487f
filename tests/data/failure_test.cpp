// Failures on the way from the connection parameters to an open query. Each one arrives as an
// exception of the layer's database-error family, carrying the driver's SQLSTATE where the
// driver reported one, and none leaves a file behind.

#include "data_fixture.h"

#include <fstream>

namespace {

using datatest::CaseName;
using datatest::DatabaseTest;
using datatest::Failure;
using datatest::failureOf;
using datatest::PrintTo;

class ConnectFailure : public DatabaseTest {
protected:
    // Connects with `database` as the path and returns what that threw.
    Failure connectTo(const QString &database)
    {
        datatest::setViewerParams(m_connection, database);
        return failureOf([&] { m_connection.SetConnected(true); });
    }
};

TEST_F(ConnectFailure, MissingFileNamesThePathAndCreatesNothing)
{
    const QString path = datatest::qtPath(m_dir.path() / "no such base.accdb");
    const Failure failure = connectTo(path);
    ASSERT_TRUE(failure.thrown);
    EXPECT_TRUE(failure.engine);
    EXPECT_EQ(failure.code, data::erODBCFailure);
    EXPECT_EQ(failure.sqlState, "08001");
    EXPECT_TRUE(failure.message.startsWith(data::kDataTag)) << failure.message.toStdString();
    EXPECT_TRUE(failure.message.contains(path)) << failure.message.toStdString();
    EXPECT_FALSE(m_connection.Connected());
    EXPECT_TRUE(m_dir.listing().empty());
}

TEST_F(ConnectFailure, FileThatIsNoDatabaseIsRefusedAndKept)
{
    const std::filesystem::path file = m_dir.path() / "notes.mdb";
    const std::string content = "These are notes, not a database.\n";
    std::ofstream(file) << content;
    const Failure failure = connectTo(datatest::qtPath(file));
    ASSERT_TRUE(failure.thrown);
    EXPECT_TRUE(failure.engine);
    EXPECT_EQ(failure.sqlState, "08001");
    EXPECT_TRUE(failure.message.contains(datatest::qtPath(file))) << failure.message.toStdString();
    EXPECT_FALSE(m_connection.Connected());
    EXPECT_EQ(std::filesystem::file_size(file), content.size());
    EXPECT_EQ(m_dir.listing(), std::vector<std::string> {"notes.mdb"});
}

TEST_F(ConnectFailure, EmptyDatabaseParameterNamesNoFile)
{
    const Failure failure = connectTo("");
    ASSERT_TRUE(failure.thrown);
    EXPECT_TRUE(failure.engine);
    EXPECT_EQ(failure.sqlState, "08001");
    EXPECT_TRUE(failure.message.contains("DBQ")) << failure.message.toStdString();
    EXPECT_FALSE(m_connection.Connected());
}

TEST_F(ConnectFailure, QueryWithoutConnectionIsRefused)
{
    data::TFDQuery query;
    query.SQL = datatest::kSelectTest;
    Failure failure = failureOf([&] { query.Open(); });
    ASSERT_TRUE(failure.thrown);
    EXPECT_EQ(failure.code, data::erDataSetNotOpen);

    query.Connection = &m_connection; // set, but never connected
    failure = failureOf([&] { query.Open(); });
    ASSERT_TRUE(failure.thrown);
    EXPECT_EQ(failure.code, data::erDataSetNotOpen);
    EXPECT_FALSE(query.Active());
}

// ---- The statement fails while the connection stands ----------------------------------------

struct OpenCase {
    std::string name;
    std::string script;
    QStringList sql;
    QString sqlState;
    QString mentions; // a word the driver's message holds
};

class OpenFailure : public DatabaseTest, public ::testing::WithParamInterface<OpenCase> { };

TEST_P(OpenFailure, LeavesTheConnectionOpenAndTheQueryClosed)
{
    std::filesystem::path file;
    ASSERT_NO_FATAL_FAILURE(file = createDatabase(GetParam().script));
    ASSERT_NO_FATAL_FAILURE(connect(file));
    m_query.Connection = &m_connection;
    m_query.SQL = GetParam().sql;

    const Failure failure = failureOf([&] { m_query.Open(); });
    ASSERT_TRUE(failure.thrown);
    EXPECT_TRUE(failure.engine);
    EXPECT_EQ(failure.sqlState, GetParam().sqlState) << failure.message.toStdString();
    EXPECT_TRUE(failure.message.startsWith(data::kDataTag)) << failure.message.toStdString();
    EXPECT_TRUE(failure.message.contains(GetParam().mentions, Qt::CaseInsensitive))
        << failure.message.toStdString();
    EXPECT_TRUE(m_connection.Connected());
    EXPECT_FALSE(m_query.Active());
    EXPECT_EQ(m_query.FieldCount(), 0);
    EXPECT_EQ(m_query.RecordCount(), 0);

    // The connection still works: the same query opens once the statement can run.
    m_query.SQL = {"select 1 as one"};
    const Failure retry = failureOf([&] { m_query.Open(); });
    EXPECT_FALSE(retry.thrown) << retry.message.toStdString();
    EXPECT_EQ(m_query.RecordCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, OpenFailure,
    ::testing::Values(OpenCase {"NoTableTest", "CREATE TABLE other (id LONG);",
                                datatest::kSelectTest, "42S02", "test"},
                      OpenCase {"StatementCannotRun",
                                "CREATE TABLE test (id LONG);",
                                {"selec * ", "from test"},
                                "42000",
                                "syntax"},
                      // Opening reads the first block, so a value that cannot be read fails it.
                      OpenCase {"FirstBlockCannotBeRead",
                                "CREATE TABLE test (id LONG, d DATETIME);"
                                "INSERT INTO test VALUES (1, 'the fifth of May');",
                                datatest::kSelectTest, "22018", "the fifth of May"}),
    CaseName());

} // namespace
