/*
 * Builds the player's ports, waits and document address from constants, each replaced on its own
 * by a usable environment variable. The environment is read again on every testSeam() call.
 */
#include "testseam.h"

#include <QByteArray>
#include <QtGlobal>

namespace launcher {

namespace {

quint16 portFrom(const char *name, quint16 fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    // The range is checked on the int, before narrowing: 65536 cast to quint16 would become port
    // 0.
    return (ok && value > 0 && value <= 65535) ? quint16(value) : fallback;
}

int timeFrom(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return (ok && value > 0) ? value : fallback;
}

} // namespace

TestSeam testSeam()
{
    TestSeam seam;
    seam.playerUdpPort = portFrom("VISTREL_TEST_PLAYER_UDP_PORT", playerUdpPort);
    seam.launcherUdpPort = portFrom("VISTREL_TEST_LAUNCHER_UDP_PORT", launcherUdpPort);
    seam.forwardTimeoutMs = timeFrom("VISTREL_TEST_FORWARD_TIMEOUT_MS", forwardTimeoutMs);
    seam.requestTimeoutMs = timeFrom("VISTREL_TEST_REQUEST_TIMEOUT_MS", requestTimeoutMs);
    const QString document = qEnvironmentVariable("VISTREL_TEST_DOCUMENT");
    // A variable set to an empty text counts as unset.
    if (!document.isEmpty())
        seam.document = document;
    return seam;
}

} // namespace launcher
