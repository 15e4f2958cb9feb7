// Pause and play as a user meets them in the demo (tests/player/pausesuite.h),
// later in the demo's video than tst_playerpause: the first pause after an
// opening clicked after 25 s, and play after the video's end.
#include "pausesuite.h"

#include <QApplication>
#include <QtTest>

using namespace PlayerTest;

class TestPlayerPauseLate : public QObject, public PauseSuite
{
    Q_OBJECT
private slots:
    void initTestCase() { startSuite(); }
    void init() { initCase(); }
    void cleanup() { cleanupCase(); }

    void pauseHolds_data() { pauseHoldsRows({ 25000 }); }
    void pauseHolds() { PauseSuite::pauseHolds(); }
    void playAfterTheEnd();
};

// Played to its end (the stream ends at the out point), play starts again
// from the in point (the start): frames come from there and the position
// moves.
void TestPlayerPauseLate::playAfterTheEnd()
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
    TestPlayerPauseLate test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerpauselate.moc"
