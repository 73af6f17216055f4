#include "PortalRig.h"

#include "portal/PortalTypes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusArgument>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char BackendName[] = "org.freedesktop.impl.portal.desktop.glimratest";
constexpr char ControlPath[] = "/org/quon/GlimraTest";
constexpr char ControlInterface[] = "org.quon.GlimraTest";
constexpr char DesktopName[] = "glimratest";

// Deadlines. The backend waits up to 10 s for WirePlumber itself.
constexpr int BusTimeoutMs = 5000;
constexpr int PieceTimeoutMs = 10000;
constexpr int BackendTimeoutMs = 15000;
constexpr int CallTimeoutMs = 5000;
constexpr int StopTimeoutMs = 3000;

bool WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

// The last lines of a log file, for an error message.
std::string Tail(const std::string &path, size_t maxBytes = 2000)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    if (text.size() > maxBytes)
        text = "..." + text.substr(text.size() - maxBytes);
    return text;
}

// The executable `name` resolves to through PATH, or `name` itself.
std::string Resolve(const std::string &name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return name;
}

std::string Describe(int status)
{
    if (WIFEXITED(status))
        return "exited with code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("killed by signal ") + strsignal(WTERMSIG(status));
    return "stopped";
}

}  // namespace

PortalRig::PortalRig(PortalRigOptions options)
{
    const auto t0 = Clock::now();
    FStarted = Start(options);
    FStartSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
}

PortalRig::~PortalRig() { Stop(); }

bool PortalRig::Fail(const std::string &what, const std::string &child)
{
    if (!FError.empty())
        return false;
    FError = what;
    for (const Child &c : FChildren)
        if (c.name == child && !c.log.empty())
            FError += "\n--- " + child + " log ---\n" + Tail(c.log);
    return false;
}

