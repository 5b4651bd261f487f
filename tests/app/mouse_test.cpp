// The grid's mouse and wheel: making a record current, the titles' looks, moving and sizing
// columns, and the vertical scroll bar.
#include "app_fixture.h"

#include "ModalProbe.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>

#include <functional>

namespace {

using apptest::PrintTo;
using apptest::WindowTest;

// More than twice the 50 records fetched on opening, so that the scroll bar has a long way to go
// and its end lies outside the first block.
constexpr int kRows = 120;

// Four narrow columns whose first holds values out of order, so that sorting would show.
const std::string kFourColumns = "CREATE TABLE test (a TEXT(5), b TEXT(5), c TEXT(5), "
                                 "d TEXT(5));\n"
                                 "INSERT INTO test VALUES ('c', '1', 'x', 'p');\n"
                                 "INSERT INTO test VALUES ('a', '2', 'y', 'q');\n"
                                 "INSERT INTO test VALUES ('b', '3', 'z', 'r');\n";

// Gives, for each position from the left, the index of the field shown there. {1, 2, 0, 3} means
// that field 0 has moved to the third place.
std::vector<int> ColumnOrder(const ui::TDBGrid &grid)
{
    std::vector<int> fields;
    for (const ui::GridColumn &column : grid.Geometry().Columns())
        fields.push_back(column.field);
    return fields;
}

// Returns a copy, so widths taken before a drag can be compared with those after it.
std::vector<int> ColumnWidths(const ui::TDBGrid &grid)
{
    std::vector<int> widths;
    for (const ui::GridColumn &column : grid.Geometry().Columns())
        widths.push_back(column.width);
    return widths;
}

// --- Pressing on rows ---------------------------------------------------------------------

struct PressCase {
    std::string name;
    Qt::MouseButton button;
    bool onIndicator; // else on the first data cell
    int start; // the current record before the press
    int row; // the visible row pressed, from 0
};

class RowPressTest : public WindowTest, public testing::WithParamInterface<PressCase> { };

// Moves to the start, works out the top record from it and presses a given visible row. The record
// pressed is then the top record plus the row, whichever button and whichever column is used.
TEST_P(RowPressTest, MakesThePressedRecordCurrent)
{
    const PressCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(kRows)));
    Grid().MoveTo(c.start);
    // With 12 visible rows, start 40 puts record 29 at the top, so the case that presses row 0
    // after scrolling expects record 29. Start 1 gives top 1, and row 3 is then record 4.
    const int top = std::max(1, c.start - Grid().VisibleRows() + 1);
    ASSERT_EQ(Grid().TopRecNo(), top);
    const QPoint point = c.onIndicator ? IndicatorCentre(c.row) : CellCentre(0, c.row);
    QTest::mousePress(&Viewport(), c.button, Qt::NoModifier, point);
    QTest::mouseRelease(&Viewport(), c.button, Qt::NoModifier, point);
    EXPECT_EQ(RecNo(), top + c.row);
    EXPECT_EQ(CurrentText(), QString::number(top + c.row));
    // After a move by mouse the new current record need not be in the bottom row, unlike after
    // moving down by key; scrolling here would shift the rows under the pointer.
    EXPECT_EQ(Grid().TopRecNo(), top) << "the rows stay where they are";
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, RowPressTest,
    testing::Values(PressCase {"LeftOnCell", Qt::LeftButton, false, 1, 3},
                    PressCase {"RightOnCell", Qt::RightButton, false, 1, 5},
                    PressCase {"MiddleOnCell", Qt::MiddleButton, false, 1, 2},
                    PressCase {"LeftOnIndicator", Qt::LeftButton, true, 1, 4},
                    PressCase {"RightOnIndicator", Qt::RightButton, true, 1, 1},
                    PressCase {"OnTheCurrentRow", Qt::LeftButton, false, 1, 0},
                    PressCase {"AfterScrolling", Qt::LeftButton, false, 40, 0}),
    apptest::CaseName());

TEST_F(WindowTest, PressingBelowTheLastRecordChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(3)));
    // The rows pressed below are the sixth and the seventh, counted from 0 as 5 and 6. Both have
    // to lie inside the viewport while just three records exist.
    ASSERT_GT(Grid().VisibleRows(), 6);
    for (const QPoint point : {CellCentre(0, 5), IndicatorCentre(6)}) {
        QTest::mouseClick(&Viewport(), Qt::LeftButton, Qt::NoModifier, point);
        EXPECT_EQ(RecNo(), 1) << "pressed at " << point.y() << " below the three records";
    }
}

