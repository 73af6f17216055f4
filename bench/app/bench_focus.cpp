// How late a move of the keyboard reaches the focus watch: from the key press
// (sent through XTest, the X server's answer to it awaited) until the watch's
// OnMoved, the event loop waiting for events as in the program. On a private
// 1920 × 1080 Xvfb with the accessibility stack of the tests
// (tests/support/A11yRig) and one program at a time:
//
//   Focus/<program>   Tab and Shift+Tab in turn between the text field and
//                     the first button: a Focus move each (the program asked
//                     for the new control's box)
//   Caret/<program>   "a" and BackSpace in turn in the text field: a Caret
//                     move each (the character box at the caret asked for)
//
// <program> is Qt (tests/support/A11yQtWindow.cpp) or Gtk3
// (tests/support/a11y-gtk-window.py). One press is one iteration; run with
// --benchmark_repetitions for a median. Times are wall-clock ms.

#include "A11yRig.h"
#include "XServer.h"
#include "a11y/AtspiFocusWatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest/QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

namespace {

constexpr uint32_t KeyTab = 0xFF09, KeyShift = 0xFFE1, KeyBackSpace = 0xFF08;

testsupport::A11yRig *Rig = nullptr;
testsupport::XClient *X = nullptr;
std::unique_ptr<testsupport::TestProgram> Program;
std::string ProgramName;
bool Typed = false;  // the field holds a character

enum class Toolkit { Qt, Gtk };

bool UseProgram(Toolkit toolkit)
{
    const std::string name = toolkit == Toolkit::Qt ? "Qt" : "Gtk3";
    if (Program && ProgramName == name)
        return Program->Ready();
    Program.reset();
    Typed = false;
    std::vector<std::string> argv = {GLIMRA_A11Y_QT_WINDOW};
    if (toolkit == Toolkit::Gtk)
        argv = {"/usr/bin/python3", GLIMRA_A11Y_GTK_WINDOW};
    Program = std::make_unique<testsupport::TestProgram>(
        *Rig, argv, std::vector<std::pair<std::string, std::string>>{}, 15000);
    ProgramName = name;
    // The field's focus as the program starts is no press of ours.
    QTest::qWait(500);
    return Program->Ready();
}

void Key(uint32_t keysym, bool press) { X->Key(X->Keycode(keysym), press); }

std::unique_ptr<platform::FocusWatch> Watch;
int Moves = 0;
std::function<void()> OnMove;
bool Forth = true;  // the next press goes forward (Tab, "a"), else back

bool UseWatch()
{
    if (Watch)
        return true;
    Watch = platform::CreateAtspiFocusWatch();
    Watch->OnMoved = [](const platform::TFocusMove &) {
        ++Moves;
        if (OnMove)
            OnMove();
    };
    Watch->Start();
    return Rig->WaitForRegisteredEvents(5, 10000);
}

void BM_Move(benchmark::State &state, Toolkit toolkit, bool caret)
{
    if (!UseWatch() || !UseProgram(toolkit)) {
        state.SkipWithError("the watch or the program did not start");
        return;
    }
    // A character in the field first: an empty field has no caret box.
    if (caret && !Typed) {
        Key('x', true);
        Key('x', false);
        Typed = true;
        QTest::qWait(200);
    }
    int lost = 0;
    for (auto _ : state) {
        const int before = Moves;
        QElapsedTimer clock;
        clock.start();
        if (caret) {
            Key(Forth ? uint32_t('a') : KeyBackSpace, true);
            Key(Forth ? uint32_t('a') : KeyBackSpace, false);
        } else {
            if (!Forth)
                Key(KeyShift, true);
            Key(KeyTab, true);
            Key(KeyTab, false);
            if (!Forth)
                Key(KeyShift, false);
        }
        // The event loop waits for events, as the program's does (a polling
        // wait would add its naps to every hop of the answer).
        QEventLoop loop;
        OnMove = [&] { loop.quit(); };
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        if (Moves == before)
            loop.exec();
        OnMove = nullptr;
        const bool came = Moves > before;
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!came)
            ++lost;
        Forth = !Forth;
        // Whatever else the press sends is over before the next one.
        QTest::qWait(30);
    }
    state.counters["lost"] = lost;
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    testsupport::XvfbServer server(1920, 1080);
    if (!server.Running()) {
        std::fprintf(stderr, "bench_focus: Xvfb did not start\n");
        return 1;
    }
    testsupport::A11yRig::IsolateThisProcess();
    QApplication app(argc, argv);
    testsupport::A11yRig rig;
    if (!rig.Running()) {
        std::fprintf(stderr, "bench_focus: %s\n", rig.Error().c_str());
        return 1;
    }
    rig.UseInThisProcess();
    testsupport::XClient x;
    Rig = &rig;
    X = &x;
    for (const auto &[name, toolkit, caret] :
         {std::tuple{"Focus/Qt", Toolkit::Qt, false}, std::tuple{"Caret/Qt", Toolkit::Qt, true},
          std::tuple{"Focus/Gtk3", Toolkit::Gtk, false},
          std::tuple{"Caret/Gtk3", Toolkit::Gtk, true}})
        benchmark::RegisterBenchmark(name, BM_Move, toolkit, caret)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    Watch.reset();
    Program.reset();
    benchmark::Shutdown();
    return 0;
}
