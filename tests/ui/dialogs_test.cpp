// The message dialogs: how each is set up, what each answer gives, and where each appears.
// Screens as in offscreen.json: the primary work area is 1000 x 700 at 100, 50; the second
// screen is 800 x 600 at 1100, 0.
#include "ModalProbe.h"
#include "qstring_printer.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using Dismiss = ModalProbe::Dismiss;

// Opens three kinds of dialog through one helper, while a probe answers each of them and keeps a
// snapshot of how it looked. A table of cases gives the expected look and answer for each way of
// dismissing a dialog, and the placement fixture compares the snapshot's position with a window or
// work area of known size. A dialog call returns only after the box is gone, so the probe has to
// exist before the call.
enum class Kind { ErrorTask, Confirm, ErrorBox };

// One row pairs a dialog and a way to dismiss it with the expected snapshot. The escape button is
// OK where that is the only button and Cancel for the confirmation, which is why Escape and the
// close box both make ConfirmDialog return false.
struct DialogCase {
    const char *name;
    Kind kind;
    Dismiss dismiss;
    QString caption;
    QMessageBox::Icon icon;
    QStringList buttons;
    QString escape;
    std::optional<bool> result; // what ConfirmDialog returns
};

// Opens the dialog, has it dismissed as the case says, and returns what it looked like.
BoxSnapshot Open(Kind kind, Dismiss dismiss, std::optional<bool> *result = nullptr,
                 const QString &text = "Some text")
{
    ModalProbe probe(dismiss);
    switch (kind) {
    case Kind::ErrorTask:
        ui::ShowErrorTaskDialog(text);
        break;
    case Kind::Confirm: {
        const bool answer = ui::ConfirmDialog("Confirm", text);
        // Only this kind writes the result, so the caller's optional stays std::nullopt for the
        // two dialogs that give no answer.
        if (result)
            *result = answer;
        break;
    }
    case Kind::ErrorBox:
        ui::ShowErrorBox("Caption", text);
        break;
    }
    // ASSERT_EQ works only in functions returning void, so a wrong count is just recorded here,
    // and the empty snapshot in the next line keeps front() from being called on an empty vector.
    EXPECT_EQ(probe.Seen().size(), 1u);
    return probe.Seen().empty() ? BoxSnapshot {} : probe.Seen().front();
}

class DialogTest : public testing::TestWithParam<DialogCase> { };

TEST_P(DialogTest, IsSetUpAndAnswersAsItShould)
{
    const DialogCase &c = GetParam();
    std::optional<bool> result;
    const BoxSnapshot box = Open(c.kind, c.dismiss, &result, "Delete record?");
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_EQ(box.icon, c.icon);
    EXPECT_EQ(box.text, "Delete record?");
    EXPECT_EQ(box.informativeText, "") << "no separate heading or second text";
    EXPECT_EQ(box.textFormat, Qt::PlainText);
    EXPECT_EQ(box.buttons, c.buttons);
    EXPECT_EQ(box.defaultButton, "OK");
    EXPECT_EQ(box.escapeButton, c.escape);
    EXPECT_EQ(box.modality, Qt::ApplicationModal);
    EXPECT_EQ(result, c.result);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogTest,
    testing::Values(
        DialogCase{"ErrorTaskEnter", Kind::ErrorTask, Dismiss::Enter, "Error",
                   QMessageBox::Critical, {"OK"}, "OK", std::nullopt},
        DialogCase{"ErrorTaskEscape", Kind::ErrorTask, Dismiss::Escape, "Error",
                   QMessageBox::Critical, {"OK"}, "OK", std::nullopt},
        DialogCase{"ErrorTaskCloseBox", Kind::ErrorTask, Dismiss::CloseBox, "Error",
                   QMessageBox::Critical, {"OK"}, "OK", std::nullopt},
        DialogCase{"ConfirmEnter", Kind::Confirm, Dismiss::Enter, "Confirm",
                   QMessageBox::Information, {"OK", "Cancel"}, "Cancel", true},
        DialogCase{"ConfirmEscape", Kind::Confirm, Dismiss::Escape, "Confirm",
                   QMessageBox::Information, {"OK", "Cancel"}, "Cancel", false},
        DialogCase{"ConfirmCloseBox", Kind::Confirm, Dismiss::CloseBox, "Confirm",
                   QMessageBox::Information, {"OK", "Cancel"}, "Cancel", false},
        DialogCase{"ConfirmCancel", Kind::Confirm, Dismiss::ClickCancel, "Confirm",
                   QMessageBox::Information, {"OK", "Cancel"}, "Cancel", false},
        DialogCase{"ErrorBoxEnter", Kind::ErrorBox, Dismiss::Enter, "Caption",
                   QMessageBox::Critical, {"OK"}, "OK", std::nullopt},
        DialogCase{"ErrorBoxCloseBox", Kind::ErrorBox, Dismiss::CloseBox, "Caption",
                   QMessageBox::Critical, {"OK"}, "OK", std::nullopt}),
    [](const auto &p) { return std::string(p.param.name); });
