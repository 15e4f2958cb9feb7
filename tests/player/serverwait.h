#pragma once

// Acting while the player waits for the fake resource server: the player's
// requests block in a wait of their own, inside which the test's own
// actions (a second request, a click) run as they would for a user.

#include "fakeserverprocess.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Runs work; once the server has received a request for path, runs action
// from inside whatever wait is in progress then. False when the request
// never came while work ran. The record is read with a wait of its own,
// inside which the poll may fire again: it is skipped then.
inline bool whenServerSees(FakeServerProcess &server, const QString &path, const std::function<void()> &action,
                           const std::function<void()> &work)
{
    bool fired = false;
    bool busy = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (fired || busy)
            return;
        busy = true;
        const bool seen = !server.requests(path).isEmpty();
        busy = false;
        if (seen) {
            fired = true;
            poll.stop();
            action();
        }
    });
    poll.start();
    work();
    poll.stop();
    return fired;
}
