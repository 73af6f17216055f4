#include "FakeKeyPlaces.h"

namespace platform {

char FakeKeyPlaces::DigitKeyAt(uint32_t scanCode) const
{
    const auto found = FDigits.find(scanCode);
    return found == FDigits.end() ? 0 : found->second;
}

}  // namespace platform