// clang-format on

TEST(Dialogs, ShowMarkupAsPlainText)
{
    // Under Qt::AutoText, the default of QMessageBox, a text with such tags would be taken for
    // rich text and the tags would vanish from the screen.
    const BoxSnapshot box = Open(Kind::ErrorTask, Dismiss::Enter, nullptr, "<b>x</b> & <i>");
    EXPECT_EQ(box.text, "<b>x</b> & <i>");
    EXPECT_EQ(box.textFormat, Qt::PlainText);
}

// A window on the second screen, active, as the program's main form would be.
class DialogPlacement : public testing::Test {
protected:
    void SetUp() override
    {
        m_window.setWindowTitle("Form1");
        m_window.resize(600, 400);
        m_window.move(1200, 100);
        m_window.show();
        m_window.activateWindow();
        QApplication::setActiveWindow(&m_window);
        // A fatal failure in SetUp skips the test body, so no placement is measured against a
        // window that never became active.
        ASSERT_EQ(QApplication::activeWindow(), &m_window);
    }

    QWidget m_window;
};

TEST_F(DialogPlacement, ErrorTaskDialogIsCentredOnThePrimaryWorkArea)
{
    const BoxSnapshot box = Open(Kind::ErrorTask, Dismiss::Enter);
    EXPECT_EQ(box.position, ui::CentredInArea(QRect(100, 50, 1000, 700), box.outerSize));
    // The expected position above comes from the program's own function, so this line checks
    // without it that the box lies away from the left edge at 100.
    EXPECT_GT(box.position.x(), 100) << "a small box is not pushed against the edge";
}

TEST_F(DialogPlacement, ConfirmDialogIsCentredOverTheActiveWindow)
{
    const BoxSnapshot box = Open(Kind::Confirm, Dismiss::Escape);
    const QRect frame = m_window.frameGeometry();
    EXPECT_EQ(box.position.x(), frame.left() + (frame.width() - box.outerSize.width()) / 2);
    EXPECT_EQ(box.position.y(), frame.top() + (frame.height() - box.outerSize.height()) / 2);
}

TEST_F(DialogPlacement, ConfirmDialogStaysInsideTheScreen)
{
    // Mostly off the right edge of the second screen, which ends at 1900.
    m_window.move(1800, 100);
    // The frame starts at 1800 and is 600 + 2 * 2 = 604 wide, so its middle lies at 2102. A box
    // centred there would end beyond 1900; it has to move left until its right edge is exactly
    // there.
    const BoxSnapshot box = Open(Kind::Confirm, Dismiss::Escape);
    EXPECT_EQ(box.position.x() + box.outerSize.width(), 1900);
}

TEST_F(DialogPlacement, ErrorBoxIsCentredOnTheActiveWindowsScreen)
{
    const BoxSnapshot box = Open(Kind::ErrorBox, Dismiss::Enter);
    EXPECT_EQ(box.position, ui::CentredInArea(QRect(1100, 0, 800, 600), box.outerSize));
}

} // namespace
