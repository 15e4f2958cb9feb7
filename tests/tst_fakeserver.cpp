// The fake resource server and its process helper, seen from a real
// QNetworkAccessManager over HTTP on 127.0.0.1: port hand-over, the request
// record, every scripted fault, byte ranges and file-name checks.

#include "fakeserverprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Stored in the table as int, so the column needs no meta-type for this enum. ClientTimedOut means
// that fetch() gave up waiting, not that the server reported anything.
enum Outcome { Answered, ClientTimedOut };

// The result of one request, detached from its reply. When finished is false only elapsedMs has
// been filled in. A status of 0 with finished true means that the connection ended before a status
// line came.
struct Fetched
{
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    qint64 elapsedMs = 0;

    // Names are compared without regard to case, as HTTP requires, and the first match wins. An
    // absent header and an empty one both give an empty array; hasHeader() tells them apart.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &pair : headers) {
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                return pair.second;
        }
        return QByteArray();
    }
    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &pair : headers) {
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
};

// Byte 219 is 219 * 7 + 3 = 1536, which is 6 * 256 and so gives 0. The pattern repeats only after
// 256 bytes, so a range served from a slightly wrong offset shows up as different bytes.
QByteArray clipBytes()
{
    // 1000 bytes, NUL included (at 219), so text handling would show.
    QByteArray bytes(1000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + 3) % 256);
    return bytes;
}

// The length is given because the literal holds a NUL, at which the constructor would otherwise
// stop after two bytes.
const QByteArray kMemoryBytes("\x01\x02\x00\x03\x04\xff", 6);
// The content of a file outside the served directory. Tests search whole raw responses for it, so
// a leak is noticed whatever the status says.
const QByteArray kSecret("TOP-SECRET-42");
const QByteArray kInner("inner file content");
const QByteArray kProbe("probe-content");
const QString kProbePath = QStringLiteral("/files/probe.txt");

} // namespace


// One server is shared by the tests and reset before each of them. Tests that need the demo
// fixture, stop their server or ask the application to quit start one of their own. Qt Test runs
// the slots in the order in which they are declared, which is what keeps the quitting test at the
// end.
class TestFakeServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void startsAndReportsPort();
    void demoFixtureFolderTrees_data();
    void demoFixtureFolderTrees();
    void demoLibrary();
    void downloadTaskFileSizes();
    void brokenFixtureFailsStart();
    void recordsRequests();
    void stateAndReset();
    void faultAsSeenByClient_data();
    void faultAsSeenByClient();
    void faultMatching_data();
    void faultMatching();
    void faultCountExpires();
    void requestBodies();
    void badFaultsRefused_data();
    void badFaultsRefused();
    void hangDoesNotBlockOthersAndStopIsPrompt();
    void heldUntilReleased();
    void rangeServing_data();
    void rangeServing();
    void pathTraversalRefused_data();
    void pathTraversalRefused();
    void repeatedSlashesRouteAsOne();
    void byteFaults_data();
    void byteFaults();
    void validatorsAndIfRange();
    // Last: it asks the application to quit (and undoes that when it ends).
    void controlCallsAfterQuit();

private:
    Fetched fetch(const QByteArray &verb, const QUrl &url, int timeoutMs = 10000,
                  const QList<QPair<QByteArray, QByteArray>> &headers = {},
                  const QByteArray &body = QByteArray());
    QByteArray rawGet(const QByteArray &target, const QByteArray &extraHeaders = QByteArray());

    // Declared before m_server, so it is destroyed after it: the server process is gone before the
    // directory it serves is removed.
    QTemporaryDir m_dir;
    QString m_fixture;
    QString m_filesDir;
    std::unique_ptr<FakeServerProcess> m_server;
    QNetworkAccessManager m_nam;
};

void TestFakeServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The system's proxy settings must not catch the loopback requests; a proxy would answer in
    // the server's place or fail.
    m_nam.setProxy(QNetworkProxy::NoProxy);

    // "{serverBase}" is a placeholder the server replaces with its address, while "{server}" is a
    // near miss that must come through unchanged. stateAndReset() checks both. The two entries
    // under "files" are served from the fixture itself, one given as text and one as base64.
    const QJsonObject fixture{
        {"marker", "original"},
        {"stream", QJsonObject{{"streamMediaPath", "{serverBase}/files"}, {"note", "no {server} here"}}},
        {"tenants", QJsonArray{QJsonObject{{"id", "t-1"}, {"name", "测试租户"}}}},
        {"files",
         QJsonObject{{"probe.txt", QJsonObject{{"text", QString::fromLatin1(kProbe)}}},
                     {"memory.bin",
                      QJsonObject{{"base64", QString::fromLatin1(kMemoryBytes.toBase64())}}}}},
    };
    m_fixture = m_dir.filePath("fixture.json");
    QFile f(m_fixture);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(fixture).toJson());
    // Closed here so that the whole fixture is on disk before the server process reads it; the
    // files written in the loop below are closed by leaving its scope.
    f.close();

    // files/ is served; secret.bin beside it must never be.
    QDir root(m_dir.path());
    QVERIFY(root.mkpath("files/sub"));
    m_filesDir = root.filePath("files");
    const QList<QPair<QString, QByteArray>> files{
        {"files/clip.bin", clipBytes()},
        {"files/sub/inner.bin", kInner},
        {"secret.bin", kSecret},
    };
    for (const auto &entry : files) {
        QFile file(root.filePath(entry.first));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(entry.second);
    }
    // The target is relative to the link's own directory, so files/escape.bin leads to secret.bin
    // one level up, outside the served directory.
    QVERIFY(QFile::link(QStringLiteral("../secret.bin"), root.filePath("files/escape.bin")));

    m_server.reset(new FakeServerProcess(m_fixture, m_filesDir));
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
}

// Runs before each row of a data-driven test as well, so faults, state changes and recorded
// requests of one row do not reach the next, and a test may count the record from zero.
void TestFakeServer::init()
{
    QVERIFY(m_server->reset());
}

// Runs one request to its end, or to timeoutMs, in a nested event loop, so other replies of this
// thread make progress meanwhile. It makes no check itself: the caller must look at finished
// before it trusts the other members.
Fetched TestFakeServer::fetch(const QByteArray &verb, const QUrl &url, int timeoutMs,
                              const QList<QPair<QByteArray, QByteArray>> &headers,
                              const QByteArray &body)
{
    QNetworkRequest request(url);
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    QElapsedTimer clock;
    clock.start();
    // HEAD must go through head(): as a custom verb the manager would wait for a body.
    std::unique_ptr<QNetworkReply> reply(verb == "HEAD" ? m_nam.head(request)
                                                        : m_nam.sendCustomRequest(request, verb, body));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // The signal is not repeated for a reply that has finished already, so waiting then would use
    // up the whole time-out.
    if (!reply->isFinished())
        finished.wait(timeoutMs);

    Fetched result;
    // Taken before the body is read, so it covers the request alone and can be compared with a
    // fault's delay.
    result.elapsedMs = clock.elapsed();
    result.finished = reply->isFinished();
    if (!result.finished) {
        reply->abort();   // the client's own time-out
        return result;
    }
    result.error = reply->error();
    // The attribute is unset when no response came, and toInt() turns that into 0, which the drop
    // cases rely on.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    return result;
}

// Returns the whole response, status line and headers included, or an empty array when no
// connection is made within 5 seconds. Each header in extraHeaders must bring its own CRLF, as in
// "Range: bytes=50-\r\n"; the last CRLF written here ends the header block.
QByteArray TestFakeServer::rawGet(const QByteArray &target, const QByteArray &extraHeaders)
{
    // A socket of our own, so that the target reaches the server byte for byte.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), m_server->port());
    if (!socket.waitForConnected(5000))
        return QByteArray();
    // "Connection: close" makes the server end the connection after its answer. That is how the
    // loop below knows that the response is complete, even when it carries no length.
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders + "\r\n");
    QByteArray response;
    QElapsedTimer clock;
    clock.start();
    // One bound of 10 seconds covers the whole response: each wait gets just the time that is
    // left, so a slow trickle of bytes cannot stretch it.
    while (clock.elapsed() < 10000) {
        if (!socket.waitForReadyRead(int(10000 - clock.elapsed())))
            break;   // closed by the server, or the bound is reached
        response += socket.readAll();
    }
    // Picks up bytes that were buffered when the last wait returned false.
    response += socket.readAll();
    return response;
}

void TestFakeServer::startsAndReportsPort()
{
    QVERIFY(m_server->port() > 0);
    QCOMPARE(m_server->baseUrl(), QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()));

    // A path without a route is answered with 404 and a JSON body that names the path. Many later
    // tests use this 404 as the sign that no fault was applied.
    const Fetched unknown = fetch("GET", m_server->url("/no/such/route"));
    QVERIFY(unknown.finished);
    QCOMPARE(unknown.status, 404);
    const QJsonObject body = QJsonDocument::fromJson(unknown.body).object();
    QCOMPARE(body.value("path").toString(), QStringLiteral("/no/such/route"));

    // A second server (the demo fixture) runs beside the first on its own port.
    FakeServerProcess demo;
    QVERIFY2(demo.start(), qPrintable(demo.errorString()));
    // Both servers run at the same time, so equal ports would mean that one of the processes
    // reported a wrong one.
    QVERIFY(demo.port() != m_server->port());
    const QJsonObject state = demo.state();
    QVERIFY(!state.value("tenants").toArray().isEmpty());
    QVERIFY(!state.value("users").toArray().isEmpty());
    QVERIFY(!state.value("folders").toArray().isEmpty());
    QVERIFY(!state.value("resources").toArray().isEmpty());
    QVERIFY(demo.stop());
    QVERIFY(!demo.isRunning());
}

