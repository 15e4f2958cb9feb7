// Playback start and seeking in the player window, beside a bare Qt 6
// document with only a MediaPlayer and a VideoOutput, both on the same 60 s
// 1280x720 H.264/AAC stream that nginx serves on 127.0.0.1 with a
// configuration of its own.
//
//   first frame: from handing over the resource (the player: setResoureInfo
//                with the resource detail; the bare document: source and
//                play()) to the first frame at the video output's sink
//   seek:        on the paused player, from setPosition to the next frame at
//                the sink; the median of 20 seeks across the stream
//
// Each round creates both anew, in alternating order; the figures are the
// medians over the rounds. Target: both within 1.5x of the bare document.
//
//   bench_playerstart [rounds]

#include "platform/mediahttp.h"
#include "resmodel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopedPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cstdio>
#include <vector>

#if !defined(VISTREL_BENCH_MEDIA) || !defined(VISTREL_MAKE_MEDIA)
#error "VISTREL_BENCH_MEDIA and VISTREL_MAKE_MEDIA must name the stream's directory and tools/make-media"
#endif

namespace {

constexpr int kSeeks = 20;
constexpr int kWaitMs = 20000;
const char *kFile = "bench720.mp4";

void silentHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// nginx on a free port of 127.0.0.1, serving one directory, with every file
// it writes in a temporary directory of its own.
class Nginx
{
public:
    ~Nginx()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    bool start(const QString &root)
    {
        QTcpServer probe;
        if (!m_dir.isValid() || !probe.listen(QHostAddress::LocalHost, 0))
            return false;
        m_port = probe.serverPort();
        probe.close();
        const QString d = m_dir.path();
        const QString conf = QStringLiteral(
            "daemon off;\nmaster_process off;\nworker_processes 1;\npid %1/nginx.pid;\n"
            "error_log %1/error.log warn;\nevents { worker_connections 64; }\n"
            "http {\n  access_log off;\n  sendfile on;\n  types { video/mp4 mp4; }\n"
            "  default_type application/octet-stream;\n"
            "  client_body_temp_path %1/body;\n  proxy_temp_path %1/proxy;\n  fastcgi_temp_path %1/fastcgi;\n"
            "  uwsgi_temp_path %1/uwsgi;\n  scgi_temp_path %1/scgi;\n"
            "  server { listen 127.0.0.1:%2; root %3; }\n}\n")
                                 .arg(d)
                                 .arg(m_port)
                                 .arg(root);
        QFile f(d + QStringLiteral("/nginx.conf"));
        if (!f.open(QIODevice::WriteOnly) || f.write(conf.toUtf8()) < 0)
            return false;
        f.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("nginx"), {QStringLiteral("-p"), d, QStringLiteral("-c"), f.fileName()});
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && m_process.state() == QProcess::Running) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            if (s.waitForConnected(200))
                return true;
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
        std::fprintf(stderr, "nginx did not start: %s\n", m_process.readAll().constData());
        return false;
    }

    QString url(const QString &file) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(file); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// Waits for the next frame at the sink; the elapsed milliseconds since
// clock started, or -1 when none comes in time.
double nextFrame(QVideoSink *sink, const QElapsedTimer &clock)
{
    QEventLoop loop;
    bool arrived = false;
    const auto connection = QObject::connect(sink, &QVideoSink::videoFrameChanged, &loop,
                                             [&](const QVideoFrame &frame) {
                                                 if (frame.isValid()) {
                                                     arrived = true;
                                                     loop.quit();
                                                 }
                                             });
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return arrived ? clock.nsecsElapsed() / 1e6 : -1;
}

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Figures
{
    double firstFrame = -1;
    double seek = -1;
};

// One subject: a window, its media player and its video output's sink.
struct Subject
{
    QScopedPointer<QQuickWindow> window;
    QScopedPointer<ResModel> model;
    QObject *player = nullptr;
    QVideoSink *sink = nullptr;
};

QObject *find(QQuickWindow *w, const char *name)
{
    if (QObject *o = w->findChild<QObject *>(QLatin1String(name)))
        return o;
    return w->contentItem()->findChild<QObject *>(QLatin1String(name));
}

bool makePlayerWindow(QQmlEngine &engine, Subject &s)
{
    QQmlComponent c(&engine, QUrl(QStringLiteral("qrc:/qml/VideoPlayer.qml")));
    s.window.reset(qobject_cast<QQuickWindow *>(c.create()));
    if (!s.window) {
        std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
        return false;
    }
    s.model.reset(new ResModel(s.window.data()));
    s.model->setWindowInitPosition(s.window->x(), s.window->y());
    engine.rootContext()->setContextProperty(QStringLiteral("ResModel"), s.model.data());
    s.player = find(s.window.data(), "player");
    QObject *output = find(s.window.data(), "videoOutput");
    s.sink = output ? output->property("videoSink").value<QVideoSink *>() : nullptr;
    return s.player && s.sink;
}

bool makeBareDocument(QQmlEngine &engine, Subject &s)
{
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport QtQuick.Window\nimport QtMultimedia\n"
              "Window { width: 458; height: 300; visible: true\n"
              "  MediaPlayer { id: player; objectName: \"player\"; videoOutput: out; audioOutput: AudioOutput {} }\n"
              "  VideoOutput { id: out; objectName: \"videoOutput\"; anchors.fill: parent }\n}\n",
              QUrl());
    s.window.reset(qobject_cast<QQuickWindow *>(c.create()));
    if (!s.window) {
        std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
        return false;
    }
    s.player = find(s.window.data(), "player");
    QObject *output = find(s.window.data(), "videoOutput");
    s.sink = output ? output->property("videoSink").value<QVideoSink *>() : nullptr;
    return s.player && s.sink;
}

