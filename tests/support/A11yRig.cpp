// A private accessibility bus and the test programs on it.

#include "A11yRig.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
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
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int BusTimeoutMs = 5000;
constexpr int PieceTimeoutMs = 10000;
constexpr int CallTimeoutMs = 2000;
constexpr int StopTimeoutMs = 3000;
constexpr char Launcher[] = "/usr/libexec/at-spi-bus-launcher";
constexpr char Registry[] = "/usr/libexec/at-spi2-registryd";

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

bool WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

// Reads one line from `fd` within the deadline; false at its end or the
// deadline.
bool ReadLine(int fd, std::string &line, Clock::time_point deadline)
{
    line.clear();
    pollfd p{fd, POLLIN, 0};
    while (Clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (poll(&p, 1, int(std::max<long long>(left, 1))) <= 0)
            continue;
        char c;
        if (read(fd, &c, 1) != 1)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
    return false;
}

QDBusMessage Block(const std::string &connection, const QDBusMessage &message)
{
    return QDBusConnection(QString::fromStdString(connection))
        .call(message, QDBus::Block, CallTimeoutMs);
}

}  // namespace

A11yRig::A11yRig(A11yRigOptions options) { FStarted = Start(options); }

A11yRig::~A11yRig() { Stop(); }

bool A11yRig::Fail(const std::string &what, const std::string &child)
{
    if (!FError.empty())
        return false;
    FError = what;
    for (const Child &c : FChildren)
        if (c.name == child)
            FError += "\n--- " + child + " log ---\n" + Tail(c.log);
    return false;
}

bool A11yRig::Start(const A11yRigOptions &options)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string templ = (fs::temp_directory_path(ec) / "glimra-a11y-rig-XXXXXX").string();
    if (ec || !mkdtemp(templ.data()))
        return Fail(std::string("cannot make a temp folder: ") + strerror(errno));
    FDir = templ;
    for (const char *sub : {"run", "home"})
        fs::create_directories(FDir + "/" + sub, ec);
    // The launcher keeps its socket under $XDG_RUNTIME_DIR/at-spi/.
    chmod((FDir + "/run").c_str(), 0700);
    const std::string busConfig =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n  <type>session</type>\n  <listen>unix:path=" +
        FDir +
        "/run/bus</listen>\n  <auth>EXTERNAL</auth>\n"
        "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    if (!WriteFile(FDir + "/bus.conf", busConfig))
        return Fail("cannot write " + FDir + "/bus.conf");
    FSessionAddress = "unix:path=" + FDir + "/run/bus";

    const char *path = std::getenv("PATH");
    const char *display = std::getenv("DISPLAY");
    const std::vector<std::string> environment = {
        std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
        "HOME=" + FDir + "/home",
        "XDG_RUNTIME_DIR=" + FDir + "/run",
        std::string("DISPLAY=") + (display ? display : ""),
        "DBUS_SESSION_BUS_ADDRESS=" + FSessionAddress,
        "LC_ALL=C.UTF-8",
        // The launcher keeps IsEnabled in GSettings; with no dconf service on
        // this bus a change would be lost (and read back as off).
        "GSETTINGS_BACKEND=memory",
    };
    if (!Spawn("dbus-daemon", {"dbus-daemon", "--nofork", "--config-file=" + FDir + "/bus.conf"},
               environment))
        return false;
    static std::atomic<int> counter{0};
    FConnectionName =
        "glimra-a11y-rig-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const auto busDeadline = Clock::now() + std::chrono::milliseconds(BusTimeoutMs);
    for (;;) {
        QDBusConnection bus = QDBusConnection::connectToBus(
            QString::fromStdString(FSessionAddress), QString::fromStdString(FConnectionName));
        if (bus.isConnected())
            break;
        QDBusConnection::disconnectFromBus(QString::fromStdString(FConnectionName));
        if (Clock::now() >= busDeadline)
            return Fail("the session bus did not come up within 5 s", "dbus-daemon");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!options.launcher)
        return true;

    if (!Spawn("at-spi-bus-launcher", {Launcher, "--launch-immediately", "--a11y=1"}, environment))
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(PieceTimeoutMs);
    while (FA11yAddress.empty()) {
        const QDBusMessage reply =
            Block(FConnectionName, QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                                  "org.a11y.Bus", "GetAddress"));
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            FA11yAddress = reply.arguments().first().toString().toStdString();
        if (FA11yAddress.empty()) {
            if (Clock::now() >= deadline)
                return Fail("the launcher gave no address within 10 s", "at-spi-bus-launcher");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!Spawn("at-spi2-registryd", {Registry}, environment))
        return false;
    const std::string a11yName = FConnectionName + "-a11y";
    for (;;) {
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(FA11yAddress),
                                                            QString::fromStdString(a11yName));
        QDBusMessage ask =
            QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "NameHasOwner");
        ask << QStringLiteral("org.a11y.atspi.Registry");
        const QDBusMessage reply = bus.call(ask, QDBus::Block, CallTimeoutMs);
        QDBusConnection::disconnectFromBus(QString::fromStdString(a11yName));
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
            reply.arguments().first().toBool())
            return true;
        if (Clock::now() >= deadline)
            return Fail("the registry was not on the accessibility bus within 10 s",
                        "at-spi2-registryd");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool A11yRig::Spawn(const std::string &name, const std::vector<std::string> &argv,
                    const std::vector<std::string> &environment)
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
    std::string program = argv[0];
    if (program.find('/') == std::string::npos)
        for (const char *dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
            if (access((dir + argv[0]).c_str(), X_OK) == 0) {
                program = dir + argv[0];
                break;
            }
    if (access(program.c_str(), X_OK) != 0) {
        close(logFd);
        close(nullFd);
        return Fail(name + ": cannot run " + program + "; scripts/deps.sh installs at-spi2-core");
    }
    // Everything the child needs is ready before fork.
    std::vector<char *> args, env;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : environment)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        dup2(nullFd, 0);
        dup2(logFd, 1);
        dup2(logFd, 2);
        execve(program.c_str(), args.data(), env.data());
        _exit(127);
    }
    close(logFd);
    close(nullFd);
    if (pid < 0)
        return Fail("cannot start " + name + ": " + strerror(errno));
    setpgid(pid, pid);
    FChildren.push_back({name, pid, log});
    return true;
}

