// The grid's keys: which record each makes current, and the keys that do nothing at all.
#include "app_fixture.h"

#include "ModalProbe.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include <functional>

namespace {

using apptest::PrintTo;
using apptest::WindowTest;

// More records than one fetch block holds, so that End still has records to fetch: the record
// count is expected to reach 120 there and to stay as it was for the other keys. The SQL check at
// the end of the test spells the same number as text and has to change with this one.
constexpr int kRows = 120;
// Record numbers start at 1, so -1 cannot be mistaken for a record to start from.
constexpr int kLast = -1; // start at the last record

// The expected record is a function because the number of visible rows is known only once the
// window is up. Cases that do not depend on it ignore the argument.
struct KeyCase {
    std::string name;
    int start; // the current record before the key, or kLast
    int key;
    Qt::KeyboardModifiers modifiers;
    // The current record after the key, given the number of fully visible rows.
    std::function<int(int visible)> expected;
};

class KeyTest : public WindowTest, public testing::WithParamInterface<KeyCase> { };

// Puts the grid on the starting record, notes what must stay the same, sends one key, then checks
// the new record and the lack of side effects: no dialog, no editor, no lost focus, no changed
// table.
TEST_P(KeyTest, MovesTheCurrentRecord)
{
    const KeyCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(kRows)));
    const int visible = Grid().VisibleRows();
    // With two visible rows, Ctrl+Down from record 1 would land on record 2, just as Down does,
    // and the cases could not tell the keys apart.
    ASSERT_GT(visible, 2);
    if (c.start == kLast)
        Grid().GoLast();
    else
        Grid().MoveTo(c.start);
    const int start = RecNo();
    ASSERT_EQ(start, c.start == kLast ? kRows : c.start);
    // Moving down from the top keeps the current record in the bottom row.
    if (c.start != kLast) {
        // With 12 visible rows, start 30 gives top record 19, and start 5 gives max(1, -6) = 1.
        // The Ctrl+Up and Ctrl+Page Up cases rest on this, since they expect the record in the top
        // row.
        ASSERT_EQ(Grid().TopRecNo(), std::max(1, start - visible + 1));
    }
    // Both counts are taken after the move to the start and before the key, so that any difference
    // later is the key's doing.
    const int fetched = RecordCount();
    const int children = static_cast<int>(Grid().findChildren<QWidget *>().size());

    // The probe has to exist before the key is sent: a modal dialog runs its own event loop, and
    // the test would otherwise hang inside Key().
    ModalProbe probe(ModalProbe::Dismiss::Escape);
    Key(c.key, c.modifiers);

    const int expected = c.expected(visible);
    EXPECT_EQ(RecNo(), expected);
    // Record n of the numbered rows holds the text n, so this catches a record number that moved
    // without its data.
    EXPECT_EQ(CurrentText(), QString::number(expected)) << "the record is the one wanted";
    EXPECT_TRUE(probe.Seen().empty()) << "no dialog";
    EXPECT_EQ(QApplication::focusWidget(), &Grid());
    EXPECT_EQ(static_cast<int>(Grid().findChildren<QWidget *>().size()), children)
        << "no cell editor";
    EXPECT_TRUE(Grid().findChildren<QLineEdit *>().isEmpty());
    // Every move here stays within the first block, except to the last record.
    EXPECT_EQ(RecordCount(), c.key == Qt::Key_End ? kRows : fetched)
        << "fetched what it needed and added no record";
    // Asks the database and not the grid, so that a record inserted or deleted by a key such as
    // Insert or Delete would show here.
    EXPECT_EQ(apptest::Rows(m_db, "SELECT count(*) FROM test"), QStringList {"120"});
}

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

