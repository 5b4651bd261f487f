// The application object: the default error box's text and caption, exceptions escaping event
// handlers, and how the program ends.
#include "ModalProbe.h"
#include "qstring_printer.h"
#include "ui/Application.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>

using ui::Application;

namespace {

struct TextCase {
    const char *name;
    std::string message;
    QString shown;
};

class ExceptionTextTest : public testing::TestWithParam<TextCase> { };

TEST_P(ExceptionTextTest, AppendsAFullStopAfterCharactersAboveIt)
{
    EXPECT_EQ(ui::TApplication::ExceptionText(std::runtime_error(GetParam().message)),
              GetParam().shown);
}

// '.' is U+002E: a last character above it gets a full stop, one at or below it does not.
INSTANTIATE_TEST_SUITE_P(
    Messages, ExceptionTextTest,
    testing::Values(TextCase {"Letter", "abc", "abc."}, TextCase {"FullStop", "abc.", "abc."},
                    TextCase {"Exclamation", "abc!", "abc!"}, TextCase {"Comma", "a, b,", "a, b,"},
                    TextCase {"Hyphen", "a-", "a-"}, TextCase {"Question", "abc?", "abc?."},
                    TextCase {"Digit", "code 42", "code 42."}, TextCase {"Slash", "a/", "a/."},
                    TextCase {"Colon", "a:", "a:."}, TextCase {"ClosingParen", "(a)", "(a)"},
                    TextCase {"Space", "abc ", "abc "}, TextCase {"Empty", "", ""},
                    TextCase {"Cyrillic", "Ошибка", "Ошибка."},
                    TextCase {"LineBreak", "line one\nline two", "line one\nline two."}),
    [](const auto &p) { return std::string(p.param.name); });

// Builds an exception chain: each message wraps the next, the last is the innermost.
std::exception_ptr Chain(const std::vector<std::string> &messages)
{
    std::exception_ptr inner;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        try {
            if (inner) {
                try {
                    std::rethrow_exception(inner);
                } catch (...) {
                    std::throw_with_nested(std::runtime_error(*it));
                }
            }
            throw std::runtime_error(*it);
        } catch (...) {
            inner = std::current_exception();
        }
    }
    return inner;
}

QString TextOf(const std::exception_ptr &chain)
{
    try {
        std::rethrow_exception(chain);
    } catch (const std::exception &e) {
        return ui::TApplication::ExceptionText(e);
    }
}

TEST(ExceptionText, ShowsTheInnermostNestedMessage)
{
    EXPECT_EQ(TextOf(Chain({"Outer", "Middle", "Innermost"})), "Innermost.");
    EXPECT_EQ(TextOf(Chain({"Outer", "Inner!"})), "Inner!");
}

TEST(ExceptionText, FallsBackToItsOwnMessageWhenTheInnermostIsEmpty)
{
    EXPECT_EQ(TextOf(Chain({"Outer", "Middle", ""})), "Outer.");
}

TEST(ExceptionText, StopsAtANestedObjectThatIsNoStandardException)
{
    try {
        try {
            throw 42;
        } catch (...) {
            std::throw_with_nested(std::runtime_error("Wrapper"));
        }
    } catch (const std::exception &e) {
        EXPECT_EQ(ui::TApplication::ExceptionText(e), "Wrapper.");
    }
}

// The test binary is called "UI_Shell.Tests", so its default title shows the rule: cut at the
// first full stop, and lower case after the first character.
TEST(ApplicationTitle, ComesFromTheExecutableName)
{
    EXPECT_EQ(Application->Title(), "Ui_shell");
}

// A widget whose key handler throws what the test gives it, and counts the keys it handled.
class ThrowingWidget : public QWidget {
public:
    std::function<void()> onKey;
    int handled = 0;

protected:
    void keyPressEvent(QKeyEvent *) override
    {
        if (onKey)
            onKey();
        ++handled;
    }
};

class EscapingException : public testing::Test {
protected:
    void SetUp() override { m_widget.show(); }

    // Presses a key in the widget, with the probe watching for boxes.
    std::vector<BoxSnapshot> PressKey(const std::function<void()> &onKey)
    {
        ModalProbe probe(ModalProbe::Dismiss::Enter);
        m_widget.onKey = onKey;
        QTest::keyClick(&m_widget, Qt::Key_Delete);
        m_widget.onKey = nullptr;
        return probe.Seen();
    }

    ThrowingWidget m_widget;
};

TEST_F(EscapingException, IsShownInTheDefaultErrorBoxAndTheProgramCarriesOn)
{
    const auto seen = PressKey([] { throw std::runtime_error("Deleting the record failed"); });
    ASSERT_EQ(seen.size(), 1u);
    const BoxSnapshot &box = seen.front();
    EXPECT_EQ(box.caption, "Ui_shell");
    EXPECT_EQ(box.text, "Deleting the record failed.");
    EXPECT_EQ(box.informativeText, "");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QStringList {"OK"});
    EXPECT_EQ(box.defaultButton, "OK");
    EXPECT_EQ(box.modality, Qt::ApplicationModal);
    EXPECT_EQ(m_widget.handled, 0);

    // The next event reaches its handler as usual.
    EXPECT_TRUE(PressKey({}).empty());
    EXPECT_EQ(m_widget.handled, 1);
}

TEST_F(EscapingException, ShowsTheInnermostNestedMessage)
{
    const auto seen = PressKey([] { std::rethrow_exception(Chain({"Query failed", "Locked"})); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front().text, "Locked.");
}

TEST_F(EscapingException, AbortIsSilent)
{
    EXPECT_TRUE(PressKey([] { throw ui::EAbort(); }).empty());
    EXPECT_EQ(m_widget.handled, 0);
}

TEST_F(EscapingException, OfAnUnknownKindIsStillReported)
{
    const auto seen = PressKey([] { throw 42; });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front().caption, "Ui_shell");
    EXPECT_FALSE(seen.front().text.isEmpty());
}

TEST(ApplicationEnding, TerminationSignalEndsTheProcessWithExitCodeZero)
{
    EXPECT_EXIT(std::raise(SIGTERM), testing::ExitedWithCode(0), "");
}

} // namespace