// The demo's folder trees: what the client asks for each space and folder it
// opens. A folder whose parent is no space, user or folder shows nowhere.
void TestFakeServer::demoFixtureFolderTrees_data()
{
    // The ids are compared as a list, so the order in which the children arrive counts too.
    QTest::addColumn<QString>("parentId");
    QTest::addColumn<QStringList>("children");
    QTest::addColumn<QString>("spaceKind");   // of the used-space line; empty: none shown
    QTest::newRow("public space") << "_PUBLIC_DOMAIN_" << QStringList{"f-news", "dl-pub"} << "public";
    QTest::newRow("public folder") << "f-news" << QStringList{"f-news-city"} << "public";
    QTest::newRow("projects") << "_GROUP_DOMAIN_" << QStringList{"p-city-renewal"} << "";
    QTest::newRow("project") << "p-city-renewal" << QStringList{"p-city-renewal-raw", "dl-proj-cut"} << "group";
    // Here the parent is the user's own id and not a folder or a space.
    QTest::newRow("the user's folder tree") << "u-1001" << QStringList{"f-my-drafts", "dl-my"} << "";
    QTest::newRow("asset library") << "LIBRARY_PUBLIC_DOMAIN_" << QStringList{"a-archive"} << "";
    QTest::newRow("asset folder") << "a-archive" << QStringList{"a-archive-1990s", "dl-asset-photos"} << "";
    // The demo library, made when the fixture is loaded: three levels below
    // its top folder.
    QTest::newRow("demo library") << "dl-pub" << QStringList{"dl-pub-harbour", "dl-pub-wall", "dl-pub-mixed"}
                                  << "public";
    QTest::newRow("demo library, deepest") << "dl-pub-harbour-2025" << QStringList{"dl-pub-harbour-2025-spring"}
                                           << "";
}

// Every row starts and stops its own demo server, so a row does not depend on what an earlier one
// did to the fixture.
void TestFakeServer::demoFixtureFolderTrees()
{
    QFETCH(QString, parentId);
    QFETCH(QStringList, children);
    QFETCH(QString, spaceKind);
    FakeServerProcess demo;
    QVERIFY2(demo.start(), qPrintable(demo.errorString()));

    // With "recursively" false the answer holds the direct children only, which is why the table
    // lists one level per row.
    const QByteArray body = QJsonDocument(QJsonObject{{"parentId", parentId},
                                                      {"recursively", false},
                                                      {"tenantId", "demo-tenant"},
                                                      {"userId", "u-1001"}})
                                .toJson(QJsonDocument::Compact);
    const Fetched got = fetch("POST", demo.url("/resourcemanagerservice/api/resource/container/get"), 10000,
                              {{"Content-Type", "application/json"}}, body);
    QVERIFY(got.finished);
    QCOMPARE(got.status, 200);
    const QJsonArray list = QJsonDocument::fromJson(got.body).object().value("containerList").toArray();
    // The answer wraps the asked folder itself: one container, whose "children" are the folders
    // below it.
    QCOMPARE(list.size(), 1);
    QStringList ids;
    for (const QJsonValue &kid : list.at(0).toObject().value("children").toArray())
        ids << kid.toObject().value("id").toString();
    QCOMPARE(ids, children);

    if (!spaceKind.isEmpty()) {
        // The address is built from kind, id and tenant: "public" and "f-news" give
        // .../space/public/f-news/demo-tenant.
        const Fetched space = fetch(
            "GET", demo.url("/storagemanagerservice/api/storage/space/" + spaceKind + "/" + parentId + "/demo-tenant"));
        QVERIFY(!QJsonDocument::fromJson(space.body).object().value("storageList").toArray().isEmpty());
    }

    // The asset library's tab shows.
    const Fetched type = fetch("GET", demo.url("/resourceconfigservice/api/system/1"));
    QCOMPARE(type.body.trimmed(), QByteArray("2"));

    // Every folder of the fixture hangs under a space, the user or a folder.
    QSet<QString> known{"_PUBLIC_DOMAIN_", "_GROUP_DOMAIN_", "LIBRARY_PUBLIC_DOMAIN_", "u-1001"};
    const QJsonArray folders = demo.state().value("folders").toArray();
    for (const QJsonValue &f : folders)
        known.insert(f.toObject().value("id").toString());
    for (const QJsonValue &f : folders)
        QVERIFY2(known.contains(f.toObject().value("parentId").toString()),
                 qPrintable(f.toObject().value("id").toString()));
    QVERIFY(demo.stop());
}

// The demo library made at load time: a folder of several pages, every kind
// with rows under way and failed, thumbnails drawn the same each time and
// one that is missing, favourites with their thumbnails, and a picture
// search that finds listed videos with per-cent scores.
void TestFakeServer::demoLibrary()
{
    FakeServerProcess demo;
    QVERIFY2(demo.start(), qPrintable(demo.errorString()));
    // Sends one search and returns the parsed answer. The status is not looked at: an answer that
    // is no JSON object gives an empty object, and the checks that follow then fail on their
    // numbers.
    const auto search = [&](const QJsonObject &body) {
        const Fetched got = fetch("POST", demo.url("/resourcemanagerservice/api/search"), 10000,
                                  {{"Content-Type", "application/json"}},
                                  QJsonDocument(body).toJson(QJsonDocument::Compact));
        return QJsonDocument::fromJson(got.body).object();
    };
    const auto inFolder = [](const QString &id) {
        return QJsonArray{QJsonObject{{"id", "FOLDERID"}, {"value", id}}};
    };

    // Three pages of 42 rows come before row 126, so this is page 4. That it is also the last page
    // and not empty puts the folder's size between 127 and 168 rows.
    const QJsonObject last = search({{"conditions", inFolder("dl-pub-wall")}, {"start", 126}, {"limit", 42}});
    QCOMPARE(last.value("currentPage").toInt(), 4);
    QCOMPARE(last.value("totalPage").toInt(), 4);
    QVERIFY(!last.value("itemList").toArray().isEmpty());

    const QJsonArray mixed = search({{"conditions", inFolder("dl-pub-mixed")}, {"limit", 100}}).value("itemList").toArray();
    QSet<int> types;
    QSet<int> statuses;
    // Rows whose thumbnail lies under "/missing/" are kept apart by id, so that the 404 can be
    // asked for below and the other addresses can be fetched.
    QStringList missing;
    QList<QUrl> thumbnails;
    for (const QJsonValue &v : mixed) {
        const QJsonObject r = v.toObject();
        types << r.value("type").toInt();
        statuses << r.value("status").toInt();
        const QUrl icon(r.value("iconUrl").toString());
        // The thumbnail address must name this server; otherwise the fetches below would go
        // elsewhere.
        QCOMPARE(icon.host(), QStringLiteral("127.0.0.1"));
        if (icon.path().contains("/missing/"))
            missing << r.value("id").toString();
        else
            thumbnails << icon;
        // The share folder that the client joins with the file name: without
        // it a download would be named "<name>_".
        const QJsonObject file = r.value("files").toArray().at(0).toObject();
        QVERIFY(file.value("uncPath").toString().startsWith("\\\\"));
        QVERIFY(!file.value("fileName").toString().isEmpty());
    }
    // Compared as sets: every kind and status has to occur at least once and no other may, in
    // whatever order the rows come.
    QCOMPARE(types, (QSet<int>{0, 1, 3, 4, 100}));
    QCOMPARE(statuses, (QSet<int>{1, 0, 2, 4, 6, 3, 5, 7, 8}));
    QCOMPARE(missing.size(), 1);

    const Fetched first = fetch("GET", thumbnails.at(0));
    QCOMPARE(first.status, 200);
    QCOMPARE(first.header("Content-Type"), QByteArray("image/png"));
    const QImage picture = QImage::fromData(first.body, "PNG");
    QCOMPARE(picture.size(), QSize(160, 90));
    // The same address must give the same bytes each time, while the next row's picture must
    // differ, so one picture served for everything would fail.
    QCOMPARE(fetch("GET", thumbnails.at(0)).body, first.body);
    QVERIFY(fetch("GET", thumbnails.at(1)).body != first.body);
    // Starts from a working address to keep the scheme, host and port, and replaces just the path.
    QUrl broken = thumbnails.at(0);
    broken.setPath("/demo-thumbs/missing/" + missing.at(0) + ".png");
    QCOMPARE(fetch("GET", broken).status, 404);

    // The favourite folder's links carry their resource's thumbnail where the
    // client reads it, on the link itself.
    const Fetched favourites = fetch("GET", demo.url("/mox/api/user/folder/resourceLink?folderId=dl-fav&start=0&limit=20"));
    const QJsonArray links = QJsonDocument::fromJson(favourites.body).object().value("resourceLinkList").toArray();
    // The limit of 20 asked for above is larger than 12, so the page size does not cut the list.
    QCOMPARE(links.size(), 12);
    for (const QJsonValue &link : links)
        QVERIFY(link.toObject().value("iconUrl").toString().contains("/demo-thumbs/dl-"));

    // The pieces join to {"imageData":"<base64>"}. Base64 has no quotes or backslashes, so it can
    // be put between the quotes without escaping.
    const Fetched found = fetch("POST", demo.url("/apiagentservice/image/searchResource"), 10000,
                                {{"Content-Type", "application/json"}},
                                R"({"imageData":")" + QByteArray("any picture at all").toBase64() + R"("})");
    QCOMPARE(found.status, 200);
    // The answer is an object keyed by resource id, with the score as text. Each key is then
    // looked up through the ordinary search to show that the hit is a resource the client can
    // list.
    const QJsonObject hits = QJsonDocument::fromJson(found.body).object();
    QVERIFY(hits.size() >= 3);
    for (auto it = hits.begin(); it != hits.end(); ++it) {
        QVERIFY(it.value().toObject().value("score").toString().endsWith('%'));
        const QJsonArray rows = search({{"conditions", QJsonArray{QJsonObject{{"id", "ROOTID"}, {"value", it.key()}}}}})
                                    .value("itemList").toArray();
        QVERIFY2(rows.size() >= 2, qPrintable(it.key()));   // the resource and its key-frame clip
    }
    QVERIFY(demo.stop());
}

