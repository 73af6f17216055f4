// Taking the reading along in the magnifier window on the offscreen platform:
// the copies by key, menu and hot key, the saved and copied picture, the
// wheel and the nudges, all on an in-memory screen.

#include "Controls.h"
#include "HotKeys.h"
#include "MouseHook.h"
#include "ScreenDC.h"
#include "Unit2.h"
#include "BlockingFolder.h"
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

class ReadingWindowTest : public WindowFixture {
public:
    void SetUp() override { ShowPatternWindow(); }

    void Wheel(int angleDelta)
    {
        const QPointF at(20, 20);
        QWheelEvent event(at, Form->Image1->mapToGlobal(at), QPoint(), QPoint(0, angleDelta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Form->Image1, &event);
    }
};

// How each copy is asked for: a key of the window or an entry of the
// status line's menu.
enum class Source { CtrlC, CtrlShiftC, MenuHex, MenuRgb, MenuPosition, MenuDistance, MenuLine };

struct CopyCase {
    const char *what;
    std::function<void(ReadingWindowTest &)> setUp;
    const char *hex, *rgb, *position, *distance, *line;
    // What the status line shows; `line` when not given.
    const char *shown = nullptr;
};

class CopyTable : public ReadingWindowTest {
protected:
    // Asks for a copy from `source`; false when the menu has no such entry.
    bool Copy(Source source)
    {
        switch (source) {
        case Source::CtrlC:
            Press(Qt::Key_C, Qt::ControlModifier);
            return true;
        case Source::CtrlShiftC:
            Press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
            return true;
        default:
            break;
        }
        // Hex, rgb, position, [distance], line, each where it is offered.
        const char *caption = nullptr;
        switch (source) {
        case Source::MenuHex:
            caption = "Copy colour #";
            break;
        case Source::MenuRgb:
            caption = "Copy colour rgb(";
            break;
        case Source::MenuPosition:
            caption = "Copy position ";
            break;
        case Source::MenuDistance:
            caption = "Copy distance ";
            break;
        default:
            caption = "Copy whole line";
            break;
        }
        std::unique_ptr<QMenu> menu = Form->CopyMenu();
        for (QAction *action : menu->actions())
            if (action->isEnabled() && action->text().startsWith(QLatin1String(caption))) {
                action->trigger();
                return true;
            }
        return false;
    }
};

TEST_F(CopyTable, EveryKeyAndMenuEntryInEveryState)
{
    const auto tracking = [](ReadingWindowTest &t) {
        t.Form->BitBtn1Click();
        t.Form->Timer1Timer();
    };
    const auto measuring = [](ReadingWindowTest &t) {
        t.Form->BitBtn1Click();
        t.Screen->SetCursorPos({490, 410});
        t.Keys->Press(platform::KeyF10);
        t.Screen->SetCursorPos({500, 400});
        t.Form->Timer1Timer();
    };
    const CopyCase cases[] = {
        {"tracking", tracking, "#F49084", "rgb(244, 144, 132)", "500, 400", nullptr,
         "r:F4, g:90, b:84; x=500, y=400;"},
        {"tracking with a reference point", measuring, "#F49084", "rgb(244, 144, 132)", "500, 400",
         "10, -10", "r:F4, g:90, b:84; x=500, y=400; Dx=10; Dy=-10;"},
        {"stopped",
         [&](ReadingWindowTest &t) {
             tracking(t);
             t.Form->BitBtn1Click();
             t.Screen->SetCursorPos({7, 7});
         },
         "#F49084", "rgb(244, 144, 132)", "500, 400", nullptr, "r:F4, g:90, b:84; x=500, y=400;"},
        // Stopping clears the reference point; the status line, and so the
        // reading, keeps its distance.
        {"stopped with a reference point",
         [&](ReadingWindowTest &t) {
             measuring(t);
             t.Form->BitBtn1Click();
         },
         "#F49084", "rgb(244, 144, 132)", "500, 400", "10, -10",
         "r:F4, g:90, b:84; x=500, y=400; Dx=10; Dy=-10;"},
        // A monitor left of and above the first one: the status line prints
        // the coordinates unsigned, the copies signed. Off this screen the
        // pixel cannot be read: the line shows FF, FF, FF, and no copy
        // passes that off as white.
        {"negative coordinates with a reference point",
         [](ReadingWindowTest &t) {
             t.Form->BitBtn1Click();
             RefPoint = QPoint(10, 20);
             MouseHookProc(QEvent::MouseMove, Qt::NoButton, QPoint(-5, -3));
         },
         nullptr, nullptr, "-5, -3", "-15, -23", nullptr,
         "r:FF, g:FF, b:FF; x=4294967291, y=4294967293; Dx=-15; Dy=-23;"},
        {"negative coordinates",
         [](ReadingWindowTest &t) {
             t.Form->BitBtn1Click();
             MouseHookProc(QEvent::MouseMove, Qt::NoButton, QPoint(-1, 2));
         },
         nullptr, nullptr, "-1, 2", nullptr, nullptr, "r:FF, g:FF, b:FF; x=4294967295, y=2;"},
    };
    const std::pair<Source, const char *> sources[] = {
        {Source::CtrlC, "Ctrl+C"},           {Source::CtrlShiftC, "Ctrl+Shift+C"},
        {Source::MenuHex, "menu #RRGGBB"},   {Source::MenuRgb, "menu rgb()"},
        {Source::MenuPosition, "menu x, y"}, {Source::MenuDistance, "menu dx, dy"},
        {Source::MenuLine, "menu line"},
    };
    for (const CopyCase &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.setUp(*this);
        const QString status = Form->StatusText();
        ASSERT_EQ(status.toStdString(), std::string(" ") + (c.shown ? c.shown : c.line));
        for (const auto &[source, name] : sources) {
            SCOPED_TRACE(name);
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            const char *expected = nullptr;
            switch (source) {
            case Source::CtrlC:
            case Source::MenuHex:
                expected = c.hex;
                break;
            case Source::MenuRgb:
                expected = c.rgb;
                break;
            case Source::MenuPosition:
                expected = c.position;
                break;
            case Source::MenuDistance:
                expected = c.distance;
                break;
            case Source::CtrlShiftC:
            case Source::MenuLine:
                expected = c.line;
                break;
            }
            const bool keys = source == Source::CtrlC || source == Source::CtrlShiftC;
            const bool offered = Copy(source);
            EXPECT_EQ(offered, keys || expected != nullptr);
            if (expected) {
                EXPECT_EQ(ClipboardText().toStdString(), expected);
            } else if (keys) {
                // The key copies nothing, and the notice says why.
                EXPECT_EQ(ClipboardText().toStdString(), "before");
                EXPECT_TRUE(Form->NoticeText().contains("cannot be read"))
                    << Form->NoticeText().toStdString();
            }
            // A copy changes no byte of the status line.
            EXPECT_EQ(Form->StatusText(), status);
        }
    }
}

TEST_F(ReadingWindowTest, NothingIsCopiedBeforeTheFirstReadout)
{
    Press(Qt::Key_C, Qt::ControlModifier);
    Press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ClipboardText().toStdString(), "before");
    std::unique_ptr<QMenu> menu = Form->CopyMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_FALSE(menu->actions().at(0)->isEnabled());
}

