// Fetching in blocks of 50 as the user moves, and the vertical scroll bar that follows the
// records fetched so far; fetches that fail on the way.
#include "app_fixture.h"

#include "ModalProbe.h"

#include <QScrollBar>
#include <QStyle>
#include <QTest>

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

// --- Fetches that fail --------------------------------------------------------------------

// 400 rows, some 18 to a page, and the fifth page of rows damaged: the rows stop at or after
// record 50, and no fetch gets past them.
class DamagedPageTest : public WindowTest {
protected:
    void SetUp() override
    {
        m_db = CreateDatabase(
            "CREATE TABLE test (id LONG PRIMARY KEY, name TEXT(255));\n"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)\n"
            "INSERT INTO test SELECT i, printf('row %d %.200c', i, 'x') FROM n;\n");
        ASSERT_NO_FATAL_FAILURE(testsupport::damageLeafPage(m_db, "test", 5));
        ASSERT_NO_FATAL_FAILURE(OpenQuery(m_db));
        ShowAndActivate();
        ASSERT_GE(RecordCount(), 50);
    }

    // What one step showed: the error boxes' texts.
    template <class Step> QStringList boxesOf(Step &&step)
    {
        ModalProbe probe(ModalProbe::Dismiss::Enter);
        step();
        QTest::qWait(50); // a failure through the scroll bar is reported after its event
        QStringList texts;
        for (const BoxSnapshot &box : probe.Seen())
            texts.append(box.text);
        return texts;
    }
};

TEST_F(DamagedPageTest, EveryMovePastTheLastRecordReportsTheFailure)
{
    QScrollBar &bar = *Grid().verticalScrollBar();
    const auto reported = [](const QStringList &boxes) {
        return boxes.size() == 1 && boxes[0].contains("malformed");
    };
    EXPECT_TRUE(reported(boxesOf([&] { Key(Qt::Key_End); })));
    const int last = RecordCount();
    EXPECT_EQ(RecNo(), last) << "End goes as far as the records go";
    EXPECT_EQ(bar.value(), last);
    EXPECT_TRUE(reported(boxesOf([&] { Key(Qt::Key_Down); }))) << "reported again";
    EXPECT_TRUE(reported(boxesOf([&] { Key(Qt::Key_End); }))) << "and again";
    EXPECT_EQ(RecordCount(), last);
    EXPECT_EQ(RecNo(), last);
}

// Through the scroll bar, the failure reaches the default error box once the click is over,
// and the thumb then shows the current record.
TEST_F(DamagedPageTest, TheThumbShowsTheCurrentRecordAfterAFailedMove)
{
    Grid().MoveTo(40);
    QScrollBar &bar = *Grid().verticalScrollBar();
    for (const auto part : {QStyle::SC_ScrollBarAddPage, QStyle::SC_ScrollBarAddLine}) {
        const QPoint where = apptest::ScrollBarPart(bar, part).center();
        const QStringList boxes
            = boxesOf([&] { QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, where); });
        ASSERT_EQ(boxes.size(), 1) << "part " << part;
        EXPECT_TRUE(boxes[0].contains("malformed"));
        EXPECT_EQ(RecNo(), RecordCount());
        EXPECT_EQ(bar.value(), RecNo());
        EXPECT_EQ(bar.sliderPosition(), RecNo());
    }
    // Dragging the thumb to the end and releasing it asks for the last record.
    Grid().MoveTo(10);
    const QPoint thumb = apptest::ScrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
    const QStringList boxes = boxesOf([&] {
        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, thumb);
        QTest::mouseMove(&bar, thumb + QPoint(0, 1000));
        QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, thumb + QPoint(0, 1000));
    });
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(RecNo(), RecordCount());
    EXPECT_EQ(bar.sliderPosition(), RecNo());
}

TEST_F(DamagedPageTest, DeletingTheLastRecordReadLeavesTheOneBeforeCurrent)
{
    Grid().MoveTo(RecordCount());
    const int last = RecNo();
    const QStringList boxes = boxesOf([&] { Key(Qt::Key_Delete, Qt::ControlModifier); });
    // The confirmation, then the failure to fetch the record that would take its place.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0], "Delete record?");
    EXPECT_TRUE(boxes[1].contains("malformed"));
    EXPECT_EQ(apptest::Rows(m_db, "SELECT count(*) FROM test WHERE id = " + std::to_string(last)),
              QStringList {"0"});
    EXPECT_EQ(RecordCount(), last - 1);
    EXPECT_EQ(RecNo(), last - 1);
    EXPECT_EQ(CurrentText(), QString::number(last - 1));
    EXPECT_EQ(Grid().verticalScrollBar()->value(), last - 1);
}

// A value that cannot be read shows as an error in its row; the rows around it all show.
TEST_F(WindowTest, AnUnreadableValueShowsAsErrorAndTheRowsAroundItStay)
{
    ASSERT_NO_FATAL_FAILURE(
        OpenOn("CREATE TABLE test (id LONG PRIMARY KEY, v LONG);\n"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120)\n"
               "INSERT INTO test SELECT i, CASE WHEN i = 60 THEN 'abc' ELSE i END FROM n;\n"));
    Grid().MoveTo(50);
    ModalProbe probe(ModalProbe::Dismiss::Enter);
    Key(Qt::Key_Down);
    ASSERT_EQ(probe.Seen().size(), 1u);
    EXPECT_TRUE(probe.Seen()[0].text.contains("abc"));
    EXPECT_EQ(RecNo(), 51);
    for (int recNo = 52; recNo <= 120; ++recNo)
        Key(Qt::Key_Down);
    EXPECT_EQ(probe.Seen().size(), 1u) << "the next blocks read without a report";
    EXPECT_EQ(RecordCount(), 120);
    EXPECT_EQ(Text(59, 1), "59");
    EXPECT_EQ(Text(60, 1), "#Error");
    EXPECT_EQ(Text(61, 1), "61");
    EXPECT_EQ(Text(120, 1), "120");
}

} // namespace
