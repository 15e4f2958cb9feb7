// Opening resources from the library: the real player started detached from
// a temporary installation root, its start parameter read back from the
// player's own log, the docking datagrams that follow; the desktop road
// through a recording xdg-open first on PATH, and what it refuses.

#include "testports.h"
#include "player/playerprocess.h"
#include "platform/shareroot.h"
#include "resmodelfixture.h"

#include <QDate>
#include <QFile>
#include <QUrlQuery>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace resmodel;
using Values = QMap<QString, QString>;

namespace {

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The values of a start parameter as the player decodes them.
QMap<QString, QString> decodedParameter(const QString &param)
{
    QMap<QString, QString> out;
    const QStringList items = param.mid(param.startsWith('?') ? 1 : 0).split('&');
    for (const QString &item : items) {
        const int eq = item.indexOf('=');
        if (eq > 0)
            out.insert(item.left(eq), QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8()));
    }
    return out;
}

QString gParameter;
QtMessageHandler gPrevious = nullptr;

// Keeps the start parameter the client logs and passes every message on.
void recordParameter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString key = QStringLiteral("onPlayRes arguments: ");
    if (message.startsWith(key))
        gParameter = message.mid(key.size());
    if (gPrevious)
        gPrevious(type, context, message);
}

QJsonObject video(const QJsonObject &more = {})
{
    QJsonObject o{{"id", "r1"}, {"type", 0}, {"name", "新闻"}, {"streamMediaPath", "http://cdn/r1.mp4"},
                  {"rootId", "root-1"}, {"inpoint", 0}, {"outpoint", 0}};
    for (auto it = more.begin(); it != more.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

} // namespace

class TstPlayerStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(libraryfixture::startLibraryServer(server), qPrintable(server.errorString()));
        // A recording desktop opener first on PATH.
        QVERIFY(bin.isValid());
        openLog = bin.path() + "/opened.txt";
        QFile script(bin.path() + "/xdg-open");
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + openLog.toUtf8() + "'\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
        qputenv("PATH", bin.path().toUtf8() + ':' + qgetenv("PATH"));
    }

    void init()
    {
        QVERIFY(server.reset());
        QFile::remove(openLog);
        launcher::playerDetailInWindow = false;
        launcher::hostAddres = server.baseUrl();
        client = std::make_unique<Client>();
        QVERIFY(client->start());
    }

    void cleanup()
    {
        client.reset();
        TestPorts::restore();
        launcher::playerExePath.clear();
        launcher::playerDetailInWindow = false;
        launcher::setShareMountRootForTests(QString());
    }

    // The parameter as the real player receives it.
    void realPlayer_data()
    {
        QTest::addColumn<QJsonObject>("resObj");
        QTest::addColumn<bool>("assetLib");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("url"); // empty: the fake server
        QTest::addColumn<Values>("expected");
        QTest::addColumn<bool>("inOut");

        const Values plain{{"pos", "1100|50"},    {"width", "1000"},   {"height", "700"},
                           {"resourceId", "r1"}, {"isProductLib", "1"}};
        Values clip = plain;
        clip.insert("resourceId", "root-1");
        clip.insert("inpoint", "1234567");
        clip.insert("outpoint", "1234600");
        QTest::newRow("favourite clip opens its root with in and out points")
            << video({{"isFavoritesRes", true}, {"ccid", "镜头"}, {"inpoint", 1234567}, {"outpoint", 1234600}})
            << false << "编辑" << QString() << clip << true;
        Values asset = plain;
        asset.insert("isProductLib", "0");
        asset.insert("inpoint", "10");
        asset.insert("outpoint", "20");
        QTest::newRow("asset row, files partly stored")
            << video({{"fileStatus", 2}, {"inpoint", 10}, {"outpoint", 20}}) << true << "编辑" << QString() << asset
            << true;
        Values hostile = plain;
        hostile.insert("userName", "a&url=http://x?y");
        hostile.insert("url", "http://127.0.0.1:9/?a=1&resourceId=evil");
        QTest::newRow("user name and server address with separators")
            << video() << false << "a&url=http://x?y" << "http://127.0.0.1:9/?a=1&resourceId=evil" << hostile
            << false;
    }

    void realPlayer()
    {
        QFETCH(QJsonObject, resObj);
        QFETCH(bool, assetLib);
        QFETCH(QString, userName);
        QFETCH(QString, url);
        QFETCH(Values, expected);
        QFETCH(bool, inOut);

        PlayerRoot root("logRecordToFile=1\nlogRecordFilePath=\n");
        startSession(root);
        // A player left by a failed step is ended here, not left running.
        const auto reap = qScopeGuard([&] {
            for (qint64 pid : processesOf(root.exe))
                ::kill(pid_t(pid), SIGTERM);
        });
        {
            launcher::LoginWriteLocker lock;
            launcher::sLoginInfo->userName = userName;
        }
        if (!url.isEmpty())
            launcher::hostAddres = url;
        window()->setGeometry(100, 50, 1000, 700);

        gParameter.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordParameter);
        gPrevious = previous;
        client->model->onPlayResObj(resObj, assetLib);
        qInstallMessageHandler(previous);
        QVERIFY(launcher::playerDetailInWindow);

        // The parameter as sent, decoded as the player decodes it.
        const QMap<QString, QString> got = decodedParameter(gParameter);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(got.value(it.key()), it.value());
        QCOMPARE(got.contains("inpoint"), inOut);
        QCOMPARE(got.value("tenantId"), QString::fromLatin1(libraryfixture::kTenant));
        QCOMPARE(got.value("userId"), QString::fromLatin1(libraryfixture::kUser));
        QCOMPARE(got.value("userName"), userName);
        QCOMPARE(got.value("url"), url.isEmpty() ? server.baseUrl() : url);
        QCOMPARE(got.keys().size(), inOut ? 12 : 10);

        // The player's own reading of it, from its log.
        const QString parsed = QStringLiteral("X: 1100  Y: 50 tenantId: \"%1\"  userId: \"%2\"  inpoint: %3  outpoint: "
                                              "%4  resourceId: \"%5\"")
                                   .arg(QLatin1String(libraryfixture::kTenant), QLatin1String(libraryfixture::kUser),
                                        expected.value("inpoint", "0"), expected.value("outpoint", "0"),
                                        expected.value("resourceId"));
        const QString log = logOf(root);
        QTRY_VERIFY2_WITH_TIMEOUT(readText(log).contains(parsed), qPrintable(readText(log).left(4000)), 30000);

        // Docked: the session's window moves reach the player (sent again
        // until the player has bound its port).
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                client->session->positionChanged(200, 60);
                return readText(log).contains("movedPostion:1200,60");
            }(),
            20000);
        closePlayer(root);
        QTRY_VERIFY_WITH_TIMEOUT(processesOf(root.exe).isEmpty(), 15000);
    }

    // The parameter's pieces without a player: which rows carry in and out
    // points, which id is opened, and the position without a main window.
    void parameterPieces_data()
    {
        QTest::addColumn<QJsonObject>("resObj");
        QTest::addColumn<bool>("assetLib");
        QTest::addColumn<bool>("window");
        QTest::addColumn<QString>("expected"); // the parameter without its identity and theme

        QTest::newRow("production row")
            << video() << false << true << "?pos=1100%7C50&width=1000&height=700&resourceId=r1&isProductLib=1";
        QTest::newRow("asset row with fileStatus 2 in the production library")
            << video({{"fileStatus", 2}, {"inpoint", 10}, {"outpoint", 20}}) << false << true
            << "?pos=1100%7C50&width=1000&height=700&resourceId=r1&isProductLib=1";
        QTest::newRow("link row: the linked resource, no in and out points")
            << video({{"linkResId", "orig-3"}, {"isFavoritesRes", true}, {"inpoint", 0}, {"outpoint", 0}}) << false
            << true << "?pos=1100%7C50&width=1000&height=700&resourceId=orig-3&isProductLib=1";
        QTest::newRow("no main window: position 100, 100 and no size")
            << video() << true << false << "?pos=100%7C100&resourceId=r1&isProductLib=0";
    }

    void parameterPieces()
    {
        QFETCH(QJsonObject, resObj);
        QFETCH(bool, assetLib);
        QFETCH(bool, window);
        QFETCH(QString, expected);
        QString p = QresModel::playerStartParameter(resObj, assetLib, window ? QRect(100, 50, 1000, 700) : QRect());
        // Identity, server and theme are checked through the real player.
        for (const char *key : {"&tenantId=", "&userId=", "&userName=", "&url=", "&theme="}) {
            const int at = p.indexOf(QLatin1String(key));
            QVERIFY(at > 0);
            const int end = p.indexOf('&', at + 1);
            p.remove(at, (end < 0 ? p.size() : end) - at);
        }
        QCOMPARE(p, expected);
    }

    void playerFailures()
    {
        launcher::playerExePath = client->dir.path() + "/bin/Vistrel.app/Contents/MacOS/Vistrel";
        client->model->onPlayResObj(video({{"streamMediaPath", ""}}), false);
        client->model->onPlayResObj(video(), false);
        QCOMPARE(client->record.named("showToast"), QStringList({"获取低码文件失败", "请安装Vistrel播放器"}));
        QVERIFY(!launcher::playerDetailInWindow);
    }

    // Whatever is not played by the player goes to the desktop; only plain
    // documents and web addresses do.
    void desktopRoad()
    {
        const QString dir = client->dir.path();
        {
            launcher::LoginWriteLocker lock;
            launcher::dragUseHightCodeFile = true;
        }
        launcher::setShareMountRootForTests(dir + "/share");
        QVERIFY(QDir().mkpath(dir + "/share/S/D"));
        for (const QString &f : {dir + "/doc.pdf", dir + "/clip.mp4", dir + "/share/S/D/F.mov"}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QFile exe(dir + "/tool.sh");
        QVERIFY(exe.open(QIODevice::WriteOnly));
        exe.close();
        QVERIFY(exe.setPermissions(exe.permissions() | QFile::ExeOwner));
        QFile entry(dir + "/evil.desktop");
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.close();

        client->model->onPlayResObj(video({{"type", 4}, {"streamMediaPath", dir + "/doc.pdf"}}), false);
        client->model->onPlayRes(0, dir + "/clip.mp4");
        client->model->onPlayRes(0, "\\\\host12\\S\\D\\F.mov");
        client->model->onPlayRes(4, "http://cdn\\docs/a.pdf");
        client->model->onPlayRes(0, "http://cdn/v.mp4");
        const QStringList expected{QUrl::fromLocalFile(dir + "/doc.pdf").toString(),
                                   QUrl::fromLocalFile(dir + "/clip.mp4").toString(),
                                   QUrl::fromLocalFile(dir + "/share/S/D/F.mov").toString(), "http://cdn/docs/a.pdf",
                                   "http://cdn/v.mp4"};
        QTRY_COMPARE_WITH_TIMEOUT(readText(openLog).split('\n', Qt::SkipEmptyParts).size(), expected.size(), 15000);
        QStringList opened = readText(openLog).split('\n', Qt::SkipEmptyParts);
        opened.sort();
        QStringList sorted = expected;
        sorted.sort();
        QCOMPARE(opened, sorted);
        QVERIFY(client->record.named("showToast").isEmpty());

        client->model->onPlayRes(0, dir + "/missing.mp4");
        client->model->onPlayRes(0, dir + "/tool.sh");
        client->model->onPlayRes(0, dir + "/evil.desktop");
        client->model->onPlayResObj(video({{"type", 4}, {"streamMediaPath", dir + "/tool.sh"}}), false);
        client->model->onPlayRes(0, "\\\\host12\\S\\..\\..\\doc.pdf");
        client->model->onPlayRes(0, QString());
        QCOMPARE(client->record.named("showToast"),
                 QStringList({"播放文件地址无效或不存在", "该文件格式不支持预览", "该文件格式不支持预览",
                              "该文件格式不支持预览", "播放文件地址无效或不存在",
                              "获取高码文件失败,请查看该资源文件是否存在"}));
        QCOMPARE(readText(openLog).split('\n', Qt::SkipEmptyParts).size(), expected.size());
    }

private:
    void startSession(const PlayerRoot &root)
    {
        client.reset();
        BaseSlotsClass::setPlayerLinkPortsForTests(root.launcherPort, root.playerPort);
        qputenv("VISTREL_TEST_PLAYER_UDP_PORT", QByteArray::number(root.playerPort));
        qputenv("VISTREL_TEST_LAUNCHER_UDP_PORT", QByteArray::number(root.launcherPort));
        client = std::make_unique<Client>();
        QVERIFY(client->start());
        launcher::playerExePath = root.exe;
    }
    QWindow *window() const { return qobject_cast<QWindow *>(client->session->shellRoot()); }
    static QString logOf(const PlayerRoot &root)
    {
        return root.path("temp/" + QDate::currentDate().toString("yyyy-MM-dd") + "_video_log.txt");
    }
    // Tells the player to close, as the client does, until its log shows it.
    void closePlayer(const PlayerRoot &root)
    {
        QUdpSocket socket;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                socket.writeDatagram("closeWindow", QHostAddress::LocalHost, root.playerPort);
                return readText(logOf(root)).contains("player Received IPv4 datagram: closeWindow");
            }(),
            15000);
    }

    FakeServerProcess server{FakeServerProcess::libraryFixturePath()};
    QTemporaryDir bin;
    QString openLog;
    std::unique_ptr<Client> client;
};

QTEST_MAIN(TstPlayerStart)
#include "tst_playerstart.moc"
