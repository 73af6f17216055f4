// Taking the reading along on a real X server: the copy hot key read back by
// another client from both selections, the saved picture, and the nudges
// that move the real pointer.

#include "Controls.h"
#include "E2e.h"
#include "HotKeys.h"
#include "Pattern.h"
#include "ScreenDC.h"
#include "x11/X11Platform.h"
#include "Unit2.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using testsupport::PatternRgb;

// Drives the magnifier window against a real X server with two extra clients: one makes the key
// presses, clicks and pointer moves, the other plays a foreign program that takes the focus and
// owns or reads selections. A fresh form is built for each test over globals that outlive it, so
// the set-up puts those back first. Most input goes through the server and comes back as Qt
// events, so a test has to let the event loop run before it checks a result. Expected colours come
// from the test pattern at the pointer's position.
constexpr uint32_t KeysymShiftL = 0xFFE1;

std::string PatternHex(int x, int y)
{
    // Seven characters and the terminating zero fill the buffer exactly, so the value must stay
    // within 0xFFFFFF: 0x00FF10 gives "#00FF10", while an eighth digit would be cut off.
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", PatternRgb(x, y));
    return text;
}

// The focused client also sees presses that are not grabbed, such as Shift itself, so the tests
// look for one code instead of expecting an empty list.
bool Contains(const std::vector<uint8_t> &keys, uint8_t key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

class ReadingOnX11 : public testing::Test {
protected:
    void SetUp() override
    {
        // Both are globals that a previous test may have changed; a reference point of (0, 0)
        // counts as none set.
        MagFactor = 2;
        RefPoint = QPoint(0, 0);
        ASSERT_TRUE(User.Connected() && Other.Connected());
        Shift = User.Keycode(KeysymShiftL);
        F11 = User.Keycode(platform::KeyF11);
        Esc = User.Keycode(platform::KeyEscape);
        // X key codes start at 8, so 0 can only mean that the current key map has no such key.
        ASSERT_TRUE(Shift && F11 && Esc);
        Form = std::make_unique<TMagniForm>(platform::CreateX11ScreenDC(),
                                            platform::CreateX11HotKeys());
        ASSERT_TRUE(Form->ScreenDC() && Form->HotKeys());
    }
    void TearDown() override { Form.reset(); }

    void Tap(uint8_t keycode)
    {
        User.Key(keycode, true);
        User.Key(keycode, false);
    }
    void ShiftTap(uint8_t keycode)
    {
        // Shift has to be down before the key and up only after it: the server matches a grab
        // against the modifiers held at the moment of the press.
        User.Key(Shift, true);
        Tap(keycode);
        User.Key(Shift, false);
    }

    // The text the other client reads from `selection`, with Qt answering.
    std::string Read(const char *selection)
    {
        std::string text;
        Other.RequestSelection(selection);
        // The form that owns the selection lives in this same thread, so a blocking read would
        // wait for ever; qWaitFor runs the event loop in which Qt answers the request.
        const bool answered = QTest::qWaitFor([&] { return Other.SelectionText(text); }, 3000);
        EXPECT_TRUE(answered) << selection;
        return text;
    }

    QPoint RealPointer()
    {
        // Starts off the screen, so that a failed query cannot pass for an expected position.
        int x = -1, y = -1;
        EXPECT_TRUE(User.PointerPosition(x, y));
        return QPoint(x, y);
    }

    testsupport::XClient User, Other;
    std::unique_ptr<TMagniForm> Form;
    uint8_t Shift = 0, F11 = 0, Esc = 0;
};

TEST_F(ReadingOnX11, CopyHotKeyFillsBothSelectionsWhileAnotherClientHasTheFocus)
{
    // Tracking started with a real click: the window has seen the server's
    // time then. Later another program takes the focus.
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    const QPoint go = Form->BitBtn1->mapToGlobal(Form->BitBtn1->rect().center());
    User.MovePointer(go.x(), go.y());
    User.Button(1, true);
    User.Button(1, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Timer1->isActive(); }, 3000));
    Other.CreateFocusWindow(900, 600);
    ASSERT_TRUE(Form->HotKeys()->IsRegistered(TMagniForm::HotKeyCopy));
    const uint8_t F10 = User.Keycode(platform::KeyF10);
    User.MovePointer(500, 400);
    Tap(F10);
    // A reference point other than (0, 0) is needed here, or the later check that Shift+F11 leaves
    // it alone would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([] { return RefPoint == QPoint(500, 400); }, 3000));
    const QString before = Form->StatusText();
    for (const QPoint p : {QPoint(700, 300), QPoint(65, 130)}) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        // The other program copied something just now: the copy must take
        // the selections over from its newer ownership.
        ASSERT_TRUE(Other.OwnSelection("CLIPBOARD"));
        ASSERT_TRUE(Other.OwnSelection("PRIMARY"));
        User.MovePointer(p.x(), p.y());
        ShiftTap(F11);
        // Reading before both selections have changed hands could fetch the other client's own
        // text. On the second pass that client has taken them back from the form, so only a new
        // copy ends this wait.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !Other.SelectionOwned("CLIPBOARD") && !Other.SelectionOwned("PRIMARY"); },
            3000));
        const std::string expected = PatternHex(p.x(), p.y());
        EXPECT_EQ(Read("CLIPBOARD"), expected);
        EXPECT_EQ(Read("PRIMARY"), expected);
    }
    // Nothing else moved: neither the readout nor the reference point,
    // which F11 without Shift would have cleared.
    EXPECT_EQ(Form->StatusText(), before);
    EXPECT_EQ(RefPoint, QPoint(500, 400));
    // While grabbed, Shift+F11 never reached the focused client.
    EXPECT_FALSE(Contains(Other.KeyPresses(10, 200), F11));
    // F11 alone clears the reference point and copies nothing.
    ASSERT_TRUE(Other.OwnSelection("CLIPBOARD"));
    Tap(F11);
    // The cleared point shows that the press has been handled; only then does the unchanged
    // clipboard owner mean that nothing was copied.
    ASSERT_TRUE(QTest::qWaitFor([] { return RefPoint == QPoint(0, 0); }, 3000));
    EXPECT_TRUE(Other.SelectionOwned("CLIPBOARD"));

    Tap(Esc);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Timer1->isActive(); }, 3000));
    EXPECT_FALSE(Form->HotKeys()->IsRegistered(TMagniForm::HotKeyCopy));
    // Stopped: the key reaches the focused client again and copies nothing.
    ASSERT_TRUE(Other.OwnSelection("CLIPBOARD"));
    ShiftTap(F11);
    // Two presses are expected, Shift and then F11.
    EXPECT_TRUE(Contains(Other.KeyPresses(2, 2000), F11));
    // Gives a wrong copy time to happen before its absence is checked.
    QTest::qWait(100);
    EXPECT_TRUE(Other.SelectionOwned("CLIPBOARD"));
}

