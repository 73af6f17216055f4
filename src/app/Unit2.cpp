// The magnifier window: how it is built, and how it is switched (Go and
// Stop, the hot keys, its controls and keys).

#include "Unit2.h"

#include "ViewMenu.h"

#include "Controls.h"
#include "HelpPage.h"
#include "HotKeys.h"
#include "Inspector.h"
#include "MouseHook.h"
#include "ScreenDC.h"
#include "myabout.h"
#include "quonlib.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextBrowser>

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>

TMagniForm *MagniForm = nullptr;
uint8_t MagFactor = 2;
QPoint RefPoint(0, 0);

namespace {

struct THotKey {
    int id;
    uint32_t keysym;
    uint32_t modifiers;
    const char *name;
};
// Shift+F11 for the copy: free in the default key bindings of GNOME, KDE
// Plasma and Xfce (their window managers hold Ctrl+ and Alt+ on the F keys),
// and Shift+F10 opens context menus everywhere.
constexpr THotKey HotKeyTable[] = {
    {TMagniForm::HotKeyStop, platform::KeyEscape, platform::NoModifier, "Esc"},
    {TMagniForm::HotKeySetRef, platform::KeyF10, platform::NoModifier, "F10"},
    {TMagniForm::HotKeyClearRef, platform::KeyF11, platform::NoModifier, "F11"},
    {TMagniForm::HotKeyCopy, platform::KeyF11, platform::ShiftModifier, "Shift+F11"},
    // Ctrl+Alt+= and Ctrl+Alt+minus for the zoom: none of those desktops
    // binds them (GNOME's and Plasma's zoom keys hold Super, Xfce zooms with
    // Alt and the wheel), and Ctrl+= and Ctrl+minus alone zoom the text of
    // browsers and terminals.
    {TMagniForm::HotKeyZoomIn, platform::KeyEqual,
     platform::ControlModifier | platform::AltModifier, "Ctrl+Alt+="},
    {TMagniForm::HotKeyZoomOut, platform::KeyMinus,
     platform::ControlModifier | platform::AltModifier, "Ctrl+Alt+minus"},
};

// "A", "A and B", "A, B and C".
QString JoinedNames(const QStringList &names)
{
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.back();
}

}  // namespace

TMagniForm::TMagniForm(std::unique_ptr<platform::ScreenDC> screenDC,
                       std::unique_ptr<platform::HotKeys> hotKeys,
                       std::unique_ptr<platform::FocusWatch> focusWatch, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), FHotKeys(std::move(hotKeys)),
      FFocusWatch(std::move(focusWatch)), FClock([] {
          return int64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
      })
{
    if (FHotKeys)
        FHotKeys->OnHotKey = [this](int id) { WMHotKey(id); };
    setWindowTitle(QStringLiteral("Glimra by Quon"));
    setFont(SansSerifFont(11));
    CreateControls();
    ArrangeTabOrder();
    ConnectControls();

    // Key preview: the window sees each key before the control with the focus.
    qApp->installEventFilter(this);

    resize(DesignedClientSize);
    setMinimumSize(MinimumClientSize);
    move(DesignedPosition);
    LayoutControls();

    MagniForm = this;
    FormCreate(std::move(screenDC));
}

