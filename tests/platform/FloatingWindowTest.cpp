// Shapes carried between scales: a region scaled to a fractional ratio keeps
// every pixel it covers, with no row or column lost between its rectangles.
#include "platform/FloatingWindow.h"

#include <QRandomGenerator>
#include <QRegion>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A random shape of horizontal runs on a small grid, as a picture's mask gives.
QRegion randomShape(QRandomGenerator& random)
{
    QRegion shape;
    const int rows = 10 + int(random.bounded(30));
    for (int y = 0; y < rows; ++y) {
        int x = int(random.bounded(10));
        while (x < 60) {
            const int run = 1 + int(random.bounded(20));
            if (random.bounded(3) != 0)
                shape += QRect(x, y, run, 1 + int(random.bounded(3)));
            x += run + int(random.bounded(6));
        }
    }
    return shape;
}

} // namespace

// Every pixel of the scaled grid that the shape touches is in the scaled
// region, for shapes of all kinds at the ratios screens are set to, up and
// down; and nothing far outside the shape is.
TEST(ScaledOut, EveryPixelTheShapeTouchesIsKept)
{
    for (const double factor : {1.25, 1.5, 1.75, 2.0, 1 / 1.25, 1 / 1.5, 0.5}) {
        for (quint32 seed = 1; seed <= 200; ++seed) {
            QRandomGenerator random(seed);
            const QRegion shape = randomShape(random);
            const QRegion scaled = platform::scaledOut(shape, factor);
            const QRectF outline(shape.boundingRect());
            const QRect bounds = QRectF(outline.topLeft() * factor, outline.size() * factor).toAlignedRect().adjusted(-1, -1, 1, 1);
            for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
                for (int x = bounds.left(); x <= bounds.right(); ++x) {
                    // The shape's pixels this pixel's area lies on, back at the
                    // shape's scale (less a hair: an edge that only meets it
                    // does not count).
                    const double e = 1e-6;
                    bool touched = false;
                    for (int j = int(std::floor(y / factor + e)); j < int(std::ceil((y + 1) / factor - e)); ++j)
                        for (int i = int(std::floor(x / factor + e)); i < int(std::ceil((x + 1) / factor - e)); ++i)
                            touched = touched || shape.contains(QPoint(i, j));
                    const bool kept = scaled.contains(QPoint(x, y));
                    ASSERT_EQ(kept, touched) << "factor " << factor << ", seed " << seed << ", pixel " << x << "," << y;
                }
            }
        }
    }
}
