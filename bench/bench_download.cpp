// Throughput of the download engine on a 2 GiB file: through DownloadManager
// (real task database, worker thread, slots) from nginx on a loopback port, by
// the download service's storage route and by direct address, in ranges of
// 1 GiB and of 10 MiB, beside curl fetching the same ranges; then a copy of
// the same file from the share beside cp. Medians of several rounds.
//
// The file is made at run time in a working directory beside this program
// (not in /tmp, which may be memory) and removed at the end; a run cut short
// leaves it to the next run, which removes it first.

#include "baseslotsclass.h"
#include "benchsupport.h"
#include "database/database.h"
#include "download/downloadmanager.h"
#include "platform/shareroot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <vector>

#include <unistd.h>

using namespace benchsupport;

namespace {

constexpr qint64 kSize = 2147483648LL;
constexpr int kRounds = 7;
// A copy takes a fraction of a download's time and varies more with the
// machine's load: more rounds.
constexpr int kCopyRounds = 11;
constexpr double kCurlFloor = 0.95;
constexpr double kCpFloor = 0.9;

// Removes the working directory when the benchmark ends, on every road.
struct WorkDir
{
    explicit WorkDir(const QString &path)
        : path(path)
    {
        QDir(path).removeRecursively();
        QDir().mkpath(path);
    }
    ~WorkDir() { QDir(path).removeRecursively(); }
    QString path;
};

bool makeBigFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(8 * 1048576, Qt::Uninitialized);
    quint64 x = 88172645463325252ULL;
    for (qint64 written = 0; written < kSize; written += block.size()) {
        auto *words = reinterpret_cast<quint64 *>(block.data());
        for (int i = 0; i < block.size() / 8; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            words[i] = x;
        }
        if (f.write(block) != block.size())
            return false;
    }
    return true;
}

bool makeDatabase(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path, QStringLiteral(".read " QUELME_SCHEMA_FILE)});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