void TMagniForm::CreateControls()
{
    BitBtn1 = new QPushButton(QStringLiteral("&Go"), this);
    Button1 = new QPushButton(QStringLiteral("&About"), this);
    Button2 = new QPushButton(QStringLiteral("&Help"), this);
    Image1 = new TImage(this);
    RadioGroup1 = new TRadioGroup(QStringLiteral("Magn."),
                                  {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                   QStringLiteral("4"), QStringLiteral("8"), QStringLiteral("16"),
                                   QStringLiteral("32"), QStringLiteral("64")},
                                  1, this);
    CheckBox1 = new QCheckBox(QStringLiteral("Smooth"), this);
    // The caption fits the designed 55 pixels with a narrow gap to the box.
    CheckBox1->setStyleSheet(QStringLiteral("QCheckBox { spacing: 3px; }"));
    StatusBar1 = new QStatusBar(this);
    // The readout is drawn anew at every tick while the pointer moves; its
    // plain Latin text needs no shaping, which is most of the cost of
    // drawing it.
    QFont statusFont = StatusBar1->font();
    statusFont.setStyleStrategy(QFont::PreferNoShaping);
    StatusBar1->setFont(statusFont);
    StatusBar1->setAccessibleDescription(
        QStringLiteral("The colour and position under the pointer; right-click to copy"));
    FNotice = new QLabel(this);
    FNotice->setWordWrap(true);
    FNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FNotice->hide();
    Timer1 = new QTimer(this);
    Timer1->setInterval(TTickPacer::CaptureInterval);
    FFollowTimer = new QTimer(this);
    FFollowTimer->setSingleShot(true);
    FFrameTimer = new QTimer(this);
    FFrameTimer->setSingleShot(true);
    // A frame is 16.7 ms at 60/s: a coarse timer's 5 % would cost frames.
    FFrameTimer->setTimerType(Qt::PreciseTimer);

    // A focused push button acts on Enter as well as on Space.
    for (QPushButton *button : {BitBtn1, Button1, Button2})
        button->setAutoDefault(true);
}

void TMagniForm::ArrangeTabOrder()
{
    // Tab order: BitBtn1, RadioGroup1 (its selected item), CheckBox1,
    // Button1, Button2.
    QWidget *previous = BitBtn1;
    for (int i = 0; i < RadioGroup1->Items().size(); ++i) {
        setTabOrder(previous, RadioGroup1->Button(i));
        previous = RadioGroup1->Button(i);
    }
    setTabOrder(previous, CheckBox1);
    setTabOrder(CheckBox1, Button1);
    setTabOrder(Button1, Button2);
}

void TMagniForm::ConnectControls()
{
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    FPictureWait.setSingleShot(true);
    FPictureWait.setInterval(PictureWaitMs);
    connect(&FPictureWait, &QTimer::timeout, this, [this] {
        if (Timer1->isActive() && FScreenDC && !FScreenDC->HasPicture())
            ShowNotice(WaitingForPictureNotice());
    });
    // The pointer has rested: a keyboard move waiting for it shows now.
    connect(FFollowTimer, &QTimer::timeout, this, [this] { WakeTick(); });
    connect(FFrameTimer, &QTimer::timeout, this, [this] {
        FFramePacer.Drawn(NowUs());
        if (Timer1->isActive())
            TickNow();
    });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    RadioGroup1->OnClick = [this] { RadioGroup1Click(); };
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool smooth) {
        // The grid needs pixel blocks.
        if (FInspector)
            FInspector->ShowView(FView, smooth);
        WakeTick();
    });
    Image1->OnMouseMove = [this](QPointF pos) { Image1MouseMove(pos); };
    Image1->OnMouseWheel = [this](int angleDelta) { Image1MouseWheel(angleDelta); };
    Image1->OnMarks = [this](QSize picture) {
        TSpanMarks spans = InspectorMarks(picture);
        // A bright line on a dark rim: seen on light and dark pixels alike.
        TImage::TMarks marks{
            std::move(spans.outlines), std::move(spans.lines), qRgb(255, 0, 255), {}};
        AddViewMarks(marks, picture);
        return marks;
    };
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image1, &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { Image1ContextPopup(pos); });
    StatusBar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StatusBar1, &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { StatusBar1ContextPopup(pos); });
}

TMagniForm::~TMagniForm()
{
    qApp->removeEventFilter(this);
    FormDestroy();
    if (MagniForm == this)
        MagniForm = nullptr;
}

