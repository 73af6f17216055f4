#pragma once
// Key places in memory.

#include "KeyPlaces.h"

#include <cstdint>
#include <map>

namespace platform {

// Key places in memory, for tests and for platforms that give no scan
// codes: no key is known by its place until a test names it.
class FakeKeyPlaces final : public KeyPlaces {
public:
    char DigitKeyAt(uint32_t scanCode) const override;
    void SetDigitKey(uint32_t scanCode, char digit) { FDigits[scanCode] = digit; }

private:
    std::map<uint32_t, char> FDigits;
};

}  // namespace platform
