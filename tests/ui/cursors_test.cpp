// The SQL wait cursor: its image, and the scope that shows it.
#include "ui/Cursors.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Reads the wait cursor back as pixels and sorts them by colour, then follows Qt's stack of
// override cursors through nested scopes. That stack belongs to the whole application, so scopes
// have to end in the reverse order of their start. The second test requires the stack to be empty
// when it begins and empties it again, so that no cursor leaks into other tests.
TEST(SqlWaitCursor, IsADrawnImageThatReadsOnAnyBackground)
{
    const QCursor &cursor = ui::SqlWaitCursor();
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(32, 32));

    // Grey or partly transparent pixels fall into none of the three counts, so the sum may stay
    // below 32 * 32 = 1024. The background check asks for more than 256 clear pixels.
    int transparent = 0, black = 0, white = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 0)
                ++transparent;
            else if (c.alpha() == 255 && c.lightness() == 0)
                ++black;
            else if (c.alpha() == 255 && c.lightness() == 255)
                ++white;
        }
    }
    EXPECT_EQ(image.pixelColor(0, 31).alpha(), 0) << "the background is transparent";
    EXPECT_GT(transparent, 32 * 32 / 4);
    EXPECT_GT(black, 50) << "an outline for light backgrounds";
    EXPECT_GT(white, 50) << "a fill for dark backgrounds";

    // The hot spot is on the hourglass, in the middle of its width.
    EXPECT_EQ(cursor.hotSpot(), QPoint(16, 10));
    EXPECT_EQ(image.pixelColor(cursor.hotSpot()).alpha(), 255);
}

TEST(SqlWaitCursor, ScopesNestAndRestoreTheCursorBefore)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // A different cursor placed underneath shows that the outer scope uncovers the earlier one
    // instead of clearing the stack.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    {
        ui::SqlWaitCursorScope outer;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(*QGuiApplication::overrideCursor(), ui::SqlWaitCursor());
        {
            ui::SqlWaitCursorScope inner;
            EXPECT_EQ(*QGuiApplication::overrideCursor(), ui::SqlWaitCursor());
        }
        EXPECT_EQ(*QGuiApplication::overrideCursor(), ui::SqlWaitCursor());
    }
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
