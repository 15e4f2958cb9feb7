/*
 * Runs the Python fake server as a child process and steers it over HTTP. start() learns the port
 * from the server's first output line, and a non-zero m_port is what lets control() send anything.
 * The fault, state and record methods all go through control(), which waits in a nested event
 * loop, so timers and slots of the calling thread run meanwhile. m_error keeps the latest failure
 * until the next start(). Once a wait was cut short by the application quitting, m_loopsRefused
 * stays set and later control calls fail at once.
 */
#include "fakeserverprocess.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QTimer>

#ifndef QUELME_FAKESERVER
#error "QUELME_FAKESERVER must name tests/fakeserver/fakeserver.py"
#endif

namespace {
// Generous: under a fully loaded machine the interpreter and a large fixture
// can take a long time to come up; the bound only matters when it fails.
constexpr int kStartTimeoutMs = 60000;
constexpr int kControlTimeoutMs = 30000;
// Together with the kill time below, stop() can block for up to 7 seconds.
constexpr int kStopTimeoutMs = 5000;
constexpr int kKillTimeoutMs = 2000;
// Between two looks at the request record.
constexpr int kPollMs = 50;
}

// Starts nothing yet. An empty fixture path selects the demo fixture; an empty files directory
// leaves out the --files argument.
FakeServerProcess::FakeServerProcess(const QString &fixturePath, const QString &filesDir)
    : m_fixturePath(fixturePath.isEmpty() ? demoFixturePath() : fixturePath)
    , m_filesDir(filesDir)
{
}

FakeServerProcess::~FakeServerProcess()
{
    // Replies belong to the manager; drop them before the server goes.
    m_manager.reset();
    stop();
}

QString FakeServerProcess::scriptPath()
{
    return QStringLiteral(QUELME_FAKESERVER);
}

// The fixtures are looked up beside the script, whose path is fixed at compile time.
QString FakeServerProcess::demoFixturePath()
{
    return QFileInfo(scriptPath()).dir().filePath(QStringLiteral("demo-fixture.json"));
}

QString FakeServerProcess::libraryFixturePath()
{
    return QFileInfo(scriptPath()).dir().filePath(QStringLiteral("library-fixture.json"));
}

QString FakeServerProcess::bigFolderFixturePath()
{
    return QFileInfo(scriptPath()).dir().filePath(QStringLiteral("bigfolder-fixture.json"));
}

bool FakeServerProcess::start()
{
    if (isRunning()) {
        m_error = QStringLiteral("fake server already running");
        return false;
    }
    // Zero until the new port is known, so control() refuses calls in between.
    m_port = 0;
    m_error.clear();

    // Port 0 lets the system choose a free port, so several suites can run side by side; the
    // server then reports its choice.
    QStringList args{scriptPath(),
                     QStringLiteral("--fixture"), m_fixturePath,
                     QStringLiteral("--port"), QStringLiteral("0"),
                     // A crashed test closes our end of stdin: the server then ends too.
                     QStringLiteral("--exit-on-stdin-eof")};
    if (!m_filesDir.isEmpty())
        args << QStringLiteral("--files") << m_filesDir;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    // Output to a pipe is otherwise buffered, and the port line could stay in the server while
    // start() waits for it.
    env.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    m_process.setProcessEnvironment(env);
    // Tracebacks of the server show up in the test's output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setProgram(QStringLiteral("python3"));
    m_process.setArguments(args);

    // One deadline covers both the launch and the wait for the port line.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    m_process.start();
    if (!m_process.waitForStarted(int(deadline.remainingTime()))) {
        m_error = QStringLiteral("cannot start python3: ") + m_process.errorString();
        return false;
    }

    QByteArray line;
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
            break;
        }
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    // Checked again after the loop, because a server that ended may still have left a full line.
    if (m_process.canReadLine())
        line = m_process.readLine().trimmed();

    bool ok = false;
    // "PORT 40123" gives 40123. A number above 65535 does not fit and clears ok, so it is reported
    // as an unexpected line.
    const quint16 port = line.startsWith("PORT ") ? line.mid(5).toUShort(&ok) : 0;
    if (!ok || port == 0) {
        if (m_process.state() != QProcess::Running)
            m_error = QStringLiteral("fake server ended before reporting its port (exit code %1)")
                          .arg(m_process.exitCode());
        else if (line.isEmpty())
            m_error = QStringLiteral("fake server did not report its port within %1 ms")
                          .arg(kStartTimeoutMs);
        else
            m_error = QStringLiteral("unexpected first line from fake server: ")
                      + QString::fromUtf8(line);
        // The message is put together first, as it depends on whether the process is still
        // running.
        stop();
        return false;
    }
    m_port = port;
    return true;
}

// True when nothing was running or the server exited normally with code 0 in time. Being ended by
// the signal itself counts as a crash exit, so the server has to handle the terminate request.
bool FakeServerProcess::stop()
{
    m_port = 0;
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.terminate();
    if (m_process.waitForFinished(kStopTimeoutMs))
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    m_error = QStringLiteral("fake server ignored the terminate request; killed");
    m_process.kill();
    m_process.waitForFinished(kKillTimeoutMs);
    return false;
}

// A process that is still starting counts as running.
bool FakeServerProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

QString FakeServerProcess::errorString() const
{
    return m_error;
}

