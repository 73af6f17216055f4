#include "KeyPlaces.h"
#include "x11/X11Platform.h"

#include <QGuiApplication>

namespace platform {

char FakeKeyPlaces::DigitKeyAt(uint32_t scanCode) const
{
    const auto found = FDigits.find(scanCode);
    return found == FDigits.end() ? 0 : found->second;
}

std::unique_ptr<KeyPlaces> CreateKeyPlaces()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return CreateX11KeyPlaces();
    return std::make_unique<FakeKeyPlaces>();
}

}  // namespace platform
