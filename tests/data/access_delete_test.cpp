// Deleting the current record of an Access file through our driver, with the parameters the
// data layer binds for each kind of field: the record goes from the query and from the file, as
// mdb-export and mdb-count read it; a refused delete keeps the record and the file as they were.

#include "data_fixture.h"

#include "data/DisplayText.h"

#include "jet/database.h"
#include "jet_files.h"

#include <QLocale>
#include <QProcess>

#include <algorithm>

namespace {

using datatest::DatabaseTest;
using datatest::Failure;
using datatest::failureOf;

// What an MDBTools program prints for the file and table.
QString mdbTool(const QString &program, const std::filesystem::path &file, const QString &table)
{
    QProcess process;
    process.start(program, {QString::fromStdString(file.string()), table});
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct AccessDeleteCase {
    std::string name;
    const char *file;
    const char *table;
    int record; // 1-based, as RecNo counts
};
using datatest::PrintTo;

class AccessDelete : public DatabaseTest,
                     public ::testing::WithParamInterface<AccessDeleteCase> { };

// Every record of the open query, each as its fields' display texts.
std::vector<QStringList> records(data::TFDQuery &query)
{
    query.FetchAll();
    std::vector<QStringList> rows;
    for (int row = 0; row < query.RecordCount(); ++row) {
        QStringList fields;
        for (int column = 0; column < query.FieldCount(); ++column)
            fields.append(data::DisplayText(query.Fields()[size_t(column)], query.Records(), row,
                                            column, QLocale::c()));
        rows.push_back(fields);
    }
    return rows;
}

TEST_P(AccessDelete, RemovesTheCurrentRecordFromTheFile)
{
    const AccessDeleteCase &c = GetParam();
    const auto file = m_dir.path() / c.file;
    std::filesystem::copy_file(std::filesystem::path(TV_JET_FILES) / c.file, file);
    const QStringList exportBefore
        = mdbTool("mdb-export", file, c.table).split('\n', Qt::SkipEmptyParts);
    ASSERT_NO_FATAL_FAILURE(
        connectQuery(file, {QStringLiteral("select * from [%1]").arg(c.table)}));
    m_query.Open();
    std::vector<QStringList> expected = records(m_query);
    m_query.SetRecNo(c.record);
    const Failure failure = failureOf([&] { m_query.Delete(); });
    ASSERT_FALSE(failure.thrown) << failure.message.toStdString();
    expected.erase(expected.begin() + (c.record - 1));
    EXPECT_EQ(records(m_query), expected);
    // Read again from the file, the same records are there.
    m_query.Close();
    m_query.Open();
    EXPECT_EQ(records(m_query), expected);
    m_query.Close();
    m_connection.SetConnected(false);

    // mdb-export lists one line fewer, all of them lines it listed before; mdb-count agrees.
    const QStringList exportAfter
        = mdbTool("mdb-export", file, c.table).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(exportAfter.size(), exportBefore.size() - 1);
    for (const QString &line : exportAfter)
        EXPECT_GE(exportBefore.count(line), exportAfter.count(line)) << line.toStdString();
    EXPECT_EQ(mdbTool("mdb-count", file, c.table).trimmed().toInt(), int(expected.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Access, AccessDelete,
    ::testing::Values(
        // Text, Long, Integer, Yes/No, Byte, decimals, and a memo that is left out of the key.
        AccessDeleteCase {"NumbersAndMemo", "fixedNumericTestV2000.mdb", "test", 1},
        // Text columns, most of them Null, in rows moved to other pages.
        AccessDeleteCase {"MovedRows", "overflowTestV2000.mdb", "Table1", 5},
        // A table with rows Access deleted itself.
        AccessDeleteCase {"BesideDeletedRows", "delTestV2000.mdb", "Table", 2},
        // Indexed tables: a primary key over a date column before 1900 (ACE), every basic
        // kind with two indexes (ACE and Jet 3), binary keys ascending and descending, and
        // text keys in Access 97's sort order.
        AccessDeleteCase {"OldDatesKeyed", "oldDatesV2007.accdb", "Table1", 2},
        AccessDeleteCase {"EveryKindIndexed", "testV2010.accdb", "Table1", 1},
        AccessDeleteCase {"EveryKindIndexedJet3", "testV1997.mdb", "Table1", 2},
        AccessDeleteCase {"BinaryKeys", "binIdxTestV2010.accdb", "Test", 50},
        AccessDeleteCase {"TextKeys", "testIndexCodesV1997.mdb", "Table1", 137}),
    datatest::CaseName());

// A Date/Time key with milliseconds is read exactly as Access stores it, so its record can be
// deleted. The fixture: a copy of Table6 whose date index is made its primary key, and whose
// date 2007-03-03 15:13 of "row20" is 400 ms later, in the row and in the index.
TEST_F(DatabaseTest, AnAccessDateKeyWithMillisecondsNamesItsRecord)
{
    const auto file = m_dir.path() / "dates.mdb";
    const std::string original = "testIndexCodesV1997.mdb";
    const auto rows = jettest::readRows(
        liteaccess::jet::Database(jettest::fixture(original).string()), "Table6");
    const auto row20
        = std::find_if(rows.begin(), rows.end(), [](const auto &row) { return row[0] == "row20"; });
    ASSERT_NE(row20, rows.end());
    ASSERT_EQ((*row20)[1], "2007-03-03 15:13:00");
    // Access counts days from 1899-12-30 and the time as the fraction of a day.
    const double stamp = 39144.0 + (15 * 3600 + 13 * 60 + 0.4) / 86400.0;
    ASSERT_NO_FATAL_FAILURE(jettest::writeWithIndexedDouble(file, original, "Table6", "data",
                                                            size_t(row20 - rows.begin()), stamp));
    ASSERT_NO_FATAL_FAILURE(jettest::makePrimaryKey(file, "Table6", "DataIndex"));

    ASSERT_NO_FATAL_FAILURE(connectQuery(file, {QStringLiteral("select * from Table6")}));
    m_query.Open();
    ASSERT_EQ(m_query.KeyFields(), QStringList {"data"});
    std::vector<QStringList> expected = records(m_query);
    const int recNo = int(row20 - rows.begin()) + 1;
    ASSERT_EQ(expected[size_t(recNo - 1)].front(), "row20");
    EXPECT_EQ(m_query.Records().Get(recNo - 1, 1).timestamp.fraction, 400'000'000u);
    EXPECT_FALSE(m_query.Records().IsInexact(recNo - 1, 1));

    m_query.SetRecNo(recNo);
    const Failure failure = failureOf([&] { m_query.Delete(); });
    ASSERT_FALSE(failure.thrown) << failure.message.toStdString();
    expected.erase(expected.begin() + (recNo - 1));
    EXPECT_EQ(records(m_query), expected);
    m_query.Close();
    m_query.Open();
    EXPECT_EQ(records(m_query), expected) << "read again from the file";
    m_query.Close();
    m_connection.SetConnected(false);
    EXPECT_EQ(mdbTool("mdb-count", file, "Table6").trimmed().toInt(), int(rows.size()) - 1);
}

TEST_F(DatabaseTest, ARefusedAccessDeleteKeepsTheRecordAndTheFile)
{
    const auto file = m_dir.path() / "testV2010.accdb";
    std::filesystem::copy_file(std::filesystem::path(TV_JET_FILES) / "testV2010.accdb", file);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    const std::vector<uint8_t> before = testsupport::fileContents(file);
    ASSERT_NO_FATAL_FAILURE(connectQuery(file, {QStringLiteral("select * from Table1")}));
    m_query.Open();
    m_query.SetRecNo(2);
    const Failure failure = failureOf([&] { m_query.Delete(); });
    ASSERT_TRUE(failure.thrown);
    EXPECT_TRUE(failure.message.contains("is read-only")) << failure.message.toStdString();
    EXPECT_EQ(m_query.RecordCount(), 2);
    EXPECT_EQ(m_query.RecNo(), 2);
    m_query.Close();
    m_connection.SetConnected(false);
    EXPECT_TRUE(testsupport::fileContents(file) == before) << "the file changed";
}

} // namespace
