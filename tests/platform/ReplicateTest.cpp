// Pixel replication: the plain reference against the contract, pixel by
// pixel, and the fast kernel against the reference, byte for byte, on named
// cases for each of its paths and on a seeded table of random ones.

#include "Replicate.h"
#include "Replication.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::PixelView;

// A screen of `size` whose pixels follow from their place, and the view a
// read of `area` (a part of the screen) gives: rows of exactly the area's
// width, in an allocation that ends with the last row, so that an over-read
// runs off it (AddressSanitizer stops there).
class Screen {
public:
    explicit Screen(QSize size) : FRect(QPoint(0, 0), size) {}

    static uint32_t Colour(int x, int y)
    {
        return (uint32_t(x * 7 + y * 13) & 0xFF) | (uint32_t(x) & 0xFF) << 8 |
               (uint32_t(y * 3) & 0xFF) << 16;
    }
    // The byte in the fourth place of a read pixel is not colour: garbage a
    // kernel must not pass on.
    static uint32_t ReadBytes(int x, int y) { return Colour(x, y) | uint32_t(x ^ y) << 24; }

    // `area` must lie on the screen; an empty area reads nothing (null bits).
    PixelView Read(const QRect &area)
    {
        if (area.isEmpty())
            return {};
        FBytes.assign(size_t(area.width()) * area.height() * 4, 0);
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const uint32_t v = ReadBytes(area.x() + x, area.y() + y);
                std::memcpy(&FBytes[(size_t(y) * area.width() + x) * 4], &v, 4);
            }
        return {FBytes.data(), qsizetype(area.width()) * 4, area};
    }

    const QRect &Rect() const { return FRect; }

private:
    QRect FRect;
    std::vector<uchar> FBytes;
};

struct Case {
    std::string Name;
    QSize ScreenSize;
    QRect Src;
    QSize Dest;
    QImage::Format Format = QImage::Format_RGB32;
    // The view holds the on-screen part of Src, grown by this much on each
    // side (within the screen), as a snapshot read for more than one copy.
    int Margin = 0;
    bool ReadFails = false;
};

std::string Describe(const Case &C)
{
    return C.Name + ": screen " + std::to_string(C.ScreenSize.width()) + "x" +
           std::to_string(C.ScreenSize.height()) + ", src (" + std::to_string(C.Src.x()) + ", " +
           std::to_string(C.Src.y()) + ") " + std::to_string(C.Src.width()) + "x" +
           std::to_string(C.Src.height()) + ", dest " + std::to_string(C.Dest.width()) + "x" +
           std::to_string(C.Dest.height()) +
           (C.Format == QImage::Format_BGR888 ? " BGR888" : " RGB32") + ", margin " +
           std::to_string(C.Margin) + (C.ReadFails ? ", read fails" : "");
}

// A picture of the case's size whose bytes are all 0x5A, so that a byte no
// kernel writes shows.
QImage Canvas(const Case &C)
{
    QImage Image(C.Dest, C.Format);
    Image.fill(0);
    for (int y = 0; y < Image.height(); ++y)
        std::memset(Image.scanLine(y), 0x5A, size_t(Image.bytesPerLine()));
    return Image;
}

PixelView ViewFor(Screen &S, const Case &C)
{
    if (C.ReadFails)
        return {};
    const QRect OnScreen = C.Src.intersected(S.Rect());
    if (OnScreen.isEmpty())
        return {};
    const QRect Grown =
        OnScreen.adjusted(-C.Margin, -C.Margin, C.Margin, C.Margin).intersected(S.Rect());
    return S.Read(Grown);
}

// The first byte of a picture row where two pictures differ, or -1.
int FirstDifference(const QImage &A, const QImage &B, int y)
{
    const int Bytes = A.width() * (A.format() == QImage::Format_BGR888 ? 3 : 4);
    for (int i = 0; i < Bytes; ++i)
        if (A.constScanLine(y)[i] != B.constScanLine(y)[i])
            return i;
    return -1;
}

void CheckCase(const Case &C)
{
    SCOPED_TRACE(Describe(C));
    Screen S(C.ScreenSize);
    const PixelView View = ViewFor(S, C);

    QImage Ref = Canvas(C);
    platform::StretchFromViewRef(View, C.Src, Ref);
    const int W = C.Dest.width(), H = C.Dest.height();
    const QRect Held = C.ReadFails ? QRect() : View.area;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QRgb Expected =
                testsupport::ReplicatedPixel(C.Src, W, H, x, y, Held, [](QPoint p) {
                    return 0xFF000000u | Screen::Colour(p.x(), p.y());
                });
            const QRgb Is = Ref.pixel(x, y);
            if (Is != Expected) {
                FAIL() << "reference pixel (" << x << ", " << y << ") is " << std::hex << Is
                       << ", expected " << Expected;
            }
        }

    QImage Fast = Canvas(C);
    platform::StretchFromViewFast(View, C.Src, Fast);
    for (int y = 0; y < H; ++y)
        if (const int At = FirstDifference(Fast, Ref, y); At >= 0)
            FAIL() << "fast row " << y << " differs from the reference at byte " << At;
}

