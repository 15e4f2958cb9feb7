// Tree-click listings end to end: 500 times launcher::toLoadResInfoByFolder
// until WebNet::LoadResFinished hands over the 42 parsed rows, against nginx
// serving a fixed, realistic 42-row page on a loopback port; beside curl
// making the same 500 POSTs of the same body, one connection each as the
// client makes them, in the same run. Logging goes through LogManager into a
// file, as in production. Five rounds; the median of the rounds' p50 and p95
// is reported. Target: the client's p50 within 3x curl's. A third figure, the
// same POST through a bare network access manager per request, shows how
// much of the client's time is the Qt transport itself.

#include "benchsupport.h"
#include "launcherglobal.h"
#include "logmanager.h"
#include "webNet/webnet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace benchsupport;

constexpr int kListings = 500;
constexpr int kRounds = 5;
constexpr int kPageRows = 42;

QByteArray pageText()
{
    return searchAnswer(kPageRows, 2, 1, 3, 120);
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
    return curlTimes(curl, config, kListings, ms);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        std::printf("bench_listing: not run: needs curl (tools/setup installs it)\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString prefix = dir.path();
    Nginx nginx;
    QString error;
    if (!nginx.start(QStringLiteral(QUELME_BENCH_DIR "/nginx-listing.conf.in"), prefix,
                     {{QStringLiteral("resourcemanagerservice/api/search"), pageText()}}, &error)) {
        std::printf("bench_listing: not run: %s\n", qPrintable(error));
        return 1;
    }

    startClient(nginx.baseUrl(), prefix + QStringLiteral("/log"));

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
    stopClientLogging();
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