QString settingsText(const QString &downloadPath, int workMode)
{
    QJsonObject o = QJsonDocument::fromJson(BaseSlotsClass::defaultSettingText().toUtf8()).object();
    o.insert(QStringLiteral("downloadPath"), downloadPath);
    o.insert(QStringLiteral("workMode"), workMode);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Before each timed leg: the pages the leg before left dirty are written out
// first, so that no leg pays for another's data. (The client syncs its task
// database; without this its first sync would also flush the file the leg
// before wrote, which cp and curl never wait for.)
void settle()
{
    ::sync();
}

// One task of one file through the manager; its time in ms, or -1.
double throughManager(DownloadManager &manager, const QString &taskId, const QJsonObject &file)
{
    DOWNLOAD_TASK row;
    row.id = QStringLiteral("row-") + taskId;
    row.taskId = taskId;
    row.tenantId = launcher::sLoginInfo->tenantId;
    row.userId = launcher::sLoginInfo->userId;
    row.name = taskId;
    row.status = 0;
    row.created = QStringLiteral("2024-01-01 00:00:00");
    row.taskFileInfo = QString::fromUtf8(QJsonDocument(QJsonArray{file}).toJson(QJsonDocument::Compact));
    if (launcher::DB->addDownloadTask(row) != 1)
        return -1;
    settle();
    QEventLoop loop;
    int outcome = -1;
    QObject::connect(&manager, &DownloadManager::statusChanged, &loop, [&](const QString &id, int status) {
        if (id == taskId && (status == 4 || status == 5)) {
            outcome = status;
            loop.quit();
        }
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    manager.startDownload({taskId});
    loop.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return outcome == 5 ? ms : -1;
}

// curl fetching the ranges the worker asks for, one connection, each range
// to a file of its own; its wall time in ms, or -1.
double throughCurl(const QString &curl, const QString &url, qint64 chunk, const QString &dir)
{
    QString config;
    int part = 0;
    for (qint64 first = 0; first < kSize; ++part) {
        const qint64 last = qMin(kSize - 1, first + chunk);
        config += QStringLiteral("url = \"%1\"\nrange = %2-%3\noutput = \"%4/part%5\"\n")
                      .arg(url)
                      .arg(first)
                      .arg(last)
                      .arg(dir)
                      .arg(part);
        if (last < kSize - 1)
            config += QStringLiteral("next\n");
        first = last + 1;
    }
    QDir().mkpath(dir);
    const QString configPath = dir + QStringLiteral("/curl.conf");
    if (!writeFile(configPath, config.toUtf8()))
        return -1;
    settle();
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(curl, {QStringLiteral("-s"), QStringLiteral("-H"), QStringLiteral("ZUBINGORE: ZUB"), QStringLiteral("-K"),
                   configPath});
    const bool ok = p.waitForFinished(600000) && p.exitCode() == 0;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    QDir(dir).removeRecursively();
    return ok ? ms : -1;
}

double throughCp(const QString &source, const QString &target)
{
    settle();
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("cp"), {source, target});
    const bool ok = p.waitForFinished(600000) && p.exitCode() == 0;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    QFile::remove(target);
    return ok ? ms : -1;
}

double mbPerSecond(double ms)
{
    return double(kSize) / 1048576.0 / (ms / 1000.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        std::printf("bench_download: not run: needs curl and sqlite3 (tools/setup installs them)\n");
        return 1;
    }
    const WorkDir work(QCoreApplication::applicationDirPath() + QStringLiteral("/download-bench-work"));
    const QString prefix = work.path;
    const QString source = prefix + QStringLiteral("/share/prod/big.bin");
    if (!makeBigFile(source)) {
        std::printf("bench_download: not run: cannot write %s\n", qPrintable(source));
        return 1;
    }
    Nginx nginx;
    QString error;
    if (!nginx.start(QStringLiteral(QUELME_BENCH_DIR "/nginx-download.conf.in"), prefix,
                     {{QStringLiteral("size.json"), QByteArray("{\"fileSize\":2147483648}")}}, &error)) {
        std::printf("bench_download: not run: %s\n", qPrintable(error));
        return 1;
    }
    startClient(nginx.baseUrl(), prefix + QStringLiteral("/log"));
    const QString dbPath = prefix + QStringLiteral("/quelme.sqlitedb");
    if (!makeDatabase(dbPath) || !launcher::DB->open(dbPath)) {
        stopClientLogging();
        std::printf("bench_download: not run: no task database\n");
        return 1;
    }
    launcher::setShareMountRootForTests(prefix + QStringLiteral("/share"));
    const QString downloads = prefix + QStringLiteral("/downloads");

    struct Figure
    {
        const char *what;
        std::vector<double> client;
        std::vector<double> reference;
    };
    std::vector<Figure> figures;
    bool failed = false;
    {
        BaseSlotsClass session(nullptr, nullptr);
        session.saveOrUpdateMySetting(settingsText(downloads, 1));
        DownloadManager manager(&session);
        manager.init();
        int n = 0;
        const struct
        {
            const char *what;
            bool direct;
            qint64 chunk;
        } cases[] = {{"storage route, ranges of 1 GiB", false, 1073741824LL},
                     {"storage route, ranges of 10 MiB", false, 10485760LL},
                     {"direct address, ranges of 1 GiB", true, 1073741824LL},
                     {"direct address, ranges of 10 MiB", true, 10485760LL}};
        // An argument picks the cases whose names contain it.
        const QString only = app.arguments().value(1);
        for (const auto &c : cases) {
            if (!only.isEmpty() && !QString::fromLatin1(c.what).contains(only))
                continue;
            Figure figure{c.what, {}, {}};
            launcher::downloadChunkSize = c.chunk;
            QJsonObject file{{"pathId", "p"},       {"relativePath", ""}, {"fileName", "big.bin"},
                             {"fileSize", double(kSize)}, {"targetFileName", "big.bin"}, {"fileType", 1}};
            if (c.direct)
                file.insert(QStringLiteral("s3Path"), nginx.baseUrl() + QStringLiteral("/files"));
            const QString url = c.direct ? nginx.baseUrl() + QStringLiteral("/files/big.bin")
                                         : nginx.baseUrl()
                                               + QStringLiteral("/downloadservice/api/downloadApplication/"
                                                                "downloadFileByFullPathName?pathId=p&fileName=big.bin");
            for (int r = 0; r < kRounds; ++r) {
                // Alternately first, so that neither always meets the other's
                // write-back.
                const QString taskId = QStringLiteral("bench-%1").arg(++n);
                double client = -1;
                double reference = -1;
                if (r % 2 == 1)
                    reference = throughCurl(curl, url, c.chunk, prefix + QStringLiteral("/curl"));
                client = throughManager(manager, taskId, file);
                QDir(downloads).removeRecursively();
                if (r % 2 == 0)
                    reference = throughCurl(curl, url, c.chunk, prefix + QStringLiteral("/curl"));
                if (client < 0 || reference < 0) {
                    std::printf("bench_download: %s, round %d failed\n", c.what, r + 1);
                    failed = true;
                    break;
                }
                figure.client.push_back(client);
                figure.reference.push_back(reference);
            }
            figures.push_back(figure);
            if (failed)
                break;
        }

        // The copy from the share, beside cp.
        if (!failed && (only.isEmpty() || QStringLiteral("share copy").contains(only))) {
            session.saveOrUpdateMySetting(settingsText(downloads, 0));
            Figure figure{"share copy", {}, {}};
            QJsonObject file{{"uncPath", "\\\\nas\\prod"}, {"relativePath", ""}, {"fileName", "big.bin"},
                             {"fileSize", double(kSize)}, {"targetFileName", "big.bin"}, {"fileType", 1}};
            for (int r = 0; r < kCopyRounds; ++r) {
                double reference = -1;
                if (r % 2 == 0)
                    reference = throughCp(source, prefix + QStringLiteral("/cp-target.bin"));
                const double client = throughManager(manager, QStringLiteral("copy-%1").arg(r), file);
                QDir(downloads).removeRecursively();
                if (r % 2 == 1)
                    reference = throughCp(source, prefix + QStringLiteral("/cp-target.bin"));
                if (client < 0 || reference < 0) {
                    std::printf("bench_download: share copy, round %d failed\n", r + 1);
                    failed = true;
                    break;
                }
                figure.client.push_back(client);
                figure.reference.push_back(reference);
            }
            figures.push_back(figure);
        }
        manager.logout();
    }
    launcher::DB->close();
    stopClientLogging();

    std::printf("a 2 GiB file through the download manager, median of %d rounds (the share copy %d) (times: the\n"
                "medians; ratio: the median of the rounds' reference time / client time, 1 = as fast):\n",
                kRounds, kCopyRounds);
    // The summary: each ratio (reference time / client time, so 1 is as fast
    // as the reference) beside its floor.
    QStringList ratios;
    bool allMet = true;
    for (const Figure &f : figures) {
        if (f.client.empty())
            continue;
        const bool copy = QByteArray(f.what) == "share copy";
        const double client = median(f.client);
        const double reference = median(f.reference);
        // Each round measures the two back to back, so the median of the
        // rounds' ratios holds against a load that changes between rounds.
        std::vector<double> roundRatios;
        for (size_t i = 0; i < f.client.size(); ++i)
            roundRatios.push_back(f.reference[i] / f.client[i]);
        const double ratio = median(roundRatios);
        const double floor = copy ? kCpFloor : kCurlFloor;
        std::printf("  %-34s client %7.0f ms (%6.0f MB/s), %s %7.0f ms (%6.0f MB/s): %.2f of %s (floor %.2f) %s\n",
                    f.what, client, mbPerSecond(client), copy ? "cp  " : "curl", reference, mbPerSecond(reference),
                    ratio, copy ? "cp" : "curl", floor, ratio >= floor ? "met" : "NOT met");
        std::printf("    rounds (client/%s ms):", copy ? "cp" : "curl");
        for (size_t i = 0; i < f.client.size(); ++i)
            std::printf(" %.0f/%.0f", f.client[i], f.reference[i]);
        std::printf("\n");
        ratios << QStringLiteral("%1 %2").arg(QString::fromLatin1(f.what)).arg(ratio, 0, 'f', 2);
        allMet = allMet && ratio >= floor;
    }
    if (failed || ratios.isEmpty()) {
        std::printf("SUMMARY bench_download: FAILED (a round did not complete)\n");
        return 1;
    }
    std::printf("SUMMARY bench_download: 2 GiB through the download manager / curl on the same ranges, "
                "share copy / cp (1 = as fast): %s (target >= %.2f of curl, >= %.2f of cp) %s\n",
                qPrintable(ratios.join(QStringLiteral(", "))), kCurlFloor, kCpFloor, allMet ? "MET" : "MISSED");
    return 0;
}