// The look-up of a task's files gives a file listed without a size its stored
// file's size; a given size, and a file that is not stored, stay as listed.
void TestFakeServer::downloadTaskFileSizes()
{
    // An undefined size leaves the "fileSize" member out altogether, which is not the same as
    // sending 0 or null.
    const auto file = [](const QString &name, const QJsonValue &size) {
        QJsonObject f{{"pathId", "store"}, {"relativePath", "sub"}, {"fileName", name}};
        if (!size.isUndefined())
            f.insert("fileSize", size);
        return f;
    };
    // Three cases in one list: a stored file without a size, the same file with a deliberately
    // different size, and a file that does not exist.
    const QJsonArray files{file("inner.bin", QJsonValue::Undefined), file("inner.bin", 7),
                           file("absent.bin", QJsonValue::Undefined)};
    // The storage id, "sub" and "inner.bin" together lead to files/sub/inner.bin, which
    // initTestCase() wrote. Its 18 bytes are the size expected for the first entry.
    QVERIFY(m_server->setState({{"storagePaths", QJsonObject{{"store", ""}}},
                                {"downloadTaskFiles", QJsonObject{{"t-1", QJsonObject{{"status", 0}, {"files", files}}}}}}));
    const Fetched got = fetch("POST", m_server->url("/downloadservice/api/downloadApplication/loadDownloadFilesById"),
                              10000, {{"Content-Type", "application/json"}}, R"({"taskId":"t-1"})");
    QCOMPARE(got.status, 200);
    const QJsonArray answered = QJsonDocument::fromJson(got.body).object().value("files").toArray();
    QCOMPARE(answered.size(), 3);
    QCOMPARE(answered.at(0).toObject().value("fileSize").toInt(), kInner.size());
    // The listed 7 is kept although the stored file is 18 bytes long, so a test can pretend a
    // wrong size.
    QCOMPARE(answered.at(1).toObject().value("fileSize").toInt(), 7);
    QVERIFY(!answered.at(2).toObject().contains("fileSize"));
}

// A fixture that cannot be parsed has to make start() return false with a message saying that the
// process ended, instead of leaving a server with partial data running.
void TestFakeServer::brokenFixtureFailsStart()
{
    const QString path = m_dir.filePath("broken.json");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();

    FakeServerProcess broken(path);
    QVERIFY(!broken.start());
    QVERIFY2(broken.errorString().contains("ended"), qPrintable(broken.errorString()));
    QVERIFY(!broken.isRunning());
}

void TestFakeServer::recordsRequests()
{
    // Brackets the requests between two clock readings; the recorded times must lie between them,
    // with a second to spare on either side.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // Compact form, because the recorded body is later compared with these bytes one for one.
    const QByteArray json = QJsonDocument(QJsonObject{{"keyword", "新闻"}, {"page", 1}})
                                .toJson(QJsonDocument::Compact);
    const Fetched posted = fetch(
        "POST",
        QUrl(m_server->baseUrl()
             + QStringLiteral("/resourcemanagerservice/api/search?tenantId=t-1&userId=u-1"
                              "&userName=张三&empty=")),
        10000,
        {{"ZUBINGORE", "ZUB"},
         {"SOURCE", QStringLiteral("协同客户端").toUtf8()},
         {"Content-Type", "application/json; charset=utf-8"}},
        json);
    QVERIFY(posted.finished);
    // The length is given since the first byte is NUL. 0xff never occurs in UTF-8, so this body
    // cannot be recorded as text and has to come back as base64.
    const QByteArray binary("\x00\xff\x10 z", 5);
    QVERIFY(fetch("PUT", m_server->url("/svc/api/blob"), 10000, {}, binary).finished);
    QVERIFY(fetch("GET", m_server->url("/svc/api/plain")).finished);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    // Control calls in between are not part of the record.
    m_server->state();
    const QJsonArray all = m_server->requests();
    QCOMPARE(all.size(), 3);

    const QJsonObject post = all.at(0).toObject();
    QCOMPARE(post.value("method").toString(), QStringLiteral("POST"));
    QCOMPARE(post.value("path").toString(), QStringLiteral("/resourcemanagerservice/api/search"));
    const QJsonObject query = post.value("query").toObject();
    QCOMPARE(query.value("tenantId").toString(), QStringLiteral("t-1"));
    QCOMPARE(query.value("userName").toString(), QStringLiteral("张三"));
    // Checked on its own because value() gives an empty string for an absent key too; the next
    // line alone would not notice a lost parameter.
    QVERIFY(query.contains("empty"));
    QCOMPARE(query.value("empty").toString(), QString());
    // A QJsonObject sorts its keys, so the order in which the parameters were sent can only be
    // read from the separate "queryItems" list of pairs.
    QStringList order;
    for (const QJsonValue &item : post.value("queryItems").toArray())
        order << item.toArray().at(0).toString();
    QCOMPARE(order, (QStringList{"tenantId", "userId", "userName", "empty"}));
    // Header names keep the client's spelling; values are UTF-8 text.
    const QJsonObject headers = post.value("headers").toObject();
    QCOMPARE(headers.value("ZUBINGORE").toString(), QStringLiteral("ZUB"));
    QCOMPARE(headers.value("SOURCE").toString(), QStringLiteral("协同客户端"));
    QCOMPARE(headers.value("Content-Type").toString(),
             QStringLiteral("application/json; charset=utf-8"));
    QCOMPARE(post.value("bodyEncoding").toString(), QStringLiteral("text"));
    QCOMPARE(post.value("body").toString().toUtf8(), json);
    // JSON numbers are doubles, which hold millisecond times since 1970 exactly.
    const qint64 time = qint64(post.value("time").toDouble());
    QVERIFY(time >= before - 1000 && time <= after + 1000);

    const QJsonObject put = all.at(1).toObject();
    QCOMPARE(put.value("method").toString(), QStringLiteral("PUT"));
    QCOMPARE(put.value("bodyEncoding").toString(), QStringLiteral("base64"));
    QCOMPARE(QByteArray::fromBase64(put.value("body").toString().toLatin1()), binary);

    const QJsonObject get = all.at(2).toObject();
    QCOMPARE(get.value("body").toString(), QString());
    QCOMPARE(get.value("bodySize").toInt(), 0);

    const QJsonArray filtered = m_server->requests("/svc/api/blob");
    QCOMPARE(filtered.size(), 1);
    QCOMPARE(filtered.at(0).toObject().value("method").toString(), QStringLiteral("PUT"));
    // Asking with a filter only selects from the record; it removes nothing from it.
    QCOMPARE(m_server->requests().size(), 3);
}

void TestFakeServer::stateAndReset()
{
    QCOMPARE(m_server->state().value("marker").toString(), QStringLiteral("original"));

    // setState() replaces the members it is given, adds new ones and leaves the others, so a test
    // passes only what it wants to change.
    QVERIFY(m_server->setState({{"marker", "changed"}, {"extra", QJsonArray{1, 2}}}));
    QJsonObject state = m_server->state();
    QCOMPARE(state.value("marker").toString(), QStringLiteral("changed"));
    QCOMPARE(state.value("extra").toArray(), (QJsonArray{1, 2}));
    QCOMPARE(state.value("tenants").toArray().size(), 1);   // untouched parts stay

    // Served files are part of the state as well.
    QVERIFY(m_server->setState(
        {{"files", QJsonObject{{"probe.txt", QJsonObject{{"text", "replaced"}}}}}}));
    QCOMPARE(fetch("GET", m_server->url(kProbePath)).body, QByteArray("replaced"));
    // Added so that the reset has a fault to remove; the 404 at "/svc/api/x" below shows that it
    // did.
    QVERIFY(m_server->addFault({{"path", "/svc/api/x"}, {"status", 503}}));

    QVERIFY(m_server->reset());
    state = m_server->state();
    QCOMPARE(state.value("marker").toString(), QStringLiteral("original"));
    QVERIFY(!state.contains("extra"));
    QVERIFY(m_server->requests().isEmpty());
    // The served file is back to the fixture's content, not to the "replaced" text set before the
    // reset.
    QCOMPARE(fetch("GET", m_server->url(kProbePath)).body, kProbe);
    QCOMPARE(fetch("GET", m_server->url("/svc/api/x")).status, 404);   // fault gone

    // The fixture names the server's own address, filled in at load and at
    // every reset.
    const QJsonObject stream = state.value("stream").toObject();
    QCOMPARE(stream.value("streamMediaPath").toString(), m_server->baseUrl() + QStringLiteral("/files"));
    QCOMPARE(stream.value("note").toString(), QStringLiteral("no {server} here"));
    // The filled-in address is used just as it stands, to show that it leads back to this server's
    // files.
    QCOMPARE(fetch("GET", QUrl(stream.value("streamMediaPath").toString() + "/clip.bin")).status, 200);
}

