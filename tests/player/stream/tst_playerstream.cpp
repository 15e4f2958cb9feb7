// What the player asks of the fake resource server while it plays in the
// real window under Xvfb: the ranged reads of a file whose index is at its
// end, how it gets past a dropped or a short answer, and how it leaves the
// reading of one stream behind for the next.
#include "playbacksuite.h"

#include <QApplication>
#include <QRegularExpression>

using namespace PlayerTest;

class TestPlayerStream : public QObject, public PlaybackSuite
{
    Q_OBJECT
private slots:
    void initTestCase() { startSuite(); }
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void changesMediaRepeatedly_data();
    void changesMediaRepeatedly();
    void indexAtTheEnd();
    void droppedMidStream();
    void fileCutShort();
};

// A user goes from resource to resource while the stream of the one before
// still loads or plays: each change must leave the old stream's reading
// behind (its HTTP source stopped before the new one starts), and the last
// resource plays without an error.
void TestPlayerStream::changesMediaRepeatedly_data()
{
    QTest::addColumn<bool>("playing"); // each one plays before the next, or is still being read
    QTest::addColumn<int>("changes");
    // Each file in turn, the one before it still playing, or still being
    // read.
    QTest::newRow("while playing") << true << 4;
    QTest::newRow("while loading") << false << 4;
}

void TestPlayerStream::changesMediaRepeatedly()
{
    QFETCH(bool, playing);
    QFETCH(int, changes);
    const QStringList files{ QStringLiteral("seg25.mp4"), QStringLiteral("tailindex.mp4"),
                             QStringLiteral("audio.m4a"), QStringLiteral("seg2997.mp4") };
    for (int i = 0; i < changes; ++i) {
        const QString &file = files.at(i % files.size());
        Detail d = segmentDetail(0, 0);
        d.streamUrl = url(file);
        d.type = file.endsWith(QLatin1String(".m4a")) ? 1 : 0;
        const qsizetype asked = server->requests(QStringLiteral("/files/") + file).size();
        w->setResource(detail(d));
        QCOMPARE(w->player()->property("source").toUrl(), QUrl(url(file)));
        if (playing) {
            QVERIFY(w->waitLoaded());
            QTRY_COMPARE_WITH_TIMEOUT(w->playbackState(), int(QMediaPlayer::PlayingState), 10000);
            const qint64 from = w->position();
            QTRY_VERIFY_WITH_TIMEOUT(w->position() > from + 200, 10000);
        } else {
            // The next change comes while the server sends this file.
            QVERIFY(server->waitForRequests(QStringLiteral("/files/") + file, int(asked) + 1, 10000));
        }
    }
    // The last one plays on, with no error dialog (which would close the
    // window).
    QVERIFY(w->waitLoaded());
    QTRY_COMPARE_WITH_TIMEOUT(w->playbackState(), int(QMediaPlayer::PlayingState), 10000);
    const qint64 from = w->position();
    QTRY_VERIFY_WITH_TIMEOUT(w->position() > from + 500, 10000);
    QVERIFY(!w->object(QStringLiteral("errorDialogId"))->property("visible").toBool());
    QVERIFY(w->window()->isVisible());
}

void TestPlayerStream::indexAtTheEnd()
{
    // The file's index follows its media data: the player must read the end
    // of the file before it can play, then come back.
    Detail d = segmentDetail(0, 0);
    d.streamUrl = url(QStringLiteral("tailindex.mp4"));
    play(d);
    const qint64 first = w->position();
    QTRY_VERIFY_WITH_TIMEOUT(w->position() > first + 500, 10000);
    const QStringList ranges = rangesAsked(QStringLiteral("tailindex.mp4"));
    QVERIFY2(ranges.size() >= 2, qPrintable(ranges.join(QLatin1Char(' '))));
    QRegularExpression from(QStringLiteral("^bytes=(\\d+)-"));
    bool readAhead = false;
    for (const QString &r : ranges) {
        const QRegularExpressionMatch m = from.match(r);
        if (m.hasMatch() && m.captured(1).toLongLong() > 0)
            readAhead = true;
    }
    QVERIFY2(readAhead, qPrintable(ranges.join(QLatin1Char(' '))));
}

void TestPlayerStream::droppedMidStream()
{
    // The first answer breaks off after 150000 bytes: the player asks again
    // from there and plays on, without an error.
    QVERIFY(server->addFault({{"path", "/files/seg25.mp4"}, {"dropAfterBytes", 150000}, {"count", 1}}));
    play(segmentDetail(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(rangesAsked(QStringLiteral("seg25.mp4")).contains(QStringLiteral("bytes=150000-")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(w->position() > 6000, 15000);
    QVERIFY(!w->object(QStringLiteral("errorDialogId"))->property("visible").toBool());
    QVERIFY(w->window()->isVisible());
}

void TestPlayerStream::fileCutShort()
{
    // The server's file ends early: playback ends where the data ends; it is
    // no error that would close the player.
    QVERIFY(server->addFault({{"path", "/files/seg25.mp4"}, {"shortBody", 150000}}));
    play(segmentDetail(0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(w->player()->property("mediaStatus").toInt(), int(QMediaPlayer::EndOfMedia), 15000);
    QVERIFY2(w->position() < 10000, qPrintable(QString::number(w->position())));
    QVERIFY(!w->object(QStringLiteral("errorDialogId"))->property("visible").toBool());
    QVERIFY(w->window()->isVisible());
    takeWarnings(); // the demuxer's own lines about the missing data
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestPlayerStream test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerstream.moc"
