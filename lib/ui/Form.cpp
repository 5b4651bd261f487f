#include "ui/Form.h"

#include "ui/Application.h"
#include "ui/DBGrid.h"
#include "ui/FramePlacement.h"
#include "ui/LayoutLoader.h"
#include "ui/Scaling.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace ui {

namespace {

// Half of `difference`, rounded down also when the difference is negative.
int FloorHalf(int difference)
{
    return difference >= 0 ? difference / 2 : -((-difference + 1) / 2);
}

} // namespace

TForm::TForm(const FormLayout &layout) :
    QWidget(nullptr, Qt::Window), m_position(layout.position), m_dpi(ScreenDpi(screen()))
{
    setObjectName(layout.name);
    setWindowTitle(layout.caption);

    // The layout's measures are at its own resolution, and go to the screen's.
    const int ppi = layout.pixelsPerInch;
    setFont(LayoutFont(layout.font, m_dpi, ppi));

    if (layout.font.color != QPalette::WindowText) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, palette.color(layout.font.color));
        setPalette(palette);
    }
    setBackgroundRole(layout.color);
    setAutoFillBackground(true);

    resize(ScaleSize(layout.clientSize, m_dpi, ppi));
    if (m_position == FormPosition::Designed)
        move(ScaleMeasure(layout.storedPosition.x(), m_dpi, ppi),
             ScaleMeasure(layout.storedPosition.y(), m_dpi, ppi));
    else
        m_placement = new FramePlacement(*this, [this](const QSize &outer) {
            QScreen *screen = this->screen();
            if (!screen)
                screen = QGuiApplication::primaryScreen();
            return screen ? CentredInArea(screen->availableGeometry(), outer) : pos();
        });
}

void TForm::setVisible(bool visible)
{
    // isHidden() is false for a minimised window: restoring it is not a new showing.
    if (visible && isHidden()) {
        RunShowHandler();
        // Creating the native window tells which screen the window lies on, whose DPI the
        // window follows from now on, and lets the window system say how wide its frame is.
        create();
        FollowScreen();
        if (!m_placed && m_position == FormPosition::ScreenCenter)
            CentreOnWorkArea();
        m_placed = true;
        // The handler may have asked the program to end (a failed start-up does); the window
        // then never appears.
        if (Application && Application->Terminated())
            return;
    }
    QWidget::setVisible(visible);
}

void TForm::RunShowHandler()
{
    if (!OnShow)
        return;
    try {
        OnShow(this);
    } catch (...) {
        if (!Application)
            throw;
        Application->HandleException();
    }
}

void TForm::CentreOnWorkArea()
{
    // Moving a window drops a maximised state that was set on it before its first showing;
    // the state is put back, and the centred place is where it restores to.
    const Qt::WindowStates state = windowState();
    m_placement->Place();
    if (windowState() != state)
        setWindowState(state);
}

void TForm::ChangeDpi(int dpi)
{
    if (dpi <= 0 || dpi == m_dpi)
        return;
    const int before = std::exchange(m_dpi, dpi);
    setFont(ScaleFont(font(), dpi, before));
    // The widgets that inherit the window's font follow it. Qt's own handling of a screen change
    // leaves each of them holding the font it had, so each is told to inherit again, parents
    // before their children (the order findChildren gives).
    for (QWidget *widget : findChildren<QWidget *>()) {
        if (widget->window() == this && !widget->testAttribute(Qt::WA_SetFont))
            widget->setFont(QFont());
    }
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        child->setGeometry(ScaleBounds(child->geometry(), dpi, before));
        if (child->testAttribute(Qt::WA_SetFont))
            child->setFont(ScaleFont(child->font(), dpi, before));
        if (auto *grid = qobject_cast<TDBGrid *>(child))
            grid->SetDpi(dpi);
    }
    // A maximised or full-screen window keeps the size its state gives it.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        resize(ScaleSize(size(), dpi, before));
}

void TForm::FollowScreen()
{
    QWindow *window = windowHandle();
    if (!window || window == m_followedWindow)
        return;
    m_followedWindow = window;
    connect(window, &QWindow::screenChanged, this, &TForm::ScreenChanged);
    ScreenChanged(window->screen());
}

void TForm::ScreenChanged(QScreen *screen)
{
    disconnect(m_screenDpiWatch);
    if (!screen)
        return;
    m_screenDpiWatch = connect(screen, &QScreen::logicalDotsPerInchChanged, this,
                               [this, screen] { ChangeDpi(ScreenDpi(screen)); });
    ChangeDpi(ScreenDpi(screen));
}

QPoint CentredInArea(const QRect &area, const QSize &outer)
{
    const int left = area.left() + FloorHalf(area.width() - outer.width());
    const int top = area.top() + FloorHalf(area.height() - outer.height());
    return {std::max(left, area.left()), std::max(top, area.top())};
}

QSize OuterSize(const QWidget *window)
{
    QSize size = window->size();
    if (const QWindow *handle = window->windowHandle()) {
        const QMargins frame = handle->frameMargins();
        size += QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    }
    return size;
}

} // namespace ui
