// A stream that fails after it has loaded, in the real window under Xvfb
// against the fake resource server: the window loads it once more where it
// stood before it tells the user (again for a later failure once it has
// played on), and a stream that never loads is told once. Apart from
// tst_playerstream so that CTest runs the two side by side.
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
    void failsAgainFarApart();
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

// Two passing failures of one long stream, the second after the stream has
// played on well past its reload: each is loaded again, and the user is
// told neither.
void TestPlayerReload::failsAgainFarApart()
{
    const QString file = QStringLiteral("/files/seg25.mp4");
    const QString reloadLine = QStringLiteral("failed after it had loaded; loading it again at ");
    // The first read drops some 8 s into the stream and the read that would
    // go on is refused. The reload's reads are paced as well and drop some
    // 20 s in; the read that would go on there (the only one that far in)
    // waits until the stream has played 10 s past its reload, then is
    // refused.
    QVERIFY(server->addFault({ { "path", file }, { "bytesPerSecond", 60000 }, { "dropAfterBytes", 240000 }, { "count", 1 } }));
    QVERIFY(server->addFault({ { "path", file }, { "status", 500 }, { "count", 1 } }));
    QVERIFY(server->addFault({ { "path", file }, { "rangeFrom", 500000 }, { "hold", true }, { "status", 500 }, { "count", 1 } }));
    QVERIFY(server->addFault({ { "path", file }, { "bytesPerSecond", 60000 }, { "dropAfterBytes", 600000 } }));
    play(segmentDetail(0, 0));
    QObject *dialog = w->object(QStringLiteral("errorDialogId"));
    // Where each reload plays from, as logged.
    const auto reloadedAt = [&] {
        QList<qint64> at;
        for (const QString &line : log()) {
            const qsizetype i = line.indexOf(reloadLine);
            if (i >= 0)
                at.append(line.mid(i + reloadLine.size()).section(QLatin1Char(' '), 0, 0).toLongLong());
        }
        return at;
    };
    QTRY_COMPARE_WITH_TIMEOUT(reloadedAt().size(), 1, 20000);
    const qint64 first = reloadedAt().constFirst();
    const auto farIn = [&] {
        for (const QJsonValue &r : server->requests(file)) {
            const QString range = r[QStringLiteral("headers")].toObject().value(QStringLiteral("Range")).toString();
            if (range.startsWith(QLatin1String("bytes=")) && range.mid(6).section(QLatin1Char('-'), 0, 0).toLongLong() >= 500000)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(farIn(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(w->position() > first + 10500, 20000);
    QVERIFY(server->releaseHeld());
    QTRY_COMPARE_WITH_TIMEOUT(reloadedAt().size(), 2, 20000);
    QVERIFY(reloadedAt().constLast() > first + 10000);
    const qint64 from = w->position();
    QTRY_VERIFY_WITH_TIMEOUT(w->position() > from + 1000, 20000);
    QVERIFY(!dialog->property("visible").toBool());
    QCOMPARE(w->playbackState(), int(QMediaPlayer::PlayingState));
    QVERIFY(w->window()->isVisible());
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
