#pragma once

#include <QString>

class QWidget;

namespace ui {

// The program's message dialogs. Each one is a QMessageBox that shows its text as plain text
// (never as markup), with button captions set here rather than taken from a translation, and
// each is modal to the whole application: every other window is disabled while it shows.
// Each returns when the user has dismissed it.

// The start-up error: caption "Error", the error icon, `text` as the body with no separate
// heading, one "OK" button that is the default. Esc and the close box dismiss it as well. It
// is centred on the primary screen's work area, as no window of the program is on the screen
// when it shows.
void ShowErrorTaskDialog(const QString &text);

// A question with "OK" (the default) and "Cancel" under the information icon. True only when
// the user chooses OK; Cancel, Esc and the close box give false. It is centred on `parent`,
// or on the active window when `parent` is null, and is kept inside that window's screen; with
// no window at all it is centred on the primary screen.
bool ConfirmDialog(const QString &caption, const QString &text, QWidget *parent = nullptr);

// The default error box: the error icon, `text`, and one "OK" button, which is also what Esc
// and the close box choose. It is centred on the screen of the active window (the primary
// screen when no window is active).
void ShowErrorBox(const QString &caption, const QString &text);

} // namespace ui
