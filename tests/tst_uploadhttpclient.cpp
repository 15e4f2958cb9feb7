// The upload worker's HTTP/1.1 client against a scripted peer on 127.0.0.1
// (plain and TLS): the request as it goes on the wire, every way an answer
// can be framed, kept-alive connections and their loss, time-outs and abort.
// The fake resource server covers the services themselves; this peer covers
// the HTTP framings that server never uses.

#include "upload/uploadhttpclient.h"

#include <QFile>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QTemporaryDir>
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
// It runs on a thread of its own, as a server does: the client blocks the
// thread that sends until the answer is in.
class Peer
{
public:
    struct Answer
    {
        QByteArray bytes;           // written as they stand; empty: no answer at all
        bool closeAfter = false;    // close the connection after writing
        bool dropAtNext = false;    // abort the connection when a next request starts on it
    };

    explicit Peer(bool tls = false)
        : tls(tls)
        , server(new Server(this))
    {
        server->listen(QHostAddress::LocalHost, 0);
        listening = server->serverPort();
        server->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
        thread.start();
    }

    ~Peer()
    {
        thread.quit();
        thread.wait();
    }

    QUrl url(const QString &pathAndQuery) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(tls ? "https" : "http").arg(listening).arg(pathAndQuery));
    }

    quint16 port() const { return listening; }

    void answer(const Answer &next)
    {
        QMutexLocker locker(&mutex);
        script << next;
    }

    // Head and body of each complete request.
    QList<QByteArray> requests() const
    {
        QMutexLocker locker(&mutex);
        return received;
    }

    int connections() const
    {
        QMutexLocker locker(&mutex);
        return accepted;
    }

    // Closes a connection once it has sent this much.
    void dropAfter(qint64 bytes)
    {
        QMutexLocker locker(&mutex);
        dropAfterBytes = bytes;
    }

    // Stops listening: nobody takes a connection.
    void close()
    {
        QMetaObject::invokeMethod(server, [this] { server->close(); }, Qt::BlockingQueuedConnection);
    }

private:
    class Server : public QTcpServer
    {
    public:
        explicit Server(Peer *peer)
            : peer(peer)
        {
        }

    protected:
        void incomingConnection(qintptr descriptor) override { peer->take(this, descriptor); }

    private:
        Peer *peer;
    };

    // On the peer's thread.
    void take(QTcpServer *owner, qintptr descriptor)
    {
        {
            QMutexLocker locker(&mutex);
            ++accepted;
        }
        QTcpSocket *socket = nullptr;
        if (tls) {
            auto *ssl = new QSslSocket(owner);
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
            socket = new QTcpSocket(owner);
            socket->setSocketDescriptor(descriptor);
        }
        auto buffer = std::make_shared<QByteArray>();
        auto dropAtNext = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::readyRead, owner, [this, socket, buffer, dropAtNext] {
            *buffer += socket->readAll();
            if (*dropAtNext) {
                // The bytes still unread make the close a reset.
                socket->abort();
                return;
            }
            QMutexLocker locker(&mutex);
            if (dropAfterBytes >= 0 && buffer->size() >= dropAfterBytes) {
                socket->abort();
                return;
            }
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
                received << buffer->left(int(end + 4 + length));
                buffer->remove(0, int(end + 4 + length));
                const Answer answer = script.isEmpty() ? Answer{} : script.takeFirst();
                socket->write(answer.bytes);
                *dropAtNext = answer.dropAtNext;
                if (answer.closeAfter) {
                    socket->flush();
                    socket->disconnectFromHost();
                }
            }
        });
    }

    const bool tls;
    QThread thread;
    Server *server; // lives on the peer's thread, deleted when it ends
    quint16 listening = 0;
    mutable QMutex mutex;
    QList<Answer> script;
    QList<QByteArray> received;
    int accepted = 0;
    qint64 dropAfterBytes = -1;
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
    void answerSizeCap_data();
    void answerSizeCap();
    void keptAliveConnection_data();
    void keptAliveConnection();
    void filePart_data();
    void filePart();
    void noAnswer_data();
    void noAnswer();
    void abortFromAnotherThread();
    void applicationProxy_data();
    void applicationProxy();
    void tls_data();
    void tls();
};

