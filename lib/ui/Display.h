#pragma once

#include <QString>

namespace ui {

// Why the program would find no display to show its windows on, as a sentence for standard
// error; empty when it will find one. Qt takes the platform that QT_QPA_PLATFORM names first,
// and without one the X11 platform, unless a Wayland display is given; the X11 platform needs
// the X server that DISPLAY names, and without it Qt aborts the process. Only that case is
// judged here: other platforms (offscreen, Wayland, a framebuffer) are left to Qt.
QString MissingDisplay();

} // namespace ui
