#pragma once

#include <QCursor>

namespace ui {

// The cursor shown while the program waits for the database: an hourglass above the letters
// "SQL", white with a black outline on a transparent 32 x 32 image, so that it reads on any
// background. Its hot spot is the hourglass's waist. Made on first use, which needs a
// QGuiApplication.
const QCursor &SqlWaitCursor();

// Shows SqlWaitCursor() over every window of the program for as long as the scope lives, and
// puts back whatever cursor was there before. Scopes nest: the outermost one's end restores
// the cursor that was showing before it.
class SqlWaitCursorScope {
public:
    SqlWaitCursorScope();
    ~SqlWaitCursorScope();
    SqlWaitCursorScope(const SqlWaitCursorScope &) = delete;
    SqlWaitCursorScope &operator=(const SqlWaitCursorScope &) = delete;
};

// Makes the data-access layer show SqlWaitCursor() while it opens a query or fetches rows.
void InstallSqlWaitCursor();

} // namespace ui
