#pragma once

#include <QtGlobal>

// Every client suite moves the client's fixed ports before its first test,
// so that no two suites, and no suite and a client the user runs, share one:
// when the application object is made, the player link's two datagram ports
// (45454, 45456), the mount daemon's port (5572) and the ingest callback's
// port (10012) are moved to free ports through their test seams. The player
// a suite starts is told the same datagram pair (VISTREL_TEST_*), and a real
// client a suite starts as a process gets a pair of its own through
// QUELME_TEST_* (Launcher/startup.h), so that it does not meet the suite's
// own session object.
//
// A suite that moves a port itself for one test puts the suite's ports back
// with restore() instead of 0, which would bring back the fixed port.
namespace TestPorts {

struct Ports
{
    quint16 launcherUdp = 0;
    quint16 playerUdp = 0;
    quint16 rclone = 0;
    quint16 ingest = 0;
};

// The suite's own ports (all zero before the application object exists).
const Ports &ports();
// Puts the suite's own ports back into every seam.
void restore();

} // namespace TestPorts
