#include "uploadhttpclient.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

namespace {

// Curl's send buffer, filled by each call for more of the body: a file part
// is read from the file straight into it. Large enough that a chunk of
// several MiB takes few calls, small enough to stay in the processor's
// caches between the read from the file and the write to the socket.
const long kSendBufferBytes = 256 * 1024;
// How long one wait for the connection lasts at most; abort() ends it early.
const int kPollMs = 1000;

bool curlReady()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

bool isBreak(char c)
{
    return c == '\r' || c == '\n' || c == '\0';
}

bool isBreakOrColon(char c)
{
    return isBreak(c) || c == ':';
}

bool isDigits(const QByteArray &text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

// RFC 9112 field values: optional white space around them is no part of them.
QByteArray withoutWhiteSpace(const QByteArray &value)
{
    int from = 0;
    int to = value.size();
    while (from < to && (value.at(from) == ' ' || value.at(from) == '\t'))
        ++from;
    while (to > from && (value.at(to - 1) == ' ' || value.at(to - 1) == '\t' || value.at(to - 1) == '\r'
                         || value.at(to - 1) == '\n'))
        --to;
    return value.mid(from, to - from);
}

// A field value for the log: what is not printable ASCII as \xNN.
QString printable(const QByteArray &value)
{
    QString text;
    for (const char c : value.left(40)) {
        if (c >= 0x20 && c < 0x7f)
            text += QLatin1Char(c);
        else
            text += QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    }
    return text;
}

bool isControl(char c)
{
    return (uchar(c) < 0x20 && c != '\t') || c == 0x7f;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QString tooLong()
{
    return QStringLiteral("longer than %1 bytes").arg(UploadHttpClient::kMaxAnswerBytes);
}

// A chunked body read by RFC 9112 from its raw bytes. Curl finds the end of
// such a body itself, but reads a chunk size as its leading hex digits and
// passes over whatever follows them on the line ("5\0zz" is 5); here each
// size line is a size, optional blanks and extensions, then its line end,
// and chunk data ends with its line end. A line end is CRLF or a lone LF,
// never a lone CR.
class ChunkedBody
{
public:
    // Appends the chunk data among the n bytes to *out; false once the body
    // breaks the rules or its data would pass the cap, with the reason in
    // error. Bytes after the body's end are left alone, as curl leaves them.
    bool read(const char *bytes, qint64 n, QByteArray *out)
    {
        for (qint64 at = 0; at < n && state != Done;) {
            const char c = bytes[at];
            if (state == Data) {
                const qint64 take = qMin(left, n - at);
                out->append(bytes + at, int(take));
                at += take;
                left -= take;
                if (left == 0)
                    state = DataEnd;
                continue;
            }
            ++at;
            if (!step(c, out))
                return false;
        }
        return true;
    }

    bool done() const { return state == Done; }
    void reset() { *this = ChunkedBody(); }

    QString error;

private:
    enum State {
        SizeStart,     // a size line's first hex digit
        Size,          // more hex digits, or what ends them
        AfterSize,     // blanks after the size: an extension or the line end
        Extension,     // ";" and the rest of the line
        SizeLineFeed,  // the LF of the size line's CRLF
        Data,
        DataEnd,       // the line end after the data
        DataLineFeed,
        TrailerStart,  // a trailer field, or the line end that ends the body
        Trailer,
        TrailerLineFeed,
        FinalLineFeed,
        Done,
    };

    bool fail(const QString &why)
    {
        error = why;
        return false;
    }

    // A size line is complete: the chunk's data follows, or the trailers.
    bool sizeLineEnded(const QByteArray *out)
    {
        if (size == 0) {
            state = TrailerStart;
            return true;
        }
        if (size > UploadHttpClient::kMaxAnswerBytes - out->size())
            return fail(tooLong());
        left = size;
        state = Data;
        return true;
    }

    bool step(char c, QByteArray *out)
    {
        switch (state) {
        case SizeStart:
        case Size: {
            const int digit = hexValue(c);
            if (digit >= 0) {
                // Beyond the cap long before it could overflow.
                size = size * 16 + digit;
                if (size > UploadHttpClient::kMaxAnswerBytes)
                    return fail(tooLong());
                state = Size;
                return true;
            }
            if (state == SizeStart)
                return fail(QStringLiteral("chunk size ") + printable(QByteArray(1, c)));
            state = AfterSize;
            return step(c, out);
        }
        case AfterSize:
            if (c == ' ' || c == '\t')
                return true;
            if (c == ';') {
                state = Extension;
                return true;
            }
            if (c == '\r') {
                state = SizeLineFeed;
                return true;
            }
            if (c == '\n')
                return sizeLineEnded(out);
            return fail(QStringLiteral("chunk size followed by ") + printable(QByteArray(1, c)));
        case Extension:
            if (c == '\r') {
                state = SizeLineFeed;
                return true;
            }
            if (c == '\n')
                return sizeLineEnded(out);
            if (isControl(c))
                return fail(QStringLiteral("chunk extension holding ") + printable(QByteArray(1, c)));
            return true;
        case SizeLineFeed:
            if (c != '\n')
                return fail(QStringLiteral("chunk size line ended by a bare CR"));
            return sizeLineEnded(out);
        case DataEnd:
            if (c == '\r') {
                state = DataLineFeed;
                return true;
            }
            if (c != '\n')
                return fail(QStringLiteral("chunk data longer than its size"));
            size = 0;
            state = SizeStart;
            return true;
        case DataLineFeed:
            if (c != '\n')
                return fail(QStringLiteral("chunk data longer than its size"));
            size = 0;
            state = SizeStart;
            return true;
        case TrailerStart:
            if (c == '\r') {
                state = FinalLineFeed;
                return true;
            }
            if (c == '\n') {
                state = Done;
                return true;
            }
            trailerHasName = false;
            trailerLength = 0;
            state = Trailer;
            return step(c, out);
        case Trailer:
            if (c == '\r' || c == '\n') {
                if (!trailerHasName)
                    return fail(QStringLiteral("trailer line without a field name"));
                state = c == '\r' ? TrailerLineFeed : TrailerStart;
                return true;
            }
            if (isControl(c))
                return fail(QStringLiteral("trailer holding ") + printable(QByteArray(1, c)));
            if (c == ':' && !trailerHasName) {
                if (trailerLength == 0)
                    return fail(QStringLiteral("trailer line without a field name"));
                trailerHasName = true;
            }
            ++trailerLength;
            return true;
        case TrailerLineFeed:
        case FinalLineFeed:
            if (c != '\n')
                return fail(QStringLiteral("trailer line ended by a bare CR"));
            state = state == FinalLineFeed ? Done : TrailerStart;
            return true;
        case Data:
        case Done:
            break;
        }
        return true;
    }

    State state = SizeStart;
    qint64 size = 0;
    qint64 left = 0;
    bool trailerHasName = false;
    int trailerLength = 0;
};

// One request as curl asks for its body and hands over its answer.
struct Transfer
{
    CURL *easy = nullptr;
    const UploadHttpClient::Body *body = nullptr;
    QFile *file = nullptr;
    const QAtomicInteger<bool> *aborted = nullptr;
    qint64 position = 0; // bytes of the body handed to curl
    bool fileFailed = false;
    QByteArray answer;

    // The heads of the answer as curl reads them. Curl reads the framing
    // itself, but takes a length such as "+5" or "3x", takes one beyond 64
    // bits for none (and reads to the close), keeps the last of two
    // lengths that differ, decodes codings after "chunked", ends a head at any
    // line that starts with CR, and takes a connection closed inside a head
    // for the end of an answer: such an answer is refused here.
    bool atStatusLine = true; // the next line of a head is its status line
    bool headEnded = false;   // the final (not interim) head has ended
    int headStatus = 0;
    QList<QByteArray> lengths;
    QList<QByteArray> codings;
    bool headRequest = false; // its answers have no body
    bool chunked = false;     // the body is read by `chunks`
    ChunkedBody chunks;
    QString framingError;

    // For the request sent once more on a new connection.
    void restart()
    {
        position = 0;
        answer.clear();
        atStatusLine = true;
        headEnded = false;
        headStatus = 0;
        lengths.clear();
        codings.clear();
        chunked = false;
        chunks.reset();
        framingError.clear();
    }
};

size_t readBody(char *buffer, size_t size, size_t count, void *data)
{
    auto *t = static_cast<Transfer *>(data);
    const UploadHttpClient::Body &body = *t->body;
    char *out = buffer;
    qint64 room = qint64(size * count);
    while (room > 0) {
        qint64 at = t->position;
        qint64 n = 0;
        if (at < body.bytes.size()) {
            n = qMin(room, body.bytes.size() - at);
            std::memcpy(out, body.bytes.constData() + at, size_t(n));
        } else if ((at -= body.bytes.size()) < body.fileLength) {
            n = qMin(room, body.fileLength - at);
            if (t->file->read(out, n) != n) {
                // Cut off before its end: the server never takes the request.
                t->fileFailed = true;
                return CURL_READFUNC_ABORT;
            }
        } else if ((at -= body.fileLength) < body.tail.size()) {
            n = qMin(room, body.tail.size() - at);
            std::memcpy(out, body.tail.constData() + at, size_t(n));
        } else {
            break;
        }
        out += n;
        room -= n;
        t->position += n;
    }
    return size_t(out - buffer);
}

// Curl rewinds the body when it sends the request again on a new connection
// (a kept-alive one the server had closed meanwhile).
int seekBody(void *data, curl_off_t offset, int origin)
{
    auto *t = static_cast<Transfer *>(data);
    const UploadHttpClient::Body &body = *t->body;
    if (origin != SEEK_SET || offset < 0 || offset > body.size())
        return CURL_SEEKFUNC_FAIL;
    const qint64 inFile = qBound<qint64>(0, offset - body.bytes.size(), body.fileLength);
    if (body.fileLength > 0 && !t->file->seek(body.fileOffset + inFile))
        return CURL_SEEKFUNC_FAIL;
    t->position = offset;
    return CURL_SEEKFUNC_OK;
}

// The body as curl receives it (a chunked one undecoded); returning less
// than its size ends the request.
size_t writeAnswer(char *data, size_t size, size_t count, void *transfer)
{
    auto *t = static_cast<Transfer *>(transfer);
    const size_t n = size * count;
    if (t->chunked) {
        if (!t->chunks.read(data, qint64(n), &t->answer)) {
            t->framingError = t->chunks.error;
            return 0;
        }
        return n;
    }
    if (qint64(n) > UploadHttpClient::kMaxAnswerBytes - t->answer.size()) {
        t->framingError = tooLong();
        return 0;
    }
    t->answer.append(data, int(n));
    return n;
}

// Each line of each head curl reads (interim 1xx heads included); returning
// less than the line's size ends the request.
size_t readHeaderLine(char *data, size_t size, size_t count, void *transfer)
{
    auto *t = static_cast<Transfer *>(transfer);
    const size_t n = size * count;
    const QByteArray line(data, int(n));
    if (t->headEnded)
        return n; // nothing of the final head comes after its end
    if (t->atStatusLine) {
        // Only the first line of a head is a status line: a later line
        // that starts with "HTTP/" is a field. Its status is the one curl
        // read from it (three digits after the version, whatever sticks to
        // them: "100x" is an interim 100), so that this reading of the heads
        // follows curl's: which head is the final one, and whose framing
        // counts. Curl refuses a status line without such a code.
        t->atStatusLine = false;
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        t->headStatus = int(status);
        t->lengths.clear();
        t->codings.clear();
        return n;
    }
    if (line.startsWith('\r') || line.startsWith('\n')) {
        // Curl ends the head at any line that starts with CR; only CRLF (or
        // a lone LF) is a line end, and a bare CR leaves the head's end
        // unknown.
        if (line != "\r\n" && line != "\n") {
            t->framingError = QStringLiteral("head ended by a bare CR");
            return 0;
        }
        if (t->headStatus >= 100 && t->headStatus < 200) {
            t->atStatusLine = true; // an interim answer: the real one follows
            return n;
        }
        if (!t->codings.isEmpty()) {
            // Chunked is the only coding an answer here can be read by; with
            // it, a length (if any) means nothing.
            if (t->codings != QList<QByteArray>{"chunked"})
                t->framingError = QStringLiteral("transfer coding ") + printable(t->codings.join(", "));
            // Answers to HEAD, 204 and 304 have no body, whatever their head says.
            t->chunked = !t->headRequest && t->headStatus != 204 && t->headStatus != 304;
        } else {
            for (const QByteArray &length : qAsConst(t->lengths)) {
                if (!isDigits(length) || length != t->lengths.first()) {
                    t->framingError = QStringLiteral("Content-Length ") + printable(t->lengths.join(" / "));
                    break;
                }
            }
            // Refused before a byte of the body is read; so is a length
            // beyond 64 bits, which curl takes for no length at all.
            bool inRange = true;
            if (t->framingError.isEmpty() && !t->lengths.isEmpty()
                && (t->lengths.first().toLongLong(&inRange) > UploadHttpClient::kMaxAnswerBytes || !inRange))
                t->framingError = tooLong();
        }
        t->headEnded = t->framingError.isEmpty();
        return t->headEnded ? n : 0;
    }
    const int colon = line.indexOf(':');
    if (colon <= 0)
        return n; // a line curl itself judges
    const QByteArray name = line.left(colon).toLower();
    const QByteArray value = withoutWhiteSpace(line.mid(colon + 1));
    if (name == "content-length") {
        t->lengths << value;
    } else if (name == "transfer-encoding") {
        for (const QByteArray &coding : value.split(','))
            t->codings << withoutWhiteSpace(coding).toLower();
    }
    return n;
}

int checkAbort(void *transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer *>(transfer)->aborted->loadAcquire() ? 1 : 0;
}

// The proxy a Qt socket to this address would use: the application's
// setting (none unless it sets one), never the environment's proxy
// variables. Like a socket, an HTTP proxy carries the connection as a tunnel.
void applyProxy(CURL *easy, const QUrl &url, bool tls)
{
    const QNetworkProxyQuery query(url.host(), url.port(tls ? 443 : 80), QString(), QNetworkProxyQuery::TcpSocket);
    for (const QNetworkProxy &proxy : QNetworkProxyFactory::proxyForQuery(query)) {
        if (!(proxy.capabilities() & QNetworkProxy::TunnelingCapability))
            continue;
        if (proxy.type() != QNetworkProxy::HttpProxy && proxy.type() != QNetworkProxy::Socks5Proxy)
            break;
        QUrl address;
        address.setScheme(proxy.type() == QNetworkProxy::HttpProxy ? QStringLiteral("http")
                                                                    : QStringLiteral("socks5h"));
        address.setHost(proxy.hostName());
        address.setPort(proxy.port());
        curl_easy_setopt(easy, CURLOPT_PROXY, address.toEncoded().constData());
        curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (!proxy.user().isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user().toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password().toUtf8().constData());
        }
        return;
    }
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
}

struct SlistFree
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

} // namespace

struct UploadHttpClient::Handles
{
    CURL *easy = nullptr;
    CURLM *multi = nullptr; // the kept-alive connection lives in its cache

