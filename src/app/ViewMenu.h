#pragma once
// The picture's view as the user chose it (the grid, the read pixel's marks,
// the colours) and the View menu that chooses it.

#include "ColourView.h"
#include "ViewMarks.h"

#include <functional>

class QMenu;

struct TPictureView {
    view::TViewOptions marks;
    view::TColourView colours;
    bool operator==(const TPictureView &) const = default;
};

// Severities the anomalous views offer, in percent.
inline constexpr int SeverityMin = 10, SeverityMax = 90, SeverityStep = 10;

// The tooltip of the grid's entry where the picture has no blocks.
QString GridUnavailableText();

// Fills `menu` with the entries that choose `state`: "Grid", "Mark the
// pixel", "Crosshair", "Colours:" and "Severity:" (the last enabled for the
// anomalous views only). The grid's entry is greyed with Smooth. A choice
// calls `changed` with the state it makes.
void FillViewMenu(QMenu *menu, const TPictureView &state, bool smooth,
                  std::function<void(const TPictureView &)> changed);
