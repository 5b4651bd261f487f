#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QScreen;

namespace ui {

// Layouts are designed at 96 pixels per inch, and the program scales every stored measure to
// the DPI of the screen a window lies on itself: Qt's own high-DPI scaling stays off, so that
// a control's edges, not its position and size apart, are what gets rounded.
constexpr int kDesignDpi = 96;

// `value`, a measure in pixels at `fromDpi`, in pixels at `toDpi`: multiplied by
// toDpi / fromDpi and rounded to the nearest whole pixel, halves away from zero. Unchanged when
// the two are equal or either is not positive.
int ScaleMeasure(int value, int toDpi, int fromDpi);

// A size or a control's bounds at `toDpi`. For bounds the left and top edges and the right and
// bottom edges are scaled, and the width and height follow from them.
QSize ScaleSize(const QSize &size, int toDpi, int fromDpi);
QRect ScaleBounds(const QRect &bounds, int toDpi, int fromDpi);

// `font` with its pixel size scaled; a font sized in points is left as it is, since the
// screen's DPI already turns points into pixels.
QFont ScaleFont(const QFont &font, int toDpi, int fromDpi);

// Turns Qt's own high-DPI scaling off, so that Qt draws one pixel for each of the program's,
// and takes the factor asked for with QT_SCALE_FACTOR away from Qt's scaling into the logical
// DPI of the screens: 96 times the factor (or QT_FONT_DPI times it, when that is set) then
// stands for every screen, in place of the desktop's DPI. Call it before the Qt application
// object exists; later calls change nothing.
void TakeOverDisplayScaling();

// The DPI windows on `screen` are scaled to: the screen's logical DPI, which is what the
// desktop asks for (Xft.dpi on X11) or what QT_SCALE_FACTOR made of it, rounded. 96 without a
// screen.
int ScreenDpi(const QScreen *screen);

} // namespace ui
