#pragma once
// The focus watch in memory, for window tests.

#include "FocusWatch.h"

#include <optional>

namespace platform {

// A focus watch without a desktop: Move() stands for a focus or caret move
// in another program. Moves reach OnMoved only while started, with the rules
// of the real watch (no empty box, no repeat of the same move).
class FakeFocusWatch final : public FocusWatch {
public:
    bool Available(QString *why = nullptr) const override;
    void Start() override;
    void Stop() override;
    bool Started() const override { return FStarted; }

    // A desktop where following the keyboard is not possible, and why.
    void SetUnavailable(const QString &why) { FWhy = why; }
    // A desktop whose accessibility is off: Start switches it on and says so.
    void SetAccessibilityOff() { FEnabled = false; }
    bool AccessibilityOn() const { return FEnabled; }
    // How often Start has been called while stopped.
    int Starts() const { return FStarts; }

    // The focus or the caret moves to `box` (screen device pixels). False
    // when nothing was reported: not started, an empty box or no move.
    bool Move(TFocusMove::Kind kind, const QRect &box);

private:
    QString FWhy;
    bool FStarted = false;
    bool FEnabled = true;
    bool FSwitchedOn = false;
    int FStarts = 0;
    std::optional<TFocusMove> FLast;
};

}  // namespace platform