    ~Handles()
    {
        if (multi)
            curl_multi_cleanup(multi);
        if (easy)
            curl_easy_cleanup(easy);
    }
};

UploadHttpClient::UploadHttpClient()
    : handles(std::make_unique<Handles>())
{
}

UploadHttpClient::~UploadHttpClient() = default;

void UploadHttpClient::abort()
{
    QMutexLocker locker(&wakeMutex);
    aborted.storeRelease(true);
    if (handles->multi)
        curl_multi_wakeup(handles->multi);
}

void UploadHttpClient::disconnect()
{
    QMutexLocker locker(&wakeMutex);
    if (handles->multi)
        curl_multi_cleanup(handles->multi);
    handles->multi = nullptr;
}

UploadHttpClient::Reply UploadHttpClient::send(const QByteArray &verb, const QUrl &url,
                                               const QList<QPair<QByteArray, QByteArray>> &headers,
                                               const Body &body, int timeoutMs)
{
    Reply reply;
    if (aborted.loadAcquire()) {
        reply.aborted = true;
        reply.error = QStringLiteral("aborted");
        return reply;
    }
    std::unique_ptr<curl_slist, SlistFree> headerList;
    bool ownAccept = false;
    bool ownExpect = false;
    bool ownType = false;
    for (const auto &header : headers) {
        // A line break in a header (a token or a name from outside) would
        // start headers of its own.
        if (header.first.isEmpty() || std::any_of(header.first.cbegin(), header.first.cend(), isBreakOrColon)
            || std::any_of(header.second.cbegin(), header.second.cend(), isBreak)) {
            reply.error = QStringLiteral("header %1 holds a line break").arg(QString::fromLatin1(header.first.left(40)));
            return reply;
        }
        const QByteArray name = header.first.toLower();
        ownAccept = ownAccept || name == "accept";
        ownExpect = ownExpect || name == "expect";
        ownType = ownType || name == "content-type";
        // Curl drops a header written "Name:" and sends "Name;" as an empty one.
        const QByteArray line = withoutWhiteSpace(header.second).isEmpty() ? header.first + ';'
                                                                            : header.first + ": " + header.second;
        headerList.reset(curl_slist_append(headerList.release(), line.constData()));
    }
    // Only what the caller asks for: none of curl's defaults for these.
    for (const auto &[own, removal] : {std::pair<bool, const char *>{ownAccept, "Accept:"},
                                       {ownExpect, "Expect:"},
                                       {ownType, "Content-Type:"}}) {
        if (!own)
            headerList.reset(curl_slist_append(headerList.release(), removal));
    }
    const bool tls = url.scheme() == QLatin1String("https");
    if (!url.isValid() || url.host().isEmpty() || (!tls && url.scheme() != QLatin1String("http"))) {
        reply.error = QStringLiteral("not an HTTP address: ") + url.toString(QUrl::RemoveUserInfo);
        return reply;
    }
    QFile file(body.filePath);
    if (body.fileLength > 0
        && (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !file.seek(body.fileOffset))) {
        reply.fileFailed = true;
        reply.error = QStringLiteral("cannot read ") + body.filePath;
        return reply;
    }
    if (!curlReady() || !headerList) {
        reply.error = QStringLiteral("libcurl cannot be set up");
        return reply;
    }
    if (!handles->easy)
        handles->easy = curl_easy_init();
    {
        QMutexLocker locker(&wakeMutex);
        if (!handles->multi) {
            handles->multi = curl_multi_init();
            // One connection kept per client, as the worker has one server.
            if (handles->multi)
                curl_multi_setopt(handles->multi, CURLMOPT_MAXCONNECTS, 1L);
        }
    }
    CURL *easy = handles->easy;
    CURLM *multi = handles->multi;
    if (!easy || !multi) {
        reply.error = QStringLiteral("libcurl cannot be set up");
        return reply;
    }

    Transfer transfer;
    transfer.easy = easy;
    transfer.body = &body;
    transfer.file = &file;
    transfer.aborted = &aborted;
    transfer.headRequest = verb == "HEAD";
    char curlError[CURL_ERROR_SIZE] = {};
    // Every option is set again for each request; the connection stays.
    curl_easy_reset(easy);
    const QByteArray address = url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(qMax(1, timeoutMs)));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeAnswer);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, readHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    // A chunked body comes to writeAnswer as it stands, to be read by the
    // rules; curl still finds its end.
    curl_easy_setopt(easy, CURLOPT_HTTP_TRANSFER_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, checkAbort);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    applyProxy(easy, url, tls);
    QByteArray authorities;
    if (tls) {
        // The system's authorities (curl's certificate directory) and any the
        // application added to Qt's default configuration.
        for (const QSslCertificate &certificate : QSslConfiguration::defaultConfiguration().caCertificates())
            authorities += certificate.toPem();
        if (!authorities.isEmpty()) {
            curl_blob blob{authorities.data(), size_t(authorities.size()), CURL_BLOB_NOCOPY};
            curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        }
    }
    const qint64 bodySize = body.size();
    if (bodySize > 0 || verb == "POST" || verb == "PUT") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bodySize));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, seekBody);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kSendBufferBytes);
        if (verb != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.constData());
    } else if (verb == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        if (verb != "GET")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.constData());
    }

    CURLcode result = CURLE_OK;
    bool done = false;
    for (int attempt = 0;; ++attempt) {
        result = CURLE_OK;
        done = false;
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            reply.error = QStringLiteral("libcurl cannot start the request");
            return reply;
        }
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK)
                break;
            int queued = 0;
            while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    result = message->data.result;
                    done = true;
                }
            }
            // The progress callback ends the request on curl's next look at it;
            // one that stopped is ended here (it is cut off, so curl closes it).
            if (done || running == 0 || aborted.loadAcquire())
                break;
            if (curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK)
                break;
        }
        long newConnections = 0;
        curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &newConnections);
        curl_multi_remove_handle(multi, easy);
        // A kept-alive connection that the server closed just as this request
        // went out. Curl sends the request again on a new connection when it
        // sees the loss while reading the answer, but not when it sees it
        // while the body is still going out (a broken pipe, a reset): then the
        // server cannot have taken the request, and it is sent again here,
        // once, on a new connection.
        const bool lostBeforeAnswer = done && attempt == 0 && newConnections == 0 && result == CURLE_SEND_ERROR
            && transfer.headStatus == 0 && transfer.answer.isEmpty() && !transfer.fileFailed
            && !aborted.loadAcquire();
        if (!lostBeforeAnswer)
            break;
        qInfo().noquote() << "upload request: the kept-alive connection was lost before an answer ("
                             + QString::fromUtf8(curlError[0] ? curlError : curl_easy_strerror(result))
                             + "); sending it again on a new connection";
        transfer.restart();
        curlError[0] = '\0';
        if (body.fileLength > 0 && !file.seek(body.fileOffset)) {
            reply.fileFailed = true;
            reply.error = QStringLiteral("cannot read ") + body.filePath;
            disconnect();
            return reply;
        }
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    }

    if (transfer.fileFailed) {
        reply.fileFailed = true;
        reply.error = QStringLiteral("%1 ended before %2 bytes from offset %3")
                          .arg(body.filePath)
                          .arg(body.fileLength)
                          .arg(body.fileOffset);
        return reply;
    }
    if (aborted.loadAcquire() && (!done || result != CURLE_OK)) {
        reply.aborted = true;
        reply.error = QStringLiteral("aborted");
        return reply;
    }
    if (done && result == CURLE_OK && !transfer.headEnded) {
        // Curl takes a connection closed inside a head for the end of an
        // answer without a body: the head never ended, so there is no answer.
        reply.error = QStringLiteral("unreadable answer: the connection closed inside the head");
    } else if (done && result == CURLE_OK && transfer.chunked && !transfer.chunks.done()) {
        reply.error = QStringLiteral("unreadable answer: the chunked body ended early");
    } else if (done && result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 100 && status <= 599) {
            reply.status = int(status);
            reply.body = transfer.answer;
            return reply;
        }
        reply.error = QStringLiteral("unreadable answer: status %1").arg(status);
    } else if (!transfer.framingError.isEmpty()) {
        reply.error = QStringLiteral("unreadable answer: ") + transfer.framingError;
    } else if (done && result == CURLE_OPERATION_TIMEDOUT) {
        reply.timedOut = true;
        reply.error = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
    } else if (done) {
        reply.error = QString::fromUtf8(curlError[0] ? curlError : curl_easy_strerror(result));
    } else {
        reply.error = QStringLiteral("libcurl failed to run the request");
    }
    // The connection may be out of step after a failure: not used again.
    disconnect();
    return reply;
}