void TMagniForm::FormCreate(std::unique_ptr<platform::ScreenDC> screenDC)
{
    FApplicationIcon = QApplication::windowIcon();
    setWindowIcon(FApplicationIcon);
    FScreenDC = std::move(screenDC);
    if (FScreenDC) {
        // The desktop ended the sharing: tracking stops as Esc stops it.
        FScreenDC->OnEnded = [this] {
            if (Timer1->isActive()) {
                BitBtn1->click();
                ShowNotice(QStringLiteral("The desktop ended the screen sharing."));
            }
        };
        // A screen that learns of pointer moves by itself reports them as
        // the pointer hook does.
        // Without a picture the readout stays as it is, as for the tick.
        FScreenDC->OnPointerMoved = [this](QPoint pt) {
            if (HookInstalled() && FScreenDC->HasPicture())
                MouseHookProc(QEvent::MouseMove, Qt::NoButton, pt);
        };
        FScreenDC->OnNotice = [this](const QString &text) { ShowNotice(text); };
    }
    if (FHotKeys)
        FHotKeys->OnNotice = [this](const QString &text) { ShowNotice(text); };
    if (FFocusWatch) {
        FFocusWatch->OnMoved = [this](const platform::TFocusMove &move) { KeyboardMoved(move); };
        // A watch that finds no accessibility bus says so once it has
        // asked: the picture goes back to the pointer, and the choice is
        // greyed with the reason.
        FFocusWatch->OnNotice = [this](const QString &text) {
            ShowNotice(text);
            if (!FFocusWatch->Available() && FView.follow != TFollow::Pointer) {
                TPictureView next = FView;
                next.follow = TFollow::Pointer;
                SetView(next);
            }
            if (FInspector)
                FInspector->ShowFollowUnavailable(FollowUnavailable());
        };
    }
}

void TMagniForm::FormDestroy()
{
    // The desktop's accessibility goes back off if the watch switched it on.
    if (FFocusWatch && FFocusWatch->Started())
        FFocusWatch->Stop();
    FScreenDC.reset();
    if (FHotKeys)
        for (const THotKey &key : HotKeyTable)
            FHotKeys->Unregister(key.id);
    if (Timer1->isActive())
        FMouseHook.reset();
}

void TMagniForm::LayoutControls()
{
    // Designed geometry at the client size 273 × 250; the picture is anchored
    // on all four sides, the radio group to the top right, the check box to
    // the bottom right, the status bar docked to the bottom.
    const int W = width(), H = height();
    BitBtn1->setGeometry(8, 16, 65, 25);
    Button1->setGeometry(80, 16, 57, 25);
    Button2->setGeometry(144, 16, 57, 25);
    Image1->setGeometry(8, 56 + FNoticeExtra, W - 80, H - 73 - FNoticeExtra);
    RadioGroup1->setGeometry(W - 6 - 49, 16, 49, 185);
    CheckBox1->setGeometry(W - 2 - 55, H - 25 - 17, 55, 17);
    StatusBar1->setGeometry(0, H - 19, W, 19);
    // Between the buttons and the picture, left of the radio group.
    FNotice->setGeometry(8, 41, W - 6 - 49 - 4 - 8, 15 + FNoticeExtra);
    // The picture's lowest rows lie under the status bar.
    StatusBar1->raise();
}

void TMagniForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutControls();
    FormResize();
    WakeTick();
}

void TMagniForm::FormResize()
{
    if (Timer1->isActive())
        return;
    // A fresh white picture of the new size.
    FCaptured = false;
    Image1->ClearPicture();
    Image1->Canvas();
    Image1->update();
}

void TMagniForm::BitBtn1Click()
{
    // A second click while the desktop's question is open withdraws it.
    if (FStarting) {
        FStarting = false;
        FScreenDC->Stop();
        ShowNotice({});
        BitBtn1->setFocus();
        return;
    }
    // Tracking starts once the screen can be read; a screen that is always
    // readable answers at once, and the toggle runs within this click.
    if (!Timer1->isActive() && FScreenDC) {
        ShowNotice({});
        FStarting = true;
        FScreenDC->Start([this](const platform::StartResult &result) { ScreenStarted(result); });
        return;
    }
    ToggleTracking();
}

void TMagniForm::ScreenStarted(const platform::StartResult &result)
{
    FStarting = false;
    if (result.code == platform::StartResult::Started) {
        ToggleTracking();
        return;
    }
    // Stopped as before, with one line saying why.
    ShowNotice(result.message);
    BitBtn1->setFocus();
}

