// TForm: what it takes from its layout, the order of a showing, and placement. The offscreen
// screens are set in offscreen.json: the primary work area is 1000 x 700 at 100, 50, the
// second screen 800 x 600 at 1100, 0, and every window frame adds 2 pixels on each side.
#include "ModalProbe.h"
#include "qstring_printer.h"
#include "ui/Application.h"
#include "ui/Form.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Builds forms from a small layout, then shows, moves and rescales them and compares the outcome
// with worked numbers. The handler in OnShow runs inside show(), so the tests let it write to
// captured locals and read those right after the call. It has to be assigned before the showing it
// should observe, and a probe has to exist before a show() that may open a box. Size checks use
// the client area, while pos() is the corner of the frame around it.
ui::FormLayout Layout(QSize clientSize = QSize(785, 439))
{
    ui::FormLayout layout;
    layout.name = "Form1";
    layout.caption = "Form1";
    layout.clientSize = clientSize;
    return layout;
}

// topLevelWidgets() also returns hidden windows, so they are filtered out. Called from a show
// handler, this tells whether the form or another window is already on the screen.
QStringList VisibleWindows()
{
    QStringList titles;
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            titles << window->windowTitle();
    }
    return titles;
}

TEST(Form, TakesItsSettingsFromTheLayout)
{
    ui::TForm form(Layout());
    EXPECT_EQ(form.objectName(), "Form1");
    EXPECT_EQ(form.windowTitle(), "Form1");
    EXPECT_TRUE(form.isWindow());
    EXPECT_EQ(form.parentWidget(), nullptr);
    EXPECT_TRUE(form.isHidden()) << "created hidden";
    EXPECT_EQ(form.size(), QSize(785, 439)) << "the widget is the client area";

    // QFontInfo describes the font that was really matched, while QFont would only repeat the
    // family and size that were asked for.
    const QFontInfo font(form.font());
    EXPECT_EQ(font.pixelSize(), 16);
    EXPECT_EQ(font.family(), "Liberation Serif") << "the stand-in for Times New Roman";
    EXPECT_FALSE(font.bold());
    EXPECT_FALSE(font.italic());

    const QImage image = form.grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2),
              form.palette().color(QPalette::Button))
        << "the background is the button-face colour";

    const QList<QSize> sizes = form.windowIcon().availableSizes();
    for (const int side : {16, 32, 48, 256})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << "icon size " << side;
}

TEST(Form, ScalesALayoutStoredAtAnotherResolution)
{
    ui::FormLayout layout = Layout(QSize(785, 439));
    // Going from 192 to 96 pixels per inch halves everything: 785 x 439 gives 392.5 x 219.5, so
    // 393 x 220, and the font goes from 16 to 8.
    layout.pixelsPerInch = 192;
    ui::TForm form(layout);
    EXPECT_EQ(form.size(), QSize(393, 220)) << "halves are rounded away from zero";
    EXPECT_EQ(QFontInfo(form.font()).pixelSize(), 8);
}

// A new DPI scales every measure again from the DPI the form had: its client size, its
// children's edges and its font, which children inherit, and the fonts children set themselves.
TEST(Form, ScalesAgainWhenItsDpiChanges)
{
    ui::TForm form(Layout());
    ASSERT_EQ(form.Dpi(), 96);
    auto *inherits = new QWidget(&form);
    inherits->setGeometry(48, 56, 673, 329);
    auto *ownFont = new QWidget(&form);
    ownFont->setGeometry(0, 0, 11, 11);
    QFont font = ownFont->font();
    // A pixel size set on the child itself is no longer inherited, so a change of the form's font
    // does not reach it and ChangeDpi has to scale it separately.
    font.setPixelSize(10);
    ownFont->setFont(font);

    struct Step {
        int dpi;
        QSize client;
        QRect inherits;
        int formFont;
        QRect ownFont;
        int ownFontSize;
    };
    // The steps build on each other, so their order matters. At 144 the right edge 48 + 673 = 721
    // becomes 1081.5, rounded to 1082, and the left edge becomes 72, which leaves a width of 1010.
    // Back at 96 the edge is 1082 * 96 / 144 = 721.3, so 721, and the width is 673 again. At 120
    // the child's own font is 10 * 1.25 = 12.5, rounded to 13.
    const Step steps[] = {
        {144, QSize(1178, 659), QRect(72, 84, 1010, 494), 24, QRect(0, 0, 17, 17), 15},
        {96, QSize(785, 439), QRect(48, 56, 673, 329), 16, QRect(0, 0, 11, 11), 10},
        {120, QSize(981, 549), QRect(60, 70, 841, 411), 20, QRect(0, 0, 14, 14), 13},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.dpi);
        form.ChangeDpi(step.dpi);
        EXPECT_EQ(form.Dpi(), step.dpi);
        EXPECT_EQ(form.size(), step.client);
        EXPECT_EQ(inherits->geometry(), step.inherits);
        EXPECT_EQ(QFontInfo(form.font()).pixelSize(), step.formFont);
        EXPECT_EQ(QFontInfo(inherits->font()).pixelSize(), step.formFont);
        EXPECT_EQ(ownFont->geometry(), step.ownFont);
        EXPECT_EQ(QFontInfo(ownFont->font()).pixelSize(), step.ownFontSize);
    }
}

