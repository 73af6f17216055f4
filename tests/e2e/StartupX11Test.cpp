// The start-up check of the X server that DISPLAY names: a screen the server
// does not have, and a server that takes the connection but never answers.

#include "E2e.h"
#include "ScreenDC.h"
#include "x11/X11Platform.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// A TCP port that accepts connections (the kernel completes them) and never
// sends a byte: an X server that hangs. Listens on the first free display
// number from 100 on, port 6000 + n, on the loopback address.
class SilentServer {
public:
    SilentServer()
    {
        for (int n = 100; n < 1000 && FDisplay.empty(); ++n) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return;
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(uint16_t(6000 + n));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                listen(fd, 8) == 0) {
                FFd = fd;
                FDisplay = "127.0.0.1:" + std::to_string(n);
            } else {
                close(fd);
            }
        }
    }
    ~SilentServer()
    {
        if (FFd >= 0)
            close(FFd);
    }
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    const std::string &Display() const { return FDisplay; }

private:
    int FFd = -1;
    std::string FDisplay;
};

TEST(DisplayProbe, TellsAServerWithoutTheScreenFromOneWithIt)
{
    const std::string display = e2e::Server->Display();
    struct Case {
        std::string name;
        platform::X11Probe expected;
    };
    const Case cases[] = {
        {display, platform::X11Probe::Available},
        {display + ".0", platform::X11Probe::Available},
        {display + ".1", platform::X11Probe::NoDisplay},
        {display + ".5", platform::X11Probe::NoDisplay},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::ProbeX11Display(c.name.c_str(), 5000), c.expected);
    }
}

TEST(DisplayProbe, GivesUpOnAServerThatNeverAnswers)
{
    SilentServer silent;
    ASSERT_FALSE(silent.Display().empty());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(platform::ProbeX11Display(silent.Display().c_str(), 300),
              platform::X11Probe::NoAnswer);
    EXPECT_LT(clock.elapsed(), 3000);
}

#ifdef GLIMRA_EXECUTABLE
// The program itself refuses such a display with one line and exit code 1.
TEST(DisplayProbe, ProgramRefusesWithOneLine)
{
    SilentServer silent;
    ASSERT_FALSE(silent.Display().empty());
    struct Case {
        std::string display;
        const char *message;
    };
    const Case cases[] = {
        {e2e::Server->Display() + ".5", "glimra: no X11 display and no Wayland session:"},
        {silent.Display(), "does not answer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(c.display));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(GLIMRA_EXECUTABLE), {});
        ASSERT_TRUE(program.waitForStarted());
        // The deadline is a few seconds; well before this the program is gone.
        const bool finished = program.waitForFinished(20000);
        if (!finished)
            program.kill();
        ASSERT_TRUE(finished);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith(QLatin1String("glimra: "))) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.message))) << err.toStdString();
    }
}
#endif

}  // namespace
