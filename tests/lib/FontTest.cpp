// The fonts the windows ask for: sizes at 96 dots per inch, the designed face
// first and its metric-compatible stand-in after it.

#include "quonlib.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Points become pixels as Points * 96 / 72, rounded to the nearest whole number. 28 points give
// 37.33 and so 37, while 8 points give 10.67 and so 11: the first row rules out rounding up, the
// second rules out truncation.
TEST(Fonts, PointsAtNinetySixDotsPerInch)
{
    const struct {
        int Points, Pixels;
    } Rows[] = {{28, 37}, {25, 33}, {24, 32}, {9, 12}, {8, 11}, {1, 1}};
    for (const auto &R : Rows)
        EXPECT_EQ(PointsToPixels(R.Points), R.Pixels) << R.Points;
}

TEST(Fonts, DesignedFaceFirstThenItsStandIn)
{
    const QStringList Sans = {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")};
    const QStringList Arial = {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")};
    // SansSerifFont and ArialPixelFont take pixels, so 11 and 34 come back unchanged; ArialFont
    // takes points, so 28 becomes 37.
    const struct {
        const char *Name;
        QFont Font;
        QStringList Families;
        int PixelSize;
        bool Bold;
    } Rows[] = {
        {"SansSerifFont(11)", SansSerifFont(11), Sans, 11, false},
        {"ArialFont(28, bold)", ArialFont(28, true), Arial, 37, true},
        {"ArialFont(9, regular)", ArialFont(9, false), Arial, 12, false},
        {"ArialPixelFont(34)", ArialPixelFont(34), Arial, 34, false},
    };
    for (const auto &R : Rows) {
        SCOPED_TRACE(R.Name);
        // The list comparison depends on order, so a swapped face and fallback fails too.
        EXPECT_EQ(R.Font.families(), R.Families);
        EXPECT_EQ(R.Font.pixelSize(), R.PixelSize);
        EXPECT_EQ(R.Font.bold(), R.Bold);
    }
}

}  // namespace
