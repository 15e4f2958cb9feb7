// Tree-click listings end to end: 500 times launcher::toLoadResInfoByFolder
// until WebNet::LoadResFinished hands over the 42 parsed rows, against nginx
// serving a fixed, realistic 42-row page on a loopback port; beside curl
// making the same 500 POSTs of the same body, one connection each as the
// client makes them, in the same run. Logging goes through LogManager into a
// file, as in production. Five rounds; the median of the rounds' p50 and p95
// is reported. Target: the client's p50 within 3x curl's. A third figure, the
// same POST through a bare network access manager per request, shows how
// much of the client's time is the Qt transport itself.

#include "launcherglobal.h"
#include "logmanager.h"
#include "webNet/webnet.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kListings = 500;
constexpr int kRounds = 5;
constexpr int kPageRows = 42;
const char *const kNginx = "/usr/sbin/nginx";

void silentHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

// One row as the search service writes it, with every member the parser reads.
QString pageText()
{
    const QString row = QStringLiteral(
        R"({"id":"5f0c%1-7a2b-4c1d-9e3f-%1%1","rootId":"5f0c%1-7a2b-4c1d-9e3f-%1%1","resourceId":"5f0c%1-7a2b-4c1d-9e3f-%1%1",)"
        R"("name":"城市更新 现场采访 第%1条","folderId":"f-bench","domainId":"_PUBLIC_DOMAIN_","domainType":0,)"
        R"("fullPathId":"f-news/f-bench","fullPathName":"新闻素材/基准文件夹","type":0,"postfix":"mp4","status":1,)"
        R"("fileStatus":2,"ccid":"CC_VIDEO_NEWS","ccType":"","creatorId":"u-10%1","creatorName":"编辑%1","source":"Launcher",)"
        R"("created":"2024-06-12 10:%1:00","standardRate":25,"standardScale":1,"inpoint":0,"outpoint":1500%1,)"
        R"("usedSpace":1468006400,"hasResourceLink":false,"iconUrl":"http://stream.media.local/icon/%1.jpg",)"
        R"("vectorResource":[{"ICONURL":"http://stream.media.local/kf/%1.jpg","score":0.8%1}],"files":[)"
        R"({"fileName":"/2024/06/12/5f0c%1_0.mp4","fileType":1,"uncPath":"\\\\nas01.media.local\\production\\vol1",)"
        R"("streamMediaPath":"http://stream.media.local:8080/production/vol1","isMain":1,"width":1920,"height":1080,)"
        R"("fileSize":734003200,"md5":"9e107d9d372bb6826bd81d3542a419d6"},)"
        R"({"fileName":"/2024/06/12/5f0c%1_1.mp4","fileType":2,"uncPath":"\\\\nas01.media.local\\production\\vol1",)"
        R"("streamMediaPath":"http://stream.media.local:8080/production/vol1","isMain":0,"width":640,"height":360,)"
        R"("fileSize":73400320,"md5":"e4d909c290d0fb1ca068ffaddf22cbd0"}]})");
    QStringList rows;
    for (int i = 0; i < kPageRows; ++i)
        rows << row.arg(i, 2, 10, QLatin1Char('0'));
    return QStringLiteral(R"({"commonResponse":{"success":true},"itemList":[)") + rows.join(QLatin1Char(','))
           + QStringLiteral(R"(],"currentPage":1,"totalPage":3,"totalCount":120})");
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool waitForPort(quint16 port, int boundMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < boundMs) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(200))
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
}

struct Figures
{
    double p50 = 0;
    double p95 = 0;
};

