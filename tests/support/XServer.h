#pragma once
// A private X server (Xvfb) for end-to-end tests, and the few X requests the
// tests make of it from a connection of their own.

#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace testsupport {

class XvfbServer {
public:
    // Starts Xvfb on a free display (chosen by the server itself) with one
    // screen of width × height × 24 and points DISPLAY at it. Running() tells
    // whether it came up.
    XvfbServer(int width, int height);
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    bool Running() const { return FPid > 0 && !FDisplay.empty(); }
    const std::string &Display() const { return FDisplay; }

private:
    int FPid = -1;
    std::string FDisplay;
};

// A connection of the test's own, standing for the user and other programs.
class XClient {
public:
    XClient();
    ~XClient();
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    bool Connected() const;
    xcb_connection_t *Connection() const { return FConn; }
    uint32_t Root() const { return FRoot; }

    // Makes the pattern the root window's background.
    bool ShowPattern();
    // Moves the pointer through XTest, as the user's mouse does.
    void MovePointer(int x, int y);
    // Presses and releases a key or a button through XTest.
    void Key(uint8_t keycode, bool press);
    void Button(uint8_t button, bool press);
    uint8_t Keycode(uint32_t keysym);
    // Waits until the server has handled every request sent so far.
    void Sync();

private:
    xcb_connection_t *FConn = nullptr;
    uint32_t FRoot = 0;
    int FWidth = 0, FHeight = 0, FDepth = 0;
};

}  // namespace testsupport
