/*
 * Draws a cursor from a character map, once, and shows it through Qt's stack of override cursors.
 * UI code gets it by holding a SqlWaitCursorScope; the data-access layer gets it through a hook,
 * once InstallSqlWaitCursor() has registered one. Both routes push on start and pop on end, so
 * each push needs exactly one pop: a missing one leaves the hourglass up, an extra one takes down
 * an outer wait's cursor.
 */
#include "ui/Cursors.h"

#include "data/WaitCursor.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <array>

namespace ui {

namespace {

// Also the length of every string below: the drawing loop reads this many characters from each row
// without looking for its end.
constexpr int kSize = 32;
// The waist of the hourglass, where the sand runs through.
constexpr int kHotX = 16;
// Counted from 0, row 10 has its only 'g' in column 16, between two 'X'; a redrawn picture needs
// both values checked again.
constexpr int kHotY = 10;

// The cursor, pixel by pixel: 'X' black, 'o' white, 'g' grey sand, '.' transparent. White
// strokes inside black outlines read on light and dark backgrounds alike.
// clang-format off
constexpr std::array<const char *, kSize> kSqlWaitPixels = {
    "........XXXXXXXXXXXXXXXXX.......",
    "........XoooooooooooooooX.......",
    "........XXXXXXXXXXXXXXXXX.......",
    ".........XoooooooooooooX........",
    ".........XoooooooooooooX........",
    "..........XoooooooooooX.........",
    "...........XgggggggggX..........",
    "............XgggggggX...........",
    ".............XgggggX............",
    "..............XgggX.............",
    "...............XgX..............",
    "..............XogoX.............",
    ".............XoogooX............",
    "............XooogoooX...........",
    "...........XoooogooooX..........",
    "..........XooogggggoooX.........",
    ".........XoogggggggggooX........",
    ".........XgggggggggggggX........",
    "........XXXXXXXXXXXXXXXXX.......",
    "........XoooooooooooooooX.......",
    "........XXXXXXXXXXXXXXXXX.......",
    "................................",
    "......XXXXX...XXXXX..XXX........",
    ".....XXoooXX.XXoooXX.XoX........",
    ".....XoXXXoX.XoXXXoX.XoX........",
    ".....XoXXXXX.XoX.XoX.XoX........",
    ".....XXoooXX.XoXXXoX.XoX........",
    ".....XXXXXoX.XoXoXoX.XoX........",
    ".....XoXXXoX.XoXXoXX.XoXXXXX....",
    ".....XXoooXX.XXooXoX.XoooooX....",
    "......XXXXX...XXXXXX.XXXXXXX....",
    "................................",
};
// clang-format on

QPixmap DrawSqlWaitPixmap()
{
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, and the loop writes nothing for '.', so the
    // background must be cleared first.
    image.fill(Qt::transparent);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            switch (kSqlWaitPixels[static_cast<std::size_t>(y)][x]) {
            case 'X':
                image.setPixelColor(x, y, Qt::black);
                break;
            case 'o':
                image.setPixelColor(x, y, Qt::white);
                break;
            case 'g':
                image.setPixelColor(x, y, QColor(96, 96, 96));
                break;
            default:
                break;
            }
        }
    }
    return QPixmap::fromImage(image);
}

} // namespace

const QCursor &SqlWaitCursor()
{
    // A local static is built on the first call; at namespace scope the pixmap would be made
    // before main() has created the application object.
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

namespace {

// The bridge from the data-access layer, which knows nothing of the UI, to the cursor.
class SqlWaitCursorHook : public data::WaitCursorHook {
public:
    void Begin() override { QGuiApplication::setOverrideCursor(SqlWaitCursor()); }
    void End() override { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

void InstallSqlWaitCursor()
{
    // Static because only its address is handed over, which must stay valid after this function
    // returns.
    static SqlWaitCursorHook hook;
    data::SetWaitCursorHook(&hook);
}

} // namespace ui