TEST_F(WindowTest, DoubleClickDoesNothingMoreThanAPress)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(kRows)));
    // Counted before the clicks, so that an editor created by either of them shows as an extra
    // child.
    const int children = static_cast<int>(Grid().findChildren<QWidget *>().size());
    ModalProbe probe(ModalProbe::Dismiss::Escape);
    // The events of a double-click: press, release, the second press, release.
    const QPoint point = CellCentre(1, 3);
    QTest::mouseClick(&Viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(&Viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseRelease(&Viewport(), Qt::LeftButton, Qt::NoModifier, point);
    // Row 3 counted from 0, with record 1 at the top, is record 4.
    EXPECT_EQ(RecNo(), 4);
    // Still just the first block of 50: the double-click neither fetched further nor added a
    // record.
    EXPECT_EQ(RecordCount(), 50);
    EXPECT_TRUE(probe.Seen().empty());
    EXPECT_EQ(static_cast<int>(Grid().findChildren<QWidget *>().size()), children)
        << "no cell editor";
    EXPECT_EQ(QApplication::focusWidget(), &Grid());
    EXPECT_EQ(apptest::Rows(m_db, "SELECT count(*) FROM test"), QStringList {"120"});
}

// --- Titles ---------------------------------------------------------------------------------

TEST_F(WindowTest, TitleUnderThePointerLooksHotUntilThePointerLeaves)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(kFourColumns));
    EXPECT_EQ(Grid().HotTitle(), -1);
    // Moves without a button held, so the title becomes hot and not pressed. Each move goes to
    // another place, so each check needs a change of state and not a value left over.
    QTest::mouseMove(&Viewport(), TitleCentre(1));
    EXPECT_EQ(Grid().HotTitle(), 1);
    QTest::mouseMove(&Viewport(), TitleCentre(2));
    EXPECT_EQ(Grid().HotTitle(), 2);
    QTest::mouseMove(&Viewport(), CellCentre(2, 1));
    EXPECT_EQ(Grid().HotTitle(), -1) << "a data cell is not a title";
    QTest::mouseMove(&Viewport(), TitleCentre(0));
    EXPECT_EQ(Grid().HotTitle(), 0);
    // This point belongs to the form, above and to the left of the grid, so the grid learns of it
    // by the pointer leaving and not by a move of its own.
    QTest::mouseMove(m_form.get(), QPoint(10, 10));
    EXPECT_EQ(Grid().HotTitle(), -1) << "the pointer left the grid";
}

TEST_F(WindowTest, PressedTitleLooksPressedAndReleasingDoesNotSort)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(kFourColumns));
    // The first column's values in stored order. Sorting on that column would give a, b, c, or the
    // reverse, and neither equals c, a, b.
    const QStringList before = {Text(1), Text(2), Text(3)};
    ASSERT_EQ(before, QStringList({"c", "a", "b"}));

    QTest::mousePress(&Viewport(), Qt::RightButton, Qt::NoModifier, TitleCentre(0));
    EXPECT_EQ(Grid().PressedTitle(), -1) << "only the left button presses a title";
    QTest::mouseRelease(&Viewport(), Qt::RightButton, Qt::NoModifier, TitleCentre(0));

    // Pressed and released on the same spot, so no drag begins: the title goes from pressed back
    // to -1 and the columns keep their order.
    QTest::mousePress(&Viewport(), Qt::LeftButton, Qt::NoModifier, TitleCentre(0));
    EXPECT_EQ(Grid().PressedTitle(), 0);
    QTest::mouseRelease(&Viewport(), Qt::LeftButton, Qt::NoModifier, TitleCentre(0));
    EXPECT_EQ(Grid().PressedTitle(), -1);

    EXPECT_EQ(QStringList({Text(1), Text(2), Text(3)}), before) << "no sorting";
    EXPECT_EQ(ColumnOrder(Grid()), std::vector<int>({0, 1, 2, 3}));
    EXPECT_EQ(RecNo(), 1);
}

// Columns are given by their position before the drag. Dragging 0 over the right half of 2 puts
// the line before 3; taking 0 out and putting it back in front of old column 3 gives {1, 2, 0, 3}.
struct MoveCase {
    std::string name;
    int from; // the column dragged by its title
    int over; // the column the pointer ends over
    bool rightHalf; // in the right half of `over`, else the left
    int lineBefore; // the drop line stands before this column (4: after the last)
    std::vector<int> order;
};

