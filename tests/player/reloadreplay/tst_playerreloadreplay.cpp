// A clip that fails and is reloaded, then played to its out point and again
// from its in point, in the real window under Xvfb against the fake
// resource server: its playback since the reload counts over the replays, so
// a later failure is loaded again too.
#include "reloadsuite.h"

#include <QApplication>

using namespace PlayerTest;

class TestPlayerReloadReplay : public QObject, public ReloadSuite
{
    Q_OBJECT
private slots:
    void initTestCase() { startSuite(); }
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void playedOverReplays();
};

// A clip whose out point is 12 s in fails a few seconds in and is
// reloaded; it is played to its out point, then again from its in point.
// The failure on the replay comes after more than 10 s of playback since
// the reload, though the clip never stood 10 s past the point it was
// reloaded at.
void TestPlayerReloadReplay::playedOverReplays()
{
    QVERIFY(addFirstFailure());
    play(segmentDetail(0, 300));
    QTRY_COMPARE_WITH_TIMEOUT(reloadedAt().size(), 1, 20000);
    const qint64 first = reloadedAt().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(w->playbackState() == int(QMediaPlayer::PausedState) && w->position() >= 11900, 25000);
    // The replay reads from the start again: paced, dropped some 8 s in,
    // and the read that would go on waits, then is refused. The pause at
    // the out point seeks there, and its read (from some 360,000 bytes on)
    // can come after these are set: neither may take it.
    QVERIFY(holdThenRefuseFrom(150000, 300000));
    QVERIFY(server->addFault({ { "path", kReloadFile }, { "bytesPerSecond", 60000 }, { "dropAfterBytes", 260000 }, { "rangeBelow", 150000 }, { "count", 1 } }));
    w->call0("startOrPause");
    QTRY_VERIFY_WITH_TIMEOUT(w->playbackState() == int(QMediaPlayer::PlayingState) && w->position() < 3000, 10000);
    // The refusal goes out once the playback since the reload (to the out
    // point, then the replay) is past 10 s with a second to spare: where
    // the first failure came varies with the machine's load.
    const qint64 replayed = qMax<qint64>(4000, first - 1000);
    QTRY_VERIFY_WITH_TIMEOUT(askedFrom(150000, 300000) && w->position() > replayed, 20000);
    QVERIFY(server->releaseHeld());
    QTRY_COMPARE_WITH_TIMEOUT(reloadedAt().size(), 2, 20000);
    playsOnUntold();
    takeWarnings();
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPlayerReloadReplay test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerreloadreplay.moc"
