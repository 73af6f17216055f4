#pragma once
// The About window's arithmetic, apart from any widget: the key codes it
// reacts to, the hidden-sequence matcher, the title fitting, the credits
// scroller and the name box's hit test. Needs Qt Core only.

#include <QByteArray>
#include <QStringList>
#include <Qt>

#include <array>
#include <cstdint>
#include <functional>

#include "TRect.h"

// Virtual-key codes the window reacts to. The digits of the main keyboard
// have the codes of the characters "0" to "9" (48 to 57); the digits of the
// numeric keypad have 96 to 105 and never match a digit character.
constexpr uint16_t VK_SHIFT = 16;
constexpr uint16_t VK_CONTROL = 17;
constexpr uint16_t VK_MENU = 18;
constexpr uint16_t VK_ESCAPE = 27;
constexpr uint16_t VK_NUMPAD0 = 96;
constexpr uint16_t VK_F1 = 112;
constexpr uint16_t VK_F3 = 114;

// The virtual-key code of a Qt key: letters and main-keyboard digits as their
// upper-case characters, keypad digits (Qt::KeypadModifier) as VK_NUMPAD0 + d,
// F1 to F24 from 112, Esc, Ctrl, Shift, Alt; 0 for anything else.
// PlaceDigit is the digit ('0' to '9') of the main keyboard's key that was
// pressed, known by the key's place whatever the layout or Shift make it type
// (platform::KeyPlaces), or 0 when the platform cannot tell; it wins over
// QtKey unless the key is on the keypad.
uint16_t VirtualKeyOf(int QtKey, Qt::KeyboardModifiers Modifiers, char PlaceDigit = 0);

// One step of the hidden-sequence matcher. Code is the trigger code (EggCode),
// Pos the position, counted from 1, of the key expected next (1 to
// Code.size()), Key the virtual-key code pressed with Ctrl held.
struct TEggStep {
    int32_t NextPos = 1;     // the position expected after this key
    bool Completed = false;  // the key completed the sequence
};
// An empty Code never matches (NextPos 1); a Pos outside 1..Code.size() is
// treated as 1.
TEggStep FeedEggKey(const QByteArray &Code, int32_t Pos, uint16_t Key);

// The title fitting: starting at 25 points, lowers the size by one point and
// measures the title (WidthAt(size) in pixels) until the width is at most
// MaxWidth. The largest size returned is thus 24, and it is always the size
// measured last. The loop stops at MinTitleSize even when the title is still
// too wide there.
constexpr int MinTitleSize = 1;
int FitTitleSize(const std::function<int(int)> &WidthAt, int MaxWidth);

// The credits scroller. Every tick moves the position (CreditsScrollPos) and
// then copies two blocks of CreditsBandHeight rows of the credits picture
// into the band, so that band row r shows credits row (Height - Pos + r) mod
// Height: the first copy fills the rows above Pos, the second starts the
// credits over at row Pos (and runs on below the band).
constexpr int32_t CreditsBandHeight = 120;

// The position after one tick: Pos - 1 while Pos > 0, else Height.
int32_t NextCreditsScrollPos(int32_t Pos, int32_t Height);

// One block copy of a tick: credits rows from SourceY on, to band row BandY
// on. Only the rows that lie inside the credits picture are copied.
struct TCreditsCopy {
    int32_t SourceY = 0;
    int32_t BandY = 0;
    friend bool operator==(const TCreditsCopy &, const TCreditsCopy &) = default;
};

// The two copies of a tick at position Pos (after NextCreditsScrollPos), in
// the order they are made: (Height - Pos, 0), then (0, Pos).
std::array<TCreditsCopy, 2> CreditsCopies(int32_t Pos, int32_t Height);

// True when Left <= X < Right and Top <= Y < Bottom.
bool PtInRect(const TRect &Rect, int32_t X, int32_t Y);

// The credits role names, in the order of ListBox1's items.
const QStringList &CreditsRoleNames();
