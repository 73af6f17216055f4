// The parts of the magnifier window that keep state of their own, without a
// window: the key preview and the smooth path.

#include "Capture.h"
#include "KeyPreview.h"
#include "ScreenDC.h"
#include "SmoothPath.h"
#include "WindowFixture.h"
#include "filter.h"
#include "fake/FakeScreenDC.h"

#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A press travels from its first receiver to the parents as one event: the
// preview takes it at the first receiver only, and takes the next press,
// even at the same address, anew.
TEST(KeyPreview, EachPressOnceAtItsFirstReceiver)
{
    QWidget window;
    auto *group = new QWidget(&window);
    auto *button = new QWidget(group);
    TKeyPreview preview;

    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    press.setTimestamp(100);
    EXPECT_TRUE(preview.FirstReceiver(&press, button));
    EXPECT_FALSE(preview.FirstReceiver(&press, group));
    EXPECT_FALSE(preview.FirstReceiver(&press, &window));

    // The same key again, built at the same address: a new press.
    press.setTimestamp(180);
    EXPECT_TRUE(preview.FirstReceiver(&press, button));
    // Another key or other modifiers at that address are new presses too.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    other.setTimestamp(180);
    EXPECT_TRUE(preview.FirstReceiver(&other, group));
    // A widget that is not the last receiver's parent got a press of its
    // own (a modal box ran in between and the focus moved).
    EXPECT_TRUE(preview.FirstReceiver(&other, button));

    // After a modal box saw keys of its own, Remember puts the press back.
    QKeyEvent modal(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(preview.FirstReceiver(&modal, button));
    preview.Remember(&other, button);
    EXPECT_FALSE(preview.FirstReceiver(&other, group));
}

// The smooth path gives the resampler's picture of the captured area,
// whether the area comes from a running snapshot or from its own copy, with
// black off the screen; a factor-1 picture is the area itself, and a source
// the resampler refuses is white.
TEST(SmoothPath, TheResampledAreaFromTheSnapshotOrItsOwnCopy)
{
    const QImage screen = PatternScreen(300, 200);
    platform::FakeScreenDC dc(screen, QPoint(150, 100));
    struct Case {
        const char *what;
        QSize picture;
        int factor;
        QPoint pointer;
    };
    const Case cases[] = {
        {"inside, factor 2", {193, 177}, 2, {150, 100}},
        {"inside, factor 8", {193, 177}, 8, {150, 100}},
        {"across the top left corner", {193, 177}, 4, {3, 2}},
        {"across the bottom right corner", {120, 90}, 2, {299, 199}},
        {"factor 1: the area itself", {100, 80}, 1, {150, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TCaptureGeometry g =
            CaptureGeometry(c.picture.width(), c.picture.height(), c.factor, c.pointer);
        const QRect area(g.origin, QSize(g.w, g.h));
        // The expected picture: the area copied 1:1 (black off the screen),
        // then resampled.
        QImage source(area.size(), QImage::Format_RGB32);
        source.fill(Qt::black);
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                if (screen.rect().contains(g.origin + QPoint(x, y)))
                    source.setPixel(x, y, screen.pixel(g.origin + QPoint(x, y)));
        QImage expected(c.picture, QImage::Format_RGB32);
        if (c.factor == 1) {
            expected = source.copy();
        } else {
            ASSERT_TRUE(StretchPixels32(source.constBits(), source.bytesPerLine(), g.w, g.h,
                                        expected.bits(), expected.bytesPerLine(), expected.width(),
                                        expected.height()));
        }

        TSmoothPath path;
        QImage alone(c.picture, QImage::Format_RGB32);
        path.Magnify(dc, g, alone);
        EXPECT_EQ(alone, expected);

        TSmoothPath ticking;
        QImage inSnapshot(c.picture, QImage::Format_RGB32);
        {
            platform::ScreenSnapshot snapshot(dc, area);
            ticking.Magnify(dc, g, inSnapshot);
        }
        EXPECT_EQ(inSnapshot, expected);
        // In a tick it copies the area for itself only where the snapshot
        // cannot hold it (off the screen), and keeps that copy.
        EXPECT_EQ(!ticking.Source().isNull(), c.factor != 1 && !screen.rect().contains(area));
    }

    TSmoothPath path;
    QImage tiny(50, 40, QImage::Format_RGB32);
    path.Magnify(dc, CaptureGeometry(50, 40, 32, QPoint(150, 100)), tiny);
    QImage white(50, 40, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_EQ(tiny, white);
}

}  // namespace
