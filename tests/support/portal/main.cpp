// glimra-fake-portal: a desktop-portal backend for tests, on the session bus
// of $DBUS_SESSION_BUS_ADDRESS and the PipeWire daemon of $XDG_RUNTIME_DIR.
// It takes its bus name only when it is ready to serve, so whoever waits for
// the name may start the portal frontend next.

#include "FakePortal.h"
#include "PortalTypes.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <csignal>
#include <cstdio>

namespace {

void Quit(int) { QCoreApplication::quit(); }

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testsupport::RegisterPortalTypes();
    std::signal(SIGTERM, Quit);
    std::signal(SIGINT, Quit);

    // The session manager links a client's stream to our nodes.
    fakeportal::PipeWireSource source;
    std::string error;
    if (!source.Start("WirePlumber", 10000, error)) {
        std::fprintf(stderr, "glimra-fake-portal: %s\n", error.c_str());
        return 1;
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "glimra-fake-portal: no session bus: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    fakeportal::FakePortal portal(bus, source);
    // The portal frontend reads the cursor modes once, when it starts: a rig
    // without cursor metadata says so from the beginning.
    if (app.arguments().contains(QStringLiteral("--no-cursor-metadata")))
        portal.SetCursorMetadata(false);
    if (!bus.registerVirtualObject(QLatin1String(fakeportal::DesktopPath), &portal,
                                   QDBusConnection::SubPath) ||
        !bus.registerVirtualObject(QLatin1String(fakeportal::ControlPath), &portal)) {
        std::fprintf(stderr, "glimra-fake-portal: cannot register the objects\n");
        return 1;
    }
    if (!bus.registerService(QLatin1String(fakeportal::BusName))) {
        std::fprintf(stderr, "glimra-fake-portal: cannot own %s: %s\n", fakeportal::BusName,
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    return app.exec();
}