Figures percentiles(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    Figures f;
    if (ms.empty())
        return f;
    f.p50 = ms[ms.size() / 2];
    f.p95 = ms[std::min(ms.size() - 1, size_t(std::ceil(ms.size() * 0.95)) - 1)];
    return f;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// kListings tree clicks; false when one did not end in a full page. sendMs
// gets the part spent before the request is on its way (body, log lines,
// the request object).
bool clientRound(std::vector<double> *ms, std::vector<double> *sendMs = nullptr)
{
    QEventLoop wait;
    int rows = -1;
    const auto done = QObject::connect(launcher::webNet, &WebNet::LoadResFinished, &wait,
                                       [&](bool, bool, bool, SResInfoAry *list, int, int, int) {
                                           rows = list ? list->size() : -1;
                                           wait.quit();
                                       });
    const auto failed = QObject::connect(launcher::webNet, &WebNet::loadResFailSig, &wait, [&](bool) {
        rows = -2;
        wait.quit();
    });
    bool ok = true;
    for (int i = 0; i < kListings && ok; ++i) {
        rows = -1;
        QElapsedTimer t;
        t.start();
        launcher::toLoadResInfoByFolder(0, QStringLiteral("f-bench"), QStringLiteral("基准文件夹"), QString(), false);
        if (sendMs)
            sendMs->push_back(t.nsecsElapsed() / 1e6);
        wait.exec();
        if (ms)
            ms->push_back(t.nsecsElapsed() / 1e6);
        ok = rows == kPageRows;
    }
    QObject::disconnect(done);
    QObject::disconnect(failed);
    return ok;
}

// The transport alone: the same POST through a network access manager of
// its own per request, as the client's request object makes it, with no
// body building, logging or parsing.
bool bareQtRound(const QByteArray &body, std::vector<double> *ms)
{
    const QUrl url(launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/search"));
    for (int i = 0; i < kListings; ++i) {
        QElapsedTimer t;
        t.start();
        auto *manager = new QNetworkAccessManager;
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
        QNetworkReply *reply = manager->post(request, body);
        QEventLoop wait;
        QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        wait.exec();
        const bool ok = reply->error() == QNetworkReply::NoError && !reply->readAll().isEmpty();
        ms->push_back(t.nsecsElapsed() / 1e6);
        manager->deleteLater();
        if (!ok)
            return false;
    }
    return true;
}

bool curlRound(const QString &curl, const QString &config, std::vector<double> *ms)
{
    QProcess p;
    p.start(curl, {QStringLiteral("-s"), QStringLiteral("-K"), config});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return false;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const double seconds = line.trimmed().toDouble(&ok);
        if (ok)
            ms->push_back(seconds * 1000.0);
    }
    return ms->size() == size_t(kListings);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (!QFileInfo::exists(QString::fromLatin1(kNginx)) || curl.isEmpty()) {
        std::printf("bench_listing: not run: needs %s and curl (tools/setup installs nginx-light and curl)\n", kNginx);
        return 1;
    }
    QTemporaryDir dir;
    const QString prefix = dir.path();
    for (const char *sub : {"conf", "logs", "temp", "log"})
        QDir(prefix).mkpath(QString::fromLatin1(sub));
    const quint16 port = freePort();
    QFile tmpl(QStringLiteral(QUELME_BENCH_DIR "/nginx-listing.conf.in"));
    if (port == 0 || !tmpl.open(QIODevice::ReadOnly)) {
        std::printf("bench_listing: no free port or no nginx configuration template\n");
        return 1;
    }
    QString conf = QString::fromUtf8(tmpl.readAll());
    conf.replace(QStringLiteral("@PREFIX@"), prefix).replace(QStringLiteral("@PORT@"), QString::number(port));
    const QString confPath = prefix + QStringLiteral("/conf/nginx.conf");
    if (!writeFile(confPath, conf.toUtf8())
        || !writeFile(prefix + QStringLiteral("/html/resourcemanagerservice/api/search"), pageText().toUtf8())) {
        std::printf("bench_listing: cannot write the nginx files\n");
        return 1;
    }
    QProcess nginx;
    nginx.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    nginx.start(QString::fromLatin1(kNginx), {QStringLiteral("-p"), prefix + QLatin1Char('/'), QStringLiteral("-c"), confPath,
                                              QStringLiteral("-e"), prefix + QStringLiteral("/logs/error.log")});
    if (!nginx.waitForStarted(5000) || !waitForPort(port, 5000)) {
        std::printf("bench_listing: nginx did not start on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }

    launcher::hostAddres = QStringLiteral("http://127.0.0.1:%1").arg(port);
    launcher::source = QStringLiteral("Launcher");
    launcher::sLoginInfo->userId = QStringLiteral("u-1001");
    launcher::sLoginInfo->tenantId = QStringLiteral("demo-tenant");
    qInstallMessageHandler(silentHandler);
    LogManager::getInstance()->initManager(prefix + QStringLiteral("/log"));

    // curl posts the body the client sends for this folder.
    QString body;
    launcher::webNet->CreateResInfoRequest(QString(), false, QString(), QString(), QStringLiteral("f-bench"), 0, QString(),
                                           QStringLiteral("全部"), QStringLiteral("u-1001"), QStringLiteral("demo-tenant"),
                                           QStringLiteral("created desc"), body, 0, kPageRows, false);
    const QString bodyPath = prefix + QStringLiteral("/body.json");
    QString config = QStringLiteral("data-binary = \"@%1\"\nheader = \"Content-Type: application/json; charset=utf-8\"\n"
                                    "header = \"Connection: close\"\nwrite-out = \"%{time_total}\\n\"\n")
                         .arg(bodyPath);
    for (int i = 0; i < kListings; ++i)
        config += QStringLiteral("url = \"%1/resourcemanagerservice/api/search\"\noutput = \"/dev/null\"\n")
                      .arg(launcher::hostAddres);
    const QString configPath = prefix + QStringLiteral("/curl.cfg");
    writeFile(bodyPath, body.toUtf8());
    writeFile(configPath, config.toUtf8());

    int status = 0;
    std::vector<double> clientP50, clientP95, curlP50, curlP95, sendP50, bareP50, bareP95;
    std::vector<double> warmUp;
    if (!clientRound(&warmUp)) {
        std::printf("bench_listing: a listing did not end in %d rows\n", kPageRows);
        status = 1;
    }
    for (int r = 0; r < kRounds && status == 0; ++r) {
        std::vector<double> client, sending, bare, viaCurl;
        if (!clientRound(&client, &sending) || !bareQtRound(body.toUtf8(), &bare)
            || !curlRound(curl, configPath, &viaCurl)) {
            std::printf("bench_listing: round %d failed\n", r + 1);
            status = 1;
            break;
        }
        const Figures c = percentiles(client);
        const Figures k = percentiles(viaCurl);
        sendP50.push_back(percentiles(sending).p50);
        bareP50.push_back(percentiles(bare).p50);
        bareP95.push_back(percentiles(bare).p95);
        clientP50.push_back(c.p50);
        clientP95.push_back(c.p95);
        curlP50.push_back(k.p50);
        curlP95.push_back(k.p95);
    }
    LogManager::getInstance()->freeManager();
    qInstallMessageHandler(nullptr);
    nginx.terminate();
    if (!nginx.waitForFinished(5000)) {
        nginx.kill();
        nginx.waitForFinished(5000);
    }
    if (status != 0)
        return status;

    const double ratio = median(clientP50) / std::max(1e-9, median(curlP50));
    std::printf("tree-click listing of %d rows, %d per round, median of %d rounds:\n", kPageRows, kListings, kRounds);
    std::printf("  client  p50 %.3f ms  p95 %.3f ms\n", median(clientP50), median(clientP95));
    std::printf("    of which before the request is sent: p50 %.3f ms\n", median(sendP50));
    std::printf("  Qt transport alone (a manager per request, no logging or parsing)  p50 %.3f ms  p95 %.3f ms\n",
                median(bareP50), median(bareP95));
    std::printf("  curl    p50 %.3f ms  p95 %.3f ms\n", median(curlP50), median(curlP95));
    std::printf("  p50 ratio to curl %.2f (target at most 3.0): %s; to the Qt transport alone %.2f\n", ratio,
                ratio <= 3.0 ? "met" : "NOT met", median(clientP50) / std::max(1e-9, median(bareP50)));
    return 0;
}
