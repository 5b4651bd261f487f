// Fetching past values that cannot be read and past a damaged page: the rows that can be read
// are kept, an unreadable one shows as an error, no row goes missing without a report, and a
// delete next to a failing fetch still leaves a current record.

#include "data_fixture.h"

#include "data/DisplayText.h"

#include <QLocale>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

namespace {

using datatest::CaseName;
using datatest::DatabaseTest;
using datatest::Failure;
using datatest::failureOf;
using datatest::PrintTo;

using datatest::cell;

// The number of rows in table `test`, read through SQLite itself.
int countRows(const std::filesystem::path &file)
{
    sqlite3 *db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM test", -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

// Table `test` (id LONG PRIMARY KEY, v LONG) with rows 1..count, v = id, except that row `bad`
// holds a text in v, which the driver cannot hand out as a number.
std::string rowsWithTextInLong(int count, int bad)
{
    return "CREATE TABLE test (id LONG PRIMARY KEY, v LONG);\n"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
        + std::to_string(count) + ")\nINSERT INTO test SELECT i, CASE WHEN i = "
        + std::to_string(bad) + " THEN 'abc' ELSE i END FROM n;\n";
}

// The ids of the fetched records, in order, as shown.
std::vector<int> shownIds(const data::TFDQuery &query)
{
    std::vector<int> ids;
    for (int r = 0; r < query.RecordCount(); ++r)
        ids.push_back(cell(query, r, 0).toInt());
    return ids;
}

std::vector<int> idsUpTo(int last)
{
    std::vector<int> ids;
    for (int id = 1; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

// ---- A value that cannot be read --------------------------------------------------------------

struct BadRowCase {
    std::string name;
    int bad; // the row whose value cannot be read, in the second block
};

class UnreadableValue : public DatabaseTest, public ::testing::WithParamInterface<BadRowCase> { };

TEST_P(UnreadableValue, KeepsTheBlockShowsTheRowAsErrorAndGoesOnBehindIt)
{
    const int bad = GetParam().bad;
    ASSERT_NO_FATAL_FAILURE(openOn(rowsWithTextInLong(120, bad)));
    ASSERT_EQ(m_query.RecordCount(), 50);

    const Failure failure = failureOf([&] { m_query.FetchNext(); });
    ASSERT_TRUE(failure.thrown);
    EXPECT_EQ(failure.sqlState, "22018") << failure.message.toStdString();
    EXPECT_TRUE(failure.message.contains("abc")) << failure.message.toStdString();
    // Every row of the block is there; the unreadable one shows as an error in every cell,
    // since a row in error has no value to trust.
    ASSERT_EQ(m_query.RecordCount(), 100);
    EXPECT_EQ(cell(m_query, bad - 1, 1), "#Error");
    EXPECT_EQ(cell(m_query, bad - 1, 0), "#Error");
    EXPECT_TRUE(m_query.Records().IsUnreadable(bad - 1, 1));
    EXPECT_EQ(cell(m_query, bad - 2, 1), QString::number(bad - 1));
    if (bad < 100) {
        EXPECT_EQ(cell(m_query, bad, 1), QString::number(bad + 1));
    }
    EXPECT_FALSE(m_query.SourceEOF());

    // The next fetch goes on with the first row not yet fetched.
    const Failure next = failureOf([&] { m_query.FetchAll(); });
    EXPECT_FALSE(next.thrown) << next.message.toStdString();
    ASSERT_EQ(m_query.RecordCount(), 120);
    EXPECT_TRUE(m_query.SourceEOF());
    std::vector<int> expected = idsUpTo(120);
    expected[size_t(bad - 1)] = 0; // "#Error"
    EXPECT_EQ(shownIds(m_query), expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, UnreadableValue,
                         ::testing::Values(BadRowCase {"FirstOfTheBlock", 51},
                                           BadRowCase {"Row60", 60}, BadRowCase {"Row80", 80},
                                           BadRowCase {"LastOfTheBlock", 100}),
                         CaseName());

TEST_F(DatabaseTest, MovingOntoAFailingBlockStillMovesAndThenReports)
{
    ASSERT_NO_FATAL_FAILURE(openOn(rowsWithTextInLong(120, 80)));
    m_query.SetRecNo(50);
    const Failure failure = failureOf([&] { m_query.SetRecNo(90); });
    ASSERT_TRUE(failure.thrown);
    EXPECT_EQ(failure.sqlState, "22018");
    EXPECT_EQ(m_query.RecNo(), 90);

    const Failure last = failureOf([&] { m_query.Last(); });
    EXPECT_FALSE(last.thrown) << last.message.toStdString();
    EXPECT_EQ(m_query.RecNo(), 120);
}

TEST_F(DatabaseTest, ARecordWithAnUnreadableValueIsNotDeleted)
{
    std::filesystem::path file;
    ASSERT_NO_FATAL_FAILURE(file = createDatabase(rowsWithTextInLong(60, 55)));
    ASSERT_NO_FATAL_FAILURE(connectQuery(file));
    m_query.Open();
    EXPECT_TRUE(failureOf([&] { m_query.SetRecNo(55); }).thrown);
    ASSERT_EQ(m_query.RecNo(), 55);

    const Failure failure = failureOf([&] { m_query.Delete(); });
    ASSERT_TRUE(failure.thrown);
    EXPECT_EQ(failure.code, data::erCantGenUpdateQuery);
    EXPECT_TRUE(failure.message.contains("could not be read")) << failure.message.toStdString();
    EXPECT_EQ(m_query.RecordCount(), 60);
    EXPECT_EQ(m_query.RecNo(), 55);
    EXPECT_EQ(countRows(file), 60);
}

// ---- A damaged page -----------------------------------------------------------------------------

// 400 rows of about 200 bytes, some 18 to a page, and the fifth page of rows overwritten: the
// first block reads, the second stops at that page, and the cursor cannot get past it.
class DamagedPage : public DatabaseTest {
protected:
    void SetUp() override
    {
        m_file = createDatabase(
            "CREATE TABLE test (id LONG PRIMARY KEY, name TEXT(255));\n"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)\n"
            "INSERT INTO test SELECT i, printf('row %d %.200c', i, 'x') FROM n;\n");
        ASSERT_NO_FATAL_FAILURE(testsupport::damageLeafPage(m_file, "test", 5));
        ASSERT_NO_FATAL_FAILURE(connectQuery(m_file));
        const Failure open = failureOf([&] { m_query.Open(); });
        ASSERT_FALSE(open.thrown) << open.message.toStdString();
        ASSERT_EQ(m_query.RecordCount(), 50);
    }

    std::filesystem::path m_file;
};

TEST_F(DamagedPage, TheFailureIsReportedEachTimeTheRowsBehindItAreReached)
{
    const Failure first = failureOf([&] { m_query.FetchAll(); });
    ASSERT_TRUE(first.thrown);
    EXPECT_TRUE(first.engine);
    EXPECT_TRUE(first.message.contains("malformed")) << first.message.toStdString();
    // The rows of the block up to the damaged page are shown, and the row that could not be
    // read stands in the last place, as an error.
    const int fetched = m_query.RecordCount();
    EXPECT_GT(fetched, 51);
    EXPECT_LT(fetched, 90);
    std::vector<int> ids = shownIds(m_query);
    ids.pop_back();
    EXPECT_EQ(ids, idsUpTo(fetched - 1));
    EXPECT_EQ(cell(m_query, fetched - 1, 0), "#Error");
    EXPECT_FALSE(m_query.SourceEOF()) << "the table would look as if it ended here";

    // Every way of reaching past the last record reports it again, and none loses a record
    // or the current one.
    m_query.SetRecNo(fetched);
    for (const auto &move : std::vector<std::function<void()>> {
             [&] { m_query.FetchNext(); }, [&] { m_query.Next(); }, [&] { m_query.Last(); },
             [&] { m_query.SetRecNo(fetched + 100); }}) {
        const Failure again = failureOf(move);
        ASSERT_TRUE(again.thrown);
        EXPECT_EQ(again.message, first.message);
        EXPECT_EQ(m_query.RecordCount(), fetched);
        EXPECT_EQ(m_query.RecNo(), fetched);
        EXPECT_FALSE(m_query.SourceEOF());
    }
}

// An Access table whose third data page no longer names the table as its owner, as a damaged
// file may: the rows before it are shown, the damage is reported, and the place of the rows it
// held shows as an error, never as the end of the table.
TEST_F(DatabaseTest, ADamagedAccessDataPageIsAnErrorNotMissingRows)
{
    const auto file = m_dir.path() / "agents.mdb";
    std::filesystem::copy_file(std::filesystem::path(TV_JET_FILES) / "compIndexTestV2000.mdb",
                               file);
    std::vector<uint8_t> bytes = testsupport::fileContents(file);
    // Table1 holds nearly every row of the file: its pages are the data pages (type 1) whose
    // owner, the table definition's page, is the most common one.
    constexpr size_t pageSize = 4096;
    std::map<uint32_t, std::vector<size_t>> pagesOf;
    for (size_t at = pageSize; at + pageSize <= bytes.size(); at += pageSize) {
        if (bytes[at] == 1) {
            uint32_t owner = 0;
            std::memcpy(&owner, bytes.data() + at + 4, 4);
            pagesOf[owner].push_back(at);
        }
    }
    const auto table = std::ranges::max_element(
        pagesOf, [](const auto &a, const auto &b) { return a.second.size() < b.second.size(); });
    ASSERT_GE(table->second.size(), 3u);
    bytes[table->second[2] + 4] ^= 0x40;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }

    ASSERT_NO_FATAL_FAILURE(connectQuery(file, {QStringLiteral("select * from Table1")}));
    m_query.Open();
    const Failure failure = failureOf([&] { m_query.FetchAll(); });
    ASSERT_TRUE(failure.thrown);
    EXPECT_TRUE(failure.message.contains("belongs to the table on page"))
        << failure.message.toStdString();
    const int fetched = m_query.RecordCount();
    EXPECT_GT(fetched, 50);
    EXPECT_LT(fetched, 512);
    EXPECT_EQ(cell(m_query, fetched - 1, 0), "#Error");
    EXPECT_FALSE(m_query.SourceEOF()) << "the table would look as if it ended here";
}

// ---- A delete beside a failing fetch ------------------------------------------------------------

TEST_F(DamagedPage, DeletingTheLastFetchedRecordKeepsACurrentRecord)
{
    m_query.SetRecNo(50);
    const Failure failure = failureOf([&] { m_query.Delete(); });
    // The deletion went through; what failed is fetching the record to take its place.
    ASSERT_TRUE(failure.thrown);
    EXPECT_TRUE(failure.message.contains("malformed")) << failure.message.toStdString();
    // The rows up to the damaged page came, and the next record took the deleted one's place.
    EXPECT_GT(m_query.RecordCount(), 50);
    EXPECT_EQ(m_query.RecNo(), 50);
    EXPECT_EQ(cell(m_query, 49, 0), "51");
}

TEST_F(DatabaseTest, DeletingBesideAnUnreadableRowMakesItCurrent)
{
    std::filesystem::path file;
    ASSERT_NO_FATAL_FAILURE(file = createDatabase(rowsWithTextInLong(120, 51)));
    ASSERT_NO_FATAL_FAILURE(connectQuery(file));
    m_query.Open();
    m_query.SetRecNo(50);

    const Failure failure = failureOf([&] { m_query.Delete(); });
    ASSERT_TRUE(failure.thrown);
    EXPECT_EQ(failure.sqlState, "22018");
    EXPECT_EQ(countRows(file), 119);
    EXPECT_EQ(m_query.RecordCount(), 99);
    ASSERT_EQ(m_query.RecNo(), 50);
    EXPECT_EQ(cell(m_query, 49, 1), "#Error");
    EXPECT_EQ(cell(m_query, 50, 1), "52");
}

} // namespace
