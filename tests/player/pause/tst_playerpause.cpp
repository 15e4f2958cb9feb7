// Pause and play as a user meets them in the demo: the real window opened
// as the program opens it (the start-up load runs before the window is first
// drawn), the demo fixture's video streamed over HTTP from the fake resource
// server, real GStreamer under Xvfb, clicks on the control bar's button.
// Checks read the media's own clock: the time stamps of the frames the video
// sink is given and the positions the player reports, with a tolerance of
// one frame.
#include "fakeserverprocess.h"
#include "playersettings.h"
#include "mediaclock.h"
#include "playerwindow.h"

#include <QApplication>
#include <QMediaPlayer>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtTest>

using namespace PlayerTest;

namespace {
// The demo video: 60 s at 25 frames a second, its out point at its end.
constexpr double kFrameMs = 40.0;
}

class TestPlayerPause : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pauseHolds_data();
    void pauseHolds();
    void playAfterTheEnd();

private:
    // A new window, given the demo video by the program's own start-up; the
    // frames and positions are recorded from before its first frame on.
    void open();
    void recordFrames();
    void clickPlayOrPause();
    // The window's thread busy for a moment before a click, as a paint or a
    // loaded machine keeps it: the video sink's next frame is then waiting
    // for that thread when the click arrives, the moment at which a pause
    // used not to hold.
    static void busyWindowThread() { QThread::msleep(100); }
    QString playPicture() const
    {
        return w->object(QStringLiteral("playOrPauseBtnId"))->property("source").toUrl().fileName();
    }
    QString stamps() const;

    QScopedPointer<FakeServerProcess> server;
    QScopedPointer<PlayerWindow> w;
    MediaClock clock;
    QList<qint64> &frames = clock.frames;
    QList<qint64> &positions = clock.positions;
};

void TestPlayerPause::initTestCase()
{
    QString error;
    QVERIFY2(startSuiteServer(server, QStringLiteral(VISTREL_TEST_DIR "/../../fakeserver/demo-fixture.json"), &error),
             qPrintable(error));
}

void TestPlayerPause::init()
{
    launcher::resetSettings();
    clearLog();
    takeWarnings();
    QVERIFY(server->reset());
}

void TestPlayerPause::cleanup()
{
    w.reset();
    frames.clear();
    positions.clear();
    // Less the face picture the demo fixture leaves out.
    QStringList warnings = takeWarnings();
    warnings.removeIf([](const QString &warning) { return warning.contains(QLatin1String("demo-thumbs")); });
    QCOMPARE(warnings, QStringList());
}

void TestPlayerPause::recordFrames()
{
    QVERIFY(clock.start(this, *w));
}

void TestPlayerPause::open()
{
    w.reset(new PlayerWindow);
    QVERIFY2(w->create(), qPrintable(w->error()));
    recordFrames();
    const QString base = QString::fromLatin1(QUrl::toPercentEncoding(server->baseUrl()));
    w->startUp(QStringLiteral("pos=100|50&height=730&tenantId=demo-tenant&userId=u-1001&userName=zhangwei"
                              "&url=%1&resourceId=r-3001&isProductLib=1&theme=0")
                   .arg(base));
    QCOMPARE(w->player()->property("source").toUrl(), QUrl(server->baseUrl() + QStringLiteral("/files/demo-video.mp4")));
}

void TestPlayerPause::clickPlayOrPause()
{
    QQuickItem *button = w->item("playOrPauseBtnId");
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(w->window(), Qt::LeftButton, {}, button->mapToScene(QPointF(13, 13)).toPoint());
}

QString TestPlayerPause::stamps() const
{
    return clock.text();
}

// The first pause after the opening, at a moment of the first seconds or of
// the first minute: the picture stops where the bar's time stops, stays
// there, and play goes on from it.
void TestPlayerPause::pauseHolds_data()
{
    QTest::addColumn<qint64>("at"); // ms of the video at which pause is clicked
    QTest::newRow("after 1 s") << qint64(1000);
    QTest::newRow("after 4 s") << qint64(4000);
    QTest::newRow("after 12 s") << qint64(12000);
    QTest::newRow("after 25 s") << qint64(25000);
}

void TestPlayerPause::pauseHolds()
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
    QVERIFY2(frames.at(beforePlay) <= picture + 1000, qPrintable(QStringLiteral("paused at %1: ").arg(paused) + stamps()));
}

// Played to its end (the stream ends at the out point), play starts again
// from the in point (the start): frames come from there and the position
// moves.
void TestPlayerPause::playAfterTheEnd()
{
    open();
    QVERIFY(w->waitLoaded());
    QTRY_COMPARE_WITH_TIMEOUT(w->playbackState(), int(QMediaPlayer::PlayingState), 10000);
    QVERIFY(w->seekAndWait(57000));
    QTRY_COMPARE_WITH_TIMEOUT(w->player()->property("mediaStatus").toInt(), int(QMediaPlayer::EndOfMedia), 15000);
    QTRY_COMPARE(playPicture(), QStringLiteral("play_.png"));
    QVERIFY2(frames.last() > 59000, qPrintable(stamps()));

    const qsizetype beforePlay = frames.size();
    positions.clear();
    // The stream's data flow held at its end: this error is what leaves the
    // player standing at the end, showing playing, after play.
    const QStringList atTheEnd = takeWarnings();
    QVERIFY2(!atTheEnd.join(QLatin1Char('\n')).contains(QLatin1String("Internal data flow problem")),
             qPrintable(atTheEnd.join(QLatin1Char('\n'))));
    busyWindowThread();
    clickPlayOrPause();
    QTRY_COMPARE(w->playbackState(), int(QMediaPlayer::PlayingState));
    QCOMPARE(playPicture(), QStringLiteral("pause_.png"));
    QTRY_VERIFY2_WITH_TIMEOUT(frames.size() > beforePlay && frames.last() > 1000 && frames.last() < 10000,
                              qPrintable(stamps()), 10000);
    QVERIFY2(!positions.isEmpty() && positions.first() < kFrameMs, qPrintable(stamps()));
    const qint64 from = w->position();
    QTRY_VERIFY_WITH_TIMEOUT(w->position() > from + 500, 10000);
    const QStringList warnings = takeWarnings();
    QVERIFY2(!warnings.join(QLatin1Char('\n')).contains(QLatin1String("Internal data flow problem")),
             qPrintable(warnings.join(QLatin1Char('\n'))));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPlayerPause test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerpause.moc"