class ColumnMoveTest : public WindowTest, public testing::WithParamInterface<MoveCase> { };

// Drags a title to one half of another, looks for the drop line in the picture while the button is
// still down, then releases and checks the order of the columns.
TEST_P(ColumnMoveTest, DraggingATitleMovesTheColumn)
{
    const MoveCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenOn(kFourColumns));
    const ui::GridGeometry &geometry = Grid().Geometry();
    const QRect over = geometry.TitleRect(c.over);
    // Three pixels inside the title's edge, which puts the pointer clearly in the chosen half
    // whatever width the font gives the column.
    const QPoint target(c.rightHalf ? over.right() - 3 : over.left() + 3, over.center().y());
    // The line stands in the pixel just left of the column it precedes. For 4 there is no such
    // column, so the right end of the data is used.
    const int lineX
        = c.lineBefore < 4 ? geometry.ColumnLeft(c.lineBefore) - 1 : geometry.DataRight();
    // A strip one pixel wide below the titles, whose text would otherwise count as ink. It is
    // worked out before the drag, because the columns have other places after the release.
    const QRect data(lineX, geometry.TitleHeight() + 1, 1,
                     Viewport().height() - geometry.TitleHeight() - 1);
    const QColor ink = Grid().palette().color(QPalette::WindowText);
    // Without this check, text or a border that happened to cross the strip could pass for the
    // line later.
    EXPECT_EQ(apptest::CountPixels(GrabViewport(), data, ink), 0) << "no line before dragging";

    QTest::mousePress(&Viewport(), Qt::LeftButton, Qt::NoModifier, TitleCentre(c.from));
    QTest::mouseMove(&Viewport(), target);
    // The move turns the press into a drag, and the title stops looking pressed at that moment,
    // not at the release.
    EXPECT_EQ(Grid().PressedTitle(), -1) << "a dragged title is not a pressed one";
    // A lower limit and not the full height, so the check fixes where the line stands without
    // fixing how it is drawn.
    EXPECT_GE(apptest::CountPixels(GrabViewport(), data, ink), 10)
        << "the drop line stands at x " << lineX;
    QTest::mouseRelease(&Viewport(), Qt::LeftButton, Qt::NoModifier, target);

    EXPECT_EQ(ColumnOrder(Grid()), c.order);
    EXPECT_EQ(apptest::CountPixels(GrabViewport(), data, ink), 0) << "the line is gone";
    EXPECT_EQ(RecNo(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, ColumnMoveTest,
    testing::Values(MoveCase {"FirstBehindTheThird", 0, 2, true, 3, {1, 2, 0, 3}},
                    MoveCase {"LastToTheFront", 3, 0, false, 0, {3, 0, 1, 2}},
                    MoveCase {"SecondToTheEnd", 1, 3, true, 4, {0, 2, 3, 1}},
                    MoveCase {"ThirdBeforeTheSecond", 2, 1, false, 1, {0, 2, 1, 3}}),
    apptest::CaseName());

TEST_F(WindowTest, DraggingATitlePastTheEdgeScrollsSideways)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn("CREATE TABLE test (a TEXT(30), b TEXT(30), c TEXT(30), "
                                   "d TEXT(30), e TEXT(30));\n"
                                   "INSERT INTO test VALUES ('1', '2', '3', '4', '5');\n"));
    ASSERT_EQ(Grid().Geometry().LeftColumn(), 0);
    QTest::mousePress(&Viewport(), Qt::LeftButton, Qt::NoModifier, TitleCentre(0));
    // Five pixels beyond the right edge of the viewport, at the height of the titles, so the
    // pointer has left sideways and not downwards.
    const QPoint outside(Viewport().width() + 5, TitleCentre(0).y());
    QTest::mouseMove(&Viewport(), outside);
    // A single move past the edge scrolls by a single column, while the button is still held.
    EXPECT_EQ(Grid().Geometry().LeftColumn(), 1);
    QTest::mouseRelease(&Viewport(), Qt::LeftButton, Qt::NoModifier, outside);
    // Checks that the drag survived the scrolling and the column was dropped elsewhere, without
    // fixing its new place.
    EXPECT_NE(ColumnOrder(Grid()).front(), 0) << "the column went along";
}

