// The About window's display-free parts: the hidden-sequence matcher, the key
// mapping, the title fitting, the scroller's arithmetic and the shapes.

#include "myabout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Hidden-sequence matcher
// ---------------------------------------------------------------------------

struct MatcherCase {
    const char *Name;
    const char *Code;
    int32_t StartPos;
    std::vector<uint16_t> Keys;
    std::vector<int32_t> Positions;  // FEggPos after each key
    std::vector<int> CompletedAt;    // indices of the keys that complete the code
};

std::ostream &operator<<(std::ostream &Out, const MatcherCase &Case) { return Out << Case.Name; }

class MatcherTest : public testing::TestWithParam<MatcherCase> {};

TEST_P(MatcherTest, StepsThroughTheCode)
{
    const MatcherCase &Case = GetParam();
    ASSERT_EQ(Case.Keys.size(), Case.Positions.size());
    int32_t Pos = Case.StartPos;
    for (size_t I = 0; I < Case.Keys.size(); ++I) {
        SCOPED_TRACE("key " + std::to_string(I) + " = " + std::to_string(Case.Keys[I]));
        const TEggStep Step = FeedEggKey(QByteArray(Case.Code), Pos, Case.Keys[I]);
        EXPECT_EQ(Step.NextPos, Case.Positions[I]);
        const bool Completes = std::find(Case.CompletedAt.begin(), Case.CompletedAt.end(),
                                         int(I)) != Case.CompletedAt.end();
        EXPECT_EQ(Step.Completed, Completes);
        Pos = Step.NextPos;
    }
}

constexpr uint16_t Ctrl = VK_CONTROL;
constexpr uint16_t F3 = VK_F3;

INSTANTIATE_TEST_SUITE_P(
    Sequences, MatcherTest,
    testing::Values(
        MatcherCase{"WholeCode", "58213", 1, {'5', '8', '2', '1', '3'}, {2, 3, 4, 5, 1}, {4}},
        MatcherCase{"WholeCodeTwice",
                    "58213",
                    1,
                    {'5', '8', '2', '1', '3', '5', '8', '2', '1', '3'},
                    {2, 3, 4, 5, 1, 2, 3, 4, 5, 1},
                    {4, 9}},
        MatcherCase{"WrongDigitRestartsAtOne", "58213", 1, {'5', '8', '9', '2'}, {2, 3, 1, 1}, {}},
        MatcherCase{"WrongDigitEqualToFirstRestartsAtTwo",
                    "58213",
                    1,
                    {'5', '8', '5', '8', '2', '1', '3'},
                    {2, 3, 2, 3, 4, 5, 1},
                    {6}},
        MatcherCase{"CtrlKeyRestarts", "58213", 1, {'5', '8', Ctrl, '2'}, {2, 3, 1, 1}, {}},
        MatcherCase{"CtrlKeyThenWholeCode",
                    "58213",
                    1,
                    {'5', Ctrl, '5', '8', '2', '1', '3'},
                    {2, 1, 2, 3, 4, 5, 1},
                    {6}},
        MatcherCase{"F3Restarts", "58213", 3, {F3}, {1}, {}},
        MatcherCase{"KeypadDigitNeverMatches", "58213", 1, {'5', VK_NUMPAD0 + 8}, {2, 1}, {}},
        MatcherCase{"KeypadFirstDigitDoesNotRestartAtTwo", "58213", 2, {VK_NUMPAD0 + 5}, {1}, {}},
        MatcherCase{"RepeatedFirstDigitIsNoPrefixSearch",
                    "55123",
                    1,
                    {'5', '5', '5', '1', '2', '3'},
                    {2, 3, 2, 1, 1, 1},
                    {}},
        MatcherCase{"OneDigitCode", "7", 1, {'7', '6', '7'}, {1, 1, 1}, {0, 2}},
        MatcherCase{"LastDigitWrongAtEnd", "58213", 5, {'4'}, {1}, {}},
        MatcherCase{"PositionOutOfRangeCountsAsOne", "58213", 9, {'5'}, {2}, {}},
        MatcherCase{"PositionZeroCountsAsOne", "58213", 0, {'8'}, {1}, {}},
        MatcherCase{"EmptyCodeNeverMatches", "", 1, {'5', 0, Ctrl}, {1, 1, 1}, {}}),
    [](const testing::TestParamInfo<MatcherCase> &Info) { return std::string(Info.param.Name); });

TEST(Matcher, CompletesEveryTimeTheCodeIsTyped)
{
    for (const char *Code : {"58213", "7"}) {
        SCOPED_TRACE(Code);
        const QByteArray Bytes(Code);
        int32_t Pos = 1;
        int Completions = 0;
        for (int Round = 0; Round < 3; ++Round)
            for (const char C : Bytes) {
                const TEggStep Step = FeedEggKey(Bytes, Pos, uint16_t(C));
                Completions += Step.Completed;
                Pos = Step.NextPos;
            }
        EXPECT_EQ(Completions, 3);
        EXPECT_EQ(Pos, 1);
    }
}

