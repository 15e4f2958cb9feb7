#pragma once

#include <QAtomicInteger>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

class QEventLoop;
class QTcpSocket;

// The upload worker's HTTP/1.1 client: one blocking request at a time on one
// kept-alive connection (plain, or TLS with Qt's default peer verification),
// on the thread that calls send().
//
// Why not QNetworkAccessManager: it hands a request body from the caller's
// thread to its own HTTP thread 16 KiB per round trip between the threads,
// which held a worker to about a seventh of what curl sends over the same
// loopback connection. Here the body goes straight to the socket, and a file
// part of it is read in small slices as it is sent, so that the bytes pass
// through the caches once instead of through a chunk-sized buffer.
//
// What goes on the wire: the request line, "Host", the caller's headers in
// their order, "Content-Length" (for every request with a body, and for POST
// and PUT), "Connection: keep-alive", then the body. A header holding a line
// break is refused before anything is sent. The answer is read by its
// Content-Length, chunked, or to the end of the connection; interim 1xx
// answers are skipped; a length that is no number or two lengths that differ
// make it unreadable, and bytes after its end leave the connection unused. A
// request on a kept-alive connection that the server closed before any byte
// of the answer came is sent once more on a new connection, as browsers do.
// Like the rest of the client's requests, it follows no redirect (a 3xx is
// the answer) and uses the application's proxy setting (none by default).
class UploadHttpClient
{
public:
    // A request body: `bytes`, then fileLength bytes of the file at filePath
    // from fileOffset (read while they are sent), then `tail`.
    struct Body
    {
        Body() = default;
        Body(const QByteArray &bytes) // NOLINT: a body of bytes only, as a plain value
            : bytes(bytes)
        {
        }

        QByteArray bytes;
        QString filePath;
        qint64 fileOffset = 0;
        qint64 fileLength = 0;
        QByteArray tail;

        qint64 size() const { return bytes.size() + fileLength + tail.size(); }
    };

    struct Reply
    {
        int status = 0;     // HTTP status; 0 when no complete answer came
        QByteArray body;
        bool timedOut = false;
        bool aborted = false;
        // The file part could not be read as long as announced: the request
        // was cut off before its end, so the server took nothing.
        bool fileFailed = false;
        QString error;      // why there is no answer, for the log
    };

    UploadHttpClient();
    ~UploadHttpClient();
    UploadHttpClient(const UploadHttpClient &) = delete;
    UploadHttpClient &operator=(const UploadHttpClient &) = delete;

    // Sends one request and waits for its whole answer, at most timeoutMs.
    Reply send(const QByteArray &verb, const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers,
               const Body &body, int timeoutMs);

    // Any thread: ends the request in flight at once and every later one
    // before it starts.
    void abort();

    // Closes the kept-alive connection; call on the thread that used send().
    void disconnect();

private:
    Reply attempt(const QByteArray &verb, const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers,
                  const Body &body, int timeoutMs, bool *retry);

    std::unique_ptr<QTcpSocket> socket;
    QString origin; // scheme, host and port of the connection
    QAtomicInteger<bool> aborted = false;
    QMutex loopMutex;
    QEventLoop *loop = nullptr;
    QByteArray slice; // the file part of a body passes through here
};
