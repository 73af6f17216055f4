// The rules the accessibility focus watch applies, without a bus: the
// registry's two RegisterEvent signatures, which events count, whose answers
// still count, what a program's boxes need to be device pixels; and the
// in-memory twin.
#include "a11y/AtspiFocusWatch.h"
#include "a11y/AtspiRules.h"
#include "fake/FakeFocusWatch.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::atspi;

namespace {

// ---- RegisterEvent's signature ----

struct ArityCase {
    const char *name;
    const char *xml;
    int expected;
};

class RegisterEvent : public ::testing::TestWithParam<ArityCase> {};

TEST_P(RegisterEvent, Arity) { EXPECT_EQ(RegisterEventArity(GetParam().xml), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Atspi, RegisterEvent,
    ::testing::Values(
        // As at-spi2-registryd 2.46 introspects itself.
        ArityCase{
            "ThreeArguments",
            R"(<node name="/org/a11y/atspi/registry"><interface name="org.a11y.atspi.Registry">
                     <method name="RegisterEvent"><arg direction="in" name="event" type="s"/>
                     <arg direction="in" name="properties" type="as"/>
                     <arg direction="in" name="app_bus_name" type="s"/></method>
                     <method name="DeregisterEvent"><arg direction="in" name="event" type="s"/>
                     </method></interface></node>)",
            3},
        ArityCase{"OneArgument",
                  R"(<node><interface name="org.a11y.atspi.Registry">
                     <method name="DeregisterEvent"><arg direction="in" name="event" type="s"/>
                     <arg direction="in" name="x" type="s"/><arg direction="in" name="y" type="s"/>
                     </method><method name="RegisterEvent"><arg direction="in" name="event"
                     type="s"/></method></interface></node>)",
                  1},
        ArityCase{"ArgumentsWithoutDirectionAreInputs",
                  R"(<node><interface name="org.a11y.atspi.Registry"><method name="RegisterEvent">
                     <arg name="event" type="s"/></method></interface></node>)",
                  1},
        ArityCase{"SameNameInAnotherInterfaceIgnored",
                  R"(<node><interface name="org.example.Other"><method name="RegisterEvent">
                     <arg direction="in" type="s"/></method></interface>
                     <interface name="org.a11y.atspi.Registry"><method name="RegisterEvent">
                     <arg direction="in" type="s"/><arg direction="in" type="as"/>
                     <arg direction="in" type="s"/></method></interface></node>)",
                  3},
        ArityCase{"NoIntrospectionTheCurrentOne", "", 3},
        ArityCase{"BrokenXmlTheCurrentOne", "<node><interface name=", 3}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Events ----

struct EventCase {
    const char *name;
    const char *interface, *member, *detail;
    int detail1;
    TEvent::Kind kind;
    int offset;
};

class Events : public ::testing::TestWithParam<EventCase> {};

TEST_P(Events, Parse)
{
    const EventCase &c = GetParam();
    const TEvent e = ParseEvent(c.interface, c.member, c.detail, c.detail1);
    EXPECT_EQ(e.kind, c.kind);
    if (c.kind == TEvent::Kind::CaretMoved) {
        EXPECT_EQ(e.offset, c.offset);
    }
}

constexpr char Obj[] = "org.a11y.atspi.Event.Object";
constexpr char Win[] = "org.a11y.atspi.Event.Window";
using K = TEvent::Kind;