// One case for each path of the fast kernel, and the edges around them.
TEST(Replicate, NamedCases)
{
    const QSize Screen640(640, 480);
    const Case Cases[] = {
        {"factor 1, whole rows on the screen", Screen640, QRect(10, 20, 100, 50), QSize(100, 50)},
        {"factor 1, left part off the screen", Screen640, QRect(-7, 20, 100, 50), QSize(100, 50)},
        {"factor 2, SSE2 pairs and a tail", Screen640, QRect(3, 5, 37, 20), QSize(74, 40)},
        {"factor 2, narrower than one SSE2 step", Screen640, QRect(3, 5, 3, 2), QSize(6, 4)},
        {"factor 3, scalar blocks", Screen640, QRect(100, 100, 21, 9), QSize(63, 27)},
        {"factor 4, one SSE2 store a block", Screen640, QRect(0, 0, 16, 16), QSize(64, 64)},
        {"factor 5, SSE2 store and a tail", Screen640, QRect(600, 400, 13, 7), QSize(65, 35)},
        {"factor 64", Screen640, QRect(320, 240, 3, 2), QSize(192, 128)},
        {"factor 2 right edge off the screen", Screen640, QRect(620, 100, 40, 30), QSize(80, 60)},
        {"factor 2 bottom rows off the screen", Screen640, QRect(100, 470, 40, 30), QSize(80, 60)},
        {"wholly off the screen", Screen640, QRect(700, 500, 20, 20), QSize(40, 40)},
        {"not a whole factor", Screen640, QRect(50, 60, 33, 17), QSize(100, 45)},
        {"shrinking", Screen640, QRect(0, 0, 300, 200), QSize(70, 41)},
        {"factor 2 into BGR888, odd width", Screen640, QRect(5, 5, 13, 9), QSize(26, 18),
         QImage::Format_BGR888},
        {"factor 1 into BGR888", Screen640, QRect(-3, -3, 21, 11), QSize(21, 11),
         QImage::Format_BGR888},
        {"from a wider snapshot", Screen640, QRect(200, 150, 25, 25), QSize(100, 100),
         QImage::Format_RGB32, 9},
        {"empty source", Screen640, QRect(10, 10, 0, 5), QSize(20, 20)},
        {"read failed", Screen640, QRect(10, 10, 20, 20), QSize(40, 40), QImage::Format_RGB32, 0,
         true},
        {"one pixel", Screen640, QRect(639, 479, 1, 1), QSize(1, 1)},
    };
    for (const Case &C : Cases)
        CheckCase(C);
}

// Seeded random cases: sizes, factors (whole and not), offsets on, across and
// off the screen's edges, snapshot margins, both picture formats. A failure
// names its case; ReplayOneCase below runs it alone.
constexpr uint32_t TableSeed = 0x5EEDu;
constexpr int TableCases = 1500;

Case RandomCase(int Index)
{
    std::mt19937 Rng(TableSeed + uint32_t(Index));
    const auto Uniform = [&Rng](int Low, int High) {
        return std::uniform_int_distribution<int>(Low, High)(Rng);
    };
    Case C;
    C.Name = "case " + std::to_string(Index);
    C.ScreenSize = QSize(Uniform(1, 300), Uniform(1, 200));
    const int Factors[] = {1, 1, 2, 2, 2, 3, 4, 5, 7, 8, 16, 32, 64};
    const int Factor = Factors[Uniform(0, int(std::size(Factors)) - 1)];
    const int SrcW = std::max(1, Uniform(1, 320) / Factor);
    const int SrcH = std::max(1, Uniform(1, 240) / Factor);
    C.Src = QRect(Uniform(-SrcW - 10, C.ScreenSize.width() + 10),
                  Uniform(-SrcH - 10, C.ScreenSize.height() + 10), SrcW, SrcH);
    // One case in four is not enlarged by a whole factor.
    const bool Whole = Uniform(0, 3) != 0;
    C.Dest = Whole ? QSize(SrcW * Factor, SrcH * Factor) : QSize(Uniform(1, 320), Uniform(1, 240));
    C.Format = Uniform(0, 4) == 0 ? QImage::Format_BGR888 : QImage::Format_RGB32;
    C.Margin = Uniform(0, 3) == 0 ? Uniform(1, 20) : 0;
    C.ReadFails = Uniform(0, 30) == 0;
    return C;
}

TEST(Replicate, SeededTable)
{
    for (int I = 0; I < TableCases; ++I) {
        CheckCase(RandomCase(I));
        if (HasFatalFailure())
            return;
    }
}

// GLIMRA_REPLICATE_CASE=<index> runs one case of the table alone.
TEST(Replicate, ReplayOneCase)
{
    const QByteArray Index = qgetenv("GLIMRA_REPLICATE_CASE");
    if (Index.isEmpty())
        GTEST_SKIP() << "replays one case of Replicate.SeededTable alone, for a failure it "
                        "names: set GLIMRA_REPLICATE_CASE to the case's index";
    CheckCase(RandomCase(Index.toInt()));
}

}  // namespace
