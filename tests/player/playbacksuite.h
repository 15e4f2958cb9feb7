#pragma once

// The fixture of the suites that play the fake resource server's streams in
// the real window under Xvfb (tst_playerplayback, tst_playerseek,
// tst_playerstream and the reload suites): one server per suite, a new
// window per case, and the details of the test media.

#include "fakeserverprocess.h"
#include "playersettings.h"
#include "playerwindow.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QtTest>

namespace PlayerTest {

class PlaybackSuite
{
public:
    // One frame of the media's rate, in ms.
    static double frameMs(int rate, int scale) { return 1000.0 * scale / rate; }

    QString url(const QString &file) const { return server->baseUrl() + QStringLiteral("/files/") + file; }

    Detail segmentDetail(qint64 in, qint64 out, int rate = 25, int scale = 1) const
    {
        Detail d;
        d.streamUrl = url(rate == 25 ? QStringLiteral("seg25.mp4") : QStringLiteral("seg2997.mp4"));
        d.width = 320;
        d.height = 180;
        d.inpoint = in;
        d.outpoint = out;
        d.markPoint = in > 0 || out > 0;
        d.standardRate = rate;
        d.standardScale = scale;
        return d;
    }

    // Loads the detail and waits until it plays from where it starts.
    void play(const Detail &d)
    {
        w->setResource(detail(d));
        QVERIFY(w->waitLoaded());
        QTRY_COMPARE_WITH_TIMEOUT(w->playbackState(), int(QMediaPlayer::PlayingState), 10000);
        // The seek to the in point, kept while the stream loaded, is made.
        QCOMPARE(w->window()->property("pendingSeekMs").toDouble(), -1.0);
    }

    // The Range header of each request for the file, in order.
    QStringList rangesAsked(const QString &file) const
    {
        QStringList ranges;
        for (const QJsonValue &r : server->requests(QStringLiteral("/files/") + file))
            ranges.append(r[QStringLiteral("headers")].toObject().value(QStringLiteral("Range")).toString());
        return ranges;
    }

    void startSuite()
    {
        QString error;
        QVERIFY2(startSuiteServer(server, QString(), &error), qPrintable(error));
    }

    void openWindow()
    {
        launcher::resetSettings();
        clearLog();
        takeWarnings();
        QVERIFY(server->reset());
        w.reset(new PlayerWindow);
        QVERIFY2(w->open(QPoint(100, 50), 730), qPrintable(w->error()));
    }

    void closeWindow()
    {
        w.reset();
        QCOMPARE(takeWarnings(), QStringList());
    }

    QScopedPointer<FakeServerProcess> server;
    QScopedPointer<PlayerWindow> w;
};

} // namespace PlayerTest