TEST_F(ReadingWindowTest, ContextMenuOfTheStatusLineCopies)
{
    Form->Timer1Timer();
    const QString status = Form->StatusText();
    QStringList captions;
    WhenOpen([&](QWidget *w) {
        auto *menu = qobject_cast<QMenu *>(w);
        ASSERT_TRUE(menu);
        for (QAction *a : menu->actions())
            captions << a->text();
        menu->actions().at(1)->trigger();
        menu->close();
    });
    const QPoint at(30, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, Form->StatusBar1->mapToGlobal(at));
    QApplication::sendEvent(Form->StatusBar1, &event);
    EXPECT_EQ(captions,
              QStringList({"Copy colour #F49084\tCtrl+C", "Copy colour rgb(244, 144, 132)",
                           "Copy position 500, 400", "Copy whole line\tCtrl+Shift+C", "", "View",
                           "Inspector\tCtrl+I"}));
    EXPECT_EQ(ClipboardText().toStdString(), "rgb(244, 144, 132)");
    EXPECT_EQ(Form->StatusText(), status);
    if (QGuiApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(ClipboardText(QClipboard::Selection).toStdString(), "rgb(244, 144, 132)");
    }
}

TEST_F(ReadingWindowTest, CopyHotKeyCopiesTheColourUnderThePointerWhileTracking)
{
    // Not tracking: not registered.
    EXPECT_FALSE(Keys->IsRegistered(TMagniForm::HotKeyCopy));
    Keys->Press(platform::KeyF11, platform::ShiftModifier);
    EXPECT_EQ(ClipboardText().toStdString(), "before");

    Form->BitBtn1Click();
    EXPECT_TRUE(Keys->IsRegistered(TMagniForm::HotKeyCopy));
    Screen->SetCursorPos({490, 410});
    Keys->Press(platform::KeyF10);
    Form->Timer1Timer();
    const QString status = Form->StatusText();

    struct Case {
        QPoint pointer;
        const char *hex;
    };
    const Case cases[] = {{{100, 200}, "#64C82C"}, {{0, 0}, "#000000"}, {{799, 599}, "#1F5776"}};
    for (const Case &c : cases) {
        Screen->SetCursorPos(c.pointer);
        Keys->Press(platform::KeyF11, platform::ShiftModifier);
        EXPECT_EQ(ClipboardText().toStdString(), c.hex);
        // Nothing moves: the readout and the reference point stay.
        EXPECT_EQ(Form->StatusText(), status);
        EXPECT_EQ(RefPoint, QPoint(490, 410));
    }
    // F11 alone clears the reference point and copies nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Keys->Press(platform::KeyF11);
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    EXPECT_EQ(ClipboardText().toStdString(), "before");

    Keys->Press(platform::KeyEscape);
    EXPECT_FALSE(Keys->IsRegistered(TMagniForm::HotKeyCopy));
}

