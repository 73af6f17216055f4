/*
 * Picks the key lookup by Qt platform.
 */
#include "KeyPlaces.h"
#include "fake/FakeKeyPlaces.h"
#include "x11/X11Platform.h"

#include <QGuiApplication>

namespace platform {

std::unique_ptr<KeyPlaces> CreateKeyPlaces()
{
    // The name is empty before QGuiApplication exists, so calling earlier gives the fake.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return CreateX11KeyPlaces();
    return std::make_unique<FakeKeyPlaces>();
}

}  // namespace platform
