#pragma once
// Where a key lies on the keyboard, whatever character the layout or Shift
// make it type: the digit keys of the main keyboard's top row.

#include <cstdint>
#include <map>
#include <memory>

namespace platform {

class KeyPlaces {
public:
    virtual ~KeyPlaces() = default;

    // The digit ('0' to '9') of the main keyboard's top-row key that has the
    // native scan code `scanCode` (QKeyEvent::nativeScanCode), or 0 when that
    // key is no such digit key or the platform cannot tell. The keypad's
    // digits are never top-row digits.
    virtual char DigitKeyAt(uint32_t scanCode) const = 0;
};

// The key places of the platform Qt runs on: X11's on the xcb platform, an
// empty FakeKeyPlaces elsewhere.
std::unique_ptr<KeyPlaces> CreateKeyPlaces();

}  // namespace platform
