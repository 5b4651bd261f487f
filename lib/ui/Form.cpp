#include "ui/Form.h"

#include "ui/Application.h"
#include "ui/FramePlacement.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ui {

namespace {

// A measure stored at `pixelsPerInch`, in logical pixels at 96 per inch (Qt scales those to
// the screen), rounded to the nearest, halves away from zero.
int FromDesign(int value, int pixelsPerInch)
{
    if (pixelsPerInch <= 0 || pixelsPerInch == 96)
        return value;
    return static_cast<int>(std::lround(value * 96.0 / pixelsPerInch));
}

// Half of `difference`, rounded down also when the difference is negative.
int FloorHalf(int difference)
{
    return difference >= 0 ? difference / 2 : -((-difference + 1) / 2);
}

} // namespace

TForm::TForm(const FormLayout &layout) : QWidget(nullptr, Qt::Window), m_position(layout.position)
{
    setObjectName(layout.name);
    setWindowTitle(layout.caption);

    const int ppi = layout.pixelsPerInch;
    QFont font(layout.font.family);
    // A negative height is the character height, which is what a pixel size means to Qt; a
    // positive one includes the internal leading, for which the pixel size is the closest fit.
    if (layout.font.height != 0)
        font.setPixelSize(std::abs(FromDesign(layout.font.height, ppi)));
    font.setBold(layout.font.bold);
    font.setItalic(layout.font.italic);
    setFont(font);

    if (layout.font.color != QPalette::WindowText) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, palette.color(layout.font.color));
        setPalette(palette);
    }
    setBackgroundRole(layout.color);
    setAutoFillBackground(true);

    resize(FromDesign(layout.clientSize.width(), ppi), FromDesign(layout.clientSize.height(), ppi));
    if (m_position == FormPosition::Designed)
        move(FromDesign(layout.storedPosition.x(), ppi),
             FromDesign(layout.storedPosition.y(), ppi));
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
    // Creating the native window lets the window system say how wide its frame is.
    create();
    // Moving a window drops a maximised state that was set on it before its first showing;
    // the state is put back, and the centred place is where it restores to.
    const Qt::WindowStates state = windowState();
    m_placement->Place();
    if (windowState() != state)
        setWindowState(state);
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
