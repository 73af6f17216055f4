// The About window's arithmetic, without an application object: the
// hidden-sequence matcher, the key mapping, the title fitting, the scroller
// and the hit test.

#include "AboutLogic.h"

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
    // Positions are 1-based, so 1 means that the first character is expected next. Some cases
    // start at 0 or beyond the code's length on purpose.
    int32_t StartPos;
    std::vector<uint16_t> Keys;
    std::vector<int32_t> Positions;  // FEggPos after each key
    // These indices count from 0, unlike the positions: a five-digit code typed from position 1
    // completes at key 4.
    std::vector<int> CompletedAt;    // indices of the keys that complete the code
};

// GoogleTest finds this operator by argument-dependent lookup and prints a case by its name
// instead of dumping the bytes of the struct.
std::ostream &operator<<(std::ostream &Out, const MatcherCase &Case) { return Out << Case.Name; }

class MatcherTest : public testing::TestWithParam<MatcherCase> {};

TEST_P(MatcherTest, StepsThroughTheCode)
{
    const MatcherCase &Case = GetParam();
    // The loop indexes Positions with the index of Keys, so a case with lists of different lengths
    // has to stop here before it reads past the end.
    ASSERT_EQ(Case.Keys.size(), Case.Positions.size());
    int32_t Pos = Case.StartPos;
    for (size_t I = 0; I < Case.Keys.size(); ++I) {
        SCOPED_TRACE("key " + std::to_string(I) + " = " + std::to_string(Case.Keys[I]));
        // The position is the only state handed from one key to the next. Each call gets the
        // NextPos of the call before, so the list of expected positions describes one continuous
        // run.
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

// In "58213", a 9 typed at position 3 gives 1, but a 5 typed there gives 2, because it already
// counts as the first digit. There is no search for longer prefixes: in "55123" the third 5 goes
// back to 2 although the last two keys spell "55", so the following 1 meets an expected 5 and
// falls to 1. The lambda's names become part of the test names, so they must be unique and made of
// letters, digits or underscores.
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
        // The position is set once, before the three rounds, so each completion has to leave it at
        // 1 by itself for the next round to count. With the code "7" every single key completes.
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
    // Digits and letters map to their ASCII codes, and the Ctrl modifier changes nothing. With the
    // keypad modifier a digit maps to 96 plus its value, so 5 gives 101 rather than 53. Keys
    // without a mapping, here the space and the exclamation mark, give 0.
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
        // The digit that belongs to the key's place on the main keyboard, or the null character
        // (not '0') when the key is no digit key.
        char PlaceDigit;
        uint16_t Expected;
    };
    // The place decides before the Qt key does: an ampersand on the place of 1 gives '1', and
    // without a place digit it gives 0. The keypad modifier goes before the place, so keypad 5
    // stays 101 even with the place digit '5'.
    const Row Rows[] = {
        {Qt::Key_Percent, Qt::ShiftModifier | Qt::ControlModifier, '5', '5'},  // Shift+5
        {Qt::Key_Ampersand, Qt::ControlModifier, '1', '1'},  // the key 1 on a French layout
        {Qt::Key_Agrave, Qt::ControlModifier, '0', '0'},
        {Qt::Key_9, Qt::ControlModifier, '9', '9'},
        {Qt::Key_5, Qt::KeypadModifier, '5', 101},  // the keypad keeps its own codes
        {Qt::Key_Q, Qt::ControlModifier, 0, 'Q'},   // no digit key: the key's own code
        {Qt::Key_Ampersand, Qt::ControlModifier, 0, 0},
    };
    for (const Row &R : Rows) {
        SCOPED_TRACE(R.Key);
        EXPECT_EQ(VirtualKeyOf(R.Key, R.Modifiers, R.PlaceDigit), R.Expected);
    }
}

// ---------------------------------------------------------------------------
// Title fitting
// ---------------------------------------------------------------------------