TEST(Form, FindsItsComponentsByNameAndClass)
{
    ui::TForm form(Layout());
    auto *grid = new QWidget(&form);
    grid->setObjectName("DBGrid1");
    auto *query = new QObject(&form);
    query->setObjectName("FDQuery1");
    EXPECT_EQ(form.Component<QWidget>("DBGrid1"), grid);
    EXPECT_EQ(form.Component<QObject>("FDQuery1"), query);
    // The name exists but belongs to a plain QObject, so a lookup has to match the class as well
    // as the name.
    EXPECT_EQ(form.Component<QWidget>("FDQuery1"), nullptr) << "not a widget";
    EXPECT_EQ(form.Component<QWidget>("DBGrid2"), nullptr);
}

TEST(Form, ShowHandlerRunsWhileNothingIsVisibleThenTheFormIsCentredAndShown)
{
    ui::TForm form(Layout());
    // Both locals start with values that the checks below reject, so the test also fails when the
    // handler is never called.
    bool visibleDuringHandler = true;
    QStringList windowsDuringHandler {"not run"};
    form.OnShow = [&](QObject *sender) {
        EXPECT_EQ(sender, &form);
        visibleDuringHandler = form.isVisible();
        windowsDuringHandler = VisibleWindows();
        // Centring comes after the handler, so it uses the size the handler leaves.
        form.resize(400, 300);
    };
    form.show();
    EXPECT_FALSE(visibleDuringHandler);
    EXPECT_EQ(windowsDuringHandler, QStringList());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(ui::OuterSize(&form), QSize(404, 304));
    // The frame makes 400 x 300 into 404 x 304, so the offsets are (1000 - 404) / 2 = 298 and (700
    // - 304) / 2 = 198. With the layout's own size the form would land at 205, 178 instead.
    EXPECT_EQ(form.pos(), QPoint(100 + 298, 50 + 198));
}

struct CentringCase {
    const char *name;
    QSize client;
    QPoint placedAt; // where the form lies before its first showing
    QPoint expected; // top-left of the frame after it
};

class CentringTest : public testing::TestWithParam<CentringCase> { };

