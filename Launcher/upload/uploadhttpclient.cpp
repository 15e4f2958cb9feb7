#include "uploadhttpclient.h"

#include <QEventLoop>
#include <QFile>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

const int kMaxHeadBytes = 65536;
// A body goes to the socket a slice at a time, and the next slice only when
// the socket has passed the last one on: an unbuffered socket hands each
// slice to the kernel at once and copies at most what the kernel cannot take.
// Small enough to stay in the processor's caches between the read from the
// file and the write to the socket.
const qint64 kWriteSlice = 262144;

// An answer read from the connection as it arrives.
class AnswerParser
{
public:
    enum State { Head, Sized, ChunkSize, ChunkData, ChunkEnd, Trailer, ToClose, Done, Bad };

    void feed(const QByteArray &data)
    {
        buffer += data;
        received += data.size();
        run();
    }

    // The server closed the connection.
    void end()
    {
        if (state == ToClose)
            state = Done;
        else if (state != Done)
            state = Bad;
    }

    // Bytes after the end of the answer: the connection is out of step.
    bool overrun() const { return state == Done && !buffer.isEmpty(); }

    State state = Head;
    int status = 0;
    bool closeAfter = false;
    qint64 received = 0;
    QByteArray body;

private:
    void run()
    {
        for (;;) {
            switch (state) {
            case Head:
                if (!readHead())
                    return;
                break;
            case Sized:
                if (!takeRemaining())
                    return;
                state = Done;
                break;
            case ChunkSize: {
                const int eol = buffer.indexOf("\r\n");
                if (eol < 0)
                    return;
                bool ok = false;
                remaining = buffer.left(eol).split(';').first().trimmed().toLongLong(&ok, 16);
                buffer.remove(0, eol + 2);
                if (!ok || remaining < 0) {
                    state = Bad;
                    return;
                }
                state = remaining == 0 ? Trailer : ChunkData;
                break;
            }
            case ChunkData:
                if (!takeRemaining())
                    return;
                state = ChunkEnd;
                break;
            case ChunkEnd:
                if (buffer.size() < 2)
                    return;
                if (!buffer.startsWith("\r\n")) {
                    state = Bad;
                    return;
                }
                buffer.remove(0, 2);
                state = ChunkSize;
                break;
            case Trailer: {
                const int eol = buffer.indexOf("\r\n");
                if (eol < 0)
                    return;
                buffer.remove(0, eol + 2);
                if (eol == 0)
                    state = Done;
                break;
            }
            case ToClose:
                body += buffer;
                buffer.clear();
                return;
            case Done:
            case Bad:
                return;
            }
        }
    }

    // Moves up to `remaining` bytes of the buffer into the body; true when
    // none remain.
    bool takeRemaining()
    {
        const qint64 take = qMin<qint64>(remaining, buffer.size());
        body += buffer.left(int(take));
        buffer.remove(0, int(take));
        remaining -= take;
        return remaining == 0;
    }

    bool readHead()
    {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > kMaxHeadBytes)
                state = Bad;
            return false;
        }
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        bool ok = false;
        status = statusLine.value(1).toInt(&ok);
        if (statusLine.size() < 2 || !statusLine.first().startsWith("HTTP/1.") || !ok || status < 100
            || status > 599) {
            state = Bad;
            return false;
        }
        if (status >= 100 && status < 200)
            return true; // an interim answer: the real one follows
        const bool http10 = statusLine.first() == "HTTP/1.0";
        bool keepAlive = false;
        qint64 length = -1;
        bool chunked = false;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray &line = lines.at(i);
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed().toLower();
            if (name == "content-length") {
                // A length that is no number, or two that differ, leave the
                // end of the body unknown: the answer cannot be trusted.
                const qint64 given = value.toLongLong(&ok);
                if (!ok || given < 0 || (length >= 0 && given != length)) {
                    state = Bad;
                    return false;
                }
                length = given;
            } else if (name == "transfer-encoding")
                chunked = value.contains("chunked");
            else if (name == "connection") {
                closeAfter = value.contains("close");
                keepAlive = value.contains("keep-alive");
            }
        }
        // Chunked framing decides the end even when a length is given too.
        if (http10 && !keepAlive)
            closeAfter = true;
        if (status == 204 || status == 304) {
            state = Done;
        } else if (chunked) {
            state = ChunkSize;
        } else if (length >= 0) {
            remaining = length;
            state = Sized;
        } else {
            state = ToClose;
            closeAfter = true;
        }
        return true;
    }

    QByteArray buffer;
    qint64 remaining = 0;
};

bool isBreak(char c)
{
    return c == '\r' || c == '\n' || c == '\0';
}

