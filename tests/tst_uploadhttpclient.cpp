// The upload worker's HTTP/1.1 client against a scripted peer on 127.0.0.1
// (plain and TLS): the request as it goes on the wire, every way an answer
// can be framed, kept-alive connections and their loss, time-outs and abort.
// The fake resource server covers the services themselves; this peer covers
// the HTTP framings that server never uses.

#include "upload/uploadhttpclient.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(QUELME_SOURCE_DIR "/tests/fixtures/tls/") + QLatin1String(name);
}

// A peer that answers each complete request with the next scripted answer.
class Peer : public QTcpServer
{
public:
    struct Answer
    {
        QByteArray bytes;           // written as they stand; empty: no answer at all
        bool closeAfter = false;    // close the connection after writing
    };

    explicit Peer(bool tls = false)
        : tls(tls)
    {
        listen(QHostAddress::LocalHost, 0);
    }

    QUrl url(const QString &pathAndQuery) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(tls ? "https" : "http").arg(serverPort()).arg(pathAndQuery));
    }

    QList<Answer> script;
    QList<QByteArray> requests; // head and body of each complete request
    int connections = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        ++connections;
        QTcpSocket *socket = nullptr;
        if (tls) {
            auto *ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(descriptor);
            QFile cert(fixture("server.crt"));
            QFile key(fixture("server.key"));
            cert.open(QIODevice::ReadOnly);
            key.open(QIODevice::ReadOnly);
            ssl->setLocalCertificate(QSslCertificate(cert.readAll()));
            ssl->setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
            ssl->startServerEncryption();
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            for (;;) {
                const int end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                qint64 length = 0;
                for (const QByteArray &line : buffer->left(end).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                if (buffer->size() < end + 4 + length)
                    return;
                requests << buffer->left(int(end + 4 + length));
                buffer->remove(0, int(end + 4 + length));
                const Answer answer = script.isEmpty() ? Answer{} : script.takeFirst();
                socket->write(answer.bytes);
                if (answer.closeAfter) {
                    socket->flush();
                    socket->disconnectFromHost();
                }
            }
        });
    }

private:
    bool tls;
};

QByteArray sized(const QByteArray &body, const QByteArray &extra = QByteArray())
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
}

} // namespace

class TstUploadHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void requestOnTheWire();
    void answers_data();
    void answers();
    void keptAliveConnection_data();
    void keptAliveConnection();
    void noAnswer_data();
    void noAnswer();
    void abortFromAnotherThread();
    void tls_data();
    void tls();
};

void TstUploadHttpClient::requestOnTheWire()
{
    Peer peer;
    peer.script << Peer::Answer{sized("{}")} << Peer::Answer{sized("{}")};
    UploadHttpClient client;
    const QByteArray body("a=1");
    UploadHttpClient::Reply reply =
        client.send("POST", peer.url("/plupload/plupload/addFile?fileId=a%26b&x=%E4%B8%AD"),
                    {{"ZUBINGORE", "ZUB"}, {"SOURCE", "协同"}, {"X-Access-Token", ""}, {"Content-Type", "text/x"}},
                    body, 10000);
    QCOMPARE(reply.status, 200);
    reply = client.send("GET", peer.url(""), {}, QByteArray(), 10000);
    QCOMPARE(reply.status, 200);
    QCOMPARE(peer.requests.size(), 2);
    const QByteArray host = "127.0.0.1:" + QByteArray::number(peer.serverPort());
    QCOMPARE(peer.requests.at(0), "POST /plupload/plupload/addFile?fileId=a%26b&x=%E4%B8%AD HTTP/1.1\r\n"
                                  "Host: " + host + "\r\nZUBINGORE: ZUB\r\nSOURCE: " + QByteArray("协同")
                                      + "\r\nX-Access-Token: \r\nContent-Type: text/x\r\nContent-Length: 3\r\n"
                                        "Connection: keep-alive\r\n\r\na=1");
    // A GET without a body has no length; an empty path is "/".
    QCOMPARE(peer.requests.at(1), "GET / HTTP/1.1\r\nHost: " + host + "\r\nConnection: keep-alive\r\n\r\n");
}

void TstUploadHttpClient::answers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("sized") << sized("{\"code\":0}") << false << 200 << QByteArray("{\"code\":0}");
    QTest::newRow("sized, error status") << QByteArray("HTTP/1.1 500 Oops\r\ncontent-length: 5\r\n\r\nboom!") << false
                                         << 500 << QByteArray("boom!");
    QTest::newRow("chunked, with extension and trailer")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\n{\"co\r\n6\r\nde\":0}\r\n0\r\nX-T: 1\r\n\r\n")
        << false << 200 << QByteArray("{\"code\":0}");
    QTest::newRow("interim 100 first") << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") + sized("ok") << false << 200
                                       << QByteArray("ok");
    QTest::newRow("no length: to the end of the connection")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nwhole body") << true << 200 << QByteArray("whole body");
    QTest::newRow("204 without body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << 204 << QByteArray();
    QTest::newRow("answer cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc") << true << 0
                                      << QByteArray();
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << 0 << QByteArray();
}

