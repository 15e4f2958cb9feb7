// A stream that fails, then a switch to another resource before the
// failure's last reports have come, in the real window under Xvfb against
// the fake resource server: a report that may be the failed stream's is
// not told for what is given now. Apart from tst_playerreload so that CTest
// runs them side by side.
#include "playbacksuite.h"

#include <QApplication>

using namespace PlayerTest;

class TestPlayerReloadSwitch : public QObject, public PlaybackSuite
{
    Q_OBJECT
private slots:
    void initTestCase() { startSuite(); }
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void notMediaAfterAFailureIsTold();
    void lateReportAfterTheSwitch_data();
    void lateReportAfterTheSwitch();
};

// A stream given while the failed one's reload waits may still get that
// one's last reports before it loads, so the first report before it loads
// loads it once more; a stream that truly never loads is still told, and
// nothing loads again behind the dialog.
void TestPlayerReloadSwitch::notMediaAfterAFailureIsTold()
{
    const QString failing = QStringLiteral("/files/seg25.mp4");
    const QString notMedia = QStringLiteral("/files/tailindex.mp4");
    QVERIFY(server->addFault({ { "path", failing }, { "bytesPerSecond", 60000 }, { "dropAfterBytes", 240000 }, { "count", 1 } }));
    QVERIFY(server->addFault({ { "path", failing }, { "status", 500 }, { "count", 1 } }));
    QVERIFY(server->addFault({ { "path", notMedia }, { "body", QString(QStringLiteral("<p>not a video</p>\n")).repeated(40000) } }));
    play(segmentDetail(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(logContains(QStringLiteral("failed after it had loaded; loading it again")), 20000);
    Detail d = segmentDetail(0, 0);
    d.streamUrl = url(QStringLiteral("tailindex.mp4"));
    w->setResource(detail(d));
    QObject *dialog = w->object(QStringLiteral("errorDialogId"));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), 20000);
    // Loaded once more at most: once for a report that may have been the
    // failed stream's, never for the one told.
    const qsizetype loads = server->requests(notMedia).size();
    QVERIFY2(loads >= 1 && loads <= 2, qPrintable(QString::number(loads)));
    const bool loadedAgain = QTest::qWaitFor([&] { return server->requests(notMedia).size() > loads; }, 2000);
    QVERIFY(!loadedAgain);
    takeWarnings();
}

// The failed stream's last report, when it comes after the switch to the
// resource given while its reload waited, or after the user has stepped on
// to another (it does on a busy machine, the backend's own timing, not to
// be had on call): emitted by the player as the backend emits it. What is
// given plays or shows on, untold.
void TestPlayerReloadSwitch::lateReportAfterTheSwitch_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("given"); // empty: the resource has no stream file
    QTest::addColumn<bool>("twice");    // a second resource like it given before the report
    QTest::addColumn<bool>("thenVideo"); // then a video, which has not loaded when the report comes
    QTest::newRow("a video") << 0 << "tailindex.mp4" << false << false;
    QTest::newRow("a picture") << 3 << "tailindex.mp4" << false << false;
    QTest::newRow("no stream file") << 0 << QString() << false << false;
    QTest::newRow("a picture, then another") << 3 << "tailindex.mp4" << true << false;
    QTest::newRow("no stream file twice") << 0 << QString() << true << false;
    QTest::newRow("a picture, then a video") << 3 << "tailindex.mp4" << false << true;
}

void TestPlayerReloadSwitch::lateReportAfterTheSwitch()
{
    QFETCH(int, type);
    QFETCH(QString, given);
    QFETCH(bool, twice);
    QFETCH(bool, thenVideo);
    const QString failing = QStringLiteral("/files/seg25.mp4");
    QVERIFY(server->addFault({ { "path", failing }, { "bytesPerSecond", 60000 }, { "dropAfterBytes", 240000 }, { "count", 1 } }));
    QVERIFY(server->addFault({ { "path", failing }, { "status", 500 }, { "count", 1 } }));
    play(segmentDetail(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(logContains(QStringLiteral("failed after it had loaded; loading it again")), 20000);
    Detail d = segmentDetail(0, 0);
    d.type = type;
    d.streamUrl = given.isEmpty() ? QString() : url(given);
    w->setResource(detail(d));
    if (twice) {
        d.id = QStringLiteral("res-2");
        w->setResource(detail(d));
    }
    if (thenVideo) {
        d.id = QStringLiteral("res-3");
        d.type = 0;
        w->setResource(detail(d));
    }
    QVERIFY(QMetaObject::invokeMethod(w->player(), "errorOccurred", Qt::DirectConnection,
                                      Q_ARG(QMediaPlayer::Error, QMediaPlayer::ResourceError),
                                      Q_ARG(QString, QStringLiteral("Internal data stream error."))));
    QObject *dialog = w->object(QStringLiteral("errorDialogId"));
    QVERIFY(!dialog->property("visible").toBool());
    if ((type == 0 || thenVideo) && !given.isEmpty()) {
        const qint64 from = w->position();
        QTRY_VERIFY_WITH_TIMEOUT(w->position() > from + 1000, 20000);
        QCOMPARE(w->player()->property("source").toUrl(), QUrl(url(given)));
        QCOMPARE(w->playbackState(), int(QMediaPlayer::PlayingState));
    }
    QVERIFY(!dialog->property("visible").toBool());
    QVERIFY(w->window()->isVisible());
    takeWarnings();
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPlayerReloadSwitch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerreloadswitch.moc"
