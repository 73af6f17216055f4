#pragma once
// What the picture follows: the pointer, the keyboard (the focused control
// and the text caret), or whichever of them moved last; and how often a move
// is drawn when every move is. Pure rules: no window, timer or screen.

#include "PictureView.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Where the keyboard is, from the watch's moves: the caret while it moves
// in the focused control, else the focused control.
class TKeyboardPlace {
public:
    // The focus moved to a control with box `box`. A caret inside that box
    // stays the place (the control that has it was focused again, or its
    // focus came after its caret); any other caret is forgotten.
    void Focus(const QRect &box);
    // The caret moved: `box` is the character box after it.
    void Caret(const QRect &box);
    // The box the picture centres on; none before the first move.
    std::optional<QRect> Box() const;

private:
    std::optional<QRect> FFocus;
    std::optional<QRect> FCaret;
};

// Which of the pointer and the keyboard the picture follows now.
enum class TSource { Pointer, Keyboard };

// With TFollow::Both a pointer move takes the picture back at once, and a
// keyboard move takes it once the pointer has rested for RestMs after its
// last move (at once if it had already).
struct TFollowChoice {
    TSource source = TSource::Pointer;
    // When to ask again (ms on the same clock), if the answer changes by
    // itself then: a keyboard move waiting for the pointer to rest.
    std::optional<int64_t> askAgainAt;
    bool operator==(const TFollowChoice &) const = default;
};

class TFollowRule {
public:
    static constexpr int64_t RestMs = 1000;  // the pointer's rest before the keyboard takes over

    explicit TFollowRule(TFollow follow = TFollow::Pointer) : FFollow(follow) {}
    void SetFollow(TFollow follow) { FFollow = follow; }
    TFollow Follow() const { return FFollow; }

    // Moves, at ms `now` on a steady clock.
    void PointerMoved(int64_t now) { FPointerAt = now; }
    void KeyboardMoved(int64_t now) { FKeyboardAt = now; }

    // Which source the picture follows at `now`. Keyboard only once a
    // keyboard move has been seen: until then the pointer.
    TFollowChoice Choose(int64_t now) const;

private:
    TFollow FFollow;
    std::optional<int64_t> FPointerAt;
    std::optional<int64_t> FKeyboardAt;
};

// The point the picture centres on for the keyboard's box `box`, with a
// capture area of `area` (the screen pixels the picture shows) on a screen
// `screen`: the box's centre, or where the box is larger than the area, the
// centre of the part of it that fits at its left or top (where a control's
// text begins); then clamped into the screen, as the pointer is.
QPoint FollowPoint(const QRect &box, const QSize &area, const QRect &screen);

// When "Follow every move" draws: a move draws the picture at once, at most
// once per frame of the monitor; a move within a frame of the last draw is
// drawn when that frame ends; at rest nothing is drawn.
class TFramePacer {
public:
    static constexpr double DefaultRefreshHz = 60;  // where the monitor's rate is unknown

    // `refreshHz` <= 0 (or not a number) is unknown.
    explicit TFramePacer(double refreshHz = DefaultRefreshHz);
    void SetRefreshRate(double refreshHz);
    // The frame's length in microseconds.
    int64_t FrameUs() const { return FFrameUs; }

    struct TDraw {
        enum class Kind { Nothing, Now, At } kind = Kind::Nothing;
        int64_t at = 0;  // µs, for At: when to draw (a timer's due time)
        bool operator==(const TDraw &) const = default;
    };
    // A move at `now` (µs, steady clock): what to do about it. Now means the
    // caller draws now (the pacer counts it drawn); At means a draw is due
    // then (nothing more is asked for moves until it is done); Nothing means
    // a draw is already due.
    TDraw Moved(int64_t now);
    // The due draw is being made at `now`.
    void Drawn(int64_t now);
    bool Due() const { return FDue.has_value(); }

private:
    int64_t FFrameUs;
    std::optional<int64_t> FLastDraw;
    std::optional<int64_t> FDue;
};
