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

// A clip whose out point is 12 s in fails some 3 s in and is reloaded; it is
// played to its out point, then again from its in point. The failure on the
// replay, 4 s in, comes after more than 10 s of playback since the reload,
// though the clip never stood 10 s past the point it was reloaded at.
void TestPlayerReloadReplay::playedOverReplays()
{
    QVERIFY(addFirstFailure());
    play(segmentDetail(0, 300));
    QTRY_COMPARE_WITH_TIMEOUT(reloadedAt().size(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(w->playbackState() == int(QMediaPlayer::PausedState) && w->position() >= 11900, 25000);
    // The replay reads from the start again: paced, dropped some 6.8 s in,
    // and the read that would go on waits, then is refused.
    QVERIFY(holdThenRefuseFrom(150000));
    QVERIFY(server->addFault({ { "path", kReloadFile }, { "bytesPerSecond", 60000 }, { "dropAfterBytes", 200000 }, { "count", 1 } }));
    w->call0("startOrPause");
    QTRY_VERIFY_WITH_TIMEOUT(w->playbackState() == int(QMediaPlayer::PlayingState) && w->position() < 3000, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(askedFrom(150000) && w->position() > 4000, 20000);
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
