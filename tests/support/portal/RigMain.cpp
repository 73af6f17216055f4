// glimra-portal-rig: starts the portal rig of the Wayland tests by hand.
// Without arguments it prints the client environment as shell assignments and
// runs until interrupted; with a command it runs that command in the client
// environment and stops the rig when the command ends, with its exit code.

#include "PortalRig.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t Stop = 0;

void OnSignal(int) { Stop = 1; }

std::string Quoted(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testsupport::PortalRigOptions options;
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        const std::string flag = argv[first];
        if (flag == "--no-shortcuts") {
            options.globalShortcuts = false;
        } else if (flag == "--no-cursor-metadata") {
            options.cursorMetadata = false;
        } else {
            std::fprintf(stderr, "usage: %s [--no-shortcuts] [--no-cursor-metadata] [command...]\n",
                         argv[0]);
            return 2;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    testsupport::PortalRig rig(options);
    if (!rig.Running()) {
        std::fprintf(stderr, "portal rig: %s\n", rig.Error().c_str());
        return 1;
    }
    std::fprintf(stderr, "portal rig: up in %.2f s\n", rig.StartSeconds());
    if (first >= argc) {
        for (const auto &[name, value] : rig.ClientEnvironment())
            std::printf("export %s=%s\n", name.c_str(), Quoted(value).c_str());
        std::printf("unset WAYLAND_DISPLAY\n");
        std::fflush(stdout);
        std::fprintf(stderr, "portal rig: running until interrupted\n");
        while (!Stop && rig.Running())
            sleep(1);
        if (!Stop) {
            std::fprintf(stderr, "portal rig: %s\n", rig.Error().c_str());
            return 1;
        }
        return 0;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto &[name, value] : rig.ClientEnvironment())
            setenv(name.c_str(), value.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        execvp(argv[first], argv + first);
        std::perror(argv[first]);
        _exit(127);
    }
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        if (Stop)
            kill(pid, SIGTERM);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
