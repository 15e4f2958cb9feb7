// Real playback in the real player window under Xvfb: GStreamer plays the
// fake resource server's streams over HTTP, frames reach the video sink, and
// the keys, the control bar and the in and out point move the real player
// where the window's rules say. What the player asks of the server is
// tst_playerstream's.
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
    void axis_data();
    void axis();
    void rewindAtTheStart_data();
    void rewindAtTheStart();
    void faceAppearanceSeeks_data();
    void faceAppearanceSeeks();
    void seeksWhileLoading_data();
    void seeksWhileLoading();

private:
    void clickAxisAt(double value);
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
    static double frameMs(int rate, int scale) { return 1000.0 * scale / rate; }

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

// A press on the time axis where the handle stands at `value`.
void TestPlayerPlayback::clickAxisAt(double value)
{
    QQuickItem *slider = w->item("sliderBarId");
    const double left = slider->property("leftPadding").toDouble();
    const double available = slider->property("availableWidth").toDouble();
    QQuickItem *handle = qvariant_cast<QQuickItem *>(slider->property("handle"));
    const double x = left + handle->width() / 2 + value * (available - handle->width());
    const QPointF scene = slider->mapToScene(QPointF(x, slider->height() / 2));
    QTest::mouseClick(w->window(), Qt::LeftButton, {}, scene.toPoint());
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

void TestPlayerPlayback::axis_data()
{
    QTest::addColumn<bool>("mark");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("press");
    QTest::addColumn<qint64>("target");

    // Without a mark the axis spans the media (30 s); with a mark from 10 s
    // to 20 s it spans the segment, and the label still shows the absolute
    // position.
    QTest::newRow("no mark, half") << false << qint64(15000) << 0.5 << "00:00:15:00" << 0.75 << qint64(22500);
    QTest::newRow("no mark, start") << false << qint64(0) << 0.0 << "00:00:00:00" << 0.25 << qint64(7500);
    QTest::newRow("mark, middle") << true << qint64(15000) << 0.5 << "00:00:15:00" << 1.0 << qint64(20000);
    QTest::newRow("mark, in point") << true << qint64(10000) << 0.0 << "00:00:10:00" << 0.5 << qint64(15000);
}

void TestPlayerPlayback::axis()
{
    QFETCH(bool, mark);
    QFETCH(qint64, position);
    QFETCH(double, value);
    QFETCH(QString, label);
    QFETCH(double, press);
    QFETCH(qint64, target);

    play(mark ? segmentDetail(250, 500) : segmentDetail(0, 0));
    QTest::keyClick(w->window(), Qt::Key_Space);
    QTRY_COMPARE(w->playbackState(), int(QMediaPlayer::PausedState));
    QVERIFY(w->seekAndWait(position));
    QQuickItem *slider = w->item("sliderBarId");
    QTRY_COMPARE(slider->property("value").toDouble(), value);
    QTRY_COMPARE(w->item("lablePosTimeId")->property("text").toString(), label);

    // A press on the axis seeks there; one pixel of the axis is the tolerance.
    clickAxisAt(press);
    const double span = mark ? 10000.0 : 30000.0;
    const double pixel = span / (slider->property("availableWidth").toDouble() - 13);
    QTRY_VERIFY2(qAbs(w->position() - target) <= pixel, qPrintable(QString::number(w->position())));
}

void TestPlayerPlayback::rewindAtTheStart_data()
{
    QTest::addColumn<qint64>("in");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("landsAt");
    QTest::newRow("no mark, 3 s") << qint64(0) << qint64(3000) << qint64(0);
    QTest::newRow("mark at 10 s, 13 s") << qint64(250) << qint64(13000) << qint64(10000);
}

void TestPlayerPlayback::rewindAtTheStart()
{
    QFETCH(qint64, in);
    QFETCH(qint64, from);
    QFETCH(qint64, landsAt);

    play(segmentDetail(in, in ? 500 : 0));
    QTest::keyClick(w->window(), Qt::Key_Space);
    QTRY_COMPARE(w->playbackState(), int(QMediaPlayer::PausedState));
    QVERIFY(w->seekAndWait(from));
    QTest::mouseClick(w->window(), Qt::LeftButton, {},
                      w->item("rewindBtnId")->mapToScene(QPointF(13, 13)).toPoint());
    QTRY_COMPARE(w->position(), landsAt);
    // The skip forward button goes 5 s on.
    QTest::mouseClick(w->window(), Qt::LeftButton, {}, w->item("speedId")->mapToScene(QPointF(13, 13)).toPoint());
    QTRY_COMPARE(w->position(), landsAt + 5000);
}

// A face's appearance row seeks with any button; a click on its delete
// icon seeks first, then asks, and cancelling keeps the new position.
void TestPlayerPlayback::faceAppearanceSeeks_data()
{
    QTest::addColumn<bool>("onIcon");
    QTest::addColumn<bool>("productLib");
    QTest::newRow("right button on the row, asset library") << false << false;
    QTest::newRow("the delete icon, production library") << true << true;
}

void TestPlayerPlayback::faceAppearanceSeeks()
{
    QFETCH(bool, onIcon);
    QFETCH(bool, productLib);
    launcher::isProductLib = productLib ? 1 : 0;
    // Frame 300 at 25 frames a second, paused: the player's position is the
    // stream time of the frame it stands on.
    const qint64 target = 12000;
    const double frame = frameMs(25, 1);
    play(segmentDetail(0, 0));
    QVERIFY(QMetaObject::invokeMethod(w->window(), "setUserCanEdit", Q_ARG(QVariant, true)));
    const QJsonArray faces{ QJsonObject{ { "id", "f1" }, { "faceId", "p1" }, { "faceName", "李明" }, { "groupType", 0 },
                                         { "resourceId", "r1" }, { "rootId", "r1" },
                                         { "faceDetails", QJsonArray{ QJsonObject{ { "startFrame", 100 }, { "endFrame", 150 } },
                                                                      QJsonObject{ { "startFrame", 300 }, { "endFrame", 320 } } } } } };
    QVERIFY(QMetaObject::invokeMethod(w->window(), "setFaceInfo", Q_ARG(QVariant, QVariant(faces))));
    QTest::mouseClick(w->window(), Qt::LeftButton, {},
                      w->item("tabBtnFaceId")->mapToScene(QPointF(20, 10)).toPoint());
    QTest::keyClick(w->window(), Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(w->playbackState(), int(QMediaPlayer::PausedState), 15000);

    QQuickItem *row = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((row = w->visualItem("faceAppearance300")), 15000);
    const QPoint onRow = row->mapToScene(QPointF(40, 15)).toPoint();
    QTest::mouseMove(w->window(), onRow);
    QObject *dialog = w->object("myMessageDialog");
    if (!onIcon) {
        QTest::mouseClick(w->window(), Qt::RightButton, {}, onRow);
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(w->position() - target) < frame, qPrintable(QString::number(w->position())),
                                  15000);
        QVERIFY(!dialog->property("visible").toBool());
        QVERIFY(!w->visualItem("faceAppearanceDeleteId", row)->isVisible());
        return;
    }
    QQuickItem *icon = w->visualItem("faceAppearanceDeleteId", row);
    QTRY_VERIFY_WITH_TIMEOUT(icon && icon->isVisible(), 15000);
    QTest::mouseClick(w->window(), Qt::LeftButton, {}, icon->mapToScene(QPointF(6, 6)).toPoint());
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(w->position() - target) < frame, qPrintable(QString::number(w->position())), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 15000);
    QCOMPARE(dialog->property("message").toString(), QStringLiteral("确定删除该时码段?"));
    QTest::mouseClick(w->window(), Qt::LeftButton, {},
                      w->item("cancelBtnId")->mapToScene(QPointF(26, 11)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), 15000);
    QVERIFY2(qAbs(w->position() - target) < frame, qPrintable(QString::number(w->position())));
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
