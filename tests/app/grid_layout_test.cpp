// Column widths and row heights, as the grid's fonts give them, and which rows it paints.
#include "app_fixture.h"

#include <QFontMetrics>
#include <QLocale>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace {

using apptest::CountPixels;
using apptest::PrintTo;
using apptest::WindowTest;

// The width of a column, given the width of "0" in the grid font and the width of the
// column's title in the title font.
struct WidthCase {
    std::string name;
    std::string column; // the column's declaration in table `test`
    std::string value; // a value of the column, as an SQL literal
    enum Rule { Declared, Title, ShowsValueWhole } rule;
    int characters = 0; // the declared length, for Declared
};

class ColumnWidthTest : public WindowTest, public testing::WithParamInterface<WidthCase> { };

TEST_P(ColumnWidthTest, FollowsTheFieldAndTheTitle)
{
    const WidthCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenOn("CREATE TABLE test (" + c.column + ");\n"
                                   + "INSERT INTO test VALUES (" + c.value + ");\n"));
    ASSERT_EQ(Grid().Geometry().ColumnCount(), 1);
    const int width = Grid().Geometry().Columns()[0].width;
    const QFontMetrics cell(Grid().font());
    const QFontMetrics title(Grid().TitleFont());
    const int digit = cell.horizontalAdvance(QLatin1Char('0'));
    const int titleWidth = title.horizontalAdvance(Query().Fields()[0].FieldName) + 4;

    switch (c.rule) {
    case WidthCase::Declared:
        EXPECT_EQ(width, c.characters * digit + 4);
        EXPECT_GT(width, titleWidth);
        break;
    case WidthCase::Title:
        EXPECT_EQ(width, titleWidth) << "the title is wider than the declared length";
        break;
    case WidthCase::ShowsValueWhole:
        EXPECT_GE(width, titleWidth);
        // The text keeps 3 pixels from either side; it is whole when it fits between them.
        EXPECT_LE(3 + cell.horizontalAdvance(CurrentText()) + 3, width)
            << "\"" << CurrentText().toStdString() << "\" is cut";
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Widths, ColumnWidthTest,
    testing::Values(
        WidthCase {"TextFive", "v TEXT(5)", "'abc'", WidthCase::Declared, 5},
        WidthCase {"TextForty", "v TEXT(40)", "'abc'", WidthCase::Declared, 40},
        WidthCase {"TitleOverText", "[A rather long title] TEXT(2)", "'ab'", WidthCase::Title},
        WidthCase {"TitleOverTruthValue", "[Is it switched on] YESNO", "0", WidthCase::Title},
        WidthCase {"LongInteger", "n LONG", "-2147483648", WidthCase::ShowsValueWhole},
        WidthCase {"Double", "d DOUBLE", "-12345.678", WidthCase::ShowsValueWhole},
        WidthCase {"Currency", "c CURRENCY", "1234567.89", WidthCase::ShowsValueWhole},
        WidthCase {"DateTime", "t DATETIME", "'2024-12-28 23:58:59'", WidthCase::ShowsValueWhole},
        WidthCase {"YesNo", "b YESNO", "0", WidthCase::ShowsValueWhole}),
    apptest::CaseName());

// The widest usual values of each kind that is not text, one column per kind, and the widest
// values a kind holds at all where it has them. Run once per locale, each in a process of its
// own with LC_ALL set (see CMakeLists.txt).
struct UsualValues {
    std::string column;
    std::vector<std::string> values; // SQL literals
};

const std::vector<UsualValues> kUsualValues = {
    {"t TIME", {"'23:58:59'", "'10:58:59'", "'12:00:00'"}},
    {"ts DATETIME", {"'2024-12-28 23:58:59'", "'2024-05-28 10:58:59'", "'2099-09-30 22:22:22'"}},
    {"d DATE", {"'2099-12-31'", "'2024-05-28'", "'2024-09-28'"}},
    {"r DOUBLE",
     {"-1.23456789012345E-10", "-1.23456789012345E-100", "-123456789012345",
      "-0.000123456789012345"}},
    {"s SINGLE", {"-1.234567E-10", "-1234567"}},
    // SQLite keeps 15 digits of the currency extremes, and the fetch holds what lies past
    // them at the ends of the range: they show as the extremes do.
    {"c CURRENCY",
     {"-922337203685477.5808", "922337203685477.5807", "-999999999999.99", "-1000000000000"}},
    {"n NUMERIC(10,2)", {"-99999999.99"}},
    // More digits than the general format shows: exponent forms, and the smallest fraction.
    {"n38 NUMERIC(38,4)", {"-1234567890123456789012345678901234.5678", "-0.0001"}},
    {"n18 NUMERIC(18,0)", {"-123456789012345678"}},
    {"g GUID",
     {"'{DDDDDDDD-DDDD-DDDD-DDDD-DDDDDDDDDDDD}'", "'{88888888-8888-8888-8888-888888888888}'",
      "'{BCDEBCDE-BCDE-BCDE-BCDE-BCDEBCDEBCDE}'"}},
    {"i8 BYTE", {"255", "0"}},
    {"i16 SHORT", {"-32768"}},
    {"i32 LONG", {"-2147483648"}},
    {"i64 BIGINT", {"-9223372036854775808"}},
    {"b YESNO", {"0", "1"}},
    {"m MEMO", {"'some text'", "NULL"}},
    {"o OLEOBJECT", {"x'00'", "NULL"}},
};

