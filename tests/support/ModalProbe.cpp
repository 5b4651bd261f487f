/*
 * Finds an open modal message box from a 5 ms timer, because the code that opened it is blocked in
 * the box's own event loop and only events run there. Each poll that finds a visible box first
 * records its look and then dismisses it, so one probe can handle several boxes in turn. The probe
 * must exist before the call that opens the box.
 */
#include "ModalProbe.h"

#include "ui/Form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <algorithm>

ModalProbe::ModalProbe(Dismiss how) : m_how(how)
{
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start();
}

ModalProbe::~ModalProbe()
{
    m_timer.stop();
}

void ModalProbe::Poll()
{
    // The cast gives null when no modal window is open and for other kinds of dialog, which are
    // left alone.
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;

    BoxSnapshot shot;
    shot.caption = box->windowTitle();
    shot.text = box->text();
    shot.informativeText = box->informativeText();
    shot.icon = box->icon();
    shot.textFormat = box->textFormat();
    shot.modality = box->windowModality();
    auto buttons = box->buttons();
    // The order of buttons() need not be the order on screen, so the x positions decide.
    std::sort(buttons.begin(), buttons.end(),
              [](const QAbstractButton *a, const QAbstractButton *b) { return a->x() < b->x(); });
    for (const QAbstractButton *button : buttons)
        shot.buttons << button->text();
    if (const QPushButton *button = box->defaultButton())
        shot.defaultButton = button->text();
    if (const QAbstractButton *button = box->escapeButton())
        shot.escapeButton = button->text();
    shot.position = box->pos();
    shot.outerSize = ui::OuterSize(box);
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (window != box && window->isVisible())
            shot.otherVisibleWindows << window->windowTitle();
    }
    // Stored before the box is dismissed, since back() below must be this box's entry.
    m_seen.push_back(shot);

    QWidget *focus = QApplication::focusWidget();
    // With no focus inside the box, the key goes to the box itself.
    QWidget *target = focus && box->isAncestorOf(focus) ? focus : box;
    switch (m_how) {
    case Dismiss::Enter:
        QTest::keyClick(target, Qt::Key_Return);
        break;
    case Dismiss::Escape:
        QTest::keyClick(target, Qt::Key_Escape);
        break;
    case Dismiss::CloseBox:
        // The same way in as the window manager's close button.
        box->windowHandle()->close();
        break;
    case Dismiss::ClickCancel:
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QLatin1String("Cancel"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
        break;
    }
    // A box that did not go away would hang the test; fail loudly instead.
    if (box->isVisible()) {
        box->done(-1);
        m_seen.back().caption += QStringLiteral(" [not dismissed]");
    }
}