void TstUploadHttpClient::requestOnTheWire()
{
    Peer peer;
    peer.answer({sized("{}")});
    peer.answer({sized("{}")});
    UploadHttpClient client;
    const QByteArray body("a=1");
    UploadHttpClient::Reply reply =
        client.send("POST", peer.url("/plupload/plupload/addFile?fileId=a%26b&x=%E4%B8%AD"),
                    {{"ZUBINGORE", "ZUB"}, {"SOURCE", "协同"}, {"X-Access-Token", ""}, {"Content-Type", "text/x"}},
                    {body}, 10000);
    QCOMPARE(reply.status, 200);
    reply = client.send("GET", peer.url(""), {}, {}, 10000);
    QCOMPARE(reply.status, 200);
    QCOMPARE(peer.requests().size(), 2);
    const QByteArray host = "127.0.0.1:" + QByteArray::number(peer.port());
    QCOMPARE(peer.requests().at(0), "POST /plupload/plupload/addFile?fileId=a%26b&x=%E4%B8%AD HTTP/1.1\r\n"
                                  "Host: " + host + "\r\nZUBINGORE: ZUB\r\nSOURCE: " + QByteArray("协同")
                                      + "\r\nX-Access-Token:\r\nContent-Type: text/x\r\nContent-Length: 3\r\n\r\na=1");
    // A GET without a body has no length; an empty path is "/".
    QCOMPARE(peer.requests().at(1), "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n");

    // A line break in a header (a token from outside) would forge headers:
    // the request is refused before anything is sent.
    for (const auto &header : QList<QPair<QByteArray, QByteArray>>{{"X-Access-Token", "t\r\nX-Evil: 1"},
                                                                   {"X-Access-Token", QByteArray("t\nx")},
                                                                   {"X-A\r\nB", "v"}}) {
        reply = client.send("POST", peer.url("/x"), {header}, {body}, 10000);
        QCOMPARE(reply.status, 0);
        QVERIFY(!reply.error.isEmpty());
    }
    QCOMPARE(peer.requests().size(), 2);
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
    // Framings whose end cannot be known are refused, not guessed.
    QTest::newRow("length not a number") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3x\r\n\r\nabc") << false
                                         << 0 << QByteArray();
    QTest::newRow("two lengths that differ")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde") << false << 0
        << QByteArray();
    QTest::newRow("status out of range") << QByteArray("HTTP/1.1 000 Zero\r\nContent-Length: 0\r\n\r\n") << false
                                         << 0 << QByteArray();
    QTest::newRow("chunked wins over a length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n")
        << false << 200 << QByteArray("ok");
    // A redirect is the answer: nothing is sent to the other address.
    QTest::newRow("redirect not followed")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 5\r\n\r\nmoved") << false << 302
        << QByteArray("moved");
    QTest::newRow("head of 64 KiB") << sized("ok", "X-Long: " + QByteArray(65536, 'h') + "\r\n") << false << 200
                                    << QByteArray("ok");
    // Framings RFC 9112 does not allow: refused, never read some other way.
    const QByteArray hello = "\r\n\r\nhello";
    QTest::newRow("length with a plus sign") << "HTTP/1.1 200 OK\r\nContent-Length: +5" + hello << false << 0
                                             << QByteArray();
    QTest::newRow("length -0") << "HTTP/1.1 200 OK\r\nContent-Length: -0" + hello << false << 0 << QByteArray();
    QTest::newRow("length with a NUL") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\0 9\r\n\r\nab", 43)
                                       << false << 0 << QByteArray();
    // Beyond 64 bits: curl would read to the end of the connection.
    QTest::newRow("length beyond 64 bits") << "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999" + hello
                                           << true << 0 << QByteArray();
    QTest::newRow("length with leading zeros") << "HTTP/1.1 200 OK\r\nContent-Length: 000000000000000000005" + hello
                                               << false << 200 << QByteArray("hello");
    QTest::newRow("two equal lengths in one field") << "HTTP/1.1 200 OK\r\nContent-Length: 5, 5" + hello << false
                                                    << 0 << QByteArray();
    const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("chunk size 0x5") << chunkedHead + "0x5\r\nhello\r\n0\r\n\r\n" << false << 0 << QByteArray();
    QTest::newRow("chunk size +5") << chunkedHead + "+5\r\nhello\r\n0\r\n\r\n" << false << 0 << QByteArray();
    QTest::newRow("chunk size -0") << chunkedHead + "-0\r\n\r\n" << false << 0 << QByteArray();
    QTest::newRow("coding xchunked")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: xchunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n") << true << 0
        << QByteArray();
    QTest::newRow("chunked, then gzip")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n5\r\nhello\r\n0\r\n\r\n") << true
        << 0 << QByteArray();
    QTest::newRow("a second coding field")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n"
                      "5\r\nhello\r\n0\r\n\r\n")
        << true << 0 << QByteArray();
    // A head that never ended is no answer, whatever its status line said.
    QTest::newRow("cut after the status line") << QByteArray("HTTP/1.1 200 OK\r\n") << true << 0 << QByteArray();
    QTest::newRow("cut after a field")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n") << true << 0 << QByteArray();
    QTest::newRow("cut inside a field") << QByteArray("HTTP/1.1 200 OK\r\nContent-Ty") << true << 0 << QByteArray();
    QTest::newRow("cut after an interim answer")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n") << true << 0 << QByteArray();
    // The status is three digits after the version, as curl reads it:
    // "100x" is an interim 100, and the head after it is the final one,
    // whose framing counts. Any other count of digits is no status.
    const QByteArray interim = "HTTP/1.1 100x Continue\r\n\r\n";
    QTest::newRow("interim 100x, then the answer") << interim + sized("ok") << false << 200 << QByteArray("ok");
    QTest::newRow("interim 100x, then a cut head") << interim + "HTTP/1.1 200 OK\r\n" << true << 0 << QByteArray();
    QTest::newRow("interim 100x, then two lengths that differ")
        << interim + "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde" << false << 0
        << QByteArray();
    QTest::newRow("interim 100x, then a length with a plus sign")
        << interim + "HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nhello" << false << 0 << QByteArray();
    QTest::newRow("interim 100x, then a chunked answer")
        << interim + "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n" << false << 200
        << QByteArray("hello");
    QTest::newRow("status of four digits") << QByteArray("HTTP/1.1 1000 X\r\n\r\n") + sized("ok") << false << 0
                                           << QByteArray();
    QTest::newRow("status of two digits") << QByteArray("HTTP/1.1 20 OK\r\nContent-Length: 2\r\n\r\nok") << false
                                          << 0 << QByteArray();
    // Only the first line of a head is its status line: a field whose name
    // starts like one is a field, and the fields before it still count.
    QTest::newRow("field named HTTP/, between two lengths")
        << "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nHTTP/1.1: x\r\nContent-Length: 5" + hello << false << 0
        << QByteArray();
    QTest::newRow("field named HTTP/, after a length with a plus sign")
        << "HTTP/1.1 200 OK\r\nContent-Length: +5\r\nHTTP/x: 1" + hello << false << 0 << QByteArray();
    // A line that starts with CR ends the head for curl: a bare CR is no
    // line end, so such a head is refused.
    QTest::newRow("head ended by a line starting with CR")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\rX\r\nhello") << true << 0 << QByteArray();
    QTest::newRow("head ended by a bare CR, body to the end of the connection")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\rhello") << true << 0 << QByteArray();
    QTest::newRow("chunk size with a NUL") << chunkedHead + QByteArray("5\0zz\r\nhello\r\n0\r\n\r\n", 19) << false
                                           << 0 << QByteArray();
    QTest::newRow("chunk size, then blanks and no extension")
        << chunkedHead + "5 zz\r\nhello\r\n0\r\n\r\n" << false << 0 << QByteArray();
    QTest::newRow("chunk data not ended by CRLF") << chunkedHead + "5\r\nhelloXY\r\n0\r\n\r\n" << false << 0
                                                  << QByteArray();
    QTest::newRow("chunked, extensions and a trailer, blanks allowed")
        << chunkedHead + "5 ; a=\"b c\"\r\nhello\r\n0\r\nX-Sum: 1\r\n\r\n" << false << 200 << QByteArray("hello");
}

