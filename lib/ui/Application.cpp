#include "ui/Application.h"

#include "ui/Cursors.h"

#include "rtl/ExecutablePath.h"
#include "ui/Dialogs.h"
#include "ui/Display.h"
#include "ui/Scaling.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QMetaObject>
#include <QSessionManager>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

// The resources live in a static library, so nothing would pull them into the program unless
// they are registered by name; Q_INIT_RESOURCE has to be used outside any namespace.
static void RegisterUiResources()
{
    Q_INIT_RESOURCE(ui);
}

namespace ui {

// Never destroyed: Run() takes Qt and the forms down when the loop ends, and whatever is left
// at exit is freed by the process ending.
TApplication *Application = new TApplication;

namespace {

// Ends the process at once, with exit code 0. _exit is async-signal-safe, so a signal handler
// may call it; it skips every destructor and flushes nothing, which is what "at once" means.
[[noreturn]] void EndAtOnce(int = 0)
{
    ::_exit(0);
}

void InstallTerminationHandler()
{
    struct sigaction action { };
    action.sa_handler = EndAtOnce;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Whether the X display this process shows its windows on has gone away: the X server ended,
// as it does when the desktop session ends.
bool DisplayLost()
{
#if QT_CONFIG(xcb)
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    const auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
#else
    return false;
#endif
}

// Qt's X11 platform ends the process with exit(1) when its connection to the X server breaks.
// Losing the display is the end of the session, which ends the program with exit code 0 as
// logging off does; an exit for any other reason keeps its own code.
void EndWithZeroWhenDisplayLost()
{
    if (DisplayLost())
        EndAtOnce();
}

void InstallDisplayLossHandler()
{
    static const bool installed = std::atexit(EndWithZeroWhenDisplayLost) == 0;
    Q_UNUSED(installed);
}

// The stored layouts name "Times New Roman"; Liberation Serif has the same metrics, so text
// takes the room the layouts were designed for. Fontconfig usually knows this alias too; saying
// it here keeps the program independent of the machine's fontconfig setup.
void InsertFontSubstitutes()
{
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/ui/tableview-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

// The Qt application object. Every event of the program passes through notify(), which makes
// it the one place where an exception escaping an event handler is caught and reported.
class QtApplication : public QApplication {
public:
    QtApplication(TApplication &owner, int &argc, char **argv) :
        QApplication(argc, argv), m_owner(owner)
    { }

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            const bool handled = QApplication::notify(receiver, event);
            // Closing the main form ends the program, as a quit request that nothing vetoes.
            if (event->type() == QEvent::Close && event->isAccepted() && receiver
                && receiver == m_owner.MainForm())
                m_owner.Terminate();
            return handled;
        } catch (...) {
            m_owner.HandleException();
            return false;
        }
    }

private:
    TApplication &m_owner;
};

TApplication::TApplication() = default;

TApplication::~TApplication()
{
    DestroyForms();
}

void TApplication::Initialize()
{
    if (m_qt)
        return;
    m_programName = QFile::encodeName(Title());
    if (m_programName.isEmpty())
        m_programName = "tableview";
    m_argc = 1;
    m_argv[0] = m_programName.data();
    m_argv[1] = nullptr;
    // Without a display Qt would abort, and there is no window to show an error in.
    if (const QString missing = MissingDisplay(); !missing.isEmpty()) {
        std::fprintf(stderr,
                     "%s: %s\nIt shows its window on a graphical desktop: start it on one, or "
                     "over ssh with X forwarding (ssh -X).\n",
                     m_programName.constData(), missing.toLocal8Bit().constData());
        std::exit(1);
    }
    // Qt reads its scaling settings as it starts.
    TakeOverDisplayScaling();
    m_qt = std::make_unique<QtApplication>(*this, m_argc, m_argv);

    RegisterUiResources();
    InsertFontSubstitutes();
    InstallSqlWaitCursor();
    QApplication::setWindowIcon(ApplicationIcon());
    // The main form's closing is what ends the loop (see notify); other windows closing never
    // does.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallTerminationHandler();
    InstallDisplayLossHandler();
#ifndef QT_NO_SESSIONMANAGER
    // The desktop session is ending (the user logs off or the machine shuts down).
    QObject::connect(m_qt.get(), &QGuiApplication::commitDataRequest, m_qt.get(),
                     [](QSessionManager &) { EndAtOnce(); });
#endif
}

void TApplication::AdoptForm(QWidget *form)
{
    m_forms.emplace_back(form);
    if (!m_mainForm)
        m_mainForm = form;
}

void TApplication::Run()
{
    Initialize();
    if (m_mainForm)
        m_mainForm->setVisible(true);
    QApplication::exec();

    DestroyForms();
    m_qt.reset();
    m_terminated = false;
}

void TApplication::DestroyForms()
{
    // The last created goes first, so the main form, created first, goes last.
    for (auto it = m_forms.rbegin(); it != m_forms.rend(); ++it)
        delete it->data();
    m_forms.clear();
    m_mainForm = nullptr;
}

void TApplication::Terminate()
{
    m_terminated = true;
    if (!m_qt)
        return;
    // When the request is reached, exit() ends every event loop that is running, modal ones
    // included, and sends no close events, so no window can refuse. What was posted after the
    // request is dropped: the loop stops there, and the program is ending.
    QMetaObject::invokeMethod(
        m_qt.get(),
        [] {
            QCoreApplication::removePostedEvents(nullptr);
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}

QString TApplication::Title() const
{
    return rtl::ApplicationTitle(rtl::ExecutableFileName());
}

void TApplication::ShowException(const std::exception &e)
{
    if (dynamic_cast<const EAbort *>(&e))
        return;
    ShowErrorBox(Title(), ExceptionText(e));
}

void TApplication::HandleException()
{
    try {
        throw;
    } catch (const std::exception &e) {
        ShowException(e);
    } catch (...) {
        ShowErrorBox(Title(), QStringLiteral("An unknown error occurred."));
    }
}

namespace {

// The innermost exception nested in `e` (e itself when nothing is nested), following
// std::nested_exception for as long as the nested one is a std::exception.
QString InnermostMessage(const std::exception &e)
{
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception &inner) {
        return InnermostMessage(inner);
    } catch (...) { }
    return QString::fromUtf8(e.what());
}

} // namespace

QString TApplication::ExceptionText(const std::exception &e)
{
    QString text = InnermostMessage(e);
    if (text.isEmpty())
        text = QString::fromUtf8(e.what());
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    return text;
}

} // namespace ui
