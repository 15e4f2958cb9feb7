// The real Vistrel (offscreen) loading its resource from the fake resource
// server at start-up and for a second start, with a recording window given
// through VISTREL_TEST_DOCUMENT: what the server receives, what the window
// is handed, where the window stands, and how a close or a second start
// during a wait ends.
#include "fakeserverprocess.h"
#include "loadrecord.h"
#include "playerprocess.h"

#include <QUrl>
#include <QtTest>

namespace {

const QByteArray kMarker("WINDOWCALL ");

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The calls from the last "init" on.
QList<QJsonObject> fromLastInit(const QList<QJsonObject> &calls)
{
    return calls.mid(qMax(0, int(callNames(calls).lastIndexOf("init"))));
}

} // namespace

class TestPlayerLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void startUp_data();
    void startUp();
    void secondStart_data();
    void secondStart();
    void secondStartWhileTheServerHangs();
    void closeDuringWait_data();
    void closeDuringWait();

private:
    // The start parameter as the client writes it, values percent-encoded.
    QString parameter(const QString &resource, int isProductLib, int theme, const QString &more = QString()) const;
    void startPlayer(QProcess &p, const PlayerRoot &root, const QString &param, int requestTimeoutMs = 0);
    // Reads the player's output until the window has been called count times
    // with function.
    bool waitForCalls(QProcess &p, const QString &function, int count);
    bool waitForRequests(const QString &path, int count);

    QScopedPointer<FakeServerProcess> server;
    QByteArray out;
};

void TestPlayerLoad::initTestCase()
{
    server.reset(new FakeServerProcess(QStringLiteral(VISTREL_FIXTURE_DIR "/resources.json")));
    QVERIFY2(server->start(), qPrintable(server->errorString()));
}

void TestPlayerLoad::init()
{
    QVERIFY(server->reset());
    out.clear();
}

QString TestPlayerLoad::parameter(const QString &resource, int isProductLib, int theme, const QString &more) const
{
    return QStringLiteral("?pos=120|80&width=1462&height=700&tenantId=t1&userId=u1&userName=%1&url=%2&resourceId=%3"
                          "&isProductLib=%4%5&theme=%6")
        .arg(encoded(QStringLiteral("张伟")), encoded(server->baseUrl()), encoded(resource),
             QString::number(isProductLib), more, QString::number(theme));
}

void TestPlayerLoad::startPlayer(QProcess &p, const PlayerRoot &root, const QString &param, int requestTimeoutMs)
{
    QProcessEnvironment extra;
    extra.insert("VISTREL_TEST_DOCUMENT", QUrl::fromLocalFile(QStringLiteral(VISTREL_TEST_DIR "/RecordingWindow.qml")).toString());
    if (requestTimeoutMs > 0)
        extra.insert("VISTREL_TEST_REQUEST_TIMEOUT_MS", QString::number(requestTimeoutMs));
    root.start(p, { param }, extra);
}

bool TestPlayerLoad::waitForCalls(QProcess &p, const QString &function, int count)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000) {
        if (argsOf(windowCalls(out, kMarker), function).size() >= count)
            return true;
        if (p.state() == QProcess::NotRunning && p.bytesAvailable() == 0)
            return false;
        p.waitForReadyRead(100);
        out += p.readAll();
    }
    return false;
}

bool TestPlayerLoad::waitForRequests(const QString &path, int count)
{
    // The player process's requests follow its start-up, which a loaded
    // machine (sanitizers, parallel suites) slows to several seconds.
    return server->waitForRequests(path, count, 30000);
}

void TestPlayerLoad::startUp_data()
{
    QTest::addColumn<int>("isProductLib");
    QTest::newRow("production library, a video") << 1;
    QTest::newRow("asset library, a video") << 0;
}