// One row per fault as a client meets it. The columns from error on say what fetch() must report,
// an empty headerName means that no further header is checked, and minElapsedMs is the least time
// the answer may take. Rows that time out are not compared with error, status or body.
void TestFakeServer::faultAsSeenByClient_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("clientTimeoutMs");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("headerName");
    QTest::addColumn<QByteArray>("headerValue");
    QTest::addColumn<int>("minElapsedMs");

    const QByteArray json500("{\"success\":false,\"description\":{\"zh\":\"服务器错误\"}}");
    // No headers are given in the fault, so this row also fixes the Content-Type that a canned
    // body gets by default.
    QTest::newRow("500 with a JSON body")
        << QJsonObject{{"status", 500}, {"body", QString::fromUtf8(json500)}} << 10000
        << int(Answered) << QNetworkReply::InternalServerError << 500 << json500
        << QByteArray("Content-Type") << QByteArray("application/json;charset=UTF-8") << 0;
    QTest::newRow("404 with a body")
        << QJsonObject{{"status", 404}, {"body", "{\"message\":\"gone\"}"}} << 10000
        << int(Answered) << QNetworkReply::ContentNotFoundError << 404
        << QByteArray("{\"message\":\"gone\"}") << QByteArray() << QByteArray() << 0;
    // An empty body still has to carry "Content-Length: 0"; without a length the client could not
    // tell an empty answer from one that is still to come.
    QTest::newRow("empty body")
        << QJsonObject{{"status", 200}, {"body", ""}} << 10000 << int(Answered)
        << QNetworkReply::NoError << 200 << QByteArray() << QByteArray("Content-Length")
        << QByteArray("0") << 0;
    const QByteArray html("<html><head><title>Apache Tomcat/8.5 - Error report</title></head>"
                          "<body><h1>HTTP Status 500</h1></body></html>");
    // With no "status" in the fault a canned body goes out with 200, and the Content-Type given
    // here takes the place of the default one.
    QTest::newRow("HTML error page with status 200")
        << QJsonObject{{"body", QString::fromLatin1(html)},
                       {"headers", QJsonObject{{"Content-Type", "text/html;charset=utf-8"}}}}
        << 10000 << int(Answered) << QNetworkReply::NoError << 200 << html
        << QByteArray("Content-Type") << QByteArray("text/html;charset=utf-8") << 0;
    // The text speaks of 400 but the HTTP status is 200, so a client that looks at the status
    // alone takes it for a success.
    QTest::newRow("400 Bad Request text")
        << QJsonObject{{"body", "<html><body>400 Bad Request</body></html>"}} << 10000
        << int(Answered) << QNetworkReply::NoError << 200
        << QByteArray("<html><body>400 Bad Request</body></html>") << QByteArray()
        << QByteArray() << 0;
    QTest::newRow("400 null") << QJsonObject{{"body", "400 null"}} << 10000 << int(Answered)
                              << QNetworkReply::NoError << 200 << QByteArray("400 null")
                              << QByteArray() << QByteArray() << 0;
    // A JSON document inside a JSON string. Four backslashes go over the wire between a and b;
    // reading the outer string leaves two, and reading the inner document leaves one.
    const QByteArray quoted("\"{\\\"success\\\":true,\\\"path\\\":\\\"a\\\\\\\\b\\\"}\"");
    QTest::newRow("quoted JSON string")
        << QJsonObject{{"body", QString::fromLatin1(quoted)}} << 10000 << int(Answered)
        << QNetworkReply::NoError << 200 << quoted << QByteArray() << QByteArray() << 0;
    // The length counts 12 bytes of JSON, the NUL and the 4 bytes of "tail". Without it the array
    // would end at the NUL and the row would test nothing special.
    const QByteArray withNul("{\"name\":\"a\"}\0tail", 17);
    QTest::newRow("body with a NUL byte")
        << QJsonObject{{"bodyBase64", QString::fromLatin1(withNul.toBase64())}} << 10000
        << int(Answered) << QNetworkReply::NoError << 200 << withNul << QByteArray()
        << QByteArray() << 0;
    // The percent-encoded value must arrive as written; neither the server nor the network manager
    // may decode it.
    QTest::newRow("extra header on an error")
        << QJsonObject{{"status", 500},
                       {"body", ""},
                       {"headers", QJsonObject{{"errorInfo", "%E4%B8%8B%E8%BD%BD%E5%A4%B1%E8%B4%A5"}}}}
        << 10000 << int(Answered) << QNetworkReply::InternalServerError << 500 << QByteArray()
        << QByteArray("errorInfo") << QByteArray("%E4%B8%8B%E8%BD%BD%E5%A4%B1%E8%B4%A5") << 0;
    // A fault that names neither a status nor a body only adds to the normal answer, so the probe
    // file still comes with its own content.
    QTest::newRow("headers only: the route still answers")
        << QJsonObject{{"headers", QJsonObject{{"X-Fake", "yes"}}}} << 10000 << int(Answered)
        << QNetworkReply::NoError << 200 << kProbe << QByteArray("X-Fake") << QByteArray("yes")
        << 0;
    QTest::newRow("delay: the route answers late")
        << QJsonObject{{"delayMs", 300}} << 10000 << int(Answered) << QNetworkReply::NoError
        << 200 << kProbe << QByteArray() << QByteArray() << 300;
    // The delay of 20 seconds is far beyond the 300 ms the client waits, so a slow machine cannot
    // turn the time-out into an answer.
    QTest::newRow("delay past the client's time-out")
        << QJsonObject{{"delayMs", 20000}, {"body", "{}"}} << 300 << int(ClientTimedOut)
        << QNetworkReply::NoError << 0 << QByteArray() << QByteArray() << QByteArray() << 0;
    QTest::newRow("hang") << QJsonObject{{"hang", true}} << 300 << int(ClientTimedOut)
                          << QNetworkReply::NoError << 0 << QByteArray() << QByteArray()
                          << QByteArray() << 0;
    // The connection closes before a status line, so the reply does finish, with an error and
    // status 0. That sets it apart from a hang, where it does not finish.
    QTest::newRow("drop") << QJsonObject{{"drop", true}} << 10000 << int(Answered)
                          << QNetworkReply::RemoteHostClosedError << 0 << QByteArray()
                          << QByteArray() << QByteArray() << 0;
}

void TestFakeServer::faultAsSeenByClient()
{
    QFETCH(QJsonObject, fault);
    QFETCH(int, clientTimeoutMs);
    QFETCH(int, outcome);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, headerName);
    QFETCH(QByteArray, headerValue);
    QFETCH(int, minElapsedMs);

    // The path is added here so that the rows describe the effect alone; they all act on the probe
    // file, whose normal answer is known.
    fault.insert("path", kProbePath);
    QVERIFY(m_server->addFault(fault));
    const Fetched got = fetch("GET", m_server->url(kProbePath), clientTimeoutMs);

    QVERIFY(got.elapsedMs >= minElapsedMs);
    // A timed-out request has nothing more to compare: fetch() aborted it and returned the default
    // values.
    if (outcome == ClientTimedOut) {
        QVERIFY(!got.finished);
    } else {
        QVERIFY(got.finished);
        QCOMPARE(got.error, error);
        QCOMPARE(got.status, status);
        QCOMPARE(got.body, body);
        if (status != 0) {
            // Content-Length is always sent and always right.
            QCOMPARE(got.header("Content-Length"), QByteArray::number(body.size()));
        }
        if (!headerName.isEmpty())
            QCOMPARE(got.header(headerName), headerValue);
    }

    // The request reached the server and the fault was the one applied.
    const QJsonArray seen = m_server->requests(kProbePath);
    QVERIFY(!seen.isEmpty());
    // The first entry is examined because the network manager may repeat a request whose
    // connection was dropped, which leaves more than one in the record.
    QVERIFY(!seen.first().toObject().value("fault").isNull());
}

// Bodies are kept whole in the record, but a form upload (a chunk) only in
// part; a drop after some bytes of the body reaches the client as a closed
// connection and leaves those bytes in the record.
void TestFakeServer::requestBodies()
{
    // At 100000 bytes it is longer than the 65536 that are kept of a form upload, and it holds
    // bytes that are not valid UTF-8, so the record gives it as base64.
    QByteArray big(100000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 31 % 251);
    QVERIFY(fetch("POST", m_server->url("/svc/api/upload"), 10000, {}, big).finished);
    // The same bytes as above, sent under a form Content-Type. The body is not a well-formed
    // upload, so that header is what makes the record shorten it.
    QVERIFY(fetch("POST", m_server->url("/svc/api/chunk"), 10000,
                  {{"Content-Type", "multipart/form-data;boundary=--------------------------; charset=UTF-8"}}, big)
                .finished);
    QJsonObject seen = m_server->requests("/svc/api/upload").at(0).toObject();
    QCOMPARE(seen.value("bodySize").toInt(), big.size());
    QCOMPARE(seen.value("bodyTruncated").toBool(), false);
    QCOMPARE(QByteArray::fromBase64(seen.value("body").toString().toLatin1()), big);
    seen = m_server->requests("/svc/api/chunk").at(0).toObject();
    // bodySize is the number of bytes received, not the number kept: 100000 here, although the
    // record holds 65536.
    QCOMPARE(seen.value("bodySize").toInt(), big.size());
    QCOMPARE(seen.value("bodyTruncated").toBool(), true);
    QCOMPARE(QByteArray::fromBase64(seen.value("body").toString().toLatin1()), big.left(65536));

    QVERIFY(m_server->addFault({{"path", "/svc/api/upload"}, {"dropAfterRequestBytes", 1000}}));
    const Fetched cut = fetch("POST", m_server->url("/svc/api/upload"), 10000, {}, big);
    QVERIFY(cut.finished);
    QCOMPARE(cut.status, 0);
    QVERIFY(cut.error != QNetworkReply::NoError);
    const QJsonArray all = m_server->requests("/svc/api/upload");
    QVERIFY(all.size() >= 2); // the network manager may send it once more by itself
    // Entry 0 is the whole upload made at the start of this test, since the record goes on until a
    // reset; the cut request is entry 1.
    seen = all.at(1).toObject();
    QCOMPARE(seen.value("bodySize").toInt(), 1000);
    // The flag says that the record left something out. Here the server read 1000 bytes and kept
    // all of them, so it stays false.
    QCOMPARE(seen.value("bodyTruncated").toBool(), false);
    QCOMPARE(QByteArray::fromBase64(seen.value("body").toString().toLatin1()), big.left(1000));

    // The cut is decided before the body is read, and skip still lets the
    // first request by whole.
    QVERIFY(m_server->clearFaults());
    QVERIFY(m_server->addFault({{"path", "/svc/api/upload2"}, {"dropAfterRequestBytes", 10}, {"skip", 1}}));
    // The skipped request is read in full and then gets the usual 404 for a path without a route.
    // The second one is cut after 10 bytes and has no status.
    QCOMPARE(fetch("POST", m_server->url("/svc/api/upload2"), 10000, {}, big).error, QNetworkReply::ContentNotFoundError);
    QCOMPARE(fetch("POST", m_server->url("/svc/api/upload2"), 10000, {}, big).status, 0);
    const QJsonArray skipped = m_server->requests("/svc/api/upload2");
    QVERIFY(skipped.size() >= 2);
    QCOMPARE(skipped.at(0).toObject().value("bodySize").toInt(), big.size());
    QCOMPARE(skipped.at(1).toObject().value("bodySize").toInt(), 10);
}

