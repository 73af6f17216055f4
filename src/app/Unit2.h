#pragma once
// The magnifier window. Its methods lie in three files, by the question
// they answer, in the order of this header's sections: how the window is
// built and switched (Unit2.cpp), what its tick does (Unit2Tick.cpp), and
// what leaves it (Unit2Export.cpp).

#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTextBrowser;
class QWindow;
class TRadioGroup;

#include "Capture.h"
#include "ColourStage.h"
#include "Controls.h"
#include "FocusWatch.h"
#include "Follow.h"
#include "HotKeys.h"
#include "InspectorLogic.h"
#include "KeyPreview.h"
#include "Navigation.h"
#include "Reading.h"
#include "ScreenDC.h"
#include "SmoothPath.h"
#include "TickPacer.h"
#include "PictureView.h"

namespace platform {
class ScreenDC;
struct StartResult;
}  // namespace platform

class QPainter;
class QScreen;
class TInspector;
class TMouseHook;

class TMagniForm;

// The one magnifier window; set when it is created.
extern TMagniForm *MagniForm;
// The magnification factor: 1, 2, 3, 4, 8, 16, 32 or 64. Written only by
// RadioGroup1Click.
extern uint8_t MagFactor;
// The reference point of the distance readout; (0, 0) means none.
extern QPoint RefPoint;

class TMagniForm : public QWidget {
public:
    // The window reads the screen through `screenDC`, which it owns from
    // FormCreate to FormDestroy, registers its hot keys with `hotKeys`
    // (none when null), and learns where the keyboard is from `focusWatch`
    // (nowhere when null: following the keyboard is then not offered).
    explicit TMagniForm(std::unique_ptr<platform::ScreenDC> screenDC,
                        std::unique_ptr<platform::HotKeys> hotKeys = nullptr,
                        std::unique_ptr<platform::FocusWatch> focusWatch = nullptr,
                        QWidget *parent = nullptr);
    ~TMagniForm() override;

    // How the window is built and switched.
    TImage *Image1;
    QPushButton *BitBtn1;
    QStatusBar *StatusBar1;
    QTimer *Timer1;
    TRadioGroup *RadioGroup1;
    QCheckBox *CheckBox1;
    QPushButton *Button1;
    QPushButton *Button2;

    void BitBtn1Click();
    void RadioGroup1Click();
    void FormKeyPress(char &key);
    void FormKeyDown(int key);
    void FormResize();
    void Button1Click();
    void Button2Click();
    // A registered hot key was pressed.
    void WMHotKey(int id);
    // The window's own keys with Ctrl held; true when `key` was one of them.
    bool FormShortcut(int key, Qt::KeyboardModifiers modifiers);
    // The picture's view: its marks show at once; new colours show from the
    // next tick, and at once on a stopped window's picture, captured anew
    // where and as it was. Nothing chosen, the picture is the screen's.
    const TPictureView &View() const { return FView; }
    void SetView(const TPictureView &view);
    // The picture's context menu (its View entries) as it would open now.
    std::unique_ptr<QMenu> PictureMenu();
    void Image1ContextPopup(QPoint pos);
    // The colours stage of the tick, for counting its runs.
    const TColourStage &ColourStage() const { return FColourStage; }
    // The notice above the picture: what the desktop does not allow (a
    // refused screen, keys that work only with the focus, a sharing the
    // desktop ended), the newest one, whole; empty and hidden where there is
    // nothing to say, as on X11.
    QString NoticeText() const;
    // Whether a click of BitBtn1 waits for the screen to start (the
    // desktop's question may be open).
    bool Starting() const { return FStarting; }
    // How long tracking waits for a streamed screen's first picture before
    // the notice says that it waits for the desktop.
    static constexpr int PictureWaitMs = 2000;
    static QString WaitingForPictureNotice();
    // The notice while the desktop says its shared screen shows no pointer.
    static QString PointerOutsideNotice();
    // The notice for hot keys another program holds, by name ("F10").
    static QString HeldKeysNotice(const QStringList &keys);
    platform::ScreenDC *ScreenDC() const { return FScreenDC.get(); }
    platform::HotKeys *HotKeys() const { return FHotKeys.get(); }
    platform::FocusWatch *KeyboardWatch() const { return FFocusWatch.get(); }
    // Why the picture cannot follow the keyboard here (the tooltip of the
    // greyed choices); empty where it can.
    QString FollowUnavailable() const;
    // The point the picture on show was captured around: the pointer, or
    // where the keyboard is when that is followed.
    QPoint CaptureCentre() const { return FCaptureCentre; }
    // The steady clock, in µs, that the follow rules and the frame pacer go
    // by (tests drive their own).
    void SetClock(std::function<int64_t()> microseconds) { FClock = std::move(microseconds); }
    // Whether a move's draw waits for the end of the frame.
    bool MoveDrawDue() const { return FFrameTimer->isActive(); }
    bool HookInstalled() const { return FMouseHook != nullptr; }
    // The window the help page opens in where the desktop cannot open it;
    // null until then.
    QTextBrowser *HelpWindow() const { return FHelpWindow; }

