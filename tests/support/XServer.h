#pragma once
// A private X server (Xvfb) for end-to-end tests, and the few X requests the
// tests make of it from a connection of their own.

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace testsupport {

// How a test server differs from a plain local one.
struct XvfbOptions {
    // Passed to Xvfb as they stand, for instance {"-extension", "MIT-SHM"}
    // for a server without shared memory.
    std::vector<std::string> args;
    // The server runs in an IPC namespace of its own, as a server on another
    // host is: it cannot attach this process's shared memory segments.
    bool privateIpc = false;
};

// Whether this process may start a server in an IPC namespace of its own.
bool CanUsePrivateIpc();

class XvfbServer {
public:
    // Starts Xvfb on a free display (chosen by the server itself) with one
    // screen of width × height × 24 and points DISPLAY at it. Running() tells
    // whether it came up.
    XvfbServer(int width, int height, const XvfbOptions &options = {});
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
    // Warps the pointer, as automation and remote-control programs do: no
    // pointing device moves.
    void WarpPointer(int x, int y);
    // Presses and releases a key or a button through XTest.
    void Key(uint8_t keycode, bool press);
    void Button(uint8_t button, bool press);
    uint8_t Keycode(uint32_t keysym);
    // The key map entry of one key code (as many keysyms as the server keeps
    // a code), and a change of it, as xmodmap makes one.
    std::vector<uint32_t> Keysyms(uint8_t keycode);
    void SetKeysyms(uint8_t keycode, std::vector<uint32_t> keysyms);
    // A key code that gives no keysym at all; 0 when there is none.
    uint8_t UnusedKeycode();
    // Waits until the server has handled every request sent so far.
    void Sync();

    // Creates a small window of this client at (x, y), maps it and gives it
    // the keyboard focus, as another application in front would have it.
    void CreateFocusWindow(int x, int y);
    // The keycodes of the key presses this client's window received, waiting
    // up to `waitMs` for at least `count` of them.
    std::vector<uint8_t> KeyPresses(size_t count, int waitMs);
    // Grabs a key without modifiers on the root window, as a program with its
    // own global hot key does. False when the grab was refused.
    bool GrabKey(uint8_t keycode);

    // The pointer position on the root window, as this client sees it.
    bool PointerPosition(int &x, int &y);

    // Takes ownership of the selection `name` ("CLIPBOARD", "PRIMARY") with
    // the server's current time, as a program does when the user copies in
    // it. False when the server did not make this client the owner.
    bool OwnSelection(const char *name);
    // Whether this client owns the selection `name` now.
    bool SelectionOwned(const char *name);
    // Asks the owner of selection `name` for its text (UTF8_STRING); the
    // answer comes as an event, which SelectionText polls for.
    void RequestSelection(const char *name);
    // True once the answer to the last request has come: `text` holds the
    // selection's text, empty when the owner refused or there was none.
    // Key presses that arrive meanwhile are kept for KeyPresses.
    bool SelectionText(std::string &text);

private:
    uint32_t Atom(const char *name);
    void EnsureWindow();

    xcb_connection_t *FConn = nullptr;
    uint32_t FRoot = 0;
    int FWidth = 0, FHeight = 0, FDepth = 0;
    uint32_t FWindow = 0;
    std::vector<uint8_t> FPendingKeys;  // presses seen while polling for others
};

}  // namespace testsupport