void TMagniForm::ShowNotice(const QString &text)
{
    // The newest notice is the one shown, whole: where it needs more lines
    // than the one the layout has room for, the picture below gives them up
    // for as long as it is shown; the window keeps its size.
    FNotice->setText(text);
    FNotice->setVisible(!text.isEmpty());
    const int labelWidth = FNotice->width();
    const int lineHeight = FNotice->fontMetrics().lineSpacing();
    const int lines =
        text.isEmpty()
            ? 1
            : std::max(1, (FNotice->heightForWidth(labelWidth) + lineHeight - 1) / lineHeight);
    const int extra = (lines - 1) * lineHeight;
    if (extra == FNoticeExtra)
        return;
    FNoticeExtra = extra;
    LayoutControls();
}

QString TMagniForm::NoticeText() const { return FNotice->text(); }

QString TMagniForm::HeldKeysNotice(const QStringList &keys)
{
    return keys.size() == 1
               ? QStringLiteral("Another program holds %1; Go takes it again once it is free.")
                     .arg(keys.front())
               : QStringLiteral("Another program holds %1; Go takes them again once they are "
                                "free.")
                     .arg(JoinedNames(keys));
}

QString TMagniForm::PointerOutsideNotice()
{
    return QStringLiteral("The pointer is outside the shared screen.");
}

bool TMagniForm::PointerAway(const QString &refused)
{
    if (!FScreenDC || FScreenDC->PointerShown())
        return false;
    ShowNotice(PointerOutsideNotice() + QLatin1Char(' ') + refused);
    return true;
}

bool TMagniForm::Unreadable(uint32_t colour)
{
    if (colour != platform::CLR_INVALID)
        return false;
    // The status line shows FF, FF, FF for it, which is no colour to paste.
    ShowNotice(QStringLiteral("The pixel under the pointer cannot be read: nothing was copied."));
    return true;
}

QString TMagniForm::WaitingForPictureNotice()
{
    return QStringLiteral("Waiting for the desktop's picture of the screen…");
}

void TMagniForm::PictureArrived()
{
    FPictureWait.stop();
    if (NoticeText() == WaitingForPictureNotice())
        ShowNotice({});
}

void TMagniForm::ToggleTracking()
{
    RefPoint = QPoint(0, 0);
    Pace(Timer1->isActive() ? TTickPacer::TEvent::Stopped : TTickPacer::TEvent::Started);
    if (Timer1->isActive())
        Timer1->stop();
    else
        Timer1->start();
    if (Timer1->isActive()) {
        FMouseHook = std::make_unique<TMouseHook>(FScreenDC.get());
        BitBtn1->setText(QStringLiteral("&Stop"));
        if (const QScreen *screen = this->screen())
            FFramePacer.SetRefreshRate(screen->refreshRate());
        FLastPointer.reset();
        if (FScreenDC)
            FScreenDC->ReportMoves(FView.everyMove);
        // A key another program holds (a second Glimra, a desktop's own
        // binding) is left out, and the notice names it: the next Go takes
        // it again once it is free.
        QStringList held;
        if (FHotKeys)
            for (const THotKey &key : HotKeyTable)
                if (!FHotKeys->Register(key.id, key.keysym, key.modifiers) &&
                    FHotKeys->LastFailure() == platform::HotKeys::Failure::HeldByAnother)
                    held << QString::fromLatin1(key.name);
        if (!held.isEmpty())
            ShowNotice(HeldKeysNotice(held));
        // A desktop may take seconds to send its first picture after the
        // user said yes.
        if (FScreenDC && !FScreenDC->HasPicture())
            FPictureWait.start();
    } else {
        PictureArrived();
        BitBtn1->setText(QStringLiteral("&Go"));
        FMouseHook.reset();
        if (FHotKeys)
            for (const THotKey &key : HotKeyTable)
                FHotKeys->Unregister(key.id);
        // The desktop's sharing ends with tracking.
        if (FScreenDC)
            FScreenDC->Stop();
    }
    BitBtn1->setFocus();
}