// Sizing: the pointer starts near the right edge of column "b" and moves sideways.
struct ResizeCase {
    std::string name;
    int offset; // from the column's right edge
    // Functions of the width, since the column's width follows from the font and is known only
    // when the grid is open.
    std::function<int(int width)> dx; // how far the pointer moves
    std::function<int(int width)> result;
};

class ColumnResizeTest : public WindowTest, public testing::WithParamInterface<ResizeCase> { };

// Presses near the right edge of column "b", drags sideways and compares the widths of the whole
// row of columns, so a neighbour that gave up or gained space would fail the test.
TEST_P(ColumnResizeTest, DraggingNearTheRightEdgeSizesTheColumn)
{
    const ResizeCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenOn(kFourColumns));
    const ui::GridGeometry &geometry = Grid().Geometry();
    const std::vector<int> before = ColumnWidths(Grid());
    const int width = before[1];
    // The first pixel to the right of the column: the left edge plus the width. Offsets in the
    // cases count from here.
    const int edge = geometry.ColumnLeft(1) + width;
    const QPoint start(edge + c.offset, geometry.TitleHeight() / 2);
    // The end is relative to the start, so the width has to change by the distance moved and not
    // jump to the pointer. With a width of 40, pressing at -3 and moving by 20 ends 17 past the
    // edge, yet the result is 60.
    const QPoint end = start + QPoint(c.dx(width), 0);

    QTest::mousePress(&Viewport(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(&Viewport(), end);
    QTest::mouseRelease(&Viewport(), Qt::LeftButton, Qt::NoModifier, end);

    std::vector<int> expected = before;
    expected[1] = c.result(width);
    EXPECT_EQ(ColumnWidths(Grid()), expected);
    EXPECT_EQ(ColumnOrder(Grid()), std::vector<int>({0, 1, 2, 3})) << "sizing moves nothing";
}

// Two pixels is the least width a drag can give. With a width of 40, a move of -38 leaves 2, but a
// move of -39 would leave 1 and is ignored: the column keeps its 40 and is not clamped to 2.
INSTANTIATE_TEST_SUITE_P(
    Mouse, ColumnResizeTest,
    testing::Values(
        ResizeCase {"FromTheEdge", 0, [](int) { return 20; }, [](int w) { return w + 20; }},
        ResizeCase {"FromThreeLeft", -3, [](int) { return 20; }, [](int w) { return w + 20; }},
        ResizeCase {"FromFourRight", 4, [](int) { return 20; }, [](int w) { return w + 20; }},
        ResizeCase {"Narrower", 0, [](int) { return -10; }, [](int w) { return w - 10; }},
        ResizeCase {"DownToTwoPixels", 0, [](int w) { return 2 - w; }, [](int) { return 2; }},
        ResizeCase {"DownToOnePixelIsIgnored", 0, [](int w) { return 1 - w; },
                    [](int w) { return w; }},
        ResizeCase {"PastZeroIsIgnored", 0, [](int w) { return -w - 30; },
                    [](int w) { return w; }}),
    apptest::CaseName());

struct CursorCase {
    std::string name;
    bool indicator; // near the indicator column's right edge, else near that of column "b"
    int offset; // from that edge
    bool titleRow; // else the first data row
    bool sizing; // the column-sizing cursor shows
};

class SizingCursorTest : public WindowTest, public testing::WithParamInterface<CursorCase> { };

// Moves the pointer to a place with the opposite cursor first and then to the place under test, so
// that the grid has to change the cursor both to show it and to take it away.
TEST_P(SizingCursorTest, ShowsOnlyWhereAColumnCanBeSized)
{
    const CursorCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenOn(kFourColumns));
    const ui::GridGeometry &geometry = Grid().Geometry();
    const int edge = c.indicator ? geometry.IndicatorWidth()
                                 : geometry.ColumnLeft(1) + geometry.Columns()[1].width;
    // Half the title's height lies in the title row, where sizing is possible; the other choice is
    // the middle of the first data row, at the same x.
    const int y = c.titleRow ? geometry.TitleHeight() / 2 : CellCentre(0, 0).y();
    // Start from the other cursor, so that the move has to change it.
    const int sizingEdge = geometry.ColumnLeft(2) + geometry.Columns()[2].width;
    const QPoint other = c.sizing ? CellCentre(2, 1) : QPoint(sizingEdge, 2);
    QTest::mouseMove(&Viewport(), other);
    // Exactly one of the two places shows the sizing cursor. Without this check a cursor that does
    // not react at all could pass for half of the cases.
    ASSERT_EQ(Viewport().cursor().shape() == Qt::SplitHCursor, !c.sizing);
    QTest::mouseMove(&Viewport(), QPoint(edge + c.offset, y));
    EXPECT_EQ(Viewport().cursor().shape() == Qt::SplitHCursor, c.sizing)
        << "cursor shape " << Viewport().cursor().shape();
}

