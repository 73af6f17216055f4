// The resampler's worked examples and its refusals, on 8-bit and 24-bit images,
// through the reference kernel and every fast one.

#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "filter.h"
#include "filter_internal.h"
#include "image_helpers.h"

using namespace filtertest;

namespace {

// Drives StretchBitmapWith with small images whose result is known byte for byte, and repeats each
// case for the kernels in this array. WorkedExamples builds a table of sources and expected grids
// that one parameterised test runs through. The two fixtures after it cover rectangles, colour
// tables, formats and refused input. ImageFromRows turns rows of numbers into an image, and
// HexGrid turns an image into text, so a failure shows the differing bytes. A kernel added to this
// array reaches the three suites without further changes.
const TFilterKernel AllKernels[] = {TFilterKernel::Ref, TFilterKernel::Scalar, TFilterKernel::Avx2,
                                    TFilterKernel::Auto};

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so a helper function would
// only leave itself. Only Avx2 is skipped; Auto must work on a CPU without it.
#define SKIP_IF_UNSUPPORTED(Kernel)                                                                \
    do {                                                                                           \
        if ((Kernel) == TFilterKernel::Avx2 && !FilterAvx2Supported())                             \
            GTEST_SKIP() << "this CPU has no AVX2/FMA";                                            \
    } while (0)

// The result becomes part of a test name, where gtest accepts only letters, digits and
// underscores, hence no hyphen.
std::string FormatName(int Channels) { return Channels == 3 ? "24bit" : "8bit"; }

// Two equal rows, so that a one-dimensional example passes the other direction at
// scale 1 unchanged.
TRows TwoRows(const std::vector<int> &Row) { return {Row, Row}; }

// Rows come first in TRows: H rows of W values, indexed [Y][X].
TRows Filled(int W, int H, int Value) { return TRows(H, std::vector<int>(W, Value)); }

// Expected must hold DstH rows of DstW values. The one grid serves both 8-bit and 24-bit images.
struct TExample {
    std::string Name;
    TRows Source;
    int DstW, DstH;
    TRows Expected;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of TExample. A
// failing case is then reported by its name.
void PrintTo(const TExample &Example, std::ostream *Out) { *Out << Example.Name; }

std::vector<TExample> WorkedExamples()
{
    // Column d samples the source at d * (W - 1) / (DstW - 1), so both end samples are met
    // exactly. For {0, 255} to 5 columns that gives 0, 63.75, 127.5, 191.25 and 255. Ties go to
    // the even number: 127.5 becomes 128, 0.5 becomes 0 and 1.5 becomes 2. ExactMultiplyAdd also
    // pins floating-point rounding: exact arithmetic gives 72.5 in column 1 and 218.5 in column 5,
    // yet the bytes wanted are 73 and 218.
    std::vector<TExample> Examples = {
        {"TwoSamplesToFiveColumns", TwoRows({0, 255}), 5, 2, TwoRows({0, 64, 128, 191, 255})},
        {"ZeroOneToFiveColumns", TwoRows({0, 1}), 5, 2, TwoRows({0, 0, 0, 1, 1})},
        {"OneTwoToFiveColumns", TwoRows({1, 2}), 5, 2, TwoRows({1, 1, 2, 2, 2})},
        {"ThreeSamplesToEightColumns", TwoRows({0, 100, 255}), 8, 2,
         TwoRows({0, 29, 57, 86, 122, 166, 211, 255})},
        {"ExactMultiplyAdd", TwoRows({36, 255}), 7, 2, TwoRows({36, 73, 109, 146, 182, 218, 255})},
    };

    // Adding 127 before dividing by 254 adds one half, so the integer division rounds to the
    // nearest. X = 63 gives 32257 / 254 = 126 (from 126.496) and X = 64 gives 32767 / 254 = 129
    // (from 128.504).
    std::vector<int> Ramp128(128);
    for (int X = 0; X < 128; ++X)
        Ramp128[X] = (510 * X + 127) / 254;  // 255 * x / 127 to the nearest, never a tie
    Examples.push_back({"TwoSamplesTo128Columns", TwoRows({0, 255}), 128, 2, TwoRows(Ramp128)});

    // A flat image must stay flat when enlarged or reduced, which holds only if the weights for a
    // pixel add up to one. The values sit at both ends of the byte range and on either side of
    // 128, where a signed byte would change sign.
    for (int Value : {0, 1, 127, 128, 254, 255}) {
        Examples.push_back({"ConstantUp" + std::to_string(Value), Filled(5, 3, Value), 13, 7,
                            Filled(13, 7, Value)});
        Examples.push_back({"ConstantDown" + std::to_string(Value), Filled(9, 4, Value), 4, 3,
                            Filled(4, 3, Value)});
    }

    // Neighbours differ by 53 along a row and by 101 down a column, modulo 256, so a shift by one
    // pixel or swapped axes cannot pass as the identity.
    TRows Pattern(5, std::vector<int>(7));
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 7; ++X)
            Pattern[Y][X] = (X * 53 + Y * 101 + 7) & 255;
    Examples.push_back({"IdentityAtFactorOne", Pattern, 7, 5, Pattern});