TEST_F(ReadingWindowTest, WithoutGlobalShortcutsTheCopyKeyWorksWithTheFocus)
{
    Keys->SetGlobal(false);
    QWindow *window = Form->windowHandle();
    Form->BitBtn1Click();
    RefPoint = QPoint(490, 410);
    Screen->SetCursorPos({100, 200});
    QTest::keyClick(window, Qt::Key_F11, Qt::ShiftModifier);
    EXPECT_EQ(ClipboardText().toStdString(), "#64C82C");
    EXPECT_EQ(RefPoint, QPoint(490, 410));
    // Other modifiers make it no hot key; F11 alone clears the point.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(window, Qt::Key_F11, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(ClipboardText().toStdString(), "before");
    EXPECT_EQ(RefPoint, QPoint(490, 410));
    QTest::keyClick(window, Qt::Key_F11);
    EXPECT_EQ(RefPoint, QPoint(0, 0));
    EXPECT_EQ(ClipboardText().toStdString(), "before");
}

TEST_F(ReadingWindowTest, ACopyKeyAnotherProgramHoldsIsLeftOut)
{
    Keys->SetTaken(platform::KeyF11, platform::ShiftModifier);
    Form->BitBtn1Click();
    EXPECT_FALSE(Keys->IsRegistered(TMagniForm::HotKeyCopy));
    EXPECT_TRUE(Keys->IsRegistered(TMagniForm::HotKeyClearRef));
    Keys->Press(platform::KeyF11, platform::ShiftModifier);
    EXPECT_EQ(ClipboardText().toStdString(), "before");
    Keys->Press(platform::KeyEscape);
    EXPECT_FALSE(Form->Timer1->isActive());
}