void TstUploadHttpClient::answers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, closeAfter);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    Peer peer;
    peer.answer({answer, closeAfter});
    UploadHttpClient client;
    const UploadHttpClient::Reply reply =
        client.send("POST", peer.url("/x"), {}, {QByteArray(2 * 1048576 + 5, 'b')}, 10000);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.body, body);
    QCOMPARE(reply.error.isEmpty(), status != 0);
    QVERIFY(!reply.timedOut);
}

// A hostile or broken server cannot make the client hold more than the cap,
// however the answer is framed.
void TstUploadHttpClient::answerSizeCap_data()
{
    QTest::addColumn<int>("framing"); // 0 Content-Length, 1 chunked, 2 to the end of the connection
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("kept");
    const int cap = UploadHttpClient::kMaxAnswerBytes;
    QTest::newRow("sized, at the cap") << 0 << cap << true;
    QTest::newRow("sized, one byte over") << 0 << cap + 1 << false;
    QTest::newRow("chunked, at the cap") << 1 << cap << true;
    QTest::newRow("chunked, one byte over") << 1 << cap + 1 << false;
    QTest::newRow("to the end of the connection, one byte over") << 2 << cap + 1 << false;
}

void TstUploadHttpClient::answerSizeCap()
{
    QFETCH(int, framing);
    QFETCH(int, bytes);
    QFETCH(bool, kept);
    const QByteArray body(bytes, 'a');
    QByteArray answer;
    if (framing == 0) {
        answer = sized(body);
    } else if (framing == 1) {
        // In chunks of 1 MiB and what is left.
        answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (int at = 0; at < bytes; at += 1048576) {
            const int n = qMin(1048576, bytes - at);
            answer += QByteArray::number(n, 16) + "\r\n" + body.mid(at, n) + "\r\n";
        }
        answer += "0\r\n\r\n";
    } else {
        answer = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
    }
    Peer peer;
    peer.answer({answer, framing == 2});
    UploadHttpClient client;
    const UploadHttpClient::Reply reply = client.send("POST", peer.url("/x"), {}, {"x"}, 30000);
    QCOMPARE(reply.status, kept ? 200 : 0);
    QCOMPARE(reply.body.size(), kept ? bytes : 0);
    QCOMPARE(reply.error.isEmpty(), kept);
    QVERIFY(!reply.timedOut);
}

