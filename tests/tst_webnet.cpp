// The server client frame against the fake resource server: request styles
// and their outcomes, completion patterns, the reply dispatcher's filters and
// unwrapping, and the listing and folder-tree handlers.

#include "fakeserverprocess.h"
#include "launcherglobal.h"
#include "webNet/webnet.h"
#include "webNet/webnetcompletion_p.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace webnetcompletion;

namespace {

// Opens the protected request styles to the suite.
class ProbeWebNet : public WebNet
{
public:
    using WebNet::sendAwaited;
    using WebNet::sendBlocking;
    using WebNet::sendSync;
    using WebNet::Verb;
};

// The reply nests one named folder in a container that has no name. The tests expect exactly that
// one name back, so the handler must pass on the container's children and not the container.
QJsonObject folderReply(const QString &name)
{
    return QJsonObject{{"containerList",
                        QJsonArray{QJsonObject{{"id", "root"},
                                               {"children", QJsonArray{QJsonObject{{"id", "f1"}, {"name", name}}}}}}}};
}

// Faults carry their body as a string, so a reply object is flattened to JSON text before it goes
// into one.
QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The context lives on the heap because it must outlast the call that starts the request.
// Ownership goes with the request, so tests that post it do not delete it. "P" and true are the
// values a listener should get back with the folders.
QVariant *folderContext()
{
    SResFolderData data;
    data.parentId = QStringLiteral("P");
    data.parentName = QStringLiteral("公共空间");
    data.shouldOpen = true;
    return new QVariant(QVariant::fromValue(data));
}

} // namespace

