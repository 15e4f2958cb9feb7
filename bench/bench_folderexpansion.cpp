// A folder of 20,000 resources expanded for a download end to end: from the
// request of page 0 to the 20th WebNet::searchFolderResForDownRet, 20 pages
// of 1,000 realistic rows (every member the library reads, files included),
// against nginx serving one fixed page whose totalCount is 20,000 on a
// loopback port; beside curl making the same 20 POSTs one after another, one
// connection each, in the same run. Logging goes through LogManager into a
// file, as in production. Five rounds; medians are reported.
//
// Targets: the client within 2x of curl's time; the client's memory does not
// grow with the number of pages (its resident size after page 20 against
// page 5, and its peak, which a growth would raise round after round). Two
// more figures show the floor under the client's time: the Qt transport and
// Qt's JSON reader, each alone.

#include "benchsupport.h"
#include "peakrss.h"
#include "launcherglobal.h"
#include "logmanager.h"
#include "webNet/webnet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

using namespace benchsupport;

constexpr int kPages = 20;
constexpr int kPageRows = 1000;
constexpr int kRounds = 5;

QByteArray pageText()
{
    return searchAnswer(kPageRows, 4, 1, kPages, kPages * kPageRows);
}

// Resident size now, in MiB.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The process's peak resident size so far, in MiB.
double peakMiB()
{
    const long kb = peakRssKb();
    return kb < 0 ? 0 : double(kb) / 1024.0;
}

struct Round
{
    double ms = 0;
    double residentAtPage5 = 0;
    double residentAtPage20 = 0;
    double peak = 0;
};