void TstUploadHttpClient::keptAliveConnection_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<bool>("closeAfterFirst");
    QTest::addColumn<bool>("dropAtNext");
    QTest::addColumn<int>("secondBodyBytes");
    QTest::addColumn<int>("connections");
    QTest::newRow("kept alive: one connection") << sized("1") << false << false << 1 << 1;
    QTest::newRow("kept alive after a chunked answer")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\n1\r\n0\r\n\r\n") << false << false << 1
        << 1;
    QTest::newRow("Connection: close") << sized("1", "Connection: close\r\n") << true << false << 1 << 2;
    QTest::newRow("HTTP/1.0 without keep-alive") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n1") << false
                                                 << false << 1 << 2;
    // The server drops the idle connection without a word: the next request
    // finds it closed and goes once more on a new one.
    QTest::newRow("closed by the server meanwhile") << sized("1") << true << false << 1 << 2;
    // The server drops it just as the next request starts to arrive, while
    // its body is still being sent: nothing of it was taken, so it goes once
    // more on a new connection too.
    QTest::newRow("closed as the next request arrives") << sized("1") << false << true << 4 * 1048576 << 2;
    // Bytes after the end of an answer: the connection is out of step and
    // is not used again.
    QTest::newRow("bytes after the answer") << sized("1") + "HTTP/1.1 200 OK\r\n" << false << false << 1 << 2;
}