// Each row adds one fault and sends one request; "applied" says whether the fault must take it.
// Rows that must not match sit close to ones that do, so a comparison that is off by one or too
// loose is caught.
void TestFakeServer::faultMatching_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QByteArray>("range"); // the request's Range header; empty for none

    const QJsonObject exact{{"path", "/svc/api/item"}};
    QTest::newRow("exact path") << exact << QByteArray("GET") << "/svc/api/item" << true << QByteArray();
    QTest::newRow("exact path, query ignored")
        << exact << QByteArray("GET") << "/svc/api/item?tenantId=t-1" << true << QByteArray();
    // An exact path is no prefix: a further segment, or the single extra letter of the next row,
    // is enough to miss.
    QTest::newRow("exact path, longer path not hit")
        << exact << QByteArray("GET") << "/svc/api/item/7" << false << QByteArray();
    QTest::newRow("exact path, other path not hit")
        << exact << QByteArray("GET") << "/svc/api/items" << false << QByteArray();
    const QJsonObject prefix{{"pathPrefix", "/svc/api/"}};
    QTest::newRow("prefix, path below") << prefix << QByteArray("PUT") << "/svc/api/item/7" << true << QByteArray();
    QTest::newRow("prefix, other service") << prefix << QByteArray("GET") << "/other/api/item" << false << QByteArray();
    const QJsonObject post{{"path", "/svc/api/item"}, {"method", "POST"}};
    QTest::newRow("method matches") << post << QByteArray("POST") << "/svc/api/item" << true << QByteArray();
    QTest::newRow("method differs") << post << QByteArray("GET") << "/svc/api/item" << false << QByteArray();
    // The method in a fault is compared without regard to case, unlike its path.
    QTest::newRow("method in lower case")
        << QJsonObject{{"path", "/svc/api/item"}, {"method", "put"}} << QByteArray("PUT")
        << "/svc/api/item" << true << QByteArray();
    // The comparison is made on the decoded path, so a fault can be written in plain characters
    // whatever encoding the client uses.
    QTest::newRow("encoded path matches decoded fault path")
        << QJsonObject{{"path", "/svc/api/文件"}} << QByteArray("GET")
        << "/svc/api/%E6%96%87%E4%BB%B6" << true << QByteArray();
    // Matches requests that start reading at byte 500 or later. A request without a range starts
    // at 0 and is missed, which lets a test fail just the resumed part of a download.
    const QJsonObject from{{"path", "/svc/api/item"}, {"rangeFrom", 500}};
    QTest::newRow("range from, at the point")
        << from << QByteArray("GET") << "/svc/api/item" << true << QByteArray("bytes=500-");
    QTest::newRow("range from, past it, closed range")
        << from << QByteArray("GET") << "/svc/api/item" << true << QByteArray("bytes=900-999");
    QTest::newRow("range from, before the point")
        << from << QByteArray("GET") << "/svc/api/item" << false << QByteArray("bytes=499-");
    QTest::newRow("range from, no range")
        << from << QByteArray("GET") << "/svc/api/item" << false << QByteArray();
    // A suffix range names a length and no start byte, so neither rangeFrom nor rangeBelow takes
    // it.
    QTest::newRow("range from, suffix range")
        << from << QByteArray("GET") << "/svc/api/item" << false << QByteArray("bytes=-900");
    // Ranges the server ignores (it serves the whole body from byte 0).
    QTest::newRow("range from, several ranges")
        << from << QByteArray("GET") << "/svc/api/item" << false << QByteArray("bytes=600-700,0-10");
    QTest::newRow("range from, end before start")
        << from << QByteArray("GET") << "/svc/api/item" << false << QByteArray("bytes=600-500");
    // The window holds starts from 500 up to but not including 800: 799 matches and 800 does not.
    // The end of the requested range plays no part, as "799-900" shows.
    const QJsonObject window{{"path", "/svc/api/item"}, {"rangeFrom", 500}, {"rangeBelow", 800}};
    QTest::newRow("range window, at its start")
        << window << QByteArray("GET") << "/svc/api/item" << true << QByteArray("bytes=500-");
    QTest::newRow("range window, just below its end")
        << window << QByteArray("GET") << "/svc/api/item" << true << QByteArray("bytes=799-900");
    QTest::newRow("range window, at its end")
        << window << QByteArray("GET") << "/svc/api/item" << false << QByteArray("bytes=800-");
    // With only an upper bound a request without a range counts as starting at 0 and is taken, the
    // opposite of rangeFrom alone.
    const QJsonObject below{{"path", "/svc/api/item"}, {"rangeBelow", 800}};
    QTest::newRow("range below, no range reads from 0")
        << below << QByteArray("GET") << "/svc/api/item" << true << QByteArray();
    QTest::newRow("range below, past it")
        << below << QByteArray("GET") << "/svc/api/item" << false << QByteArray("bytes=900-");
    QTest::newRow("range below, suffix range")
        << below << QByteArray("GET") << "/svc/api/item" << false << QByteArray("bytes=-900");
}

void TestFakeServer::faultMatching()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QByteArray, verb);
    QFETCH(QString, target);
    QFETCH(bool, applied);
    QFETCH(QByteArray, range);

    // 418 is a status that no route gives here, and these paths are otherwise answered with 404,
    // so the status alone shows whether the fault was applied.
    fault.insert("status", 418);
    QVERIFY(m_server->addFault(fault));
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!range.isEmpty())
        headers.append({"Range", range});
    const Fetched got = fetch(verb, m_server->url(target), 10000, headers);
    QVERIFY(got.finished);
    QCOMPARE(got.status, applied ? 418 : 404);
}

void TestFakeServer::faultCountExpires()
{
    // Faults apply in the order they were added; a counted one disappears
    // after its count and the next one takes over.
    QVERIFY(m_server->addFault({{"path", kProbePath}, {"status", 501}, {"count", 2}}));
    QVERIFY(m_server->addFault({{"path", kProbePath}, {"status", 502}, {"count", 1}}));
    QList<int> statuses;
    for (int i = 0; i < 4; ++i)
        statuses << fetch("GET", m_server->url(kProbePath)).status;
    QCOMPARE(statuses, (QList<int>{501, 501, 502, 200}));

    // skip lets the first matching requests by (a later fault may take
    // them), then the fault applies for its count.
    QVERIFY(m_server->addFault({{"path", kProbePath}, {"status", 504}, {"skip", 2}, {"count", 1}}));
    QVERIFY(m_server->addFault({{"path", kProbePath}, {"status", 505}, {"count", 1}}));
    statuses.clear();
    for (int i = 0; i < 4; ++i)
        statuses << fetch("GET", m_server->url(kProbePath)).status;
    QCOMPARE(statuses, (QList<int>{505, 200, 504, 200}));

    // Without a count a fault stays until it is cleared.
    QVERIFY(m_server->addFault({{"path", kProbePath}, {"status", 503}}));
    QCOMPARE(fetch("GET", m_server->url(kProbePath)).status, 503);
    QCOMPARE(fetch("GET", m_server->url(kProbePath)).status, 503);
    QVERIFY(m_server->clearFaults());
    const Fetched after = fetch("GET", m_server->url(kProbePath));
    QCOMPARE(after.status, 200);
    QCOMPARE(after.body, kProbe);
}

// Each row breaks one rule of the fault format, so its name tells which check is gone when it
// fails. Refusing them matters because a fault that is ignored would let a test pass without the
// failure it meant to cause.
void TestFakeServer::badFaultsRefused_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::newRow("no path") << QJsonObject{{"status", 500}};
    QTest::newRow("path and prefix")
        << QJsonObject{{"path", "/a"}, {"pathPrefix", "/a"}, {"status", 500}};
    // Unknown members are refused and not skipped, so a slip in spelling cannot turn a fault into
    // one that does nothing.
    QTest::newRow("misspelt member") << QJsonObject{{"path", "/a"}, {"stauts", 500}};
    QTest::newRow("count zero") << QJsonObject{{"path", "/a"}, {"status", 500}, {"count", 0}};
    // Types are strict: a flag must be a real boolean and a number a real number, as the other "as
    // text" and "as number" rows check too.
    QTest::newRow("hang as text") << QJsonObject{{"path", "/a"}, {"hang", "yes"}};
    QTest::newRow("status out of range") << QJsonObject{{"path", "/a"}, {"status", 1000}};
    QTest::newRow("bad base64") << QJsonObject{{"path", "/a"}, {"bodyBase64", "not base64!"}};
    // Two sources for one body are refused even though both mean the same here: "eA==" is base64
    // for "x".
    QTest::newRow("body twice")
        << QJsonObject{{"path", "/a"}, {"body", "x"}, {"bodyBase64", "eA=="}};
    QTest::newRow("negative delay") << QJsonObject{{"path", "/a"}, {"delayMs", -5}};
    QTest::newRow("negative body cut") << QJsonObject{{"path", "/a"}, {"dropAfterRequestBytes", -1}};
    QTest::newRow("negative skip") << QJsonObject{{"path", "/a"}, {"status", 500}, {"skip", -1}};
    QTest::newRow("skip as text") << QJsonObject{{"path", "/a"}, {"status", 500}, {"skip", "1"}};
    QTest::newRow("negative range start") << QJsonObject{{"path", "/a"}, {"status", 500}, {"rangeFrom", -1}};
    QTest::newRow("range end of zero") << QJsonObject{{"path", "/a"}, {"status", 500}, {"rangeBelow", 0}};
    QTest::newRow("negative short body") << QJsonObject{{"path", "/a"}, {"shortBody", -1}};
    QTest::newRow("drop point as text") << QJsonObject{{"path", "/a"}, {"dropAfterBytes", "300"}};
    QTest::newRow("ignore range as text") << QJsonObject{{"path", "/a"}, {"ignoreRange", "yes"}};
    QTest::newRow("negative stall point") << QJsonObject{{"path", "/a"}, {"stallAfterBytes", -1}};
    QTest::newRow("pace of zero") << QJsonObject{{"path", "/a"}, {"bytesPerSecond", 0}};
    QTest::newRow("no length as number") << QJsonObject{{"path", "/a"}, {"noContentLength", 1}};
    QTest::newRow("unknown validators") << QJsonObject{{"path", "/a"}, {"validators", "sometimes"}};
    QTest::newRow("replacement climbing") << QJsonObject{{"path", "/a"}, {"replaceFileWith", "../secret.bin"}};
    // The option only says how a replacement is dated, so without replaceFileWith it has no
    // meaning.
    QTest::newRow("modification time kept without a replacement") << QJsonObject{{"path", "/a"}, {"keepModifiedTime", true}};
}

