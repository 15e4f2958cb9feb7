#pragma once

// The fixture of the suites that pause and play as a user meets them in the
// demo (tst_playerpause, tst_playerpauselate): the real window opened as the
// program opens it (the start-up load runs before the window is first
// drawn), the demo fixture's video streamed over HTTP from the fake resource
// server, real GStreamer under Xvfb, clicks on the control bar's button. One
// server per suite and a new window per case: each case is a first pause
// after an opening. Checks read the media's own clock: the time stamps of the
// frames the video sink is given and the positions the player reports, with
// a tolerance of one frame.

#include "fakeserverprocess.h"
#include "mediaclock.h"
#include "pausedframe.h"
#include "playersettings.h"
#include "playerwindow.h"

#include <QMediaPlayer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <initializer_list>

namespace PlayerTest {

class PauseSuite
{
public:
    // The demo video: 60 s at 25 frames a second, its out point at its end.
    static constexpr double kFrameMs = 40.0;

    void startSuite()
    {
        QString error;
        QVERIFY2(startSuiteServer(server, QStringLiteral(VISTREL_TEST_DIR "/../../fakeserver/demo-fixture.json"), &error),
                 qPrintable(error));
    }

    void initCase()
    {
        launcher::resetSettings();
        clearLog();
        takeWarnings();
        QVERIFY(server->reset());
    }

    void cleanupCase()
    {
        w.reset();
        frames.clear();
        positions.clear();
        // Less the face picture the demo fixture leaves out.
        QStringList warnings = takeWarnings();
        warnings.removeIf([](const QString &warning) { return warning.contains(QLatin1String("demo-thumbs")); });
        QCOMPARE(warnings, QStringList());
    }

    // A new window, given the demo video by the program's own start-up; the
    // frames and positions are recorded from before its first frame on. The
    // demo's server unless another one is given.
    void open(FakeServerProcess *from = nullptr)
    {
        if (!from)
            from = server.data();
        w.reset(new PlayerWindow);
        QVERIFY2(w->create(), qPrintable(w->error()));
        recordFrames();
        const QString base = QString::fromLatin1(QUrl::toPercentEncoding(from->baseUrl()));
        w->startUp(QStringLiteral("pos=100|50&height=730&tenantId=demo-tenant&userId=u-1001&userName=zhangwei"
                                  "&url=%1&resourceId=r-3001&isProductLib=1&theme=0")
                       .arg(base));
        QCOMPARE(w->player()->property("source").toUrl(),
                 QUrl(from->baseUrl() + QStringLiteral("/files/demo-video.mp4")));
    }

    void recordFrames() { QVERIFY(clock.start(&recorder, *w)); }

    void clickPlayOrPause()
    {
        QQuickItem *button = w->item("playOrPauseBtnId");
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(w->window(), Qt::LeftButton, {}, button->mapToScene(QPointF(13, 13)).toPoint());
    }

    // The window's thread busy for a moment before a click, as a paint or a
    // loaded machine keeps it: the video sink's next frame is then waiting
    // for that thread when the click arrives, the moment at which a pause
    // used not to hold.
    static void busyWindowThread() { QThread::msleep(100); }

    QString playPicture() const
    {
        return w->object(QStringLiteral("playOrPauseBtnId"))->property("source").toUrl().fileName();
    }

    QString stamps() const { return clock.text(); }

    // The rows of pauseHolds: the moments of the video (ms) at which pause
    // is clicked.
    static void pauseHoldsRows(std::initializer_list<qint64> moments)
    {
        QTest::addColumn<qint64>("at"); // ms of the video at which pause is clicked
        for (qint64 at : moments)
            QTest::addRow("after %lld s", at / 1000) << at;
    }

    // The first pause after the opening, at a moment of the first seconds or
    // of the first minute: the picture stops where the bar's time stops,
    // stays there, and play goes on from it.
    void pauseHolds()
    {
        QFETCH(qint64, at);
        open();
        QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty() && frames.last() >= at, int(at) + 20000);
        QCOMPARE(playPicture(), QStringLiteral("pause_.png"));

        busyWindowThread();
        clickPlayOrPause();
        QTRY_COMPARE(w->playbackState(), int(QMediaPlayer::PausedState));
        QCOMPARE(playPicture(), QStringLiteral("play_.png"));
        // The picture comes to stand on the frame of the bar's time.
        QTRY_VERIFY2_WITH_TIMEOUT(!frames.isEmpty() && qAbs(w->position() - frames.last()) < kFrameMs,
                                  qPrintable(QString::number(w->position()) + QLatin1String("; ") + stamps()), 5000);
        const qint64 paused = w->position();
        const qint64 picture = frames.last();
        // And stays: no later frame reaches the sink, the position stands.
        const qsizetype seen = frames.size();
        const bool ranOn = QTest::qWaitFor(
            [&] {
                for (qsizetype i = seen; i < frames.size(); ++i) {
                    if (frames.at(i) > picture + kFrameMs)
                        return true;
                }
                return false;
            },
            2000);
        QVERIFY2(!ranOn, qPrintable(QStringLiteral("paused at %1: ").arg(paused) + stamps()));
        QCOMPARE(w->position(), paused);

