#pragma once

#include <QString>

// The player's one test seam. Production values are the constants below; a
// test may redirect them through these environment variables, read here and
// nowhere else:
//
//   VISTREL_TEST_PLAYER_UDP_PORT    port the player receives datagrams on (45456)
//   VISTREL_TEST_LAUNCHER_UDP_PORT  port the player sends datagrams to (45454)
//   VISTREL_TEST_DOCUMENT           URL of the window document (qrc:/qml/VideoPlayer.qml)
//   VISTREL_TEST_FORWARD_TIMEOUT_MS how long a second start waits for the
//                                   running player to take its parameter (5000)
//   VISTREL_TEST_REQUEST_TIMEOUT_MS how long one server request waits for its
//                                   reply before it is read as empty (30000)
//
// Parallel tests give every player its own ports; the document lets a test
// start the real binary with a document that does not load; the shorter wait
// keeps the test of a player that never answers quick, and the shorter
// request bound that of a server that never answers. A value that is not a
// port number in 1..65535, or not a positive time, leaves the constant in force.
namespace launcher {

inline constexpr quint16 playerUdpPort = 45456;
inline constexpr quint16 launcherUdpPort = 45454;
inline constexpr int forwardTimeoutMs = 5000;
inline constexpr int requestTimeoutMs = 30000;

struct TestSeam
{
    quint16 playerUdpPort = launcher::playerUdpPort;
    quint16 launcherUdpPort = launcher::launcherUdpPort;
    QString document = QStringLiteral("qrc:/qml/VideoPlayer.qml");
    int forwardTimeoutMs = launcher::forwardTimeoutMs;
    int requestTimeoutMs = launcher::requestTimeoutMs;
};

TestSeam testSeam();

} // namespace launcher