void TestFakeServer::badFaultsRefused()
{
    QFETCH(QJsonObject, fault);
    QVERIFY(!m_server->addFault(fault));
    // Nothing answers at "/a" by itself, so 404 is the sign that the refused fault left no trace.
    QCOMPARE(fetch("GET", m_server->url("/a")).status, 404);   // nothing half-added
}

void TestFakeServer::hangDoesNotBlockOthersAndStopIsPrompt()
{
    // A server of its own, because this test ends it while requests are still open; the shared one
    // has to stay up for the later tests.
    FakeServerProcess server(m_fixture, m_filesDir);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.addFault({{"path", "/svc/hang"}, {"hang", true}}));

    // A manager of its own: connections pooled by the earlier tests play no part.
    QNetworkAccessManager nam;
    std::unique_ptr<QNetworkReply> hung(nam.get(QNetworkRequest(server.url("/svc/hang"))));
    // Waits until the server has recorded the request. Without this the next request might arrive
    // first and prove nothing about a handler that hangs.
    QTRY_VERIFY_WITH_TIMEOUT(server.requests("/svc/hang").size() == 1, 5000);

    // Other requests go on while one hangs.
    QNetworkRequest other(server.url(kProbePath));
    std::unique_ptr<QNetworkReply> answered(nam.get(other));
    QSignalSpy answeredSpy(answered.get(), &QNetworkReply::finished);
    QVERIFY(answeredSpy.wait(5000));
    QCOMPARE(answered->readAll(), kProbe);
    QVERIFY(!hung->isFinished());

    // A plain socket on the hung route as well: unlike the network manager it
    // does not quietly send its request again when the connection goes.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(raw.waitForConnected(5000));
    raw.write("GET /svc/hang HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // waitForBytesWritten() does the sending: this socket is used without an event loop until the
    // poll below starts to run one.
    QVERIFY(raw.waitForBytesWritten(5000));
    QTRY_VERIFY_WITH_TIMEOUT(server.requests("/svc/hang").size() == 2, 5000);

    // Stopping does not wait for the hung handlers: the server ends by itself
    // within the helper's bound, and the hung client sees the connection go
    // without an answer.
    QVERIFY(server.stop());
    // The socket learns of the close through the event loop that this macro runs. An empty buffer
    // afterwards shows that the hung route never sent even a status line.
    QTRY_VERIFY_WITH_TIMEOUT(raw.state() == QAbstractSocket::UnconnectedState, 10000);
    QVERIFY(raw.readAll().isEmpty());
}

// A held request waits, however long, until the test lets it go, and is then
// answered as its fault says; a request held after a release waits for the
// next one, and a reset lets every held request go.
void TestFakeServer::heldUntilReleased()
{
    // The count of 2 covers both requests of this test, so the second is held by the same fault
    // and no new one is needed.
    QVERIFY(m_server->addFault({{"path", "/svc/held"}, {"hold", true}, {"count", 2}, {"status", 503},
                                {"body", "held"}}));
    QNetworkAccessManager nam;
    std::unique_ptr<QNetworkReply> first(nam.get(QNetworkRequest(m_server->url("/svc/held"))));
    // A release lets go only what is held at that moment, so the request must have reached the
    // server before releaseHeld() is called.
    QVERIFY(m_server->waitForRequests("/svc/held", 1, 5000));
    // Others are answered meanwhile.
    QCOMPARE(fetch("GET", m_server->url(kProbePath)).body, kProbe);
    // Gives an answer that came too early time to arrive; checked at once, the reply would look
    // unfinished even if nothing held it.
    QTest::qWait(300);
    QVERIFY2(!first->isFinished(), qPrintable(first->errorString()));

    QVERIFY(m_server->releaseHeld());
    QTRY_VERIFY_WITH_TIMEOUT(first->isFinished(), 10000);
    QCOMPARE(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    QCOMPARE(first->readAll(), QByteArray("held"));

    std::unique_ptr<QNetworkReply> second(nam.get(QNetworkRequest(m_server->url("/svc/held"))));
    // The number is the total for the path since the last reset, so 2 means that the second
    // request has arrived.
    QVERIFY(m_server->waitForRequests("/svc/held", 2, 5000));
    QTest::qWait(300);
    QVERIFY2(!second->isFinished(), qPrintable(second->errorString()));
    QVERIFY(m_server->reset());
    QTRY_VERIFY_WITH_TIMEOUT(second->isFinished(), 10000);
    // The reset removes the fault from the server, yet the request that was already held still
    // gets the 503 its fault promised.
    QCOMPARE(second->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
}

// first and last are the expected byte positions, both inclusive, as in the header itself: 0 and
// 99 stand for 100 bytes. -1 means that no content is compared. An empty contentRange means that
// the header must be absent.
void TestFakeServer::rangeServing_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QByteArray>("contentRange");

    const QString clip = QStringLiteral("clip.bin");
    const QByteArray get("GET");
    QTest::newRow("no range: whole file") << get << clip << QByteArray() << 200 << 0 << 999 << QByteArray();
    QTest::newRow("first-last") << get << clip << QByteArray("bytes=0-99") << 206 << 0 << 99
                                << QByteArray("bytes 0-99/1000");
    // Covers byte 219, the NUL, so a server that treats the file as text would cut or change this
    // part.
    QTest::newRow("middle, across the NUL") << get << clip << QByteArray("bytes=200-755") << 206
                                            << 200 << 755 << QByteArray("bytes 200-755/1000");
    QTest::newRow("one byte") << get << clip << QByteArray("bytes=0-0") << 206 << 0 << 0
                              << QByteArray("bytes 0-0/1000");
    QTest::newRow("last byte") << get << clip << QByteArray("bytes=999-999") << 206 << 999 << 999
                               << QByteArray("bytes 999-999/1000");
    QTest::newRow("open end") << get << clip << QByteArray("bytes=990-") << 206 << 990 << 999
                              << QByteArray("bytes 990-999/1000");
    // A suffix counts from the end: the last 10 of 1000 bytes are 990 to 999. One longer than the
    // file, as in the next row, gives the whole file but still as 206.
    QTest::newRow("suffix") << get << clip << QByteArray("bytes=-10") << 206 << 990 << 999
                            << QByteArray("bytes 990-999/1000");
    QTest::newRow("suffix longer than the file") << get << clip << QByteArray("bytes=-5000") << 206
                                                 << 0 << 999 << QByteArray("bytes 0-999/1000");
    QTest::newRow("end past the file is clamped") << get << clip << QByteArray("bytes=995-5000")
                                                  << 206 << 995 << 999
                                                  << QByteArray("bytes 995-999/1000");
    QTest::newRow("start at the size: 416") << get << clip << QByteArray("bytes=1000-") << 416
                                            << -1 << -1 << QByteArray("bytes */1000");
    QTest::newRow("start past the size: 416") << get << clip << QByteArray("bytes=5000-6000")
                                              << 416 << -1 << -1 << QByteArray("bytes */1000");
    QTest::newRow("empty suffix: 416") << get << clip << QByteArray("bytes=-0") << 416 << -1 << -1
                                       << QByteArray("bytes */1000");
    // A range whose end lies before its start is invalid and not merely unsatisfiable, so it is
    // treated as absent: 200 with the whole file, and no 416.
    QTest::newRow("reversed range is ignored") << get << clip << QByteArray("bytes=5-2") << 200
                                               << 0 << 999 << QByteArray();
    QTest::newRow("HEAD without range") << QByteArray("HEAD") << clip << QByteArray() << 200 << 0
                                        << 999 << QByteArray();
    QTest::newRow("HEAD with range") << QByteArray("HEAD") << clip << QByteArray("bytes=10-19")
                                     << 206 << 10 << 19 << QByteArray("bytes 10-19/1000");
    // The file comes from the fixture and not from the disk; ranges must work alike for both.
    QTest::newRow("fixture file, range") << get << QStringLiteral("memory.bin")
                                         << QByteArray("bytes=2-4") << 206 << 2 << 4
                                         << QByteArray("bytes 2-4/6");
    QTest::newRow("file in a sub-directory") << get << QStringLiteral("sub/inner.bin")
                                             << QByteArray() << 200 << 0 << int(kInner.size() - 1)
                                             << QByteArray();
    QTest::newRow("missing file") << get << QStringLiteral("nosuch.bin") << QByteArray() << 404
                                  << -1 << -1 << QByteArray();
}

void TestFakeServer::rangeServing()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, file);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QByteArray, contentRange);

    QList<QPair<QByteArray, QByteArray>> headers;
    if (!range.isEmpty())
        headers.append({"Range", range});
    const Fetched got = fetch(verb, m_server->url("/files/" + file), 10000, headers);
    QVERIFY(got.finished);
    QCOMPARE(got.status, status);
    // Required for the error answers too, which is why it is checked before the early return for
    // 404 and 416.
    QVERIFY(got.hasHeader("Content-Length"));
    if (contentRange.isEmpty())
        QVERIFY(!got.hasHeader("Content-Range"));
    else
        QCOMPARE(got.header("Content-Range"), contentRange);
    if (first < 0)
        return;

    // A file name that is neither of the first two is taken to be inner.bin, so a row for another
    // file needs its own branch here.
    const QByteArray whole = file == QLatin1String("clip.bin") ? clipBytes()
                             : file == QLatin1String("memory.bin") ? kMemoryBytes
                                                                    : kInner;
    // Both ends are inclusive, hence the + 1: 200 to 755 is 556 bytes.
    const QByteArray expected = whole.mid(first, last - first + 1);
    QCOMPARE(got.header("Content-Length"), QByteArray::number(expected.size()));
    QCOMPARE(got.header("Accept-Ranges"), QByteArray("bytes"));
    // A HEAD answer announces the length that a GET would have but brings no body; for
    // "bytes=10-19" that is a length of 10 and nothing after the headers.
    QCOMPARE(got.body, verb == "HEAD" ? QByteArray() : expected);
}

