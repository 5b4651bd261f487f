/*
 * Each painting goes from back to front: the base colour, the cells and their lines, the title
 * cells, and last the drop line. Every position is asked of the shared geometry and everything
 * else comes from the state passed in, so the painter keeps nothing between two paintings. Rows
 * count from 0 at the first visible record, while record numbers count from 1; paintRows turns one
 * into the other. A null or closed query is accepted throughout and yields blank titles and no
 * rows.
 */
#include "ui/GridPainter.h"

#include "data/DisplayText.h"
#include "data/FDQuery.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QWidget>

namespace ui {

namespace {

// The palette a title cell is drawn with in `state`. Styles that ignore a header's hover and
// pressed states (Fusion, the default, does) draw the cell from the button colour: a lighter
// one for the hot cell and a darker one for the pressed cell make the three looks differ there
// too, as they do under a themed style, which keeps its own looks.
QPalette headerPalette(const QPalette &palette, QStyle::State state)
{
    QPalette result = palette;
    const QColor button = palette.color(QPalette::Button);
    // Pressed is tested before hot and only one applies. A button colour of brightness 200 becomes
    // about 169 when pressed and 224 when hot; with neither flag the palette comes back unchanged.
    if (state & QStyle::State_Sunken)
        result.setColor(QPalette::Button, button.darker(118));
    else if (state & QStyle::State_MouseOver)
        result.setColor(QPalette::Button, button.lighter(112));
    return result;
}

} // namespace

// `exposed` limits only the background fill: rows, titles and drop line are drawn for the whole
// visible grid, whichever part needs repainting.
void GridPainter::Paint(QPainter &painter, const QRect &exposed, const GridPaintState &state) const
{
    const QPalette &palette = m_widget.palette();
    painter.fillRect(exposed, palette.color(QPalette::Base));
    paintRows(painter, state);
    if (state.titles)
        paintTitles(painter, state);
    // Drawn after the titles so that the dotted line crosses them too. An x of 0 is a real
    // position; only a negative one means no line.
    if (state.dropLineX >= 0) {
        QPen pen(palette.color(QPalette::WindowText), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.drawLine(state.dropLineX, 0, state.dropLineX, m_geometry.Viewport().height());
    }
}

void GridPainter::paintTitles(QPainter &painter, const GridPaintState &state) const
{
    const data::TFDQuery *query = state.query;
    QStyle *style = m_widget.style();
    auto header = [&](const QRect &rect, const QString &text, QStyle::State extra) {
        QStyleOptionHeader option;
        option.initFrom(&m_widget);
        option.palette = headerPalette(option.palette, extra);
        // Grown over the line to the right and below, so that neighbouring sections meet without a
        // gap: with a line width of 1, an 80 x 20 title gets an 81 x 21 section. The text below
        // still uses the ungrown `rect`.
        option.rect = rect.adjusted(0, 0, m_geometry.LineWidth(), m_geometry.LineWidth());
        // initFrom copies the grid's own hover and focus. Left in, they would make every title
        // look hot while the pointer is anywhere over the grid, so only `extra` may say which one
        // is.
        option.state = (option.state & ~(QStyle::State_MouseOver | QStyle::State_HasFocus))
            | QStyle::State_Raised | QStyle::State_Horizontal | extra;
        option.orientation = Qt::Horizontal;
        option.section = 0;
        option.position = QStyleOptionHeader::Middle;
        style->drawControl(QStyle::CE_HeaderSection, &option, &painter, &m_widget);
        if (!text.isEmpty()) {
            painter.setFont(state.titleFont);
            painter.setPen(m_widget.palette().color(QPalette::ButtonText));
            painter.drawText(TextRect(rect, Qt::AlignLeft),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        }
    };
    if (state.indicator)
        header(m_geometry.TitleIndicatorRect(), QString(), {});
    const int last = m_geometry.LastVisibleColumn();
    for (int c = m_geometry.LeftColumn(); c <= last; ++c) {
        QStyle::State extra;
        if (c == state.pressedTitle)
            extra |= QStyle::State_Sunken;
        else if (c == state.hotTitle)
            extra |= QStyle::State_MouseOver;
        // The loop counts places in the grid; the name has to be looked up by the field shown at
        // that place.
        const int field = m_geometry.Columns()[static_cast<size_t>(c)].field;
        const QString title
            = query && query->Active() ? query->Fields()[size_t(field)].FieldName : QString();
        header(m_geometry.TitleRect(c), title, extra);
    }
}

// The row count is limited by both the viewport and the records left: with 100 records, topRecNo
// 95 and room for 10 rows it is min(10, 6) = 6. An open query without records gives 1, a closed
// one 0, which is why the loop can use `query` without testing it.
void GridPainter::paintRows(QPainter &painter, const GridPaintState &state) const
{
    const QPalette &palette = m_widget.palette();
    const data::TFDQuery *query = state.query;
    const bool open = query && query->Active();
    const int records = open ? query->RecordCount() : 0;
    // With no records the titles stand over one empty row.
    const int rows
        = std::min(m_geometry.VisibleRows(), std::max(open ? 1 : 0, records - state.topRecNo + 1));
    const int last = m_geometry.LastVisibleColumn();
    painter.setFont(m_widget.font());
    for (int row = 0; row < rows; ++row) {
        const int recNo = state.topRecNo + row;
        // False for the empty row under an open query without records. That row still gets its
        // indicator and background, but no record may be read for it.
        const bool present = recNo <= records;
        const bool current = present && recNo == state.currentRecNo;
        if (state.indicator) {
            const QRect cell = m_geometry.IndicatorRect(row);
            painter.fillRect(cell, palette.color(QPalette::Button));
            if (current)
                paintTriangle(painter, cell);
        }
        // Without the highlight, the triangle alone marks the current record.
        const bool highlighted = current && state.highlightCurrent;
        for (int c = m_geometry.LeftColumn(); c <= last; ++c) {
            const QRect cell = m_geometry.CellRect(c, row);
            painter.fillRect(cell,
                             palette.color(highlighted ? QPalette::Highlight : QPalette::Base));
            if (!present)
                continue;
            const int field = m_geometry.Columns()[static_cast<size_t>(c)].field;
            const data::TField &info = query->Fields()[static_cast<size_t>(field)];
            const QString text
                = data::DisplayText(info, query->Records(), recNo - 1, field, state.locale);
            if (text.isEmpty())
                continue;
            painter.setPen(palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
            // The same alignment goes to TextRect and drawText, so the inset lies on the side the
            // text is drawn against. drawText clips at that rectangle, which keeps long text out
            // of the next column.
            const Qt::Alignment align = info.IsNumeric() ? Qt::AlignRight : Qt::AlignLeft;
            painter.drawText(TextRect(cell, align), align | Qt::AlignTop | Qt::TextSingleLine,
                             text);
        }
    }
    paintLines(painter, state, rows);
}

void GridPainter::paintLines(QPainter &painter, const GridPaintState &state, int rows) const
{
    const int line = m_geometry.LineWidth();
    if (line <= 0)
        return;
    painter.setPen(m_widget.palette().color(QPalette::Mid));
    // The top of the row after the last painted one, less one pixel, so column lines stop with the
    // rows instead of running down the viewport. With no rows they end just above where row 0
    // would start.
    const int bottom = m_geometry.IndicatorRect(rows).top() - 1;
    const int right = m_geometry.DataRight();
    if (state.columnLines) {
        if (state.indicator)
            painter.drawLine(m_geometry.IndicatorWidth(), 0, m_geometry.IndicatorWidth(), bottom);
        for (int c = m_geometry.LeftColumn(); c <= m_geometry.LastVisibleColumn(); ++c) {
            // Only the right edge matters here. QRect's right() is the last pixel inside, so a
            // cell at x 12 and 80 wide ends at 91 and its line is drawn at 92.
            const QRect cell = m_geometry.TitleRect(c);
            painter.drawLine(cell.right() + 1, 0, cell.right() + 1, bottom);
        }
    }
    if (state.rowLines) {
        for (int row = 0; row < rows; ++row) {
            const int y = m_geometry.IndicatorRect(row).bottom() + 1;
            painter.drawLine(0, y, right, y);
        }
    }
}

QRect GridPainter::TextRect(const QRect &cell, Qt::Alignment align) const
{
    const GridMeasures &m = m_geometry.Measures();
    // The left edge moves in for both alignments, the right edge only for right-aligned text: with
    // textLeft 2, an 80-pixel cell leaves 78 pixels for left-aligned text and 76 for
    // right-aligned.
    return cell.adjusted(m.textLeft, m.textTop, align & Qt::AlignRight ? -m.textLeft : 0, 0);
}

void GridPainter::paintTriangle(QPainter &painter, const QRect &cell) const
{
    // A small black triangle pointing right, centred in the indicator cell.
    const int height = std::min(cell.height() - m_geometry.Measures().cellPadding,
                                m_geometry.Measures().triangle)
        | 1;
    // The height was made odd so that the tip has a row of its own with equal halves around it: 10
    // becomes 11, half is 5, and the points span 5 rows above and 5 below the middle.
    const int half = height / 2;
    const QPoint middle(cell.left() + cell.width() / 2 - half / 2, cell.top() + cell.height() / 2);
    const QPoint points[3]
        = {QPoint(middle.x(), middle.y() - half), QPoint(middle.x() + half, middle.y()),
           QPoint(middle.x(), middle.y() + half)};
    // Saved and restored because paintRows goes on with the same painter for the cells of this
    // row.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    painter.drawPolygon(points, 3);
    painter.restore();
}

} // namespace ui
