// A stream that fails again after the window has loaded it once more, in the
// real window under Xvfb against the fake resource server: once it has
// played a while since the reload, the later failure is loaded again too;
// soon after, it is told.
#include "reloadsuite.h"

#include <QApplication>

using namespace PlayerTest;

class TestPlayerReloadLater : public QObject, public ReloadSuite
{
    Q_OBJECT
private slots:
    void initTestCase() { startSuite(); }
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void failsAgain_data();
    void failsAgain();
    void seeksWhilePausedAreNotPlay();
};

// The reload's reads are paced as well and drop `reloadDrop` bytes in; the
// read that would go on (the only one from `farFrom` on) waits until the
// stream has played `playedMs` since its reload, then is refused.
void TestPlayerReloadLater::failsAgain_data()
{
    QTest::addColumn<int>("reloadDrop");
    QTest::addColumn<int>("farFrom");
    QTest::addColumn<int>("playedMs");
    QTest::addColumn<bool>("reloaded");
    QTest::newRow("13 s after the reload: loaded again") << 600000 << 500000 << 13000 << true;
    QTest::newRow("2 s after a reload that loaded: told") << 200000 << 200000 << 2000 << false;
}

void TestPlayerReloadLater::failsAgain()
{
    QFETCH(int, reloadDrop);
    QFETCH(int, farFrom);
    QFETCH(int, playedMs);
    QFETCH(bool, reloaded);
    QVERIFY(addFirstFailure());
    QVERIFY(holdThenRefuseFrom(farFrom));
    QVERIFY(server->addFault({ { "path", kReloadFile }, { "bytesPerSecond", 60000 }, { "dropAfterBytes", reloadDrop } }));
    play(segmentDetail(0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(reloadedAt().size(), 1, 20000);
    const qint64 first = reloadedAt().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(askedFrom(farFrom), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(w->position() > first + playedMs, 20000);
    QVERIFY(server->releaseHeld());
    QObject *dialog = w->object(QStringLiteral("errorDialogId"));
    if (reloaded) {
        QTRY_COMPARE_WITH_TIMEOUT(reloadedAt().size(), 2, 20000);
        QVERIFY(reloadedAt().constLast() > first + 10000);
        playsOnUntold();
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), 20000);
        QCOMPARE(reloadedAt().size(), 1);
    }
    takeWarnings(); // the media stack's own lines about the refused reads
}

// After the reload the user pauses and presses Right twice, some 5 s apart
// (each seek as far ahead as the time that passed), then plays on: no more
// than the 2 s before the pause has played, so a failure now is told.
void TestPlayerReloadLater::seeksWhilePausedAreNotPlay()
{
    QVERIFY(addFirstFailure());
    play(segmentDetail(0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(reloadedAt().size(), 1, 20000);
    const qint64 first = reloadedAt().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(w->position() > first + 2000, 20000);
    QTest::keyClick(w->window(), Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(w->playbackState(), int(QMediaPlayer::PausedState), 10000);
    for (int press = 0; press < 2; ++press) {
        // The user's 5 s: the paused stream stands where it is.
        const qint64 at = w->position();
        const bool moved = QTest::qWaitFor([&] {
            return w->position() != at || w->playbackState() != int(QMediaPlayer::PausedState);
        }, 5000);
        QVERIFY(!moved);
        // The last read asked for fails once the stream plays on.
        if (press == 1)
            QVERIFY(holdThenRefuseFrom(0));
        QTest::keyClick(w->window(), Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(w->position() >= at + 4900, 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(askedFrom(0), 20000);
    QTest::keyClick(w->window(), Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(w->playbackState(), int(QMediaPlayer::PlayingState), 10000);
    QVERIFY(server->releaseHeld());
    QTRY_VERIFY_WITH_TIMEOUT(w->object(QStringLiteral("errorDialogId"))->property("visible").toBool(), 20000);
    QCOMPARE(reloadedAt().size(), 1);
    takeWarnings(); // the media stack's own lines about the refused read
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPlayerReloadLater test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerreloadlater.moc"