bool A11yRig::Running() const
{
    if (!FStarted)
        return false;
    for (const Child &c : FChildren)
        if (kill(c.pid, 0) != 0)
            return false;
    return true;
}

void A11yRig::Stop()
{
    if (!FConnectionName.empty())
        QDBusConnection::disconnectFromBus(QString::fromStdString(FConnectionName));
    // The registry first, the session bus last; each piece's group goes with
    // it (the launcher's own bus daemon is in the launcher's group).
    for (auto it = FChildren.rbegin(); it != FChildren.rend(); ++it)
        kill(-it->pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::milliseconds(StopTimeoutMs);
    for (const Child &c : FChildren) {
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(c.pid, &status, WNOHANG);
            if (r == c.pid || (r < 0 && errno == ECHILD))
                break;
            if (Clock::now() >= deadline) {
                kill(-c.pid, SIGKILL);
                waitpid(c.pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(-c.pid, SIGKILL);
    }
    if (!FDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }
}

void A11yRig::IsolateThisProcess()
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    unsetenv("AT_SPI_BUS_ADDRESS");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_SESSION_TYPE");
}

void A11yRig::UseInThisProcess() const
{
    for (const auto &[name, value] : Environment())
        setenv(name.c_str(), value.c_str(), 1);
    unsetenv("AT_SPI_BUS_ADDRESS");
}

std::vector<std::pair<std::string, std::string>> A11yRig::Environment() const
{
    return {{"DBUS_SESSION_BUS_ADDRESS", FSessionAddress}, {"XDG_RUNTIME_DIR", FDir + "/run"}};
}

std::optional<bool> A11yRig::Enabled() const
{
    QDBusMessage get = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = Block(FConnectionName, get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool A11yRig::SetEnabled(bool on) const
{
    QDBusMessage set = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                      "org.freedesktop.DBus.Properties", "Set");
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(on));
    return Block(FConnectionName, set).type() == QDBusMessage::ReplyMessage;
}

bool A11yRig::WaitForRegisteredEvents(int count, int timeoutMs) const
{
    const QString name = QString::fromStdString(FConnectionName + "-events");
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(FA11yAddress), name);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool found = false;
    while (!found && Clock::now() < deadline) {
        const QDBusMessage reply = bus.call(
            QDBusMessage::createMethodCall("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                           "org.a11y.atspi.Registry", "GetRegisteredEvents"),
            QDBus::Block, CallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
            int n = 0;
            arg.beginArray();
            while (!arg.atEnd()) {
                QString who, event;
                arg.beginStructure();
                arg >> who >> event;
                arg.endStructure();
                ++n;
            }
            arg.endArray();
            found = n >= count;
        }
        // The process's own watch sets itself up on this thread meanwhile.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QDBusConnection::disconnectFromBus(name);
    return found;
}

TestProgram::TestProgram(const A11yRig &rig, const std::vector<std::string> &argv,
                         const std::vector<std::pair<std::string, std::string>> &extra,
                         int timeoutMs)
{
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        FError = std::string("pipe: ") + strerror(errno);
        return;
    }
    std::vector<std::string> environment;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("AT_SPI_BUS_ADDRESS=", 0) != 0)
            environment.push_back(entry);
    }
    auto set = [&](const std::string &name, const std::string &value) {
        std::erase_if(environment,
                      [&](const std::string &e) { return e.rfind(name + "=", 0) == 0; });
        environment.push_back(name + "=" + value);
    };
    for (const auto &[name, value] : rig.Environment())
        set(name, value);
    for (const auto &[name, value] : extra)
        set(name, value);
    std::vector<char *> args, env;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : environment)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);
    FPid = fork();
    if (FPid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(in[0], 0);
        dup2(out[1], 1);
        execve(args[0], args.data(), env.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    FIn = in[1];
    FOut = out[0];
    if (FPid < 0) {
        FError = std::string("fork: ") + strerror(errno);
        return;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    while (ReadLine(FOut, line, deadline)) {
        if (line == "ready") {
            FReady = true;
            return;
        }
        std::istringstream fields(line);
        Control c;
        if (fields >> c.name >> c.x >> c.y >> c.width >> c.height)
            FControls.push_back(c);
    }
    FError = argv[0] + " was not ready within " + std::to_string(timeoutMs) + " ms";
}

TestProgram::~TestProgram()
{
    if (FIn >= 0)
        close(FIn);
    if (FOut >= 0)
        close(FOut);
    if (FPid > 0) {
        kill(FPid, SIGCONT);
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
}

TestProgram::Control TestProgram::Box(const std::string &name) const
{
    for (const Control &c : FControls)
        if (c.name == name)
            return c;
    return {};
}

bool TestProgram::Command(const std::string &line)
{
    const std::string text = line + "\n";
    return FIn >= 0 && write(FIn, text.data(), text.size()) == ssize_t(text.size());
}

bool TestProgram::WaitStopped(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(FPid, &status, WUNTRACED | WNOHANG) == FPid && WIFSTOPPED(status))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void TestProgram::Continue() { kill(FPid, SIGCONT); }

}  // namespace testsupport