void TstUploadHttpClient::answers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, closeAfter);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    Peer peer;
    peer.script << Peer::Answer{answer, closeAfter};
    UploadHttpClient client;
    const UploadHttpClient::Reply reply =
        client.send("POST", peer.url("/x"), {}, QByteArray(2 * 1048576 + 5, 'b'), 10000);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.body, body);
    QCOMPARE(reply.error.isEmpty(), status != 0);
    QVERIFY(!reply.timedOut);
}

void TstUploadHttpClient::keptAliveConnection_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<bool>("closeAfterFirst");
    QTest::addColumn<int>("connections");
    QTest::newRow("kept alive: one connection") << sized("1") << false << 1;
    QTest::newRow("Connection: close") << sized("1", "Connection: close\r\n") << true << 2;
    QTest::newRow("HTTP/1.0 without keep-alive") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n1") << false
                                                 << 2;
    // The server drops the idle connection without a word: the next request
    // finds it closed and goes once more on a new one.
    QTest::newRow("closed by the server meanwhile") << sized("1") << true << 2;
}

void TstUploadHttpClient::keptAliveConnection()
{
    QFETCH(QByteArray, first);
    QFETCH(bool, closeAfterFirst);
    QFETCH(int, connections);
    Peer peer;
    peer.script << Peer::Answer{first, closeAfterFirst} << Peer::Answer{sized("2")};
    UploadHttpClient client;
    QCOMPARE(client.send("POST", peer.url("/a"), {}, "x", 10000).body, QByteArray("1"));
    const UploadHttpClient::Reply second = client.send("POST", peer.url("/b"), {}, "y", 10000);
    QCOMPARE(second.status, 200);
    QCOMPARE(second.body, QByteArray("2"));
    QCOMPARE(peer.connections, connections);
    QCOMPARE(peer.requests.size(), 2);
}

void TstUploadHttpClient::noAnswer_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("no answer in time") << true;
    QTest::newRow("nobody listens") << false;
}

void TstUploadHttpClient::noAnswer()
{
    QFETCH(bool, listening);
    Peer peer;
    const QUrl url = peer.url("/x");
    if (!listening)
        peer.close();
    UploadHttpClient client;
    const UploadHttpClient::Reply reply = client.send("POST", url, {}, "x", 300);
    QCOMPARE(reply.status, 0);
    QCOMPARE(reply.timedOut, listening);
    QVERIFY(!reply.error.isEmpty());
}

void TstUploadHttpClient::abortFromAnotherThread()
{
    Peer peer; // never answers
    UploadHttpClient client;
    std::unique_ptr<QThread> aborter(QThread::create([&client] {
        QThread::msleep(200);
        client.abort();
    }));
    aborter->start();
    QElapsedTimer clock;
    clock.start();
    const UploadHttpClient::Reply reply = client.send("POST", peer.url("/x"), {}, "x", 180000);
    QVERIFY(aborter->wait(5000));
    QVERIFY(reply.aborted);
    QCOMPARE(reply.status, 0);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    // Every later request ends before it starts.
    QVERIFY(client.send("GET", peer.url("/y"), {}, QByteArray(), 180000).aborted);
    QCOMPARE(peer.requests.size(), 1);
}

void TstUploadHttpClient::tls_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("certificate of a trusted authority") << true;
    QTest::newRow("unknown certificate refused") << false;
}

void TstUploadHttpClient::tls()
{
    QFETCH(bool, trusted);
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS library");
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    if (trusted) {
        QFile cert(fixture("server.crt"));
        QVERIFY(cert.open(QIODevice::ReadOnly));
        QSslConfiguration withOurs = original;
        withOurs.setCaCertificates(original.caCertificates() << QSslCertificate(cert.readAll()));
        QSslConfiguration::setDefaultConfiguration(withOurs);
    }
    Peer peer(true);
    peer.script << Peer::Answer{sized("{\"code\":0}")};
    UploadHttpClient client;
    const UploadHttpClient::Reply reply =
        client.send("POST", peer.url("/upload"), {}, QByteArray(3 * 1048576 + 17, 'z'), 10000);
    QSslConfiguration::setDefaultConfiguration(original);
    QCOMPARE(reply.status, trusted ? 200 : 0);
    QCOMPARE(peer.requests.size(), trusted ? 1 : 0);
    QCOMPARE(reply.error.isEmpty(), trusted);
}

QTEST_GUILESS_MAIN(TstUploadHttpClient)
#include "tst_uploadhttpclient.moc"