    // Hot-key ids: Esc stops tracking, F10 sets the reference point at the
    // pointer, F11 clears it.
    static constexpr int HotKeyStop = 21204;
    static constexpr int HotKeySetRef = 21205;
    static constexpr int HotKeyClearRef = 21206;
    // Shift+F11 copies the colour under the pointer.
    static constexpr int HotKeyCopy = 21207;
    // Ctrl+Alt+= and Ctrl+Alt+minus step the factor up and down, as the
    // wheel does.
    static constexpr int HotKeyZoomIn = 21208;
    static constexpr int HotKeyZoomOut = 21209;

    // The designed client size and the smallest one.
    static constexpr QSize DesignedClientSize{273, 250};
    static constexpr QSize MinimumClientSize{262, 246};
    static constexpr QPoint DesignedPosition{319, 140};

    // What the tick does.
    void Timer1Timer();
    void Image1MouseMove(QPointF pos);
    // Something the picture or the readout shows was changed by the user (the
    // reference point, the factor, the smooth path, the picture's size): a
    // resting tick runs now. True when it ran.
    bool WakeTick();

    // Reads the screen pixel at P and replaces the whole status text; the
    // open Inspector follows.
    void UpdatePixelInfo(const QPoint &P);

    // The text of the status line.
    QString StatusText() const;
    // The colour and position the status line shows, and the reference
    // point of its distance part.
    const TReading &Reading() const { return FReading; }

    // A wheel turned over the picture by `angleDelta` eighths of a degree.
    void Image1MouseWheel(int angleDelta);
    // Moves the pointer `stepSize` device pixels in `direction`, stopping at
    // the screen's edges; the readout (and while tracking the picture)
    // follow at once.
    void Nudge(QPoint direction, int stepSize);

