#include "ui/GridGeometry.h"

#include "ui/Scaling.h"

#include <algorithm>

namespace ui {

GridMeasures GridMeasures::AtDpi(int dpi)
{
    GridMeasures m;
    for (int *measure : {&m.indicatorWidth, &m.resizeLeft, &m.resizeRight, &m.textLeft, &m.textTop,
                         &m.cellPadding, &m.triangle})
        *measure = ScaleMeasure(*measure, dpi, kDesignDpi);
    return m;
}

void GridGeometry::SetMetrics(int rowHeight, int titleHeight, int lineWidth)
{
    m_rowHeight = rowHeight;
    m_titleHeight = titleHeight;
    m_lineWidth = lineWidth;
}

void GridGeometry::SetLeftColumn(int column)
{
    m_leftColumn = std::clamp(column, 0, std::max(0, ColumnCount() - 1));
}

int GridGeometry::ColumnLeft(int column) const
{
    // A column right of the viewport still gets its x; -1 is for one scrolled off to the left or
    // past the last index. With the default metrics the first column in view starts at 11 + 1 = 12
    // and, if it is 100 wide, the next at 113.
    if (column < m_leftColumn || column >= ColumnCount())
        return -1;
    int x = IndicatorWidth() + m_lineWidth;
    for (int c = m_leftColumn; c < column; ++c)
        x += m_columns[static_cast<size_t>(c)].width + m_lineWidth;
    return x;
}

int GridGeometry::LastVisibleColumn() const
{
    int x = IndicatorWidth() + m_lineWidth;
    int last = -1;
    for (int c = m_leftColumn; c < ColumnCount() && x < m_viewport.width(); ++c) {
        last = c;
        x += m_columns[static_cast<size_t>(c)].width + m_lineWidth;
    }
    return last;
}

bool GridGeometry::FullyVisible(int column) const
{
    const int left = ColumnLeft(column);
    return left >= 0 && left + m_columns[static_cast<size_t>(column)].width <= m_viewport.width();
}

int GridGeometry::VisibleRows() const
{
    const int room = m_viewport.height() - m_titleHeight - m_lineWidth;
    // A row counts with the line below it: at the default metrics a viewport 200 high leaves 200 -
    // 18 - 1 = 181, and 181 / 19 gives 9 rows.
    return std::max(0, room / (m_rowHeight + m_lineWidth));
}

int GridGeometry::DataRight() const
{
    const int last = LastVisibleColumn();
    if (last < 0)
        return IndicatorWidth();
    return ColumnLeft(last) + m_columns[static_cast<size_t>(last)].width;
}

QRect GridGeometry::TitleRect(int column) const
{
    const int left = ColumnLeft(column);
    if (left < 0)
        return {};
    return QRect(left, 0, m_columns[static_cast<size_t>(column)].width, m_titleHeight);
}

QRect GridGeometry::TitleIndicatorRect() const
{
    return QRect(0, 0, IndicatorWidth(), m_titleHeight);
}

QRect GridGeometry::CellRect(int column, int row) const
{
    const int left = ColumnLeft(column);
    if (left < 0)
        return {};
    const int top = m_titleHeight + m_lineWidth + row * (m_rowHeight + m_lineWidth);
    return QRect(left, top, m_columns[static_cast<size_t>(column)].width, m_rowHeight);
}

QRect GridGeometry::IndicatorRect(int row) const
{
    const int top = m_titleHeight + m_lineWidth + row * (m_rowHeight + m_lineWidth);
    return QRect(0, top, IndicatorWidth(), m_rowHeight);
}

GridGeometry::Hit GridGeometry::HitTest(QPoint point) const
{
    Hit hit;
    if (point.x() < 0 || point.y() < 0 || point.x() >= m_viewport.width()
        || point.y() >= m_viewport.height())
        return hit;
    const bool inTitle = point.y() < m_titleHeight + m_lineWidth;
    if (inTitle) {
        // The sizing zone runs from a little left to a little right of a column's right edge.
        for (int c = m_leftColumn; c <= LastVisibleColumn(); ++c) {
            const int right = ColumnLeft(c) + m_columns[static_cast<size_t>(c)].width;
            // A column from x 12, 100 wide, has its right edge at 112 and, at the default
            // measures, its zone from 109 to 116. That reaches into the next title, which starts
            // at 113, so the zones are tested before the titles.
            if (point.x() >= right - m_measures.resizeLeft
                && point.x() <= right + m_measures.resizeRight) {
                hit.area = Hit::ResizeEdge;
                hit.column = c;
                return hit;
            }
        }
    }
    if (point.x() < IndicatorWidth() + m_lineWidth) {
        hit.area = inTitle ? Hit::TitleIndicator : Hit::Indicator;
    } else {
        for (int c = m_leftColumn; c <= LastVisibleColumn(); ++c) {
            const int left = ColumnLeft(c);
            // The line right of a column belongs to it, so there is no gap between columns.
            if (point.x() >= left && point.x() < left + m_columns[size_t(c)].width + m_lineWidth) {
                hit.column = c;
                break;
            }
        }
        if (hit.column < 0)
            return hit;
        hit.area = inTitle ? Hit::Title : Hit::Cell;
    }
    if (!inTitle) {
        hit.row = (point.y() - m_titleHeight - m_lineWidth) / (m_rowHeight + m_lineWidth);
        // A partly visible row at the bottom counts as nowhere; a new Hit drops the area and
        // column already filled in.
        if (hit.row >= VisibleRows())
            return Hit();
    }
    return hit;
}

} // namespace ui