bool PortalRig::Start(const PortalRigOptions &options)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    std::string templ = ((ec ? fs::path("/tmp") : base) / "glimra-portal-rig-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        return Fail(std::string("cannot make a temp folder: ") + strerror(errno));
    FDir = templ;
    for (const char *sub :
         {"run", "home", "config", "data", "state", "cache", "client-state", "portals",
          "config/wireplumber/main.lua.d", "config/wireplumber/bluetooth.lua.d"})
        fs::create_directories(FDir + "/" + sub, ec);
    chmod((FDir + "/run").c_str(), 0700);

    // The session bus: no service folder, so nothing is started on demand and
    // every piece is one we started.
    const std::string busConfig =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n  <type>session</type>\n"
        "  <listen>unix:path=" +
        FDir +
        "/run/bus</listen>\n"
        "  <auth>EXTERNAL</auth>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
        "  </policy>\n</busconfig>\n";
    // Only the screen is shared here: no sound or camera devices to look for.
    const std::string wpMain = "alsa_monitor.enabled = false\n"
                               "v4l2_monitor.enabled = false\n"
                               "libcamera_monitor.enabled = false\n";
    std::string interfaces = "org.freedesktop.impl.portal.ScreenCast;";
    if (options.globalShortcuts)
        interfaces += "org.freedesktop.impl.portal.GlobalShortcuts;";
    const std::string portalFile = std::string("[portal]\nDBusName=") + BackendName +
                                   "\nInterfaces=" + interfaces + "\nUseIn=" + DesktopName + "\n";
    if (!WriteFile(FDir + "/bus.conf", busConfig) ||
        !WriteFile(FDir + "/config/wireplumber/main.lua.d/51-glimra-test.lua", wpMain) ||
        !WriteFile(FDir + "/config/wireplumber/bluetooth.lua.d/51-glimra-test.lua",
                   "bluez_monitor.enabled = false\n") ||
        !WriteFile(FDir + "/portals/glimratest.portal", portalFile))
        return Fail("cannot write the rig's configuration in " + FDir);

    // Nothing of the caller's session leaks into the pieces.
    const char *path = std::getenv("PATH");
    FEnvironment = {
        std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
        "HOME=" + FDir + "/home",
        "XDG_RUNTIME_DIR=" + FDir + "/run",
        "XDG_CONFIG_HOME=" + FDir + "/config",
        "XDG_DATA_HOME=" + FDir + "/data",
        "XDG_STATE_HOME=" + FDir + "/state",
        "XDG_CACHE_HOME=" + FDir + "/cache",
        std::string("XDG_CURRENT_DESKTOP=") + DesktopName,
        "XDG_DESKTOP_PORTAL_DIR=" + FDir + "/portals",
        "GIO_USE_VFS=local",
        "GSETTINGS_BACKEND=memory",
        "LC_ALL=C.UTF-8",
    };

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return Fail(std::string("pipe: ") + strerror(errno));
    const bool spawned = Spawn(
        "dbus-daemon",
        {"dbus-daemon", "--nofork", "--config-file=" + FDir + "/bus.conf", "--print-address=1"},
        fds[1]);
    close(fds[1]);
    std::string address;
    bool ended = false;
    const auto busDeadline = Clock::now() + std::chrono::milliseconds(BusTimeoutMs);
    pollfd p{fds[0], POLLIN, 0};
    while (spawned && Clock::now() < busDeadline) {
        const int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(busDeadline - Clock::now())
                    .count());
        if (poll(&p, 1, std::max(left, 1)) <= 0)
            break;
        char c;
        if (read(fds[0], &c, 1) != 1) {
            ended = true;
            break;
        }
        if (c == '\n')
            break;
        address += c;
    }
    close(fds[0]);
    if (!spawned)
        return false;
    if (address.empty())
        return Fail(ended ? "dbus-daemon ended without giving its address"
                          : "dbus-daemon gave no address within 5 s",
                    "dbus-daemon");
    FBusAddress = address;
    FEnvironment.push_back("DBUS_SESSION_BUS_ADDRESS=" + FBusAddress);

    static std::atomic<int> counter{0};
    FConnectionName =
        "glimra-portal-rig-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(FBusAddress),
                                                        QString::fromStdString(FConnectionName));
    if (!bus.isConnected())
        return Fail("cannot connect to the rig's bus: " + bus.lastError().message().toStdString());

    // The permission store keeps restore tokens; PipeWire and the store start
    // side by side, WirePlumber needs PipeWire's socket.
    if (!Spawn("xdg-permission-store", {"/usr/libexec/xdg-permission-store"}) ||
        !Spawn("pipewire", {"pipewire"}) ||
        !WaitForSocket(FDir + "/run/pipewire-0", "pipewire", PieceTimeoutMs) ||
        !Spawn("wireplumber", {"wireplumber"}))
        return false;
    // The backend takes its name once PipeWire and WirePlumber serve it.
    std::vector<std::string> backend{GLIMRA_FAKE_PORTAL};
    if (!options.cursorMetadata)
        backend.push_back("--no-cursor-metadata");
    if (!Spawn("glimra-fake-portal", backend) ||
        !WaitForName("org.freedesktop.impl.portal.PermissionStore", "xdg-permission-store",
                     PieceTimeoutMs) ||
        !WaitForName(BackendName, "glimra-fake-portal", BackendTimeoutMs))
        return false;
    if (!options.frontend)
        return true;
    // The frontend looks for its backends once, when it starts.
    if (!Spawn("xdg-desktop-portal", {"/usr/libexec/xdg-desktop-portal"}) ||
        !WaitForName("org.freedesktop.portal.Desktop", "xdg-desktop-portal", PieceTimeoutMs))
        return false;
    return true;
}