    // What leaves the window.
    // Taking the reading along. Text goes to the clipboard and, where the
    // platform has one, the primary selection; nothing is copied before the
    // first readout.
    void CopyText(const QString &text);
    void CopyColour();
    void CopyStatusLine();
    void CopyPicture();
    // The colour under the pointer, wherever it is, as #RRGGBB; the status
    // line and the picture stay as they are.
    void CopyColourAtPointer();
    // Asks where to save the picture shown now, then saves it there.
    void SavePicture();
    // Saves `picture` at `path` in the format its name asks for (PNG, with
    // ".png" added, when it asks for none: see SavePictureFile); on failure
    // says why in a message box, naming the path, and returns false. The
    // box advises another folder, except for a name too long for any.
    bool SavePictureAs(const QImage &picture, const QString &path);
    // The name the picture is offered under.
    QString PictureName() const;
    // The status line's copy menu as it would open now.
    std::unique_ptr<QMenu> CopyMenu();
    void StatusBar1ContextPopup(QPoint pos);
    // Opens the Inspector beside the window, or closes it (Ctrl+I).
    void ToggleInspector();
    // The Inspector, once it was opened; it follows the readout while open.
    TInspector *Inspector() const { return FInspector; }
    bool InspectorOpen() const;
    // Whether the pointer at `P` (device pixels) is over one of the
    // program's own windows: the magnifier, the Inspector and what they
    // open. The Inspector keeps the last reading taken elsewhere.
    bool OverOwnWindow(QPoint P) const;
    // Whether the Inspector follows a readout at `P`: open, and `P` not over
    // the program's own windows.
    bool InspectorFollows(QPoint P) const;
    // Whether `window` is the Inspector's, or one it opened.
    bool InspectorOwns(const QWindow *window) const;
    // The colours taken along this run (copies and reference points).
    const TColourHistory &ColourHistory() const { return FColourHistory; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How the window is built and switched.
    void CreateControls();
    void ArrangeTabOrder();
    void ConnectControls();
    void FormCreate(std::unique_ptr<platform::ScreenDC> screenDC);
    void FormDestroy();
    void LayoutControls();
    // Switches tracking on or off; on runs once the screen can be read.
    void ToggleTracking();
    void ScreenStarted(const platform::StartResult &result);
    void ShowNotice(const QString &text);
    // Whether the pointer is where Glimra cannot see it (the desktop says its
    // shared screen shows none); if so the notice says that `refused` (what
    // the key did not do) and true. `refused` starts with a capital.
    bool PointerAway(const QString &refused);
    // Whether `colour` could not be read; if so the notice says that
    // nothing was copied, and true.
    bool Unreadable(uint32_t colour);
    // Shows the help page at `path` in a window of Glimra's own.
    void ShowHelpWindow(const QString &path);
    // The first picture came, or tracking stopped: the wait for it ends and
    // its notice goes.
    void PictureArrived();

    // What the tick does.
    // Tells the tick's pacer what happened (see TTickPacer) and does what it
    // says: rests while nothing changes, the screen watching `area` for the
    // next change, and wakes for anything that may change the picture or the
    // readout.
    void Pace(TTickPacer::TEvent event, std::span<const QRect> areas = {});
    // Draws the picture of the area `g`, in pixel blocks or smooth, with
    // the view's colours.
    void DrawPicture(const TCaptureGeometry &g, bool smooth);
    // The view's marks over the picture on show, added to `marks`.
    void AddViewMarks(TImage::TMarks &marks, QSize picture) const;
    // The status line's part of UpdatePixelInfo; the colour read at P.
    uint32_t ShowPixelInfo(const QPoint &P);
    // Following the keyboard: the watch runs while the view follows it.
    void ApplyFollow();
    void KeyboardMoved(const platform::TFocusMove &move);
    // The pointer moved to P while tracking.
    void PointerMoved(QPoint P);
    // With "Follow every move", a move draws at once, at most once a frame.
    void DrawMove();
    // A tick now, through the pacer when resting.
    void TickNow();
    // The point the tick captures around, with the pointer at P.
    QPoint FollowCentre(QPoint P, QSize picture);
    int64_t NowUs() const { return FClock(); }

    // What leaves the window.
    // Puts a colour taken along in front of the history.
    void RememberColour(uint32_t colour);
    // The Inspector's spacing over the picture on show.
    TSpanMarks InspectorMarks(QSize picture) const;

    std::unique_ptr<platform::ScreenDC> FScreenDC;
    std::unique_ptr<platform::HotKeys> FHotKeys;
    // The application's icon, handed to the About window by reference.
    QIcon FApplicationIcon;
    // The pointer hook, installed exactly while tracking.
    std::unique_ptr<TMouseHook> FMouseHook;
    QLabel *FNotice;
    QTextBrowser *FHelpWindow = nullptr;
    // The height the notice's lines beyond the first take from the top of
    // the picture.
    int FNoticeExtra = 0;
    bool FStarting = false;
    // Runs from the start of tracking until the first picture; at its end
    // the notice says that Glimra waits for the desktop's picture.
    QTimer FPictureWait;

    // The last readout, for copying.
    TReading FReading;
    // Where and at which factor the picture on show was captured.
    bool FCaptured = false;
    QPoint FCaptureCentre;
    int FCaptureFactor = 0;
    bool FCaptureSmooth = false;
    view::TColourView FCaptureColours;
    // The picture's view, and the stage that gives it its colours.
    TPictureView FView;
    TColourStage FColourStage;
    TWheelNotches FWheel;
    // The folder of the last saved picture, for the next one.
    QString FSaveFolder;
    // The Inspector, a tool window owned by this one; null until opened.
    TInspector *FInspector = nullptr;
    TColourHistory FColourHistory;
    // What a tick's picture and status text are made of, besides the screen.
    struct TTickInput {
        QPoint pointer;
        QSize size;
        int factor;
        bool smooth;
        QPoint refPoint;
        view::TColourView colours;
        QPoint centre;
        bool operator==(const TTickInput &) const = default;
    };
    // The last tick that drew, and the status text it wrote.
    std::optional<TTickInput> FLastTick;
    QString FLastStatus;
    // How often the tick runs: every capture interval, or seldom at rest.
    TTickPacer FPacer;
    // The smooth path, with its copy of an area the screen's read did not
    // hold.
    TSmoothPath FSmooth;
    // Which key presses the window previews.
    TKeyPreview FKeyPreview;

    // Following the keyboard, and drawing every move.
    std::unique_ptr<platform::FocusWatch> FFocusWatch;
    TKeyboardPlace FKeyboard;
    TFollowRule FFollowRule;
    std::optional<QPoint> FLastPointer;
    // Ends a keyboard move's wait for the pointer to rest.
    QTimer *FFollowTimer;
    TFramePacer FFramePacer;
    // A move within a frame of the last draw is drawn when the frame ends.
    QTimer *FFrameTimer;
    std::function<int64_t()> FClock;
};