TEST_F(ReadingWindowTest, CopyPictureGivesTheDevicePixels)
{
    Form->Timer1Timer();
    Press(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    const QImage copied = QGuiApplication::clipboard()->image();
    const QImage &picture = Form->Image1->Picture();
    ASSERT_EQ(copied.size(), picture.size());
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(ClipboardText().toStdString(), "");
}

TEST_F(ReadingWindowTest, SaveOffersTheNameAndWritesThePicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Before any capture the white picture is offered plainly.
    QString offered;
    WhenOpen([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_TRUE(dialog);
        offered = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        static_cast<QDialog *>(dialog)->reject();
    });
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(offered, "glimra.png");

    Form->RadioGroup1->SetItemIndex(4);
    Screen->SetCursorPos({300, 200});
    Form->Timer1Timer();
    const QImage picture = Form->Image1->Picture();
    WhenOpen([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_TRUE(dialog);
        offered = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        // Typed without the suffix: it is added.
        dialog->selectFile(dir.filePath(QStringLiteral("mine")));
        static_cast<QDialog *>(dialog)->accept();
    });
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(offered, "glimra-300x200-x8.png");
    const QImage saved(dir.filePath(QStringLiteral("mine.png")), "PNG");
    ASSERT_EQ(saved.size(), picture.size());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), picture);

    // Resized while stopped, the picture is blank again.
    Form->resize(Form->size() + QSize(10, 10));
    QApplication::processEvents();
    EXPECT_EQ(Form->PictureName().toStdString(), "glimra.png");
}

// A whole save from Ctrl+S through the file dialog writes the picture and
// nothing else: no settings file of the dialog (Qt's file dialog keeps its
// history in ~/.config/QtProject.conf unless told otherwise), no cache.
TEST_F(ReadingWindowTest, ASaveLeavesNothingButThePicture)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/pictures")));
    struct Variable {
        const char *name;
        QString value;
        QByteArray old;
    };
    Variable variables[] = {
        {"HOME", home, {}},
        {"XDG_CONFIG_HOME", home + QStringLiteral("/.config"), {}},
        {"XDG_CACHE_HOME", home + QStringLiteral("/.cache"), {}},
        {"XDG_DATA_HOME", home + QStringLiteral("/.local/share"), {}},
        {"XDG_STATE_HOME", home + QStringLiteral("/.local/state"), {}},
    };
    for (Variable &v : variables) {
        v.old = qgetenv(v.name);
        qputenv(v.name, v.value.toLocal8Bit());
    }
    // Qt reads the user's settings folder from the environment once per
    // process; it is told the new one, as a fresh process would find it.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, home + QStringLiteral("/.config"));

    Form->Timer1Timer();
    const QString path = home + QStringLiteral("/pictures/p.png");
    WhenOpen([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_TRUE(dialog);
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept();
    });
    Press(Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
    for (const Variable &v : variables) {
        if (v.old.isNull())
            qunsetenv(v.name);
        else
            qputenv(v.name, v.old);
    }

    QStringList found;
    QDirIterator it(root.path(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        if (!QFileInfo(entry).isDir())
            found << QDir(root.path()).relativeFilePath(entry);
    }
    EXPECT_EQ(found, QStringList{"home/pictures/p.png"});
}

TEST_F(ReadingWindowTest, SavingToAnUnwritablePlaceSaysSoAndKeepsThePicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Form->Timer1Timer();
    const QImage picture = Form->Image1->Picture();
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath(QStringLiteral("file/picture.png"));

    QString message;
    WhenOpen([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_TRUE(box);
        message = box->text();
        box->accept();
    });
    EXPECT_FALSE(Form->SavePictureAs(picture, path));
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.startsWith("The picture could not be saved")) << message.toStdString();
    EXPECT_EQ(Form->Image1->Picture(), picture);
    EXPECT_FALSE(QFile::exists(path));
}

// The save dialog never looks inside a file on the window's thread: on a
// folder with pipes and a file whose open waits, listed or with that file's
// name typed, the window goes on answering, and the dialog closes.
class SaveDialogOnABlockingFolder : public ReadingWindowTest,
                                    public testing::WithParamInterface<TBlockingCase> {};

