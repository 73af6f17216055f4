#include "Unit2.h"

#include "Capture.h"
#include "Controls.h"
#include "HelpPage.h"
#include "HotKeys.h"
#include "Inspector.h"
#include "PictureFile.h"
#include "ScreenDC.h"
#include "filter.h"
#include "myabout.h"
#include "quonlib.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

TMagniForm *MagniForm = nullptr;
uint8_t MagFactor = 2;
QPoint RefPoint(0, 0);

namespace {

constexpr int CaptureInterval = TTickPacer::CaptureInterval;  // ms between capture ticks

struct THotKey {
    int id;
    uint32_t keysym;
    uint32_t modifiers;
};
// Shift+F11 for the copy: free in the default key bindings of GNOME, KDE
// Plasma and Xfce (their window managers hold Ctrl+ and Alt+ on the F keys),
// and Shift+F10 opens context menus everywhere.
constexpr THotKey HotKeyTable[] = {
    {TMagniForm::HotKeyStop, platform::KeyEscape, platform::NoModifier},
    {TMagniForm::HotKeySetRef, platform::KeyF10, platform::NoModifier},
    {TMagniForm::HotKeyClearRef, platform::KeyF11, platform::NoModifier},
    {TMagniForm::HotKeyCopy, platform::KeyF11, platform::ShiftModifier},
};

}  // namespace

// Sees every pointer event of the program's windows on its way to them and
// passes it on untouched. Each event reaches its window once, then the
// widget: only the window's copy counts. While a press that began in a
// window is held, the window also gets the moves outside it.
class TMouseHook : public QObject {
public:
    // Positions come from `screen` where it knows them better than the
    // event does (see ScreenDC::EventPosition); `screen` outlives the hook.
    explicit TMouseHook(platform::ScreenDC *screen) : FScreen(screen)
    {
        qApp->installEventFilter(this);
    }
    ~TMouseHook() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            if (watched->isWindowType()) {
                auto *window = static_cast<QWindow *>(watched);
                auto *mouse = static_cast<QMouseEvent *>(event);
                // The Inspector's buttons are worked with the mouse: a click
                // there is no reference point, and must not clear one set
                // with F10. Its moves still give the readout.
                if (event->type() != QEvent::MouseMove && MagniForm &&
                    MagniForm->InspectorOwns(window))
                    break;
                if (mouse->button() == Qt::LeftButton)
                    ApplyDoubleClickRule(event->type());
                const QPoint pt =
                    FScreen
                        ? FScreen->EventPosition(mouse->globalPosition(), window->screen(),
                                                 window->devicePixelRatio())
                        : platform::LogicalToDevice(window->screen(), window->devicePixelRatio(),
                                                    mouse->globalPosition());
                MouseHookProc(event->type(), mouse->button(), pt);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The double-click rule: the second press of a double click comes as a
    // press and then a double click. As a press it is no left-button press,
    // so the double click puts back the reference point the press replaced.
    void ApplyDoubleClickRule(QEvent::Type type)
    {
        if (type == QEvent::MouseButtonPress)
            FBeforePress = RefPoint;
        else if (type == QEvent::MouseButtonDblClick)
            RefPoint = FBeforePress;
    }

    platform::ScreenDC *FScreen;
    QPoint FBeforePress;  // the reference point before the last left-button press
};

void MouseHookProc(QEvent::Type message, Qt::MouseButton button, const QPoint &pt)
{
    if (message == QEvent::MouseButtonPress && button == Qt::LeftButton)
        RefPoint = pt;
    else if (message == QEvent::MouseButtonRelease && button == Qt::LeftButton)
        RefPoint = QPoint(0, 0);
    else if (message == QEvent::MouseMove && MagniForm)
        MagniForm->UpdatePixelInfo(pt);
    // A new reference point shows at the next readout, which a resting
    // window would give seconds later.
    if (button == Qt::LeftButton && MagniForm)
        MagniForm->WakeTick();
}

TMagniForm::TMagniForm(std::unique_ptr<platform::ScreenDC> screenDC,
                       std::unique_ptr<platform::HotKeys> hotKeys, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), FHotKeys(std::move(hotKeys))
{
    if (FHotKeys)
        FHotKeys->OnHotKey = [this](int id) { WMHotKey(id); };
    setWindowTitle(QStringLiteral("Glimra by Quon"));
    setFont(SansSerifFont(11));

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
    FNotice = new QLabel(this);
    FNotice->setWordWrap(true);
    FNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FNotice->hide();
    Timer1 = new QTimer(this);
    Timer1->setInterval(CaptureInterval);

    // A focused push button acts on Enter as well as on Space.
    for (QPushButton *button : {BitBtn1, Button1, Button2})
        button->setAutoDefault(true);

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

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    RadioGroup1->OnClick = [this] { RadioGroup1Click(); };
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { WakeTick(); });
    Image1->OnMouseMove = [this](QPointF pos) { Image1MouseMove(pos); };
    Image1->OnMouseWheel = [this](int angleDelta) { Image1MouseWheel(angleDelta); };
    Image1->OnMarks = [this](QSize picture) {
        TSpanMarks spans = InspectorMarks(picture);
        // A bright line on a dark rim: seen on light and dark pixels alike.
        return TImage::TMarks{std::move(spans.outlines), std::move(spans.lines), qRgb(255, 0, 255)};
    };
    StatusBar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StatusBar1, &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { StatusBar1ContextPopup(pos); });

    // Key preview: the window sees each key before the control with the focus.
    qApp->installEventFilter(this);

    resize(DesignedClientSize);
    setMinimumSize(MinimumClientSize);
    move(DesignedPosition);
    LayoutControls();

    MagniForm = this;
    FormCreate(std::move(screenDC));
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
}

