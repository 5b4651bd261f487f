// The main window as its stored layout makes it: settings, components and their binding, and
// a grid that keeps its place whatever happens to the window.
#include "app_fixture.h"

#include "ui/Scaling.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <vector>

namespace {

using apptest::PrintTo;
using apptest::WindowTest;

TEST(MainWindow, IsCreatedHiddenWithItsStoredSettings)
{
    // The form is built but not shown, so what follows is the state left by construction alone.
    TForm1 form;
    EXPECT_EQ(form.objectName(), "Form1");
    EXPECT_EQ(form.windowTitle(), "Form1");
    EXPECT_TRUE(form.isWindow());
    EXPECT_TRUE(form.isHidden());
    EXPECT_EQ(form.size(), QSize(785, 439)) << "the client area";

    // The casts give the braced list a single element type; the form and grid pointers differ in
    // type and would not deduce one.
    for (const QWidget *widget :
         {static_cast<const QWidget *>(&form), static_cast<const QWidget *>(form.DBGrid1)}) {
        const QFontInfo font(widget->font());
        const std::string name = widget->objectName().toStdString();
        // QFont keeps the family that was asked for, while QFontInfo reports the one the system
        // really uses. The test therefore needs a system that answers Times New Roman with
        // Liberation Serif.
        EXPECT_EQ(widget->font().family(), "Times New Roman") << name;
        EXPECT_EQ(font.family(), "Liberation Serif") << name;
        EXPECT_EQ(font.pixelSize(), 16) << name;
        EXPECT_FALSE(font.bold());
        EXPECT_FALSE(font.italic());
    }
    const QFontInfo title(form.DBGrid1->TitleFont());
    EXPECT_EQ(title.family(), "Liberation Serif");
    EXPECT_EQ(title.pixelSize(), 16);

    EXPECT_EQ(form.DBGrid1->geometry(), QRect(48, 56, 673, 329));
}

TEST(MainWindow, OwnsItsFourComponentsBoundIntoAChain)
{
    TForm1 form;
    ASSERT_NE(form.DBGrid1, nullptr);
    ASSERT_NE(form.DataSource1, nullptr);
    ASSERT_NE(form.FDQuery1, nullptr);
    ASSERT_NE(form.FDConnection1, nullptr);
    EXPECT_EQ(form.Component<ui::TDBGrid>("DBGrid1"), form.DBGrid1);
    EXPECT_EQ(form.Component<ui::TDataSource>("DataSource1"), form.DataSource1);
    EXPECT_EQ(form.Component<data::TFDQuery>("FDQuery1"), form.FDQuery1);
    EXPECT_EQ(form.Component<data::TFDConnection>("FDConnection1"), form.FDConnection1);
    // The form as QObject parent deletes these components when it is destroyed, so no other code
    // may delete them as well.
    for (const QObject *component : std::initializer_list<const QObject *> {
             form.DBGrid1, form.DataSource1, form.FDQuery1, form.FDConnection1})
        EXPECT_EQ(component->parent(), &form) << component->objectName().toStdString();

    EXPECT_EQ(form.DBGrid1->DataSource(), form.DataSource1);
    EXPECT_EQ(form.DataSource1->DataSet(), form.FDQuery1);
    EXPECT_EQ(form.FDQuery1->Connection, form.FDConnection1);

    // The comparison is exact, including the blank that ends the first line.
    EXPECT_EQ(form.FDQuery1->SQL, QStringList({"select * ", "from test"}));
    EXPECT_FALSE(form.FDQuery1->Active()) << "closed when created";
    EXPECT_TRUE(form.FDConnection1->Params.isEmpty()) << "no parameters before connecting";
    EXPECT_FALSE(form.FDConnection1->Connected());
    EXPECT_TRUE(form.FDConnection1->LoginPrompt);

    // Compared for equality, not bit by bit, so an option too many fails just like one that is
    // missing.
    const unsigned set = ui::dgTitles | ui::dgIndicator | ui::dgColumnResize | ui::dgColLines
        | ui::dgRowLines | ui::dgTabs | ui::dgRowSelect | ui::dgConfirmDelete | ui::dgCancelOnExit
        | ui::dgTitleClick | ui::dgTitleHotTrack;
    EXPECT_EQ(form.DBGrid1->Options, set) << "no editing, editor, selection or multi-select";
    EXPECT_FALSE(form.DBGrid1->ReadOnly);
}

TEST_F(WindowTest, GridIsTheOnlyControlThatTakesTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
    EXPECT_TRUE(Grid().focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(Grid().focusPolicy() & Qt::ClickFocus);
    QStringList focusable;
    for (const QWidget *widget : m_form->findChildren<QWidget *>()) {
        // A widget whose focus proxy is the grid passes the focus on to it, so it does not count
        // as a second stop. Names are collected in place of a count, so that a failure tells which
        // widget takes the focus.
        if (widget->focusPolicy() != Qt::NoFocus && widget->focusProxy() != &Grid())
            focusable << widget->objectName() + "/" + widget->metaObject()->className();
    }
    EXPECT_EQ(focusable, QStringList({"DBGrid1/ui::TDBGrid"}));
    EXPECT_EQ(QApplication::focusWidget(), &Grid());
}

// The window is shown without opening the query, unlike the tests that go through OpenOn.
TEST_F(WindowTest, BeforeTheQueryOpensTheGridShowsNoRows)
{
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
    const QImage image = GrabViewport();
    // An indicator cell is filled with the button colour, so a single such pixel where the first
    // row's cell would be means that a row was drawn.
    const QColor button = Grid().palette().color(QPalette::Button);
    EXPECT_EQ(apptest::CountPixels(image, Grid().Geometry().IndicatorRect(0), button), 0)
        << "no indicator cell, so no row";
    EXPECT_FALSE(Grid().verticalScrollBar()->isVisible());
}

struct ResizeCase {
    std::string name;
    // A function and not a size, because maximising is a change of window state whose final size
    // depends on the screen.
    std::function<void(QWidget &)> change;
};

class GridPlaceTest : public WindowTest, public testing::WithParamInterface<ResizeCase> { };

TEST_P(GridPlaceTest, KeepsItsPlaceAndSize)
{
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
    const QSize before = m_form->size();
    GetParam().change(*m_form);
    // Lets resize events that arrive late be handled, so that a grid which follows the window has
    // time to do so before it is measured.
    QTest::qWait(20);
    // Guards against an empty success: the grid would keep its place trivially if the window had
    // refused the change.
    ASSERT_NE(m_form->size(), before) << "the window did change";
    EXPECT_EQ(Grid().geometry(), QRect(48, 56, 673, 329));
}

// At 400 x 300 the window is smaller than the grid's right and bottom edges, 721 and 385, so the
// grid is cut off and yet not shrunk.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, GridPlaceTest,
    testing::Values(ResizeCase {"Smaller", [](QWidget &w) { w.resize(400, 300); }},
                    ResizeCase {"Larger", [](QWidget &w) { w.resize(790, 560); }},
                    ResizeCase {"Maximised",
                                [](QWidget &w) {
                                    // Maximising may take effect only after the window system
                                    // answers, so the new state is waited for.
                                    w.showMaximized();
                                    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isMaximized(); }));
                                }}),
    apptest::CaseName());

