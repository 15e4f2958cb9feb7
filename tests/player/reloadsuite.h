#pragma once

// The fixture of the suites where a stream fails again after the window has
// loaded it once more (tst_playerreloadlater, tst_playerreloadreplay): the
// playback suites' fixture, the first failure as the fake server makes it,
// and where the window logged its reloads.

#include "playbacksuite.h"

namespace PlayerTest {

inline const QString kReloadFile = QStringLiteral("/files/seg25.mp4");

// Where each reload played from, as logged.
inline QList<qint64> reloadedAt()
{
    const QString reloadLine = QStringLiteral("failed after it had loaded; loading it again at ");
    QList<qint64> at;
    for (const QString &line : log()) {
        const qsizetype i = line.indexOf(reloadLine);
        if (i >= 0)
            at.append(line.mid(i + reloadLine.size()).section(QLatin1Char(' '), 0, 0).toLongLong());
    }
    return at;
}

class ReloadSuite : public PlaybackSuite
{
protected:
    // Whether the server has been asked for the file from `from` on (and
    // before `below`, when given) since the hold was set: an earlier read
    // from there (the first pass over the clip) is not the one that waits,
    // and a release sent before that one comes would leave it waiting for
    // good.
    bool askedFrom(qint64 from, qint64 below = 0)
    {
        const QJsonArray requests = server->requests(kReloadFile);
        for (qsizetype i = requestsBeforeHold; i < requests.size(); ++i) {
            const QString range = requests.at(i)[QStringLiteral("headers")].toObject().value(QStringLiteral("Range")).toString();
            if (!range.startsWith(QLatin1String("bytes=")))
                continue;
            const qint64 start = range.mid(6).section(QLatin1Char('-'), 0, 0).toLongLong();
            if (start >= from && (below <= 0 || start < below))
                return true;
        }
        return false;
    }
    // The first failure: the first read drops some 8 s into the stream and
    // the read that would go on is refused.
    bool addFirstFailure()
    {
        return server->addFault({ { "path", kReloadFile }, { "bytesPerSecond", 60000 }, { "dropAfterBytes", 240000 }, { "count", 1 } })
            && server->addFault({ { "path", kReloadFile }, { "status", 500 }, { "count", 1 } });
    }
    // The read from `from` on (and before `below`, when given), when it
    // comes, waits until the test lets it go, then is refused.
    bool holdThenRefuseFrom(qint64 from, qint64 below = 0)
    {
        requestsBeforeHold = server->requests(kReloadFile).size();
        QJsonObject fault{ { "path", kReloadFile }, { "rangeFrom", from }, { "hold", true }, { "status", 500 }, { "count", 1 } };
        if (below > 0)
            fault.insert("rangeBelow", below);
        return server->addFault(fault);
    }
    // The stream plays on, and the user has been told nothing.
    void playsOnUntold()
    {
        const qint64 from = w->position();
        QTRY_VERIFY_WITH_TIMEOUT(w->position() > from + 1000, 20000);
        QVERIFY(!w->object(QStringLiteral("errorDialogId"))->property("visible").toBool());
        QCOMPARE(w->playbackState(), int(QMediaPlayer::PlayingState));
        QVERIFY(w->window()->isVisible());
    }

private:
    qsizetype requestsBeforeHold = 0;
};

} // namespace PlayerTest