TEST(Matcher, StartUpCodeIsFiveDigits)
{
    ASSERT_EQ(EggCode.size(), 5);
    EXPECT_EQ(EggCodeLength, 5);
    for (const char C : EggCode)
        EXPECT_TRUE(C >= '0' && C <= '9') << C;
}

// ---------------------------------------------------------------------------
// Key mapping
// ---------------------------------------------------------------------------

TEST(VirtualKey, MapsQtKeysToKeyCodes)
{
    struct Row {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        uint16_t Expected;
    };
    const Row Rows[] = {
        {Qt::Key_0, Qt::NoModifier, 48},
        {Qt::Key_5, Qt::ControlModifier, 53},
        {Qt::Key_9, Qt::NoModifier, 57},
        {Qt::Key_5, Qt::KeypadModifier, 101},
        {Qt::Key_0, Qt::KeypadModifier | Qt::ControlModifier, 96},
        {Qt::Key_A, Qt::NoModifier, 65},
        {Qt::Key_Z, Qt::ControlModifier, 90},
        {Qt::Key_F1, Qt::NoModifier, 112},
        {Qt::Key_F3, Qt::ControlModifier, 114},
        {Qt::Key_Escape, Qt::NoModifier, 27},
        {Qt::Key_Control, Qt::ControlModifier, 17},
        {Qt::Key_Shift, Qt::NoModifier, 16},
        {Qt::Key_Alt, Qt::NoModifier, 18},
        {Qt::Key_Space, Qt::NoModifier, 0},
        {Qt::Key_Exclam, Qt::ShiftModifier, 0},
    };
    for (const Row &R : Rows) {
        SCOPED_TRACE(R.Key);
        EXPECT_EQ(VirtualKeyOf(R.Key, R.Modifiers), R.Expected);
    }
}

TEST(VirtualKeyOf, MainKeyboardDigitsByTheirPlace)
{
    struct Row {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        uint32_t ScanCode;
        uint16_t Expected;
    };
    const Row Rows[] = {
        {Qt::Key_Percent, Qt::ShiftModifier | Qt::ControlModifier, 14, '5'},  // Shift+5
        {Qt::Key_Ampersand, Qt::ControlModifier, 10, '1'},  // the key 1 on a French layout
        {Qt::Key_Agrave, Qt::ControlModifier, 19, '0'},
        {Qt::Key_9, Qt::ControlModifier, 18, '9'},
        {Qt::Key_5, Qt::KeypadModifier, 84, 101},  // the keypad keeps its own codes
        {Qt::Key_Q, Qt::ControlModifier, 24, 'Q'},
    };
    for (const Row &R : Rows) {
        SCOPED_TRACE(R.ScanCode);
        EXPECT_EQ(VirtualKeyOf(R.Key, R.Modifiers, R.ScanCode), R.Expected);
    }
}

TEST(CreditsRowAt, EmptyPictureHasNoRows) { EXPECT_EQ(CreditsRowAt(0, 5, 7), 0); }

// ---------------------------------------------------------------------------
// Title fitting
// ---------------------------------------------------------------------------

struct FitCase {
    const char *Name;
    std::function<int(int)> WidthAt;
    int Expected;
};

TEST(TitleFitting, LowersTheSizeUntilTheTitleFits)
{
    const FitCase Cases[] = {
        {"FitsAt25IsStillDrawnAt24", [](int) { return 100; }, 24},
        {"EmptyTitle", [](int) { return 0; }, 24},
        {"WidthEqualToWindowAt20", [](int Size) { return Size > 20 ? 434 + (Size - 20) : 434; },
         20},
        {"OnePixelTooWideAt20", [](int Size) { return Size >= 20 ? 435 : 430; }, 19},
        {"FitsNowhereStopsAtSmallest", [](int) { return 10000; }, MinTitleSize},
    };
    for (const FitCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::vector<int> Measured;
        const int Size = FitTitleSize(
            [&](int Points) {
                Measured.push_back(Points);
                return Case.WidthAt(Points);
            },
            434);
        EXPECT_EQ(Size, Case.Expected);
        ASSERT_FALSE(Measured.empty());
        // 25 is never measured; the size returned is the one measured last, so
        // the caller's last measured width belongs to it.
        EXPECT_EQ(Measured.front(), 24);
        EXPECT_EQ(Measured.back(), Size);
        EXPECT_EQ(int(Measured.size()), 24 - Size + 1);
    }
}

// ---------------------------------------------------------------------------
// Scroller arithmetic
// ---------------------------------------------------------------------------

