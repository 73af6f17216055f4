// What changed since the screen was last asked: one table of notes and
// questions, run on the ledger itself and on each screen that keeps one (the
// in-memory screen, and the stream's buffers through the frame unit).

#include "ChangeLedger.h"
#include "ChangeLedgerCases.h"
#include "TestBuffer.h"
#include "fake/FakeScreenDC.h"
#include "pipewire/Frame.h"

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const QRect Desktop(0, 0, 800, 600);

using namespace ledgercases;

// A screen that keeps a ledger, driven through its own calls.
class LedgerScreen {
public:
    virtual ~LedgerScreen() = default;
    virtual void Note(const QRect &r) = 0;
    virtual void NoteAll() = 0;
    virtual bool Take(std::span<const QRect> areas) = 0;
    virtual bool Peek(std::span<const QRect> areas) = 0;
};

class Ledger final : public LedgerScreen {
public:
    void Note(const QRect &r) override { FLedger.Note(r); }
    void NoteAll() override { FLedger.NoteAll(); }
    bool Take(std::span<const QRect> areas) override { return FLedger.Take(areas); }
    bool Peek(std::span<const QRect> areas) override { return FLedger.Peek(areas); }

private:
    platform::ChangeLedger FLedger;
};

// The in-memory screen, started and tracking changes: Draw notes a
// rectangle, SetScreen all of it; AreaChanged takes; a wait that is refused
// says the screen has news (and one that stands is cancelled at once).
class Fake final : public LedgerScreen {
public:
    Fake() : FScreen(Picture())
    {
        FScreen.SetTracksChanges(true);
        FScreen.Start([](const platform::StartResult &) {});
    }
    void Note(const QRect &r) override { FScreen.Draw(r, Qt::red); }
    void NoteAll() override { FScreen.SetScreen(Picture()); }
    bool Take(std::span<const QRect> areas) override { return FScreen.AreaChanged(areas); }
    bool Peek(std::span<const QRect> areas) override
    {
        const bool waits = FScreen.WaitForChange(areas, [] {});
        FScreen.CancelWait();
        return !waits;
    }

private:
    static QImage Picture()
    {
        QImage picture(Desktop.size(), QImage::Format_RGB32);
        picture.fill(Qt::black);
        return picture;
    }
    platform::FakeScreenDC FScreen;
};

// The stream's side: each buffer read by the frame unit, its damage noted as
// the stream notes it; a buffer without damage metadata changes the whole
// monitor, which here is the whole desktop.
class Stream final : public LedgerScreen {
public:
    void Note(const QRect &r) override
    {
        TestBuffer b = Buffer();
        b.WithDamage({spa_region{{r.x(), r.y()}, {uint32_t(r.width()), uint32_t(r.height())}}}, 4);
        Read(b);
    }
    void NoteAll() override
    {
        TestBuffer b = Buffer();
        Read(b);
    }
    bool Take(std::span<const QRect> areas) override { return FLedger.Take(areas); }
    bool Peek(std::span<const QRect> areas) override { return FLedger.Peek(areas); }

private:
    static TestBuffer Buffer() { return TestBuffer(2 * 2 * 4, 0, 8, 2 * 2 * 4); }
    void Read(const TestBuffer &b)
    {
        const platform::pipewire::FrameFormat format{QSize(2, 2),
                                                     platform::pipewire::PixelOrder::BGRX};
        const platform::pipewire::Frame frame =
            platform::pipewire::ReadFrame(b.buffer, format, Desktop);
        ASSERT_TRUE(frame.picture);
        platform::pipewire::NoteDamage(frame.damage, Desktop, FLedger);
    }
    platform::ChangeLedger FLedger;
};

struct ScreenKind {
    const char *name;
    std::function<std::unique_ptr<LedgerScreen>()> make;
};

const ScreenKind Screens[] = {
    {"Ledger", [] { return std::make_unique<Ledger>(); }},
    {"InMemoryScreen", [] { return std::make_unique<Fake>(); }},
    {"StreamFrames", [] { return std::make_unique<Stream>(); }},
};

void PrintTo(const ScreenKind *k, std::ostream *os) { *os << k->name; }

class ChangeLedgerTable
    : public testing::TestWithParam<std::tuple<const ScreenKind *, LedgerCase>> {};

TEST_P(ChangeLedgerTable, AnswersAsTheNotesSay)
{
    const auto &[kind, c] = GetParam();
    const std::unique_ptr<LedgerScreen> screen = kind->make();
    int n = 0;
    for (const Step &step : c.steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        switch (step.kind) {
        case Step::Note:
            screen->Note(step.rect);
            break;
        case Step::NoteAll:
            screen->NoteAll();
            break;
        case Step::Take:
            EXPECT_EQ(screen->Take(step.areas), step.answer);
            break;
        case Step::Peek:
            EXPECT_EQ(screen->Peek(step.areas), step.answer);
            break;
        }
    }
}

std::vector<const ScreenKind *> AllScreens()
{
    std::vector<const ScreenKind *> all;
    for (const ScreenKind &s : Screens)
        all.push_back(&s);
    return all;
}

INSTANTIATE_TEST_SUITE_P(Screens, ChangeLedgerTable,
                         testing::Combine(testing::ValuesIn(AllScreens()),
                                          testing::ValuesIn(LedgerCases)),
                         [](const testing::TestParamInfo<ChangeLedgerTable::ParamType> &info) {
                             return std::string(std::get<0>(info.param)->name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
