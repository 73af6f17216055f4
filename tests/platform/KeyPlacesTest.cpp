// The digit keys of the main keyboard known by their place: X11's key codes
// and the in-memory twin.

#include "KeyPlaces.h"
#include "fake/FakeKeyPlaces.h"
#include "x11/X11Platform.h"

#include <gtest/gtest.h>

namespace {

TEST(X11KeyPlaces, TopRowKeyCodesAreTheDigitKeys)
{
    const auto places = platform::CreateX11KeyPlaces();
    ASSERT_TRUE(places);
    const struct {
        uint32_t scanCode;
        char digit;
    } rows[] = {
        {10, '1'}, {11, '2'}, {14, '5'}, {18, '9'}, {19, '0'}, {9, 0},  // Esc
        {20, 0},                                                        // the key right of 0
        {24, 0},                                                        // Q
        {84, 0},                                                        // keypad 5
        {90, 0},                                                        // keypad 0
        {0, 0},                                                         // no scan code
        {266, 0},                                                       // beyond the key codes
    };
    for (const auto &row : rows)
        EXPECT_EQ(places->DigitKeyAt(row.scanCode), row.digit) << row.scanCode;
}

TEST(FakeKeyPlaces, KnowsOnlyTheKeysATestNames)
{
    platform::FakeKeyPlaces places;
    EXPECT_EQ(places.DigitKeyAt(10), 0);
    places.SetDigitKey(10, '1');
    places.SetDigitKey(57, '7');
    EXPECT_EQ(places.DigitKeyAt(10), '1');
    EXPECT_EQ(places.DigitKeyAt(57), '7');
    EXPECT_EQ(places.DigitKeyAt(11), 0);
}

TEST(KeyPlaces, WithoutX11NoKeyIsKnownByItsPlace)
{
    // No application object: not the xcb platform.
    const auto places = platform::CreateKeyPlaces();
    ASSERT_TRUE(places);
    for (uint32_t scanCode : {0u, 10u, 14u, 19u})
        EXPECT_EQ(places->DigitKeyAt(scanCode), 0) << scanCode;
}

}  // namespace