TEST_F(ReadingOnX11, CopyHotKeyWorksWhateverLockIsOn)
{
    const uint8_t numLock = User.Keycode(0xFF7F);
    const uint8_t capsLock = User.Keycode(0xFFE5);
    ASSERT_TRUE(numLock && capsLock);
    Other.CreateFocusWindow(900, 600);
    Form->BitBtn1Click();
    // A key grab matches an exact modifier state, and locks count as modifiers, so each lock and
    // the pair of them are separate cases.
    const std::vector<uint8_t> locks[] = {{numLock}, {capsLock}, {numLock, capsLock}};
    for (const std::vector<uint8_t> &on : locks) {
        SCOPED_TRACE(on.size() == 2 ? "both" : on[0] == numLock ? "NumLock" : "CapsLock");
        for (uint8_t lock : on)
            Tap(lock);
        ASSERT_TRUE(Other.OwnSelection("CLIPBOARD"));
        User.MovePointer(321, 123);
        ShiftTap(F11);
        // The result is kept and asserted only after the locks are tapped off again, since lock
        // state belongs to the server and would carry over into later tests.
        const bool copied =
            QTest::qWaitFor([&] { return !Other.SelectionOwned("CLIPBOARD"); }, 3000);
        for (uint8_t lock : on)
            Tap(lock);
        ASSERT_TRUE(copied);
        EXPECT_EQ(Read("CLIPBOARD"), PatternHex(321, 123));
    }
}

