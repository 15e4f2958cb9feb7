// The session, configuration, privilege, organisation and single-sign-on
// requests of the server client against the fake resource server: what goes
// out (as the server recorded it) and what the replies turn into.

#include "fakeserverprocess.h"
#include "sessionfixture.h"
#include "webNet/networkhelper.h"
#include "webNet/webnet.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Returns the newest request recorded for the path, since a test may call the same endpoint more
// than once. With nothing recorded it returns an empty object instead of calling last() on an
// empty array, so the caller's comparison fails with a readable value.
QJsonObject lastRequest(FakeServerProcess &server, const QString &path)
{
    const QJsonArray seen = server.requests(path);
    return seen.isEmpty() ? QJsonObject() : seen.last().toObject();
}

// The body is recorded as text and parsed again here. Text that is not a JSON object gives an
// empty object, so checks on its fields then see empty values.
QJsonObject bodyOf(const QJsonObject &request)
{
    return QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object();
}

// Names are matched with their exact case, as in "appkey" and "ZUBINGORE". An absent header and an
// empty one both give an empty string, so tests that need absence ask the headers object with
// contains().
QString header(const QJsonObject &request, const char *name)
{
    return request.value("headers").toObject().value(QLatin1String(name)).toString();
}

// Values come back decoded: a group name sent as a&b=c#d is compared in that plain form. Tests
// that care about the order or the exact writing of parameters read rawQuery instead.
QString query(const QJsonObject &request, const char *name)
{
    return request.value("query").toObject().value(QLatin1String(name)).toString();
}

QString base64Zub(const QString &plain)
{
    // The server's writing of appZub with the built-in table, inverted.
    QString t = QString::fromLatin1(plain.toUtf8().toBase64());
    // The three replacements do not feed each other, so their order is free. For example "onlyone"
    // is b25seW9uZQ== in base64 and becomes b25seW9uZQ$$.
    t.replace('=', '$').replace('/', '_').replace('+', '-');
    return t;
}

} // namespace

