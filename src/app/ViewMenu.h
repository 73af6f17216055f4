#pragma once
// The View menu: the entries that choose the picture's view.

#include "PictureView.h"

#include <QString>

#include <functional>

class QMenu;

// Fills `menu` with the entries that choose `state`: "Grid", "Mark the
// pixel", "Crosshair", "Colours:" and "Severity:" (the last enabled for the
// anomalous views only), "Follow:" and "Follow every move". The grid's entry
// is greyed with Smooth; with `followUnavailable` set, the entries of
// "Follow:" other than "Pointer" are greyed with it as their tooltip. A
// choice calls `changed` with the state it makes.
void FillViewMenu(QMenu *menu, const TPictureView &state, bool smooth,
                  std::function<void(const TPictureView &)> changed,
                  const QString &followUnavailable = {});