void TMagniForm::WMHotKey(int id)
{
    switch (id) {
    case HotKeyStop:
        BitBtn1->click();
        break;
    case HotKeySetRef:
        // Where the pointer is now: it may have been moved by a program
        // since the last tick asked.
        if (FScreenDC && !PointerAway(QStringLiteral("F10 set no reference point."))) {
            RefPoint = FScreenDC->FreshCursorPos();
            RememberColour(FScreenDC->Pixel(RefPoint.x(), RefPoint.y()));
        }
        break;
    case HotKeyClearRef:
        RefPoint = QPoint(0, 0);
        break;
    case HotKeyCopy:
        CopyColourAtPointer();
        break;
    case HotKeyZoomIn:
    case HotKeyZoomOut:
        // The same path as a wheel's notch: the group's OnClick sets the
        // factor and wakes the tick.
        RadioGroup1->SetItemIndex(StepIndex(RadioGroup1->ItemIndex(), id == HotKeyZoomIn ? 1 : -1,
                                            int(RadioGroup1->Items().size())));
        break;
    default:
        return;
    }
    if (Timer1->isActive())
        Pace(TTickPacer::TEvent::HotKey);
}

void TMagniForm::Button1Click()
{
    TAboutInfo info;
    info.AppName = QStringLiteral("Glimra");
    info.Title = QStringLiteral("\"Glimra\"");
    info.Description = QStringLiteral("Your magnifier for your screen.");
    // The same line as the version note's, first year to build year.
    info.CopyrightText = QStringLiteral(GLIMRA_COPYRIGHT);
    info.Icon = &FApplicationIcon;
    info.ShowCredits = false;
    info.ShowExtraLink = false;
    info.URL = QStringLiteral("https://quon.example.com/glimra/");
    ShowAbout(info);
}

void TMagniForm::Button2Click()
{
    const QString path = HelpPagePath(GetProgramFolder());
    if (!QFileInfo::exists(path)) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Glimra"),
                        QStringLiteral("Sorry, no help file available"), QMessageBox::Ok, this);
        box.exec();
        return;
    }
    // A desktop that cannot open the page (no opener, no application for
    // HTML pages, an opener that refuses it) gets it in a window of ours.
    if (!OpenDocument(nullptr, path))
        ShowHelpWindow(path);
}

void TMagniForm::ShowHelpWindow(const QString &path)
{
    if (!FHelpWindow) {
        FHelpWindow = new QTextBrowser(this);
        FHelpWindow->setWindowFlags(Qt::Window);
        FHelpWindow->setWindowTitle(QStringLiteral("Glimra Help"));
        FHelpWindow->setAttribute(Qt::WA_DeleteOnClose, false);
        FHelpWindow->resize(640, 560);
        // Links within the page move in it; any other goes to the desktop.
        FHelpWindow->setOpenLinks(false);
        connect(FHelpWindow, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
            const QUrl page = FHelpWindow->source();
            if (url.isRelative() && url.path().isEmpty())
                FHelpWindow->scrollToAnchor(url.fragment());
            else if (url.isLocalFile() && url.adjusted(QUrl::RemoveFragment) == page)
                FHelpWindow->scrollToAnchor(url.fragment());
            else
                OpenDocument(nullptr, page.resolved(url).toString());
        });
    }
    FHelpWindow->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    FHelpWindow->show();
    FHelpWindow->raise();
    FHelpWindow->activateWindow();
}

void TMagniForm::RadioGroup1Click()
{
    MagFactor = uint8_t(RadioGroup1->Items().at(RadioGroup1->ItemIndex()).toUInt());
    WakeTick();
}

void TMagniForm::FormKeyPress(char &key)
{
    if (key >= '1' && key <= '4')
        RadioGroup1->SetItemIndex(key - '1');
}

void TMagniForm::FormKeyDown(int key)
{
    if (key == Qt::Key_F1)
        Button2->click();
}