TEST_F(ReadingOnX11, TheTextStaysAfterTheWindowLosesTheFocus)
{
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    User.MovePointer(300, 200);
    // One tick called by hand reads the pointer without starting tracking.
    Form->Timer1Timer();
    Form->CopyStatusLine();
    Other.CreateFocusWindow(900, 600);
    QTest::qWait(50);
    // The copied line is the status text without its first character.
    const std::string line = Form->StatusText().mid(1).toStdString();
    EXPECT_EQ(Read("CLIPBOARD"), line);
    EXPECT_EQ(Read("PRIMARY"), line);
}

TEST_F(ReadingOnX11, SaveWritesThePictureAtItsDevicePixelSize)
{
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    QApplication::setActiveWindow(Form.get());
    Form->RadioGroup1->SetItemIndex(4);  // factor 8
    User.MovePointer(900, 476);
    Form->Timer1Timer();
    const QImage picture = Form->Image1->Picture();
    const qreal scale = Form->devicePixelRatioF();
    // The picture is 193 by 177 at scale 1; at 1.5 the products 289.5 and 265.5 round to 290 by
    // 266.
    ASSERT_EQ(picture.size(), QSize(qRound(193 * scale), qRound(177 * scale)));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("saved.png"));
    QString offered;
    // Queued before the key click, because that call returns only once the dialog has closed; the
    // dialog's own event loop runs this.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        offered = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast.
        static_cast<QDialog *>(dialog)->accept();
    });
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : Form.get();
    QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(offered, "glimra-900x476-x8.png");

    QImage saved(path, "PNG");
    ASSERT_FALSE(saved.isNull());
    ASSERT_EQ(saved.size(), picture.size());
    saved = saved.convertToFormat(QImage::Format_RGB32);
    // Counted and checked once, so a bad picture gives one failure instead of thousands.
    int mismatches = 0;
    for (int y = 0; y < saved.height(); ++y)
        for (int x = 0; x < saved.width(); ++x)
            mismatches += saved.pixel(x, y) != picture.pixel(x, y);
    EXPECT_EQ(mismatches, 0);
}

TEST_F(ReadingOnX11, NudgesMoveTheRealPointerByDevicePixels)
{
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    QApplication::setActiveWindow(Form.get());
    Form->BitBtn1Click();
    const qreal scale = Form->devicePixelRatioF();
    // Makes sure the requested scale took effect, or a scaled run would quietly repeat the
    // unscaled one.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        ASSERT_EQ(scale, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }
    struct Case {
        QPoint from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int factorIndex;
        QPoint to;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers block = Qt::ControlModifier | Qt::ShiftModifier;
    // Ctrl moves by one device pixel whatever the scale; with Shift the step is the magnification,
    // so index 4 (factor 8) takes 500 to 508. Moves stop at the screen's edge: 1275 + 8 would be
    // 1283 and ends at 1279.
    const Case cases[] = {
        {{500, 400}, Qt::Key_Right, ctrl, 1, {501, 400}},
        {{500, 400}, Qt::Key_Left, ctrl, 1, {499, 400}},
        {{500, 400}, Qt::Key_Up, ctrl, 1, {500, 399}},
        {{500, 400}, Qt::Key_Down, ctrl, 1, {500, 401}},
        {{500, 400}, Qt::Key_Right, block, 4, {508, 400}},
        {{0, 0}, Qt::Key_Left, ctrl, 1, {0, 0}},
        {{1279, 799}, Qt::Key_Down, ctrl, 1, {1279, 799}},
        {{1275, 10}, Qt::Key_Right, block, 4, {1279, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x() << "," << c.from.y() << " key " << c.key);
        Form->RadioGroup1->SetItemIndex(c.factorIndex);
        User.MovePointer(c.from.x(), c.from.y());
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : Form.get();
        // The key goes straight to the widget inside Qt, while the resulting position is asked
        // from the server by another client.
        QTest::keyClick(target, c.key, c.modifiers);
        EXPECT_EQ(RealPointer(), c.to);
        // The readout followed at once, before any tick.
        EXPECT_TRUE(
            Form->StatusText().contains(QString::asprintf(" x=%d, y=%d;", c.to.x(), c.to.y())))
            << Form->StatusText().toStdString();
    }
}

}  // namespace
