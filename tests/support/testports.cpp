#include "testports.h"

#include "baseslotsclass.h"
#include "localprobes.h"
#include "upload/uploadmanager.h"
#include "webNet/rclonecontrol.h"

#include <QByteArray>
#include <QCoreApplication>

namespace {

TestPorts::Ports suitePorts;

// Linked into every client suite as an object file, so it runs in each one
// without the suite naming it.
void moveFixedPorts()
{
    suitePorts.launcherUdp = TestSupport::freeUdpPort();
    suitePorts.playerUdp = TestSupport::freeUdpPort();
    suitePorts.rclone = TestSupport::freeTcpPort();
    suitePorts.ingest = TestSupport::freeTcpPort();
    if (!suitePorts.launcherUdp || !suitePorts.playerUdp || !suitePorts.rclone || !suitePorts.ingest)
        qFatal("no free loopback port to move the client's fixed ports to");
    TestPorts::restore();
    qputenv("VISTREL_TEST_PLAYER_UDP_PORT", QByteArray::number(suitePorts.playerUdp));
    qputenv("VISTREL_TEST_LAUNCHER_UDP_PORT", QByteArray::number(suitePorts.launcherUdp));
    // A client process of the suite: ports of its own, its mount daemon and
    // ingest callback where nothing of the user's listens.
    qputenv("QUELME_TEST_LAUNCHER_UDP_PORT", QByteArray::number(TestSupport::freeUdpPort()));
    qputenv("QUELME_TEST_PLAYER_UDP_PORT", QByteArray::number(TestSupport::freeUdpPort()));
    qputenv("QUELME_TEST_RCLONE_PORT", QByteArray::number(TestSupport::freeTcpPort()));
    qputenv("QUELME_TEST_INGEST_PORT", QByteArray::number(TestSupport::freeTcpPort()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(moveFixedPorts)

namespace TestPorts {

const Ports &ports()
{
    return suitePorts;
}

void restore()
{
    BaseSlotsClass::setPlayerLinkPortsForTests(suitePorts.launcherUdp, suitePorts.playerUdp);
    RcloneControl::setPortForTests(suitePorts.rclone);
    UploadManager::setIngestPortForTests(suitePorts.ingest);
}

} // namespace TestPorts
