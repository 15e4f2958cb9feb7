#pragma once

#include <QAtomicInteger>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

// The upload worker's HTTP client, on libcurl: one blocking request at a time
// on the thread that calls send(), over a connection kept from one request to
// the next (one curl easy handle and its own connection cache per client).
//
// Why not QNetworkAccessManager: it hands a request body from the caller's
// thread to its own HTTP thread 16 KiB per round trip between the threads,
// which held a worker to about a seventh of what curl sends over the same
// loopback connection. Here curl asks for the body as it sends it: the bytes
// come straight from the caller's buffers, and a file part is read from the
// file into curl's own send buffer, so the body is never copied whole.
//
// What goes on the wire: the request line, "Host", the caller's headers in
// their order (an empty value is sent empty), "Content-Length" (for every
// request with a body, and for POST and PUT), then the body; curl's own
// "Accept" and "Expect: 100-continue" are not sent. A header holding a line
// break is refused before anything is sent. Answers are read by curl, and
// each head's status as curl reads it; framing that RFC 9112 does not allow
// (a Content-Length that is not plain digits or is beyond 64 bits, two that
// differ, a transfer coding other than chunked, a head ended by a bare CR, a
// malformed chunk size line or chunk end) makes an answer unreadable rather
// than guessed at, and so does a head that never
// ended (the connection closed inside it) or a body longer than
// kMaxAnswerBytes: each is a failed request (status 0). No redirect is
// followed (a 3xx is the answer). The proxy is the application's, as Qt's
// sockets apply it (none by default; the environment's proxy variables are
// not used). TLS peers are checked by curl against the system's certificate
// authorities and any the application added to Qt's default TLS
// configuration.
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

    // What is kept of an answer's body at most; a longer one is no answer.
    // The upload service answers with small JSON objects; the longest, a
    // file's list of stored chunk numbers, stays below 2 MiB even for a file
    // of a million chunks.
    static constexpr int kMaxAnswerBytes = 16 * 1024 * 1024;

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
    struct Handles;

    std::unique_ptr<Handles> handles;
    QAtomicInteger<bool> aborted = false;
    // Guards the connection cache against disconnect() while abort() wakes it.
    QMutex wakeMutex;
};
