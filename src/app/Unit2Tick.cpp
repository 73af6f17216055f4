// The magnifier window's tick: what it reads and draws, how often, and what
// follows the pointer between ticks (the readout, the wheel, the nudges).

#include "Unit2.h"

#include "Capture.h"
#include "Controls.h"
#include "Inspector.h"
#include "MouseHook.h"
#include "ScreenDC.h"

#include <QCheckBox>
#include <QStatusBar>

void TMagniForm::Timer1Timer()
{
    // Without the screen there is nothing to read, and nothing is shown;
    // until a streamed screen sends its first picture, the picture and the
    // readout stay as they are.
    if (!FScreenDC || !FScreenDC->HasPicture())
        return;
    if (FPictureWait.isActive() || NoticeText() == WaitingForPictureNotice())
        PictureArrived();
    // A desktop that says its shared screen shows no pointer (on a monitor
    // it does not share, or hidden): the readout keeps its last reading, the
    // notice says why, until the pointer is back.
    if (!FScreenDC->PointerShown()) {
        if (!NoticeText().startsWith(PointerOutsideNotice()))
            ShowNotice(PointerOutsideNotice());
        return;
    }
    if (NoticeText().startsWith(PointerOutsideNotice()))
        ShowNotice({});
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
        FSmooth.Magnify(*FScreenDC, g, Image1->CanvasForOverwrite());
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
    const QString text = FormatPixelInfo(c, P, RefPoint);
    // At the window's default size a long line is cut: its tooltip and its
    // accessible name give it whole. Set only when the text changes, as a
    // resting pointer's readouts do not.
    if (text != StatusBar1->currentMessage()) {
        StatusBar1->showMessage(text);
        const QString whole = StatusLineText(text);
        StatusBar1->setToolTip(whole);
        StatusBar1->setAccessibleName(whole);
    }
    FReading = TReading{c, P, RefPoint, true};
    if (FScreenDC && InspectorOpen())
        FInspector->Follow(*FScreenDC, P, c, RefPoint);
}

QString TMagniForm::StatusText() const { return StatusBar1->currentMessage(); }

bool TMagniForm::WakeTick()
{
    if (!Timer1->isActive() || !FPacer.Resting())
        return false;
    Pace(TTickPacer::TEvent::Control);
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
    // A resting window's tick runs through the pacer, which then knows of
    // it; either way the screen is read once, as a tick reads it.
    if (Timer1->isActive()) {
        if (!WakeTick())
            Timer1Timer();
    } else {
        UpdatePixelInfo(FScreenDC->CursorPos());
    }
}
