// The in-memory focus watch the tests move by hand.

#include "FakeFocusWatch.h"

#include "a11y/AtspiFocusWatch.h"

namespace platform {

bool FakeFocusWatch::Available(QString *why) const
{
    if (why)
        *why = FWhy;
    return FWhy.isEmpty();
}

void FakeFocusWatch::Start()
{
    if (FStarted || !FWhy.isEmpty())
        return;
    FStarted = true;
    ++FStarts;
    FLast.reset();
    if (!FEnabled) {
        FEnabled = true;
        FSwitchedOn = true;
        if (OnNotice)
            OnNotice(AccessibilitySwitchedOnText());
    }
}

void FakeFocusWatch::Stop()
{
    FStarted = false;
    if (FSwitchedOn) {
        FSwitchedOn = false;
        FEnabled = false;
    }
}

bool FakeFocusWatch::Move(TFocusMove::Kind kind, const QRect &box)
{
    const TFocusMove move{kind, box};
    if (!FStarted || box.isEmpty() || (FLast && *FLast == move))
        return false;
    FLast = move;
    if (OnMoved)
        OnMoved(move);
    return true;
}

}  // namespace platform