        // Play goes on from the picture: the first frame after it is the next
        // ones of the paused picture, not one far ahead of it.
        const qsizetype beforePlay = frames.size();
        clickPlayOrPause();
        QTRY_COMPARE(w->playbackState(), int(QMediaPlayer::PlayingState));
        QCOMPARE(playPicture(), QStringLiteral("pause_.png"));
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() > beforePlay && frames.last() > picture + 1000, 10000);
        QVERIFY2(frames.at(beforePlay) <= picture + 1000,
                 qPrintable(QStringLiteral("paused at %1: ").arg(paused) + stamps()));
    }

    // The rows of seekInPauseHolds: the bar's skip buttons.
    static void seekInPauseRows()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<qint64>("skip"); // ms the button moves the position
        QTest::newRow("skip forward") << QStringLiteral("speedId") << qint64(5000);
        QTest::newRow("skip back") << QStringLiteral("rewindBtnId") << qint64(-5000);
    }

    // A skip while paused, the window's thread held right after the click
    // for longer than the video sink waits for it: the one frame the seek
    // brings is then handed over too late. The picture still comes to the
    // place asked for, and the bar stays there.
    void seekInPauseHolds()
    {
        QFETCH(QString, button);
        QFETCH(qint64, skip);
        open();
        QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty() && frames.last() >= 6000, 26000);
        clickPlayOrPause();
        QTRY_COMPARE(w->playbackState(), int(QMediaPlayer::PausedState));
        QTRY_VERIFY2_WITH_TIMEOUT(!frames.isEmpty() && qAbs(w->position() - frames.last()) < kFrameMs,
                                  qPrintable(QString::number(w->position()) + QLatin1String("; ") + stamps()), 5000);
        const qint64 paused = w->position();

        QQuickItem *skipButton = w->item(button);
        QVERIFY(skipButton && skipButton->isVisible());
        QTest::mouseClick(w->window(), Qt::LeftButton, {}, skipButton->mapToScene(QPointF(13, 13)).toPoint());
        QThread::msleep(1500);
        QTRY_VERIFY2_WITH_TIMEOUT(!frames.isEmpty() && qAbs(w->position() - frames.last()) < kFrameMs,
                                  qPrintable(QString::number(w->position()) + QLatin1String("; ") + stamps()), 5000);
        QVERIFY2(qAbs(w->position() - (paused + skip)) < kFrameMs,
                 qPrintable(QStringLiteral("paused at %1: ").arg(paused) + stamps()));
        QCOMPARE(w->playbackState(), int(QMediaPlayer::PausedState));
    }

    // A video whose picture ends at 3 s while its sound goes on to 9 s,
    // served under the demo video's name by a server of its own, paused in
    // the sound past the picture's end: the bar stays where the user paused
    // and play goes on from there, not from the video's last picture.
    void pauseAfterVideoEndHolds()
    {
        constexpr qint64 videoEndMs = 3000;
        QTemporaryDir media;
        QVERIFY(media.isValid());
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     { "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=3",
                       "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=9", "-c:v", "libx264",
                       "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k",
                       "-movflags", "+faststart", media.filePath(QStringLiteral("demo-video.mp4")) });
        QVERIFY(ffmpeg.waitForFinished(60000));
        QVERIFY2(ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0,
                 ffmpeg.readAllStandardError().constData());
        FakeServerProcess shortVideo(QStringLiteral(VISTREL_TEST_DIR "/../../fakeserver/demo-fixture.json"),
                                     media.path());
        QVERIFY2(shortVideo.start(), qPrintable(shortVideo.errorString()));

        open(&shortVideo);
        QTRY_VERIFY_WITH_TIMEOUT(w->position() >= videoEndMs + 2500, 30000);
        QVERIFY2(!frames.isEmpty() && frames.last() < videoEndMs, qPrintable(stamps()));
        clickPlayOrPause();
        QTRY_COMPARE(w->playbackState(), int(QMediaPlayer::PausedState));
        const qint64 paused = w->position();
        const qsizetype sincePause = positions.size();
        // The window's own seek at the pause brings the bar to its frame's
        // start, a little before the click.
        QVERIFY2(paused >= videoEndMs + 2000, qPrintable(QString::number(paused)));
        // Longer than a pause is given to bring its frame, twice over: the bar
        // does not go back to the last frame.
        const bool movedBack = QTest::qWaitFor([&] { return w->position() < paused - kFrameMs; },
                                               3 * PausedFrame::kWaitMs + 500);
        QVERIFY2(!movedBack, qPrintable(QStringLiteral("paused at %1, now at %2: ").arg(paused).arg(w->position())
                                        + stamps()));
        QVERIFY2(qAbs(w->position() - paused) < kFrameMs, qPrintable(QString::number(w->position())));

        clickPlayOrPause();
        QTRY_COMPARE(w->playbackState(), int(QMediaPlayer::PlayingState));
        QTRY_VERIFY_WITH_TIMEOUT(w->position() > paused + 500, 10000);
        QVERIFY2(std::none_of(positions.cbegin() + sincePause, positions.cend(),
                              [&](qint64 p) { return p > videoEndMs && p < paused - kFrameMs; }),
                 qPrintable(stamps()));
        w.reset();
    }

    QScopedPointer<FakeServerProcess> server;
    QScopedPointer<PlayerWindow> w;
    MediaClock clock;
    QList<qint64> &frames = clock.frames;
    QList<qint64> &positions = clock.positions;

private:
    // What the clock's connections live as long as: the suite.
    QObject recorder;
};

} // namespace PlayerTest