bool PortalRig::Spawn(const std::string &name, const std::vector<std::string> &argv, int stdoutFd)
{
    const std::string log = FDir + "/" + name + ".log";
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (logFd < 0 || nullFd < 0) {
        if (logFd >= 0)
            close(logFd);
        if (nullFd >= 0)
            close(nullFd);
        return Fail("cannot open " + log + ": " + strerror(errno));
    }
    // Everything the child needs is ready before fork: after it, in a process
    // with threads, only async-signal-safe calls are allowed.
    const std::string program = Resolve(argv[0]);
    if (access(program.c_str(), X_OK) != 0) {
        close(logFd);
        close(nullFd);
        return Fail(name + ": cannot run " + program + " (" + strerror(errno) +
                    "); scripts/deps.sh installs the rig's packages");
    }
    std::vector<char *> args, env;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : FEnvironment)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // The pieces die with the test, even when it crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        dup2(nullFd, 0);
        dup2(stdoutFd >= 0 ? stdoutFd : logFd, 1);
        dup2(logFd, 2);
        execve(program.c_str(), args.data(), env.data());
        const char msg[] = "exec failed\n";
        ssize_t ignored = write(2, msg, sizeof msg - 1);
        (void)ignored;
        _exit(127);
    }
    close(logFd);
    close(nullFd);
    if (pid < 0)
        return Fail("cannot start " + name + ": " + strerror(errno));
    setpgid(pid, pid);
    FChildren.push_back(Child{name, pid, log, 0, false});
    return true;
}

bool PortalRig::Alive(const std::string &child)
{
    for (Child &c : FChildren) {
        if (c.name != child || c.exited)
            continue;
        int status = 0;
        if (waitpid(c.pid, &status, WNOHANG) == c.pid) {
            c.exited = true;
            c.status = status;
        }
        if (c.exited)
            return Fail(child + " " + Describe(c.status) + " while starting", child);
        return true;
    }
    return Fail(child + " is not running", child);
}