// The targets are written as they go on the wire. They need rawGet(), since a QUrl and the network
// manager may tidy up dot segments and escapes before sending.
void TestFakeServer::pathTraversalRefused_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");

    QTest::newRow("dot-dot segment") << QByteArray("/files/../secret.bin") << 403;
    // The escapes are decoded after the path has been split in a naive server, so "..%2F" could
    // slip past a check on whole segments. This row and the next two hide the slash or the dots in
    // different ways.
    QTest::newRow("encoded slash") << QByteArray("/files/..%2Fsecret.bin") << 403;
    QTest::newRow("encoded dots") << QByteArray("/files/%2e%2e/secret.bin") << 403;
    QTest::newRow("climb from a sub-directory") << QByteArray("/files/sub/..%2F..%2Fsecret.bin") << 403;
    QTest::newRow("absolute name") << QByteArray("/files/%2Fetc%2Fpasswd") << 403;
    QTest::newRow("backslash") << QByteArray("/files/..%5Csecret.bin") << 403;
    QTest::newRow("NUL byte") << QByteArray("/files/clip.bin%00.txt") << 403;
    // The name itself is harmless and only following the link leads outside, so the check has to
    // look at the resolved path.
    QTest::newRow("symbolic link out of the directory") << QByteArray("/files/escape.bin") << 403;
    // The counter-check: without a row that succeeds, a server refusing everything under "/files/"
    // would pass.
    QTest::newRow("plain file in a sub-directory is served") << QByteArray("/files/sub/inner.bin")
                                                              << 200;
}

void TestFakeServer::pathTraversalRefused()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);

    const QByteArray response = rawGet(target);
    // The space after the number makes this a match on the whole status code.
    QVERIFY2(response.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
             response.left(200).constData());
    QVERIFY(!response.contains(kSecret));
    // Everything after the blank line must be the file's content and nothing else may follow it.
    if (status == 200)
        QVERIFY(response.endsWith("\r\n\r\n" + kInner));
}

void TestFakeServer::repeatedSlashesRouteAsOne()
{
    // A base address that ends in "/" gives "//" before the path; the record
    // keeps what was sent (Python's server itself folds a leading "//").
    const QByteArray response = rawGet("/webnet//echo?x=1");
    QVERIFY2(response.startsWith("HTTP/1.1 200 "), response.left(200).constData());
    const QJsonArray record = m_server->requests();
    QCOMPARE(record.size(), 1);
    // "rawPath" is the path before repeated slashes are folded, so a test can still see that the
    // client sent two of them.
    QCOMPARE(record.first().toObject().value("rawPath").toString(), QStringLiteral("/webnet//echo"));
    // Still kept under the files directory.
    QVERIFY(rawGet("/files//sub//inner.bin").endsWith("\r\n\r\n" + kInner));
    QVERIFY(!rawGet("/files//..//secret.bin").contains(kSecret));
}

// Each row gives a fault, a raw request and what must come back byte for byte. contentLength is
// "none" when the header must be absent, and empty when it is not checked; an empty contentRange
// is not checked either.
void TestFakeServer::byteFaults_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("contentLength");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<QByteArray>("body");

    const QByteArray clip = clipBytes();
    const QJsonObject short100{{"path", "/files/clip.bin"}, {"shortBody", 100}};
    const QJsonObject drop300{{"path", "/files/clip.bin"}, {"dropAfterBytes", 300}};
    // A file cut short: the server's file is its first bytes only.
    QTest::newRow("short file, whole") << short100 << QByteArray("/files/clip.bin") << QByteArray()
                                       << QByteArray("HTTP/1.1 200 ") << QByteArray("100") << QByteArray()
                                       << clip.left(100);
    // The size the server works with is 100, so "50-" yields bytes 50 to 99 and the total in
    // Content-Range is 100 and not 1000.
    QTest::newRow("short file, range inside") << short100 << QByteArray("/files/clip.bin")
                                              << QByteArray("bytes=50-") << QByteArray("HTTP/1.1 206 ")
                                              << QByteArray("50") << QByteArray("bytes 50-99/100") << clip.mid(50, 50);
    QTest::newRow("short file, range past its end") << short100 << QByteArray("/files/clip.bin")
                                                    << QByteArray("bytes=150-") << QByteArray("HTTP/1.1 416 ")
                                                    << QByteArray() << QByteArray("bytes */100") << QByteArray();
    QTest::newRow("short canned body")
        << QJsonObject{{"path", "/svc/api/x"}, {"body", "abcdef"}, {"shortBody", 3}} << QByteArray("/svc/api/x")
        << QByteArray() << QByteArray("HTTP/1.1 200 ") << QByteArray("3") << QByteArray() << QByteArray("abc");
    // A drop mid-stream: the headers promise the whole answer, the
    // connection ends after the first bytes of it.
    QTest::newRow("drop, whole file") << drop300 << QByteArray("/files/clip.bin") << QByteArray()
                                      << QByteArray("HTTP/1.1 200 ") << QByteArray("1000") << QByteArray()
                                      << clip.left(300);
    // The range promises the 500 bytes from 500 on, and the drop counts the bytes sent and not the
    // file position: the client gets 500 to 799.
    QTest::newRow("drop, range") << drop300 << QByteArray("/files/clip.bin") << QByteArray("bytes=500-")
                                 << QByteArray("HTTP/1.1 206 ") << QByteArray("500")
                                 << QByteArray("bytes 500-999/1000") << clip.mid(500, 300);
    // The 1000 bytes run out before the drop point is reached, so the answer is complete.
    QTest::newRow("drop point past the end") << QJsonObject{{"path", "/files/clip.bin"}, {"dropAfterBytes", 5000}}
                                             << QByteArray("/files/clip.bin") << QByteArray()
                                             << QByteArray("HTTP/1.1 200 ") << QByteArray("1000") << QByteArray()
                                             << clip;
    // A server that does not take ranges answers the whole file.
    QTest::newRow("range ignored") << QJsonObject{{"path", "/files/clip.bin"}, {"ignoreRange", true}}
                                   << QByteArray("/files/clip.bin") << QByteArray("bytes=500-")
                                   << QByteArray("HTTP/1.1 200 ") << QByteArray("1000") << QByteArray() << clip;
    // No length: the body ends with the connection ("none" checks its absence).
    QTest::newRow("no content length") << QJsonObject{{"path", "/files/clip.bin"}, {"noContentLength", true}}
                                       << QByteArray("/files/clip.bin") << QByteArray("bytes=200-")
                                       << QByteArray("HTTP/1.1 206 ") << QByteArray("none")
                                       << QByteArray("bytes 200-999/1000") << clip.mid(200);
    // 700 bytes at 20000 a second take about 35 ms, enough to pass through the paced path without
    // slowing the tests. It also shows that both options work in one fault.
    QTest::newRow("paced and dropped")
        << QJsonObject{{"path", "/files/clip.bin"}, {"bytesPerSecond", 20000}, {"dropAfterBytes", 700}}
        << QByteArray("/files/clip.bin") << QByteArray() << QByteArray("HTTP/1.1 200 ") << QByteArray("1000")
        << QByteArray() << clip.left(700);
}

void TestFakeServer::byteFaults()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, range);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, contentLength);
    QFETCH(QByteArray, contentRange);
    QFETCH(QByteArray, body);

    QVERIFY(m_server->addFault(fault));
    // The added line ends in CRLF because rawGet() puts it directly before the blank line.
    const QByteArray response = rawGet(target, range.isEmpty() ? QByteArray() : "Range: " + range + "\r\n");
    QVERIFY2(response.startsWith(statusLine), response.left(200).constData());
    const qsizetype split = response.indexOf("\r\n\r\n");
    QVERIFY(split > 0);
    // left(split) stops before the CRLF of the last header. With it put back, every header after
    // the status line stands between two CRLFs, so the searches below match whole lines: a length
    // of "100" cannot match "1000".
    const QByteArray head = response.left(split) + "\r\n";
    if (contentLength == "none")
        QVERIFY2(!head.contains("\r\nContent-Length:"), head.constData());
    else if (!contentLength.isEmpty())
        QVERIFY2(head.contains("\r\nContent-Length: " + contentLength + "\r\n"), head.constData());
    if (!contentRange.isEmpty())
        QVERIFY2(head.contains("\r\nContent-Range: " + contentRange + "\r\n"), head.constData());
    // The body of a 416 is left open, so the comparison is skipped for it.
    if (statusLine.contains("416"))
        return;
    QCOMPARE(response.mid(split + 4), body);
}