// One whole expansion; false unless it ends in 20 full pages.
bool clientRound(Round *round)
{
    QEventLoop wait;
    int pages = 0;
    bool ok = true;
    const auto page = QObject::connect(launcher::webNet, &WebNet::searchFolderResForDownRet, &wait,
                                       [&](const QJsonArray &items) {
                                           ++pages;
                                           ok = ok && items.size() == kPageRows;
                                           if (pages == 5)
                                               round->residentAtPage5 = residentMiB();
                                           if (pages == kPages) {
                                               round->residentAtPage20 = residentMiB();
                                               wait.quit();
                                           }
                                       });
    const auto failed = QObject::connect(launcher::webNet, &WebNet::searchFolderResForDownFailSig, &wait, [&] {
        ok = false;
        wait.quit();
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &wait, [&] {
        ok = false;
        wait.quit();
    });
    bound.start(120000);
    QElapsedTimer t;
    t.start();
    launcher::hasClearDownTask = false;
    launcher::webNet->doSearchFolderResForDown(false, QStringLiteral("f-bench"), QStringLiteral("基准文件夹"),
                                               QStringLiteral("f-bench"), QStringLiteral("/tmp/下载"), 0, kPageRows);
    wait.exec();
    round->ms = t.nsecsElapsed() / 1e6;
    round->peak = peakMiB();
    QObject::disconnect(page);
    QObject::disconnect(failed);
    // The last page asks for nothing more: the next round starts clean.
    return ok && pages == kPages && NetworkHelper::pendingCount() == 0;
}

// The floor under the client's figure, in two parts measured apart: the Qt
// transport alone (the same 20 POSTs, each through a network access manager
// of its own as the client's request object makes them, the whole answer
// read, nothing parsed), and Qt's JSON reader alone on the 20 answers.
bool transportRound(const QList<QByteArray> &bodies, double *ms)
{
    const QUrl url(launcher::hostAddres + QStringLiteral("/resourcemanagerservice/api/search"));
    QElapsedTimer t;
    t.start();
    for (const QByteArray &body : bodies) {
        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
        QNetworkReply *reply = manager.post(request, body);
        QEventLoop wait;
        QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        wait.exec();
        const bool ok = reply->error() == QNetworkReply::NoError && reply->readAll().size() > 0;
        delete reply;
        if (!ok)
            return false;
    }
    *ms = t.nsecsElapsed() / 1e6;
    return true;
}

double parseRound(const QByteArray &page)
{
    QElapsedTimer t;
    t.start();
    int rows = 0;
    for (int p = 0; p < kPages; ++p)
        rows += QJsonDocument::fromJson(page).object().value(QLatin1String("itemList")).toArray().size();
    const double ms = t.nsecsElapsed() / 1e6;
    return rows == kPages * kPageRows ? ms : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        std::printf("bench_folderexpansion: not run: needs curl (tools/setup installs it)\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString prefix = dir.path();
    const QByteArray page = pageText();
    Nginx nginx;
    QString error;
    if (!nginx.start(QStringLiteral(QUELME_BENCH_DIR "/nginx-listing.conf.in"), prefix,
                     {{QStringLiteral("resourcemanagerservice/api/search"), page}}, &error)) {
        std::printf("bench_folderexpansion: not run: %s\n", qPrintable(error));
        return 1;
    }
    startClient(nginx.baseUrl(), prefix + QStringLiteral("/log"));

    // curl posts the 20 bodies the client sends, one connection each.
    QString config;
    QList<QByteArray> bodies;
    for (int p = 0; p < kPages; ++p) {
        QString body;
        launcher::webNet->createSearchFolderResRequest(QStringLiteral("f-bench"), body, p, kPageRows);
        bodies << body.toUtf8();
        const QString bodyPath = prefix + QStringLiteral("/body%1.json").arg(p);
        writeFile(bodyPath, body.toUtf8());
        if (p > 0)
            config += QStringLiteral("next\n");
        config += QStringLiteral("url = \"%1/resourcemanagerservice/api/search\"\ndata-binary = \"@%2\"\n"
                                 "header = \"Content-Type: application/json; charset=utf-8\"\n"
                                 "header = \"Connection: close\"\noutput = \"/dev/null\"\n"
                                 "write-out = \"%{time_total}\\n\"\n")
                      .arg(launcher::hostAddres, bodyPath);
    }
    const QString configPath = prefix + QStringLiteral("/curl.cfg");
    writeFile(configPath, config.toUtf8());

    int status = 0;
    Round warmUp;
    if (!clientRound(&warmUp)) {
        std::printf("bench_folderexpansion: the expansion did not end in %d pages of %d\n", kPages, kPageRows);
        status = 1;
    }
    std::vector<double> clientMs, curlMs, at5, at20, peaks, transportMs, parseMs;
    for (int r = 0; r < kRounds && status == 0; ++r) {
        Round round;
        std::vector<double> perRequest;
        double transport = 0;
        const double parse = parseRound(page);
        if (!clientRound(&round) || !curlTimes(curl, configPath, kPages, &perRequest)
            || !transportRound(bodies, &transport) || parse < 0) {
            std::printf("bench_folderexpansion: round %d failed\n", r + 1);
            status = 1;
            break;
        }
        double viaCurl = 0;
        for (double ms : perRequest)
            viaCurl += ms;
        clientMs.push_back(round.ms);
        transportMs.push_back(transport);
        parseMs.push_back(parse);
        curlMs.push_back(viaCurl);
        at5.push_back(round.residentAtPage5);
        at20.push_back(round.residentAtPage20);
        peaks.push_back(round.peak);
    }
    stopClientLogging();
    if (status != 0)
        return status;

    const double ratio = median(clientMs) / std::max(1e-9, median(curlMs));
    const double growth = median(at20) - median(at5);
    std::printf("folder expansion of %d resources, %d pages of %d (%.1f MB a page), median of %d rounds:\n",
                kPages * kPageRows, kPages, kPageRows, page.size() / 1e6, kRounds);
    std::printf("  client  page 0 sent to page %d handed on: %.1f ms\n", kPages, median(clientMs));
    std::printf("  curl    the same %d POSTs, one connection each: %.1f ms\n", kPages, median(curlMs));
    std::printf("  ratio to curl %.2f (target at most 2.0): %s\n", ratio, ratio <= 2.0 ? "met" : "NOT met");
    std::printf("  the floor under the client: Qt transport alone (a manager per request, nothing parsed) %.1f ms;\n"
                "    Qt's JSON reader alone on the %d answers %.1f ms; together %.1f ms (client at %.2fx of them)\n",
                median(transportMs), kPages, median(parseMs), median(transportMs) + median(parseMs),
                median(clientMs) / std::max(1e-9, median(transportMs) + median(parseMs)));
    std::printf("  client resident size after page 5 %.1f MiB, after page %d %.1f MiB (growth %.1f MiB)\n",
                median(at5), kPages, median(at20), growth);
    std::printf("  client peak after the warm-up %.1f MiB, after round 1 %.1f MiB, after round %d %.1f MiB\n",
                warmUp.peak, peaks.front(), kRounds, peaks.back());
    // Twenty pages kept would be some 20 x the page's parsed size; a few MiB
    // of allocator noise is not growth.
    const bool flat = growth < 10.0 && peaks.back() - peaks.front() < 10.0;
    std::printf("  memory flat with the number of pages (growth under 10 MiB): %s\n", flat ? "met" : "NOT met");
    return 0;
}
