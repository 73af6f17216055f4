#pragma once
// A private accessibility stack for the tests that follow the keyboard: a
// D-Bus session bus without service folders (nothing is started behind the
// test's back), the bus launcher (at-spi-bus-launcher --launch-immediately
// --a11y=1, with a runtime folder of its own, mode 0700) and the registry
// (at-spi2-registryd), started after the test's X server (DISPLAY set) and
// stopped, exactly these processes and what they started, when the rig is
// destroyed. Also the test programs that show controls on that desktop.
//
// Needs a Qt application object in the process for the calls on the bus.
// Every step has a deadline: a piece that does not come up makes Running()
// false and Error() say which and why.

#include <QString>

#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testsupport {

struct A11yRigOptions {
    // Whether the launcher runs; without it the session bus has no
    // accessibility bus, as on a desktop without at-spi2-core.
    bool launcher = true;
};

class A11yRig {
public:
    explicit A11yRig(A11yRigOptions options = {});
    ~A11yRig();
    A11yRig(const A11yRig &) = delete;
    A11yRig &operator=(const A11yRig &) = delete;

    bool Running() const;
    std::string Error() const { return FError; }
    const std::string &SessionAddress() const { return FSessionAddress; }
    // The accessibility bus's address, as the launcher gives it.
    const std::string &A11yAddress() const { return FA11yAddress; }

    // Points this process at the rig's session bus (DBUS_SESSION_BUS_ADDRESS,
    // XDG_RUNTIME_DIR) and removes AT_SPI_BUS_ADDRESS, with which Qt 6.4
    // programs never turn their bridge on.
    void UseInThisProcess() const;
    // Before the application object: this process's window on the X server
    // of DISPLAY, with nothing of the caller's desktop (its accessibility
    // bus, a Wayland session) that a rig would then stand beside.
    static void IsolateThisProcess();
    // The same for a child process: variables to set.
    std::vector<std::pair<std::string, std::string>> Environment() const;

    // org.a11y.Status.IsEnabled on the session bus; nothing on an error.
    std::optional<bool> Enabled() const;
    bool SetEnabled(bool on) const;
    // Waits up to `timeoutMs` until the registry lists at least `count`
    // registered events (GetRegisteredEvents).
    bool WaitForRegisteredEvents(int count, int timeoutMs) const;

private:
    bool Start(const A11yRigOptions &options);
    bool Spawn(const std::string &name, const std::vector<std::string> &argv,
               const std::vector<std::string> &environment);
    bool Fail(const std::string &what, const std::string &child = {});
    void Stop();

    struct Child {
        std::string name;
        pid_t pid = -1;
        std::string log;
    };

    std::string FDir;
    std::string FSessionAddress;
    std::string FA11yAddress;
    std::string FConnectionName;
    std::vector<Child> FChildren;
    std::string FError;
    bool FStarted = false;
};

// A program under test on the rig's desktop, its standard input and output
// on pipes: it prints a line per control, "<name> x y width height" (its box
// in screen device pixels), then "ready"; it takes commands a line each.
// Stopped with SIGKILL when destroyed (SIGCONT first, in case it was
// stopped).
class TestProgram {
public:
    struct Control {
        std::string name;
        int x = 0, y = 0, width = 0, height = 0;
    };

    // Starts `argv` with the rig's environment and `extra` variables on top,
    // and waits up to `timeoutMs` for its "ready".
    TestProgram(const A11yRig &rig, const std::vector<std::string> &argv,
                const std::vector<std::pair<std::string, std::string>> &extra, int timeoutMs);
    ~TestProgram();
    TestProgram(const TestProgram &) = delete;
    TestProgram &operator=(const TestProgram &) = delete;

    bool Ready() const { return FReady; }
    std::string Error() const { return FError; }
    pid_t Pid() const { return FPid; }
    // The box of the control `name`; all zero when it printed none.
    Control Box(const std::string &name) const;
    bool Command(const std::string &line);
    // Waits up to `timeoutMs` until the process is stopped (SIGSTOP).
    bool WaitStopped(int timeoutMs);
    void Continue();

private:
    pid_t FPid = -1;
    int FIn = -1, FOut = -1;
    bool FReady = false;
    std::string FError;
    std::vector<Control> FControls;
};

}  // namespace testsupport