quint16 FakeServerProcess::port() const
{
    return m_port;
}

QString FakeServerProcess::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// The text is appended as it stands, so it must begin with a slash and be percent-encoded where
// needed.
QUrl FakeServerProcess::url(const QString &pathAndQuery) const
{
    return QUrl(baseUrl() + pathAndQuery);
}

// Sends one request and blocks until the answer, the time-out or the application's quit. Unlike
// url(), it takes the path without a leading slash: "requests" becomes "/__fake__/requests".
FakeServerProcess::Reply FakeServerProcess::control(const QByteArray &verb,
                                                    const QString &pathAndQuery,
                                                    const QByteArray &body)
{
    Reply result;
    if (m_port == 0) {
        m_error = QStringLiteral("fake server not running");
        return result;
    }
    // Said once, when it was found; nothing can wait for an answer now.
    if (m_loopsRefused)
        return result;
    if (!m_manager) {
        m_manager.reset(new QNetworkAccessManager);
        // The server is on the loopback address: never go through a proxy.
        m_manager->setProxy(QNetworkProxy::NoProxy);
    }
    QNetworkRequest request(url(QStringLiteral("/__fake__/") + pathAndQuery));
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = m_manager->sendCustomRequest(request, verb, body);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(kControlTimeoutMs);
    int loopResult = 0;
    // A reply that has already finished will not signal again, and the loop would then run until
    // the time-out. User input is held back so it cannot reach the test's windows during the wait.
    if (!reply->isFinished())
        loopResult = loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!reply->isFinished()) {
        reply->abort();
        // A single-shot timer is inactive once it has fired, so an active one means the time-out
        // did not end the loop.
        if (timer.isActive()) {
            // Neither the answer nor the time-out ended the wait: the
            // application was asked to quit, and from then on every nested
            // event loop returns at once.
            m_loopsRefused = true;
            m_error = QStringLiteral("control request %1 %2 got no answer: its event loop returned at once "
                                     "(%3) because the application was asked to quit (QCoreApplication::exit "
                                     "or quit); no later control call can wait for the server")
                          .arg(QString::fromLatin1(verb), pathAndQuery)
                          .arg(loopResult);
        } else {
            m_error = QStringLiteral("control request %1 %2 timed out")
                          .arg(QString::fromLatin1(verb), pathAndQuery);
        }
    } else {
        // Without any HTTP answer, as on a refused connection, the status is 0 and the call fails.
        // Only 200 counts as success, not other 2xx codes.
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        result.ok = result.status == 200;
        if (!result.ok)
            m_error = QStringLiteral("control request %1 %2 answered %3: %4")
                          .arg(QString::fromLatin1(verb), pathAndQuery)
                          .arg(result.status)
                          .arg(QString::fromUtf8(result.body));
    }
    delete reply;
    if (!result.ok)
        qWarning().noquote() << "FakeServerProcess:" << m_error;
    return result;
}

// An empty filter asks for the whole record. A failed call also yields an empty array; only
// errorString() and the warning tell the two apart.
QJsonArray FakeServerProcess::requests(const QString &pathFilter)
{
    QString path = QStringLiteral("requests");
    if (!pathFilter.isEmpty())
        path += QStringLiteral("?path=") + QString::fromLatin1(QUrl::toPercentEncoding(pathFilter));
    const Reply reply = control("GET", path);
    return reply.ok ? QJsonDocument::fromJson(reply.body).array() : QJsonArray();
}

// Looks at least once, even with a wait of 0. Each look is a control request with its own
// time-out, so a slow server can stretch the wait beyond waitMs.
bool FakeServerProcess::waitForRequests(const QString &path, int atLeast, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (requests(path).size() >= atLeast)
            return true;
        // With loops refused the pause below would return at once, and this would spin until the
        // deadline.
        if (deadline.hasExpired() || m_loopsRefused)
            return false;
        QEventLoop pause;
        // Sleeps 50 ms, or less near the end: 20 ms left gives 20, none left gives 1. Waiting in
        // an event loop lets the client's own requests go on in this thread.
        QTimer::singleShot(int(qBound(qint64(1), deadline.remainingTime(), qint64(kPollMs))), &pause, &QEventLoop::quit);
        pause.exec();
    }
}

bool FakeServerProcess::reset()
{
    return control("POST", QStringLiteral("reset")).ok;
}

bool FakeServerProcess::addFault(const QJsonObject &fault)
{
    return control("POST", QStringLiteral("faults"),
                   QJsonDocument(fault).toJson(QJsonDocument::Compact))
        .ok;
}

bool FakeServerProcess::clearFaults()
{
    return control("DELETE", QStringLiteral("faults")).ok;
}

bool FakeServerProcess::releaseHeld()
{
    return control("POST", QStringLiteral("release")).ok;
}

bool FakeServerProcess::setState(const QJsonObject &parts)
{
    return control("POST", QStringLiteral("state"),
                   QJsonDocument(parts).toJson(QJsonDocument::Compact))
        .ok;
}

// An empty object also stands for a failed call.
QJsonObject FakeServerProcess::state()
{
    const Reply reply = control("GET", QStringLiteral("state"));
    return reply.ok ? QJsonDocument::fromJson(reply.body).object() : QJsonObject();
}
