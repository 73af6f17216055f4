#pragma once
// The magnifier window as the window tests set it up: shown on the offscreen
// platform over an in-memory screen, with in-memory hot keys and focus watch,
// factor 2 and no reference point.

#include "HotKeys.h"
#include "fake/FakeFocusWatch.h"
#include "fake/FakeHotKeys.h"
#include "ScreenDC.h"
#include "fake/FakeScreenDC.h"
#include "Unit2.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPoint>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A screen whose pixel (x, y) has red = x, green = y, blue = x + y (mod 256).
inline QImage PatternScreen(int width, int height)
{
    QImage screen(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            screen.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x + y) & 0xFF));
    return screen;
}

// The text the copies left on the clipboard (or the primary selection).
inline QString ClipboardText(QClipboard::Mode mode = QClipboard::Clipboard)
{
    return QGuiApplication::clipboard()->text(mode);
}

// Runs `action` on the first modal dialog or popup that opens, once the
// event loop runs.
inline void WhenOpen(std::function<void(QWidget *)> action)
{
    QTimer::singleShot(0, [action] {
        QWidget *w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        action(w);
    });
}

class WindowFixture : public testing::Test {
public:
    // Shows the window over `screen` with the pointer at `cursor` and makes
    // it the active window. A failure to show it is a fatal test failure.
    void ShowWindow(QImage screen, QPoint cursor = QPoint(500, 400))
    {
        MagFactor = 2;
        RefPoint = QPoint(0, 0);
        auto dc = std::make_unique<platform::FakeScreenDC>(std::move(screen), cursor);
        Screen = dc.get();
        auto keys = std::make_unique<platform::FakeHotKeys>();
        Keys = keys.get();
        auto watch = std::make_unique<platform::FakeFocusWatch>();
        Watch = watch.get();
        Form = std::make_unique<TMagniForm>(std::move(dc), std::move(keys), std::move(watch));
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        QApplication::setActiveWindow(Form.get());
    }

    // The window over the 800 × 600 test pattern, with "before" on the
    // clipboard, so that a test can tell what a copy put there.
    void ShowPatternWindow()
    {
        ShowWindow(PatternScreen(800, 600));
        if (testing::Test::HasFatalFailure())
            return;
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    void TearDown() override { Form.reset(); }

    // A key pressed in the window, at the widget with the focus.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : Form.get();
        QTest::keyClick(target, key, modifiers);
    }

    // Three ticks that find nothing new; whether the window then rests:
    // still tracking, its ticks seldom, waiting on the screen for a change.
    bool TickUntilResting()
    {
        for (int i = 0; i < 3; ++i)
            Form->Timer1Timer();
        return Form->Timer1->isActive() && Form->Timer1->interval() > 200 && Screen->Waiting();
    }

    // Whether Esc, F10 and F11 are all registered (on) or all released.
    bool AllKeysRegistered(bool on) const
    {
        for (int id :
             {TMagniForm::HotKeyStop, TMagniForm::HotKeySetRef, TMagniForm::HotKeyClearRef})
            if (Keys->IsRegistered(id) != on)
                return false;
        return true;
    }

    platform::FakeScreenDC *Screen = nullptr;
    platform::FakeHotKeys *Keys = nullptr;
    platform::FakeFocusWatch *Watch = nullptr;
    std::unique_ptr<TMagniForm> Form;
};