TEST(Scroller, PositionCountsDownAndWraps)
{
    const struct {
        int32_t Pos, Height, Expected;
    } Rows[] = {{0, 4290, 4290}, {1, 4290, 0}, {4290, 4290, 4289}, {120, 4290, 119}, {0, 30, 30}};
    for (const auto &R : Rows) {
        SCOPED_TRACE(std::to_string(R.Pos) + " of " + std::to_string(R.Height));
        EXPECT_EQ(NextCreditsScrollPos(R.Pos, R.Height), R.Expected);
    }
}

TEST(Scroller, FullTurnTakesHeightPlusOneTicks)
{
    constexpr int32_t H = 4290;
    int32_t Pos = 0;
    Pos = NextCreditsScrollPos(Pos, H);
    ASSERT_EQ(Pos, H);
    for (int Tick = 0; Tick < H; ++Tick)
        Pos = NextCreditsScrollPos(Pos, H);
    EXPECT_EQ(Pos, 0);
    // p = 0 and p = h show the same rows.
    for (int32_t Row : {0, 1, 119})
        EXPECT_EQ(CreditsRowAt(H, 0, Row), CreditsRowAt(H, H, Row));
    EXPECT_EQ(NextCreditsScrollPos(Pos, H), H);
}

TEST(Scroller, BandRowMapping)
{
    const struct {
        int32_t Height, Pos, Row, Expected;
    } Rows[] = {
        {4290, 4290, 0, 0},     {4290, 4290, 119, 119}, {4290, 4289, 0, 1},   {4290, 10, 0, 4280},
        {4290, 10, 9, 4289},    {4290, 10, 10, 0},      {4290, 10, 119, 109}, {4290, 0, 5, 5},
        {4290, 2000, 60, 2350}, {30, 30, 29, 29},
    };
    for (const auto &R : Rows) {
        SCOPED_TRACE("p=" + std::to_string(R.Pos) + " r=" + std::to_string(R.Row));
        EXPECT_EQ(CreditsRowAt(R.Height, R.Pos, R.Row), R.Expected);
    }
}

// ---------------------------------------------------------------------------
// Hit test and shapes
// ---------------------------------------------------------------------------

TEST(HitTest, LeftAndTopInsideRightAndBottomOutside)
{
    const TRect Rect{100, 82, 300, 130};
    const struct {
        int32_t X, Y;
        bool Inside;
    } Points[] = {
        {100, 82, true},  {299, 129, true}, {200, 100, true},  {300, 100, false}, {200, 130, false},
        {99, 100, false}, {200, 81, false}, {300, 130, false}, {-5, -5, false},
    };
    for (const auto &P : Points) {
        SCOPED_TRACE(std::to_string(P.X) + ", " + std::to_string(P.Y));
        EXPECT_EQ(PtInRect(Rect, P.X, P.Y), P.Inside);
    }
    EXPECT_FALSE(PtInRect(TRect{-10, -10, -10, 5}, -10, 0)) << "an empty rectangle holds no point";
}

TEST(Shapes, CreditsClipRegion)
{
    // CreateRoundRectRgn(232, 176, 425, 305, 10, 10): columns 232..424, rows
    // 176..304, corners rounded.
    const QRegion Clip = RoundRectRegion(232, 176, 425, 305, 10, 10);
    EXPECT_EQ(Clip.boundingRect(), QRect(QPoint(232, 176), QPoint(424, 304)));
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
    Image.setPixelColor(1, 0, QColor(0, 0, 127));
    Image.setPixelColor(2, 0, QColor(0, 0, 129));
    Image.setPixelColor(5, 2, Qt::white);
    const QRegion Opaque = RegionNotOfColour(Image, QColor(0, 0, 128));
    EXPECT_EQ(Opaque, QRegion(1, 0, 2, 1) + QRegion(5, 2, 1, 1));
}

TEST(Fonts, PointsAtNinetySixDotsPerInch)
{
    const struct {
        int Points, Pixels;
    } Rows[] = {{28, 37}, {25, 33}, {24, 32}, {9, 12}, {8, 11}, {1, 1}};
    for (const auto &R : Rows)
        EXPECT_EQ(PointsToPixels(R.Points), R.Pixels) << R.Points;
}

TEST(Credits, RoleNames)
{
    const QStringList &Names = CreditsRoleNames();
    ASSERT_EQ(Names.size(), 143);
    EXPECT_EQ(Names.front(), "Requirement Engineering");
    EXPECT_EQ(Names[33], "Packaging and Manufacturing");
    EXPECT_EQ(Names[53], "Employee's Care");
    EXPECT_EQ(Names[75], ".NETworking");
    EXPECT_EQ(Names[136], "Processes and Threads");
    EXPECT_EQ(Names[137], "I/O Monitoring");
    EXPECT_EQ(Names.back(), "Newsletter");
    EXPECT_EQ(QStringList(Names).removeDuplicates(), 0);
}

}  // namespace
