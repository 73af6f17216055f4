// The copy formats, the picture's file name, the key mapping, the wheel's
// notches and the nudge arithmetic, without a window.

#include "Capture.h"
#include "Navigation.h"
#include "PictureFile.h"
#include "Reading.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(Reading, ColourFormats)
{
    struct Case {
        uint32_t colour;  // 0x00BBGGRR
        const char *hex, *rgb;
    };
    const Case cases[] = {
        {0x0000AB12, "#12AB00", "rgb(18, 171, 0)"},
        {0x00000000, "#000000", "rgb(0, 0, 0)"},
        {0x00FFFFFF, "#FFFFFF", "rgb(255, 255, 255)"},
        {0x00010203, "#030201", "rgb(3, 2, 1)"},
        // An unreadable pixel reads FF, FF, FF, as in the status line.
        {0xFFFFFFFF, "#FFFFFF", "rgb(255, 255, 255)"},
        {0x7F0A0B0C, "#0C0B0A", "rgb(12, 11, 10)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(ColourHex(c.colour).toStdString(), c.hex);
        EXPECT_EQ(ColourRgb(c.colour).toStdString(), c.rgb);
    }
}

TEST(Reading, PositionAndDistanceAreSigned)
{
    struct Case {
        QPoint position, refPoint;
        const char *positionText, *distanceText;
    };
    const Case cases[] = {
        {{100, 200}, {90, 210}, "100, 200", "10, -10"},
        {{-5, -1}, {3, 4}, "-5, -1", "-8, -5"},
        {{0, 0}, {1, 1}, "0, 0", "-1, -1"},
        // Wraps in 32 bits exactly as the status line's Dx and Dy.
        {{INT_MIN, 0}, {1, 0}, "-2147483648, 0", "2147483647, 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.positionText);
        EXPECT_EQ(PositionText(c.position).toStdString(), c.positionText);
        EXPECT_EQ(DistanceCopyText(c.position, c.refPoint).toStdString(), c.distanceText);
        // The same numbers as the status line's distance part.
        const QString status = FormatPixelInfo(0, c.position, c.refPoint);
        const QStringList parts = QString(c.distanceText).split(QStringLiteral(", "));
        EXPECT_TRUE(status.endsWith(QStringLiteral(" Dx=%1; Dy=%2;").arg(parts[0], parts[1])))
            << status.toStdString();
    }
}

TEST(Reading, StatusLineLosesOnlyItsLeadingSpace)
{
    EXPECT_EQ(StatusLineText(" r:12, g:AB, b:00; x=100, y=200;").toStdString(),
              "r:12, g:AB, b:00; x=100, y=200;");
    EXPECT_EQ(StatusLineText("  two").toStdString(), " two");
    EXPECT_EQ(StatusLineText("").toStdString(), "");
}

TEST(Reading, CopyEntries)
{
    const QString status = FormatPixelInfo(0x0000AB12, {100, 200}, {90, 210});
    TReading reading{0x0000AB12, {100, 200}, {90, 210}, true};
    std::vector<TCopyEntry> entries = CopyEntries(reading, status);
    ASSERT_EQ(entries.size(), 5u);
    const char *texts[] = {"#12AB00", "rgb(18, 171, 0)", "100, 200", "10, -10",
                           "r:12, g:AB, b:00; x=100, y=200; Dx=10; Dy=-10;"};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].text.toStdString(), texts[i]);
        // Each caption shows what it copies, but the whole line's.
        if (i < 4) {
            EXPECT_TRUE(entries[i].caption.endsWith(entries[i].text))
                << entries[i].caption.toStdString();
        }
    }
    EXPECT_EQ(entries[0].keys.toStdString(), "Ctrl+C");
    EXPECT_EQ(entries[4].keys.toStdString(), "Ctrl+Shift+C");

    // Without a reference point there is no distance to copy.
    reading.refPoint = QPoint(0, 0);
    entries = CopyEntries(reading, FormatPixelInfo(0x0000AB12, {100, 200}, {0, 0}));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[3].text.toStdString(), "r:12, g:AB, b:00; x=100, y=200;");

    // Before the first readout there is nothing.
    EXPECT_TRUE(CopyEntries(TReading{}, QString()).empty());
}