struct FitCase {
    const char *Name;
    // Stands for the font measurement: the title's width in pixels at a given size, which lets the
    // search run without fonts.
    std::function<int(int)> WidthAt;
    int Expected;
};

TEST(TitleFitting, LowersTheSizeUntilTheTitleFits)
{
    // The window is 434 wide and a width equal to it still fits. In the third case size 24
    // measures 438 and 21 measures 435, so the search ends at 20 with exactly 434. When nothing
    // fits, it ends at MinTitleSize and accepts the overhang.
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
        // front() and back() on an empty vector are undefined, so the test stops here if nothing
        // was measured.
        ASSERT_FALSE(Measured.empty());
        // 25 is never measured; the size returned is the one measured last, so
        // the caller's last measured width belongs to it.
        EXPECT_EQ(Measured.front(), 24);
        EXPECT_EQ(Measured.back(), Size);
        // One measurement for each size on the way down, with none skipped or repeated: a result
        // of 20 takes 24 - 20 + 1 = 5 calls.
        EXPECT_EQ(int(Measured.size()), 24 - Size + 1);
    }
}

// ---------------------------------------------------------------------------
// Scroller arithmetic
// ---------------------------------------------------------------------------

// The credits row each band row shows after the copies of a tick at Pos,
// copied as the window copies them: CreditsBandHeight rows from SourceY on to
// BandY on, leaving out the rows outside the credits picture, a later copy
// over an earlier one. -1 marks a band row no copy reached.
std::vector<int32_t> BandAfterCopies(int32_t Pos, int32_t Height)
{
    std::vector<int32_t> Band(CreditsBandHeight, -1);
    for (const TCreditsCopy &Copy : CreditsCopies(Pos, Height))
        for (int32_t I = 0; I < CreditsBandHeight; ++I) {
            const int32_t Source = Copy.SourceY + I;
            const int32_t Row = Copy.BandY + I;
            // A copy starts at band row 0 or at Pos, which is not negative, so the row needs only
            // its upper limit checked. The source needs both limits, since a copy may start at or
            // run past the picture's end.
            if (Source >= 0 && Source < Height && Row < CreditsBandHeight)
                Band[size_t(Row)] = Source;
        }
    return Band;
}

TEST(Scroller, PositionCountsDownAndWraps)
{
    // Position 0 is followed by Height, not Height - 1, so a turn has Height + 1 positions: with a
    // height of 30 they run 30, 29 and so on down to 0.
    const struct {
        int32_t Pos, Height, Expected;
    } Rows[] = {{0, 4290, 4290}, {1, 4290, 0}, {4290, 4290, 4289}, {120, 4290, 119}, {0, 30, 30}};
    for (const auto &R : Rows) {
        SCOPED_TRACE(std::to_string(R.Pos) + " of " + std::to_string(R.Height));
        EXPECT_EQ(NextCreditsScrollPos(R.Pos, R.Height), R.Expected);
    }
}

TEST(Scroller, TwoCopiesATick)
{
    // The first copy starts at credits row Height - Pos and goes to the band's top; the second
    // starts at credits row 0 and goes to band row Pos. At 10 that is row 4280 at the top and row
    // 0 ten rows lower. At 4290 the second copy lies wholly below the band, and at 0 the first
    // starts past the picture's end.
    EXPECT_EQ(CreditsCopies(10, 4290), (std::array<TCreditsCopy, 2>{{{4280, 0}, {0, 10}}}));
    EXPECT_EQ(CreditsCopies(4290, 4290), (std::array<TCreditsCopy, 2>{{{0, 0}, {0, 4290}}}));
    EXPECT_EQ(CreditsCopies(0, 4290), (std::array<TCreditsCopy, 2>{{{4290, 0}, {0, 0}}}));
}