    // Every one-dimensional example holds along the columns as well.
    const size_t OneDimensional = Examples.size();
    // The count is taken before the loop because each turn appends an example; testing against
    // Examples.size() would never end.
    for (size_t I = 0; I < OneDimensional; ++I) {
        // E refers into the vector that the next statement grows. The new element is fully built
        // from E before push_back can move the storage, but E must not be used after that call.
        const TExample &E = Examples[I];
        Examples.push_back(
            {E.Name + "InColumns", Transposed(E.Source), E.DstH, E.DstW, Transposed(E.Expected)});
    }

    // The horizontal pass rounds to bytes before the vertical pass blends.
    Examples.push_back(
        {"BytesBetweenPasses", {{0, 1}, {0, 2}}, 3, 3, {{0, 0, 1}, {0, 0, 2}, {0, 1, 2}}});
    // In the last example the horizontal pass gives {0, 0, 1} and {0, 1, 2}, as 0.5 rounds to 0.
    // The middle pixel is then the blend of 0 and 1, again 0.5 and again 0. Without the rounding
    // in between it would be 0.75, giving 1.
    return Examples;
}

using TExampleParam = std::tuple<TExample, int, TFilterKernel>;

class WorkedExample : public testing::TestWithParam<TExampleParam> {};

TEST_P(WorkedExample, GivesTheExpectedBytes)
{
    const auto &[Example, Channels, Kernel] = GetParam();
    SKIP_IF_UNSUPPORTED(Kernel);
    const QImage Source = ImageFromRows(Example.Source, Channels);
    QImage Dest(Example.DstW, Example.DstH, FormatOf(Channels));
    Dest.fill(0xEE);  // shows any pixel left unwritten
    // Right and Bottom are exclusive, so this rectangle is the whole source.
    const TRect Rect{0, 0, Source.width(), Source.height()};

    ASSERT_TRUE(StretchBitmapWith(Source, Dest, Rect, Kernel));

    EXPECT_EQ(Dest.size(), QSize(Example.DstW, Example.DstH));
    EXPECT_EQ(Dest.format(), FormatOf(Channels));
    EXPECT_EQ(HexGrid(Dest), HexGrid(ImageFromRows(Example.Expected, Channels)));
    // Dest was created without a colour table, so the one found here must have been set by the
    // call. A 24-bit image has none to compare.
    if (Channels == 1) {
        EXPECT_EQ(Dest.colorTable(), DistinctColorTable());
    }
}

// 19 examples, their 19 transposed forms and the two-pass one make 39, times 2 formats and 4
// kernels: 312 tests. Example names must stay unique, since they tell the instances apart.
INSTANTIATE_TEST_SUITE_P(Filter, WorkedExample,
                         testing::Combine(testing::ValuesIn(WorkedExamples()),
                                          testing::Values(1, 3), testing::ValuesIn(AllKernels)),
                         [](const testing::TestParamInfo<TExampleParam> &Info) {
                             return std::get<0>(Info.param).Name + "_" +
                                    FormatName(std::get<1>(Info.param)) + "_" +
                                    KernelName(std::get<2>(Info.param));
                         });

using TKernelFormat = std::tuple<int, TFilterKernel>;

// For behaviour that must hold in both formats: the parameter is the channel count, 1 or 3, and
// the kernel. A skip in SetUp keeps the test body from running.
class FilterBehaviour : public testing::TestWithParam<TKernelFormat> {
protected:
    int Channels() const { return std::get<0>(GetParam()); }
    TFilterKernel Kernel() const { return std::get<1>(GetParam()); }
    void SetUp() override { SKIP_IF_UNSUPPORTED(Kernel()); }
    bool Stretch(const QImage &Source, QImage &Dest, const TRect &Rect) const
    {
        return StretchBitmapWith(Source, Dest, Rect, Kernel());
    }
};

// 8 samples to 32 columns: column 31's centre overshoots sample 7 by 2^-21, and the
// mirror rule for j = 8 brings sample 7 in again with the remaining weight.
TEST_P(FilterBehaviour, OvershootAtRightEdge)
{
    for (bool InColumns : {false, true}) {
        for (int Value = 0; Value < 256; ++Value) {
            SCOPED_TRACE(testing::Message()
                         << (InColumns ? "columns" : "rows") << ", sample 7 = " << Value);
            std::vector<int> Row(8);
            // Sample 6 is (7 * Value + 189) & 255, which never equals Value: that would need 6 *
            // Value = 67 modulo 256, an even number equal to an odd one. A last column taken from
            // sample 6 therefore shows for each Value.
            for (int X = 0; X < 7; ++X)
                Row[X] = (Value * 7 + X * 31 + 3) & 255;
            Row[7] = Value;
            const TRows Rows = InColumns ? Transposed(TwoRows(Row)) : TwoRows(Row);
            const QImage Source = ImageFromRows(Rows, Channels());
            QImage Dest(InColumns ? 2 : 32, InColumns ? 32 : 2, FormatOf(Channels()));
            ASSERT_TRUE(Stretch(Source, Dest, {0, 0, Source.width(), Source.height()}));
            for (int Ch = 0; Ch < Channels(); ++Ch) {
                // The last pixel is row 31 at column 0, or row 0 at column 31, where a 24-bit
                // pixel starts at byte 93.
                const int Last = InColumns ? Dest.constScanLine(31)[Ch]
                                           : Dest.constScanLine(0)[31 * Channels() + Ch];
                ASSERT_EQ(Last, Value) << "channel " << Ch;
            }
        }
    }
}

TEST_P(FilterBehaviour, RectangleIsCutFromTheSource)
{
    TRows Rows(5, std::vector<int>(6));
    // Each value tells its position: 22 can only be row 2, column 1, the top left corner of the
    // rectangle below.
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 6; ++X)
            Rows[Y][X] = 10 * Y + X + 1;
    const QImage Source = ImageFromRows(Rows, Channels());
    QImage Dest(3, 2, FormatOf(Channels()));
    ASSERT_TRUE(Stretch(Source, Dest, {1, 2, 4, 4}));
    EXPECT_EQ(HexGrid(Dest), HexGrid(ImageFromRows({{22, 23, 24}, {32, 33, 34}}, Channels())));
}

