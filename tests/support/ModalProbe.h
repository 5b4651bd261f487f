#pragma once

#include <QMessageBox>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

// What a message box looked like while it was open.
struct BoxSnapshot {
    QString caption;
    QString text;
    QString informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat textFormat = Qt::AutoText;
    Qt::WindowModality modality = Qt::NonModal;
    QStringList buttons; // the captions, left to right as laid out
    QString defaultButton; // caption of the default button, "" when there is none
    QString escapeButton; // caption of the button Esc and the close box choose
    QPoint position; // top-left corner of the frame
    QSize outerSize; // size including the frame
    QStringList otherVisibleWindows; // titles of the program's other visible windows
};

// Watches, while it lives, for a modal message box to open in whatever event loop is running,
// records it, and dismisses it the way the test asks, as the user would: a key pressed in the
// widget that has the focus, a click on a button, or the window's close box.
class ModalProbe {
public:
    enum class Dismiss { Enter, Escape, CloseBox, ClickCancel };

    explicit ModalProbe(Dismiss how);
    ~ModalProbe();
    ModalProbe(const ModalProbe &) = delete;
    ModalProbe &operator=(const ModalProbe &) = delete;

    const std::vector<BoxSnapshot> &Seen() const { return m_seen; }

private:
    void Poll();

    Dismiss m_how;
    QTimer m_timer;
    std::vector<BoxSnapshot> m_seen;
};
