#include "TickPacer.h"

TTickPacer::TAction TTickPacer::Happened(TEvent event)
{
    switch (event) {
    case TEvent::Drew:
        FQuietTicks = 0;
        if (!FResting)
            return TAction::None;
        // A resting tick found the pointer elsewhere: awake again, and the
        // screen's wait has nothing more to tell.
        FResting = false;
        return TAction::EndWait;
    case TEvent::Quiet:
        if (FResting || ++FQuietTicks < QuietTicksBeforeRest)
            return TAction::None;
        FResting = true;
        return TAction::Rest;
    case TEvent::RestRefused:
        // Every quiet tick asks again: a screen may refuse while it still has
        // news to tell.
        FResting = false;
        return TAction::None;
    case TEvent::ScreenWoke:
    case TEvent::HotKey:
    case TEvent::Control:
        if (!FResting)
            return TAction::None;
        FResting = false;
        // A tick that then finds nothing new rests again at once.
        FQuietTicks = QuietTicksBeforeRest - 1;
        return TAction::TickNow;
    case TEvent::Started:
    case TEvent::Stopped: {
        const bool wasResting = FResting;
        FResting = false;
        FQuietTicks = 0;
        return wasResting ? TAction::EndWait : TAction::None;
    }
    }
    return TAction::None;
}