// The offset is half the space left over, and never negative. A client area of 400 x 900 has a
// frame of 404 x 904: 596 / 2 = 298 puts it at x = 398, while the height exceeds 700 and so y
// stays at the top, 50. Where the form lies before show() decides the screen, so the case placed
// at 1200, 100 is centred on the second one.
TEST_P(CentringTest, CentresOnTheWorkAreaOfItsScreen)
{
    ui::TForm form(Layout(GetParam().client));
    form.move(GetParam().placedAt);
    form.show();
    EXPECT_EQ(form.pos(), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sizes, CentringTest,
    testing::Values(
        // Outer 789 x 443: the halves 105.5 and 128.5 are rounded down.
        CentringCase{"OddDifferences", {785, 439}, {0, 0}, {205, 178}},
        CentringCase{"EvenDifferences", {786, 440}, {0, 0}, {205, 178}},
        CentringCase{"ExactFit", {996, 696}, {0, 0}, {100, 50}},
        CentringCase{"TallerThanTheArea", {400, 900}, {0, 0}, {398, 50}},
        CentringCase{"LargerThanTheArea", {1200, 900}, {0, 0}, {100, 50}},
        CentringCase{"OnTheSecondScreen", {400, 300}, {1200, 100}, {1100 + 198, 148}}),
    [](const auto &p) { return std::string(p.param.name); });
// clang-format on

TEST(Form, CentresOnlyAtTheFirstShowing)
{
    ui::TForm form(Layout());
    int shows = 0;
    form.OnShow = [&](QObject *) { ++shows; };
    form.show();
    // This differs from the centred position 205, 178, so a second centring would show up in the
    // final check.
    form.move(150, 60);
    form.hide();
    form.show();
    EXPECT_EQ(shows, 2) << "every showing runs the handler";
    EXPECT_EQ(form.pos(), QPoint(150, 60));
}

TEST(Form, MinimisingAndRestoringIsNoNewShowing)
{
    ui::TForm form(Layout());
    int shows = 0;
    form.OnShow = [&](QObject *) { ++shows; };
    form.show();
    // The window state changes while the form stays shown, so neither this nor maximising may run
    // the handler a second time.
    form.showMinimized();
    EXPECT_TRUE(form.isMinimized());
    form.showNormal();
    EXPECT_FALSE(form.isMinimized());
    form.showMaximized();
    form.showNormal();
    EXPECT_EQ(shows, 1);
}

TEST(Form, StartsInTheWindowStateItWasGiven)
{
    for (const Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized}) {
        ui::TForm form(Layout());
        int shows = 0;
        form.OnShow = [&](QObject *) { ++shows; };
        // The state is set before show(), so the first showing already happens minimised or
        // maximised and still has to count as exactly one.
        form.setWindowState(state);
        form.show();
        EXPECT_EQ(shows, 1) << "a start in state " << state << " is a showing";
        EXPECT_EQ(form.windowState(), state);
        EXPECT_TRUE(form.isVisible());
    }
}

TEST(Form, ResizingLeavesTheChildrenWhereTheyAre)
{
    ui::TForm form(Layout());
    auto *grid = new QWidget(&form);
    const QRect bounds(48, 56, 673, 329);
    grid->setGeometry(bounds);
    form.show();
    // The form becomes smaller than the child's right edge at 721, so any layout or anchoring that
    // followed the form's size would have to change the child's geometry here.
    form.resize(300, 200);
    EXPECT_EQ(grid->geometry(), bounds);
    form.showMaximized();
    EXPECT_EQ(grid->geometry(), bounds);
    form.resize(1000, 1000);
    EXPECT_EQ(grid->geometry(), bounds);
}

TEST(Form, AnExceptionFromTheShowHandlerIsReportedAndTheFormStillAppears)
{
    ui::TForm form(Layout());
    form.OnShow = [](QObject *) { throw std::runtime_error("No connection"); };
    // The error box opens inside show(), which cannot return until the box is dismissed, so the
    // probe has to be watching by then. The box is reported before the form is visible, hence the
    // empty list of other windows.
    ModalProbe probe(ModalProbe::Dismiss::Enter);
    form.show();
    ASSERT_EQ(probe.Seen().size(), 1u);
    EXPECT_EQ(probe.Seen().front().text, "No connection.");
    EXPECT_EQ(probe.Seen().front().otherVisibleWindows, QStringList());
    EXPECT_TRUE(form.isVisible());
}

// Run with QT_SCALE_FACTOR=1.5 by its own CTest entry, which sets TV_TEST_AT_150_PERCENT: the
// form scales its stored measures to 144 pixels per inch itself, and Qt adds no factor of its
// own on top.
TEST(ScaledForm, ScalesItsStoredMeasuresToOneAndAHalf)
{
    if (!qEnvironmentVariableIsSet("TV_TEST_AT_150_PERCENT"))
        GTEST_SKIP() << "runs at 150 % in a process of its own";
    ui::TForm form(Layout());
    form.show();
    EXPECT_EQ(form.size(), QSize(1178, 659)) << "785 x 439, each rounded half away from zero";
    // A pixmap's size counts device pixels, so an extra factor of 1.5 from Qt would make the
    // picture about 1767 wide although the form's own size still read 1178.
    EXPECT_EQ(form.grab().size(), QSize(1178, 659)) << "one pixel of the picture per pixel";
    EXPECT_EQ(QFontInfo(form.font()).pixelSize(), 24);
}

} // namespace