TEST_P(SaveDialogOnABlockingFolder, TheWindowAnswers)
{
    BlockingFolder folder;
    if (!folder.Problem().empty()) {
        GTEST_SKIP() << folder.Problem();
    }
    Form->Timer1Timer();
    bool opened = false;
    WhenOpen([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_TRUE(dialog);
        opened = true;
        OnBlockingFolder(dialog, folder, GetParam().step);
    });
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(folder.Stuck()) << "the window did not answer for "
                                 << BlockingFolder::Bound.count() << " s";
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_FALSE(QFile::exists(folder.Held() + QStringLiteral(".png")));
}

INSTANTIATE_TEST_SUITE_P(Save, SaveDialogOnABlockingFolder, testing::ValuesIn(BlockingCases),
                         [](const testing::TestParamInfo<TBlockingCase> &info) {
                             return std::string(info.param.name);
                         });

// The type chosen in the dialog gives a name typed without an ending its
// ending, and so its format; a name with an ending keeps it.
TEST_F(ReadingWindowTest, TheChosenTypeGivesABareNameItsEnding)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Form->Timer1Timer();
    struct Case {
        const char *typed;
        int type;  // PNG, JPEG, BMP, as the dialog lists them
        const char *saved;
        const char *magic;
    };
    const Case cases[] = {
        {"bare", 1, "bare.jpg", "\xff\xd8\xff"},
        {"flat", 2, "flat.bmp", "BM"},
        {"plain", 0, "plain.png", "\x89PNG"},
        {"named.png", 1, "named.png", "\x89PNG"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        WhenOpen([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            ASSERT_TRUE(dialog);
            // Chosen as the user does, with the keyboard in the list of types.
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            ASSERT_TRUE(types);
            ASSERT_EQ(types->count(), 3);
            for (int i = 0; i < c.type; ++i)
                QTest::keyClick(types, Qt::Key_Down);
            ASSERT_EQ(types->currentIndex(), c.type);
            dialog->selectFile(dir.filePath(QString::fromLatin1(c.typed)));
            static_cast<QDialog *>(dialog)->accept();
        });
        Press(Qt::Key_S, Qt::ControlModifier);
        QFile saved(dir.filePath(QString::fromLatin1(c.saved)));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_TRUE(saved.readAll().startsWith(c.magic));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
              qsizetype(std::size(cases)));
}

// Names of up to 255 bytes are saved; a longer one is said to be too long,
// and another folder is not advised, as none would take it.
TEST_F(ReadingWindowTest, LongNamesAreSavedAndTooLongOnesSaidSo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Form->Timer1Timer();
    const QImage picture = Form->Image1->Picture();
    // Saves, answering the message box if one opens; its text, if any.
    const auto save = [&](const QString &path, bool &saved) {
        QString message;
        WhenOpen([&](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                message = box->text();
                box->accept();
            }
        });
        saved = Form->SavePictureAs(picture, path);
        QApplication::processEvents();
        return message;
    };
    for (const int bytes : {240, 250, 255}) {
        SCOPED_TRACE(bytes);
        const QString path = dir.filePath(QString(bytes - 4, QLatin1Char('n')) + ".png");
        bool saved = false;
        EXPECT_EQ(save(path, saved).toStdString(), "");
        EXPECT_TRUE(saved);
        EXPECT_EQ(QImage(path, "PNG").size(), picture.size());
        QFile::remove(path);
    }
    bool saved = true;
    const QString message = save(dir.filePath(QString(252, QLatin1Char('n')) + ".png"), saved);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(message.contains("The name is too long: it has 256 bytes"))
        << message.toStdString();
    EXPECT_FALSE(message.contains("folder")) << message.toStdString();
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{});
}

