#include "ui/Cursors.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace ui {

namespace {

constexpr int kSize = 32;
// The waist of the hourglass, where the two bulbs meet.
constexpr int kHotX = 16;
constexpr int kHotY = 10;

// Strokes `path` white, one pixel wide, inside a black band three pixels wide. Coordinates are
// pixel centres, so the lines fall on whole pixels.
void StrokeOutlined(QPainter &painter, const QPainterPath &path)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPath(path);
    painter.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPath(path);
}

void DrawHourglass(QPainter &painter)
{
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    // The caps at the top and the bottom.
    painter.drawRect(QRectF(7.5, 0.5, 18, 3));
    painter.drawRect(QRectF(7.5, 17.5, 18, 3));
    // The glass: two bulbs meeting at the waist.
    const QPolygonF glass{{10.5, 3.5},  {22.5, 3.5},  {22.5, 5.5},  {17.5, 10.5}, {22.5, 15.5},
                          {22.5, 17.5}, {10.5, 17.5}, {10.5, 15.5}, {15.5, 10.5}, {10.5, 5.5}};
    painter.drawPolygon(glass);
    // Sand: what is left above, what has run through below, and the grains falling between.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(96, 96, 96));
    painter.drawPolygon(QPolygonF{{13.0, 6.0}, {20.0, 6.0}, {16.5, 9.5}});
    painter.drawPolygon(QPolygonF{{11.0, 17.0}, {22.0, 17.0}, {22.0, 16.0}, {16.5, 13.0},
                                  {11.0, 16.0}});
    painter.fillRect(QRect(16, 11, 1, 2), QColor(96, 96, 96));
}

void DrawSqlLetters(QPainter &painter)
{
    QPainterPath letters;
    // S
    letters.moveTo(9.5, 23.5);
    letters.lineTo(4.5, 23.5);
    letters.lineTo(4.5, 26.5);
    letters.lineTo(9.5, 26.5);
    letters.lineTo(9.5, 29.5);
    letters.lineTo(4.5, 29.5);
    // Q: a box with its tail at the lower right
    letters.addRect(QRectF(12.5, 23.5, 6, 6));
    letters.moveTo(16.5, 27.5);
    letters.lineTo(19.5, 30.5);
    // L
    letters.moveTo(22.5, 23.5);
    letters.lineTo(22.5, 29.5);
    letters.lineTo(27.5, 29.5);
    StrokeOutlined(painter, letters);
}

QPixmap DrawSqlWaitPixmap()
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    DrawHourglass(painter);
    DrawSqlLetters(painter);
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

const QCursor &SqlWaitCursor()
{
    static const QCursor cursor(DrawSqlWaitPixmap(), kHotX, kHotY);
    return cursor;
}

SqlWaitCursorScope::SqlWaitCursorScope()
{
    QGuiApplication::setOverrideCursor(SqlWaitCursor());
}

SqlWaitCursorScope::~SqlWaitCursorScope()
{
    QGuiApplication::restoreOverrideCursor();
}

} // namespace ui
