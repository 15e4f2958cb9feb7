#pragma once

// The fixture of the window suites that talk to a stand-in for the client's
// socket (tst_playerwindow, tst_playertitlebar): the real window with a real
// ResModel under the offscreen platform on one 1440x900 screen, the fake
// resource server serving the test media, and the client's datagram socket.
//
// Windows are shared by group: one after the other, the rows and test
// functions of one group share a window, which initWindow puts back (place,
// size, log) before each. A test of no group (empty name) gets a new window.

#include "fakeserverprocess.h"
#include "localprobes.h"
#include "playersettings.h"
#include "playerwindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QUdpSocket>
#include <QtTest>

namespace PlayerTest {

class WindowSuite
{
public:
    static constexpr QPoint kStart{1000, 200};
    static constexpr int kHeight = 730;

    // groups: test function -> group; noModel: the test whose window opens
    // before the model object exists.
    WindowSuite(QHash<QByteArray, QByteArray> groups, QByteArray noModel = QByteArray())
        : m_groups(std::move(groups)), m_noModel(std::move(noModel))
    {
    }

    static QPoint centreOf(QQuickItem *item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    // The group of the running test.
    QByteArray windowGroup() const { return m_groups.value(QByteArray(QTest::currentTestFunction())); }

    void startSuite()
    {
        QString error;
        QVERIFY2(startSuiteServer(server, QString(), &error), qPrintable(error));
        QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1440, 900));
    }

    void initWindow()
    {
        launcher::resetSettings();
        QVERIFY(server->reset());
        if (w && !windowGroup().isEmpty() && windowGroupOfW == windowGroup()) {
            // The test before left a normal window (each full screen test
            // leaves it): back at its place and height, nothing logged.
            QCOMPARE(w->window()->property("isFullScreen").toBool(), false);
            w->window()->setPosition(kStart);
            w->window()->setHeight(kHeight);
            QTRY_COMPARE(w->window()->size(), QSize(458, kHeight));
            // What the test before sent the client is not this one's.
            sentToClient();
            clearLog();
            takeWarnings();
            return;
        }
        if (w)
            dropWindow();
        clearLog();
        takeWarnings();
        playerPort = TestSupport::freeUdpPort();
        QVERIFY(playerPort);
        QVERIFY(client.bind(QHostAddress::LocalHost, 0));
        qputenv("VISTREL_TEST_PLAYER_UDP_PORT", QByteArray::number(playerPort));
        qputenv("VISTREL_TEST_LAUNCHER_UDP_PORT", QByteArray::number(client.localPort()));

        w.reset(new PlayerWindow);
        windowGroupOfW = windowGroup();
        // As start-up places it before the model object exists.
        QVERIFY2(w->open(kStart, kHeight, QByteArray(QTest::currentTestFunction()) != m_noModel),
                 qPrintable(w->error()));
    }

    void cleanupWindow()
    {
        // Every test ends without a warning it did not take itself.
        QCOMPARE(takeWarnings(), QStringList());
        if (windowGroup().isEmpty() || QTest::currentTestFailed())
            dropWindow();
    }

    void endSuite()
    {
        if (w)
            dropWindow();
    }

    void dropWindow()
    {
        w.reset();
        windowGroupOfW.clear();
        client.close();
        // Nothing is said while the window goes.
        QCOMPARE(takeWarnings(), QStringList());
    }

    QString url(const QString &file) const { return server->baseUrl() + QStringLiteral("/files/") + file; }

    Detail video(int width = 1920, int height = 1080) const
    {
        Detail d;
        d.streamUrl = url(QStringLiteral("seg25.mp4"));
        d.width = width;
        d.height = height;
        return d;
    }

    void load(const Detail &d) { w->setResource(detail(d)); }

    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QTest::mouseClick(w->window(), Qt::LeftButton, {}, centreOf(item));
    }

    QString source(const QString &objectName) const
    {
        QObject *o = w->object(objectName);
        return o ? o->property("source").toUrl().toString() : QStringLiteral("<no %1>").arg(objectName);
    }

    // Presses the title bar at grab, moves by each step in turn (each from
    // where the window now is, as a real pointer would) and releases.
    void drag(QPoint grab, const QList<QPoint> &steps)
    {
        QTest::mousePress(w->window(), Qt::LeftButton, {}, grab);
        for (const QPoint &step : steps)
            QTest::mouseMove(w->window(), grab + step);
        // Released where it was grabbed: the window has followed the pointer.
        QTest::mouseRelease(w->window(), Qt::LeftButton, {}, grab);
    }

    // What the player sent the client, up to a marker sent after it.
    QStringList sentToClient()
    {
        const QString end = QStringLiteral("marker-%1").arg(++marker);
        w->model()->sendBroadcast(end);
        QStringList seen;
        // Loopback datagrams arrive at once; the bound is for a loaded machine.
        QDeadlineTimer deadline(5000);
        QSignalSpy arrived(&client, &QUdpSocket::readyRead);
        for (;;) {
            while (client.hasPendingDatagrams()) {
                const QString text = QString::fromUtf8(client.receiveDatagram().data());
                if (text == end)
                    return seen;
                seen.append(text);
            }
            if (deadline.hasExpired() || !arrived.wait(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
        }
        seen.append(QStringLiteral("<marker never arrived>"));
        return seen;
    }

    void sendToPlayer(const QByteArray &message)
    {
        QUdpSocket sender;
        sender.writeDatagram(message, QHostAddress::LocalHost, playerPort);
        const QString logged = QStringLiteral("player Received IPv4 datagram: ") + QString::fromUtf8(message);
        QTRY_VERIFY_WITH_TIMEOUT(logContains(logged), 5000);
    }

    // main() of such a suite: one 1440 x 900 screen for the offscreen platform.
    template <typename Test>
    static int run(int argc, char **argv)
    {
        QTemporaryFile screens;
        if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.open()) {
            screens.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1440, "height": 900,
                             "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            screens.flush();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
        }
        QApplication app(argc, argv);
        Test test;
        return QTest::qExec(&test, argc, argv);
    }

    QScopedPointer<FakeServerProcess> server;
    QScopedPointer<PlayerWindow> w;
    QByteArray windowGroupOfW; // the group w was made for
    QUdpSocket client;
    quint16 playerPort = 0;
    int marker = 0;

private:
    QHash<QByteArray, QByteArray> m_groups;
    QByteArray m_noModel;
};

} // namespace PlayerTest
