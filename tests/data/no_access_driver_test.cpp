// Connecting where no Access driver is installed. The driver is chosen once per process, so
// CTest runs these cases in processes of their own, with ODBCSYSINI pointing at a registry that
// lists no Access driver (tests/data/CMakeLists.txt).

#include "data_fixture.h"

#include "data/Odbc.h"

namespace {

using datatest::DatabaseTest;

class NoAccessDriver : public DatabaseTest { };

TEST_F(NoAccessDriver, ConnectionStringNamesNoDriverAndTheManagerRefusesIt)
{
    const QStringList installed = data::odbc::installedDrivers();
    ASSERT_EQ(data::TFDConnection::ChooseAccessDriver(installed), "")
        << "this case needs a driver registry without an Access driver; CTest provides one, "
           "installed here: "
        << installed.join(", ").toStdString();

    std::filesystem::path file;
    ASSERT_NO_FATAL_FAILURE(file = createDatabase(datatest::numberedRows(3)));
    datatest::setViewerParams(m_connection, datatest::qtPath(file));
    EXPECT_EQ(m_connection.ConnectionString(),
              "DBQ=" + datatest::qtPath(file) + ";ExtendedAnsiSQL=1");

    const datatest::Failure failure = datatest::failureOf([&] { m_connection.SetConnected(true); });
    ASSERT_TRUE(failure.thrown);
    EXPECT_TRUE(failure.engine);
    EXPECT_EQ(failure.code, data::erODBCFailure);
    // The driver manager finds neither a driver nor a data source to use.
    EXPECT_EQ(failure.sqlState, "IM002") << failure.message.toStdString();
    EXPECT_TRUE(failure.message.startsWith(data::kDataTag)) << failure.message.toStdString();
    EXPECT_FALSE(m_connection.Connected());
    EXPECT_EQ(m_dir.listing(), std::vector<std::string> {"test.db"});
}

} // namespace
