#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QSize>

#include <functional>
#include <optional>

class QWidget;

namespace ui {

// Keeps a top-level window where its outer frame belongs. A window manager puts its frame
// around a window only once the window is mapped, so a window placed before that is placed by
// its bare size; this places it again, once, when the window system first tells the frame's
// size. Placing before then is the owner's call to Place().
class FramePlacement : public QObject {
public:
    // Where the frame's top-left corner goes for a given outer (frame) size.
    using Position = std::function<QPoint(const QSize &outer)>;

    // Watches `window`, which owns this object. With `followSize`, for a window the user does
    // not resize (a message box, which settles its size as it is shown), a change of its size
    // places it again for as long as it stands where it was put.
    FramePlacement(QWidget &window, Position position, bool followSize = false);

    // Moves the window into place by the frame known so far, and watches for the frame.
    void Place();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Puts the frame's corner at `outer`, the window inside it by the frame's widths.
    void placeFrameAt(const QPoint &outer, const QMargins &frame);
    QWidget &m_window;
    Position m_position;
    QMargins m_frame; // the frame that the last placing counted with
    bool m_watching = false;
    bool m_followSize = false;
    std::optional<QPoint> m_placed; // where the frame's corner was last put
};

} // namespace ui
