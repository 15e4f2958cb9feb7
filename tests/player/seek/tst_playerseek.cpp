// Seeks made from the real player window's controls under Xvfb, on the fake
// resource server's streams played by real GStreamer: a press on the time
// axis, the rewind and skip buttons, a face appearance's row. Playback itself
// (frames, keys, in and out point) is tst_playerplayback's.
#include "playbacksuite.h"

#include <QApplication>
#include <QtTest>

using namespace PlayerTest;

class TestPlayerSeek : public QObject, public PlaybackSuite
{
    Q_OBJECT
private slots:
    void initTestCase() { startSuite(); }
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void axis_data();
    void axis();
    void rewindAtTheStart_data();
    void rewindAtTheStart();
    void faceAppearanceSeeks_data();
    void faceAppearanceSeeks();

private:
    void clickAxisAt(double value);
};

// A press on the time axis where the handle stands at `value`.
void TestPlayerSeek::clickAxisAt(double value)
{
    QQuickItem *slider = w->item("sliderBarId");
    const double left = slider->property("leftPadding").toDouble();
    const double available = slider->property("availableWidth").toDouble();
    QQuickItem *handle = qvariant_cast<QQuickItem *>(slider->property("handle"));
    const double x = left + handle->width() / 2 + value * (available - handle->width());
    const QPointF scene = slider->mapToScene(QPointF(x, slider->height() / 2));
    QTest::mouseClick(w->window(), Qt::LeftButton, {}, scene.toPoint());
}

void TestPlayerSeek::axis_data()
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

void TestPlayerSeek::axis()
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

void TestPlayerSeek::rewindAtTheStart_data()
{
    QTest::addColumn<qint64>("in");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("landsAt");
    QTest::newRow("no mark, 3 s") << qint64(0) << qint64(3000) << qint64(0);
    QTest::newRow("mark at 10 s, 13 s") << qint64(250) << qint64(13000) << qint64(10000);
}

void TestPlayerSeek::rewindAtTheStart()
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
void TestPlayerSeek::faceAppearanceSeeks_data()
{
    QTest::addColumn<bool>("onIcon");
    QTest::addColumn<bool>("productLib");
    QTest::newRow("right button on the row, asset library") << false << false;
    QTest::newRow("the delete icon, production library") << true << true;
}

void TestPlayerSeek::faceAppearanceSeeks()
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

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPlayerSeek test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerseek.moc"
