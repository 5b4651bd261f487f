// What the grid paints: for the current record the indicator triangle always and the highlight
// only while the grid has the focus in the active window; for the titles a plain, a hot and a
// pressed look.
#include "app_fixture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

namespace {

using apptest::CountPixels;
using apptest::PrintTo;
using apptest::WindowTest;

enum class State { ActiveWithFocus, ActiveWithoutFocus, Inactive, ActiveAgain };

struct PaintCase {
    std::string name;
    State state;
    bool highlighted;
};

class CurrentRowPaintTest : public WindowTest, public testing::WithParamInterface<PaintCase> {
protected:
    void Activate(QWidget &window)
    {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget m_other; // another window of the program, to take the activation away
};

TEST_P(CurrentRowPaintTest, MarksTheCurrentRecord)
{
    const PaintCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(10)));
    Grid().MoveTo(3);
    ASSERT_EQ(Grid().TopRecNo(), 1);
    const int currentRow = 2;

    switch (c.state) {
    case State::ActiveWithFocus:
        break;
    case State::ActiveWithoutFocus:
        Grid().clearFocus();
        ASSERT_TRUE(m_form->isActiveWindow());
        break;
    case State::Inactive:
    case State::ActiveAgain:
        m_other.setWindowTitle("Another window");
        m_other.resize(200, 100);
        m_other.show();
        ASSERT_NO_FATAL_FAILURE(Activate(m_other));
        ASSERT_FALSE(m_form->isActiveWindow());
        if (c.state == State::ActiveAgain) {
            ASSERT_NO_FATAL_FAILURE(Activate(*m_form));
            ASSERT_TRUE(Grid().hasFocus()) << "the grid gets the focus back";
        }
        break;
    }

    const QImage image = GrabViewport();
    const QPalette &palette = Grid().palette();
    const QColor base = palette.color(QPalette::Base);
    const QColor highlight = palette.color(QPalette::Highlight);
    ASSERT_FALSE(apptest::SameColour(base, highlight));
    const ui::GridGeometry &geometry = Grid().Geometry();
    for (int row = 0; row < 5; ++row) {
        const bool current = row == currentRow;
        // The triangle is black, in the current row's indicator cell only.
        const int black = CountPixels(image, geometry.IndicatorRect(row), Qt::black);
        if (current) {
            EXPECT_GE(black, 10) << "the triangle in row " << row;
        } else {
            EXPECT_EQ(black, 0) << "no triangle in row " << row;
        }
        // A point of the last column's cell that no text reaches.
        const QRect cell = geometry.CellRect(1, row);
        const QColor colour = image.pixelColor(cell.right() - 2, cell.center().y());
        const QColor expected = current && c.highlighted ? highlight : base;
        EXPECT_TRUE(apptest::SameColour(colour, expected))
            << "row " << row << " is " << colour.name().toStdString() << ", not "
            << expected.name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Painting, CurrentRowPaintTest,
    testing::Values(PaintCase {"ActiveWithFocus", State::ActiveWithFocus, true},
                    PaintCase {"ActiveWithoutFocus", State::ActiveWithoutFocus, false},
                    PaintCase {"Inactive", State::Inactive, false},
                    PaintCase {"ActiveAgain", State::ActiveAgain, true}),
    apptest::CaseName());

// Under the default style each of the three looks of a title cell is a picture of its own,
// and only the cell in that state takes it.
TEST_F(WindowTest, TitleCellsLookPlainHotAndPressedDifferently)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(3)));
    const ui::GridGeometry &geometry = Grid().Geometry();
    auto titles = [&] {
        const QImage image = GrabViewport();
        return std::pair {image.copy(geometry.TitleRect(0)), image.copy(geometry.TitleRect(1))};
    };
    const auto plain = titles();
    Grid().SetHotTitle(0);
    const auto hot = titles();
    Grid().SetPressedTitle(0);
    const auto pressed = titles();

    EXPECT_NE(plain.first, hot.first) << "the hot look";
    EXPECT_NE(plain.first, pressed.first) << "the pressed look";
    EXPECT_NE(hot.first, pressed.first) << "pressed and hot alike";
    EXPECT_EQ(plain.second, hot.second) << "another title changed with the hot one";
    EXPECT_EQ(plain.second, pressed.second) << "another title changed with the pressed one";
}

} // namespace

// A cell's text begins its inset in from the cell's left side and may run up to the cell's
// right edge: a column as wide as its title, or a text as long as its column's declared length,
// shows it whole. Whole means as it is painted in the same column made wider.
struct WholeTextCase {
    std::string name;
    std::string column; // the one column of table test, whose title is its name
    bool title; // the title cell, or else a data cell
};

class WholeTextTest : public WindowTest, public testing::WithParamInterface<WholeTextCase> { };

TEST_P(WholeTextTest, ShowsTheWholeText)
{
    const WholeTextCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenOn("CREATE TABLE test (" + c.column
                                   + ");\nINSERT INTO test VALUES ('00000'), ('00000');\n"));
    ui::GridGeometry &geometry = Grid().Geometry();
    const QFontMetrics metrics(c.title ? Grid().TitleFont() : Grid().font());
    const QString text = c.title ? Query().Fields()[0].FieldName : Text(2);
    ASSERT_EQ(geometry.Columns()[0].width, metrics.horizontalAdvance(text) + 4)
        << "the column is as wide as its text";
    // The second row is not the current one, so it is painted plain. The cell's last column
    // and bottom rows are left out: a header cell's frame shades them.
    const QRect cell
        = (c.title ? geometry.TitleRect(0) : geometry.CellRect(0, 1)).adjusted(0, 0, -1, -2);
    const QImage narrow = GrabViewport().copy(cell);
    geometry.Columns()[0].width += 40;
    Grid().ColumnsChanged();
    const QImage wide = GrabViewport().copy(cell);
    EXPECT_EQ(narrow, wide) << "\"" << text.toStdString() << "\" is cut";
}

INSTANTIATE_TEST_SUITE_P(
    Painting, WholeTextTest,
    testing::Values(WholeTextCase {"AssetNoTitle", "[Asset No] TEXT(1)", true},
                    WholeTextCase {"TaxScaleTitle", "[Tax Scale] TEXT(1)", true},
                    WholeTextCase {"SupplierNoTitle", "[Supplier No] TEXT(1)", true},
                    WholeTextCase {"TextOfTheDeclaredLength", "v TEXT(5)", false}),
    apptest::CaseName());