void TMagniForm::FormDestroy()
{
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
        // A key another program holds is left out silently.
        if (FHotKeys)
            for (const THotKey &key : HotKeyTable)
                FHotKeys->Register(key.id, key.keysym, key.modifiers);
    } else {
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
        if (FScreenDC) {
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
    default:
        return;
    }
    if (Timer1->isActive())
        Pace(TTickPacer::TEvent::HotKey);
}

bool TMagniForm::WakeTick()
{
    if (!Timer1->isActive() || !FPacer.Resting())
        return false;
    Pace(TTickPacer::TEvent::Control);
    return true;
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
    if (!OpenDocument(nullptr, path)) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Glimra"),
                        QStringLiteral("Sorry, no help file available"), QMessageBox::Ok, this);
        box.exec();
    }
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
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // A key that its first receiver does not take travels on to the
        // parents, as the same event. The window previews it once, at the
        // first receiver; recognising the travel by the event and the
        // parent (not by the focus widget) holds also when the preview has
        // run a modal box in between, after which the focus is elsewhere.
        auto *widget = static_cast<QWidget *>(watched);
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        const bool travelling = event == FKeyEvent && keyEvent->key() == FKeyCode &&
                                keyEvent->modifiers() == FKeyModifiers &&
                                keyEvent->timestamp() == FKeyTime && FKeyReceiver &&
                                widget == FKeyReceiver->parentWidget();
        const auto remember = [this, keyEvent, widget] {
            FKeyEvent = keyEvent;
            FKeyCode = keyEvent->key();
            FKeyModifiers = keyEvent->modifiers();
            FKeyTime = keyEvent->timestamp();
            FKeyReceiver = widget;
        };
        remember();
        if (!travelling && widget->window() == this) {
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
            // A modal box run by the preview saw keys of its own.
            remember();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMagniForm::Timer1Timer()
{
    // Without the screen there is nothing to read, and nothing is shown;
    // until a streamed screen sends its first picture, the picture and the
    // readout stay as they are.
    if (!FScreenDC || !FScreenDC->HasPicture())
        return;
    QPoint P = FScreenDC->CursorPos();
    const QSize size = Image1->DeviceSize();
    const TCaptureGeometry g = CaptureGeometry(size.width(), size.height(), MagFactor, P);
    const QRect area(g.origin, QSize(g.w, g.h));

    // The open Inspector reads beyond the captured area: the reference
    // pixel, the spacing's lines, a sample reaching past its side.
    const std::vector<QRect> more =
        InspectorOpen() ? FInspector->TickAreas(*FScreenDC, P, RefPoint) : std::vector<QRect>();
    std::vector<QRect> watched;
    if (InspectorOpen()) {
        watched.push_back(area);
        watched.insert(watched.end(), more.begin(), more.end());
        watched.push_back(FInspector->SampleArea(*FScreenDC, P));
    }
    const std::span<const QRect> asked =
        watched.empty() ? std::span<const QRect>(&area, 1) : std::span<const QRect>(watched);

    // The tick's picture, status text and Inspector depend on nothing but
    // the pointer, the screen within what they read and the settings: when
    // none of them changed, the last tick's are still what this one would
    // make, and the screen is not read. Asked every tick, so that what the
    // screen reports is always about the time since the previous tick.
    const bool screenChanged = FScreenDC->AreaChanged(asked);
    const TTickInput input{P, size, MagFactor, CheckBox1->isChecked(), RefPoint};
    if (!screenChanged && FLastTick && *FLastTick == input && Image1->HasPicture() &&
        Image1->Picture().size() == size && StatusText() == FLastStatus) {
        if (Timer1->isActive())
            Pace(TTickPacer::TEvent::Quiet, asked);
        return;
    }
    if (Timer1->isActive())
        Pace(TTickPacer::TEvent::Drew);

    Image1->ClearPicture();
    // The pointer's pixel lies inside the captured area: one read of the
    // screen serves the readout and the picture; the Inspector's reads go
    // along with it.
    platform::ScreenSnapshot snapshot(*FScreenDC, area, more);

    UpdatePixelInfo(P);
    FCaptured = true;
    FCaptureCentre = P;
    FCaptureFactor = MagFactor;
    if (input.smooth)
        SmoothMagnify(g, size);
    else
        FScreenDC->StretchBlt(Image1->CanvasForOverwrite(), area);
    FLastTick = input;
    FLastStatus = StatusText();
    if (InspectorOpen())
        FInspector->TickDrawn(*FScreenDC);
    // Painted in the same pass as the new status text: one trip to the X
    // server for both, as soon as the tick returns to the event loop.
    Image1->update();
}

void TMagniForm::Pace(TTickPacer::TEvent event, std::span<const QRect> areas)
{
    const TTickPacer::TAction action = FPacer.Happened(event);
    // Restarted by a new interval: the next tick comes one interval after
    // this one.
    if (Timer1->interval() != FPacer.Interval())
        Timer1->setInterval(FPacer.Interval());
    switch (action) {
    case TTickPacer::TAction::None:
        break;
    case TTickPacer::TAction::Rest:
        if (!FScreenDC ||
            !FScreenDC->WaitForChange(areas, [this] { Pace(TTickPacer::TEvent::ScreenWoke); })) {
            FPacer.Happened(TTickPacer::TEvent::RestRefused);
            Timer1->setInterval(FPacer.Interval());
        }
        break;
    case TTickPacer::TAction::TickNow:
        if (FScreenDC)
            FScreenDC->CancelWait();
        Timer1Timer();
        break;
    case TTickPacer::TAction::EndWait:
        if (FScreenDC)
            FScreenDC->CancelWait();
        break;
    }
}

void TMagniForm::SmoothMagnify(const TCaptureGeometry &g, const QSize &size)
{
    const int32_t W = size.width(), H = size.height();
    QImage &canvas = Image1->CanvasForOverwrite();

    // At factor 1 the source has the picture's size, and the resampler maps
    // every pixel onto itself (corner-aligned, scale 1: one contributor of
    // weight 1 each), so its result is the captured area as it is: copied
    // straight into the picture, the same bytes without the two passes.
    if (g.w == W && g.h == H && W >= 2 && H >= 2) {
        FScreenDC->StretchBlt(canvas, QRect(g.origin, size));
        return;
    }

    // The resampler reads the area's 32-bit pixels in the snapshot, where
    // the screen's read left them, and writes the picture's pixels directly
    // (it ignores the 4th byte of a read pixel and sets the picture's to
    // 0xFF). An area the snapshot does not hold, one reaching off the
    // screen, is first copied 1:1 into a 32-bit source picture, black off
    // the screen. That picture stays from tick to tick and is made anew
    // only when its size changes: new memory is written through page
    // faults. Nothing is filled in advance: the copy writes every pixel of
    // it, the resampler every pixel of the picture when it accepts the
    // source.
    const QRect area(g.origin, QSize(g.w, g.h));
    platform::PixelView view = FScreenDC->SnapshotView(area);
    if (!view.bits) {
        if (FSmoothSource.size() != area.size())
            FSmoothSource = QImage(area.size(), QImage::Format_RGB32);
        if (!FSmoothSource.isNull())
            FScreenDC->BitBlt(FSmoothSource, g.origin.x(), g.origin.y());
        view = {FSmoothSource.constBits(), FSmoothSource.bytesPerLine(), area};
    }
    // A source the resampler refuses (narrower or lower than 2 pixels)
    // gives a white picture.
    if (!StretchPixels32(view.bits, view.stride, g.w, g.h, canvas.bits(), canvas.bytesPerLine(),
                         canvas.width(), canvas.height()))
        canvas.fill(Qt::white);
}

void TMagniForm::Image1MouseMove(QPointF pos)
{
    const QPointF global = Image1->mapToGlobal(pos);
    const qreal dpr = Image1->devicePixelRatioF();
    UpdatePixelInfo(FScreenDC ? FScreenDC->EventPosition(global, Image1->screen(), dpr)
                              : platform::LogicalToDevice(Image1->screen(), dpr, global));
}

void TMagniForm::UpdatePixelInfo(const QPoint &P)
{
    const uint32_t c = FScreenDC ? FScreenDC->Pixel(P.x(), P.y()) : platform::CLR_INVALID;
    StatusBar1->showMessage(FormatPixelInfo(c, P, RefPoint));
    FReading = TReading{c, P, RefPoint, true};
    if (FScreenDC && InspectorOpen())
        FInspector->Follow(*FScreenDC, P, c, RefPoint);
}

QString TMagniForm::StatusText() const { return StatusBar1->currentMessage(); }

// Taking the reading along: copies, the saved picture, the wheel and the
// nudges. None of them changes the status text or the picture by itself.

void TMagniForm::CopyText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(text, QClipboard::Clipboard);
    // X11 users paste the primary selection with the middle button.
    if (clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

void TMagniForm::CopyColour()
{
    if (!FReading.valid)
        return;
    CopyText(ColourHex(FReading.colour));
    RememberColour(FReading.colour);
}

void TMagniForm::CopyStatusLine()
{
    if (!FReading.valid)
        return;
    CopyText(StatusLineText(StatusText()));
    RememberColour(FReading.colour);
}

void TMagniForm::CopyColourAtPointer()
{
    if (!FScreenDC)
        return;
    // Where the pointer is now, whatever the last tick saw.
    const QPoint P = FScreenDC->FreshCursorPos();
    const uint32_t colour = FScreenDC->Pixel(P.x(), P.y());
    CopyText(ColourHex(colour));
    RememberColour(colour);
}

void TMagniForm::CopyPicture()
{
    if (!Image1->HasPicture())
        return;
    // Device pixels, one picture pixel to one image pixel.
    QImage picture = Image1->Picture();
    picture.setDevicePixelRatio(1.0);
    QGuiApplication::clipboard()->setImage(picture, QClipboard::Clipboard);
}

QString TMagniForm::PictureName() const
{
    return PictureFileName(FCaptured, FCaptureCentre, FCaptureFactor);
}

void TMagniForm::SavePicture()
{
    if (!Image1->HasPicture())
        return;
    // The picture as it is now: ticks go on while the dialog is open.
    QImage picture = Image1->Picture();
    picture.setDevicePixelRatio(1.0);
    const QString name = PictureName();

    QString folder = FSaveFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();

    // The dialog keeps no state between runs: Glimra keeps no settings.
    KeepNoDialogState();
    QFileDialog dialog(this, QStringLiteral("Save picture"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The name's ending chooses the format; a name with none gets ".png".
    dialog.setNameFilters({QStringLiteral("PNG pictures (*.png)"),
                           QStringLiteral("JPEG pictures (*.jpg *.jpeg)"),
                           QStringLiteral("BMP pictures (*.bmp)")});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setDirectory(folder);
    dialog.selectFile(QDir(folder).filePath(name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    FSaveFolder = QFileInfo(path).absolutePath();
    SavePictureAs(picture, path);
}

bool TMagniForm::SavePictureAs(const QImage &picture, const QString &path)
{
    QString error;
    if (SavePictureFile(picture, path, error))
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Glimra"),
                    QStringLiteral("The picture could not be saved as\n%1\n\n%2\n\n"
                                   "The picture is still in the window: save it in another "
                                   "folder.")
                        .arg(QDir::toNativeSeparators(PicturePath(path)), error),
                    QMessageBox::Ok, this);
    box.exec();
    return false;
}

std::unique_ptr<QMenu> TMagniForm::CopyMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    const std::vector<TCopyEntry> entries = CopyEntries(FReading, StatusText());
    for (const TCopyEntry &entry : entries) {
        // A tab puts the key into the menu's shortcut column.
        QString caption = entry.caption;
        if (!entry.keys.isEmpty())
            caption += QLatin1Char('\t') + entry.keys;
        QAction *action = menu->addAction(caption);
        // What the entry shows is what it copies, even if a tick comes
        // while the menu is open.
        const QString text = entry.text;
        connect(action, &QAction::triggered, this, [this, text] { CopyText(text); });
    }
    if (entries.empty())
        menu->addAction(QStringLiteral("Nothing to copy yet"))->setEnabled(false);
    return menu;
}

void TMagniForm::StatusBar1ContextPopup(QPoint pos)
{
    std::unique_ptr<QMenu> menu = CopyMenu();
    menu->addSeparator();
    QAction *inspector = menu->addAction(QStringLiteral("Inspector\tCtrl+I"));
    inspector->setCheckable(true);
    inspector->setChecked(InspectorOpen());
    connect(inspector, &QAction::triggered, this, [this] { ToggleInspector(); });
    menu->exec(StatusBar1->mapToGlobal(pos));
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
    }
    return true;
}

void TMagniForm::Image1MouseWheel(int angleDelta)
{
    const int notches = FWheel.Add(angleDelta);
    if (notches == 0)
        return;
    // The same path as a click on the group: its OnClick sets the factor.
    RadioGroup1->SetItemIndex(
        StepIndex(RadioGroup1->ItemIndex(), notches, int(RadioGroup1->Items().size())));
}

void TMagniForm::Nudge(QPoint direction, int stepSize)
{
    if (!FScreenDC)
        return;
    const QPoint from = FScreenDC->CursorPos();
    const QPoint to = NudgedPosition(from, direction, stepSize, FScreenDC->Geometry());
    if (to != from)
        FScreenDC->SetCursorPos(to);
    // A tick now, not at the next interval; stopped, the picture keeps the
    // last capture and only the readout follows. Both read where the pointer
    // is: a screen that cannot move it leaves it where it was.
    if (Timer1->isActive() && !WakeTick())
        Timer1Timer();
    else
        UpdatePixelInfo(FScreenDC->CursorPos());
}

// The Inspector. Closed, it costs the window nothing: the readout and the
// tick ask only whether it is open.

bool TMagniForm::InspectorOpen() const { return FInspector && FInspector->isVisible(); }

void TMagniForm::ToggleInspector()
{
    if (InspectorOpen()) {
        FInspector->close();
        return;
    }
    if (!FInspector) {
        FInspector = new TInspector(FColourHistory, this);
        FInspector->OnCopy = [this](const QString &text, std::optional<uint32_t> colour) {
            CopyText(text);
            if (colour)
                RememberColour(*colour);
        };
        FInspector->OnOverlayChanged = [this] { Image1->update(); };
    }
    // Beside the window each time it opens, within the screen. Before it
    // was first shown it has neither its size nor a frame yet: it is given
    // the size it opens at.
    const auto place = [this] {
        const QScreen *screen = this->screen();
        FInspector->move(InspectorPlace(frameGeometry(), FInspector->frameGeometry().size(),
                                        screen ? screen->availableGeometry() : QRect()));
    };
    if (!FInspector->testAttribute(Qt::WA_WState_Created))
        FInspector->adjustSize();
    place();
    const QSize placed = FInspector->frameGeometry().size();
    FInspector->show();
    // It shows the last readout at once, not only from the next one on.
    if (FScreenDC && FReading.valid)
        FInspector->Follow(*FScreenDC, FReading.position, FReading.colour, FReading.refPoint);
    // Its rows may have widened it.
    if (FInspector->frameGeometry().size() != placed)
        place();
}

bool TMagniForm::InspectorOwns(const QWindow *window) const
{
    const QWindow *inspector = FInspector ? FInspector->windowHandle() : nullptr;
    // The Inspector and what it opens, such as its file dialog.
    for (const QWindow *w = window; inspector && w; w = w->transientParent())
        if (w == inspector)
            return true;
    return false;
}

void TMagniForm::RememberColour(uint32_t colour)
{
    if (FColourHistory.Add(colour) && FInspector)
        FInspector->ShowHistory();
}

TSpanMarks TMagniForm::InspectorMarks(QSize picture) const
{
    if (!InspectorOpen() || !FCaptured)
        return {};
    const TCaptureGeometry g =
        CaptureGeometry(picture.width(), picture.height(), FCaptureFactor, FCaptureCentre);
    return FInspector->Marks(QRect(g.origin, QSize(g.w, g.h)), picture,
                             Image1->devicePixelRatioF());
}
