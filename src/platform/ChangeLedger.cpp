// What changed on a screen since it was last asked.

#include "ChangeLedger.h"

#include <algorithm>

namespace platform {

void ChangeLedger::Note(const QRect &rect)
{
    if (FAll || rect.isEmpty())
        return;
    FChanged += rect;
    if (FChanged.rectCount() > MaxRects)
        FChanged = FChanged.boundingRect();
}

bool ChangeLedger::Peek(std::span<const QRect> areas) const
{
    return FAll || std::any_of(areas.begin(), areas.end(),
                               [this](const QRect &r) { return FChanged.intersects(r); });
}

bool ChangeLedger::Take(std::span<const QRect> areas)
{
    const bool changed = Peek(areas);
    FChanged = QRegion();
    FAll = false;
    return changed;
}

}  // namespace platform
