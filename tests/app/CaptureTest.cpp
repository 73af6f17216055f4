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

struct TextCase {
    uint32_t colour;
    QPoint p, ref;
    const char *text;
};

TEST(FormatPixelInfo, StatusTexts)
{
    const TextCase cases[] = {
        {0x00AB12, {100, 200}, {0, 0}, " r:12, g:AB, b:00; x=100, y=200;"},
        {0x00AB12, {100, 200}, {90, 210}, " r:12, g:AB, b:00; x=100, y=200; Dx=10; Dy=-10;"},
        {0xFFFFFFFF, {7, 8}, {0, 0}, " r:FF, g:FF, b:FF; x=7, y=8;"},
        {0x0A0B0C, {-5, -1}, {0, 0}, " r:0C, g:0B, b:0A; x=4294967291, y=4294967295;"},
        {0x000000, {-5, 3}, {10, -4}, " r:00, g:00, b:00; x=4294967291, y=3; Dx=-15; Dy=7;"},
        // only one coordinate of the reference point set still counts as set
        {0xFEDCBA, {0, 0}, {0, 1}, " r:BA, g:DC, b:FE; x=0, y=0; Dx=0; Dy=-1;"},
        // distances wrap around in 32 bits instead of overflowing
        {0x123456,
         {2147483647, 0},
         {-2147483647 - 1, 0},
         " r:56, g:34, b:12; x=2147483647, y=0; Dx=-1; Dy=0;"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatPixelInfo(c.colour, c.p, c.ref).toStdString(), c.text);
    }
}

}  // namespace
