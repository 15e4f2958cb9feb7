// Every player suite moves the player's fixed datagram ports (45456 and
// 45454) before its first test, so that no two suites, and no suite and a
// player or client the user runs, share one: the player's test seam
// (VISTREL_TEST_PLAYER_UDP_PORT, VISTREL_TEST_LAUNCHER_UDP_PORT) gets free
// ports when the application object is made. A suite that picks ports of its
// own sets the variables again later. Linked into each player suite as an
// object file, so it runs without the suite naming it.

#include "localprobes.h"

#include <QByteArray>
#include <QCoreApplication>

namespace {

void moveFixedPlayerPorts()
{
    for (const char *name : {"VISTREL_TEST_PLAYER_UDP_PORT", "VISTREL_TEST_LAUNCHER_UDP_PORT"}) {
        if (qEnvironmentVariableIsSet(name))
            continue;
        const quint16 port = TestSupport::freeUdpPort();
        if (port == 0)
            qFatal("no free loopback port to move the player's fixed ports to");
        qputenv(name, QByteArray::number(port));
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(moveFixedPlayerPorts)
