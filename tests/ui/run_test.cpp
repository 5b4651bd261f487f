// Application::Run: showing the main form, the event loop, and the two ways it ends. Each test
// runs the loop to its end, which takes Qt down, so the fixture brings it up again.
#include "ModalProbe.h"
#include "qstring_printer.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

using ui::Application;

namespace {

ui::FormLayout MainLayout()
{
    ui::FormLayout layout;
    layout.name = "Form1";
    layout.caption = "Form1";
    layout.clientSize = QSize(785, 439);
    return layout;
}

// A main form that records what reached the screen, and can refuse to close.
class MainForm : public ui::TForm {
public:
    MainForm() : TForm(MainLayout()) { }

    bool refuseClose = false;
    bool *appeared = nullptr; // set when the form reaches the screen

protected:
    void showEvent(QShowEvent *event) override
    {
        if (appeared)
            *appeared = true;
        TForm::showEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (refuseClose)
            event->ignore();
    }
};

// Counts the posted events that reach it.
class Counter : public QObject {
public:
    int events = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++events;
        return true;
    }
};

class RunTest : public testing::Test {
protected:
    void SetUp() override { Application->CreateForm(m_form); }
    void TearDown() override { Application->Initialize(); }

    // Runs `step` once the loop is running.
    void Soon(const std::function<void()> &step) { QTimer::singleShot(0, step); }

    MainForm *m_form = nullptr;
};

TEST_F(RunTest, ShowsTheMainFormCentredAndEndsWhenItCloses)
{
    EXPECT_EQ(Application->MainForm(), m_form);
    EXPECT_TRUE(m_form->isHidden());
    int shows = 0;
    m_form->OnShow = [&](QObject *) { ++shows; };
    bool visibleInLoop = false;
    QPoint position;
    Soon([&] {
        visibleInLoop = m_form->isVisible();
        position = m_form->pos();
        m_form->close();
    });
    QPointer<QWidget> form = m_form;
    Application->Run();

    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(visibleInLoop);
    // 1000 x 700 work area at 100, 50; the frame adds 2 on each side: 789 x 443.
    EXPECT_EQ(position, QPoint(100 + 105, 50 + 128));
    EXPECT_TRUE(form.isNull()) << "Run destroys the forms when the loop has ended";
}

TEST_F(RunTest, ClosingAnotherWindowDoesNotEndTheLoop)
{
    MainForm *second = nullptr;
    Application->CreateForm(second);
    bool stillRunning = false;
    Soon([&] {
        second->show();
        second->close();
        Soon([&] {
            stillRunning = true;
            m_form->close();
        });
    });
    Application->Run();
    EXPECT_TRUE(stillRunning);
}

TEST_F(RunTest, TerminateOnlyPostsAQuitRequest)
{
    Counter before, after;
    bool handlerFinished = false;
    Soon([&] {
        QCoreApplication::postEvent(&before, new QEvent(QEvent::User));
        Application->Terminate();
        EXPECT_TRUE(Application->Terminated());
        EXPECT_TRUE(m_form->isVisible()) << "nothing has ended yet";
        QCoreApplication::postEvent(&after, new QEvent(QEvent::User));
        handlerFinished = true;
    });
    Application->Run();

    EXPECT_TRUE(handlerFinished);
    EXPECT_EQ(before.events, 1) << "what was posted before the request is handled";
    EXPECT_EQ(after.events, 0) << "the loop stops when it reaches the request";
    EXPECT_FALSE(Application->Terminated()) << "Run clears the state when it is done";
}

TEST_F(RunTest, NoWindowCanVetoTerminate)
{
    m_form->refuseClose = true;
    bool refused = false;
    Soon([&] {
        m_form->close();
        refused = m_form->isVisible();
        Application->Terminate();
    });
    Application->Run();
    EXPECT_TRUE(refused);
}

// The start-up failure: the show handler reports an error while nothing of the program is on
// the screen, then asks the program to end. The showing runs to its end, and the main form
// never appears.
TEST_F(RunTest, TerminateDuringTheShowHandler)
{
    bool handlerFinished = false;
    m_form->OnShow = [&](QObject *) {
        ui::ShowErrorTaskDialog("Cannot connect.");
        Application->Terminate();
        handlerFinished = true;
    };
    bool appeared = false;
    m_form->appeared = &appeared;
    ModalProbe probe(ModalProbe::Dismiss::Enter);
    Application->Run();

    ASSERT_EQ(probe.Seen().size(), 1u);
    EXPECT_EQ(probe.Seen().front().otherVisibleWindows, QStringList());
    EXPECT_TRUE(handlerFinished);
    EXPECT_FALSE(appeared);
}

} // namespace
