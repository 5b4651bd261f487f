#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

namespace ui {

// One grid column: the field it shows and its width in pixels (without its line).
struct GridColumn {
    int field = 0;
    int width = 0;
};

// The grid's own measures of its design, in pixels at 96 per inch, and scaled to a DPI. Grid
// lines are no measure of the design: they stay 1 pixel wide.
struct GridMeasures {
    int indicatorWidth = 11; // the indicator column
    int resizeLeft = 3; // how far left of a column's right edge the pointer starts a resize
    int resizeRight = 4; // and how far right of it
    int textLeft = 3; // text inset from either side of a cell
    int textTop = 2; // and from its top
    int cellPadding = 4; // room added to a text's height for a row, and to a text's width for
                         // a column
    int triangle = 8; // the current record's triangle is at most this high

    static GridMeasures AtDpi(int dpi);
};

// Where everything of the grid lies: title row, indicator column, columns (from the first one
// scrolled into view) and rows. It knows sizes only, never data, and answers hit tests.
class GridGeometry {
public:
    const GridMeasures &Measures() const { return m_measures; }
    void SetMeasures(const GridMeasures &measures) { m_measures = measures; }
    int IndicatorWidth() const { return m_measures.indicatorWidth; }

    void SetMetrics(int rowHeight, int titleHeight, int lineWidth);
    void SetViewport(QSize size) { m_viewport = size; }
    QSize Viewport() const { return m_viewport; }

    std::vector<GridColumn> &Columns() { return m_columns; }
    const std::vector<GridColumn> &Columns() const { return m_columns; }
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }

    // The first column in view; columns scroll sideways whole.
    int LeftColumn() const { return m_leftColumn; }
    void SetLeftColumn(int column);
    // The last column whose left edge is in view, or -1.
    int LastVisibleColumn() const;
    // Whether column `column` lies wholly in view.
    bool FullyVisible(int column) const;

    int RowHeight() const { return m_rowHeight; }
    int TitleHeight() const { return m_titleHeight; }
    int LineWidth() const { return m_lineWidth; }
    // Rows that fit completely below the title row; at least 1 while anything fits.
    int VisibleRows() const;

    QRect TitleRect(int column) const;
    QRect TitleIndicatorRect() const;
    QRect CellRect(int column, int row) const;
    QRect IndicatorRect(int row) const;
    int DataRight() const; // the right edge of the last column in view
    int ColumnLeft(int column) const; // x of a column in view; -1 when scrolled off

    struct Hit {
        enum Area { Nowhere, TitleIndicator, Title, ResizeEdge, Indicator, Cell };
        Area area = Nowhere;
        int column = -1; // columns index (for ResizeEdge: the column being sized)
        int row = -1; // visible row, from 0
    };
    Hit HitTest(QPoint point) const;

private:
    GridMeasures m_measures;
    std::vector<GridColumn> m_columns;
    QSize m_viewport;
    int m_leftColumn = 0;
    int m_rowHeight = 18;
    int m_titleHeight = 18;
    int m_lineWidth = 1;
};

} // namespace ui
