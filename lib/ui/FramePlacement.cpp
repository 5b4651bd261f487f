#include "ui/FramePlacement.h"

#include "ui/Form.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace ui {

namespace {

QMargins FrameMargins(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

} // namespace

FramePlacement::FramePlacement(QWidget &window, Position position, bool followSize) :
    QObject(&window), m_window(window), m_position(std::move(position)), m_followSize(followSize)
{
    window.installEventFilter(this);
}

void FramePlacement::Place()
{
    m_frame = FrameMargins(m_window);
    m_placed = m_position(OuterSize(&m_window));
    m_window.move(*m_placed);
    m_watching = true;
}

bool FramePlacement::eventFilter(QObject *watched, QEvent *event)
{
    // The window manager frames a window as it maps it, and the frame may grow around the
    // window without moving it, so there need not be a move event: the first painting, or the
    // activation, that follows the framing is when it shows.
    const QEvent::Type type = event->type();
    const bool mayTellFrame = type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show
        || type == QEvent::Paint || type == QEvent::WindowActivate;
    if (m_watching && watched == &m_window && mayTellFrame && m_window.isVisible()) {
        const QMargins frame = FrameMargins(m_window);
        if (!frame.isNull() && frame != m_frame) {
            m_watching = false; // once: later moves are the user's
            m_frame = frame;
            // A maximised or minimised window keeps its state; only a normal one moves. The
            // window itself goes inside the frame, by the frame's widths as just told: what
            // the widget has kept of the frame may not be up to date yet.
            if (m_window.windowState() == Qt::WindowNoState)
                placeFrameAt(m_position(OuterSize(&m_window)), frame);
        }
    }
    // A size settled after the placing (on a busy machine the box can be placed, and framed, by
    // the size it has before it lays itself out) moves a window that was not moved since.
    if (m_followSize && type == QEvent::Resize && watched == &m_window && m_placed
        && m_window.isVisible() && m_window.windowState() == Qt::WindowNoState
        && m_window.frameGeometry().topLeft() == *m_placed) {
        const QPoint outer = m_position(OuterSize(&m_window));
        if (outer != *m_placed)
            placeFrameAt(outer, FrameMargins(m_window));
    }
    return QObject::eventFilter(watched, event);
}

void FramePlacement::placeFrameAt(const QPoint &outer, const QMargins &frame)
{
    m_window.setGeometry(QRect(outer + QPoint(frame.left(), frame.top()), m_window.size()));
    m_placed = outer;
}

} // namespace ui
