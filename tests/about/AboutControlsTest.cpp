// The About window's shapes: the rounded regions it clips to and the pixels
// its colour key leaves in the window.

#include "AboutControls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Shapes, CreditsClipRegion)
{
    // CreateRoundRectRgn(232, 176, 425, 305, 10, 10): columns 232..424, rows
    // 176..304, corners rounded.
    const QRegion Clip = RoundRectRegion(232, 176, 425, 305, 10, 10);
    EXPECT_EQ(Clip.boundingRect(), QRect(QPoint(232, 176), QPoint(424, 304)));
    // Each edge is probed from both sides: column 424 is the last one inside and 425 the first
    // outside, and rows 304 and 305 do the same at the bottom. The four corner pixels lie within
    // the bounding rectangle but outside the region, which tells it from a plain rectangle; (237,
    // 181), five pixels in, is inside again.
    const struct {
        int X, Y;
        bool Inside;
    } Points[] = {
        {232, 240, true},  {424, 240, true},  {425, 240, false}, {231, 240, false},
        {300, 176, true},  {300, 304, true},  {300, 305, false}, {232, 176, false},
        {424, 176, false}, {232, 304, false}, {424, 304, false}, {237, 181, true},
    };
    for (const auto &P : Points) {
        SCOPED_TRACE(std::to_string(P.X) + ", " + std::to_string(P.Y));
        EXPECT_EQ(Clip.contains(QPoint(P.X, P.Y)), P.Inside);
    }
}

TEST(Shapes, FaceRegionAndColourKey)
{
    const QRegion Face = RoundRectRegion(0, 0, 433, 330, 30, 30);
    EXPECT_EQ(Face.boundingRect(), QRect(0, 0, 433, 330));
    EXPECT_FALSE(Face.contains(QPoint(0, 0)));
    EXPECT_FALSE(Face.contains(QPoint(3, 3)));
    EXPECT_TRUE(Face.contains(QPoint(8, 8)));
    EXPECT_TRUE(Face.contains(QPoint(0, 165)));
    EXPECT_TRUE(Face.contains(QPoint(432, 165)));

    QImage Image(6, 3, QImage::Format_RGB32);
    Image.fill(QColor(0, 0, 128));
    // The key must match exactly: blue values of 127 and 129, one off on either side, both stay
    // and merge into the 2 by 1 rectangle at (1, 0).
    Image.setPixelColor(1, 0, QColor(0, 0, 127));
    Image.setPixelColor(2, 0, QColor(0, 0, 129));
    Image.setPixelColor(5, 2, Qt::white);
    const QRegion Opaque = RegionNotOfColour(Image, QColor(0, 0, 128));
    EXPECT_EQ(Opaque, QRegion(1, 0, 2, 1) + QRegion(5, 2, 1, 1));
}

}  // namespace
