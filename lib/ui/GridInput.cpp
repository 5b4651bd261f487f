/*
 * Turns key, mouse and wheel events into calls on the grid: moves of the current record, a
 * deletion, and changes of column width and order. A drag runs from MousePress, which records its
 * start, through MouseMove, which shows a line where the change would fall, to MouseRelease, which
 * makes the change and clears the state. Widths, order and sideways scrolling are written straight
 * into the grid's geometry, so ColumnsChanged must follow each such write.
 */
#include "ui/GridInput.h"

#include "data/FDQuery.h"
#include "ui/DBGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace ui {

bool GridInput::KeyPress(QKeyEvent *event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    // At least 1, so that the page keys still ask for a move when no whole row fits.
    const int visible = std::max(1, m_grid.VisibleRows());
    const int top = m_grid.TopRecNo();
    // Shift changes nothing: the grid selects whole rows, one at a time.
    switch (event->key()) {
    case Qt::Key_Up:
        control ? m_grid.MoveTo(top) : m_grid.MoveBy(-1);
        return true;
    case Qt::Key_Down:
        control ? m_grid.MoveTo(top + visible - 1) : m_grid.MoveBy(1);
        return true;
    case Qt::Key_Left:
        if (!control)
            m_grid.MoveBy(-1);
        return true;
    case Qt::Key_Right:
        control ? m_grid.ShowFirstColumn() : m_grid.MoveBy(1);
        return true;
    case Qt::Key_PageUp:
        control ? m_grid.MoveTo(top) : m_grid.MoveBy(-visible);
        return true;
    case Qt::Key_PageDown:
        control ? m_grid.MoveTo(top + visible - 1) : m_grid.MoveBy(visible);
        return true;
    case Qt::Key_Home:
        m_grid.MoveTo(1);
        return true;
    case Qt::Key_End:
        m_grid.GoLast();
        return true;
    case Qt::Key_Delete:
        if (control)
            m_grid.DeleteCurrent();
        return true; // without Ctrl the grid never deletes, edits or inserts
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
    case Qt::Key_Insert:
        return true; // the grid never edits, inserts or searches
    default:
        // A key without text, such as a lone Shift, gives false, which tells the caller that it
        // was not used here.
        return !event->text().isEmpty(); // typed characters do nothing either
    }
}

void GridInput::MousePress(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const GridGeometry::Hit hit = m_grid.Geometry().HitTest(point);
    m_pressPoint = point;
    switch (hit.area) {
    case GridGeometry::Hit::Indicator:
    case GridGeometry::Hit::Cell: {
        // Any button makes the pressed row's record current; below the last record there is
        // none to make current.
        const data::TFDQuery *query = m_grid.Query();
        // Rows count from 0 and the top record lies in row 0: with record 5 at the top, row 2
        // holds record 7.
        const int recNo = m_grid.TopRecNo() + hit.row;
        if (query && recNo <= query->RecordCount())
            m_grid.MoveTo(recNo);
        return;
    }
    case GridGeometry::Hit::ResizeEdge:
        if (event->button() == Qt::LeftButton && (m_grid.Options & dgColumnResize)) {
            m_drag = Drag::Resize;
            m_dragColumn = hit.column;
            m_startWidth = m_grid.Geometry().Columns()[size_t(hit.column)].width;
        }
        return;
    case GridGeometry::Hit::Title:
        if (event->button() == Qt::LeftButton) {
            // A title press is not yet a move: MouseMove makes it one when the pointer has gone
            // far enough sideways, and a release before that changes no column.
            m_drag = Drag::Title;
            m_dragColumn = hit.column;
            m_grid.SetPressedTitle(hit.column);
        }
        return;
    default:
        return;
    }
}