TEST(Reading, SavesPngOrSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            picture.setPixel(x, y, qRgb(x * 50, y * 80, 7));
    picture.setDevicePixelRatio(2.0);

    TWriteError error;
    const QString path = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(SavePictureFile(picture, path, error)) << error.text.toStdString();
    const QImage saved(path, "PNG");
    ASSERT_EQ(saved.size(), QSize(5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(saved.pixel(x, y), picture.pixel(x, y));

    // A folder that cannot exist (its parent is a file): a reason, and
    // nothing written.
    const QString blocked = path + QStringLiteral("/q.png");
    error = {};
    EXPECT_FALSE(SavePictureFile(picture, blocked, error));
    EXPECT_FALSE(error.text.isEmpty());
    EXPECT_FALSE(QFile::exists(blocked));
    EXPECT_EQ(QImage(path, "PNG").size(), QSize(5, 3));

    error = {};
    EXPECT_FALSE(SavePictureFile(QImage(), dir.filePath(QStringLiteral("n.png")), error));
    EXPECT_FALSE(error.text.isEmpty());
}

TEST(Navigation, WindowKeys)
{
    using C = TWindowCommand;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        C command;
        QPoint direction;
    };
    const Case cases[] = {
        {Qt::Key_C, ctrl, C::CopyColour, {}},
        {Qt::Key_C, ctrl | shift, C::CopyStatusLine, {}},
        {Qt::Key_C, ctrl | alt, C::CopyPicture, {}},
        {Qt::Key_C, {}, C::None, {}},
        {Qt::Key_C, shift, C::None, {}},
        {Qt::Key_C, ctrl | shift | alt, C::None, {}},
        {Qt::Key_C, ctrl | Qt::MetaModifier, C::None, {}},
        {Qt::Key_S, ctrl, C::SavePicture, {}},
        {Qt::Key_S, ctrl | shift, C::None, {}},
        {Qt::Key_I, ctrl, C::Inspector, {}},
        {Qt::Key_I, ctrl | shift, C::None, {}},
        {Qt::Key_I, {}, C::None, {}},
        {Qt::Key_G, ctrl, C::Grid, {}},
        {Qt::Key_G, ctrl | shift, C::None, {}},
        {Qt::Key_G, {}, C::None, {}},
        {Qt::Key_M, ctrl, C::MarkPixel, {}},
        {Qt::Key_M, ctrl | alt, C::None, {}},
        {Qt::Key_Left, ctrl, C::Nudge, {-1, 0}},
        {Qt::Key_Right, ctrl, C::Nudge, {1, 0}},
        {Qt::Key_Up, ctrl, C::Nudge, {0, -1}},
        {Qt::Key_Down, ctrl, C::Nudge, {0, 1}},
        {Qt::Key_Down, ctrl | keypad, C::Nudge, {0, 1}},
        {Qt::Key_Left, ctrl | shift, C::NudgeBlock, {-1, 0}},
        {Qt::Key_Up, ctrl | shift | keypad, C::NudgeBlock, {0, -1}},
        // Plain arrows move between the factor buttons; Ctrl+Alt+arrows
        // belong to the desktop.
        {Qt::Key_Left, {}, C::None, {}},
        {Qt::Key_Left, shift, C::None, {}},
        {Qt::Key_Left, ctrl | alt, C::None, {}},
        {Qt::Key_1, ctrl, C::None, {}},
        {Qt::Key_F1, {}, C::None, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "key " << std::hex << c.key << " modifiers " << c.modifiers.toInt());
        const TKeyAction action = WindowKeyAction(c.key, c.modifiers);
        EXPECT_EQ(action.command, c.command);
        EXPECT_EQ(action.direction, c.direction);
    }
}

TEST(Navigation, WheelNotchesAddUp)
{
    struct Case {
        const char *what;
        std::vector<int> deltas;
        std::vector<int> notches;  // returned for each delta
    };
    const Case cases[] = {
        {"one notch up", {120}, {1}},
        {"one notch down", {-120}, {-1}},
        {"three at once", {360}, {3}},
        {"halves", {60, 60, 60, 60}, {0, 1, 0, 1}},
        {"eighths", {15, 15, 15, 15, 15, 15, 15, 15}, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"more than one with a rest", {200, 40}, {1, 1}},
        {"turning back uses the rest up", {100, -100, -20}, {0, 0, 0}},
        {"back past zero", {100, -220}, {0, -1}},
        {"down in parts", {-50, -50, -50}, {0, 0, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TWheelNotches wheel;
        std::vector<int> got;
        for (int d : c.deltas)
            got.push_back(wheel.Add(d));
        EXPECT_EQ(got, c.notches);
    }
    TWheelNotches wheel;
    wheel.Add(100);
    wheel.Reset();
    EXPECT_EQ(wheel.Add(20), 0);
}

TEST(Navigation, StepIndexStopsAtBothEnds)
{
    struct Case {
        int index, notches, count, expected;
    };
    const Case cases[] = {
        {1, 1, 8, 2},       {1, -1, 8, 0},      {0, -1, 8, 0},  {7, 1, 8, 7},
        {1, 3, 8, 4},       {1, 99, 8, 7},      {6, -99, 8, 0}, {3, 0, 8, 3},
        {0, INT_MAX, 8, 7}, {7, INT_MIN, 8, 0}, {2, 1, 0, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StepIndex(c.index, c.notches, c.count), c.expected)
            << c.index << " + " << c.notches << " of " << c.count;
}

TEST(Navigation, NudgeStopsAtTheScreenEdges)
{
    const QRect screen(0, 0, 800, 600);
    struct Case {
        QPoint from, direction;
        int step;
        QPoint to;
    };
    const Case cases[] = {
        {{500, 400}, {1, 0}, 1, {501, 400}},  {{500, 400}, {-1, 0}, 1, {499, 400}},
        {{500, 400}, {0, -1}, 1, {500, 399}}, {{500, 400}, {0, 1}, 1, {500, 401}},
        {{500, 400}, {1, 0}, 8, {508, 400}},  {{500, 400}, {0, -1}, 64, {500, 336}},
        {{0, 0}, {-1, 0}, 1, {0, 0}},         {{0, 0}, {0, -1}, 1, {0, 0}},
        {{799, 599}, {1, 0}, 1, {799, 599}},  {{799, 599}, {0, 1}, 1, {799, 599}},
        {{3, 10}, {-1, 0}, 8, {0, 10}},       {{795, 10}, {1, 0}, 8, {799, 10}},
        {{10, 30}, {0, -1}, 64, {10, 0}},     {{10, 590}, {0, 1}, 64, {10, 599}},
        {{900, -4}, {1, 0}, 1, {799, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NudgedPosition(c.from, c.direction, c.step, screen), c.to)
            << c.from.x() << "," << c.from.y() << " by " << c.step;
    EXPECT_EQ(NudgedPosition({5, 5}, {1, 0}, 1, QRect()), QPoint(5, 5));
    EXPECT_EQ(NudgedPosition({INT_MAX, 5}, {1, 0}, 64, QRect(0, 0, INT_MAX, 10)),
              QPoint(INT_MAX - 1, 5));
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
