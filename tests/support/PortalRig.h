#pragma once
// A private desktop-portal stack for the Wayland tests: a D-Bus session bus
// without service activation, the permission store, PipeWire, WirePlumber,
// our fake portal backend (glimra-fake-portal) and the real portal frontend,
// all in a temp folder of their own and gone when the rig is destroyed.
// A client (Glimra, or a test acting as one) talks to the frontend on the
// rig's bus; the test plays the user and the desktop through the backend's
// control interface org.quon.GlimraTest, wrapped here.
//
// Needs a Qt application object in the process (the control calls use
// Qt D-Bus). Every start-up step and every call has a deadline: a piece that
// does not come up makes Running() false and Error() say which and why.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class QVariant;

namespace testsupport {

struct PortalRigOptions {
    // Whether the backend is listed for the global-shortcuts portal too (as
    // on KDE); without it the frontend offers no such portal (as on GNOME 43).
    bool globalShortcuts = true;
    // Whether the backend offers cursor metadata (cursor mode 4) from the
    // start. The frontend reads the cursor modes only when it starts, so a
    // later SetCursorMetadata(false) changes the streams but not what the
    // frontend tells clients.
    bool cursorMetadata = true;
    // Whether the real portal frontend runs; without it the name
    // org.freedesktop.portal.Desktop is free for a test's own stand-in.
    bool frontend = true;
};

class PortalRig {
public:
    explicit PortalRig(PortalRigOptions options = {});
    ~PortalRig();
    PortalRig(const PortalRig &) = delete;
    PortalRig &operator=(const PortalRig &) = delete;

    // All pieces came up and are still running.
    bool Running() const;
    // Why not, when not running; with the end of the failing piece's log.
    std::string Error() const;
    // Seconds from the constructor's start until the frontend was ready.
    double StartSeconds() const { return FStartSeconds; }
    const std::string &BusAddress() const { return FBusAddress; }

    // Environment for a client process: DBUS_SESSION_BUS_ADDRESS,
    // XDG_RUNTIME_DIR, XDG_CURRENT_DESKTOP=glimratest, XDG_SESSION_TYPE=wayland,
    // XDG_STATE_HOME (a folder that lives as long as the rig, so a second
    // client start sees what the first one saved). Only variables to set:
    // the caller removes WAYLAND_DISPLAY and adds DISPLAY.
    std::vector<std::pair<std::string, std::string>> ClientEnvironment() const;

    // The control interface; false (or empty) on a D-Bus error.
    bool SetMonitors(const std::vector<std::array<int, 4>> &monitors);
    bool SetFormat(const std::string &format);
    bool SetStridePadding(unsigned bytes);
    bool SetCursorMetadata(bool on);
    bool SetSendFrames(bool on);
    // Whether frames list their changed rectangles (SPA_META_VideoDamage);
    // for streams started afterwards.
    bool SetDamage(bool on);
    // Fills a desktop rectangle with one colour (0x00RRGGBB) on the running
    // streams, which send a frame.
    bool Paint(int x, int y, int width, int height, uint32_t rgb);
    // Removes the running streams' nodes and leaves their sessions open, as
    // a desktop whose casting side went away.
    bool DropStreams();
    // Destroys the nodes of the streams' consumers (a client's own streams)
    // and leaves the desktop's nodes and sessions, as another PipeWire
    // client may; false when no consumer was linked.
    bool DropConsumers();
    // Kills the backend, or the PipeWire daemon (SIGKILL), as a crash would;
    // Running() is false afterwards.
    bool KillBackend();
    bool KillPipeWire();
    bool SetConsent(const std::string &mode);
    // Keeps the calls of one backend method unanswered, as an open dialog:
    // "ScreenCast.CreateSession", "GlobalShortcuts.CreateSession",
    // "GlobalShortcuts.BindShortcuts", or "" for none. (SetConsent("hold")
    // holds ScreenCast.Start.) Closing the request or its session answers it.
    bool SetHold(const std::string &method);
    // Whether the backend answers SelectSources with a D-Bus error.
    bool SetFailSelect(bool on);
    bool SetPointer(int x, int y);
    bool EndSession();
    bool Activate(const std::string &shortcutId);
    // GetState, values as text: numbers in decimal, "true"/"false", lists
    // joined by ",".
    std::map<std::string, std::string> State();

private:
    struct Child {
        std::string name;
        pid_t pid = -1;
        std::string log;
        int status = 0;
        bool exited = false;
    };

    bool Start(const PortalRigOptions &options);
    bool Spawn(const std::string &name, const std::vector<std::string> &argv, int stdoutFd = -1);
    bool WaitForName(const std::string &name, const std::string &child, int timeoutMs);
    bool WaitForSocket(const std::string &path, const std::string &child, int timeoutMs);
    // False, with the error set, when `child` has exited.
    bool Alive(const std::string &child);
    bool Fail(const std::string &what, const std::string &child = {});
    bool Call(const char *method, const std::vector<QVariant> &args);
    bool Kill(const std::string &child);
    void Stop();

    std::string FDir;
    std::string FBusAddress;
    std::string FConnectionName;
    std::vector<std::string> FEnvironment;
    mutable std::vector<Child> FChildren;
    mutable std::string FError;
    bool FStarted = false;
    double FStartSeconds = 0;
};

}  // namespace testsupport