// The zone reaches from 3 pixels left of the edge to 4 right of it, both included; -4 and 5 are
// the first places outside. These are the same limits at which the sizing test still starts a
// drag.
INSTANTIATE_TEST_SUITE_P(Mouse, SizingCursorTest,
                         testing::Values(CursorCase {"FourLeft", false, -4, true, false},
                                         CursorCase {"ThreeLeft", false, -3, true, true},
                                         CursorCase {"OnTheEdge", false, 0, true, true},
                                         CursorCase {"FourRight", false, 4, true, true},
                                         CursorCase {"FiveRight", false, 5, true, false},
                                         CursorCase {"InADataRow", false, 0, false, false},
                                         CursorCase {"IndicatorEdge", true, 0, true, false},
                                         CursorCase {"LeftOfTheIndicatorEdge", true, -2, true,
                                                     false}),
                         apptest::CaseName());

TEST_F(WindowTest, IndicatorColumnCannotBeSized)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(kFourColumns));
    const std::vector<int> before = ColumnWidths(Grid());
    const int y = Grid().Geometry().TitleHeight() / 2;
    // One pixel inside the indicator column: a distance from the edge that would start sizing on a
    // data column.
    const QPoint start(Grid().Geometry().IndicatorWidth() - 1, y);
    const QPoint end(Grid().Geometry().IndicatorWidth() + 30, y);
    QTest::mousePress(&Viewport(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(&Viewport(), end);
    QTest::mouseRelease(&Viewport(), Qt::LeftButton, Qt::NoModifier, end);
    EXPECT_EQ(ColumnWidths(Grid()), before);
    EXPECT_EQ(ColumnOrder(Grid()), std::vector<int>({0, 1, 2, 3}));
    EXPECT_EQ(Grid().Geometry().ColumnLeft(0), Grid().Geometry().IndicatorWidth() + 1);
}

// --- Wheel ----------------------------------------------------------------------------------

struct WheelCase {
    std::string name;
    // 120 is one notch. A negative delta turns the wheel toward the user and moves to later
    // records.
    std::vector<int> deltas; // angle deltas of the wheel events, in eighths of a degree
    int expected; // the current record after them, starting from record 10
};

class WheelTest : public WindowTest, public testing::WithParamInterface<WheelCase> { };

// Sends the deltas as separate events to the same grid, so what an event leaves over can count in
// the next one.
TEST_P(WheelTest, MovesOneRecordPerNotch)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(kRows)));
    Grid().MoveTo(10);
    const QPointF point = CellCentre(0, 2);
    for (const int delta : GetParam().deltas) {
        // The first, empty QPoint is the pixel delta, so the grid has just the angle to go by. The
        // events are built by hand because the test needs parts of a notch.
        QWheelEvent event(point, Viewport().mapToGlobal(point), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&Viewport(), &event);
    }
    EXPECT_EQ(RecNo(), GetParam().expected);
}

// From record 10, -360 is three notches and gives 13. A lone -60 moves nothing, but it is not
// lost: a second -60 completes the notch and gives 11.
INSTANTIATE_TEST_SUITE_P(Mouse, WheelTest,
                         testing::Values(WheelCase {"TowardTheUser", {-120}, 11},
                                         WheelCase {"AwayFromTheUser", {120}, 9},
                                         WheelCase {"ThreeNotchesToward", {-360}, 13},
                                         WheelCase {"NotchByNotch", {-120, -120, 120}, 11},
                                         WheelCase {"HalfANotch", {-60}, 10},
                                         WheelCase {"TwoHalves", {-60, -60}, 11}),
                         apptest::CaseName());

// --- Vertical scroll bar --------------------------------------------------------------------

struct BarClickCase {
    std::string name;
    int start;
    QStyle::SubControl part;
    // Takes the top record and the number of visible rows as they were before the click, since the
    // click itself may scroll the grid.
    std::function<int(int top, int visible)> expected;
};

class ScrollBarClickTest : public WindowTest, public testing::WithParamInterface<BarClickCase> { };

