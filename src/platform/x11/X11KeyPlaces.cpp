/*
 * Turns a key code into its top-row digit by arithmetic alone, with 0 for other keys.
 */
#include "KeyPlaces.h"
#include "X11Platform.h"

namespace platform {

namespace {

class X11KeyPlaces final : public KeyPlaces {
public:
    char DigitKeyAt(uint32_t scanCode) const override
    {
        constexpr uint32_t firstDigitKey = 10, lastDigitKey = 19;  // keys 1 ... 9, 0
        if (scanCode < firstDigitKey || scanCode > lastDigitKey)
            return 0;
        // Code 10 gives 1 % 10, '1'; code 19 gives 10 % 10, '0'.
        return char('0' + (scanCode - firstDigitKey + 1) % 10);
    }
};

}  // namespace

std::unique_ptr<KeyPlaces> CreateX11KeyPlaces() { return std::make_unique<X11KeyPlaces>(); }

}  // namespace platform
