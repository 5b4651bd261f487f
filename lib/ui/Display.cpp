#include "ui/Display.h"

#include <QByteArray>
#include <QList>
#include <QtGui/qtguiglobal.h>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace ui {

namespace {

// The name of the platform Qt tries first: the first of QT_QPA_PLATFORM's ';'-separated names,
// without the options that may follow it after ':'. Empty when none is named.
QByteArray firstPlatform()
{
    const QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    return platforms.split(';').constFirst().split(':').constFirst().trimmed();
}

} // namespace

QString MissingDisplay()
{
#if QT_CONFIG(xcb)
    const QByteArray platform = firstPlatform();
    if (platform.isEmpty() ? !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") : platform != "xcb")
        return {};
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("no display found: DISPLAY is not set.");
    // A connection of its own, closed again at once: Qt makes its own, and treats a failure to
    // connect as fatal.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!connected)
        return QStringLiteral("no display found: the X display \"%1\" cannot be reached.")
            .arg(QString::fromLocal8Bit(display));
#endif
    return {};
}

} // namespace ui