TEST_F(ReadingWindowTest, WheelStepsTheFactorLikeTheGroup)
{
    const int factors[] = {1, 2, 3, 4, 8, 16, 32, 64};
    struct Case {
        const char *what;
        int startIndex;
        std::vector<int> deltas;
        int factor;
    };
    const Case cases[] = {
        {"up from 2", 1, {120}, 3},
        {"down from 2", 1, {-120}, 1},
        {"clamped at 64", 7, {120}, 64},
        {"clamped at 1", 0, {-120}, 1},
        {"far up", 0, {120 * 20}, 64},
        {"far down", 7, {-120 * 20}, 1},
        {"two notches at once", 3, {240}, 16},
        {"halves", 1, {60, 60}, 3},
        {"a third is not a notch", 1, {40}, 2},
        {"three thirds are", 1, {40, 40, 40}, 3},
        {"turned back before a notch", 1, {100, -100}, 2},
        {"high resolution down", 4, {-30, -30, -30, -30, -30, -30, -30, -30}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Form->RadioGroup1->SetItemIndex(c.startIndex);
        const QString status = Form->StatusText();
        for (int d : c.deltas)
            Wheel(d);
        EXPECT_EQ(MagFactor, c.factor);
        const int index = Form->RadioGroup1->ItemIndex();
        EXPECT_EQ(factors[index], c.factor);
        EXPECT_TRUE(Form->RadioGroup1->Button(index)->isChecked());
        EXPECT_EQ(Form->StatusText(), status);
    }
    // Every factor in turn, up and back down.
    TearDown();
    SetUp();
    Form->RadioGroup1->SetItemIndex(0);
    for (int i = 1; i < 8; ++i) {
        Wheel(120);
        EXPECT_EQ(MagFactor, factors[i]);
    }
    for (int i = 6; i >= 0; --i) {
        Wheel(-120);
        EXPECT_EQ(MagFactor, factors[i]);
    }
}

TEST_F(ReadingWindowTest, NudgeMovesThePointerAndTheReadingFollowsAtOnce)
{
    struct Case {
        const char *what;
        QPoint from;
        Qt::Key key;
        bool block;
        int factorIndex;
        QPoint to;
    };
    const Case cases[] = {
        {"right", {500, 400}, Qt::Key_Right, false, 1, {501, 400}},
        {"left", {500, 400}, Qt::Key_Left, false, 1, {499, 400}},
        {"up", {500, 400}, Qt::Key_Up, false, 1, {500, 399}},
        {"down", {500, 400}, Qt::Key_Down, false, 1, {500, 401}},
        {"block at 2", {500, 400}, Qt::Key_Right, true, 1, {502, 400}},
        {"block at 8", {500, 400}, Qt::Key_Left, true, 4, {492, 400}},
        {"block at 64", {500, 400}, Qt::Key_Up, true, 7, {500, 336}},
        {"left edge", {0, 300}, Qt::Key_Left, false, 1, {0, 300}},
        {"top edge", {300, 0}, Qt::Key_Up, false, 1, {300, 0}},
        {"right edge", {799, 300}, Qt::Key_Right, false, 1, {799, 300}},
        {"bottom edge", {300, 599}, Qt::Key_Down, false, 1, {300, 599}},
        {"block stops at the left edge", {3, 300}, Qt::Key_Left, true, 4, {0, 300}},
        {"block stops at the bottom edge", {300, 590}, Qt::Key_Down, true, 5, {300, 599}},
    };
    for (bool tracking : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (tracking ? " tracking" : " stopped"));
            TearDown();
            SetUp();
            Form->RadioGroup1->SetItemIndex(c.factorIndex);
            Screen->SetCursorPos(c.from);
            if (tracking)
                Form->BitBtn1Click();
            Form->Timer1Timer();
            const QImage before = Form->Image1->Picture().copy();
            Press(c.key, c.block ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
            EXPECT_EQ(Screen->CursorPos(), c.to);
            const QColor colour = Screen->Screen().pixelColor(c.to);
            EXPECT_EQ(Form->StatusText(),
                      QString::asprintf(" r:%02X, g:%02X, b:%02X; x=%d, y=%d;", colour.red(),
                                        colour.green(), colour.blue(), c.to.x(), c.to.y()));
            const QImage after = Form->Image1->Picture().copy();
            if (tracking) {
                // The picture is the one a tick at the new place draws.
                Form->Timer1Timer();
                EXPECT_EQ(after, Form->Image1->Picture());
                EXPECT_EQ(after == before, c.from == c.to);
            } else {
                // Stopped, the picture keeps the last capture.
                EXPECT_EQ(after, before);
            }
        }
    }
}

