// The request transport against the fake resource server over real HTTP:
// every verb ends in each outcome with its callback run exactly once.

#include "fakeserverprocess.h"
#include "launcherglobal.h"
#include "webNet/networkhelper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

namespace {

// Copies the values out of the reply rather than keeping the pointer, so a test can look at a call
// after the callback has returned.
struct Call
{
    HttpAction action = HTTP_NONE;
    int status = -1;
    bool hadReply = false;
    int httpStatus = 0;
    QByteArray body;
    void *userData = nullptr;
    void *owner = nullptr;
};

// Global because recordCallback is a free function and has no test object to write to. init()
// empties it before each test function and each data row, so a size of 1 means one call in the
// current row.
QList<Call> g_calls;

void recordCallback(HttpAction action, int status, QNetworkReply *reply, void *userData, void *owner)
{
    Call c;
    c.action = action;
    c.status = status;
    c.hadReply = reply != nullptr;
    if (reply) {
        // The attribute is missing when no HTTP answer came in, and an invalid QVariant converts
        // to 0. That is why the dropped-connection rows expect 0 although they get a reply object.
        c.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Reading consumes the reply's buffer, so the body is taken once, here, and compared later
        // from the copy.
        c.body = reply->readAll();
    }
    c.userData = userData;
    c.owner = owner;
    g_calls.append(c);
}

// The order matters: outcomes_data() counts from Get to Put and uses the value as an index into
// its names, and outcomes() does the same with the expected method text.
enum Verb { Get, Post, Put };

// Lets a data row choose the verb by value. The body is dropped for Get, which is how
// headersPerVerb() can pass the same text for all three verbs and still expect an empty GET body.
void send(Verb verb, const QString &url, const QString &body, void *userData, void *owner, int timeoutMs,
          HttpCallback cb = recordCallback)
{
    switch (verb) {
    case Get:
        NetworkHelper::get(LOAD_SYSTEM_TYPE, url, cb, userData, owner, timeoutMs);
        break;
    case Post:
        NetworkHelper::postJson(APP_LOAD, url, body, cb, userData, owner, timeoutMs);
        break;
    case Put:
        NetworkHelper::putJson(UPDATE_RESOURCE, url, body, cb, userData, owner, timeoutMs);
        break;
    }
}

} // namespace

