// Real playback in the real player window under Xvfb: GStreamer plays the
// fake resource server's streams over HTTP, frames reach the video sink, and
// the keys and the in and out point move the real player where the window's
// rules say. What the player asks of the server is tst_playerstream's; the
// seeks made from the window's controls are tst_playerseek's.
#include "mediaclock.h"
#include "playbacksuite.h"

#include <QApplication>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtTest>

using namespace PlayerTest;

class TestPlayerPlayback : public QObject, public PlaybackSuite
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playsAndDrawsFrames();
    void segment_data();
    void segment();
    void noOutPoint();
    void seeksWhileLoading_data();
    void seeksWhileLoading();

private:
    QString playPicture() const;
    // The media's own clock, from now on: the stream's time stamp of each
    // frame the video sink is given, and each position the player reports
    // (the pipeline's, in ms). A loaded machine delays when the test looks,
    // never which frame is decoded: checks made on these, with a tolerance
    // of one frame, do not depend on wall time. The renderer, though, drops
    // the frames it is late for when the GUI thread it hands them to is
    // busy, so where playback starts is read from the reported positions.
    void recordFrames();
    // The first recorded frame (or reported position) at or after ms less
    // one frame (-1 if none yet).
    static qint64 firstFrom(const QList<qint64> &stamps, qint64 ms, double frameMs);
    qint64 firstFrameFrom(qint64 ms, double frameMs) const { return firstFrom(frames, ms, frameMs); }
    qint64 firstPositionFrom(qint64 ms, double frameMs) const { return firstFrom(positions, ms, frameMs); }
    // The first recorded stamp before ms (-1 if none).
    static qint64 firstBefore(const QList<qint64> &stamps, qint64 ms);
    // What was recorded, for a failure's message.
    QString stamps() const;

    MediaClock clock;
    QList<qint64> &frames = clock.frames;
    QList<qint64> &positions = clock.positions;
};

void TestPlayerPlayback::recordFrames()
{
    QVERIFY(clock.start(this, *w));
}

qint64 TestPlayerPlayback::firstFrom(const QList<qint64> &stamps, qint64 ms, double frameMs)
{
    for (qint64 stamp : stamps) {
        if (stamp >= ms - frameMs)
            return stamp;
    }
    return -1;
}

qint64 TestPlayerPlayback::firstBefore(const QList<qint64> &stamps, qint64 ms)
{
    for (qint64 stamp : stamps) {
        if (stamp < ms)
            return stamp;
    }
    return -1;
}

QString TestPlayerPlayback::stamps() const
{
    return clock.text();
}

QString TestPlayerPlayback::playPicture() const
{
    return w->object(QStringLiteral("playOrPauseBtnId"))->property("source").toUrl().fileName();
}

void TestPlayerPlayback::initTestCase()
{
    startSuite();
}

void TestPlayerPlayback::init()
{
    openWindow();
}

void TestPlayerPlayback::cleanup()
{
    closeWindow();
}

void TestPlayerPlayback::playsAndDrawsFrames()
{
    QVideoSink *sink = w->item("videoOutput")->property("videoSink").value<QVideoSink *>();
    QVERIFY(sink);
    int frames = 0;
    connect(sink, &QVideoSink::videoFrameChanged, this, [&frames] { ++frames; });
    play(segmentDetail(0, 0));
    const qint64 first = w->position();
    QTRY_VERIFY_WITH_TIMEOUT(w->position() > first + 500, 10000);
    QTRY_VERIFY(frames > 5);
    QCOMPARE(sink->videoSize(), QSize(320, 180));
    QCOMPARE(playPicture(), QStringLiteral("pause_.png"));
    // Space pauses; the position then stays.
    QTest::keyClick(w->window(), Qt::Key_Space);
    QTRY_COMPARE(w->playbackState(), int(QMediaPlayer::PausedState));
    QCOMPARE(playPicture(), QStringLiteral("play_.png"));
}

void TestPlayerPlayback::segment_data()
{
    QTest::addColumn<qint64>("in");    // frames
    QTest::addColumn<qint64>("out");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("scale");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");

    QTest::newRow("25/1, 10 s to 20 s") << qint64(250) << qint64(500) << 25 << 1 << qint64(10000) << qint64(20000);
    QTest::newRow("30000/1001, frames 300 to 600") << qint64(300) << qint64(600) << 30000 << 1001
                                                   << qint64(10010) << qint64(20020);
}

