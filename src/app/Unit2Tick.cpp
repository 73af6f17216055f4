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

#include <algorithm>
#include <vector>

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
    // The picture centres on the pointer, or on the keyboard where that is
    // followed; the readout stays with the pointer.
    const QPoint centre = FollowCentre(P, size);
    const TCaptureGeometry g = CaptureGeometry(size.width(), size.height(), MagFactor, centre);
    const QRect area(g.origin, QSize(g.w, g.h));

    // The open Inspector reads beyond the captured area: the reference
    // pixel, the spacing's lines, a sample reaching past its side. Over
    // the program's own windows it keeps its last reading and reads
    // nothing.
    std::optional<TInspectorPlan> plan;
    if (InspectorFollows(P))
        plan = FInspector->Plan(*FScreenDC, area, P, RefPoint);
    std::span<const QRect> asked =
        plan ? std::span<const QRect>(plan->watched) : std::span<const QRect>(&area, 1);
    // The read pixel outside the picture is watched beside it.
    std::vector<QRect> withPointer;
    if (!area.contains(P)) {
        withPointer.assign(asked.begin(), asked.end());
        withPointer.push_back(QRect(P, QSize(1, 1)));
        asked = withPointer;
    }

    // The tick's picture, status text and Inspector depend on nothing but
    // the pointer, the screen within what they read and the settings: when
    // none of them changed, the last tick's are still what this one would
    // make, and the screen is not read. Asked every tick, so that what the
    // screen reports is always about the time since the previous tick.
    const bool screenChanged = FScreenDC->AreaChanged(asked);
    const TTickInput input{P,        size,          MagFactor, CheckBox1->isChecked(),
                           RefPoint, FView.colours, centre};
    if (!screenChanged && FLastTick && *FLastTick == input && Image1->HasPicture() &&
        Image1->Picture().size() == size && StatusText() == FLastStatus) {
        if (Timer1->isActive())
            Pace(TTickPacer::TEvent::Quiet, asked);
        return;
    }
    if (Timer1->isActive())
        Pace(TTickPacer::TEvent::Drew);

    Image1->ClearPicture();
    // The pointer's pixel lies inside the captured area (unless the keyboard
    // is followed): one read of the screen serves the readout and the
    // picture; the Inspector's reads go along with it.
    platform::ScreenSnapshot snapshot(
        *FScreenDC, area, plan ? std::span<const QRect>(plan->along) : std::span<const QRect>());

    const uint32_t c = ShowPixelInfo(P);
    FCaptured = true;
    FCaptureCentre = centre;
    FCaptureFactor = MagFactor;
    FCaptureSmooth = input.smooth;
    FCaptureColours = input.colours;
    DrawPicture(g, input.smooth);
    FLastTick = input;
    FLastStatus = StatusText();
    // The Inspector's reads beyond the snapshot come after the picture,
    // so that they do not cost the picture a second read.
    if (plan)
        FInspector->Follow(*FScreenDC, *plan, c);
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

void TMagniForm::DrawPicture(const TCaptureGeometry &g, bool smooth)
{
    const QRect area(g.origin, QSize(g.w, g.h));
    QImage &canvas = Image1->CanvasForOverwrite();
    // The colours change the area before it is enlarged: their cost grows
    // with the area, not with the picture.
    if (FView.colours.Active()) {
        const platform::PixelView seen = FColourStage.Seen(*FScreenDC, area, FView.colours);
        if (!seen.bits)
            canvas.fill(Qt::black);
        else if (smooth)
            TSmoothPath::Resample(seen, g, canvas);
        else
            platform::StretchFromView(seen, area, canvas);
        return;
    }
    if (smooth)
        FSmooth.Magnify(*FScreenDC, g, canvas);
    else
        FScreenDC->StretchBlt(canvas, area);
}

void TMagniForm::AddViewMarks(TImage::TMarks &marks, QSize picture) const
{
    if (FView.marks == view::TViewOptions() || !FCaptured || !FReading.valid)
        return;
    const TCaptureGeometry g =
        CaptureGeometry(picture.width(), picture.height(), FCaptureFactor, FCaptureCentre);
    view::TViewMarks add = view::ViewMarks(FView.marks, QRect(g.origin, QSize(g.w, g.h)), picture,
                                           FCaptureFactor, FCaptureSmooth, FReading.position);
    marks.grid = std::move(add.grid);
    marks.shade.insert(marks.shade.end(), add.shade.begin(), add.shade.end());
    marks.lines.insert(marks.lines.end(), add.lines.begin(), add.lines.end());
}

