#include "ui/Scaling.h"

#include <QByteArray>
#include <QScreen>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ui {

namespace {

bool g_tookOver = false;

} // namespace

int ScaleMeasure(int value, int toDpi, int fromDpi)
{
    if (toDpi == fromDpi || toDpi <= 0 || fromDpi <= 0)
        return value;
    // In whole numbers, so that a half is exactly a half.
    const std::int64_t product = std::int64_t(value) * toDpi;
    const std::int64_t quotient = product / fromDpi;
    const std::int64_t remainder = product % fromDpi;
    if (2 * std::llabs(remainder) < fromDpi)
        return static_cast<int>(quotient);
    return static_cast<int>(quotient + (product < 0 ? -1 : 1));
}

QSize ScaleSize(const QSize &size, int toDpi, int fromDpi)
{
    return {ScaleMeasure(size.width(), toDpi, fromDpi),
            ScaleMeasure(size.height(), toDpi, fromDpi)};
}

QRect ScaleBounds(const QRect &bounds, int toDpi, int fromDpi)
{
    // QRect's right() and bottom() are the last pixel inside; the edge lies one beyond.
    const int left = ScaleMeasure(bounds.x(), toDpi, fromDpi);
    const int top = ScaleMeasure(bounds.y(), toDpi, fromDpi);
    const int right = ScaleMeasure(bounds.x() + bounds.width(), toDpi, fromDpi);
    const int bottom = ScaleMeasure(bounds.y() + bounds.height(), toDpi, fromDpi);
    return QRect(left, top, right - left, bottom - top);
}

QFont ScaleFont(const QFont &font, int toDpi, int fromDpi)
{
    QFont scaled = font;
    if (font.pixelSize() > 0)
        scaled.setPixelSize(std::max(1, ScaleMeasure(font.pixelSize(), toDpi, fromDpi)));
    return scaled;
}

void TakeOverDisplayScaling()
{
    if (g_tookOver)
        return;
    g_tookOver = true;
    bool ok = false;
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    // Qt applies QT_SCALE_FACTOR even with its screen scaling off, so the variable goes.
    qunsetenv("QT_SCALE_FACTOR");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (!ok || !std::isfinite(factor) || factor <= 0 || factor == 1)
        return;
    // The factor goes into the DPI Qt gives every screen, so that all Qt sizes from it (text
    // in points, the style's measures, the message boxes) grows with the windows. That DPI
    // stands in for the desktop's (Xft.dpi): the factor applies to QT_FONT_DPI when that is
    // set, and to 96 otherwise.
    const int fontDpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
    const double dpi = (fontDpi > 0 ? fontDpi : kDesignDpi) * factor;
    if (dpi >= 1 && dpi <= 10000)
        qputenv("QT_FONT_DPI", QByteArray::number(qRound(dpi)));
}

int ScreenDpi(const QScreen *screen)
{
    if (!screen)
        return kDesignDpi;
    const double dpi = screen->logicalDotsPerInch();
    // A DPI no screen has scales nothing.
    if (!(dpi >= 1 && dpi <= 10000))
        return kDesignDpi;
    return static_cast<int>(std::lround(dpi));
}

} // namespace ui
