#pragma once
// System-wide hot keys: a key that reaches this program whichever window has
// the keyboard focus, for as long as it is registered.

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace platform {

// Key symbols of the keys the program registers (X11 keysym values).
inline constexpr uint32_t KeyEscape = 0xFF1B;
inline constexpr uint32_t KeyF10 = 0xFFC7;
inline constexpr uint32_t KeyF11 = 0xFFC8;
inline constexpr uint32_t KeyEqual = 0x003D;
inline constexpr uint32_t KeyMinus = 0x002D;

// Modifier keys held with a hot key, as bit flags. The lock keys (NumLock,
// CapsLock, ScrollLock) are never part of a combination.
enum KeyModifier : uint32_t {
    NoModifier = 0,
    ShiftModifier = 1u << 0,
    ControlModifier = 1u << 1,
    AltModifier = 1u << 2,
    SuperModifier = 1u << 3,
};

// A key and the modifiers held with it.
struct KeyCombination {
    uint32_t keysym = 0;
    uint32_t modifiers = NoModifier;
    bool operator==(const KeyCombination &) const = default;
};

class HotKeys {
public:
    virtual ~HotKeys() = default;

    // Registers `keysym`, pressed with exactly the KeyModifier flags in
    // `modifiers` held (lock keys such as NumLock and CapsLock do not count),
    // under `id`. False when the key or a modifier is unknown, the id is
    // taken, or another program holds the combination; nothing is
    // registered then.
    virtual bool Register(int id, uint32_t keysym, uint32_t modifiers) = 0;
    // Releases the key registered under `id`; an unknown id is ignored.
    virtual void Unregister(int id) = 0;
    virtual bool IsRegistered(int id) const = 0;

    // Why the last Register call failed: another program holds the
    // combination (it may be free later), or anything else (an unknown key
    // or modifier, a taken id, a desktop that cannot tell). None after a
    // Register that succeeded.
    enum class Failure { None, HeldByAnother, Other };
    Failure LastFailure() const { return FLastFailure; }

    // Called with the id when a registered key is pressed, and again for
    // each auto-repeated press while it is held and still registered.
    std::function<void(int id)> OnHotKey;
    // Called on the GUI thread with one line for the user about a limit of
    // this desktop (for instance that the keys work only while this program
    // has the focus); said once a run.
    std::function<void(const QString &)> OnNotice;

protected:
    // Set by each Register of an implementation.
    Failure FLastFailure = Failure::None;
};

// The text of that notice, the same on every desktop that has the limit.
QString FocusOnlyNotice();

}  // namespace platform