bool PortalRig::WaitForName(const std::string &name, const std::string &child, int timeoutMs)
{
    QDBusConnection bus(QString::fromStdString(FConnectionName));
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        QDBusMessage ask =
            QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "NameHasOwner");
        ask << QString::fromStdString(name);
        const QDBusMessage reply = bus.call(ask, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
            reply.arguments().first().toBool())
            return true;
        if (!Alive(child))
            return false;
        if (Clock::now() >= deadline)
            return Fail(name + " not on the bus within " + std::to_string(timeoutMs) + " ms",
                        child);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool PortalRig::WaitForSocket(const std::string &path, const std::string &child, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path))
        return Fail("socket path too long: " + path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool ok =
            fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
        if (fd >= 0)
            close(fd);
        if (ok)
            return true;
        if (!Alive(child))
            return false;
        if (Clock::now() >= deadline)
            return Fail(path + " not accepting within " + std::to_string(timeoutMs) + " ms", child);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool PortalRig::Running() const
{
    if (!FStarted)
        return false;
    for (Child &c : FChildren) {
        int status = 0;
        if (!c.exited && waitpid(c.pid, &status, WNOHANG) == c.pid) {
            c.exited = true;
            c.status = status;
        }
        if (c.exited) {
            if (FError.empty())
                FError = c.name + " " + Describe(c.status) + "\n--- " + c.name + " log ---\n" +
                         Tail(c.log);
            return false;
        }
    }
    return true;
}

std::string PortalRig::Error() const
{
    Running();
    return FError;
}

void PortalRig::Stop()
{
    if (!FConnectionName.empty())
        QDBusConnection::disconnectFromBus(QString::fromStdString(FConnectionName));
    // The frontend first, the bus last, so no piece sees another one vanish
    // before it is told to stop.
    for (auto it = FChildren.rbegin(); it != FChildren.rend(); ++it)
        if (!it->exited)
            kill(-it->pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::milliseconds(StopTimeoutMs);
    for (Child &c : FChildren) {
        while (!c.exited) {
            int status = 0;
            const pid_t r = waitpid(c.pid, &status, WNOHANG);
            if (r == c.pid || (r < 0 && errno == ECHILD)) {
                c.exited = true;
                c.status = status;
                break;
            }
            if (Clock::now() >= deadline) {
                kill(-c.pid, SIGKILL);
                waitpid(c.pid, &status, 0);
                c.exited = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Whatever the piece started in its group goes too.
        kill(-c.pid, SIGKILL);
    }
    if (!FDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }
}

std::vector<std::pair<std::string, std::string>> PortalRig::ClientEnvironment() const
{
    return {
        {"DBUS_SESSION_BUS_ADDRESS", FBusAddress},  {"XDG_RUNTIME_DIR", FDir + "/run"},
        {"XDG_CURRENT_DESKTOP", DesktopName},       {"XDG_SESSION_TYPE", "wayland"},
        {"XDG_STATE_HOME", FDir + "/client-state"},
    };
}

bool PortalRig::Call(const char *method, const std::vector<QVariant> &args)
{
    if (FConnectionName.empty())
        return false;
    QDBusMessage m =
        QDBusMessage::createMethodCall(BackendName, ControlPath, ControlInterface, method);
    m.setArguments(QList<QVariant>(args.begin(), args.end()));
    const QDBusMessage reply = QDBusConnection(QString::fromStdString(FConnectionName))
                                   .call(m, QDBus::Block, CallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool PortalRig::SetMonitors(const std::vector<std::array<int, 4>> &monitors)
{
    RegisterPortalTypes();
    QList<PortalRect> list;
    for (const auto &m : monitors)
        list.append(PortalRect{m[0], m[1], m[2], m[3]});
    return Call("SetMonitors", {QVariant::fromValue(list)});
}

bool PortalRig::SetFormat(const std::string &format)
{
    return Call("SetFormat", {QString::fromStdString(format)});
}

bool PortalRig::SetStridePadding(unsigned bytes)
{
    return Call("SetStridePadding", {QVariant::fromValue(uint(bytes))});
}

bool PortalRig::SetCursorMetadata(bool on) { return Call("SetCursorMetadata", {on}); }

bool PortalRig::SetSendFrames(bool on) { return Call("SetSendFrames", {on}); }

bool PortalRig::SetHold(const std::string &method)
{
    return Call("SetHold", {QString::fromStdString(method)});
}

bool PortalRig::SetFailSelect(bool on) { return Call("SetFailSelect", {on}); }

bool PortalRig::SetDamage(bool on) { return Call("SetDamage", {on}); }

bool PortalRig::Paint(int x, int y, int width, int height, uint32_t rgb)
{
    return Call("Paint", {x, y, width, height, QVariant::fromValue(uint(rgb))});
}

bool PortalRig::DropStreams() { return Call("DropStreams", {}); }

bool PortalRig::DropConsumers() { return Call("DropConsumers", {}); }

bool PortalRig::KillBackend() { return Kill("glimra-fake-portal"); }

bool PortalRig::KillPipeWire() { return Kill("pipewire"); }

bool PortalRig::Kill(const std::string &child)
{
    for (Child &c : FChildren)
        if (c.name == child && !c.exited) {
            kill(c.pid, SIGKILL);
            int status = 0;
            waitpid(c.pid, &status, 0);
            c.exited = true;
            c.status = status;
            return true;
        }
    return false;
}

bool PortalRig::SetConsent(const std::string &mode)
{
    return Call("SetConsent", {QString::fromStdString(mode)});
}

bool PortalRig::SetPointer(int x, int y) { return Call("SetPointer", {x, y}); }

bool PortalRig::EndSession() { return Call("EndSession", {}); }

bool PortalRig::Activate(const std::string &shortcutId)
{
    return Call("Activate", {QString::fromStdString(shortcutId)});
}

std::map<std::string, std::string> PortalRig::State()
{
    std::map<std::string, std::string> state;
    if (FConnectionName.empty())
        return state;
    const QDBusMessage m =
        QDBusMessage::createMethodCall(BackendName, ControlPath, ControlInterface, "GetState");
    const QDBusMessage reply = QDBusConnection(QString::fromStdString(FConnectionName))
                                   .call(m, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return state;
    const QVariant v = reply.arguments().first();
    const QVariantMap map = v.canConvert<QDBusArgument>()
                                ? qdbus_cast<QVariantMap>(v.value<QDBusArgument>())
                                : v.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QVariant value = it.value();
        if (value.canConvert<QDBusArgument>())
            value = qdbus_cast<QStringList>(value.value<QDBusArgument>());
        std::string text;
        if (value.metaType() == QMetaType::fromType<bool>())
            text = value.toBool() ? "true" : "false";
        else if (value.metaType() == QMetaType::fromType<QStringList>())
            text = value.toStringList().join(',').toStdString();
        else
            text = value.toString().toStdString();
        state[it.key().toStdString()] = text;
    }
    return state;
}

}  // namespace testsupport
