// A stream that fails after it has loaded, in the real window under Xvfb
// against the fake resource server: the window loads it once more where it
// stood before it tells the user, and a stream that never loads is told
// once. Apart from tst_playerstream, tst_playerreloadswitch,
// tst_playerreloadlater and tst_playerreloadreplay so that CTest runs them
// side by side.
#include "playbacksuite.h"

#include <QApplication>

using namespace PlayerTest;

class TestPlayerReload : public QObject, public PlaybackSuite
{
    Q_OBJECT
private slots:
    void initTestCase() { startSuite(); }
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void failsAfterLoading_data();
    void failsAfterLoading();
    void notMediaIsToldOnce();
};

// The stream fails after it has loaded and played a while (here: the
// connection drops and the server refuses the read that would go on): the
// window loads it once more where it stood before it tells the user, and
// tells only a failure that comes again. A resource given while the reload
// waits is what plays.
void TestPlayerReload::failsAfterLoading_data()
{
    QTest::addColumn<bool>("again");    // the resource is given again once it plays (its seek reads anew)
    QTest::addColumn<int>("refusals");  // answers of 500 after the first; 0: every later one
    QTest::addColumn<QString>("given"); // a file given as the next resource as soon as the failure is logged
    QTest::newRow("once: plays on") << false << 1 << QString();
    QTest::newRow("given again, then once: plays on") << true << 1 << QString();
    QTest::newRow("again after the reload: told") << false << 0 << QString();
    QTest::newRow("another resource while the reload waits") << false << 1 << "tailindex.mp4";
    QTest::newRow("the same resource while the reload waits") << false << 1 << "seg25.mp4";
}

void TestPlayerReload::failsAfterLoading()
{
    QFETCH(bool, again);
    QFETCH(int, refusals);
    QFETCH(QString, given);
    const QString file = QStringLiteral("/files/seg25.mp4");
    const QString reloadLine = QStringLiteral("failed after it had loaded; loading it again at");
    QJsonObject refusal{ { "path", file }, { "status", 500 } };
    if (refusals > 0)
        refusal.insert("count", refusals);
    // Paced to about twice the stream's rate, so that the drop comes some
    // seconds into playback.
    QVERIFY(server->addFault({ { "path", file }, { "bytesPerSecond", 60000 }, { "dropAfterBytes", 240000 }, { "count", 1 } }));
    QVERIFY(server->addFault(refusal));
    play(segmentDetail(0, 0));
    if (again)
        w->setResource(detail(segmentDetail(0, 0)));
    QObject *dialog = w->object(QStringLiteral("errorDialogId"));
    if (!given.isEmpty()) {
        // The reload waits 250 ms for the rest of the failure's reports.
        QTRY_VERIFY_WITH_TIMEOUT(logContains(reloadLine), 20000);
        Detail d = segmentDetail(0, 0);
        d.streamUrl = url(given);
        w->setResource(detail(d));
        QCOMPARE(w->player()->property("source").toUrl(), QUrl(url(given)));
        const qint64 from = w->position();
        QTRY_VERIFY_WITH_TIMEOUT(w->position() > from + 1000, 20000);
        QCOMPARE(w->player()->property("source").toUrl(), QUrl(url(given)));
        QVERIFY(!dialog->property("visible").toBool());
    } else if (refusals > 0) {
        QTRY_VERIFY_WITH_TIMEOUT(w->position() > 6000, 20000);
        QVERIFY(!dialog->property("visible").toBool());
        QCOMPARE(w->playbackState(), int(QMediaPlayer::PlayingState));
        QVERIFY(w->window()->isVisible());
        QVERIFY(logContains(reloadLine));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), 20000);
        QVERIFY(logContains(reloadLine));
        QCOMPARE(dialog->findChild<QObject *>(QStringLiteral("errorTitleId"))->property("text").toString(),
                 QStringLiteral("Resource Error"));
    }
    takeWarnings(); // the media stack's own lines about the refused reads
}

// A stream that never loads (not media at all) is told at once, and nothing
// loads again behind the dialog, though later reports of the same failure
// come after the player has read some of it.
void TestPlayerReload::notMediaIsToldOnce()
{
    const QString file = QStringLiteral("/files/seg25.mp4");
    QVERIFY(server->addFault({ { "path", file }, { "body", QString(QStringLiteral("<p>not a video</p>\n")).repeated(40000) } }));
    w->setResource(detail(segmentDetail(0, 0)));
    QObject *dialog = w->object(QStringLiteral("errorDialogId"));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), 20000);
    // A reload would come 250 ms after a report; two seconds show none.
    const bool reloaded = QTest::qWaitFor([&] {
        return logContains(QStringLiteral("loading it again")) || server->requests(file).size() > 1;
    }, 2000);
    QVERIFY(!reloaded);
    QCOMPARE(server->requests(file).size(), 1);
    takeWarnings();
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPlayerReload test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerreload.moc"