void TstUploadHttpClient::keptAliveConnection()
{
    QFETCH(QByteArray, first);
    QFETCH(bool, closeAfterFirst);
    QFETCH(bool, dropAtNext);
    QFETCH(int, secondBodyBytes);
    QFETCH(int, connections);
    Peer peer;
    peer.answer({first, closeAfterFirst, dropAtNext});
    peer.answer({sized("2")});
    UploadHttpClient client;
    QCOMPARE(client.send("POST", peer.url("/a"), {}, {"x"}, 10000).body, QByteArray("1"));
    const UploadHttpClient::Reply second =
        client.send("POST", peer.url("/b"), {}, {QByteArray(secondBodyBytes, 'y')}, 10000);
    QVERIFY2(second.error.isEmpty(), qPrintable(second.error));
    QCOMPARE(second.status, 200);
    QCOMPARE(second.body, QByteArray("2"));
    QCOMPARE(peer.connections(), connections);
    QCOMPARE(peer.requests().size(), 2);
}

// A body whose middle is a piece of a file, read while it is sent.
void TstUploadHttpClient::filePart_data()
{
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("afterLostConnection");
    QTest::newRow("piece of 3 MiB from an offset") << qint64(4 * 1048576) << true << false;
    QTest::newRow("file shorter than announced") << qint64(2 * 1048576) << false << false;
    QTest::newRow("no file") << qint64(-1) << false << false;
    // The kept-alive connection is lost while the piece goes out: the
    // request sent again on a new connection holds the same bytes.
    QTest::newRow("piece sent again after a lost connection") << qint64(4 * 1048576) << true << true;
}

void TstUploadHttpClient::filePart()
{
    QFETCH(qint64, fileSize);
    QFETCH(bool, whole);
    QFETCH(bool, afterLostConnection);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("source.bin"));
    QByteArray content;
    if (fileSize >= 0) {
        content.resize(int(fileSize));
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(i * 131 % 251);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), fileSize);
    }
    Peer peer;
    UploadHttpClient client;
    if (afterLostConnection) {
        peer.answer({sized("{}"), false, true});
        QCOMPARE(client.send("POST", peer.url("/first"), {}, {"x"}, 10000).status, 200);
    }
    peer.answer({sized("{}")});
    UploadHttpClient::Body body;
    body.bytes = "head|";
    body.filePath = path;
    body.fileOffset = 1000;
    body.fileLength = 3 * 1048576;
    body.tail = "|tail";
    const UploadHttpClient::Reply reply = client.send("POST", peer.url("/u"), {}, body, 10000);
    QCOMPARE(reply.status, whole ? 200 : 0);
    QCOMPARE(reply.fileFailed, !whole);
    if (whole) {
        QCOMPARE(peer.requests().size(), afterLostConnection ? 2 : 1);
        QCOMPARE(peer.connections(), afterLostConnection ? 2 : 1);
        const QByteArray request = peer.requests().last();
        QVERIFY(request.contains("Content-Length: " + QByteArray::number(body.size()) + "\r\n"));
        QVERIFY(request.endsWith("\r\n\r\nhead|" + content.mid(1000, 3 * 1048576) + "|tail"));
    } else {
        // Cut off before its end: the server never has the whole request.
        QCOMPARE(peer.requests().size(), 0);
    }
}

void TstUploadHttpClient::noAnswer_data()
{
    QTest::addColumn<int>("peer"); // 0 nobody listens, 1 silent, 2 drops the connection in the body
    QTest::newRow("nobody listens") << 0;
    QTest::newRow("no answer in time") << 1;
    QTest::newRow("connection dropped while the body is sent") << 2;
    QTest::newRow("kept-alive connection dropped while the body is sent") << 3;
}