INSTANTIATE_TEST_SUITE_P(
    Atspi, Events,
    ::testing::Values(
        EventCase{"FocusGained", Obj, "StateChanged", "focused", 1, K::FocusGained, 0},
        EventCase{"FocusLost", Obj, "StateChanged", "focused", 0, K::FocusLost, 0},
        EventCase{"Selected", Obj, "StateChanged", "selected", 1, K::SelectedGained, 0},
        EventCase{"Deselected", Obj, "StateChanged", "selected", 0, K::Other, 0},
        EventCase{"OtherState", Obj, "StateChanged", "defunct", 1, K::Other, 0},
        EventCase{"Caret", Obj, "TextCaretMoved", "", 7, K::CaretMoved, 7},
        EventCase{"CaretNegative", Obj, "TextCaretMoved", "", -1, K::Other, 0},
        EventCase{"Activate", Win, "Activate", "", 0, K::WindowActivated, 0},
        EventCase{"Deactivate", Win, "Deactivate", "", 0, K::WindowDeactivated, 0},
        EventCase{"StateOnWindowInterface", Win, "StateChanged", "focused", 1, K::Other, 0},
        EventCase{"ChildrenChanged", Obj, "ChildrenChanged", "add", 0, K::Other, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- The focused control of the active window ----

const TObject ButtonA{":1.5", "/org/a11y/atspi/accessible/3"};
const TObject FieldA{":1.5", "/org/a11y/atspi/accessible/2"};
const TObject FieldB{":1.9", "/org/a11y/atspi/accessible/2"};
using Ask = TFocusTracker::TAsk;

struct TrackStep {
    K kind;
    TObject object;
    Ask expected;
};

struct TrackCase {
    const char *name;
    std::vector<TrackStep> steps;
};

class Tracker : public ::testing::TestWithParam<TrackCase> {};

TEST_P(Tracker, Asks)
{
    TFocusTracker tracker;
    int i = 0;
    for (const TrackStep &step : GetParam().steps)
        EXPECT_EQ(tracker.Take({step.kind, 3}, step.object), step.expected) << "step " << i++;
}

INSTANTIATE_TEST_SUITE_P(
    Atspi, Tracker,
    ::testing::Values(TrackCase{"FocusThenCaretInIt",
                                {{K::FocusGained, FieldA, Ask::FocusBox},
                                 {K::CaretMoved, FieldA, Ask::CaretBox}}},
                      TrackCase{"CaretOutsideTheFocusIgnored",
                                {{K::FocusGained, ButtonA, Ask::FocusBox},
                                 {K::CaretMoved, FieldA, Ask::Nothing}}},
                      TrackCase{"CaretBeforeAnyFocusTakesItsControl",
                                {{K::CaretMoved, FieldA, Ask::CaretBox},
                                 {K::CaretMoved, FieldB, Ask::Nothing},
                                 {K::CaretMoved, FieldA, Ask::CaretBox}}},
                      TrackCase{"CaretBeforeAnyFocusInADeactivatedProgramIgnored",
                                {{K::WindowDeactivated, FieldA, Ask::Nothing},
                                 {K::CaretMoved, FieldA, Ask::Nothing},
                                 {K::CaretMoved, FieldB, Ask::CaretBox}}},
                      // The same path in another program is another object.
                      TrackCase{"CaretOfTheSamePathInAnotherProgramIgnored",
                                {{K::FocusGained, FieldA, Ask::FocusBox},
                                 {K::CaretMoved, FieldB, Ask::Nothing}}},
                      TrackCase{"CaretAfterItsFocusWasLostIgnored",
                                {{K::FocusGained, FieldA, Ask::FocusBox},
                                 {K::FocusLost, FieldA, Ask::Nothing},
                                 {K::CaretMoved, FieldA, Ask::Nothing}}},
                      TrackCase{"LossOfAnotherControlKeepsTheFocus",
                                {{K::FocusGained, FieldA, Ask::FocusBox},
                                 {K::FocusLost, ButtonA, Ask::Nothing},
                                 {K::CaretMoved, FieldA, Ask::CaretBox}}},
                      TrackCase{"DeactivatedProgramNotFollowed",
                                {{K::FocusGained, FieldA, Ask::FocusBox},
                                 {K::WindowDeactivated, FieldA, Ask::Nothing},
                                 {K::CaretMoved, FieldA, Ask::Nothing},
                                 {K::FocusGained, ButtonA, Ask::Nothing},
                                 {K::SelectedGained, ButtonA, Ask::Nothing},
                                 {K::FocusGained, FieldB, Ask::FocusBox}}},
                      TrackCase{"ReactivatedProgramFollowedAgain",
                                {{K::WindowDeactivated, FieldA, Ask::Nothing},
                                 {K::WindowActivated, FieldA, Ask::Nothing},
                                 {K::FocusGained, FieldA, Ask::FocusBox},
                                 {K::CaretMoved, FieldA, Ask::CaretBox}}},
                      TrackCase{"SelectedItemAsked",
                                {{K::FocusGained, FieldA, Ask::FocusBox},
                                 {K::SelectedGained, ButtonA, Ask::SelectedBox}}},
                      TrackCase{"OtherEventsAskNothing", {{K::Other, FieldA, Ask::Nothing}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Tracker, AnswersCountOnlyWhileFreshAndInOrder)
{
    TFocusTracker tracker;
    tracker.Take({K::FocusGained}, FieldA);
    const uint64_t focus = tracker.Asked();
    tracker.Take({K::CaretMoved, 1}, FieldA);
    const uint64_t caret1 = tracker.Asked();
    tracker.Take({K::CaretMoved, 2}, FieldA);
    const uint64_t caret2 = tracker.Asked();
    // The second caret's answer came first: the older ones no longer count.
    EXPECT_TRUE(tracker.Fresh(caret2));
    EXPECT_FALSE(tracker.Fresh(caret1));
    EXPECT_FALSE(tracker.Fresh(focus));
    EXPECT_FALSE(tracker.Fresh(caret2)) << "an answer counts once";

    tracker.Take({K::CaretMoved, 3}, FieldA);
    const uint64_t caret3 = tracker.Asked();
    // The focus moved on before the caret's answer came.
    tracker.Take({K::FocusGained}, ButtonA);
    const uint64_t button = tracker.Asked();
    EXPECT_FALSE(tracker.Fresh(caret3));
    EXPECT_TRUE(tracker.Fresh(button));
    EXPECT_FALSE(tracker.Fresh(button + 1)) << "a question never asked";
}

// ---- A program's boxes in device pixels ----

QByteArray Environ(std::initializer_list<const char *> entries)
{
    QByteArray block;
    for (const char *e : entries) {
        block += e;
        block += '\0';
    }
    return block;
}

struct TraitsCase {
    const char *name;
    const char *toolkit, *version;
    QByteArray environ;
    TAppTraits expected;
};

class Traits : public ::testing::TestWithParam<TraitsCase> {};

TEST_P(Traits, FromToolkitAndEnvironment)
{
    const TraitsCase &c = GetParam();
    EXPECT_EQ(TraitsFor(c.toolkit, c.version, c.environ), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Atspi, Traits,
    ::testing::Values(
        TraitsCase{"QtPlain", "Qt", "6.4.2", Environ({"HOME=/root"}), {1.0, false}},
        TraitsCase{
            "QtScaled", "Qt", "6.4.2", Environ({"A=1", "QT_SCALE_FACTOR=2", "B=2"}), {2.0, false}},
        TraitsCase{"QtFractional", "Qt", "6.4.2", Environ({"QT_SCALE_FACTOR=1.5"}), {1.5, false}},
        TraitsCase{"QtIgnoresGdkScale", "Qt", "6.4.2", Environ({"GDK_SCALE=2"}), {1.0, false}},
        TraitsCase{"QtNonsenseScale", "Qt", "6.4.2", Environ({"QT_SCALE_FACTOR=-3"}), {1.0, false}},
        TraitsCase{"QtHugeScale", "Qt", "6.4.2", Environ({"QT_SCALE_FACTOR=1e300"}), {1.0, false}},
        TraitsCase{"QtLastEntryWithoutNul",
                   "Qt",
                   "6.4.2",
                   QByteArray("X=1\0QT_SCALE_FACTOR=3", 22),
                   {3.0, false}},
        TraitsCase{"QtLongerNameNotMatched",
                   "Qt",
                   "6.4.2",
                   Environ({"QT_SCALE_FACTOR_X=2"}),
                   {1.0, false}},
        TraitsCase{"Gtk3Scaled", "gtk", "3.24.38", Environ({"GDK_SCALE=2"}), {2.0, false}},
        TraitsCase{
            "Gtk3IgnoresQtScale", "gtk", "3.24.38", Environ({"QT_SCALE_FACTOR=2"}), {1.0, false}},
        TraitsCase{
            "Gtk3FractionNotTaken", "GTK", "3.24.38", Environ({"GDK_SCALE=1.5"}), {1.0, false}},
        TraitsCase{"Gtk4WindowRelative", "GTK", "4.10.3", Environ({}), {1.0, true}},
        TraitsCase{"UnknownToolkitAsItIs",
                   "",
                   "",
                   Environ({"QT_SCALE_FACTOR=2", "GDK_SCALE=2"}),
                   {1.0, false}},
        TraitsCase{"NoEnvironment", "Qt", "6.4.2", QByteArray(), {1.0, false}}),
    [](const auto &info) { return std::string(info.param.name); });

struct BoxCase {
    const char *name;
    QRect box;
    TAppTraits traits;
    std::optional<QRect> expected;
};

class DeviceBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(DeviceBoxes, Map)
{
    EXPECT_EQ(DeviceBox(GetParam().box, GetParam().traits), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Atspi, DeviceBoxes,
    ::testing::Values(
        BoxCase{"AtOneAsItIs", {52, 118, 258, 34}, {1, false}, QRect(52, 118, 258, 34)},
        // The facts measured: a Qt button at device (715, 356) read as (360, 178).
        BoxCase{"AtTwoDoubled", {360, 178, 80, 30}, {2, false}, QRect(720, 356, 160, 60)},
        BoxCase{"AtOneAndAHalfEdgesRounded", {11, 11, 11, 11}, {1.5, false}, QRect(17, 17, 16, 16)},
        BoxCase{"NegativeOrigin", {-100, -20, 10, 10}, {2, false}, QRect(-200, -40, 20, 20)},
        BoxCase{"ZeroSizeNothing", {300, 200, 0, 0}, {1, false}, std::nullopt},
        BoxCase{"ZeroWidthNothing", {300, 200, 0, 17}, {1, false}, std::nullopt},
        BoxCase{"NegativeSizeNothing", {300, 200, -5, 17}, {1, false}, std::nullopt},
        BoxCase{"WindowRelativeNothing", {10, 10, 80, 30}, {1, true}, std::nullopt},
        BoxCase{"OverflowingNumbersBounded",
                {1073741000, 1073741000, 2147, 2147},
                {2, false},
                std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CaretPastTheEnd, ACaretLineOfNoWidthIsOnePixelWide)
{
    EXPECT_EQ(CaretBox(QRect(69, 80, 8, 17)), QRect(69, 80, 8, 17));
    // GTK 3 past the end of the text: the caret line's place and height.
    EXPECT_EQ(CaretBox(QRect(69, 80, 0, 17)), QRect(69, 80, 1, 17));
    EXPECT_EQ(CaretBox(QRect(69, 80, 0, 0)), std::nullopt);
    EXPECT_EQ(CaretBox(QRect(0, 0, 0, 0)), std::nullopt);
    EXPECT_EQ(CaretBox(QRect(69, 80, 5, 0)), std::nullopt);
}

TEST(CaretPastTheEnd, BesideTheLastCharacter)
{
    EXPECT_EQ(PastLastCharacter(QRect(60, 78, 7, 17)), QRect(67, 78, 7, 17));
}

// ---- The twin ----

TEST(FakeFocusWatch, ReportsMovesOnlyWhileStartedWithTheWatchsRules)
{
    FakeFocusWatch watch;
    std::vector<TFocusMove> moves;
    watch.OnMoved = [&](const TFocusMove &m) { moves.push_back(m); };
    const QRect box(10, 20, 30, 40);
    EXPECT_FALSE(watch.Move(TFocusMove::Kind::Focus, box)) << "not started";
    watch.Start();
    EXPECT_TRUE(watch.Move(TFocusMove::Kind::Focus, box));
    EXPECT_FALSE(watch.Move(TFocusMove::Kind::Focus, box)) << "no move";
    EXPECT_TRUE(watch.Move(TFocusMove::Kind::Caret, box));
    EXPECT_FALSE(watch.Move(TFocusMove::Kind::Caret, QRect(5, 5, 0, 0))) << "empty box";
    watch.Stop();
    EXPECT_FALSE(watch.Move(TFocusMove::Kind::Focus, QRect(1, 1, 2, 2)));
    EXPECT_EQ(moves, (std::vector<TFocusMove>{{TFocusMove::Kind::Focus, box},
                                              {TFocusMove::Kind::Caret, box}}));
}

TEST(FakeFocusWatch, SwitchesAccessibilityBackOffOnlyIfItSwitchedItOn)
{
    FakeFocusWatch watch;
    QStringList notices;
    watch.OnNotice = [&](const QString &n) { notices << n; };
    watch.Start();
    watch.Stop();
    EXPECT_TRUE(watch.AccessibilityOn());
    EXPECT_TRUE(notices.isEmpty());

    watch.SetAccessibilityOff();
    watch.Start();
    EXPECT_TRUE(watch.AccessibilityOn());
    EXPECT_EQ(notices, QStringList{AccessibilitySwitchedOnText()});
    watch.Stop();
    EXPECT_FALSE(watch.AccessibilityOn());
}

TEST(FakeFocusWatch, UnavailableSaysWhyAndDoesNotStart)
{
    FakeFocusWatch watch;
    QString why;
    EXPECT_TRUE(watch.Available(&why));
    EXPECT_TRUE(why.isEmpty());
    watch.SetUnavailable(FocusOnWaylandText());
    EXPECT_FALSE(watch.Available(&why));
    EXPECT_EQ(why, FocusOnWaylandText());
    watch.Start();
    EXPECT_FALSE(watch.Started());
}

}  // namespace

namespace {

// A program may answer any four numbers: the box keeps every edge within
// reach of a sum, and sizes as they came for the rules to judge.
TEST(AnsweredBox, EveryNumberBounded)
{
    EXPECT_EQ(AnsweredBox(52, 118, 258, 34), QRect(52, 118, 258, 34));
    EXPECT_EQ(AnsweredBox(300, 200, 0, 17), QRect(300, 200, 0, 17));
    const QRect huge = AnsweredBox(INT_MAX - 5, INT_MIN + 5, INT_MAX, INT_MAX);
    EXPECT_EQ(huge, QRect(1 << 20, -(1 << 20), 1 << 20, 1 << 20));
    EXPECT_EQ(DeviceBox(huge, {2, false}), std::nullopt);
}

}  // namespace