bool TMagniForm::eventFilter(QObject *watched, QEvent *event)
{
    // Key preview: the window sees each key before the control with the
    // focus, once per press.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (FKeyPreview.FirstReceiver(keyEvent, widget) && widget->window() == this) {
            if (FormShortcut(keyEvent->key(), keyEvent->modifiers()))
                return true;
            FormKeyDown(keyEvent->key());
            // With Ctrl, Alt or Meta held a key types no character.
            const QString text = keyEvent->text();
            const bool typed = !(keyEvent->modifiers() &
                                 (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            if (typed && text.size() == 1 && text.at(0).unicode() < 0x80) {
                char key = char(text.at(0).unicode());
                FormKeyPress(key);
            }
            FKeyPreview.Remember(keyEvent, widget);
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TMagniForm::FormShortcut(int key, Qt::KeyboardModifiers modifiers)
{
    const TKeyAction action = WindowKeyAction(key, modifiers);
    switch (action.command) {
    case TWindowCommand::None:
        return false;
    case TWindowCommand::CopyColour:
        CopyColour();
        break;
    case TWindowCommand::CopyStatusLine:
        CopyStatusLine();
        break;
    case TWindowCommand::CopyPicture:
        CopyPicture();
        break;
    case TWindowCommand::SavePicture:
        SavePicture();
        break;
    case TWindowCommand::Nudge:
        Nudge(action.direction, 1);
        break;
    case TWindowCommand::NudgeBlock:
        Nudge(action.direction, MagFactor);
        break;
    case TWindowCommand::Inspector:
        ToggleInspector();
        break;
    case TWindowCommand::Grid: {
        TPictureView next = FView;
        next.marks.grid = !next.marks.grid;
        SetView(next);
        break;
    }
    case TWindowCommand::MarkPixel: {
        TPictureView next = FView;
        next.marks.mark = !next.marks.mark;
        SetView(next);
        break;
    }
    }
    return true;
}

void TMagniForm::SetView(const TPictureView &asked)
{
    TPictureView view = asked;
    // Where the keyboard cannot be followed, the picture follows the pointer.
    if (view.follow != TFollow::Pointer && !FollowUnavailable().isEmpty())
        view.follow = TFollow::Pointer;
    if (view == FView)
        return;
    const bool coloursChanged = view.colours != FView.colours;
    const bool followChanged = view.follow != FView.follow;
    const bool everyMoveChanged = view.everyMove != FView.everyMove;
    FView = view;
    if (followChanged)
        ApplyFollow();
    if (everyMoveChanged && FScreenDC && Timer1->isActive())
        FScreenDC->ReportMoves(FView.everyMove);
    if (FInspector)
        FInspector->ShowView(FView, CheckBox1->isChecked());
    if (coloursChanged && !Timer1->isActive() && FCaptured && Image1->HasPicture() && FScreenDC &&
        FScreenDC->HasPicture()) {
        // A stopped picture takes the new colours at once, captured again
        // where and as it was.
        const QSize size = Image1->Picture().size();
        DrawPicture(CaptureGeometry(size.width(), size.height(), FCaptureFactor, FCaptureCentre),
                    FCaptureSmooth);
        FCaptureColours = FView.colours;
    }
    Image1->update();
    WakeTick();
}

std::unique_ptr<QMenu> TMagniForm::PictureMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    QMenu *viewMenu = menu->addMenu(QStringLiteral("View"));
    FillViewMenu(
        viewMenu, FView, CheckBox1->isChecked(),
        [this](const TPictureView &view) { SetView(view); }, FollowUnavailable());
    return menu;
}

void TMagniForm::Image1ContextPopup(QPoint pos)
{
    std::unique_ptr<QMenu> menu = PictureMenu();
    menu->exec(Image1->mapToGlobal(pos));
}

QString TMagniForm::FollowUnavailable() const
{
    if (!FFocusWatch)
        return QStringLiteral("This desktop cannot tell where the keyboard focus is.");
    QString why;
    return FFocusWatch->Available(&why) ? QString() : why;
}

void TMagniForm::ApplyFollow()
{
    FFollowRule.SetFollow(FView.follow);
    if (!FFocusWatch)
        return;
    const bool follow = FView.follow != TFollow::Pointer;
    if (follow && !FFocusWatch->Started()) {
        FFocusWatch->Start();
    } else if (!follow && FFocusWatch->Started()) {
        FFocusWatch->Stop();
        // The next following starts from the next move.
        FKeyboard = TKeyboardPlace();
        FFollowRule = TFollowRule(FView.follow);
        FFollowTimer->stop();
    }
}