// Every test talks to one server process and to the same launcher globals. A test prepares the
// server with setState for ordinary data or addFault for a special reply, calls the client, then
// checks both the recorded request and the client's state. Calls that return their result are
// checked at once; the others need a signal spy, or a wait on the log, that exists before the
// call. init() renews the server and the login record but not globals such as appKey or useKnn, so
// tests that depend on those set them first.
class TstSessionRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, so none of them runs without a
        // server.
        QVERIFY2(startSessionServer(server), qPrintable(server.errorString()));
        // This value is expected later in the SOURCE header and in the sourceSystem query
        // parameter.
        launcher::source = QStringLiteral("Launcher");
        // ReadApplicaton has to decode with the same table the server writes with, otherwise the
        // key and secret would not come back.
        launcher::appZubTable = launcher::defaultAppZubTable;
    }

    // Qt Test runs this before each test function and again before each data row, so faults and
    // recorded requests of one row do not reach the next. Tests that count requests rely on
    // starting from zero.
    void init()
    {
        QVERIFY(server.reset());
        resetLoginRecord(2, QStringLiteral("demo-tenant"));
        // The login record is shared, so it is changed under the write lock. The lock ends with
        // this function, before the test body runs and takes its own snapshots.
        launcher::LoginWriteLocker lock;
        // Several requests take the user from the login record; the tests look for u-1001 in their
        // bodies and queries.
        launcher::sLoginInfo->userId = QStringLiteral("u-1001");
    }

    // Runs after a failed test too, so what a test left behind is cleared even when it stopped
    // halfway.
    void cleanup()
    {
        // classTagCategory lowers the cap to 300; left in place, it could cut off slower requests
        // in later tests.
        NetworkHelper::setTimeoutCapForTests(0);
        // Waits with the event loop running until no request is open. A late reply would otherwise
        // be handled during the next test and change its globals or its signal counts.
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
    }

    void systemType_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expected");
        QTest::newRow("two") << QByteArray("2") << 2;
        // Text that cannot be read as a number has to overwrite the old value with 0, not leave it
        // alone.
        QTest::newRow("not a number") << QByteArray("abc") << 0;
    }
    void systemType()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, expected);
        // 7 is neither of the expected results, so a call that stores nothing fails in both rows.
        launcher::systemtype = 7;
        QVERIFY(server.addFault({{"path", "/resourceconfigservice/api/system/1"}, {"body", QString::fromUtf8(body)}}));
        // There is no wait after this call: loadSystemType must have handled the reply by the time
        // it returns.
        launcher::webNet->loadSystemType();
        QCOMPARE(launcher::systemtype, expected);
        const QJsonObject r = lastRequest(server, "/resourceconfigservice/api/system/1");
        QCOMPARE(r.value("method").toString(), QString("GET"));
        QCOMPARE(header(r, "ZUBINGORE"), QString("ZUB"));
        QCOMPARE(header(r, "SOURCE"), QString("Launcher"));
    }

    // Asks for the setting of DefaultTenant although the login record holds demo-tenant, and
    // switches useKnn on for the value KNN but not for another value.
    void defaultEnvironment()
    {
        launcher::useKnn = false;
        QVERIFY(server.setState({{"environment", QJsonObject{{"DefaultTenant", QJsonObject{{"IMAGESEARCH", "OTHER"}}}}}}));
        launcher::webNet->loadDefaultEnvironment();
        QVERIFY(!launcher::useKnn);
        const QJsonObject body = bodyOf(lastRequest(server, "/resourceconfigservice/api/environment/value"));
        QCOMPARE(body.value("tenantId").toString(), QString("DefaultTenant"));
        QCOMPARE(body.value("idList").toArray(), QJsonArray{"IMAGESEARCH"});

        QVERIFY(server.setState({{"environment", QJsonObject{{"DefaultTenant", QJsonObject{{"IMAGESEARCH", "KNN"}}}}}}));
        launcher::webNet->loadDefaultEnvironment();
        QVERIFY(launcher::useKnn);
    }

    void tenantEnvironment()
    {
        QVERIFY(server.setState({{"environment", QJsonObject{{"demo-tenant", QJsonObject{{"KNNDEBUG", "1"}}}}}}));
        // The spy has to exist before the request starts, because it records just the signals
        // emitted after its creation.
        QSignalSpy spy(launcher::webNet, &WebNet::loadEnviromentSig);
        launcher::webNet->loadEnvironment();
        QVERIFY(spy.wait(5000));
        const QJsonArray items = spy.at(0).at(0).toJsonArray();
        // Four names are asked for but the server holds a value for one, so the list has one item.
        // The client passes on what it was given and does not fill in the others.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.at(0).toObject().value("value").toString(), QString("1"));
        const QJsonObject body = bodyOf(lastRequest(server, "/resourceconfigservice/api/environment/value"));
        // Array comparison respects order, so the names must be sent in this sequence.
        QCOMPARE(body.value("idList").toArray(),
                 (QJsonArray{"LauncherMountConfig", "USE_VECTOR_SEARCH", "FULLTEXT_SEARCH_MODE", "KNNDEBUG"}));
    }

    // The key and secret travel packed in appZub, while the mode, project and addresses are plain
    // fields. The globals are emptied first so that the values can come from this reply alone.
    void applicationLoad()
    {
        launcher::appKey.clear();
        launcher::appSecret.clear();
        // The secret contains +, / and =, the characters that are swapped in the encoded text. It
        // must come back unchanged, since the swap concerns the base64 text and not the decoded
        // secret.
        QVERIFY(server.setState({{"application", QJsonObject{{"appKey", "key-1"}, {"appSecret", "s+cr/t=="},
                                                             {"securityMode", "1"}, {"projectId", "P9"},
                                                             {"casUrl", "https://cas/x"}, {"oauthUrl", "https://oa/y"}}}}));
        QSignalSpy finished(launcher::webNet, &WebNet::loadApplicationInfoFinished);
        QVERIFY(launcher::webNet->ReadApplicaton());
        QCOMPARE(finished.count(), 1);
        // Compared as text, so key order and the lack of spaces count as well as the values.
        QCOMPARE(lastRequest(server, "/mox/api/app/load").value("body").toString(),
                 QString("{\"applicationParas\":{\"id\":\"\",\"status\":1}}"));
        QCOMPARE(launcher::securityMode, 1);
        QCOMPARE(launcher::projectId, QString("P9"));
        QCOMPARE(launcher::appKey, QString("key-1"));
        QCOMPARE(launcher::appSecret, QString("s+cr/t=="));
        // The two addresses are stored in the login record, not in launcher globals, and are read
        // through a snapshot.
        const LoginInfo info = launcher::loginSnapshot();
        QCOMPARE(info.casUrl, QString("https://cas/x"));
        QCOMPARE(info.oauthUrl, QString("https://oa/y"));
    }

    // Each row gives a reply, whether the finished signal is due, the mode and project expected
    // afterwards, and a log text if one is due. None of the replies carries a usable key and
    // secret.
    void applicationLoadEdges_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("signal");
        QTest::addColumn<int>("securityMode");
        QTest::addColumn<QString>("projectId");
        QTest::addColumn<QString>("warning");
        const QString oauthFmt = QStringLiteral(
            "{\"securityMode\":\"0\",\"projectId\":\"P\",\"applicationList\":[{\"id\":\"OAUTH\",\"url\":\"u\",\"appZub\":\"%1\"}]}");
        QTest::newRow("no OAUTH entry") << QString("{\"securityMode\":\"2\",\"projectId\":\"P2\",\"applicationList\":[{\"id\":\"CAS\",\"url\":\"c\"}]}")
                                        << true << 2 << QString("P2") << QString();
        // A valid text splits at the bar into exactly two parts. "onlyone" gives one part and
        // "a|b|c" in the next row gives three, so both end in the same warning.
        QTest::newRow("no bar") << oauthFmt.arg(base64Zub("onlyone")) << true << 0 << QString("P")
                                << QString("appload appKey appSecret fail");
        QTest::newRow("two bars") << oauthFmt.arg(base64Zub("a|b|c")) << true << 0 << QString("P")
                                  << QString("appload appKey appSecret fail");
        // An empty appZub is caught before decoding and has a warning of its own.
        QTest::newRow("empty appZub") << oauthFmt.arg(QString()) << true << 0 << QString("P")
                                      << QString("appload appZub isEmpty");
        // The mode is read as a string, so the number 1 counts as empty and becomes 0. The absent
        // projectId likewise replaces the old project with an empty string.
        QTest::newRow("securityMode as number") << QString("{\"securityMode\":1,\"applicationList\":[]}") << true << 0
                                                << QString() << QString();
        // A reply that is not an object is dropped whole: the earlier mode 5 and project "keep"
        // stay, and no signal is sent.
        QTest::newRow("not an object") << QString("[1,2]") << false << 5 << QString("keep") << QString();
    }
    void applicationLoadEdges()
    {
        QFETCH(QString, reply);
        QFETCH(bool, signal);
        QFETCH(int, securityMode);
        QFETCH(QString, projectId);
        QFETCH(QString, warning);
        // Old values are put in place so the checks can tell a kept value from one that was
        // cleared or overwritten. A failed decode must leave the earlier key pair usable.
        launcher::appKey = QStringLiteral("old-key");
        launcher::appSecret = QStringLiteral("old-secret");
        launcher::securityMode = 5;
        launcher::projectId = QStringLiteral("keep");
        QVERIFY(server.addFault({{"path", "/mox/api/app/load"}, {"body", reply}}));
        QSignalSpy finished(launcher::webNet, &WebNet::loadApplicationInfoFinished);
        LogCapture log;
        // The call returns true in every row, even for an array reply, so its result does not tell
        // whether settings were taken over.
        QVERIFY(launcher::webNet->ReadApplicaton());
        QCOMPARE(finished.count(), signal ? 1 : 0);
        QCOMPARE(launcher::securityMode, securityMode);
        QCOMPARE(launcher::projectId, projectId);
        QCOMPARE(launcher::appKey, QString("old-key"));
        QCOMPARE(launcher::appSecret, QString("old-secret"));
        if (!warning.isEmpty())
            QVERIFY(log.contains(warning));
    }

    void longApplicationListWarnsAFewTimes()
    {
        // Every entry of a long list carries the same fault: a few lines and
        // the count, not one line per entry.
        QStringList entries;
        for (int i = 0; i < 20000; ++i)
            entries << QStringLiteral("{\"id\":\"OAUTH\",\"url\":\"u\",\"appZub\":\"\"}");
        const QString reply = QStringLiteral("{\"securityMode\":\"0\",\"applicationList\":[") + entries.join(QLatin1Char(','))
            + QStringLiteral("]}");
        QVERIFY(server.addFault({{"path", "/mox/api/app/load"}, {"body", reply}}));
        LogCapture log;
        QVERIFY(launcher::webNet->ReadApplicaton());
        const QStringList lines = log.lines();
        // Three entries are written out and the summary line contains the same text, which makes
        // four matches. The summary's figure follows from that: 20000 - 3 = 19997.
        QCOMPARE(lines.filter(QStringLiteral("appload appZub isEmpty")).size(), 4);
        QVERIFY2(log.contains(QStringLiteral("appload appZub isEmpty (20000 times in all, 19997 not shown)")),
                 qPrintable(lines.filter(QStringLiteral("appZub")).join(QLatin1Char('\n'))));
    }

    void decodeAppZub_data()
    {
        QTest::addColumn<QString>("zub");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("secret");
        // The text encodes to az55fHM/Yw==, written az55fHM_Yw$$, so this row needs both the slash
        // and the padding turned back.
        QTest::newRow("built-in table") << base64Zub("k>y|s?c") << launcher::defaultAppZubTable << true << "k>y" << "s?c";
        // A lone bar is a valid pair of two empty strings; success is told by the return value,
        // not by the parts being filled.
        QTest::newRow("empty parts kept") << base64Zub("|") << launcher::defaultAppZubTable << true << "" << "";
        // The explicit length 6 keeps the bytes after the NUL in the array. If they were decoded
        // as text there would be two bars and the result would be refused, so success shows that
        // reading stops at the NUL.
        QTest::newRow("text after a NUL ignored")
            << QString::fromLatin1(QByteArray("a|b\0|c", 6).toBase64()) << QString("xxyyzz") << true << "a" << "b";
        // Without the star the text is YXxi, the base64 form of "a|b". The star has to be passed
        // over without shifting the characters after it.
        QTest::newRow("characters outside the alphabet skipped") << QString("YX*xi") << QString("*&#!@%") << true
                                                                 << "a" << "b";
        QTest::newRow("three parts") << base64Zub("a|b|c") << launcher::defaultAppZubTable << false << "" << "";
    }
    void decodeAppZub()
    {
        QFETCH(QString, zub);
        QFETCH(QString, table);
        QFETCH(bool, ok);
        QFETCH(QString, key);
        QFETCH(QString, secret);
        // The outputs are filled only on success. The starting text shows this for the refused row
        // and also separates an untouched output from one set to empty.
        QString k = "unchanged", s = "unchanged";
        QCOMPARE(WebNet::decodeAppZub(zub, table, &k, &s), ok);
        QCOMPARE(k, ok ? key : QString("unchanged"));
        QCOMPARE(s, ok ? secret : QString("unchanged"));
    }

    // Walks through three replies in order: a token is stored, a reply that is no object keeps it,
    // and an object without a token clears it. The call returns true each time, so callers have to
    // look at the token itself.
    void uploadToken()
    {
        QVERIFY(server.setState({{"uploadToken", "tok-42"}}));
        QVERIFY(launcher::uploadNet->GetUploadToken());
        QCOMPARE(launcher::mUploadToken, QString("tok-42"));

        // The count of 1 uses this fault up with the next request, leaving the path free for the
        // fault added further down.
        QVERIFY(server.addFault({{"path", "/resourceconfigservice/api/resource/file/getSuperUploadToken"},
                                 {"body", "[\"no object\"]"}, {"count", 1}}));
        QVERIFY(launcher::uploadNet->GetUploadToken());
        QCOMPARE(launcher::mUploadToken, QString("tok-42"));

        LogCapture log;
        QVERIFY(server.addFault({{"path", "/resourceconfigservice/api/resource/file/getSuperUploadToken"},
                                 {"body", "{\"other\":1}"}}));
        QVERIFY(launcher::uploadNet->GetUploadToken());
        // Unlike the array reply before it, this one is an object, so the stored token is replaced
        // by an empty one and the failure is logged.
        QCOMPARE(launcher::mUploadToken, QString());
        QVERIFY(log.contains("get UploadToken fail"));
    }

    void userSecurity()
    {
        QVERIFY(server.setState({{"userSecurity", QJsonObject{{"u-1001", "机密"}}}}));
        QSignalSpy spy(launcher::webNet, &WebNet::getUserSecuritySig);
        launcher::webNet->getUserSecurity();
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.at(0).at(0).toString(), QString("机密"));
        const QJsonObject body = bodyOf(lastRequest(server, "/authorizeservice/api/security/getUserSecurity"));
        QCOMPARE(body.value("tenantId").toString(), QString("demo-tenant"));
        QCOMPARE(body.value("contentList").toArray(), QJsonArray{"u-1001"});

        // An empty list emits nothing.
        QVERIFY(server.setState({{"userSecurity", QJsonObject{}}}));
        launcher::webNet->getUserSecurity();
        // To show that no signal came, the test first waits until the second request has reached
        // the server and then until nothing is pending. Checking the count straight after the call
        // would pass before any reply arrived.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests("/authorizeservice/api/security/getUserSecurity").size(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
        QCOMPARE(spy.count(), 1);
    }

    // Starts four requests side by side and waits for one signal from each, so a reply handed to
    // the wrong handler would show. The word list id contains an ampersand and must arrive as one
    // value.
    void classesGroupsAndLists()
    {
        QVERIFY(server.setState({{"resourceClasses", QJsonArray{QJsonObject{{"name", "视频"}}}},
                                 {"limitedWords", QJsonObject{{"a&b", QJsonArray{QJsonObject{{"id", "w1"}}}}}}}));
        QSignalSpy classes(launcher::webNet, &WebNet::GetResourceClassifySig);
        QSignalSpy groups(launcher::webNet, &WebNet::GetOperationGroupSig);
        QSignalSpy scp(launcher::webNet, &WebNet::loadScpInListSig);
        QSignalSpy words(launcher::webNet, &WebNet::loadLimitedWordSig);
        launcher::webNet->GetResourceClassify();
        launcher::webNet->GetOperationGroup();
        launcher::webNet->loadScpInList(true);
        launcher::webNet->loadLimitedWordById("a&b");
        QTRY_VERIFY_WITH_TIMEOUT(classes.count() == 1 && groups.count() == 1 && scp.count() == 1 && words.count() == 1,
                                 5000);
        QCOMPARE(classes.at(0).at(0).toJsonObject().value("ccList").toArray().size(), 1);
        QVERIFY(groups.at(0).at(0).toJsonObject().contains("operationGroupList"));
        QVERIFY(scp.at(0).at(0).toString().contains("scpInList"));
        const QJsonObject wordReply = QJsonDocument::fromJson(words.at(0).at(0).toString().toUtf8()).object();
        QCOMPARE(wordReply.value("lwId").toString(), QString("a&b"));
        QCOMPARE(wordReply.value("wordItemList").toArray().size(), 1);

        QCOMPARE(query(lastRequest(server, "/resourcemanagerservice/api/resource/class"), "tenantId"), QString("demo-tenant"));
        const QJsonObject scpRequest = lastRequest(server, "/resourcemanagerservice/resource/config/in");
        // The raw query is compared to fix the order of the parameters. The argument true appends
        // applicationSystem=1; false, further down, leaves the parameter out altogether.
        QCOMPARE(scpRequest.value("rawQuery").toString(),
                 QString("type=6&sourceSystem=Launcher&tenantId=demo-tenant&applicationSystem=1"));
        launcher::webNet->loadScpInList(false);
        QTRY_COMPARE_WITH_TIMEOUT(scp.count(), 2, 5000);
        QCOMPARE(lastRequest(server, "/resourcemanagerservice/resource/config/in").value("rawQuery").toString(),
                 QString("type=6&sourceSystem=Launcher&tenantId=demo-tenant"));
    }

    // Turns the server's nested groups into a flat list. A group with tags gives one entry per
    // tag, keyed by the tag's id; a group whose tag list is empty gives one entry keyed by the
    // category; an object with no group or no name gives none.
    void classTagCategory()
    {
        const QJsonArray categories{
            QJsonObject{{"tagPerson", QJsonObject{{"人物", QJsonArray{QJsonObject{{"p1", "张三"}}, QJsonObject{{"p2", "李四"}}}}}}},
            QJsonObject{{"tagPlace", QJsonObject{{"地点", QJsonArray{}}}}},
            QJsonObject{},
            QJsonObject{{"tagNothing", QJsonObject{}}}};
        QVERIFY(server.setState({{"classTagCategories", QJsonObject{{"cc1", categories}}}}));
        const QJsonArray tags = launcher::webNet->loadClassTagCategory("cc1");
        // The four objects above give 2 + 1 + 0 + 0 = 3 entries.
        QCOMPARE(tags.size(), 3);
        QCOMPARE(tags.at(0).toObject(),
                 (QJsonObject{{"category", "tagPerson"}, {"name", "张三"}, {"key", "p1"}, {"tags", QJsonArray()}}));
        QCOMPARE(tags.at(1).toObject().value("key").toString(), QString("p2"));
        QCOMPARE(tags.at(2).toObject(),
                 (QJsonObject{{"category", "tagPlace"}, {"name", "地点"}, {"key", "tagPlace"}, {"tags", QJsonArray()}}));
        const QJsonObject r = lastRequest(server, "/resourcemanagerservice/api/resource/classTagCategory");
        QCOMPARE(query(r, "ccid"), QString("cc1"));
        QCOMPARE(header(r, "ZUBINGORE"), QString("ZUB"));
        QVERIFY(!r.value("headers").toObject().contains("Content-Type"));

        // A time-out gives the four default groups.
        NetworkHelper::setTimeoutCapForTests(300);
        // The server accepts the request and does not answer, so the call, which blocks, comes
        // back through the shortened time-out and has to supply its own list.
        QVERIFY(server.addFault({{"path", "/resourcemanagerservice/api/resource/classTagCategory"}, {"hang", true}}));
        const QJsonArray defaults = launcher::webNet->loadClassTagCategory("cc1");
        QStringList keys;
        for (const QJsonValue &v : defaults)
            keys << v.toObject().value("key").toString() + ":" + v.toObject().value("name").toString();
        QCOMPARE(keys, (QStringList{"tagPerson:人物", "tagTime:时间", "tagLocation:地点", "tagOther:内容"}));
    }

    void heartbeat()
    {
        LogCapture log;
        launcher::webNet->sendHeart();
        // The heartbeat emits nothing that is watched here, so its log line serves as the sign
        // that the reply was handled.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("sendHeartHttpFinished replystr: alive"), 5000);
        const QJsonObject r = lastRequest(server, "/api/survivalNotice");
        QCOMPARE(header(r, "ZUBINGORE"), QString("ZUB"));
        QCOMPARE(header(r, "SOURCE"), QString("Launcher"));
        QCOMPARE(header(r, "Content-Type"), QString("text/html;charset=UTF-8"));
    }

    void heartbeatPendingAtNextTick()
    {
        // The first heartbeat hangs; the next tick gives it up and the new
        // answer is handled as its own.
        QVERIFY(server.addFault({{"path", "/api/survivalNotice"}, {"hang", true}, {"count", 1}}));
        LogCapture log;
        launcher::webNet->sendHeart();
        // The second heartbeat must wait until the first has reached the server. Otherwise the
        // single hanging fault might be spent on the second one, and no answer would come.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests("/api/survivalNotice").size(), 1, 5000);
        launcher::webNet->sendHeart();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("sendHeartHttpFinished replystr: alive"), 5000);
        int handled = 0;
        for (const QString &l : log.lines())
            handled += l.startsWith("sendHeartHttpFinished httpStatus:") ? 1 : 0;
        // One status line means that the abandoned heartbeat was not reported as if it had been
        // answered.
        QCOMPARE(handled, 1);
        QVERIFY(log.contains("previous heartbeat is still pending"));
    }

    void domainsAndOrganisation()
    {
        QVERIFY(server.setState({{"domains", QJsonObject{{"u-1001", QJsonArray{QJsonObject{{"domainId", "d1"}}}}}},
                                 {"organizationTree", QJsonObject{{"demo-tenant", QJsonObject{{"children", QJsonArray{}}}}}}}));
        QSignalSpy domains(launcher::webNet, &WebNet::loadDomainByPidListSig);
        QSignalSpy tree(launcher::webNet, &WebNet::organizationTreeSig);
        launcher::webNet->loadDomainByPid();
        launcher::webNet->tryGetOrganizationTree();
        QTRY_VERIFY_WITH_TIMEOUT(domains.count() == 1 && tree.count() == 1, 5000);
        QCOMPARE(domains.at(0).at(0).toJsonArray().at(0).toObject().value("domainId").toString(), QString("d1"));
        QVERIFY(tree.at(0).at(0).toJsonObject().contains("children"));
        const QJsonObject body = bodyOf(lastRequest(server, "/authorizeservice/api/loadDomainByPid"));
        QCOMPARE(body.value("userid").toString(), QString("u-1001"));
        // The five privilege names go out as one string joined by commas, not as a JSON array.
        QCOMPARE(body.value("pid").toString(),
                 QString("PID_RESOURCE_VIEW,PID_RESOURCE_ADMIN,PID_RESOURCE_OPERATER,PID_RESOURCE_OPERATERNORPLUS,"
                         "PID_RESOURCE_OPERATERNOR"));

        // A reply without item gives an empty list.
        QVERIFY(server.addFault({{"path", "/authorizeservice/api/loadDomainByPid"}, {"body", "{}"}}));
        launcher::webNet->loadDomainByPid();
        QTRY_COMPARE_WITH_TIMEOUT(domains.count(), 2, 5000);
        // The signal is sent even without data, so a receiver waiting for the domains gets an
        // answer.
        QVERIFY(domains.at(1).at(0).toJsonArray().isEmpty());
    }

    // Separates the group passed in from the group that is sent, and gives the context string that
    // comes back with the signal. Of these rows, only domain type 1 with a group puts it in the
    // query.
    void privilegeList_data()
    {
        QTest::addColumn<int>("domainType");
        QTest::addColumn<int>("callDomainType");
        QTest::addColumn<QString>("groupId");
        QTest::addColumn<QString>("sentGroup");
        QTest::addColumn<QString>("context");
        QTest::newRow("project without group") << 1 << 1 << QString() << QString() << QString();
        QTest::newRow("public ignores group") << 0 << 0 << QString("g") << QString() << QString();
        QTest::newRow("project with group") << 1 << 1 << QString("g&1") << QString("g&1") << QString();
        // The request goes out with type 3 and no group, while the caller's own type 1 and group g
        // are joined to "1|g", so the receiver can tell what the answer was asked for.
        QTest::newRow("whole space carries context") << 3 << 1 << QString("g") << QString() << QString("1|g");
    }
    void privilegeList()
    {
        QFETCH(int, domainType);
        QFETCH(int, callDomainType);
        QFETCH(QString, groupId);
        QFETCH(QString, sentGroup);
        QFETCH(QString, context);
        QSignalSpy spy(launcher::webNet, &WebNet::getUserPrivilegeListSig);
        launcher::webNet->getUserPrivilegeList(domainType, callDomainType, groupId);
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.at(0).at(0).toString(), context);
        const QJsonObject r = lastRequest(server, "/authorizeservice/api/userPrivilegeList");
        QCOMPARE(query(r, "domainType"), QString::number(domainType));
        QCOMPARE(query(r, "notNeedGroupPrivilege"), QString("true"));
        QCOMPARE(query(r, "userIds"), QString("u-1001"));
        // query() returns an empty string for an absent and for an empty parameter, so absence of
        // groupId is checked on the object itself.
        QCOMPARE(r.value("query").toObject().contains("groupId"), !sentGroup.isEmpty());
        QCOMPARE(query(r, "groupId"), sentGroup);
    }

    void pagedLists()
    {
        QVERIFY(server.setState({{"groups", QJsonArray{QJsonObject{{"name", "a&b=c#d"}}, QJsonObject{{"name", "x"}}}},
                                 {"application", QJsonObject{{"appKey", "K1"}, {"appSecret", "S1"}}}}));
        const QJsonObject groups = QJsonDocument::fromJson(launcher::webNet->getGroupList("a&b=c#d", 2, 20).toUtf8()).object();
        // One of the two groups matches, which shows that the name reached the server whole;
        // unescaped, its & or # would have cut it short. The total counts matches, so it is 1
        // although page 2 is asked for.
        QCOMPARE(groups.value("item").toObject().value("total").toInt(), 1);
        const QJsonObject r = lastRequest(server, "/groupservice/api/groupList");
        QCOMPARE(query(r, "name"), QString("a&b=c#d"));
        QCOMPARE(query(r, "currentPage"), QString("2"));
        QCOMPARE(query(r, "status"), QString("0"));
        QCOMPARE(query(r, "orderBy"), QString("name:asc"));
    }

    void signedRequests()
    {
        QVERIFY(server.setState({{"application", QJsonObject{{"appKey", "K1"}, {"appSecret", "S1"}}}}));
        // The key and secret are fetched from the server first, so both sides sign with the same
        // pair.
        QVERIFY(launcher::webNet->ReadApplicaton());
        QCOMPARE(launcher::appKey, QString("K1"));

        const QString users = launcher::webNet->getUserList("", 1, 10);
        const QString roles = launcher::webNet->getRoleList("", 1, 10);
        const QString tree = launcher::webNet->getOrganizationTree();
        for (const QString &reply : {users, roles, tree})
            QVERIFY2(QJsonDocument::fromJson(reply.toUtf8()).object().contains("item"), qPrintable(reply));
        const QJsonObject r = lastRequest(server, "/authorizeservice/api/userList");
        const QString ts = header(r, "timestamp");
        QCOMPARE(header(r, "appkey"), QString("K1"));
        // The signature is the hex MD5 of key, secret and timestamp joined without separators,
        // here "K1S1" followed by the timestamp. The timestamp is taken from the recorded request
        // because it differs on each run.
        QCOMPARE(header(r, "signature"),
                 QString::fromLatin1(QCryptographicHash::hash(("K1S1" + ts).toUtf8(), QCryptographicHash::Md5).toHex()));
        QStringList names;
        // A JSON object sorts its keys, so the order in which headers were sent can be read only
        // from this list of name and value pairs.
        for (const QJsonValue &h : r.value("headerList").toArray())
            names << h.toArray().at(0).toString();
        QVERIFY(names.indexOf("appkey") < names.indexOf("timestamp"));
        QVERIFY(names.indexOf("timestamp") < names.indexOf("signature"));

        // A secret the server does not share: its own check refuses.
        launcher::appSecret = QStringLiteral("wrong");
        QVERIFY(!QJsonDocument::fromJson(launcher::webNet->getUserList("", 1, 10).toUtf8()).object().contains("item"));
        // The group list still succeeds with the wrong secret, so this request does not depend on
        // the signature.
        QVERIFY(launcher::webNet->getGroupList("", 1, 10).contains("item"));
    }

    void accessControl()
    {
        QVERIFY(server.setState({{"acl", QJsonObject{{"r1", "张三,李四,"}, {"r2", "x"}}}}));
        // The comma that ends the stored list is dropped, while the one between the names stays.
        QCOMPARE(launcher::webNet->getAclContentList("r1", true), QString("张三,李四"));
        QVERIFY(!lastRequest(server, "/resourcemanagerservice/api/resource/getAclContent").value("query").toObject().contains("needParent"));
        QCOMPARE(launcher::webNet->getAclContentList("r2", false), QString());
        // needParent is sent as 0 for false and left out for true.
        QCOMPARE(query(lastRequest(server, "/resourcemanagerservice/api/resource/getAclContent"), "needParent"), QString("0"));
        // An unknown resource gives an empty string, the same result as for r2, so the caller
        // cannot tell the two apart.
        QCOMPARE(launcher::webNet->getAclContentList("missing", true), QString());

        const QString body = QStringLiteral("{\"tenantId\":\"demo-tenant\",\"resourceList\":[{\"id\":\"r1\",\"aclContent\":\"a\",\"inheritAclFlag\":1}]}");
        const QJsonObject reply = QJsonDocument::fromJson(launcher::webNet->updateAclContent(body).toUtf8()).object();
        QVERIFY(reply.value("results").toArray().at(0).toObject().value("success").toBool());
        const QJsonObject r = lastRequest(server, "/resourcemanagerservice/api/resource/updateAclContent");
        // The caller's text is sent on as it is, without being parsed and written again.
        QCOMPARE(r.value("body").toString(), body);
        QCOMPARE(header(r, "Content-Type"), QString("application/json; charset=utf-8"));
    }

    // The login type is userName for the exact text "admin" and email for the other two users,
    // including "Admin": the comparison respects case.
    void zelkLoginForm_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("loginType");
        QTest::newRow("admin") << QString("admin") << QString("userName");
        QTest::newRow("Admin is not admin") << QString("Admin") << QString("email");
        QTest::newRow("mail address") << QString("zhangwei@quelme.example") << QString("email");
    }
    void zelkLoginForm()
    {
        QFETCH(QString, user);
        QFETCH(QString, loginType);
        launcher::webNet->zelkLogin(user, QStringLiteral("p:/?&=x"));
        const QJsonObject r = lastRequest(server, "/ids/admin/sendVerifyCodeFor2FA.jsp");
        const QString form = r.value("body").toString();
        // Checked on the raw form, since parsing would hide the escaping. The & and = of the
        // password must be escaped or they would split the field, while the colon, slash and
        // question mark are sent as they are.
        QVERIFY2(form.startsWith("password=p:/?%26%3Dx&"), qPrintable(form));
        const QUrlQuery q(form);
        QCOMPARE(q.queryItemValue("loginType"), loginType);
        // Full decoding undoes the percent escapes, so the value can be compared with the plain
        // user name.
        QCOMPARE(q.queryItemValue("loginKey", QUrl::FullyDecoded), user);
        QCOMPARE(q.queryItemValue("sourceName"), QString("ids_internal"));
        QCOMPARE(q.queryItemValue("login"), QString("true"));
        QCOMPARE(q.queryItemValue("FAValue", QUrl::FullyDecoded), QString("双因子验证码"));
        // The time is in milliseconds; a value in seconds has ten digits today and would fail this
        // bound.
        QVERIFY(q.queryItemValue("time").toLongLong() > 1600000000000LL);
        QCOMPARE(header(r, "accept-language"), QString("zh-CN,zh;q=0.9"));
        QVERIFY(header(r, "Content-Type").startsWith("application/x-www-form-urlencoded"));
        QVERIFY(!r.value("headers").toObject().contains("ZUBINGORE"));
    }

    // The login takes two requests: the password check, whose cookies are kept, and the user
    // lookup, which sends them back. A failure in either gives success false with a desc, and a
    // refused password leaves the old cookie alone.
    void zelkLoginFlow()
    {
        TestSession session;
        launcher::zelkCookie = QStringLiteral("old=1");

        QJsonObject result = session.zelkLogin("zhangwei@quelme.example", "wrong");
        QCOMPARE(result.value("success").toBool(), false);
        QCOMPARE(result.value("desc").toString(), QString("NO|false"));
        QCOMPARE(launcher::zelkCookie, QString("old=1"));

        LogCapture log;
        result = session.zelkLogin("zhangwei@quelme.example", "demo-pass");
        QCOMPARE(result, (QJsonObject{{"success", true}, {"desc", "success"}}));
        QVERIFY2(QRegularExpression("^JSESSIONID=[0-9a-f]{32};IDSTGC=[0-9a-f]{16}$").match(launcher::zelkCookie).hasMatch(),
                 qPrintable(launcher::zelkCookie));
        // Cookies in the header may be separated by a semicolon and a space, so each part is
        // trimmed before it is compared with the stored text.
        QStringList sent = header(lastRequest(server, "/wcm/mlfcenter.do"), "Cookie").split(';');
        for (QString &c : sent)
            c = c.trimmed();
        QCOMPARE(sent, launcher::zelkCookie.split(';'));
        for (const QString &line : log.lines()) {
            QVERIFY2(!line.contains("demo-pass"), qPrintable(line));
            // "JSESSIONID=" has 11 characters, so this cuts out the 32 digits of the session id,
            // which must not reach the log any more than the password does.
            QVERIFY2(!line.contains(launcher::zelkCookie.mid(11, 32)), qPrintable(line));
        }

        // A carriage return is not removed; a numeric ID is no user.
        QVERIFY(server.addFault({{"path", "/ids/admin/sendVerifyCodeFor2FA.jsp"}, {"body", "NO|true\r\n"}, {"count", 1}}));
        QCOMPARE(session.zelkLogin("zhangwei@quelme.example", "demo-pass").value("success").toBool(), false);
        // The ID is expected as a string; the number 5 is not converted, so the lookup counts as
        // failed although the password was accepted.
        QVERIFY(server.addFault({{"path", "/wcm/mlfcenter.do"}, {"body", "{\"ID\":5}"}}));
        result = session.zelkLogin("zhangwei@quelme.example", "demo-pass");
        QCOMPARE(result, (QJsonObject{{"success", false}, {"desc", "获取用户信息失败"}}));
    }

private:
    // One process serves the whole run and lives as long as the test object; init() resets it
    // instead of starting a new one for each test.
    FakeServerProcess server;
};

// Supplies main() with an application object, whose event loop the spies and timed waits need. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstSessionRequests)
#include "tst_sessionrequests.moc"