// At 150 %, asked for in either of the two ways a desktop asks: QT_SCALE_FACTOR=1.5, or the X
// resource Xft.dpi: 144 on an X server. CTest runs it both ways, each in a process of its own
// that sets TV_TEST_AT_150_PERCENT (see CMakeLists.txt). Every stored measure is scaled by
// 144 / 96 and rounded, halves away from zero; a control's edges are scaled, and its size
// follows from them.
TEST(ScaledWindow, KeepsItsLayoutAtOneAndAHalf)
{
    if (!qEnvironmentVariableIsSet("TV_TEST_AT_150_PERCENT"))
        GTEST_SKIP() << "runs at 150 % in a process of its own";
    TForm1 form;
    // Has to come before show(), so that no handler runs on showing and the stored layout alone is
    // measured.
    form.OnShow = nullptr;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // A ratio of 1 also makes a pixel of the grabbed picture equal to a unit of widget geometry,
    // which the comparison of rectangles at the end relies on.
    EXPECT_EQ(form.devicePixelRatioF(), 1.0) << "the program scales, not Qt";
    EXPECT_EQ(form.size(), QSize(1178, 659)) << "785 x 439 scaled";
    EXPECT_EQ(form.DBGrid1->geometry(), QRect(72, 84, 1010, 494))
        << "edges 48, 56, 721, 385 scaled to 72, 84, 1082, 578";
    // The viewport is asked separately, because the cells are drawn in its font and it could have
    // kept the old size.
    for (const QFont &font : {form.font(), form.DBGrid1->font(), form.DBGrid1->viewport()->font(),
                              form.DBGrid1->TitleFont()})
        EXPECT_EQ(QFontInfo(font).pixelSize(), 24) << "height -16 scaled to -24";
    // 11 * 144 / 96 = 16.5, which rounds away from zero to 17.
    EXPECT_EQ(form.DBGrid1->Geometry().TitleIndicatorRect().width(), 17) << "11 scaled";

    const QImage image = form.grab().toImage();
    EXPECT_EQ(image.size(), QSize(1178, 659));
    // Where the grid shows in the window's picture: whatever differs from the window's colour.
    const QColor background = form.palette().color(QPalette::Button);
    // Starts as a null rectangle, which adds nothing to a union. Each differing pixel then
    // stretches it, so it ends as the bounding box of what was drawn; pixels inside the grid that
    // match the background do no harm.
    QRect grid;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!apptest::SameColour(image.pixelColor(x, y), background))
                grid |= QRect(x, y, 1, 1);
        }
    }
    EXPECT_EQ(grid, QRect(72, 84, 1010, 494)) << "not a pixel less";
}