void TstUploadHttpClient::noAnswer()
{
    QFETCH(int, peer);
    Peer server;
    const QUrl url = server.url("/x");
    if (peer == 0)
        server.close();
    UploadHttpClient client;
    if (peer == 3) {
        server.answer({sized("1")});
        QCOMPARE(client.send("POST", url, {}, {"first"}, 10000).status, 200);
    }
    if (peer >= 2)
        server.dropAfter(4096);
    QElapsedTimer clock;
    clock.start();
    const UploadHttpClient::Reply reply =
        client.send("POST", url, {}, {QByteArray(8 * 1048576, 'd')}, peer == 1 ? 300 : 20000);
    QCOMPARE(reply.status, 0);
    QCOMPARE(reply.timedOut, peer == 1);
    QVERIFY(!reply.error.isEmpty());
    if (peer >= 2)
        QVERIFY2(clock.elapsed() < 10000, qPrintable(reply.error)); // noticed, not waited out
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
    const UploadHttpClient::Reply reply = client.send("POST", peer.url("/x"), {}, {"x"}, 180000);
    QVERIFY(aborter->wait(5000));
    QVERIFY(reply.aborted);
    QCOMPARE(reply.status, 0);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    // Every later request ends before it starts.
    QVERIFY(client.send("GET", peer.url("/y"), {}, {}, 180000).aborted);
    QCOMPARE(peer.requests().size(), 1);
}

void TstUploadHttpClient::applicationProxy_data()
{
    QTest::addColumn<bool>("applicationProxy");
    QTest::newRow("none set: the environment's proxy is not used") << false;
    QTest::newRow("HTTP proxy set: a tunnel through it") << true;
}

void TstUploadHttpClient::applicationProxy()
{
    QFETCH(bool, applicationProxy);
    Peer peer; // the server, and the proxy in front of it when one is set
    Peer environmentProxy;
    const QByteArray proxyAddress = environmentProxy.url("").toEncoded();
    const QByteArray variables[] = {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"};
    for (const QByteArray &name : variables)
        qputenv(name.constData(), proxyAddress);
    if (applicationProxy) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), peer.port()));
        peer.answer({"HTTP/1.1 200 Connection established\r\n\r\n"});
    }
    peer.answer({sized("{}")});
    // Through a proxy, a name the proxy alone resolves (loopback addresses
    // never go through one).
    const QUrl url = applicationProxy ? QUrl(QStringLiteral("http://upload.invalid:%1/x").arg(peer.port())) : peer.url("/x");
    UploadHttpClient client;
    const UploadHttpClient::Reply reply = client.send("POST", url, {}, {"x"}, 10000);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    for (const QByteArray &name : variables)
        qunsetenv(name.constData());
    QVERIFY2(reply.status == 200, qPrintable(reply.error));
    QCOMPARE(environmentProxy.connections(), 0);
    const QList<QByteArray> requests = peer.requests();
    QCOMPARE(requests.size(), applicationProxy ? 2 : 1);
    if (applicationProxy)
        QVERIFY(requests.first().startsWith("CONNECT upload.invalid:" + QByteArray::number(peer.port()) + " HTTP/1.1\r\n"));
    QVERIFY(requests.last().startsWith("POST /x HTTP/1.1\r\n"));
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
    peer.answer({sized("{\"code\":0}")});
    UploadHttpClient client;
    // The handshake and 3 MB under the sanitizers beside a busy loop per
    // core took more than 10 s: the bound is for a hung peer, not a slow one.
    const UploadHttpClient::Reply reply =
        client.send("POST", peer.url("/upload"), {}, {QByteArray(3 * 1048576 + 17, 'z')}, 60000);
    QSslConfiguration::setDefaultConfiguration(original);
    QCOMPARE(reply.status, trusted ? 200 : 0);
    QCOMPARE(peer.requests().size(), trusted ? 1 : 0);
    QCOMPARE(reply.error.isEmpty(), trusted);
}

QTEST_GUILESS_MAIN(TstUploadHttpClient)
#include "tst_uploadhttpclient.moc"