void TestPlayerLoad::startUp()
{
    QFETCH(int, isProductLib);
    PlayerRoot root("logRecordToFile=0\n");
    QProcess player;
    startPlayer(player, root, parameter("r-video", isProductLib, 0));
    QVERIFY2(waitForCalls(player, "setOcrInfo", 1), out.constData());

    const QJsonArray record = server->requests();
    QStringList expectedPaths{ kPrivileges, kEditRight, kWords, kDetail, kMetadataPrefix };
    if (!isProductLib)
        expectedPaths.removeAll(kEditRight);
    QCOMPARE(pathsOf(record), expectedPaths);
    QVERIFY(record.last().toObject().value("rawQuery").toString().endsWith("&type=subtitles,titles,introduce,banner"));

    const QList<QJsonObject> calls = windowCalls(out, kMarker);
    QStringList expectedCalls{ "setUserCanEdit", "setVersionInoList", "setResoureInfo", "setVoiceInfo",
                               "setFaceInfo", "setVoiceInfo", "setFaceInfo", "setOcrInfo" };
    if (!isProductLib)
        expectedCalls.removeFirst();
    QCOMPARE(callNames(calls), expectedCalls);
    if (isProductLib)
        QCOMPARE(argsOf(calls, "setUserCanEdit").first(), QJsonArray{ true });
    QCOMPARE(argsOf(calls, "setVersionInoList").first().at(0).toArray(),
             (QJsonArray{ "3.2 新增人脸识别", "3.1 字幕导出" }));
    const QJsonObject detail = argsOf(calls, "setResoureInfo").first().at(0).toObject();
    QCOMPARE(detail.value("id").toString(), QStringLiteral("r-video"));
    QCOMPARE(detail.value("timeCode").toString(), QStringLiteral("00:00:10:00"));
    QCOMPARE(detail.value("markPoint").toBool(), false);
    QCOMPARE(argsOf(calls, "setVoiceInfo").last().at(0).toArray().size(), 2);
    QCOMPARE(argsOf(calls, "setFaceInfo").last().at(0).toArray().size(), 1);
    // Titles and content only: the logos of the same item stay on the server.
    const QJsonArray ocr = argsOf(calls, "setOcrInfo").first().at(0).toArray();
    QCOMPARE(ocr.size(), 1);
    QCOMPARE(ocr.first().toObject().value("ocrDetails").toArray().size(), 1);

    // The window stands where "pos=" and "height=" put it from the start.
    for (const QJsonObject &call : calls) {
        QCOMPARE(call.value("x").toInt(), 120);
        QCOMPARE(call.value("y").toInt(), 80);
        QCOMPARE(call.value("h").toInt(), 700);
    }
    QVERIFY(closeByDatagram(player, root.playerPort));
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 0);
}

void TestPlayerLoad::secondStart_data()
{
    QTest::addColumn<QString>("firstMore");   // extra items of the first parameter
    QTest::addColumn<int>("isProductLib");    // of the second
    QTest::addColumn<int>("theme");           // of the second; the first has 0
    QTest::addColumn<QStringList>("paths");   // the second start's requests
    QTest::addColumn<QStringList>("handed");  // the second start's window calls

    const QStringList withRight{ kPrivileges, kEditRight, kDetail, kMetadataPrefix };
    const QStringList calls{ "init", "setUserCanEdit", "setUserCanEdit", "setResoureInfo", "setVoiceInfo",
                             "setFaceInfo", "setVoiceInfo", "setFaceInfo", "setOcrInfo" };
    QStringList withoutRightCalls = calls;
    withoutRightCalls.removeAt(1);
    QTest::newRow("same theme, in and out points before") << "&inpoint=25&outpoint=500" << 1 << 0 << withRight << calls;
    QTest::newRow("another theme") << QString() << 1 << 1 << withRight << (QStringList{ "currentTheme" } + calls);
    QTest::newRow("asset library") << QString() << 0 << 0 << QStringList{ kPrivileges, kDetail, kMetadataPrefix }
                                   << withoutRightCalls;
}