// One fake server process serves the whole suite. A typical test tells it how to answer a path,
// sends a request with a completion function and a context, then lets the event loop run until a
// signal has come or no request is pending.
class TstWebNet : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. When it fails QtTest skips them, so a server that did not start
    // is reported once, with its own error text.
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.errorString()));
    }

    // Runs before each data row as well as each plain test, so faults set by one row do not answer
    // the next, and the counters filled by takeFolders start from zero.
    void init()
    {
        QVERIFY(server.reset());
        folderNames.clear();
        folderCalls = 0;
    }

    void cleanup()
    {
        // A request still open here could complete during the next test and disturb its counts, so
        // each test has to end with nothing pending.
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
    }

    void processWideInstances()
    {
        QVERIFY(launcher::webNet);
        QVERIFY(launcher::uploadNet);
        // Uploads have an instance of their own, so the two pointers must differ.
        QVERIFY(launcher::webNet != launcher::uploadNet);
        QVERIFY(launcher::resList);
        QVERIFY(launcher::resList->isEmpty());
    }

    // The frame on a reply body: what is dropped, and the text a handler
    // gets otherwise.
    void replyBodyText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << false << QString();
        QTest::newRow("error page") << QByteArray("<html><head><title>Error report</title></head></html>") << false
                                    << QString();
        QTest::newRow("bad request") << QByteArray("<h1>400 Bad Request</h1>") << false << QString();
        // This text is dropped only as the whole body; one more character, as in the next row, and
        // the body is kept.
        QTest::newRow("400 null") << QByteArray("400 null") << false << QString();
        QTest::newRow("begins with 400 null") << QByteArray("400 null!") << true << QStringLiteral("400 null!");
        QTest::newRow("error page text lower case") << QByteArray("error report</title>") << true
                                                    << QStringLiteral("error report</title>");
        // The error texts are plain field values here. A search for them through the whole body
        // would lose a valid reply.
        QTest::newRow("json naming the error texts")
            << QByteArray("{\"description\":\"400 Bad Request\",\"name\":\"Error report</title>\"}") << true
            << QStringLiteral("{\"description\":\"400 Bad Request\",\"name\":\"Error report</title>\"}");
        // The body is a JSON string that itself holds JSON. The outer quotes go and one level of
        // escaping is undone: the four backslashes after c: become two, which a JSON parser then
        // reads as one.
        QTest::newRow("quoted json") << QByteArray("\"{\\\"a\\\":\\\"b\\\",\\\"p\\\":\\\"c:\\\\\\\\d\\\"}\"") << true
                                     << QStringLiteral("{\"a\":\"b\",\"p\":\"c:\\\\d\"}");
        QTest::newRow("quoted json naming an error text")
            << QByteArray("\"{\\\"d\\\":\\\"400 Bad Request\\\"}\"") << true << QStringLiteral("{\"d\":\"400 Bad Request\"}");
        // The explicit length of 15 is 7 bytes of JSON, the NUL and 7 bytes of garbage; without it
        // QByteArray would stop at the NUL and the row would test nothing.
        QTest::newRow("NUL ends the text") << QByteArray("{\"a\":1}\0garbage", 15) << true
                                           << QStringLiteral("{\"a\":1}");
        // Cutting at the NUL leaves no text, so the body is dropped just like an empty one.
        QTest::newRow("NUL first") << QByteArray("\0{}", 3) << false << QString();
        QTest::newRow("utf-8") << QByteArray("{\"n\":\"新闻\"}") << true << QStringLiteral("{\"n\":\"新闻\"}");
        QTest::newRow("bare number") << QByteArray("2") << true << QStringLiteral("2");
        // One quote cannot be both the opening and the closing one, yet the body counts as kept
        // with empty text. A handler can therefore be given an empty string.
        QTest::newRow("lone quote") << QByteArray("\"") << true << QString();
    }

    void replyBodyText()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, kept);
        QFETCH(QString, text);
        QString out;
        QCOMPARE(WebNet::replyBodyText(body, &out), kept);
        // The output text is compared only for kept bodies; for a dropped one the table makes no
        // promise about it.
        if (kept)
            QCOMPARE(out, text);
    }

    // Over real HTTP, through the completion function and the dispatcher of
    // a folder-tree load: dropped bodies give no signal, the others are
    // handled as JSON.
    void dispatchOverHttp_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("expectedName"); // empty: no signal
        const QString path = "/webnet/folders";
        QTest::newRow("json") << QJsonObject{{"path", path}, {"status", 200}, {"body", compact(folderReply("新闻"))}}
                              << QStringLiteral("新闻");
        // To get the reply as an escaped JSON string, the text is put in a one-element array,
        // serialised, and stripped of its first and last characters, the square brackets.
        QTest::newRow("quoted json string")
            << QJsonObject{{"path", path},
                           {"status", 200},
                           {"body", QString::fromUtf8(QJsonDocument(QJsonArray{compact(folderReply("q"))})
                                                          .toJson(QJsonDocument::Compact))
                                        .mid(1)
                                        .chopped(1)}}
            << QStringLiteral("q");
        QTest::newRow("json naming 400 Bad Request")
            << QJsonObject{{"path", path}, {"status", 200}, {"body", compact(folderReply("400 Bad Request"))}}
            << QStringLiteral("400 Bad Request");
        // The body travels to the server as base64, so the NUL and the two bytes behind it arrive
        // as exact bytes. The client must parse only what stands before the NUL.
        QTest::newRow("NUL after json")
            << QJsonObject{{"path", path},
                           {"status", 200},
                           {"bodyBase64", QString::fromLatin1((compact(folderReply("n")).toUtf8() + QByteArray("\0xx", 3))
                                                                  .toBase64())}}
            << QStringLiteral("n");
        QTest::newRow("empty body") << QJsonObject{{"path", path}, {"status", 200}, {"body", ""}} << QString();
        QTest::newRow("error page, status 200")
            << QJsonObject{{"path", path},
                           {"status", 200},
                           {"body", "<html><title>Apache Tomcat - Error report</title></html>"}}
            << QString();
        QTest::newRow("400 Bad Request") << QJsonObject{{"path", path}, {"status", 200}, {"body", "400 Bad Request"}}
                                         << QString();
        QTest::newRow("400 null") << QJsonObject{{"path", path}, {"status", 200}, {"body", "400 null"}} << QString();
        QTest::newRow("not json") << QJsonObject{{"path", path}, {"status", 200}, {"body", "hello"}} << QString();
        // The body would parse and carry a folder; the status alone keeps it from being
        // dispatched.
        QTest::newRow("500 with json body")
            << QJsonObject{{"path", path}, {"status", 500}, {"body", compact(folderReply("x"))}} << QString();
        QTest::newRow("time-out") << QJsonObject{{"path", path}, {"hang", true}} << QString();
        QTest::newRow("dropped connection") << QJsonObject{{"path", path}, {"drop", true}} << QString();
    }

    void dispatchOverHttp()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, expectedName);
        QVERIFY(server.addFault(fault));
        WebNet net;
        // The slot is connected before the request goes out, and takes over the nodes that arrive
        // with the signal.
        connect(&net, &WebNet::LoadChildFolderFinished, this, &TstWebNet::takeFolders);
        // The limit of 500 ms makes the hanging row end well inside the 5 second wait below.
        NetworkHelper::postJson(LOAD_CHILD_FOLDER_BY_PARENT_ID, server.baseUrl() + "/webnet/folders", "{}",
                                &complete<loadChildFolderByParentID>, folderContext(), &net, 500);
        // Several rows expect no signal, so there is none to wait for; the end of the request is
        // the one event the rows share, and the handler has run by then.
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
        if (expectedName.isEmpty()) {
            QCOMPARE(folderCalls, 0);
        } else {
            QCOMPARE(folderCalls, 1);
            QCOMPARE(folderNames, QStringList{expectedName});
            // The parent id and the flag are not in the reply; they come from the context made by
            // folderContext.
            QCOMPARE(lastParent, QStringLiteral("P"));
            QVERIFY(lastShouldOpen);
        }
    }

    // Nobody listening: the parsed nodes are freed (LeakSanitizer checks).
    void folderNodesWithoutListenerAreFreed()
    {
        QVERIFY(server.addFault({{"path", "/webnet/folders"}, {"status", 200}, {"body", compact(folderReply("a"))}}));
        // Nothing is connected to this instance, so no takeFolders call frees the nodes; the test
        // has no assertion on it beyond the request's end.
        WebNet net;
        NetworkHelper::postJson(LOAD_CHILD_FOLDER_BY_PARENT_ID, server.baseUrl() + "/webnet/folders", "{}",
                                &complete<loadChildFolderByParentID>, folderContext(), &net, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
    }

    void nullReplyLeavesContext()
    {
        WebNet net;
        QVariant *ctx = folderContext();
        // ignoreMessage also makes the test fail when the message does not appear, so this line
        // checks that the null reply is logged.
        QTest::ignoreMessage(QtCriticalMsg, "httpFinished reply is null");
        net.httpFinished(LOAD_CHILD_FOLDER_BY_PARENT_ID, nullptr, ctx);
        QVERIFY(ctx->canConvert<SResFolderData>()); // still alive
        // With a null reply httpFinished does not take the context over, so it stays with the
        // caller and is deleted here.
        delete ctx;
    }

    void listingReply_data()
    {
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("rows");
        // A refused listing still raises the signal with its paging numbers; only the rows are
        // missing.
        QTest::newRow("success") << true << 2;
        QTest::newRow("success false") << false << 0;
    }

    void listingReply()
    {
        QFETCH(bool, success);
        QFETCH(int, rows);
        const QJsonObject reply{
            {"commonResponse", QJsonObject{{"success", success}}},
            {"itemList", QJsonArray{QJsonObject{{"id", "r1"}, {"name", "一"}}, QJsonObject{{"id", "r2"}}}},
            {"currentPage", 3},
            {"totalPage", 7},
            {"totalCount", 290}};
        QVERIFY(server.addFault({{"path", "/webnet/search"}, {"status", 200}, {"body", compact(reply)}}));
        // The list belongs to the test and the context carries just its address. The handler fills
        // it in place and the signal hands the same pointer back, so the list must live until the
        // reply is handled.
        SResInfoAry list;
        SResData data;
        data.resInfoList = &list;
        data.folderId = QStringLiteral("F");
        data.isAssetLib = true;
        data.isQueryVectorTextSearch = true;
        WebNet net;
        QSignalSpy spy(&net, &WebNet::LoadResFinished);
        NetworkHelper::postJson(LOAD_RES_INFO, server.baseUrl() + "/webnet/search", "{}", &complete<loadResInfo>,
                                new QVariant(QVariant::fromValue(data)), &net, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
        const QList<QVariant> args = spy.first();
        QCOMPARE(args.at(0).toBool(), true);  // vector text search
        QCOMPARE(args.at(1).toBool(), false); // picture search
        QCOMPARE(args.at(2).toBool(), true);  // asset library
        QCOMPARE(args.at(3).value<SResInfoAry *>(), &list);
        QCOMPARE(args.at(4).toInt(), 3);
        QCOMPARE(args.at(5).toInt(), 7);
        QCOMPARE(args.at(6).toInt(), 290);
        QCOMPARE(list.size(), rows);
        // The folder id is not in the reply; it is copied from the request's context onto the row.
        if (rows)
            QCOMPARE(list.first()->folderId, QStringLiteral("F"));
        // The list holds pointers to heap rows, so letting it go out of scope would not free them.
        deleteResRows(list);
    }

    // A resource-link listing for a folder that is no longer awaited.
    void staleLinkListingIsDropped()
    {
        // The fault is set once and answers both requests below, so the only difference between
        // them is the current folder.
        QVERIFY(server.addFault({{"path", "/webnet/links"},
                                 {"status", 200},
                                 {"body", compact({{"resourceLinkList", QJsonArray{QJsonObject{{"id", "l1"}}}}})}}));
        SResInfoAry list;
        SResData data;
        data.resInfoList = &list;
        data.folderId = QStringLiteral("A");
        data.domainType = 17;
        // The request was made for folder A while B is now current, so the reply must leave the
        // list empty and raise no signal.
        launcher::strCurFolderID = QStringLiteral("B");
        WebNet net;
        QSignalSpy spy(&net, &WebNet::LoadResFinished);
        NetworkHelper::get(MOX_RES_LINK_LOAD_API, server.baseUrl() + "/webnet/links", &complete<loadResInfo>,
                           new QVariant(QVariant::fromValue(data)), &net, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
        QCOMPARE(spy.count(), 0);
        QVERIFY(list.isEmpty());

        // The same request with A as the current folder is accepted, which shows that the mismatch
        // caused the drop and not the body.
        launcher::strCurFolderID = QStringLiteral("A");
        NetworkHelper::get(MOX_RES_LINK_LOAD_API, server.baseUrl() + "/webnet/links", &complete<loadResInfo>,
                           new QVariant(QVariant::fromValue(data)), &net, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
        QCOMPARE(list.size(), 1);
        // The reply row has only an id; 17 comes from the request's context.
        QCOMPARE(list.first()->domainType, 17);
        deleteResRows(list);
        // The current folder is a process global, so it is emptied for the tests that follow.
        launcher::strCurFolderID.clear();
    }

    // Blocking style: the wait ends after every outcome, once, and the reply
    // has been dispatched when the call goes on.
    void blockingOutcomes_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::newRow("reply") << QJsonObject{{"path", "/webnet/echo"}, {"status", 200}, {"body", "2"}};
        QTest::newRow("time-out") << QJsonObject{{"path", "/webnet/echo"}, {"hang", true}};
        QTest::newRow("404") << QJsonObject{{"path", "/webnet/echo"}, {"status", 404}, {"body", "{}"}};
        QTest::newRow("dropped") << QJsonObject{{"path", "/webnet/echo"}, {"drop", true}};
    }

    void blockingOutcomes()
    {
        QFETCH(QJsonObject, fault);
        QVERIFY(server.addFault(fault));
        ProbeWebNet net;
        QSignalSpy loops(&net, &WebNet::Loopfinished);
        // True does not mean the request succeeded: the time-out, the 404 and the dropped
        // connection return it as well. It says that the instance outlived the wait. The 400 ms
        // limit ends the hanging row.
        QVERIFY(net.sendBlocking(ProbeWebNet::Verb::Get, LOAD_SYSTEM_TYPE, server.baseUrl() + "/webnet/echo",
                                 QString(), &complete<webnetcompletion::loadSystemType>, 400));
        QCOMPARE(loops.count(), 1);
        // The network layer itself resends once on a dropped connection.
        QVERIFY(!server.requests("/webnet/echo").isEmpty());
    }

    // A second blocking call started while the first one waits runs its own
    // wait to its own end and does not end the first one's wait.
    void nestedBlockingCallsWaitForTheirOwnReplies()
    {
        // The slow reply takes 600 ms and the timer fires after 50 ms, so the second call starts
        // and finishes while the first one is still waiting.
        QVERIFY(server.addFault({{"path", "/webnet/slow"}, {"delayMs", 600}, {"status", 200}, {"body", "{}"}}));
        QVERIFY(server.addFault({{"path", "/webnet/fast"}, {"status", 200}, {"body", "{}"}}));
        ProbeWebNet net;
        QSignalSpy loops(&net, &WebNet::Loopfinished);
        // Starts at -1 so that the check below also fails if the inner call does not get through:
        // a failed QVERIFY inside the lambda leaves only the lambda.
        int loopsWhenInnerReturned = -1;
        // The lambda runs from the event loop of the outer blocking call, which puts the inner
        // wait on top of the outer one on the same stack.
        QTimer::singleShot(50, &net, [&] {
            QVERIFY(net.sendBlocking(ProbeWebNet::Verb::Post, APP_LOAD, server.baseUrl() + "/webnet/fast", "{}",
                                     &complete<readApplicaton>, 10000));
            loopsWhenInnerReturned = loops.count();
        });
        QVERIFY(net.sendBlocking(ProbeWebNet::Verb::Get, LOAD_SYSTEM_TYPE, server.baseUrl() + "/webnet/slow",
                                 QString(), &complete<webnetcompletion::loadSystemType>, 10000));
        QCOMPARE(loopsWhenInnerReturned, 1); // the inner call waited for its own reply
        QCOMPARE(loops.count(), 2);          // the outer one returned only after its own
    }

    // The instance deleted while a blocking call waits (exit inside a nested
    // loop): the call returns false at once; the late completion frees its
    // context and touches nothing.
    void deletedDuringBlockingWait()
    {
        QVERIFY(server.addFault({{"path", "/webnet/slow"}, {"delayMs", 300}, {"status", 200}, {"body", "{}"}}));
        // Made on the heap because the timer deletes it in the middle of its own member call.
        // After that call only the guard may be used, as the raw pointer dangles.
        auto *net = new ProbeWebNet;
        QPointer<ProbeWebNet> guard(net);
        // No context object is given to the timer; the lambda is what destroys the instance, 250
        // ms before the reply is due.
        QTimer::singleShot(50, [net] { delete net; });
        QVERIFY(!net->sendBlocking(ProbeWebNet::Verb::Get, LOAD_SYSTEM_TYPE, server.baseUrl() + "/webnet/slow",
                                   QString(), &complete<webnetcompletion::loadSystemType>, 10000));
        QVERIFY(guard.isNull());
        // The request outlives the instance. Waiting for it here lets the late completion run
        // inside this test, where a touch on the deleted object would show.
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
    }

    void syncStyle_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("reply") << QJsonObject{{"path", "/webnet/echo"}, {"status", 200}, {"body", "{\"x\":1}"}}
                               << QByteArray("{\"x\":1}");
        // An HTTP error does not empty the result: the body of the 404 is returned as it came.
        // Only the time-out row expects an empty array, so the return value alone does not tell
        // success from failure.
        QTest::newRow("error body returned")
            << QJsonObject{{"path", "/webnet/echo"}, {"status", 404}, {"body", "{\"e\":1}"}} << QByteArray("{\"e\":1}");
        QTest::newRow("time-out") << QJsonObject{{"path", "/webnet/echo"}, {"hang", true}} << QByteArray();
    }

    void syncStyle()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QByteArray, expected);
        QVERIFY(server.addFault(fault));
        ProbeWebNet net;
        QNetworkRequest request(QUrl(server.baseUrl() + "/webnet/echo"));
        // Sets the headers whose arrival is checked at the end of this test; sendSync receives a
        // finished request.
        NetworkHelper::setCommonHeaders(request);
        bool alive = false;
        QCOMPARE(net.sendSync(ProbeWebNet::Verb::Get, request, QByteArray(), 400, &alive), expected);
        // Like the result of sendBlocking, the flag tells whether the instance still exists, so it
        // is true even in the time-out row.
        QVERIFY(alive);
        // The server keeps the requests it received, which lets the test see the header as it was
        // sent and not as it was set.
        const QJsonObject headers = server.requests("/webnet/echo").at(0).toObject().value("headers").toObject();
        QCOMPARE(headers.value("ZUBINGORE").toString(), QStringLiteral("ZUB"));
    }

    void awaitedStyle()
    {
        // The fault is limited to DELETE, so the GET to the same path below falls through to the
        // server's normal answer.
        QVERIFY(server.addFault({{"path", "/webnet/echo"}, {"method", "DELETE"}, {"status", 403}, {"body", "no"}}));
        ProbeWebNet net;
        QNetworkRequest request(QUrl(server.baseUrl() + "/webnet/echo"));
        QByteArray body;
        // The status is the return value and the body goes out through the pointer, also for an
        // error status.
        QCOMPARE(net.sendAwaited(ProbeWebNet::Verb::Delete, request, QByteArray(), &body), 403);
        QCOMPARE(body, QByteArray("no"));
        QCOMPARE(net.sendAwaited(ProbeWebNet::Verb::Get, request, QByteArray(), &body), 200);
        // Parsing succeeds only if the second call replaced the earlier "no" in the buffer and did
        // not append to it.
        QCOMPARE(QJsonDocument::fromJson(body).object().value("method").toString(), QStringLiteral("GET"));
    }

    // Completion patterns that answer a failed request with a failure object.
    void failureObjects_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        // Both rows run the same checks, so a time-out and a 502 must look alike to a listener.
        QTest::newRow("time-out") << QJsonObject{{"path", "/webnet/op"}, {"hang", true}};
        QTest::newRow("network error") << QJsonObject{{"path", "/webnet/op"}, {"status", 502}, {"body", "x"}};
    }

    void failureObjects()
    {
        QFETCH(QJsonObject, fault);
        QVERIFY(server.addFault(fault));
        WebNet net;
        QSignalSpy update(&net, &WebNet::updateResourceSig);
        QSignalSpy folder(&net, &WebNet::createFolderRetSig);
        QSignalSpy move(&net, &WebNet::moveResResultSig);
        QSignalSpy copy(&net, &WebNet::copyResResultSig);
        const QString url = server.baseUrl() + "/webnet/op";
        // No context is passed, so these completions have to work with a null pointer. The one
        // fault answers the four requests.
        NetworkHelper::putJson(UPDATE_RESOURCE, url, "{}", &complete<webnetcompletion::updateResource>, nullptr, &net,
                               300);
        NetworkHelper::postJson(SAVE_FOLDER, url, "{}", &complete<saveFolder>, nullptr, &net, 300);
        NetworkHelper::postJson(MOVE_RESOURCE, url, "{}", &complete<webnetcompletion::moveResource>, nullptr, &net,
                                300);
        NetworkHelper::postJson(COPY_RESOURCE, url, "{}", &complete<webnetcompletion::copyResource>, nullptr, &net,
                                300);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
        QCOMPARE(update.count(), 1);
        QCOMPARE(folder.count(), 1);
        const QJsonObject u = update.first().first().toJsonObject();
        // The default of true matters: an object without the key would otherwise read as false and
        // pass.
        QCOMPARE(u.value("success").toBool(true), false);
        // Update and folder creation carry a description object keyed by language, while move and
        // copy carry a plain string. Listeners have to read the two forms differently.
        QCOMPARE(u.value("description").toObject().value("zh").toString(), QStringLiteral("网络超时"));
        QCOMPARE(folder.first().first().toJsonObject(), u);
        // Move and copy: one result per request, the same failure object.
        QCOMPARE(move.count(), 1);
        QCOMPARE(move.first().first().toJsonObject().value("description").toString(), QStringLiteral("net timeout"));
        QCOMPARE(copy.count(), 1);
        QCOMPARE(copy.first().first().toJsonObject(), move.first().first().toJsonObject());
    }

private:
    // Whoever listens to the folder signal owns the nodes in the list. The parameter is a
    // reference, so this slot works on the sender's list and not on a copy of it.
    void takeFolders(SResFolderListAry &list, QString parentId, bool shouldOpen)
    {
        ++folderCalls;
        lastParent = parentId;
        lastShouldOpen = shouldOpen;
        for (const SResFolderList *node : list)
            folderNames << node->name;
        // Comes after the loop because the names are read from the nodes that are freed here.
        deleteFolderNodes(list);
    }

    FakeServerProcess server;
    QStringList folderNames;
    // Counts signals since the last init. It tells "no signal" from "a signal with no folders",
    // which folderNames alone could not.
    int folderCalls = 0;
    QString lastParent;
    bool lastShouldOpen = false;
};

// Provides the application object and event loop that the network requests and timers need,
// without a display.
QTEST_GUILESS_MAIN(TstWebNet)
#include "tst_webnet.moc"
