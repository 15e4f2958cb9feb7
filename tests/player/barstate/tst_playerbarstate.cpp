// Real playback in the real player window under Xvfb, against the fake
// resource server: clicks on play or pause made while the edit mode's step
// waits for the server (the description save, the detail loaded again after
// it). Whatever the moment of the click, the bar shows what the player does:
// the pause picture exactly while frames keep coming and the position moves.
#include "fakeserverprocess.h"
#include "loadrecord.h"
#include "localprobes.h"
#include "playersettings.h"
#include "playerwindow.h"
#include "serverwait.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QVideoSink>
#include <QtTest>

using namespace PlayerTest;

namespace {
const QString kMetadataValue = QStringLiteral("/resourcemanagerservice/api/metadata/value");
}

class TestPlayerBarState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void clickDuringEditStep_data();
    void clickDuringEditStep();

private:
    void click(const QString &name);
    QString playPicture() const
    {
        return w->object(QStringLiteral("playOrPauseBtnId"))->property("source").toUrl().fileName();
    }

    QScopedPointer<FakeServerProcess> server;
    QScopedPointer<PlayerWindow> w;
};

void TestPlayerBarState::initTestCase()
{
    QString error;
    QVERIFY2(startSuiteServer(server, QStringLiteral(VISTREL_FIXTURE_DIR "/resources.json"), &error), qPrintable(error));
}

void TestPlayerBarState::init()
{
    launcher::resetSettings();
    QVERIFY(server->reset());
    clearLog();
    takeWarnings();
    w.reset(new PlayerWindow);
    QVERIFY2(w->open(QPoint(100, 50), 730), qPrintable(w->error()));
}

void TestPlayerBarState::cleanup()
{
    w.reset();
    // Less the face picture the fixture leaves out on purpose.
    QStringList warnings = takeWarnings();
    warnings.removeIf([](const QString &warning) { return warning.contains(QLatin1String("no-such-face.jpg")); });
    QCOMPARE(warnings, QStringList());
}

void TestPlayerBarState::click(const QString &name)
{
    QQuickItem *item = w->visualItem(name);
    QVERIFY(item);
    QVERIFY2(item->isVisible(), qPrintable(name));
    QTest::mouseClick(w->window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

void TestPlayerBarState::clickDuringEditStep_data()
{
    QTest::addColumn<QString>("path");   // the wait the clicks fall into
    QTest::addColumn<int>("clicks");     // clicks on play or pause during it
    QTest::newRow("pause during the save") << kMetadataValue << 1;
    QTest::newRow("pause during the reload") << kDetail << 1;
    QTest::newRow("pause and play during the save") << kMetadataValue << 2;
    QTest::newRow("pause and play during the reload") << kDetail << 2;
}

void TestPlayerBarState::clickDuringEditStep()
{
    QFETCH(QString, path);
    QFETCH(int, clicks);
    const QString base = QString::fromLatin1(QUrl::toPercentEncoding(server->baseUrl()));
    w->model()->messageReceived(
        QStringLiteral("url=%1&tenantId=t1&userId=u1&userName=zhangwei&resourceId=r-edit-video&isProductLib=1&theme=0")
            .arg(base));
    QVERIFY(w->waitLoaded());
    QTRY_COMPARE_WITH_TIMEOUT(w->playbackState(), int(QMediaPlayer::PlayingState), 10000);

    QVideoSink *sink = w->item("videoOutput")->property("videoSink").value<QVideoSink *>();
    QVERIFY(sink);
    click("editBtnId");
    QVERIFY(w->window()->property("inEditMode").toBool());
    QVERIFY(server->addFault({ { "path", path }, { "delayMs", 1500 }, { "count", 1 } }));
    QVERIFY(whenServerSees(
        *server, path,
        [&] {
            for (int i = 0; i < clicks; ++i)
                click("playOrPauseBtnId");
        },
        [&] { click("editBtnId"); }));
    QVERIFY(!w->window()->property("inEditMode").toBool());

    // The step is over: the bar shows what the player does. While it shows
    // the pause picture frames come and the position moves; while it shows
    // the play picture neither happens.
    const bool playing = w->playbackState() == QMediaPlayer::PlayingState;
    QCOMPARE(playPicture(), playing ? QStringLiteral("pause_.png") : QStringLiteral("play_.png"));
    const qint64 position = w->position();
    QSignalSpy frames(sink, &QVideoSink::videoFrameChanged);
    if (playing) {
        QVERIFY(frames.wait(5000));
        QTRY_VERIFY_WITH_TIMEOUT(w->position() > position + 300, 5000);
    } else {
        QVERIFY(!frames.wait(1000));
        QCOMPARE(w->position(), position);
    }
    // And a click on the bar's button turns both, whatever they were, once
    // the step's notice (which takes the next click anywhere) is dismissed.
    QObject *notice = w->object(QStringLiteral("alertId"));
    QVERIFY(notice);
    QMetaObject::invokeMethod(notice, "close");
    QTRY_VERIFY(!notice->property("visible").toBool());
    click("playOrPauseBtnId");
    QTRY_COMPARE(w->playbackState() == QMediaPlayer::PlayingState, !playing);
    QCOMPARE(playPicture(), !playing ? QStringLiteral("pause_.png") : QStringLiteral("play_.png"));
}

QTEST_MAIN(TestPlayerBarState)
#include "tst_playerbarstate.moc"
