// How late the magnifier's picture follows a key press: from Tab sent through
// XTest (the X server's answer to it awaited) in the Qt test program until the
// window's picture is captured around the newly focused button, on a private
// 1920 × 1080 Xvfb with the accessibility stack of the tests
// (tests/support/A11yRig). The window tracks with "Follow: Keyboard focus and
// caret":
//
//   Tab/Qt/Tick       "Follow every move" off: the move shows at the next
//                     tick (or at once, where the window was resting)
//   Tab/Qt/EveryMove  on: the move is drawn as it is heard of
//
// Tab and Shift+Tab in turn between the text field and the first button. One
// press is one iteration; run with --benchmark_repetitions for a median.
// Times are wall-clock ms. The change is seen without polling: after each of
// the window's ticks and each move the watch reports.

#include "A11yRig.h"
#include "Unit2.h"
#include "XServer.h"
#include "a11y/AtspiFocusWatch.h"
#include "x11/X11Platform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest/QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr uint32_t KeyTab = 0xFF09, KeyShift = 0xFFE1;

testsupport::A11yRig *Rig = nullptr;
testsupport::XClient *X = nullptr;
std::unique_ptr<testsupport::TestProgram> Program;
std::unique_ptr<TMagniForm> Form;
bool Forth = true;  // the next press is Tab, else Shift+Tab
int Presses = 0;

void Key(uint32_t keysym, bool press) { X->Key(X->Keycode(keysym), press); }

bool UseWindow()
{
    if (Form)
        return true;
    MagFactor = 2;
    X->WarpPointer(200, 700);
    X->Sync();
    Form = std::make_unique<TMagniForm>(platform::CreateX11ScreenDC(), nullptr,
                                        platform::CreateAtspiFocusWatch());
    Form->move(1300, 600);
    Form->show();
    if (!QTest::qWaitForWindowExposed(Form.get()))
        return false;
    TPictureView view = Form->View();
    view.follow = TFollow::Keyboard;
    Form->SetView(view);
    if (!Rig->WaitForRegisteredEvents(5, 10000))
        return false;
    Program = std::make_unique<testsupport::TestProgram>(
        *Rig, std::vector<std::string>{GLIMRA_A11Y_QT_WINDOW},
        std::vector<std::pair<std::string, std::string>>{}, 15000);
    QTest::qWait(500);
    Form->BitBtn1Click();
    QTest::qWait(500);
    return Program->Ready() && Form->Timer1->isActive();
}

void BM_Tab(benchmark::State &state, bool everyMove)
{
    if (!UseWindow()) {
        state.SkipWithError("the window, the watch or the program did not start");
        return;
    }
    TPictureView view = Form->View();
    view.everyMove = everyMove;
    Form->SetView(view);
    auto windowMoved = Form->KeyboardWatch()->OnMoved;
    std::function<void()> check;
    Form->KeyboardWatch()->OnMoved = [&](const platform::TFocusMove &m) {
        windowMoved(m);
        if (check)
            check();
    };
    // Runs after the window's own tick: connected later.
    const QMetaObject::Connection ticked = QObject::connect(Form->Timer1, &QTimer::timeout, [&] {
        if (check)
            check();
    });
    int lost = 0;
    for (auto _ : state) {
        const QPoint before = Form->CaptureCentre();
        QElapsedTimer clock;
        clock.start();
        if (!Forth)
            Key(KeyShift, true);
        Key(KeyTab, true);
        Key(KeyTab, false);
        if (!Forth)
            Key(KeyShift, false);
        X->Sync();
        QEventLoop loop;
        qint64 took = -1;
        check = [&] {
            if (Form->CaptureCentre() != before) {
                took = clock.nsecsElapsed();
                loop.quit();
            }
        };
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        check = nullptr;
        state.SetIterationTime((took < 0 ? clock.nsecsElapsed() : took) / 1e9);
        if (took < 0)
            ++lost;
        Forth = !Forth;
        // Whatever else the press sends is over before the next one, and the
        // presses fall all over the tick's interval (awake: the window rests
        // only after two quiet ticks, 400 ms).
        QTest::qWait(30 + (++Presses * 37) % 200);
    }
    QObject::disconnect(ticked);
    Form->KeyboardWatch()->OnMoved = windowMoved;
    state.counters["lost"] = lost;
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    testsupport::XvfbServer server(1920, 1080);
    if (!server.Running()) {
        std::fprintf(stderr, "bench_follow: Xvfb did not start\n");
        return 1;
    }
    testsupport::A11yRig::IsolateThisProcess();
    QApplication app(argc, argv);
    testsupport::A11yRig rig;
    if (!rig.Running()) {
        std::fprintf(stderr, "bench_follow: %s\n", rig.Error().c_str());
        return 1;
    }
    rig.UseInThisProcess();
    testsupport::XClient x;
    Rig = &rig;
    X = &x;
    benchmark::RegisterBenchmark("Tab/Qt/Tick", BM_Tab, false)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Tab/Qt/EveryMove", BM_Tab, true)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    Form.reset();
    Program.reset();
    benchmark::Shutdown();
    return 0;
}
