#include "Capture.h"

#include <gtest/gtest.h>

namespace {

struct GeometryCase {
    int W, H, F;
    int w, h, left, up;  // captured size and the origin's distance from the pointer
};

TEST(CaptureGeometry, PictureSizesAndFactors)
{
    const GeometryCase cases[] = {
        {193, 177, 1, 193, 177, 96, 88},     {193, 177, 2, 96, 88, 48, 44},
        {193, 177, 3, 64, 59, 32, 29},       {193, 177, 4, 48, 44, 24, 22},
        {193, 177, 8, 24, 22, 12, 11},       {193, 177, 16, 12, 11, 6, 5},
        {193, 177, 32, 6, 5, 3, 2},          {193, 177, 64, 3, 2, 1, 1},
        {182, 173, 64, 2, 2, 1, 1},          {200, 100, 3, 66, 33, 33, 16},
        {3840, 2160, 8, 480, 270, 240, 135},
    };
    const QPoint P(1000, 700);
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " at " << c.F);
        const TCaptureGeometry g = CaptureGeometry(c.W, c.H, c.F, P);
        EXPECT_EQ(g.w, c.w);
        EXPECT_EQ(g.h, c.h);
        EXPECT_EQ(g.origin, QPoint(P.x() - c.left, P.y() - c.up));
    }
}

TEST(CaptureGeometry, OriginMayLieOffTheScreen)
{
    const TCaptureGeometry g = CaptureGeometry(193, 177, 1, QPoint(3, 0));
    EXPECT_EQ(g.origin, QPoint(-93, -88));
}

}  // namespace