void GridInput::MouseMove(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    GridGeometry &geometry = m_grid.Geometry();
    switch (m_drag) {
    case Drag::None: {
        const GridGeometry::Hit hit = geometry.HitTest(point);
        m_grid.SetHotTitle(hit.area == GridGeometry::Hit::Title ? hit.column : -1);
        updateCursor(point);
        return;
    }
    case Drag::Resize: {
        const QRect title = geometry.TitleRect(m_dragColumn);
        // The column keeps its width until the release; just the line follows the pointer. For a
        // column from x 12, 100 wide, a drag from 110 to 130 puts it at 12 + 100 + 20 = 132. It
        // stops 1 pixel right of the column's left edge.
        m_grid.SetDropLine(
            std::max(title.left() + 1, title.left() + m_startWidth + point.x() - m_pressPoint.x()));
        return;
    }
    case Drag::Title:
        if ((m_grid.Options & dgColumnResize)
            && std::abs(point.x() - m_pressPoint.x()) >= QApplication::startDragDistance()) {
            m_drag = Drag::Move;
            m_grid.SetPressedTitle(-1);
        } else {
            return;
        }
        [[fallthrough]];
    case Drag::Move: {
        // Past either edge the grid scrolls sideways, one column a move.
        if (point.x() >= geometry.Viewport().width()
            && geometry.LastVisibleColumn() < geometry.ColumnCount() - 1) {
            geometry.SetLeftColumn(geometry.LeftColumn() + 1);
            m_grid.ColumnsChanged();
        } else if (point.x() < geometry.IndicatorWidth() && geometry.LeftColumn() > 0) {
            geometry.SetLeftColumn(geometry.LeftColumn() - 1);
            m_grid.ColumnsChanged();
        }
        int lineX = -1;
        dropColumn(point, &lineX);
        m_grid.SetDropLine(lineX);
        return;
    }
    }
}

// The index returned is in the order before the dragged column is taken out, and may be one past
// the last column in view; `lineX` receives the x of the line that marks the place.
int GridInput::dropColumn(QPoint point, int *lineX) const
{
    // The column the dragged one would go before: the one whose left half holds the pointer.
    const GridGeometry &geometry = m_grid.Geometry();
    const int last = geometry.LastVisibleColumn();
    for (int c = geometry.LeftColumn(); c <= last; ++c) {
        const QRect title = geometry.TitleRect(c);
        if (point.x() < title.center().x()) {
            *lineX = title.left() - 1;
            return c;
        }
    }
    *lineX = geometry.DataRight();
    return last + 1;
}

void GridInput::MouseRelease(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    GridGeometry &geometry = m_grid.Geometry();
    // The state is cleared before the change is made, so that updateCursor at the end judges the
    // pointer as outside a drag.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    m_grid.SetPressedTitle(-1);
    m_grid.SetDropLine(-1);
    if (drag == Drag::Resize) {
        const int width = m_startWidth + point.x() - m_pressPoint.x();
        if (width > 1) { // a width of 1 pixel or less is ignored
            geometry.Columns()[size_t(m_dragColumn)].width = width;
            m_grid.ColumnsChanged();
        }
    } else if (drag == Drag::Move) {
        int lineX = -1;
        int target = dropColumn(point, &lineX);
        auto &columns = geometry.Columns();
        const GridColumn moved = columns[size_t(m_dragColumn)];
        columns.erase(columns.begin() + m_dragColumn);
        // Taking the column out moves those after it down by one. In A B C D, dragging A before C
        // gives target 2, which becomes 1: B A C D. A target equal to the dragged index, or one
        // past it, leaves the order as it was.
        if (target > m_dragColumn)
            --target;
        columns.insert(columns.begin() + std::clamp(target, 0, int(columns.size())), moved);
        m_grid.ColumnsChanged();
    }
    m_dragColumn = -1;
    updateCursor(point);
}

void GridInput::Wheel(QWheelEvent *event)
{
    // One record per notch: toward the user the next record, away the previous one.
    m_wheelRemainder += event->angleDelta().y();
    // Wheels that send part steps add up here: with 120 to a step, three deltas of 50 give one
    // notch and leave 30. The division rounds toward zero, so both directions behave alike.
    const int notches = m_wheelRemainder / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRemainder -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0)
        m_grid.MoveBy(-notches);
    event->accept();
}

void GridInput::Leave()
{
    m_grid.SetHotTitle(-1);
    if (m_drag == Drag::None)
        m_grid.viewport()->unsetCursor();
}

void GridInput::updateCursor(QPoint point)
{
    // The option is asked for as in MousePress, so outside a drag the sizing cursor shows just
    // where a left press would start a resize.
    const bool sizing = m_drag == Drag::Resize
        || (m_drag == Drag::None && (m_grid.Options & dgColumnResize)
            && m_grid.Geometry().HitTest(point).area == GridGeometry::Hit::ResizeEdge);
    if (sizing)
        m_grid.viewport()->setCursor(Qt::SplitHCursor);
    else
        m_grid.viewport()->unsetCursor();
}

} // namespace ui
