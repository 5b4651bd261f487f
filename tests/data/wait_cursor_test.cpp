// The wait-cursor hook: opening the query and fetching every block run between Begin and End,
// and every Begin is matched by an End, also when opening fails.

#include "data_fixture.h"

#include "data/WaitCursor.h"

namespace {

using datatest::DatabaseTest;

// Counts the calls and how deep the brackets nest at each moment.
class CountingHook : public data::WaitCursorHook {
public:
    void Begin() override
    {
        ++begins;
        ++depth;
    }
    void End() override
    {
        ++ends;
        --depth;
        EXPECT_GE(depth, 0) << "End without Begin";
    }

    int begins = 0;
    int ends = 0;
    int depth = 0;
};

class WaitCursor : public DatabaseTest {
protected:
    void SetUp() override { data::SetWaitCursorHook(&m_hook); }
    void TearDown() override { data::SetWaitCursorHook(nullptr); }

    // Records the bracket depth each time a block of records arrives.
    void watchFetches()
    {
        QObject::connect(&m_query, &data::TFDQuery::recordsFetched,
                         [this] { m_depthAtFetch.push_back(m_hook.depth); });
    }

    CountingHook m_hook;
    std::vector<int> m_depthAtFetch;
};

TEST_F(WaitCursor, OpeningRunsInsideTheBracket)
{
    std::filesystem::path file;
    ASSERT_NO_FATAL_FAILURE(file = createDatabase(datatest::numberedRows(120)));
    ASSERT_NO_FATAL_FAILURE(connect(file));
    EXPECT_EQ(m_hook.begins, 0) << "connecting alone shows no wait cursor";

    m_query.Connection = &m_connection;
    m_query.SQL = datatest::kSelectTest;
    watchFetches();
    m_query.Open();

    EXPECT_GE(m_hook.begins, 1);
    EXPECT_EQ(m_hook.ends, m_hook.begins);
    EXPECT_EQ(m_hook.depth, 0);
    ASSERT_EQ(m_depthAtFetch.size(), 1u) << "opening fetches one block";
    EXPECT_GE(m_depthAtFetch[0], 1) << "the first block arrived outside the bracket";
}

TEST_F(WaitCursor, EveryFetchedBlockIsBracketed)
{
    ASSERT_NO_FATAL_FAILURE(openOn(datatest::numberedRows(120)));
    watchFetches();

    int begins = m_hook.begins;
    ASSERT_TRUE(m_query.FetchNext());
    EXPECT_GE(m_hook.begins, begins + 1);
    EXPECT_EQ(m_hook.ends, m_hook.begins);

    begins = m_hook.begins;
    m_query.Last(); // the last block
    EXPECT_GE(m_hook.begins, begins + 1);
    EXPECT_EQ(m_hook.ends, m_hook.begins);
    EXPECT_EQ(m_hook.depth, 0);

    ASSERT_EQ(m_depthAtFetch.size(), 2u);
    for (int depth : m_depthAtFetch)
        EXPECT_GE(depth, 1) << "a block arrived outside the bracket";
}

// Going to the last record of many blocks is one wait and one announcement, not one per block.
TEST_F(WaitCursor, FetchingManyBlocksIsOneBracketAndOneAnnouncement)
{
    ASSERT_NO_FATAL_FAILURE(openOn(datatest::numberedRows(1000)));
    watchFetches();
    const int begins = m_hook.begins;
    m_query.Last();
    EXPECT_EQ(m_query.RecordCount(), 1000);
    EXPECT_EQ(m_hook.begins, begins + 1);
    EXPECT_EQ(m_hook.ends, m_hook.begins);
    ASSERT_EQ(m_depthAtFetch.size(), 1u);
    EXPECT_GE(m_depthAtFetch[0], 1);
}

// Within one user action, every fetch shares one wait that lasts to the action's end; an action
// that fetches nothing shows none.
TEST_F(WaitCursor, ABatchKeepsOneBracketUntilItEnds)
{
    ASSERT_NO_FATAL_FAILURE(openOn(datatest::numberedRows(300)));
    int begins = m_hook.begins;
    {
        const data::WaitCursorBatch batch;
        m_query.EnsureFetched(120);
        EXPECT_EQ(m_hook.depth, 1) << "the wait ended inside the action";
        m_query.EnsureFetched(220);
        m_query.FetchNext();
        EXPECT_EQ(m_hook.begins, begins + 1);
        EXPECT_EQ(m_hook.depth, 1);
    }
    EXPECT_EQ(m_hook.ends, m_hook.begins);
    EXPECT_EQ(m_hook.depth, 0);

    begins = m_hook.begins;
    {
        const data::WaitCursorBatch batch;
        m_query.SetRecNo(5); // already fetched
    }
    EXPECT_EQ(m_hook.begins, begins) << "nothing was fetched, so nothing should show";
}

TEST_F(WaitCursor, FailedOpenStillEndsTheBracket)
{
    std::filesystem::path file;
    ASSERT_NO_FATAL_FAILURE(file = createDatabase("CREATE TABLE other (id LONG);"));
    ASSERT_NO_FATAL_FAILURE(connectQuery(file));
    const datatest::Failure failure = datatest::failureOf([&] { m_query.Open(); });
    ASSERT_TRUE(failure.thrown);
    EXPECT_GE(m_hook.begins, 1);
    EXPECT_EQ(m_hook.ends, m_hook.begins);
    EXPECT_EQ(m_hook.depth, 0);
}

} // namespace