// Many faults are added in turn, and each has a count equal to the number of requests meant for
// it. Adding or removing a request in between leaves a fault over for the next step, so the counts
// must be changed with it.
void TestFakeServer::validatorsAndIfRange()
{
    // Files carry ETag and Last-Modified; If-Range that names the current
    // version keeps the range, any other answers the whole file.
    const QByteArray clip = clipBytes();
    const QUrl url = m_server->url("/files/clip.bin");
    // This first answer supplies the tag and the date that most later steps compare with; both
    // belong to the original clip.bin.
    const Fetched plain = fetch("GET", url, 10000, {{"Range", "bytes=10-19"}});
    const QByteArray etag = plain.header("ETag"), date = plain.header("Last-Modified");
    QVERIFY2(etag.startsWith('"') && etag.endsWith('"'), etag.constData());
    QVERIFY2(date.endsWith(" GMT"), date.constData());
    // Asks for the same ten bytes under the given If-Range: 206 means that the server took it for
    // the current version, 200 that it sent the whole file.
    const auto statusWith = [&](const QByteArray &ifRange) {
        return fetch("GET", url, 10000, {{"Range", "bytes=10-19"}, {"If-Range", ifRange}}).status;
    };
    QCOMPARE(statusWith(etag), 206);
    QCOMPARE(statusWith(date), 206);
    QCOMPARE(statusWith("\"other\""), 200);
    // If-Range needs a strong comparison, so the right tag in its weak form does not count as a
    // match.
    QCOMPARE(statusWith("W/" + etag), 200);
    QCOMPARE(statusWith("Thu, 01 Jan 1970 00:00:00 GMT"), 200);
    // With this fault the same wrong tag as above gets its range: the server acts as one that does
    // not look at If-Range.
    QVERIFY(m_server->addFault({{"path", "/files/clip.bin"}, {"ignoreIfRange", true}, {"count", 1}}));
    QCOMPARE(statusWith("\"other\""), 206);

    QVERIFY(m_server->addFault({{"path", "/files/clip.bin"}, {"validators", "none"}, {"count", 1}}));
    const Fetched none = fetch("GET", url, 10000);
    QVERIFY(!none.hasHeader("ETag") && !none.hasHeader("Last-Modified"));
    QVERIFY(m_server->addFault({{"path", "/files/clip.bin"}, {"validators", "weakETag"}, {"count", 1}}));
    QCOMPARE(fetch("GET", url, 10000).header("ETag"), "W/" + etag);
    // The count of 2 covers the ranged request on the next line and the statusWith() call after
    // it, which must see the weak tag refused.
    QVERIFY(m_server->addFault({{"path", "/files/clip.bin"}, {"validators", "weakETagOnly"}, {"count", 2}}));
    const Fetched weakOnly = fetch("GET", url, 10000, {{"Range", "bytes=10-19"}});
    QCOMPARE(weakOnly.status, 206);
    QCOMPARE(weakOnly.header("ETag"), "W/" + etag);
    QVERIFY(!weakOnly.hasHeader("Last-Modified"));
    QCOMPARE(statusWith("W/" + etag), 200);
    QVERIFY(m_server->addFault({{"path", "/files/clip.bin"}, {"validators", "lastModified"}, {"count", 1}}));
    const Fetched dated = fetch("GET", url, 10000);
    QVERIFY(!dated.hasHeader("ETag"));
    QCOMPARE(dated.header("Last-Modified"), date);

    // Weak tags new on every answer for the same bytes: beside the steady
    // date (which If-Range may name), and alone.
    QVERIFY(m_server->addFault({{"path", "/files/clip.bin"}, {"validators", "weakETagPerAnswer"}, {"count", 3}}));
    const Fetched tagged1 = fetch("GET", url, 10000, {{"Range", "bytes=10-19"}});
    const Fetched tagged2 = fetch("GET", url, 10000, {{"Range", "bytes=10-19"}, {"If-Range", date}});
    QCOMPARE(tagged1.status, 206);
    QCOMPARE(tagged2.status, 206);
    QCOMPARE(tagged2.body, tagged1.body);
    QVERIFY2(tagged1.header("ETag").startsWith("W/\""), tagged1.header("ETag").constData());
    QVERIFY(tagged2.header("ETag") != tagged1.header("ETag"));
    QCOMPARE(tagged1.header("Last-Modified"), date);
    QCOMPARE(tagged2.header("Last-Modified"), date);
    QCOMPARE(statusWith(tagged2.header("ETag")), 200);
    QVERIFY(m_server->addFault({{"path", "/files/clip.bin"}, {"validators", "weakETagPerAnswerOnly"}, {"count", 2}}));
    const Fetched alone1 = fetch("GET", url, 10000), alone2 = fetch("GET", url, 10000);
    QCOMPARE(alone2.body, alone1.body);
    QVERIFY2(alone1.header("ETag").startsWith("W/\""), alone1.header("ETag").constData());
    QVERIFY(alone2.header("ETag") != alone1.header("ETag"));
    QVERIFY(!alone1.hasHeader("Last-Modified") && !alone2.hasHeader("Last-Modified"));
    // A tag on the first answer only: two faults in a row.
    QVERIFY(m_server->addFault({{"path", "/files/clip.bin"}, {"validators", "weakETagOnly"}, {"count", 1}}));
    QVERIFY(m_server->addFault({{"path", "/files/clip.bin"}, {"validators", "none"}, {"count", 1}}));
    QCOMPARE(fetch("GET", url, 10000).header("ETag"), "W/" + etag);
    QVERIFY(!fetch("GET", url, 10000).hasHeader("ETag"));

    // The file replaced by another: a new version for both validators.
    QFile other(m_filesDir + "/other.bin");
    QVERIFY(other.open(QIODevice::WriteOnly));
    // The two halves change places: the content is new but the size is still 1000, so the length
    // does not give the change away.
    QCOMPARE(other.write(clip.right(500) + clip.left(500)), qint64(1000));
    other.close();
    QVERIFY(m_server->addFault({{"path", "/files/clip.bin"}, {"replaceFileWith", "other.bin"}, {"count", 1}}));
    // The old tag no longer matches, so the request for ten bytes is answered with the whole new
    // file, which is how a client learns that its partial copy is out of date.
    const Fetched replaced = fetch("GET", url, 10000, {{"Range", "bytes=10-19"}, {"If-Range", etag}});
    QCOMPARE(replaced.status, 200);
    QCOMPARE(replaced.body, clip.right(500) + clip.left(500));
    QVERIFY(replaced.header("ETag") != etag);
    QVERIFY(replaced.header("Last-Modified") != date);
    // The fault was used up by the request above, but the replacement lasts: the old date does not
    // match the file any more.
    QCOMPARE(statusWith(date), 200);
    // Replaced within the same second: the date still matches, the tag does
    // not (weak or strong).
    const Fetched before = fetch("GET", url, 10000);
    // Accepted before clip-again.bin has been written: the name is needed only when the fault is
    // applied, so the file has to exist by the request further down.
    QVERIFY(m_server->addFault({{"path", "/files/clip.bin"}, {"replaceFileWith", "clip-again.bin"},
                                {"keepModifiedTime", true}, {"validators", "weakETag"}, {"count", 1}}));
    QFile again(m_filesDir + "/clip-again.bin");
    QVERIFY(again.open(QIODevice::WriteOnly));
    QCOMPARE(again.write(clip), qint64(1000));
    again.close();
    const QByteArray sameDate = before.header("Last-Modified");
    // The kept date makes If-Range match, so the range is served, and it comes from the new file:
    // bytes 10 to 19 of the original pattern, not of the swapped one.
    const Fetched sameSecond = fetch("GET", url, 10000, {{"Range", "bytes=10-19"}, {"If-Range", sameDate}});
    QCOMPARE(sameSecond.status, 206);
    QCOMPARE(sameSecond.body, clip.mid(10, 10));
    QCOMPARE(sameSecond.header("Last-Modified"), sameDate);
    QVERIFY(sameSecond.header("ETag").startsWith("W/\""));
    // Both are brought to the weak form before they are compared, so a difference lies in the tag
    // itself and not in the "W/" mark.
    QVERIFY(sameSecond.header("ETag") != "W/" + before.header("ETag"));
    QCOMPARE(statusWith(before.header("ETag")), 200);
    // Put back for the other cases.
    QFile back(m_filesDir + "/clip.bin");
    QVERIFY(back.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(back.write(clip), qint64(1000));
}

namespace {
// Counters at namespace level, because a Qt message handler is a plain function and cannot capture
// anything.
int quitWarnings = 0;
int otherWarnings = 0;
// While installed it keeps every message from being printed and counts the warnings alone, split
// by whether they speak of the quit. The condition selects the counter that the ++ then raises.
void countWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtWarningMsg)
        return;
    ++(message.contains(QLatin1String("asked to quit")) ? quitWarnings : otherWarnings);
}
} // namespace

void TestFakeServer::controlCallsAfterQuit()
{
    // Started, and asked once, while event loops still work, so that the failures below come from
    // the quit and not from a server that never ran.
    FakeServerProcess server(m_fixture);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QCOMPARE(server.state().value("marker").toString(), QStringLiteral("original"));

    // Once the application has been asked to quit, a nested event loop
    // returns at once: a control call cannot wait for its answer.
    QCoreApplication::exit(0);
    // A guard, so that the quit request is undone even when a check below returns early. The zero
    // timer fires as soon as exec() runs and ends it again at once.
    const auto restore = qScopeGuard([] {
        // exec() clears the quit request on its way in and out.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
    });
    // Cleared right before the handler goes in, so warnings from the start of the server are not
    // counted.
    quitWarnings = otherWarnings = 0;
    // From here until the old handler is back there must be no QVERIFY or QCOMPARE: a failing one
    // would return with the counting handler still installed. The results go into locals and are
    // checked afterwards.
    const QtMessageHandler previous = qInstallMessageHandler(countWarnings);
    QElapsedTimer clock;
    clock.start();
    const QJsonObject state = server.state();
    // Kept from the first failing call, to show later that the calls after it did not overwrite
    // the message.
    const QString firstError = server.errorString();
    // The later calls fail at once and say nothing more: no spinning
    // through the wait's bound, no warning per call.
    const bool empty = server.requests().isEmpty();
    // The bound of 20 seconds is twice what the whole sequence may take, so the check on elapsed
    // fails if the wait is really spent here.
    const bool waited = server.waitForRequests(QStringLiteral("/svc/api/x"), 1, 20000);
    const bool reset = server.reset();
    const qint64 elapsed = clock.elapsed();
    qInstallMessageHandler(previous);

    QVERIFY(state.isEmpty());
    // The message has to name the request as well as the reason, so that the log of a failed test
    // shows which call was affected.
    QVERIFY2(firstError.contains("control request GET state got no answer") && firstError.contains("asked to quit"),
             qPrintable(firstError));
    QVERIFY(empty);
    QVERIFY(!waited);
    QVERIFY(!reset);
    QCOMPARE(server.errorString(), firstError);
    // One warning for four failing calls: the first one reports and the others stay silent.
    QCOMPARE(quitWarnings, 1);
    QCOMPARE(otherWarnings, 0);
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
}

// No GUI application is needed: QImage, which demoLibrary() uses to read a thumbnail, works
// without one, so the test also runs where there is no display.
QTEST_GUILESS_MAIN(TestFakeServer)
#include "tst_fakeserver.moc"
