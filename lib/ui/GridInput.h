#pragma once

#include <QPoint>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace ui {

class TDBGrid;

// Turns keys, mouse buttons and the wheel into the grid's moves: which record becomes
// current, which title looks hot or pressed, and which column is being sized or moved.
class GridInput {
public:
    explicit GridInput(TDBGrid &grid) : m_grid(grid) { }

    // Returns whether the key meant something to the grid.
    bool KeyPress(QKeyEvent *event);
    void MousePress(QMouseEvent *event);
    void MouseMove(QMouseEvent *event);
    void MouseRelease(QMouseEvent *event);
    void Wheel(QWheelEvent *event);
    void Leave();

private:
    enum class Drag { None, Title, Resize, Move };

    void updateCursor(QPoint point);
    int dropColumn(QPoint point, int *lineX) const;

    TDBGrid &m_grid;
    Drag m_drag = Drag::None;
    int m_dragColumn = -1;
    QPoint m_pressPoint;
    int m_startWidth = 0;
    int m_wheelRemainder = 0;
};

} // namespace ui