// Run on two screens, at 96 and at 144 pixels per inch, in a process of its own that sets
// TV_TEST_MIXED_DPI_SCREENS (see CMakeLists.txt). Moved to the other screen, the window scales
// every measure again, from the DPI it had to the new one.
class MixedDpiScreens : public WindowTest { };

TEST_F(MixedDpiScreens, WindowScalesAgainOnAScreenOfAnotherDpi)
{
    if (!qEnvironmentVariableIsSet("TV_TEST_MIXED_DPI_SCREENS"))
        GTEST_SKIP() << "runs on screens of two DPIs in a process of its own";
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(30)));
    // The widths below are measured at this DPI and scaled from 96 later, so the window has to
    // start on the 96 DPI screen.
    ASSERT_EQ(m_form->Dpi(), 96);
    std::vector<int> widths;
    for (const ui::GridColumn &column : Grid().Geometry().Columns())
        widths.push_back(column.width);

    struct Step {
        const char *name;
        QPoint to;
        int dpi;
        QSize client;
        QRect grid;
        int font; // pixel size of the grid's fonts
        int indicator;
    };
    const Step steps[] = {
        {"to 144", QPoint(1100, 50), 144, QSize(1178, 659), QRect(72, 84, 1010, 494), 24, 17},
        {"back to 96", QPoint(50, 50), 96, QSize(785, 439), QRect(48, 56, 673, 329), 16, 11},
    };
    // The steps build on each other: the second starts from the window as the first left it and so
    // checks the way back.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        m_form->move(step.to);
        // The change of DPI follows the move with some delay, and measuring earlier would still
        // find the old layout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->Dpi() == step.dpi; }));
        EXPECT_EQ(m_form->size(), step.client);
        EXPECT_EQ(Grid().geometry(), step.grid);
        EXPECT_EQ(QFontInfo(Grid().font()).pixelSize(), step.font);
        EXPECT_EQ(QFontInfo(Viewport().font()).pixelSize(), step.font) << "the cells' font";
        EXPECT_EQ(QFontInfo(Grid().TitleFont()).pixelSize(), step.font);
        EXPECT_EQ(Grid().Geometry().IndicatorWidth(), step.indicator);
        // The padding of 4 is scaled too: at 144 DPI a row is the font's height plus 6, at 96 the
        // font's height plus 4.
        EXPECT_EQ(Grid().Geometry().RowHeight(),
                  QFontMetrics(Grid().font()).height() + ui::ScaleMeasure(4, step.dpi, 96));
        // Both steps scale from the original widths, so the way back must not drift by rounding. A
        // column 35 wide would become 53 (from 52.5) and then 35 again (from 35.33).
        for (size_t c = 0; c < widths.size(); ++c)
            EXPECT_EQ(Grid().Geometry().Columns()[c].width,
                      ui::ScaleMeasure(widths[c], step.dpi, 96))
                << "column " << c;
    }
}

} // namespace