bool isBreakOrColon(char c)
{
    return isBreak(c) || c == ':';
}

QString originOf(const QUrl &url)
{
    const bool tls = url.scheme() == QLatin1String("https");
    return url.scheme() + QLatin1String("://") + url.host() + QLatin1Char(':')
        + QString::number(url.port(tls ? 443 : 80));
}

} // namespace

UploadHttpClient::UploadHttpClient() = default;

UploadHttpClient::~UploadHttpClient() = default;

void UploadHttpClient::abort()
{
    QMutexLocker locker(&loopMutex);
    aborted.storeRelease(true);
    if (loop)
        QMetaObject::invokeMethod(loop, "quit", Qt::QueuedConnection);
}

void UploadHttpClient::disconnect()
{
    if (socket)
        socket->abort();
    socket.reset();
    origin.clear();
}

UploadHttpClient::Reply UploadHttpClient::send(const QByteArray &verb, const QUrl &url,
                                               const QList<QPair<QByteArray, QByteArray>> &headers,
                                               const Body &body, int timeoutMs)
{
    bool retry = false;
    Reply reply = attempt(verb, url, headers, body, timeoutMs, &retry);
    if (retry)
        reply = attempt(verb, url, headers, body, timeoutMs, &retry);
    return reply;
}

UploadHttpClient::Reply UploadHttpClient::attempt(const QByteArray &verb, const QUrl &url,
                                                  const QList<QPair<QByteArray, QByteArray>> &headers,
                                                  const Body &body, int timeoutMs, bool *retry)
{
    *retry = false;
    Reply reply;
    if (aborted.loadAcquire()) {
        reply.aborted = true;
        reply.error = QStringLiteral("aborted");
        return reply;
    }
    for (const auto &header : headers) {
        // A line break in a header (a token or a name from outside) would
        // start headers of its own.
        if (header.first.isEmpty() || std::any_of(header.first.cbegin(), header.first.cend(), isBreakOrColon)
            || std::any_of(header.second.cbegin(), header.second.cend(), isBreak)) {
            reply.error = QStringLiteral("header %1 holds a line break").arg(QString::fromLatin1(header.first.left(40)));
            return reply;
        }
    }
    const bool tls = url.scheme() == QLatin1String("https");
    if (!url.isValid() || url.host().isEmpty() || (!tls && url.scheme() != QLatin1String("http"))) {
        reply.error = QStringLiteral("not an HTTP address: ") + url.toString(QUrl::RemoveUserInfo);
        return reply;
    }
    bool reused = socket && origin == originOf(url) && socket->state() == QAbstractSocket::ConnectedState;
    if (reused) {
        // Whatever came on the idle connection is read now: its end (then it
        // is not used again), or stray bytes (then it is out of step). The
        // read also lets an unbuffered socket report incoming data again.
        const QByteArray stray = socket->readAll();
        reused = stray.isEmpty() && socket->state() == QAbstractSocket::ConnectedState;
    }
    if (!reused) {
        disconnect();
        if (tls)
            socket = std::make_unique<QSslSocket>();
        else
            socket = std::make_unique<QTcpSocket>();
        origin = originOf(url);
    }

    QByteArray head = verb + ' ' + url.path(QUrl::FullyEncoded).toLatin1();
    if (url.path().isEmpty())
        head += '/';
    if (url.hasQuery())
        head += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    head += " HTTP/1.1\r\nHost: ";
    const QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    head += host.contains(':') ? '[' + host + ']' : host;
    if (url.port() != -1)
        head += ':' + QByteArray::number(url.port());
    head += "\r\n";
    for (const auto &header : headers)
        head += header.first + ": " + header.second + "\r\n";
    const qint64 bodySize = body.size();
    if (bodySize > 0 || verb == "POST" || verb == "PUT")
        head += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";

    QEventLoop wait;
    QTimer timer;
    timer.setSingleShot(true);
    AnswerParser answer;
    bool closed = false;
    QString failure;
    QObject context; // every connection below ends with this request
    // The request can end before the loop runs (a write fails at once on a
    // kept-alive connection): a quit before exec() would be lost.
    bool over = false;
    const auto end = [&over, &wait] {
        over = true;
        wait.quit();
    };
    QTcpSocket *s = socket.get();
    QFile file(body.filePath);
    if (body.fileLength > 0
        && (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !file.seek(body.fileOffset))) {
        reply.fileFailed = true;
        reply.error = QStringLiteral("cannot read ") + body.filePath;
        return reply;
    }
    // The pieces of the request in order; the file's piece has no bytes of
    // its own and is read slice by slice.
    const QByteArray *pieces[] = {&head, &body.bytes, nullptr, &body.tail};
    const qint64 lengths[] = {head.size(), body.bytes.size(), body.fileLength, body.tail.size()};
    int piece = 0;
    qint64 inPiece = 0;
    bool writing = false;
    bool fileFailed = false;
    const auto writeMore = [&] {
        if (writing)
            return;
        writing = true;
        while (piece < 4 && s->bytesToWrite() == 0 && !fileFailed) {
            if (inPiece == lengths[piece]) {
                ++piece;
                inPiece = 0;
                continue;
            }
            const qint64 want = qMin(kWriteSlice, lengths[piece] - inPiece);
            const char *from = nullptr;
            if (pieces[piece]) {
                from = pieces[piece]->constData() + inPiece;
            } else {
                slice.resize(int(want));
                if (file.read(slice.data(), want) != want) {
                    fileFailed = true;
                    end();
                    break;
                }
                from = slice.constData();
            }
            // Unbuffered, a write takes all: what the kernel refuses is kept.
            if (s->write(from, want) != want) {
                failure = s->errorString();
                end();
                break;
            }
            inPiece += want;
        }
        writing = false;
    };
    const auto sendRequest = [s, &writeMore] {
        // The request head and the end of a body are small segments: sent
        // at once, not after the server's delayed acknowledgement.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        writeMore();
    };
    QObject::connect(s, &QTcpSocket::bytesWritten, &context, writeMore);
    QObject::connect(s, &QTcpSocket::readyRead, &context, [&] {
        answer.feed(s->readAll());
        // An unbuffered socket learns of the end of the connection only here,
        // when a read finds it, and says so by its state alone.
        if (s->state() != QAbstractSocket::ConnectedState && s->error() == QAbstractSocket::RemoteHostClosedError)
            closed = true;
        if (answer.state == AnswerParser::Done || answer.state == AnswerParser::Bad || closed)
            end();
    });
    QObject::connect(s, &QTcpSocket::disconnected, &context, [&] {
        answer.feed(s->readAll());
        closed = true;
        end();
    });
    QObject::connect(s, &QAbstractSocket::errorOccurred, &context, [&](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            closed = true;
        else
            failure = s->errorString();
        end();
    });
    QObject::connect(&timer, &QTimer::timeout, &wait, end);
    if (!reused) {
        if (tls) {
            auto *ssl = static_cast<QSslSocket *>(s);
            QObject::connect(ssl, &QSslSocket::encrypted, &context, sendRequest);
            ssl->connectToHostEncrypted(url.host(), quint16(url.port(443)));
        } else {
            QObject::connect(s, &QTcpSocket::connected, &context, sendRequest);
            // Unbuffered: the kernel takes a slice straight from the caller's
            // buffer; only what it cannot take at once is copied.
            s->connectToHost(url.host(), quint16(url.port(80)), QIODevice::ReadWrite | QIODevice::Unbuffered);
        }
    } else {
        sendRequest();
    }
    timer.start(timeoutMs);
    {
        QMutexLocker locker(&loopMutex);
        loop = &wait;
    }
    if (!over && !aborted.loadAcquire())
        wait.exec();
    {
        QMutexLocker locker(&loopMutex);
        loop = nullptr;
    }
    QObject::disconnect(s, nullptr, &context, nullptr);
    if (closed)
        answer.end();
    if (fileFailed) {
        // Cut off before its end: the server never takes the request.
        disconnect();
        reply.fileFailed = true;
        reply.error = QStringLiteral("%1 ended before %2 bytes from offset %3")
                          .arg(body.filePath)
                          .arg(body.fileLength)
                          .arg(body.fileOffset);
        return reply;
    }

    if (answer.state == AnswerParser::Done) {
        reply.status = answer.status;
        reply.body = answer.body;
        // A body the server did not wait for leaves the connection unusable.
        if (answer.closeAfter || closed || piece < 4 || s->bytesToWrite() > 0 || answer.overrun())
            disconnect();
        return reply;
    }
    if (aborted.loadAcquire()) {
        reply.aborted = true;
        reply.error = QStringLiteral("aborted");
    } else if (timer.isActive() || closed || !failure.isEmpty() || answer.state == AnswerParser::Bad) {
        reply.error = !failure.isEmpty() ? failure
            : answer.state == AnswerParser::Bad ? QStringLiteral("unreadable answer")
                                                : QStringLiteral("connection closed before the whole answer");
        // A kept-alive connection the server had closed meanwhile (it ends,
        // or a write to it fails, before any answer): once more.
        *retry = reused && (closed || !failure.isEmpty()) && answer.received == 0;
    } else {
        reply.timedOut = true;
        reply.error = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
    }
    disconnect();
    return reply;
}
