#pragma once

#include "ui/FormLayout.h"

#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <functional>

class QObject;
class QScreen;

namespace ui {

class FramePlacement;

// A top-level window built from its stored layout. The widget's own size is the client area;
// the window frame comes on top of it. Children keep the bounds they are given: there is no
// layout manager, so resizing or maximising the window never moves or resizes them.
//
// The layout's measures are scaled to the DPI of the screen the window lies on (see
// Scaling.h), and scaled again whenever that DPI changes.
class TForm : public QWidget {
    Q_OBJECT

public:
    // Takes the name, caption, client size, colour, font and placement rule from `layout`,
    // its measures scaled from the layout's resolution to Dpi(). The window is created hidden
    // and unowned (its own top-level window).
    explicit TForm(const FormLayout &layout);

    // The DPI the window's measures are scaled to: its screen's (see ScreenDpi).
    int Dpi() const { return m_dpi; }

    // Scales every measure of the window from Dpi() to `dpi`, each rounded on its own: the
    // client size, the bounds of the child widgets (by their edges), the window's font and the
    // fonts its children set for themselves, and a grid's own measures. The window does this
    // by itself when it comes to a screen of another DPI, or its screen's DPI changes.
    void ChangeDpi(int dpi);

    // The component named `name` among the form's children (searched at any depth), or nullptr
    // when there is none of that name and class.
    template <class T> T *Component(const QString &name) const { return findChild<T *>(name); }

    // Runs each time the window goes from hidden to shown, before anything of it is on the
    // screen; `sender` is the form. An exception it lets out is reported by the application
    // and the showing goes on. Minimising and restoring do not count as hiding and showing.
    std::function<void(QObject *sender)> OnShow;

    // Showing runs in this order: OnShow; at the first showing only, centring the outer frame
    // on the work area of the screen the window lies on (when the layout asks for it, and
    // again once a window manager has told its frame's size); then the window appears,
    // in whatever window state (minimised, maximised) was set on it. Should the application be
    // terminating once OnShow has run, the window stays hidden.
    void setVisible(bool visible) override;

private:
    void RunShowHandler();
    void CentreOnWorkArea();
    // Follows the DPI of the screen the native window lies on, from now on.
    void FollowScreen();
    void ScreenChanged(QScreen *screen);

    FormPosition m_position;
    int m_dpi;
    QPointer<QWindow> m_followedWindow; // the native window whose screen the DPI follows
    QMetaObject::Connection m_screenDpiWatch; // the current screen's DPI changes
    bool m_placed = false; // the first showing has placed the window
    FramePlacement *m_placement = nullptr; // centres the outer frame, when asked for
};

// Where a window of outer (frame) size `outer` goes to be centred in `area`: each half of the
// difference rounded down, and never left of or above the area's own left and top.
QPoint CentredInArea(const QRect &area, const QSize &outer);

// The size of `window` including the frame the window system puts around it, as far as the
// window system has told it yet (before a window is first mapped, the frame may be unknown).
QSize OuterSize(const QWidget *window);

} // namespace ui
