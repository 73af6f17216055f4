// The rules of following the keyboard: captions, where the keyboard is,
// which source wins, the point the picture centres on, the frame pacer.
#include "Follow.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// gtest prints the results through these: beside the types they print.
void PrintTo(const TFollowChoice &c, std::ostream *os)
{
    *os << (c.source == TSource::Pointer ? "Pointer" : "Keyboard");
    if (c.askAgainAt)
        *os << ", ask again at " << *c.askAgainAt;
}

void PrintTo(const TFramePacer::TDraw &d, std::ostream *os)
{
    *os << (d.kind == TFramePacer::TDraw::Kind::Nothing ? "Nothing"
            : d.kind == TFramePacer::TDraw::Kind::Now   ? "Now"
                                                        : "At")
        << " " << d.at;
}

namespace {

TEST(FollowCaptions, AreTheChoicesTextsInOrder)
{
    EXPECT_EQ(FollowCaptions(),
              (QStringList{"Pointer", "Keyboard focus and caret", "Pointer, focus and caret"}));
    EXPECT_EQ(FollowCaption(TFollow::Pointer), "Pointer");
    EXPECT_EQ(FollowCaption(TFollow::Keyboard), "Keyboard focus and caret");
    EXPECT_EQ(FollowCaption(TFollow::Both), "Pointer, focus and caret");
}

// ---- Where the keyboard is ----

struct PlaceStep {
    bool caret;
    QRect box;
};

struct PlaceCase {
    const char *name;
    std::vector<PlaceStep> steps;
    std::optional<QRect> expected;
};

class KeyboardPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(KeyboardPlace, Box)
{
    TKeyboardPlace place;
    for (const PlaceStep &step : GetParam().steps) {
        if (step.caret)
            place.Caret(step.box);
        else
            place.Focus(step.box);
    }
    EXPECT_EQ(place.Box(), GetParam().expected);
}

const QRect Field(50, 70, 260, 34);
const QRect Button(50, 120, 260, 34);
const QRect CaretA(60, 78, 7, 17);
const QRect CaretB(67, 78, 8, 17);

INSTANTIATE_TEST_SUITE_P(
    Follow, KeyboardPlace,
    ::testing::Values(
        PlaceCase{"NothingBeforeTheFirstMove", {}, std::nullopt},
        PlaceCase{"TheFocusedControl", {{false, Field}}, Field},
        PlaceCase{"TheCaretOverItsControl", {{false, Field}, {true, CaretA}}, CaretA},
        PlaceCase{"TheCaretAsItMoves", {{false, Field}, {true, CaretA}, {true, CaretB}}, CaretB},
        PlaceCase{"TheControlFocusedAfterTheCaret",
                  {{false, Field}, {true, CaretA}, {false, Button}},
                  Button},
        PlaceCase{"TheCaretWhenItsControlIsFocusedAgain",
                  {{false, Field}, {true, CaretA}, {false, Field}},
                  CaretA},
        PlaceCase{"ACaretLeftBehindIsForgotten",
                  {{false, Field}, {true, CaretA}, {false, Button}, {false, Field}},
                  Field}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Which source wins ----

struct RuleCase {
    const char *name;
    TFollow follow;
    std::optional<int64_t> pointerAt, keyboardAt;
    int64_t now;
    TFollowChoice expected;
};

class FollowRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(FollowRule, Chooses)
{
    const RuleCase &c = GetParam();
    TFollowRule rule(c.follow);
    if (c.pointerAt)
        rule.PointerMoved(*c.pointerAt);
    if (c.keyboardAt)
        rule.KeyboardMoved(*c.keyboardAt);
    EXPECT_EQ(rule.Choose(c.now), c.expected);
}

constexpr TFollowChoice OnPointer{TSource::Pointer, std::nullopt};
constexpr TFollowChoice OnKeyboard{TSource::Keyboard, std::nullopt};

INSTANTIATE_TEST_SUITE_P(
    Follow, FollowRule,
    ::testing::Values(
        RuleCase{"PointerIgnoresTheKeyboard", TFollow::Pointer, 0, 5000, 9000, OnPointer},
        RuleCase{"KeyboardBeforeAnyKeyboardMove", TFollow::Keyboard, 0, std::nullopt, 9000,
                 OnPointer},
        RuleCase{"KeyboardWhileThePointerMoves", TFollow::Keyboard, 5000, 4000, 5000, OnKeyboard},
        RuleCase{"BothBeforeAnyMove", TFollow::Both, std::nullopt, std::nullopt, 0, OnPointer},
        RuleCase{"BothWithOnlyKeyboardMoves", TFollow::Both, std::nullopt, 10, 10, OnKeyboard},
        RuleCase{"BothPointerMovedLast", TFollow::Both, 3000, 2500, 9000, OnPointer},
        RuleCase{"BothPointerMoveTakesItBackAtOnce", TFollow::Both, 3000, 2999, 3000, OnPointer},
        RuleCase{"BothKeyboardAfterTheRest", TFollow::Both, 0, 1500, 1500, OnKeyboard},
        RuleCase{"BothKeyboardWhileThePointerMoves",
                 TFollow::Both,
                 1000,
                 1200,
                 1200,
                 {TSource::Pointer, 2000}},
        RuleCase{"BothKeyboardJustBeforeTheRestEnds",
                 TFollow::Both,
                 0,
                 500,
                 999,
                 {TSource::Pointer, 1000}},
        RuleCase{"BothKeyboardWhenTheRestEnds", TFollow::Both, 0, 500, 1000, OnKeyboard}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FollowRule, BothHandsThePictureBackAndForth)
{
    TFollowRule rule(TFollow::Both);
    rule.PointerMoved(0);
    rule.KeyboardMoved(2000);
    EXPECT_EQ(rule.Choose(2000), OnKeyboard);
    rule.PointerMoved(2100);
    EXPECT_EQ(rule.Choose(2100), OnPointer);
    // An old keyboard move does not take it again once the pointer rests.
    EXPECT_EQ(rule.Choose(9000), OnPointer);
    rule.KeyboardMoved(2600);
    EXPECT_EQ(rule.Choose(2600), (TFollowChoice{TSource::Pointer, 3100}));
    EXPECT_EQ(rule.Choose(3100), OnKeyboard);
    rule.SetFollow(TFollow::Pointer);
    EXPECT_EQ(rule.Choose(3100), OnPointer);
}

// ---- The point the picture centres on ----

struct PointCase {
    const char *name;
    QRect box;
    QSize area;
    QRect screen;
    QPoint expected;
};

class FollowPointTest : public ::testing::TestWithParam<PointCase> {};

TEST_P(FollowPointTest, Centres)
{
    const PointCase &c = GetParam();
    EXPECT_EQ(FollowPoint(c.box, c.area, c.screen), c.expected);
}

const QRect Screen(0, 0, 1280, 800);

INSTANTIATE_TEST_SUITE_P(
    Follow, FollowPointTest,
    ::testing::Values(
        PointCase{"SmallBoxItsCentre", {100, 200, 40, 20}, {137, 88}, Screen, {120, 210}},
        PointCase{"BoxOfTheAreaItsCentre", {100, 200, 137, 88}, {137, 88}, Screen, {168, 244}},
        PointCase{"WideBoxItsLeftPart", {100, 200, 600, 20}, {136, 88}, Screen, {168, 210}},
        PointCase{"TallBoxItsTopPart", {100, 200, 40, 500}, {136, 88}, Screen, {120, 244}},
        PointCase{"HugeBoxItsTopLeftPart", {0, 0, 1280, 800}, {136, 88}, Screen, {68, 44}},
        PointCase{
            "BoxPastTheRightEdgeClamped", {1270, 790, 40, 40}, {136, 88}, Screen, {1279, 799}},
        PointCase{"BoxLeftOfTheScreenClamped", {-300, -50, 40, 20}, {136, 88}, Screen, {0, 0}},
        PointCase{"SecondScreenOrigin",
                  {-1900, 10, 40, 20},
                  {136, 88},
                  {-1920, 0, 1920, 1080},
                  {-1880, 20}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- The frame pacer ----

using Draw = TFramePacer::TDraw;

struct PacerStep {
    enum { Move, Drawn } what;
    int64_t at;          // µs
    Draw expected = {};  // for Move
};

struct PacerCase {
    const char *name;
    double refreshHz;
    std::vector<PacerStep> steps;
    bool dueAtEnd;
};

class FramePacer : public ::testing::TestWithParam<PacerCase> {};

TEST_P(FramePacer, Draws)
{
    TFramePacer pacer(GetParam().refreshHz);
    int i = 0;
    for (const PacerStep &step : GetParam().steps) {
        if (step.what == PacerStep::Move)
            EXPECT_EQ(pacer.Moved(step.at), step.expected) << "step " << i;
        else
            pacer.Drawn(step.at);
        ++i;
    }
    EXPECT_EQ(pacer.Due(), GetParam().dueAtEnd);
}

constexpr Draw Nothing{};
constexpr Draw Now(int64_t t) { return {Draw::Kind::Now, t}; }
constexpr Draw At(int64_t t) { return {Draw::Kind::At, t}; }

INSTANTIATE_TEST_SUITE_P(
    Follow, FramePacer,
    ::testing::Values(
        PacerCase{"FirstMoveAtOnce", 60, {{PacerStep::Move, 5, Now(5)}}, false},
        PacerCase{"MoveWithinTheFrameWhenItEnds",
                  60,
                  {{PacerStep::Move, 0, Now(0)}, {PacerStep::Move, 4000, At(16667)}},
                  true},
        PacerCase{"MoreMovesWithinTheFrameNothingMore",
                  60,
                  {{PacerStep::Move, 0, Now(0)},
                   {PacerStep::Move, 4000, At(16667)},
                   {PacerStep::Move, 9000, Nothing},
                   {PacerStep::Move, 16000, Nothing}},
                  true},
        PacerCase{"AfterTheDueDrawTheNextFrame",
                  60,
                  {{PacerStep::Move, 0, Now(0)},
                   {PacerStep::Move, 4000, At(16667)},
                   {PacerStep::Drawn, 16700},
                   {PacerStep::Move, 20000, At(33367)}},
                  true},
        PacerCase{"AtRestNothingDue",
                  60,
                  {{PacerStep::Move, 0, Now(0)},
                   {PacerStep::Move, 4000, At(16667)},
                   {PacerStep::Drawn, 16667}},
                  false},
        PacerCase{"MoveAFrameLaterAtOnce",
                  60,
                  {{PacerStep::Move, 0, Now(0)}, {PacerStep::Move, 16667, Now(16667)}},
                  false},
        PacerCase{"FastMonitorShortFrames",
                  144,
                  {{PacerStep::Move, 0, Now(0)}, {PacerStep::Move, 1000, At(6944)}},
                  true},
        PacerCase{"UnknownRateIsSixty",
                  0,
                  {{PacerStep::Move, 0, Now(0)}, {PacerStep::Move, 1, At(16667)}},
                  true},
        PacerCase{"NotANumberIsSixty",
                  std::numeric_limits<double>::quiet_NaN(),
                  {{PacerStep::Move, 100, Now(100)}, {PacerStep::Move, 200, At(16767)}},
                  true}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