void TestPlayerPlayback::segment()
{
    QFETCH(qint64, in);
    QFETCH(qint64, out);
    QFETCH(int, rate);
    QFETCH(int, scale);
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);

    const double frame = frameMs(rate, scale);
    recordFrames();
    play(segmentDetail(in, out, rate, scale));
    // Playback starts at the in point: frames from there on reach the sink,
    // and the first position the player reports from there on is the in
    // point's.
    QTRY_VERIFY_WITH_TIMEOUT(firstFrameFrom(startMs, frame) >= 0, 10000);
    QVERIFY2(qAbs(firstPositionFrom(startMs, frame) - startMs) < frame, qPrintable(stamps()));
    QTest::keyClick(w->window(), Qt::Key_Space);
    QTRY_COMPARE(w->playbackState(), int(QMediaPlayer::PausedState));

    // Left at 2 s into the segment lands on the in point.
    QVERIFY(w->seekAndWait(startMs + 2000));
    QTest::keyClick(w->window(), Qt::Key_Left);
    QTRY_COMPARE(w->position(), startMs);

    // Right 3 s before the out point, while playing, stops at the out point.
    QTest::keyClick(w->window(), Qt::Key_Space);
    QTRY_COMPARE(w->playbackState(), int(QMediaPlayer::PlayingState));
    QVERIFY(w->seekAndWait(endMs - 3000));
    QTest::keyClick(w->window(), Qt::Key_Right);
    QTRY_COMPARE(w->playbackState(), int(QMediaPlayer::PausedState));
    QTRY_COMPARE(w->position(), endMs);
    QCOMPARE(playPicture(), QStringLiteral("play_.png"));
    // The axis stands at its right end, the label at the absolute time.
    QCOMPARE(w->item("sliderBarId")->property("value").toDouble(), 1.0);

    // Space starts again at the in point: new frames come from before the
    // segment's middle, and the first position reported before it is the
    // in point's, not the paused one at the out point.
    recordFrames();
    QTest::keyClick(w->window(), Qt::Key_Space);
    QTRY_COMPARE(w->playbackState(), int(QMediaPlayer::PlayingState));
    QCOMPARE(playPicture(), QStringLiteral("pause_.png"));
    const qint64 middle = (startMs + endMs) / 2;
    QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty() && frames.last() < middle, 10000);
    QVERIFY2(qAbs(firstBefore(positions, middle) - startMs) < frame, qPrintable(stamps()));
}

void TestPlayerPlayback::noOutPoint()
{
    // In point 27 s, no out point: playback goes on from the in point to the
    // media's end instead of standing at the in point.
    const double frame = frameMs(25, 1);
    recordFrames();
    play(segmentDetail(675, 0));
    QTRY_VERIFY_WITH_TIMEOUT(firstFrameFrom(27000, frame) >= 0, 10000);
    QVERIFY2(qAbs(firstPositionFrom(27000, frame) - 27000) < frame, qPrintable(stamps()));
    QTRY_COMPARE_WITH_TIMEOUT(w->player()->property("mediaStatus").toInt(), int(QMediaPlayer::EndOfMedia), 15000);
    QVERIFY2(w->position() > 29000, qPrintable(QString::number(w->position())));
    QCOMPARE(w->item("totalTimeLabelId")->property("text").toString(), QStringLiteral("00:00:30:00"));
    // The marked axis spans from the in point to the end.
    QQuickItem *bar = w->item("bar");
    QCOMPARE(bar->property("segmentEndMs").toDouble(), w->player()->property("duration").toDouble());
    // The next start begins at the in point again: new frames come from
    // before the middle of the last three seconds, and the first position
    // reported before it is the in point's, not one at the end.
    recordFrames();
    QTest::keyClick(w->window(), Qt::Key_Space);
    QTRY_COMPARE(w->playbackState(), int(QMediaPlayer::PlayingState));
    QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty() && frames.last() < 28500, 10000);
    QVERIFY2(qAbs(firstBefore(positions, 28500) - 27000) < frame, qPrintable(stamps()));
}

// A seek asked for while the stream still loads is made once it can seek,
// and a pause pressed meanwhile holds: the window's own seek to the in
// point, and a user's. The media player drops a seek it cannot take yet.
void TestPlayerPlayback::seeksWhileLoading_data()
{
    QTest::addColumn<qint64>("in"); // frames
    QTest::addColumn<qint64>("out");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<qint64>("target");

    QTest::newRow("the in point, paused at once") << qint64(250) << qint64(500) << QList<int>{ Qt::Key_Space }
                                                  << qint64(10000);
    QTest::newRow("Right, then paused") << qint64(0) << qint64(0) << QList<int>{ Qt::Key_Right, Qt::Key_Space }
                                        << qint64(5000);
}

void TestPlayerPlayback::seeksWhileLoading()
{
    QFETCH(qint64, in);
    QFETCH(qint64, out);
    QFETCH(QList<int>, keys);
    QFETCH(qint64, target);

    const double frame = frameMs(25, 1);
    w->setResource(detail(segmentDetail(in, out)));
    // The keys come before the event loop runs again, so before the stream
    // has prerolled.
    for (int key : std::as_const(keys))
        QTest::keyClick(w->window(), Qt::Key(key));
    QVERIFY2(!w->player()->property("seekable").toBool(), "the keys must come while the stream still loads");
    QVERIFY(w->waitLoaded());
    // Paused where the seek went: the player's position is the stream time
    // of the frame it stands on.
    QTRY_VERIFY2(qAbs(w->position() - target) < frame, qPrintable(QString::number(w->position())));
    QCOMPARE(w->playbackState(), int(QMediaPlayer::PausedState));
    QCOMPARE(playPicture(), QStringLiteral("play_.png"));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPlayerPlayback test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerplayback.moc"