// One server process serves the whole run, so the tests depend on init() and cleanup() to keep
// them apart: the first resets the server and the recorded calls, the second waits until no
// request is pending.
class TstNetworkHelper : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip all the test functions, so none of them has to check that
    // the server is up.
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.errorString()));
    }

    // Runs before every data row too, not just once per function. Tests that count the server's
    // requests from zero, or expect a plain answer after a row with a fault, rely on this reset.
    void init()
    {
        g_calls.clear();
        QVERIFY(server.reset());
        // headersPerVerb() changes this global, so it is put back for whichever row comes next.
        launcher::source = QStringLiteral("Launcher");
    }

    // Runs after a failed row as well. Without the wait, a request still open could add its call
    // to the next row's g_calls and break that row's count.
    void cleanup()
    {
        // Every helper is gone once its outcome has been reported.
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("verb");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<int>("expectedHttp");
        QTest::addColumn<QByteArray>("expectedBody");

        // An empty object stands for no fault: outcomes() then leaves the server alone and the
        // echo answers normally.
        const QJsonObject none;
        const QJsonObject notFound{{"path", "/webnet/echo"}, {"status", 404}, {"body", "{\"error\":\"nf\"}"}};
        const QJsonObject serverError{{"path", "/webnet/echo"}, {"status", 500}, {"body", "{\"error\":\"boom\"}"}};
        // The server gives no answer at all, so only the request's own limit can end it. The
        // time-out rows therefore use 300 ms, while the others get 10000 ms to keep the limit out
        // of play.
        const QJsonObject hang{{"path", "/webnet/echo"}, {"hang", true}};
        const QJsonObject drop{{"path", "/webnet/echo"}, {"drop", true}};
        const char *names[] = {"GET", "POST", "PUT"};
        for (int v = Get; v <= Put; ++v) {
            const QByteArray n(names[v]);
            // An empty expected body means the body is not compared. For this row outcomes()
            // checks the method named in the echo instead.
            QTest::newRow(n + " reply") << v << none << 10000 << int(REPLY_OK) << 200 << QByteArray();
            QTest::newRow(n + " 404 with body")
                << v << notFound << 10000 << int(REPLY_NETWORK_ERROR) << 404 << QByteArray("{\"error\":\"nf\"}");
            QTest::newRow(n + " 500 with body")
                << v << serverError << 10000 << int(REPLY_NETWORK_ERROR) << 500 << QByteArray("{\"error\":\"boom\"}");
            QTest::newRow(n + " time-out") << v << hang << 300 << int(REPLY_TIMEOUT) << 0 << QByteArray();
            QTest::newRow(n + " dropped connection")
                << v << drop << 10000 << int(REPLY_NETWORK_ERROR) << 0 << QByteArray();
        }
    }

    void outcomes()
    {
        QFETCH(int, verb);
        QFETCH(QJsonObject, fault);
        QFETCH(int, timeoutMs);
        QFETCH(int, expectedStatus);
        QFETCH(int, expectedHttp);
        QFETCH(QByteArray, expectedBody);

        if (!fault.isEmpty())
            QVERIFY(server.addFault(fault));
        // Only the addresses of these two matter; the numbers are not read. Two separate variables
        // make a swap of context and owner show up.
        int context = 7;
        int owner = 9;
        send(Verb(verb), server.baseUrl() + "/webnet/echo", QStringLiteral("{\"a\":1}"), &context, &owner,
             timeoutMs);
        // Runs the event loop until the callback has been recorded; the request cannot finish
        // without it.
        QTRY_COMPARE_WITH_TIMEOUT(g_calls.size(), 1, 10000);
        const Call c = g_calls.first();
        QCOMPARE(c.status, expectedStatus);
        // A time-out is the one outcome that hands the callback a null reply. A 404, a 500 and a
        // dropped connection all still bring a reply object.
        QCOMPARE(c.hadReply, expectedStatus != REPLY_TIMEOUT);
        QCOMPARE(c.httpStatus, expectedHttp);
        if (!expectedBody.isEmpty())
            QCOMPARE(c.body, expectedBody);
        if (expectedStatus == REPLY_OK) {
            const QJsonObject echo = QJsonDocument::fromJson(c.body).object();
            QCOMPARE(echo.value("method").toString(), QString::fromLatin1(QList<QByteArray>{"GET", "POST", "PUT"}.at(verb)));
        }
        // Context and owner come back untouched.
        QCOMPARE(c.userData, static_cast<void *>(&context));
        QCOMPARE(c.owner, static_cast<void *>(&owner));
        // The count is checked again once the helper is gone, because a second callback could come
        // between the first one and the end of the helper.
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
        QCOMPARE(g_calls.size(), 1);
    }

    void refusedConnectionIsNetworkError()
    {
        // Listening without a port number lets the system pick a free one. After close() nothing
        // listens there, so a connection to it is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // Has to be read before close(), since a server that is not listening reports port 0.
        const quint16 port = probe.serverPort();
        probe.close();
        NetworkHelper::get(LOAD_SYSTEM_TYPE, QString("http://127.0.0.1:%1/x").arg(port), recordCallback, nullptr,
                           nullptr, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(g_calls.size(), 1, 10000);
        QCOMPARE(g_calls.first().status, int(REPLY_NETWORK_ERROR));
        QVERIFY(g_calls.first().hadReply);
    }

    // A reply that arrives after the time-out has been reported gives no
    // second callback.
    void lateReplyAfterTimeoutIsIgnored()
    {
        // The limit of 200 ms passes well before the answer at 700 ms. The count of 1 confines the
        // delay to this request, so the second one can have its own.
        QVERIFY(server.addFault({{"path", "/webnet/echo"}, {"delayMs", 700}, {"count", 1}}));
        NetworkHelper::get(LOAD_SYSTEM_TYPE, server.baseUrl() + "/webnet/echo", recordCallback, nullptr, nullptr, 200);
        QTRY_COMPARE_WITH_TIMEOUT(g_calls.size(), 1, 5000);
        QCOMPARE(g_calls.first().status, int(REPLY_TIMEOUT));
        // A second request that answers after the first one's late reply
        // would have come in.
        QVERIFY(server.addFault({{"path", "/webnet/echo"}, {"delayMs", 1200}, {"count", 1}}));
        // Sent at about 200 ms with a delay of 1200 ms, this answer is due at about 1400 ms, some
        // 700 ms after the first one's late reply. Waiting for it also covers the moment when a
        // stray callback would have run.
        NetworkHelper::get(LOAD_SYSTEM_TYPE, server.baseUrl() + "/webnet/echo", recordCallback, nullptr, nullptr,
                           10000);
        QTRY_COMPARE_WITH_TIMEOUT(g_calls.size(), 2, 10000);
        QCOMPARE(g_calls.at(1).status, int(REPLY_OK));
        QTRY_COMPARE_WITH_TIMEOUT(server.requests("/webnet/echo").size(), 2, 5000);
        QCOMPARE(g_calls.size(), 2);
    }

    void headersPerVerb_data()
    {
        QTest::addColumn<int>("verb");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("contentType");
        QTest::newRow("GET") << int(Get) << QStringLiteral("Launcher") << QStringLiteral("text/html;charset=UTF-8");
        // The non-ASCII source checks that the header value survives the trip to the server and
        // back unchanged.
        QTest::newRow("POST") << int(Post) << QStringLiteral("协同客户端")
                              << QStringLiteral("application/json; charset=utf-8");
        QTest::newRow("PUT") << int(Put) << QStringLiteral("Launcher")
                             << QStringLiteral("application/json; charset=utf-8");
        QTest::newRow("GET empty source") << int(Get) << QString() << QStringLiteral("text/html;charset=UTF-8");
    }

    void headersPerVerb()
    {
        QFETCH(int, verb);
        QFETCH(QString, source);
        QFETCH(QString, contentType);
        // Must be set before send(), so that the request is built with this row's source.
        launcher::source = source;
        const QString body = QStringLiteral("{\"name\":\"新闻素材\"}");
        send(Verb(verb), server.baseUrl() + "/webnet/echo", body, nullptr, nullptr, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(g_calls.size(), 1, 10000);
        const QJsonArray seen = server.requests("/webnet/echo");
        QCOMPARE(seen.size(), 1);
        const QJsonObject headers = seen.at(0).toObject().value("headers").toObject();
        QCOMPARE(headers.value("ZUBINGORE").toString(), QStringLiteral("ZUB"));
        // Checked apart from the value, because a missing member would also read as an empty
        // string and pass the comparison in the empty-source row.
        QVERIFY2(headers.contains("SOURCE"), "the SOURCE header is sent also when empty");
        QCOMPARE(headers.value("SOURCE").toString(), source);
        QCOMPARE(headers.value("Content-Type").toString(), contentType);
        if (verb != Get) {
            // The body goes out as UTF-8 bytes.
            QCOMPARE(seen.at(0).toObject().value("body").toString(), body);
        } else {
            QCOMPARE(seen.at(0).toObject().value("bodySize").toInt(), 0);
        }
    }

    // Spaces and non-ASCII characters are percent-encoded; text that is
    // already encoded stays as it is.
    void tolerantUrl()
    {
        // Matches by prefix, since the path asked for below is not the echo's and its encoded form
        // is what is being tested.
        QVERIFY(server.addFault({{"pathPrefix", "/webnet/"}, {"status", 200}, {"body", "{}"}}));
        // The value x%26y must reach the server as x&y. Encoding the percent sign again would give
        // x%26y there, and decoding it too early would split the query at the ampersand and leave
        // just x.
        NetworkHelper::get(LOAD_SYSTEM_TYPE, server.baseUrl() + "/webnet/a b/素材?q=x%26y&n=新 闻", recordCallback,
                           nullptr, nullptr, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(g_calls.size(), 1, 10000);
        const QJsonObject rec = server.requests().at(0).toObject();
        QCOMPARE(rec.value("path").toString(), QStringLiteral("/webnet/a b/素材"));
        QCOMPARE(rec.value("query").toObject().value("q").toString(), QStringLiteral("x&y"));
        QCOMPARE(rec.value("query").toObject().value("n").toString(), QStringLiteral("新 闻"));
    }

    void missingCallbackStillCleansUp()
    {
        // The fault sits on a path of its own, so the first request ends with a reply and the
        // second with a time-out. Both ends have to clean up without a callback.
        QVERIFY(server.addFault({{"path", "/webnet/hang"}, {"hang", true}}));
        NetworkHelper::get(LOAD_SYSTEM_TYPE, server.baseUrl() + "/webnet/echo", nullptr, nullptr, nullptr, 10000);
        NetworkHelper::get(LOAD_SYSTEM_TYPE, server.baseUrl() + "/webnet/hang", nullptr, nullptr, nullptr, 200);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
        QVERIFY(g_calls.isEmpty());
    }

    // An owner that goes away while its request is in flight: the callback
    // still runs once, with a null owner.
    void forgottenOwnerGetsNull()
    {
        int owner = 1;
        // The delay keeps the request open while the owner is forgotten.
        QVERIFY(server.addFault({{"path", "/webnet/echo"}, {"delayMs", 200}}));
        NetworkHelper::get(LOAD_SYSTEM_TYPE, server.baseUrl() + "/webnet/echo", recordCallback, nullptr, &owner,
                           10000);
        NetworkHelper::forgetOwner(&owner);
        QTRY_COMPARE_WITH_TIMEOUT(g_calls.size(), 1, 10000);
        QCOMPARE(g_calls.first().owner, nullptr);
    }

    void timeoutCapSeam()
    {
        QCOMPARE(NetworkHelper::effectiveTimeout(30000), 30000);
        // The cap works as an upper limit: 30000 becomes 250, while 100 is already below it and
        // stays 100.
        NetworkHelper::setTimeoutCapForTests(250);
        QCOMPARE(NetworkHelper::effectiveTimeout(30000), 250);
        QCOMPARE(NetworkHelper::effectiveTimeout(100), 100);
        // Zero takes the cap off. It is static state shared by all requests, so leaving it at 250
        // would shorten the limits of the tests that follow.
        NetworkHelper::setTimeoutCapForTests(0);
        QCOMPARE(NetworkHelper::effectiveTimeout(30000), 30000);
    }

    void maskSecrets_data()
    {
        // Each row lists pieces that must be gone from the masked text and pieces that must still
        // be there, so masking everything would fail as well.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("json") << QStringLiteral("{\"userId\":\"u1\",\"password\":\"p@ss\",\"inner\":{\"token\":\"t0k\"}}")
                              << QStringList{"p@ss", "t0k"} << QStringList{"u1", "userId"};
        QTest::newRow("json array") << QStringLiteral("[{\"appSecret\":\"s3c\",\"name\":\"n\"}]")
                                    << QStringList{"s3c"} << QStringList{"n"};
        QTest::newRow("query") << QStringLiteral("http://h/x?user=a&password=xyz&cookie=c1;c2&id=5")
                               << QStringList{"xyz", "c1"} << QStringList{"user=a", "id=5"};
        // The text ends after a comma and cannot be parsed, so the value has to be hidden without
        // help from a JSON reader.
        QTest::newRow("broken json") << QStringLiteral("{\"secret_access_key\":\"AKIA\",")
                                     << QStringList{"AKIA"} << QStringList{};
        QTest::newRow("plain") << QStringLiteral("nothing to hide") << QStringList{} << QStringList{"nothing to hide"};
    }

    void maskSecrets()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, kept);
        const QString masked = NetworkHelper::maskSecrets(text);
        for (const QString &h : hidden)
            QVERIFY2(!masked.contains(h), qPrintable(masked));
        for (const QString &k : kept)
            QVERIFY2(masked.contains(k), qPrintable(masked));
    }

    void encodeQueryKeepsOrderAndValues()
    {
        // The names are not in alphabetical order, so sorting them would show. Reserved characters
        // inside a value are encoded, such as & to %26 and + to %2B, and each of the two Chinese
        // characters becomes three UTF-8 bytes.
        const QString q = encodeQuery({{"tenantId", "t 1"}, {"name", "a&b=c#d+e"}, {"id", "素材"}});
        QCOMPARE(q, QStringLiteral("tenantId=t%201&name=a%26b%3Dc%23d%2Be&id=%E7%B4%A0%E6%9D%90"));
        // The slash is encoded too, so a value holding one stays a single path segment.
        QCOMPARE(encodePathSegment("a/b c"), QStringLiteral("a%2Fb%20c"));
    }

private:
    FakeServerProcess server;
};

// Runs the tests under a QCoreApplication, which gives the event loop the network code needs
// without a display.
QTEST_GUILESS_MAIN(TstNetworkHelper)
#include "tst_networkhelper.moc"