TEST_F(WindowTest, UsualValuesOfEveryKindShowWhole)
{
    // The locale the process was started in must be the one in effect.
    const QByteArray wanted = qgetenv("LC_ALL").split('.').front();
    if (!wanted.isEmpty()) {
        ASSERT_EQ(QLocale::system().name(), QString::fromLatin1(wanted));
    }

    std::string columns, rows;
    size_t rowCount = 0;
    for (const UsualValues &kind : kUsualValues) {
        columns += (columns.empty() ? "" : ", ") + kind.column;
        rowCount = std::max(rowCount, kind.values.size());
    }
    for (size_t row = 0; row < rowCount; ++row) {
        std::string values;
        for (const UsualValues &kind : kUsualValues)
            values += (values.empty() ? "" : ", ")
                + (row < kind.values.size() ? kind.values[row] : std::string("NULL"));
        rows += "INSERT INTO test VALUES (" + values + ");\n";
    }
    ASSERT_NO_FATAL_FAILURE(OpenOn("CREATE TABLE test (" + columns + ");\n" + rows));
    ASSERT_EQ(Grid().Geometry().ColumnCount(), int(kUsualValues.size()));

    const QFontMetrics metrics(Grid().font());
    const int insets = 2 * Grid().Geometry().Measures().textLeft;
    for (int c = 0; c < int(kUsualValues.size()); ++c) {
        const int width = Grid().Geometry().Columns()[size_t(c)].width;
        for (int recNo = 1; recNo <= RecordCount(); ++recNo) {
            const QString text = Text(recNo, c);
            EXPECT_LE(metrics.horizontalAdvance(text) + insets, width)
                << kUsualValues[size_t(c)].column << ": \"" << text.toStdString() << "\" is cut in "
                << QLocale::system().name().toStdString();
        }
    }
}

TEST_F(WindowTest, RowsAreAsHighAsTheirFontPlusFour)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(3)));
    EXPECT_EQ(Grid().Geometry().RowHeight(), QFontMetrics(Grid().font()).height() + 4);
    EXPECT_EQ(Grid().Geometry().TitleHeight(), QFontMetrics(Grid().TitleFont()).height() + 4);
}

// The indicator cells that `image` shows down the indicator column: their tops and heights.
std::vector<QRect> IndicatorCells(const QImage &image, const QColor &button)
{
    std::vector<QRect> cells;
    const int x = 1; // left of the triangle
    int top = -1;
    for (int y = 0; y <= image.height(); ++y) {
        const bool inCell
            = y < image.height() && apptest::SameColour(image.pixelColor(x, y), button);
        if (inCell && top < 0)
            top = y;
        if (!inCell && top >= 0) {
            cells.push_back(QRect(0, top, 1, y - top));
            top = -1;
        }
    }
    return cells;
}

TEST_F(WindowTest, PaintsOnlyRowsThatFitCompletely)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(apptest::NumberedRows(100)));
    const ui::GridGeometry &geometry = Grid().Geometry();
    const int row = geometry.RowHeight();
    // Leave room for half a row more below the rows that fit.
    const int fit = geometry.VisibleRows();
    const int wanted = geometry.TitleHeight() + 1 + fit * (row + 1) + row / 2;
    Grid().resize(Grid().width(), Grid().height() + wanted - Viewport().height());
    ASSERT_EQ(Viewport().height(), wanted);
    EXPECT_EQ(Grid().VisibleRows(), fit);

    const QImage image = GrabViewport();
    const QColor button = Grid().palette().color(QPalette::Button);
    std::vector<QRect> cells = IndicatorCells(image, button);
    // The title row's indicator cell is a header cell; count only the rows below it.
    std::erase_if(cells, [&](const QRect &r) { return r.top() < geometry.TitleHeight(); });
    ASSERT_EQ(static_cast<int>(cells.size()), fit);
    for (const QRect &cell : cells)
        EXPECT_EQ(cell.height(), row) << "cell at " << cell.top();
    const QRect below(0, cells.back().bottom() + 2, image.width(),
                      image.height() - cells.back().bottom() - 2);
    EXPECT_EQ(CountPixels(image, below, Grid().palette().color(QPalette::Base)),
              below.width() * below.height())
        << "nothing of the half row is painted";
}

TEST_F(WindowTest, EmptyTableShowsTitlesOverOneEmptyRow)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn("CREATE TABLE test (id LONG PRIMARY KEY, name TEXT(20));"));
    EXPECT_EQ(RecordCount(), 0);
    EXPECT_EQ(RecNo(), 0);
    const ui::GridGeometry &geometry = Grid().Geometry();
    ASSERT_EQ(geometry.ColumnCount(), 2) << "one column per field";
    EXPECT_GE(geometry.VisibleRows(), 1);
    EXPECT_FALSE(Grid().verticalScrollBar()->isVisible());

    const QImage image = GrabViewport();
    const QPalette &palette = Grid().palette();
    const QColor base = palette.color(QPalette::Base);
    const QColor button = palette.color(QPalette::Button);
    for (int c = 0; c < 2; ++c) {
        const QRect title = geometry.TitleRect(c);
        EXPECT_LT(CountPixels(image, title, base), title.width() * title.height() / 2)
            << "title " << c << " is a header cell";
        const QRect cell = geometry.CellRect(c, 0);
        EXPECT_EQ(CountPixels(image, cell, base), cell.width() * cell.height())
            << "the row under title " << c << " is empty";
    }
    const QRect indicator = geometry.IndicatorRect(0);
    EXPECT_EQ(CountPixels(image, indicator, button), indicator.width() * indicator.height())
        << "one row, with nothing in its indicator";
    EXPECT_EQ(CountPixels(image, geometry.IndicatorRect(1), button), 0) << "and only one";
    const int line = indicator.bottom() + 1;
    EXPECT_EQ(
        CountPixels(image, QRect(0, line, geometry.DataRight(), 1), palette.color(QPalette::Mid)),
        geometry.DataRight())
        << "the empty row has its line below it";
}

} // namespace