TEST_P(ScrollBarClickTest, MovesTheCurrentRecord)
{
    const BarClickCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(kRows)));
    Grid().MoveTo(c.start);
    const int visible = Grid().VisibleRows();
    const int top = Grid().TopRecNo();
    ASSERT_EQ(top, std::max(1, c.start - visible + 1));
    QScrollBar &bar = *Grid().verticalScrollBar();
    ASSERT_TRUE(bar.isVisible());
    const QRect part = apptest::ScrollBarPart(bar, c.part);
    // A page area has no size when the thumb touches that end of the bar, and a click at its
    // centre would then hit something else.
    ASSERT_TRUE(part.isValid());
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, part.center());
    const int expected = c.expected(top, visible);
    EXPECT_EQ(RecNo(), expected);
    // The bar's value is a record number and not an offset of the top row, so it has to equal the
    // current record after each click.
    EXPECT_EQ(bar.value(), expected) << "the thumb follows the current record";
}

// The arrows count from the visible rows, the page areas from the current record. With 12 rows,
// the down arrow at 30 (top 19) gives 31, and the up arrow at 40 (top 29) gives 28, the record
// just above the top row. Clicking above the thumb at 40 also gives 28, but as 40 - 12.
INSTANTIATE_TEST_SUITE_P(
    ScrollBar, ScrollBarClickTest,
    testing::Values(BarClickCase {"DownArrow", 1, QStyle::SC_ScrollBarAddLine,
                                  [](int top, int visible) { return top + visible; }},
                    BarClickCase {"DownArrowFurtherDown", 30, QStyle::SC_ScrollBarAddLine,
                                  [](int top, int visible) { return top + visible; }},
                    BarClickCase {"UpArrow", 40, QStyle::SC_ScrollBarSubLine,
                                  [](int top, int) { return top - 1; }},
                    BarClickCase {"PageBelowTheThumb", 1, QStyle::SC_ScrollBarAddPage,
                                  [](int, int visible) { return 1 + visible; }},
                    BarClickCase {"PageAboveTheThumb", 40, QStyle::SC_ScrollBarSubPage,
                                  [](int, int visible) { return 40 - visible; }}),
    apptest::CaseName());

struct ThumbCase {
    std::string name;
    int start;
    int dy; // how far the thumb is dragged, in pixels
    // Record numbers start at 1, which leaves 0 free as a marker. How many records 60 pixels stand
    // for depends on the length of the bar, so that case cannot name its result.
    int expected; // the current record after release; 0: the number the thumb stands at
};

class ThumbDragTest : public WindowTest, public testing::WithParamInterface<ThumbCase> { };

// Drags the thumb and checks the grid twice: while the button is held the record must stay, and on
// release it must jump to where the thumb stands.
TEST_P(ThumbDragTest, MovesNothingUntilReleased)
{
    const ThumbCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(kRows)));
    Grid().MoveTo(c.start);
    QScrollBar &bar = *Grid().verticalScrollBar();
    // Looked up after the move to the starting record, because the thumb's place follows from it.
    const QPoint thumb = apptest::ScrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
    const QPoint to = thumb + QPoint(0, c.dy);
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, thumb);
    QTest::mouseMove(&bar, to);
    // The slider position follows the drag and is read before the release, so it does not depend
    // on what the release makes of it.
    const int position = bar.sliderPosition();
    // Without a thumb that really moved, the next check would hold for no reason.
    EXPECT_NE(position, c.start) << "the thumb moved";
    EXPECT_EQ(RecNo(), c.start) << "nothing moves while dragging";
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, to);
    const int expected = c.expected == 0 ? position : c.expected;
    EXPECT_EQ(RecNo(), expected);
    EXPECT_EQ(CurrentText(), QString::number(expected));
    EXPECT_EQ(bar.value(), expected);
}

// 1000 pixels are more than the bar is long, so the thumb stops at an end: record 1 at the top,
// 120 at the bottom. The last case leaves the 50 records fetched on opening, so the release has to
// fetch the rest.
INSTANTIATE_TEST_SUITE_P(ScrollBar, ThumbDragTest,
                         testing::Values(ThumbCase {"ToTheMiddle", 1, 60, 0},
                                         ThumbCase {"ToTheTop", 30, -1000, 1},
                                         ThumbCase {"ToTheBottom", 1, 1000, kRows}),
                         apptest::CaseName());

} // namespace
