#pragma once

#include "ui/GridGeometry.h"

#include <QFont>
#include <QLocale>

class QPainter;
class QWidget;

namespace data {
class TFDQuery;
}

namespace ui {

// What one painting of the grid needs to know besides the geometry.
struct GridPaintState {
    const data::TFDQuery *query = nullptr; // nullptr or closed: titles over no rows
    int topRecNo = 1; // the record in the first visible row
    int currentRecNo = 0;
    bool highlightCurrent = false; // only while the grid has focus and its window is active
    int hotTitle = -1; // the title cell under the pointer
    int pressedTitle = -1; // the title cell held down
    int dropLineX = -1; // where a dragged column would go
    bool titles = true;
    bool indicator = true;
    bool columnLines = true;
    bool rowLines = true;
    QFont titleFont;
    QLocale locale;
};

// Draws the grid: header cells in the style's header look, the indicator triangle on the
// current record, and the display text of the visible cells only, so the cost of a painting
// does not depend on where the records lie.
class GridPainter {
public:
    GridPainter(QWidget &widget, const GridGeometry &geometry) :
        m_widget(widget), m_geometry(geometry)
    { }

    void Paint(QPainter &painter, const QRect &exposed, const GridPaintState &state) const;

private:
    // Where a cell's text goes, and where it is cut: the text keeps its insets from the cell's
    // top and from the side it is aligned to, and runs up to the cell's other edge. A column
    // is as wide as its text plus the cell padding, which leaves no room for an inset there.
    QRect TextRect(const QRect &cell, Qt::Alignment align) const;
    void paintTitles(QPainter &painter, const GridPaintState &state) const;
    void paintRows(QPainter &painter, const GridPaintState &state) const;
    void paintLines(QPainter &painter, const GridPaintState &state, int rows) const;
    void paintTriangle(QPainter &painter, const QRect &cell) const;

    QWidget &m_widget;
    const GridGeometry &m_geometry;
};

} // namespace ui