QJsonObject resourceDetail(const QString &url)
{
    const int slash = url.lastIndexOf(QLatin1Char('/'));
    return QJsonObject{
        {"id", "bench"}, {"type", 0}, {"duration", 1500}, {"standardRate", 25}, {"standardScale", 1},
        {"width", 1280}, {"height", 720}, {"markPoint", false}, {"inpoint", 0}, {"outpoint", 1500},
        {"metadata", QJsonArray()},
        {"files", QJsonArray{QJsonObject{{"fileType", 2}, {"streamMediaPath", url.left(slash)},
                                         {"fileName", url.mid(slash + 1)}}}},
    };
}

Figures measure(bool thePlayer, const QString &url)
{
    Figures f;
    QQmlEngine engine;
    Subject s;
    if (!(thePlayer ? makePlayerWindow(engine, s) : makeBareDocument(engine, s)))
        return f;
    QElapsedTimer clock;
    clock.start();
    if (thePlayer) {
        QMetaObject::invokeMethod(s.window.data(), "setResoureInfo",
                                  Q_ARG(QVariant, QVariant(resourceDetail(url))));
    } else {
        s.player->setProperty("source", QUrl(url));
        QMetaObject::invokeMethod(s.player, "play");
    }
    f.firstFrame = nextFrame(s.sink, clock);
    if (f.firstFrame < 0)
        return f;

    // Pause once the stream runs, then seek across it, each seek to a place
    // the previous one did not leave in the pipeline.
    waitMs(500);
    QMetaObject::invokeMethod(s.player, "pause");
    waitMs(300);
    std::vector<double> seeks;
    for (int i = 0; i < kSeeks; ++i) {
        const qint64 target = 2000 + (i * 7919) % 55000;
        QElapsedTimer seekClock;
        seekClock.start();
        QMetaObject::invokeMethod(s.player, "setPosition", Q_ARG(qint64, target));
        const double ms = nextFrame(s.sink, seekClock);
        if (ms < 0)
            return f;
        seeks.push_back(ms);
    }
    f.seek = median(seeks);
    QMetaObject::invokeMethod(s.player, "stop");
    if (s.window)
        s.window.reset();
    return f;
}

void printRow(const char *what, double ours, double bare)
{
    const double ratio = bare > 0 ? ours / bare : 0;
    std::printf("%-34s %10.1f %12.1f %8.2fx %s\n", what, ours, bare, ratio, ratio <= 1.5 ? "MET" : "MISSED");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The player's own choice of HTTP library for streams, for the floor too.
    launcher::preferStableMediaHttp();
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const QString media = QStringLiteral(VISTREL_BENCH_MEDIA);
    if (!QFile::exists(media + QLatin1Char('/') + QLatin1String(kFile))) {
        std::printf("making the 60 s 1280x720 stream in %s\n", qPrintable(media));
        std::fflush(stdout);
        if (QProcess::execute(QStringLiteral(VISTREL_MAKE_MEDIA), {QStringLiteral("bench"), media}) != 0
            || !QFile::exists(media + QLatin1Char('/') + QLatin1String(kFile))) {
            std::fprintf(stderr, "bench_playerstart: cannot make %s/%s\n", qPrintable(media), kFile);
            return 1;
        }
    }
    Nginx nginx;
    if (!nginx.start(media)) {
        std::fprintf(stderr, "bench_playerstart: nginx did not start\n");
        return 1;
    }
    const QString url = nginx.url(QLatin1String(kFile));
    // The window's and the backend's log lines are not what is measured.
    qInstallMessageHandler(silentHandler);

    std::vector<double> oursFirst, bareFirst, oursSeek, bareSeek;
    for (int r = 0; r < rounds; ++r) {
        // Alternate which goes first, so neither always meets a warm cache.
        for (int k = 0; k < 2; ++k) {
            const bool thePlayer = (r + k) % 2 == 0;
            const Figures f = measure(thePlayer, url);
            if (f.firstFrame < 0 || f.seek < 0) {
                qInstallMessageHandler(nullptr);
                std::fprintf(stderr, "bench_playerstart: %s showed no frame in time\n",
                             thePlayer ? "the player" : "the bare document");
                return 1;
            }
            (thePlayer ? oursFirst : bareFirst).push_back(f.firstFrame);
            (thePlayer ? oursSeek : bareSeek).push_back(f.seek);
        }
    }
    qInstallMessageHandler(nullptr);

    std::printf("player start and seek: 60 s 1280x720 H.264/AAC from nginx on 127.0.0.1, %d rounds, %d seeks each\n",
                rounds, kSeeks);
    std::printf("%-34s %10s %12s %9s\n", "figure (median)", "player (ms)", "bare (ms)", "ratio");
    printRow("time to the first frame", median(oursFirst), median(bareFirst));
    printRow("seek on the paused player", median(oursSeek), median(bareSeek));
    std::printf("target: both within 1.50x of the bare document\n");
    const double firstRatio = median(oursFirst) / std::max(1e-9, median(bareFirst));
    const double seekRatio = median(oursSeek) / std::max(1e-9, median(bareSeek));
    std::printf("SUMMARY bench_playerstart: first frame %.2fx, seek %.2fx of the bare document (target <= 1.50x) %s\n",
                firstRatio, seekRatio, firstRatio <= 1.5 && seekRatio <= 1.5 ? "met" : "NOT met");
    return 0;
}