TEST(Scroller, FullTurnTakesHeightPlusOneTicks)
{
    constexpr int32_t H = 4290;
    int32_t Pos = 0;
    Pos = NextCreditsScrollPos(Pos, H);
    ASSERT_EQ(Pos, H);
    // The first tick after program start shows the top of the credits.
    const std::vector<int32_t> Top = BandAfterCopies(Pos, H);
    for (int32_t Row = 0; Row < CreditsBandHeight; ++Row)
        ASSERT_EQ(Top[size_t(Row)], Row);
    // These H ticks lead from H down to 0. Together with the first tick, which led from 0 to H,
    // they make the H + 1 ticks of a full turn.
    for (int Tick = 0; Tick < H; ++Tick)
        Pos = NextCreditsScrollPos(Pos, H);
    EXPECT_EQ(Pos, 0);
    // p = 0 and p = h show the same rows.
    EXPECT_EQ(BandAfterCopies(0, H), Top);
    EXPECT_EQ(NextCreditsScrollPos(Pos, H), H);
}

TEST(Scroller, BandRowMapping)
{
    // At position 10 the seam lies between band rows 9 and 10: row 9 shows the last credits row,
    // 4289, and row 10 starts again at 0. In mid-turn no wrap is needed: 4290 - 2000 + 60 = 2350.
    const struct {
        int32_t Height, Pos, Row, Expected;
    } Rows[] = {
        {4290, 4290, 0, 0},     {4290, 4290, 119, 119}, {4290, 4289, 0, 1},   {4290, 10, 0, 4280},
        {4290, 10, 9, 4289},    {4290, 10, 10, 0},      {4290, 10, 119, 109}, {4290, 0, 5, 5},
        {4290, 2000, 60, 2350}, {120, 120, 119, 119},   {121, 1, 0, 120},
    };
    for (const auto &R : Rows) {
        SCOPED_TRACE("p=" + std::to_string(R.Pos) + " r=" + std::to_string(R.Row));
        EXPECT_EQ(BandAfterCopies(R.Pos, R.Height)[size_t(R.Row)], R.Expected);
    }
}

// Band row r shows credits row (h - p + r) mod h at every position of a turn,
// for credits at least as high as the band.
TEST(Scroller, EveryPositionShowsTheRowsInTurn)
{
    // 120 is the tightest height at which the two copies still fill the band. At position 50, band
    // rows 0 to 49 show credits rows 70 to 119 and band rows 50 to 119 show 0 to 69, with no gap
    // and no row to spare.
    for (const int32_t H : {4290, 200, 121, 120}) {
        for (int32_t Pos = 0; Pos <= H; ++Pos) {
            const std::vector<int32_t> Band = BandAfterCopies(Pos, H);
            for (int32_t Row = 0; Row < CreditsBandHeight; ++Row)
                ASSERT_EQ(Band[size_t(Row)], (H - Pos + Row) % H)
                    << "h=" << H << " p=" << Pos << " r=" << Row;
        }
    }
}

// ---------------------------------------------------------------------------
// Hit test and role names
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
    // Left equals Right here, so x = -10 passes the inclusive left test and fails the exclusive
    // right one.
    EXPECT_FALSE(PtInRect(TRect{-10, -10, -10, 5}, -10, 0)) << "an empty rectangle holds no point";
}

TEST(Credits, RoleNames)
{
    const QStringList &Names = CreditsRoleNames();
    // The indices below need the full list. The count also fixes the height of the credits
    // picture: 143 roles of 30 rows each make 4290.
    ASSERT_EQ(Names.size(), 143);
    EXPECT_EQ(Names.front(), "Requirement Engineering");
    EXPECT_EQ(Names[33], "Packaging and Manufacturing");
    EXPECT_EQ(Names[53], "Employee's Care");
    EXPECT_EQ(Names[75], ".NETworking");
    EXPECT_EQ(Names[136], "Processes and Threads");
    EXPECT_EQ(Names[137], "I/O Monitoring");
    EXPECT_EQ(Names.back(), "Newsletter");
    // removeDuplicates changes the list it is called on and returns how many entries it dropped,
    // so it works on a copy and must return 0.
    EXPECT_EQ(QStringList(Names).removeDuplicates(), 0);
}

}  // namespace
