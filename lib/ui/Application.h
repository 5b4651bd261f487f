#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <memory>
#include <vector>

namespace ui {

// The silent exception: it unwinds like any other, but the application never reports it.
class EAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

class QtApplication;

// The application object: owns the Qt application and the forms, runs the event loop and
// reports exceptions that escape event handlers. There is exactly one, reached through the
// global `Application`; it exists before main() starts, and Initialize() brings up Qt.
class TApplication {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    // Creates the Qt application object (the program reads no command line, so it sees only
    // the program's name) with Qt's own display scaling off, since the forms scale themselves
    // (see Scaling.h), registers the icon and the font substitute, and makes SIGTERM and
    // the end of the desktop session (logging off, or the X display going away) end the
    // process at once with exit code 0. Without a display to show windows on (MissingDisplay)
    // it says so on standard error and ends the process with exit code 1 instead. Calling it
    // again while Qt is up does nothing.
    void Initialize();

    // The main form is a top-level window of its own, with its own taskbar entry showing its
    // caption and the application icon. Qt gives every unowned top-level window that entry,
    // and CreateForm never gives a form an owner; set to true before the first form exists.
    bool MainFormOnTaskbar = false;

    // Creates a form of class T (default-constructible, derived from QWidget), hidden, and
    // stores it in `reference`. The application owns it and destroys it when Run() ends. The
    // first form created becomes the main form.
    template <class T> void CreateForm(T *&reference)
    {
        auto form = std::make_unique<T>();
        reference = form.get();
        AdoptForm(form.release());
    }

    QWidget *MainForm() const { return m_mainForm; }

    // Shows the main form (its show event runs before it appears) and runs the event loop
    // until the main form is closed or a quit request posted by Terminate() is reached. Then
    // destroys the forms and the Qt application object, and returns; main() returns 0.
    // Initialize() may bring Qt up again afterwards (the tests do).
    void Run();

    // Posts a quit request and returns at once: the caller, and any showing under way, run to
    // their end first. The loop stops when it reaches the request, and any modal loop open at
    // that moment ends too. Nothing can veto it.
    void Terminate();

    // True from Terminate() until Run() has finished.
    bool Terminated() const { return m_terminated; }

    // The default title: the executable's file name without its folder, cut at the first '.',
    // the rest after the first character in lower case. Seen as the error box's caption.
    QString Title() const;

    // Shows `e` in the default error box, captioned with Title() (see ExceptionText). Modal to
    // the application; returns when the user dismisses it. An EAbort is not shown.
    void ShowException(const std::exception &e);

    // Reports the exception being handled: EAbort silently ignored, any other shown with
    // ShowException. Call it only inside a catch block. Every event handler's escaping
    // exception comes through here.
    void HandleException();

    // The default error box's text for `e`: the message of the innermost nested exception
    // (std::nested_exception), or e's own message when that one is empty, with a full stop
    // appended when the last character's code is above that of '.'.
    static QString ExceptionText(const std::exception &e);

private:
    void AdoptForm(QWidget *form);
    void DestroyForms();

    // The argument vector the Qt application keeps a reference to for its whole life.
    int m_argc = 1;
    QByteArray m_programName;
    char *m_argv[2] = {nullptr, nullptr};

    std::unique_ptr<QtApplication> m_qt;
    std::vector<QPointer<QWidget>> m_forms;
    QPointer<QWidget> m_mainForm;
    bool m_terminated = false;
};

// The one application object.
extern TApplication *Application;

} // namespace ui