void TestPlayerLoad::secondStart()
{
    QFETCH(QString, firstMore);
    QFETCH(int, isProductLib);
    QFETCH(int, theme);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, handed);

    PlayerRoot root("logRecordToFile=0\n");
    QProcess first;
    startPlayer(first, root, parameter("r-video", 1, 0, firstMore));
    QVERIFY2(waitForCalls(first, "setOcrInfo", 1), out.constData());
    const int firstCalls = int(windowCalls(out, kMarker).size());
    const int firstRequests = int(server->requests().size());
    const QJsonObject firstDetail = argsOf(windowCalls(out, kMarker), "setResoureInfo").first().at(0).toObject();
    QCOMPARE(firstDetail.value("markPoint").toBool(), !firstMore.isEmpty());

    // Another position and height: a second start moves and resizes nothing.
    QProcess second;
    const QString param = parameter("r-audio", isProductLib, theme).replace("pos=120|80", "pos=5|6").replace("height=700", "height=300");
    startPlayer(second, root, param);
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    QVERIFY2(waitForCalls(first, "setOcrInfo", 2), out.constData());
    const QList<QJsonObject> calls = windowCalls(out, kMarker).mid(firstCalls);
    QCOMPARE(callNames(calls), handed);
    QCOMPARE(argsOf(calls, "currentTheme"), theme ? QList<QJsonArray>{ QJsonArray{ 1 } } : QList<QJsonArray>());
    // The new resource starts without the edit right and is not granted it.
    for (const QJsonArray &args : argsOf(calls, "setUserCanEdit"))
        QCOMPARE(args, QJsonArray{ false });
    const QJsonObject detail = argsOf(calls, "setResoureInfo").first().at(0).toObject();
    QCOMPARE(detail.value("id").toString(), QStringLiteral("r-audio"));
    QCOMPARE(detail.value("markPoint").toBool(), false);
    QCOMPARE(argsOf(calls, "setVoiceInfo").last().at(1).toString(), QStringLiteral("粤语"));
    for (const QJsonObject &call : calls) {
        QCOMPARE(call.value("x").toInt(), 120);
        QCOMPARE(call.value("y").toInt(), 80);
        QCOMPARE(call.value("h").toInt(), 700);
    }

    QJsonArray secondRecord;
    const QJsonArray record = server->requests();
    for (int i = firstRequests; i < record.size(); ++i)
        secondRecord.append(record.at(i));
    QCOMPARE(pathsOf(secondRecord), paths);
    QVERIFY(secondRecord.last().toObject().value("rawPath").toString().endsWith("/r-audio/u1"));

    QVERIFY(closeByDatagram(first, root.playerPort));
    QCOMPARE(first.exitCode(), 0);
}

void TestPlayerLoad::secondStartWhileTheServerHangs()
{
    // The first resource's detail never comes; the bound is long enough that
    // only a second start can move the player on meanwhile.
    QVERIFY(server->addFault({ { "path", kDetail }, { "hang", true }, { "count", 1 } }));
    PlayerRoot root("logRecordToFile=0\n");
    QProcess first;
    startPlayer(first, root, parameter("r-video", 1, 0), 20000);
    QVERIFY(waitForRequests(kDetail, 1));

    QProcess second;
    startPlayer(second, root, parameter("r-audio", 1, 0));
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 0);

    // The second resource loads inside the first's wait; the first's
    // start-up goes no further once its detail is superseded.
    QVERIFY2(waitForCalls(first, "setOcrInfo", 1), out.constData());
    const QList<QJsonObject> calls = windowCalls(out, kMarker);
    const QList<QJsonArray> details = argsOf(calls, "setResoureInfo");
    QCOMPARE(details.size(), 1);
    QCOMPARE(details.first().at(0).toObject().value("id").toString(), QStringLiteral("r-audio"));
    QCOMPARE(argsOf(fromLastInit(calls), "setUserCanEdit").last(), QJsonArray{ false });
    QCOMPARE(server->requests(kMetadataPrefix + "r-video/u1").size(), 0);
    QCOMPARE(server->requests(kMetadataPrefix + "r-audio/u1").size(), 1);

    QVERIFY(closeByDatagram(first, root.playerPort));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
}

void TestPlayerLoad::closeDuringWait_data()
{
    QTest::addColumn<bool>("secondStart");
    QTest::newRow("during the start-up load") << false;
    QTest::newRow("during a second start's load") << true;
}

void TestPlayerLoad::closeDuringWait()
{
    QFETCH(bool, secondStart);
    PlayerRoot root("logRecordToFile=0\n");
    QProcess player;
    QString hungPath = kPrivileges;
    if (secondStart) {
        startPlayer(player, root, parameter("r-video", 1, 0));
        QVERIFY2(waitForCalls(player, "setOcrInfo", 1), out.constData());
        hungPath = kDetail;
        QVERIFY(server->addFault({ { "path", kDetail }, { "hang", true } }));
        QProcess second;
        startPlayer(second, root, parameter("r-audio", 1, 0));
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(waitForRequests(kDetail, 2));
    } else {
        QVERIFY(server->addFault({ { "path", kPrivileges }, { "hang", true } }));
        startPlayer(player, root, parameter("r-video", 1, 0));
        QVERIFY(waitForRequests(kPrivileges, 1));
    }
    const int sent = int(server->requests().size());

    // With the production bound of 30 s in force, only the close can end
    // the wait within the 20 s that closeByDatagram allows.
    QVERIFY(closeByDatagram(player, root.playerPort));
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 0);
    QCOMPARE(int(server->requests().size()), sent);
    out += player.readAll();
    QVERIFY2(out.contains("request abandoned, the player is closing"), out.constData());
}

QTEST_GUILESS_MAIN(TestPlayerLoad)
#include "tst_playerload.moc"
