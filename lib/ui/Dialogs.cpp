#include "ui/Dialogs.h"

#include "ui/Form.h"
#include "ui/FramePlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

namespace ui {

namespace {

enum class Placement {
    PrimaryWorkArea, // centred on the primary screen's work area
    OverWindow, // centred on the anchor window, kept inside its screen
    AnchorScreen, // centred on the work area of the anchor window's screen
};

// Half of `difference`, rounded down also when it is negative.
int FloorHalf(int difference)
{
    return difference >= 0 ? difference / 2 : -((1 - difference) / 2);
}

QRect WorkArea(const QWidget *anchor)
{
    QScreen *screen = anchor ? anchor->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// A message box that puts itself in place once it knows its final size, which QMessageBox
// works out only as it is being shown.
class PlacedMessageBox : public QMessageBox {
public:
    PlacedMessageBox(Placement placement, QWidget *anchor) :
        m_placement(placement), m_anchor(anchor ? anchor->window() : nullptr),
        m_frame(new FramePlacement(
            *this, [this](const QSize &outer) { return Position(outer); }, true))
    {
        if (m_anchor && !m_anchor->isVisible())
            m_anchor = nullptr;
        setWindowModality(Qt::ApplicationModal);
        setTextFormat(Qt::PlainText);
    }

    // Runs the box and tells whether `button` was the one that dismissed it.
    bool RunFor(const QAbstractButton *button)
    {
        // The box has no parent widget, so that it keeps the desktop's dialog font rather
        // than inheriting a form's; the window system still learns which window it belongs
        // to, to keep it above that window.
        if (m_anchor && m_anchor->windowHandle()) {
            create();
            windowHandle()->setTransientParent(m_anchor->windowHandle());
        }
        exec();
        return clickedButton() == button;
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        if (!event->spontaneous())
            m_frame->Place();
    }

private:
    QPoint Position(const QSize &outer) const
    {
        if (m_placement == Placement::PrimaryWorkArea || !m_anchor)
            return CentredInArea(WorkArea(nullptr), outer);
        if (m_placement == Placement::AnchorScreen)
            return CentredInArea(WorkArea(m_anchor), outer);

        // Over the window, then pulled back inside the screen where it would stick out.
        const QRect frame = m_anchor->frameGeometry();
        const QRect area = WorkArea(m_anchor);
        QPoint pos(frame.left() + FloorHalf(frame.width() - outer.width()),
                   frame.top() + FloorHalf(frame.height() - outer.height()));
        pos.setX(std::max(std::min(pos.x(), area.right() + 1 - outer.width()), area.left()));
        pos.setY(std::max(std::min(pos.y(), area.bottom() + 1 - outer.height()), area.top()));
        return pos;
    }

    Placement m_placement;
    QPointer<QWidget> m_anchor;
    FramePlacement *m_frame; // owned by the box
};

// Sets the box up with an "OK" button that is the default, and, when asked, a "Cancel" button.
// Esc and the close box choose Cancel when there is one, OK otherwise. Returns the OK button.
QPushButton *AddButtons(QMessageBox &box, bool withCancel)
{
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    if (withCancel)
        box.setEscapeButton(box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
    else
        box.setEscapeButton(ok);
    return ok;
}

} // namespace

void ShowErrorTaskDialog(const QString &text)
{
    PlacedMessageBox box(Placement::PrimaryWorkArea, nullptr);
    box.setWindowTitle(QStringLiteral("Error"));
    box.setIcon(QMessageBox::Critical);
    box.setText(text);
    box.RunFor(AddButtons(box, false));
}

bool ConfirmDialog(const QString &caption, const QString &text, QWidget *parent)
{
    PlacedMessageBox box(Placement::OverWindow, parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setIcon(QMessageBox::Information);
    box.setText(text);
    return box.RunFor(AddButtons(box, true));
}

void ShowErrorBox(const QString &caption, const QString &text)
{
    PlacedMessageBox box(Placement::AnchorScreen, QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setIcon(QMessageBox::Critical);
    box.setText(text);
    box.RunFor(AddButtons(box, false));
}

} // namespace ui