TEST_F(ReadingWindowTest, NudgeOnAScreenThatCannotMoveThePointerReadsWhereItIs)
{
    Form->Timer1Timer();
    const QString status = Form->StatusText();
    Screen->SetPointerFixed(true);
    for (bool tracking : {false, true}) {
        SCOPED_TRACE(tracking ? "tracking" : "stopped");
        if (tracking)
            Form->BitBtn1Click();
        Press(Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(Screen->CursorPos(), QPoint(500, 400));
        EXPECT_EQ(Form->StatusText(), status);
    }
}

TEST_F(ReadingWindowTest, ArrowsWithoutCtrlStillMoveBetweenTheFactors)
{
    Form->RadioGroup1->Button(1)->setFocus();
    Press(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(Screen->CursorPos(), QPoint(501, 400));
    EXPECT_EQ(MagFactor, 2);
    Press(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(Screen->CursorPos(), QPoint(501, 400));
    EXPECT_EQ(MagFactor, 3);
}

}  // namespace

namespace {

// A nudge shows what a tick at the new place shows, at a tick's cost,
// whether the window was awake or resting, with the Inspector open or not.
TEST_F(ReadingWindowTest, ANudgeReadsTheScreenAsATickDoes)
{
    for (bool inspector : {false, true}) {
        std::optional<int> awakeReads;
        for (bool resting : {false, true}) {
            SCOPED_TRACE(testing::Message() << (inspector ? "Inspector open, " : "")
                                            << (resting ? "resting" : "awake"));
            TearDown();
            SetUp();
            Screen->SetTracksChanges(true);
            Form->BitBtn1Click();
            if (inspector)
                Form->ToggleInspector();
            Form->Timer1Timer();
            if (resting) {
                ASSERT_TRUE(TickUntilResting());
            }
            const int reads = Screen->Reads();
            Press(Qt::Key_Right, Qt::ControlModifier);
            ASSERT_EQ(Screen->CursorPos(), QPoint(501, 400));
            const int nudgeReads = Screen->Reads() - reads;
            EXPECT_GE(nudgeReads, 1);
            if (awakeReads) {
                EXPECT_EQ(nudgeReads, *awakeReads);
            }
            awakeReads = nudgeReads;
            // What the nudge showed is what a full tick shows there.
            const QString status = Form->StatusText();
            const QImage shown = Form->Image1->Picture().copy();
            Screen->SetTracksChanges(false);
            Form->Timer1Timer();
            EXPECT_EQ(Form->StatusText(), status);
            EXPECT_EQ(Form->Image1->Picture(), shown);
        }
    }
}

// The status line, cut at the window's default size when the text is long,
// gives the whole line as its tooltip and accessible name, kept up to date.
class LongStatusLineTest : public WindowFixture {
public:
    void SetUp() override { ShowWindow(PatternScreen(1600, 1000), QPoint(1599, 999)); }
};

TEST_F(LongStatusLineTest, TooltipAndAccessibleNameGiveTheWholeLine)
{
    Form->BitBtn1Click();
    RefPoint = QPoint(1, 1);
    Form->Timer1Timer();
    const std::string whole = "r:3F, g:E7, b:26; x=1599, y=999; Dx=1598; Dy=998;";
    ASSERT_EQ(Form->StatusText().toStdString(), " " + whole);
    EXPECT_EQ(Form->StatusBar1->toolTip().toStdString(), whole);
    EXPECT_EQ(Form->StatusBar1->accessibleName().toStdString(), whole);

    // A new readout brings them along.
    Screen->SetCursorPos({1500, 900});
    Form->Timer1Timer();
    const std::string next = "r:DC, g:84, b:60; x=1500, y=900; Dx=1499; Dy=899;";
    EXPECT_EQ(Form->StatusText().toStdString(), " " + next);
    EXPECT_EQ(Form->StatusBar1->toolTip().toStdString(), next);
    EXPECT_EQ(Form->StatusBar1->accessibleName().toStdString(), next);
}

}  // namespace