// With 12 visible rows, Page Down goes from 1 to 13 and Page Up from 40 to 28, while Ctrl+Down
// goes from 1 to 12, the bottom row. Pages move by the number of rows; Ctrl moves to the edge of
// what is visible. Shift changes none of the results.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    testing::Values(
        KeyCase {"Up", 5, Qt::Key_Up, kNone, [](int) { return 4; }},
        KeyCase {"Left", 5, Qt::Key_Left, kNone, [](int) { return 4; }},
        KeyCase {"UpAtFirst", 1, Qt::Key_Up, kNone, [](int) { return 1; }},
        KeyCase {"Down", 5, Qt::Key_Down, kNone, [](int) { return 6; }},
        KeyCase {"Right", 5, Qt::Key_Right, kNone, [](int) { return 6; }},
        KeyCase {"DownAtLast", kLast, Qt::Key_Down, kNone, [](int) { return kRows; }},
        KeyCase {"RightAtLast", kLast, Qt::Key_Right, kNone, [](int) { return kRows; }},
        KeyCase {"PageDown", 1, Qt::Key_PageDown, kNone, [](int v) { return 1 + v; }},
        KeyCase {"PageUp", 40, Qt::Key_PageUp, kNone, [](int v) { return 40 - v; }},
        KeyCase {"PageUpNearTheTop", 2, Qt::Key_PageUp, kNone, [](int) { return 1; }},
        KeyCase {"PageDownNearTheEnd", kLast, Qt::Key_PageDown, kNone, [](int) { return kRows; }},
        KeyCase {"Home", 40, Qt::Key_Home, kNone, [](int) { return 1; }},
        KeyCase {"CtrlHome", 40, Qt::Key_Home, kCtrl, [](int) { return 1; }},
        KeyCase {"End", 1, Qt::Key_End, kNone, [](int) { return kRows; }},
        KeyCase {"CtrlEnd", 1, Qt::Key_End, kCtrl, [](int) { return kRows; }},
        KeyCase {"CtrlUp", 30, Qt::Key_Up, kCtrl, [](int v) { return 30 - v + 1; }},
        KeyCase {"CtrlPageUp", 30, Qt::Key_PageUp, kCtrl, [](int v) { return 30 - v + 1; }},
        KeyCase {"CtrlDown", 1, Qt::Key_Down, kCtrl, [](int v) { return v; }},
        KeyCase {"CtrlPageDown", 1, Qt::Key_PageDown, kCtrl, [](int v) { return v; }},
        KeyCase {"CtrlDownInTheBottomRow", 30, Qt::Key_Down, kCtrl, [](int) { return 30; }},
        KeyCase {"CtrlLeft", 5, Qt::Key_Left, kCtrl, [](int) { return 5; }},
        KeyCase {"CtrlRight", 5, Qt::Key_Right, kCtrl, [](int) { return 5; }},
        KeyCase {"ShiftUp", 5, Qt::Key_Up, kShift, [](int) { return 4; }},
        KeyCase {"ShiftDown", 5, Qt::Key_Down, kShift, [](int) { return 6; }},
        KeyCase {"ShiftPageDown", 1, Qt::Key_PageDown, kShift, [](int v) { return 1 + v; }},
        KeyCase {"ShiftHome", 40, Qt::Key_Home, kShift, [](int) { return 1; }},
        KeyCase {"ShiftEnd", 1, Qt::Key_End, kShift, [](int) { return kRows; }},
        KeyCase {"ShiftCtrlDown", 1, Qt::Key_Down, kShift | kCtrl, [](int v) { return v; }},
        KeyCase {"Escape", 5, Qt::Key_Escape, kNone, [](int) { return 5; }},
        KeyCase {"Return", 5, Qt::Key_Return, kNone, [](int) { return 5; }},
        KeyCase {"Enter", 5, Qt::Key_Enter, kNone, [](int) { return 5; }},
        KeyCase {"F2", 5, Qt::Key_F2, kNone, [](int) { return 5; }},
        KeyCase {"Insert", 5, Qt::Key_Insert, kNone, [](int) { return 5; }},
        KeyCase {"Delete", 5, Qt::Key_Delete, kNone, [](int) { return 5; }},
        KeyCase {"Letter", 5, Qt::Key_R, kNone, [](int) { return 5; }},
        KeyCase {"Digit", 5, Qt::Key_9, kNone, [](int) { return 5; }},
        KeyCase {"Space", 5, Qt::Key_Space, kNone, [](int) { return 5; }},
        KeyCase {"Backspace", 5, Qt::Key_Backspace, kNone, [](int) { return 5; }}),
    apptest::CaseName());

TEST_F(WindowTest, TabAndShiftTabLeaveTheFocusOnTheGrid)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(10)));
    Grid().MoveTo(3);
    for (const auto modifiers : {kNone, kShift}) {
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab, so the key
        // code has to change along with the modifier.
        Key(modifiers == kShift ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
        EXPECT_EQ(QApplication::focusWidget(), &Grid());
        EXPECT_EQ(RecNo(), 3);
    }
}

TEST_F(WindowTest, CtrlRightBringsTheFirstColumnBack)
{
    // Five columns of 30 characters are wider than the grid.
    ASSERT_NO_FATAL_FAILURE(OpenOn("CREATE TABLE test (a TEXT(30), b TEXT(30), c TEXT(30), "
                                   "d TEXT(30), e TEXT(30));\n"
                                   "INSERT INTO test VALUES ('1', '2', '3', '4', '5');\n"
                                   "INSERT INTO test VALUES ('6', '7', '8', '9', '10');\n"));
    // The bar shows only if the columns really are too wide; without it the clicks on its arrow
    // below would have nothing to scroll.
    QScrollBar &bar = *Grid().horizontalScrollBar();
    ASSERT_TRUE(bar.isVisible());
    // Leaves the first record, so that a key which also went back to record 1 would be noticed.
    Key(Qt::Key_Down);
    ASSERT_EQ(RecNo(), 2);

    Key(Qt::Key_Right, kCtrl);
    EXPECT_EQ(Grid().Geometry().LeftColumn(), 0) << "nothing to bring back";
    EXPECT_EQ(RecNo(), 2);

    // The arrow of the horizontal bar scrolls by whole columns.
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier,
                      apptest::ScrollBarPart(bar, QStyle::SC_ScrollBarAddLine).center());
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier,
                      apptest::ScrollBarPart(bar, QStyle::SC_ScrollBarAddLine).center());
    ASSERT_EQ(Grid().Geometry().LeftColumn(), 2);
    // Column 2 now stands where column 0 stood before scrolling, one pixel past the indicator
    // column.
    EXPECT_EQ(Grid().Geometry().ColumnLeft(2), Grid().Geometry().IndicatorWidth() + 1);

    // Pressed while two columns are scrolled out, since at column 0 a leftward scroll would have
    // no room to show itself.
    Key(Qt::Key_Left, kCtrl);
    EXPECT_EQ(Grid().Geometry().LeftColumn(), 2) << "Ctrl+Left does nothing";
    EXPECT_EQ(RecNo(), 2);

    Key(Qt::Key_Right, kCtrl);
    EXPECT_EQ(Grid().Geometry().LeftColumn(), 0);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(RecNo(), 2) << "and nothing else";
}

} // namespace