void TMagniForm::Image1MouseMove(QPointF pos)
{
    // While tracking, the pointer hook has read this move already, from the
    // window's copy of the same event.
    if (HookInstalled())
        return;
    const QPointF global = Image1->mapToGlobal(pos);
    const qreal dpr = Image1->devicePixelRatioF();
    UpdatePixelInfo(FScreenDC ? FScreenDC->EventPosition(global, Image1->screen(), dpr)
                              : platform::LogicalToDevice(Image1->screen(), dpr, global));
}

void TMagniForm::UpdatePixelInfo(const QPoint &P)
{
    const uint32_t c = ShowPixelInfo(P);
    if (Timer1->isActive())
        PointerMoved(P);
    // While tracking a tick follows, which reads for the Inspector what
    // needs the screen; stopped, nothing follows.
    if (FScreenDC && InspectorFollows(P))
        FInspector->Follow(*FScreenDC, P, c, RefPoint,
                           Timer1->isActive() ? TInspector::TReadout::Move
                                              : TInspector::TReadout::Alone);
}

uint32_t TMagniForm::ShowPixelInfo(const QPoint &P)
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
    const bool moved = FReading.position != P || !FReading.valid;
    FReading = TReading{c, P, RefPoint, true};
    // The read pixel's marks follow it between ticks.
    if (moved &&
        ((FView.marks.mark && FCaptureFactor >= view::MarkFactor) || FView.marks.crosshair))
        Image1->update();
    return c;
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
    // Either way the screen is read once, as a tick reads it.
    if (Timer1->isActive())
        TickNow();
    else
        UpdatePixelInfo(FScreenDC->CursorPos());
}

QPoint TMagniForm::FollowCentre(QPoint P, QSize picture)
{
    if (FView.follow == TFollow::Pointer)
        return P;
    const int64_t now = NowUs() / 1000;
    if (FLastPointer != P) {
        // The first tick counts as a move: the keyboard takes over once the
        // pointer has rested from the start.
        FFollowRule.PointerMoved(now);
        FLastPointer = P;
    }
    const TFollowChoice choice = FFollowRule.Choose(now);
    if (choice.askAgainAt) {
        const int64_t wait = std::max<int64_t>(0, *choice.askAgainAt - now);
        FFollowTimer->start(int(std::min<int64_t>(wait, TFollowRule::RestMs)));
    }
    const std::optional<QRect> box = FKeyboard.Box();
    if (choice.source != TSource::Keyboard || !box)
        return P;
    const TCaptureGeometry g = CaptureGeometry(picture.width(), picture.height(), MagFactor, P);
    return FollowPoint(*box, QSize(g.w, g.h), FScreenDC->Geometry());
}

void TMagniForm::KeyboardMoved(const platform::TFocusMove &move)
{
    if (move.kind == platform::TFocusMove::Kind::Caret)
        FKeyboard.Caret(move.box);
    else
        FKeyboard.Focus(move.box);
    FFollowRule.KeyboardMoved(NowUs() / 1000);
    if (!Timer1->isActive())
        return;
    // Drawn at once with every move, else at the next tick; a resting
    // window wakes for it.
    if (FView.everyMove)
        DrawMove();
    else
        WakeTick();
}

void TMagniForm::PointerMoved(QPoint P)
{
    if (FView.follow != TFollow::Pointer) {
        // A pointer move takes the picture back at once.
        if (FLastPointer != P) {
            FFollowRule.PointerMoved(NowUs() / 1000);
            FLastPointer = P;
        }
    }
    if (FView.everyMove)
        DrawMove();
}

void TMagniForm::DrawMove()
{
    const int64_t now = NowUs();
    const TFramePacer::TDraw draw = FFramePacer.Moved(now);
    switch (draw.kind) {
    case TFramePacer::TDraw::Kind::Nothing:
        break;
    case TFramePacer::TDraw::Kind::Now:
        TickNow();
        break;
    case TFramePacer::TDraw::Kind::At:
        FFrameTimer->start(int(std::max<int64_t>(0, (draw.at - now + 999) / 1000)));
        break;
    }
}

void TMagniForm::TickNow()
{
    // A resting window's tick runs through the pacer, which then knows of it.
    if (!WakeTick())
        Timer1Timer();
}
