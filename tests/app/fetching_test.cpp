// Fetching in blocks of 50 as the user moves, and the vertical scroll bar that follows the
// records fetched so far.
#include "app_fixture.h"

#include <QScrollBar>

namespace {

using apptest::PrintTo;
using apptest::WindowTest;

struct OpenCase {
    std::string name;
    int rows; // in table `test`
    int fetched; // after opening
    bool verticalShown; // the vertical scroll bar
};

class OpenedGridTest : public WindowTest, public testing::WithParamInterface<OpenCase> { };

TEST_P(OpenedGridTest, FetchesOneBlockAndSizesItsScrollBar)
{
    const OpenCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(c.rows)));
    EXPECT_EQ(RecordCount(), c.fetched);
    EXPECT_EQ(RecNo(), c.rows > 0 ? 1 : 0);
    const QScrollBar &bar = *Grid().verticalScrollBar();
    EXPECT_EQ(bar.isVisible(), c.verticalShown);
    if (c.verticalShown) {
        EXPECT_EQ(bar.maximum(), c.fetched) << "the range counts the records fetched";
        EXPECT_EQ(bar.pageStep(), Grid().VisibleRows());
        EXPECT_EQ(bar.value(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Fetching, OpenedGridTest,
                         testing::Values(OpenCase {"Empty", 0, 0, false},
                                         OpenCase {"OneRecord", 1, 1, false},
                                         OpenCase {"TwoRecords", 2, 2, true},
                                         OpenCase {"FiftyRecords", 50, 50, true},
                                         OpenCase {"FiftyOneRecords", 51, 50, true},
                                         OpenCase {"ThousandRecords", 1000, 50, true}),
                         apptest::CaseName());

TEST_F(WindowTest, MovingPastTheLastFetchedRecordFetchesTheNextBlock)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(120)));
    const QScrollBar &bar = *Grid().verticalScrollBar();
    for (int i = 1; i < 50; ++i)
        Key(Qt::Key_Down);
    EXPECT_EQ(RecNo(), 50);
    EXPECT_EQ(RecordCount(), 50) << "the last fetched record is reached, not passed";
    EXPECT_EQ(bar.maximum(), 50);

    Key(Qt::Key_Down);
    EXPECT_EQ(RecNo(), 51);
    EXPECT_EQ(CurrentText(), "51");
    EXPECT_EQ(RecordCount(), 100);
    EXPECT_EQ(bar.maximum(), 100);
    EXPECT_EQ(bar.value(), 51);

    Key(Qt::Key_End);
    EXPECT_EQ(RecordCount(), 120) << "End fetches everything";
    EXPECT_EQ(RecNo(), 120);
    EXPECT_EQ(CurrentText(), "120");
    EXPECT_EQ(bar.maximum(), 120);
    EXPECT_EQ(bar.value(), 120);
}

TEST_F(WindowTest, PageDownFetchesOnlyWhatItReaches)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(1000)));
    const int visible = Grid().VisibleRows();
    ASSERT_GT(visible, 1);
    int pages = 0;
    while (RecNo() + visible <= 50) {
        Key(Qt::Key_PageDown);
        ++pages;
    }
    EXPECT_EQ(RecordCount(), 50);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(RecNo(), 1 + (pages + 1) * visible);
    EXPECT_EQ(RecordCount(), 100) << "one more block, not the whole table";
}

} // namespace
