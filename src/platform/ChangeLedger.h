#pragma once
// What changed on a screen since it was last asked, as its reports tell it.

#include <QRect>
#include <QRegion>

#include <span>

namespace platform {

// The changes a screen learnt of since the last Take: rectangles, or the
// whole screen (everything counts as changed until the first Take). A screen
// notes what its reports say and the tick asks about its areas.
class ChangeLedger {
public:
    // Notes a changed rectangle. Past MaxRects rectangles the ledger keeps
    // their bounding box: a busy screen must not make the list long.
    void Note(const QRect &rect);
    // Notes that anything may have changed.
    void NoteAll()
    {
        FChanged = QRegion();
        FAll = true;
    }

    // Whether anything within `areas` changed since the last Take; Take
    // then forgets all of it, Peek does not.
    bool Peek(std::span<const QRect> areas) const;
    bool Take(std::span<const QRect> areas);

    static constexpr int MaxRects = 16;

private:
    QRegion FChanged;
    bool FAll = true;
};

}  // namespace platform