// The parts of the rectangle outside the source are black (zero bytes, index 0).
TEST_P(FilterBehaviour, RectangleBeyondTheSourceReadsBlack)
{
    const QImage Source = ImageFromRows({{1, 2, 3}, {4, 5, 6}}, Channels());
    QImage Dest(6, 4, FormatOf(Channels()));
    Dest.fill(0xEE);
    // The rectangle is 6 x 4, the size of Dest, so nothing is scaled: the source lands at column
    // 2, row 1. The 0xEE fill shows that the black border is written and not merely left over.
    ASSERT_TRUE(Stretch(Source, Dest, {-2, -1, 4, 3}));
    const TRows Expected = {
        {0, 0, 0, 0, 0, 0}, {0, 0, 1, 2, 3, 0}, {0, 0, 4, 5, 6, 0}, {0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(HexGrid(Dest), HexGrid(ImageFromRows(Expected, Channels())));
}

TEST_P(FilterBehaviour, SourceAndDestinationMayBeOneImage)
{
    // The result covers the pixels it is computed from, so the source part has to be read before
    // it is overwritten. The 9s and 7s lie outside the rectangle: they must neither blend in nor
    // survive.
    QImage Image =
        ImageFromRows({{0, 255, 9, 9, 9}, {0, 255, 9, 9, 9}, {7, 7, 7, 7, 7}}, Channels());
    ASSERT_TRUE(Stretch(Image, Image, {0, 0, 2, 2}));
    EXPECT_EQ(HexGrid(Image), HexGrid(ImageFromRows(TRows(3, {0, 64, 128, 191, 255}), Channels())));
}

// For tests that choose their own image formats, so only the kernel is a parameter.
class KernelBehaviour : public testing::TestWithParam<TFilterKernel> {
protected:
    void SetUp() override { SKIP_IF_UNSUPPORTED(GetParam()); }
    bool Stretch(const QImage &Source, QImage &Dest, const TRect &Rect) const
    {
        return StretchBitmapWith(Source, Dest, Rect, GetParam());
    }
};

// The index values are blended as numbers; the destination receives the source's
// colour table unchanged, whatever it had before.
TEST_P(KernelBehaviour, EightBitTakesTheSourceColorTable)
{
    QImage Source = ImageFromRows(TwoRows({0, 255}), 1);
    // The second table has two entries while the pixels hold index 255 and the blend yields 64,
    // 128 and 191. A table shorter than the indexes must still be passed on as it is.
    for (const QList<QRgb> &Table :
         {DistinctColorTable(), QList<QRgb>{qRgb(1, 2, 3), qRgb(4, 5, 6)}}) {
        SCOPED_TRACE(testing::Message() << Table.size() << " colours");
        Source.setColorTable(Table);
        for (QImage::Format Before :
             {QImage::Format_BGR888, QImage::Format_Indexed8, QImage::Format_RGB32}) {
            SCOPED_TRACE(testing::Message() << "destination format " << Before);
            QImage Dest(5, 2, Before);
            Dest.fill(0);
            // A table of its own that differs from both source tables shows that it is replaced
            // even when the format already matches.
            if (Before == QImage::Format_Indexed8)
                Dest.setColorTable(QList<QRgb>(256, qRgb(9, 9, 9)));
            ASSERT_TRUE(Stretch(Source, Dest, {0, 0, 2, 2}));
            EXPECT_EQ(Dest.format(), QImage::Format_Indexed8);
            EXPECT_EQ(Dest.size(), QSize(5, 2));
            EXPECT_EQ(Dest.colorTable(), Table);
            EXPECT_EQ(HexGrid(Dest), "00 40 80 bf ff\n00 40 80 bf ff\n");
        }
    }
}

TEST_P(KernelBehaviour, ChannelsAreIndependent)
{
    QImage Source(2, 2, QImage::Format_BGR888);
    // Each channel has its own ramp over the five columns: B gives 00 40 80 bf ff, G gives 00 00
    // 00 01 01 and R gives 01 01 02 02 02. Mixing channels or swapping their order changes the
    // text expected below.
    const uint8_t Pixels[2][3] = {{0, 0, 1}, {255, 1, 2}};  // B, G, R of samples 0 and 1
    for (int Y = 0; Y < 2; ++Y)
        std::memcpy(Source.scanLine(Y), Pixels, 6);
    QImage Dest(5, 2, QImage::Format_BGR888);
    ASSERT_TRUE(Stretch(Source, Dest, {0, 0, 2, 2}));
    const std::string Row = "000001 400001 800002 bf0102 ff0102\n";
    EXPECT_EQ(HexGrid(Dest), Row + Row);
}

// A rectangle narrower or lower than 2 pixels, empty or inverted, or one too large to
// copy, is refused and the destination is untouched in every respect.
TEST_P(FilterBehaviour, RefusedRectangleLeavesDestinationUntouched)
{
    const QImage Source = ImageFromRows(Filled(6, 5, 77), Channels());
    // The last two entries catch a size computed in 32 bits. INT_MIN - INT_MAX would wrap to 1,
    // although the rectangle is inverted, and INT_MAX - INT_MIN would wrap to -1, although the
    // true width is 2^32 - 1.
    const TRect Rects[] = {
        {0, 0, 1, 5},
        {0, 0, 6, 1},
        {2, 2, 2, 2},
        {0, 0, 0, 0},
        {3, 3, 1, 1},
        {4, 0, 3, 5},
        {0, 4, 6, 3},
        {INT_MIN, 0, INT_MIN + 1, 5},
        {INT_MAX, INT_MAX, INT_MIN, INT_MIN},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
    };
    // With RGB32 the destination differs from the source format, so converting it before checking
    // the rectangle would be noticed.
    for (QImage::Format DestFormat : {FormatOf(Channels()), QImage::Format_RGB32}) {
        for (const TRect &Rect : Rects) {
            SCOPED_TRACE(testing::Message()
                         << "rect " << Rect.Left << "," << Rect.Top << "," << Rect.Right << ","
                         << Rect.Bottom << ", destination format " << DestFormat);
            QImage Dest(4, 3, DestFormat);
            Dest.fill(0x5A);
            if (DestFormat == QImage::Format_Indexed8)
                Dest.setColorTable({qRgb(1, 1, 1)});
            const QImage Before = Dest.copy();
            // Must be read after the fill and the colour table are set, since both change the key.
            // Qt also changes it when the pixels are merely opened for writing, so comparing keys
            // is stricter than comparing bytes.
            const qint64 Key = Dest.cacheKey();
            EXPECT_FALSE(Stretch(Source, Dest, Rect));
            EXPECT_EQ(Dest.cacheKey(), Key);  // not even detached
            EXPECT_EQ(Dest.format(), Before.format());
            EXPECT_EQ(Dest.size(), Before.size());
            EXPECT_EQ(Dest.colorTable(), Before.colorTable());
            EXPECT_EQ(PixelBytes(Dest), PixelBytes(Before));
        }
    }
}

TEST_P(FilterBehaviour, NullSourceIsRefused)
{
    QImage Dest(4, 3, FormatOf(Channels()));
    Dest.fill(0x5A);
    const qint64 Key = Dest.cacheKey();
    // The rectangle is large enough by itself, so the refusal can only come from the null source.
    EXPECT_FALSE(Stretch(QImage(), Dest, {0, 0, 4, 4}));
    EXPECT_EQ(Dest.cacheKey(), Key);
}

// A destination 1 pixel wide or high makes the first centre 0 / 0: the result is
// false, the destination has the source's format (and colour table) and keeps its
// size, and none of its pixels is written.
TEST_P(FilterBehaviour, OnePixelSideFailsWithoutWriting)
{
    const QImage Source = ImageFromRows(Filled(4, 3, 200), Channels());
    // One side of 1 pixel is enough to fail, even where the other side could be resampled, as in 1
    // x 5.
    const QSize Sizes[] = {{1, 5}, {5, 1}, {1, 1}, {1, 2}, {2, 1}};
    for (const QSize &Size : Sizes) {
        SCOPED_TRACE(testing::Message() << Size.width() << "x" << Size.height());
        QImage Same(Size, FormatOf(Channels()));
        Same.fill(0x5A);
        if (Channels() == 1)
            Same.setColorTable({qRgb(1, 1, 1)});
        const std::vector<uint8_t> Before = PixelBytes(Same);
        EXPECT_FALSE(Stretch(Source, Same, {0, 0, 4, 3}));
        EXPECT_EQ(Same.size(), Size);
        EXPECT_EQ(Same.format(), FormatOf(Channels()));
        EXPECT_EQ(PixelBytes(Same), Before);
        // Here false does not mean untouched, unlike a refused rectangle: the one-entry table has
        // given way to the source's.
        if (Channels() == 1) {
            EXPECT_EQ(Same.colorTable(), DistinctColorTable());
        }

        // The format changes here, so there are no earlier bytes to compare with; only size,
        // format and colour table are fixed.
        QImage Other(Size, QImage::Format_RGB32);
        Other.fill(0xFF102030);
        EXPECT_FALSE(Stretch(Source, Other, {0, 0, 4, 3}));
        EXPECT_EQ(Other.size(), Size);
        EXPECT_EQ(Other.format(), FormatOf(Channels()));
        if (Channels() == 1) {
            EXPECT_EQ(Other.colorTable(), DistinctColorTable());
        }
    }
}

TEST_P(FilterBehaviour, NullDestinationIsLeftAlone)
{
    const QImage Source = ImageFromRows(Filled(4, 3, 200), Channels());
    QImage Dest;
    // A null destination counts as success, while a side of 1 pixel is a failure.
    EXPECT_TRUE(Stretch(Source, Dest, {0, 0, 4, 3}));
    EXPECT_TRUE(Dest.isNull());
}

// Other formats are not resampled: true, the destination takes the format and keeps
// its size, and no pixel is written.
TEST_P(KernelBehaviour, OtherFormatsAreNotResampled)
{
    for (QImage::Format Format : {QImage::Format_RGB32, QImage::Format_ARGB32,
                                  QImage::Format_Grayscale8, QImage::Format_RGB888}) {
        SCOPED_TRACE(testing::Message() << "format " << Format);
        QImage Source(4, 3, Format);
        Source.fill(0xFF808080);
        QImage Same(7, 5, Format);
        Same.fill(0xFF102030);
        const QImage Before = Same.copy();
        // When the formats already agree, the destination must not even be detached, so its key
        // stays the same.
        const qint64 Key = Same.cacheKey();
        EXPECT_TRUE(Stretch(Source, Same, {0, 0, 4, 3}));
        EXPECT_EQ(Same.cacheKey(), Key);
        EXPECT_EQ(PixelBytes(Same), PixelBytes(Before));

        QImage Other(7, 5, QImage::Format_BGR888);
        EXPECT_TRUE(Stretch(Source, Other, {0, 0, 4, 3}));
        EXPECT_EQ(Other.format(), Format);
        EXPECT_EQ(Other.size(), QSize(7, 5));

        // An unsupported format returns true only for an acceptable rectangle; this one is 1 pixel
        // wide.
        QImage Small(7, 5, Format);
        EXPECT_FALSE(Stretch(Source, Small, {0, 0, 1, 3})) << "the size check comes first";
    }
}

INSTANTIATE_TEST_SUITE_P(Filter, FilterBehaviour,
                         testing::Combine(testing::Values(1, 3), testing::ValuesIn(AllKernels)),
                         [](const testing::TestParamInfo<TKernelFormat> &Info) {
                             return FormatName(std::get<0>(Info.param)) + "_" +
                                    KernelName(std::get<1>(Info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Filter, KernelBehaviour, testing::ValuesIn(AllKernels),
                         [](const testing::TestParamInfo<TFilterKernel> &Info) {
                             return std::string(KernelName(Info.param));
                         });

TEST(StretchBitmap, IsTheAutomaticKernel)
{
    const QImage Source = ImageFromRows(TwoRows({36, 255}), 3);
    QImage Dest(7, 2, QImage::Format_BGR888);
    ASSERT_TRUE(StretchBitmap(Source, Dest, {0, 0, 2, 2}));
    // 21 characters are three pixels of six hex digits and a space: 36, 73 and 109, the start of
    // the ExactMultiplyAdd row, including the 73 that depends on rounding.
    EXPECT_EQ(HexGrid(Dest).substr(0, 21), "242424 494949 6d6d6d ");
}

}  // namespace
