// The one rounding rule of scaling: a measure times the new DPI over the old, to the nearest
// whole pixel, halves away from zero; a control's edges are scaled, not its size.
#include "qstring_printer.h"
#include "ui/Scaling.h"

#include <QRect>

#include <gtest/gtest.h>

namespace {

struct MeasureCase {
    int value, toDpi, fromDpi, expected;
};

TEST(Scaling, RoundsEachMeasureHalvesAwayFromZero)
{
    const MeasureCase cases[] = {
        {785, 144, 96, 1178}, // 1177.5
        {439, 144, 96, 659}, // 658.5
        {-16, 144, 96, -24}, // a font height
        {1, 144, 96, 2}, // 1.5
        {-1, 144, 96, -2}, // -1.5
        {11, 144, 96, 17}, // 16.5
        {5, 96, 192, 3}, // 2.5, a layout stored at another resolution
        {-5, 96, 192, -3},    {1178, 96, 144, 785}, // back again: 785.33
        {785, 120, 96, 981}, // 981.25
        {439, 120, 96, 549}, // 548.75
        {673, 96, 96, 673}, // the same DPI changes nothing
        {673, 0, 96, 673}, // nor does a DPI that is no DPI
        {673, 144, -1, 673},
    };
    for (const MeasureCase &c : cases) {
        EXPECT_EQ(ui::ScaleMeasure(c.value, c.toDpi, c.fromDpi), c.expected)
            << c.value << " from " << c.fromDpi << " to " << c.toDpi;
    }
}

TEST(Scaling, ScalesAControlsEdgesAndItsSizeFollows)
{
    // Edges 48, 56, 721, 385 go to 72, 84, 1081.5 and 577.5, rounded up to 1082 and 578.
    EXPECT_EQ(ui::ScaleBounds(QRect(48, 56, 673, 329), 144, 96), QRect(72, 84, 1010, 494));
    // Scaled apart, a position and a size of 1.5 would both round up to 2; by its edges, at 1.5
    // and 3, the control is 1 pixel wide.
    EXPECT_EQ(ui::ScaleBounds(QRect(1, 1, 1, 1), 144, 96), QRect(2, 2, 1, 1));
    EXPECT_EQ(ui::ScaleBounds(QRect(72, 84, 1010, 494), 96, 144), QRect(48, 56, 673, 329));
}

} // namespace
