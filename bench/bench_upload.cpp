// Upload worker throughput, beside the standard tools doing the same work.
//
//   1. Chunked upload: 2 GiB per round, split into one file per worker, with
//      1, 5 and 12 workers. The server is a local nginx on a free loopback
//      port that answers the upload routes with fixed JSON and drops every
//      body after reading it whole. Beside it, curl posts the very same
//      multipart bodies (written to files beforehand and streamed from them),
//      one request per chunk over one kept-alive connection per file, with as
//      many curl processes as workers. Target: at least 0.9x curl's throughput.
//   2. Share copy: one 2 GiB file copied into a share directory by the worker
//      (work mode 0, then registered), beside cp. Target: at least 0.9x cp.
//
// Each figure is the median of several runs, the two sides taking turns to go
// first; the worker side runs in a child process of its own, so its peak
// memory (the maximum resident set) is its own. Before every run the written
// data is flushed (sync) and every input file is read once, so that both
// sides start from the page cache.

#include "benchsupport.h"
#include "database/uploadtask.h"
#include "launcherglobal.h"
#include "platform/shareroot.h"
#include "upload/uploadthread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

const qint64 kTotal = 2LL * 1024 * 1024 * 1024;
const int kRuns = 7;
const QByteArray kToken = "bench-token";
const QByteArray kBoundary = QByteArray(26, '-');

void silentHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type >= QtCriticalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

long maxRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// --- child: the workers ---------------------------------------------------------------

// Runs one task per file through as many workers; prints seconds and peak memory.
int runWorkers(const QString &server, int mode, const QStringList &files, const QString &shareRoot)
{
    qInstallMessageHandler(silentHandler);
    launcher::hostAddres = server;
    launcher::source = QStringLiteral("Launcher");
    {
        launcher::LoginWriteLocker lock;
        launcher::workMode = mode;
        launcher::mUploadToken = QString::fromLatin1(kToken);
        launcher::sLoginInfo->userName = QStringLiteral("bench");
    }
    if (!shareRoot.isEmpty())
        launcher::setShareMountRootForTests(shareRoot);
    std::vector<std::unique_ptr<UPLOAD_TASK>> tasks;
    std::vector<std::unique_ptr<UploadThread>> workers;
    int finished = 0;
    for (int i = 0; i < files.size(); ++i) {
        auto task = std::make_unique<UPLOAD_TASK>();
        task->id = QStringLiteral("bench-%1").arg(i);
        task->status = UPLOAD_STATUS_STOP;
        task->filePath = files.at(i);
        task->fileName = QFileInfo(files.at(i)).fileName();
        task->tenantId = QStringLiteral("t1");
        task->createUserId = QStringLiteral("u1");
        task->resourceId = QStringLiteral("res-%1").arg(i);
        task->destFilePath = QStringLiteral("/bench");
        task->destUncPath = QStringLiteral("\\\\srv\\media\\bench");
        task->destRelativePath = QStringLiteral("bench");
        task->sourceName = QStringLiteral("copy-%1").arg(i);
        tasks.push_back(std::move(task));
    }
    {
        QMutexLocker locker(&launcher::uploadTaskQueueMutex);
        for (auto &task : tasks)
            launcher::uploadTaskWorkQueue.append(task.get());
    }
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < files.size(); ++i) {
        workers.push_back(std::make_unique<UploadThread>());
        QObject::connect(workers.back().get(), &UploadThread::uploadFinishedSlot, qApp, [&finished, &workers] {
            ++finished;
            if (finished == int(workers.size()))
                qApp->quit();
        });
        workers.back()->start();
    }
    QCoreApplication::exec();
    const double seconds = clock.elapsed() / 1000.0;
    for (auto &task : tasks) {
        if (task->status.loadAcquire() != UPLOAD_STATUS_SUCCESS) {
            std::fprintf(stderr, "task %s ended in status %d: %s\n", qPrintable(task->id), int(task->status),
                         qPrintable(task->errorDesc.load()));
            return 1;
        }
    }
    workers.clear();
    std::printf("%.3f %ld\n", seconds, maxRssKb());
    return 0;
}

// --- parent ----------------------------------------------------------------------------

bool writeData(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint32 x = 12345;
    for (char &c : block) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    for (qint64 left = size, n = 0; left > 0; ++n) {
        block[0] = char(n);
        const qint64 piece = qMin<qint64>(left, block.size());
        if (f.write(block.constData(), piece) != piece)
            return false;
        left -= piece;
    }
    return true;
}

QByteArray part(const char *name, const QByteArray &value)
{
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

// The chunk bodies the worker sends for a file, one file each, and the curl
// configuration that posts them one after another.
bool writeCurlJob(const QString &file, const QString &dir, const QString &url, QString *config)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = source.size();
    const qint64 chunkSize = launcher::computeChunkSize(size);
    const qint64 chunks = (size + chunkSize - 1) / chunkSize;
    QString text;
    for (qint64 n = 0; n < chunks; ++n) {
        const QByteArray data = source.read(chunkSize);
        QByteArray body = part("filePath", "/bench") + part("fileId", "r1") + part("fileName", "s1.bin")
            + part("resourceName", "") + part("storeType", "0") + part("nameType", "1")
            + part("fileSize", QByteArray::number(size)) + part("chunkSize", QByteArray::number(chunkSize))
            + part("chunk", QByteArray::number(n)) + part("chunks", QByteArray::number(chunks)) + "--" + kBoundary
            + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + QFileInfo(file).fileName().toUtf8()
            + "\"\r\n\r\n" + data + "\r\n--" + kBoundary + "--\r\n";
        const QString bodyPath = QStringLiteral("%1/%2.body%3").arg(dir, QFileInfo(file).fileName()).arg(n);
        QFile out(bodyPath);
        if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size())
            return false;
        if (n > 0)
            text += QStringLiteral("next\n");
        text += QStringLiteral("url = \"%1/plupload/plupload/upload2\"\n").arg(url);
        text += QStringLiteral("header = \"Content-Type: multipart/form-data;boundary=%1; charset=UTF-8\"\n")
                    .arg(QString::fromLatin1(kBoundary));
        text += QStringLiteral("header = \"X-Access-Token: %1\"\nheader = \"ZUBINGORE: ZUB\"\nheader = \"Expect:\"\n")
                    .arg(QString::fromLatin1(kToken));
        // Streamed from the file, curl's fastest way to send a body.
        text += QStringLiteral("upload-file = \"%1\"\nrequest = \"POST\"\noutput = \"/dev/null\"\n").arg(bodyPath);
    }
    *config = dir + QStringLiteral("/") + QFileInfo(file).fileName() + QStringLiteral(".curl");
    QFile out(*config);
    return out.open(QIODevice::WriteOnly) && out.write(text.toUtf8()) == text.toUtf8().size();
}

void sync()
{
    QProcess::execute(QStringLiteral("sync"), {});
}

// Seconds and peak memory of one child run of the workers; negative on failure.
double childRun(const QStringList &arguments, long *maxRss)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(30 * 60 * 1000) || child.exitCode() != 0)
        return -1;
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 2)
        return -1;
    *maxRss = qMax(*maxRss, words.at(1).toLong());
    return words.at(0).toDouble();
}

// Seconds of the processes run side by side; negative on failure.
double runTogether(const QString &program, const QList<QStringList> &argumentLists)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    QElapsedTimer clock;
    clock.start();
    for (const QStringList &arguments : argumentLists) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        processes.back()->start(program, arguments);
    }
    bool ok = true;
    for (auto &p : processes)
        ok = p->waitForFinished(30 * 60 * 1000) && p->exitCode() == 0 && ok;
    return ok ? clock.elapsed() / 1000.0 : -1;
}

// Reads the files once and drops what was read.
void warm(const QStringList &files)
{
    QByteArray block(8 << 20, Qt::Uninitialized);
    for (const QString &path : files) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            while (f.read(block.data(), block.size()) > 0) {
            }
    }
}

// Runs both sides kRuns times, taking turns to go first, with prepare before
// every run; false when a run failed.
bool runBoth(const std::function<double()> &ours, const std::function<double()> &theirs,
             const std::function<void()> &prepare, std::vector<double> *oursTimes, std::vector<double> *theirTimes)
{
    for (int run = 0; run < kRuns; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool oursNow = (run + turn) % 2 == 0;
            prepare();
            const double seconds = oursNow ? ours() : theirs();
            if (seconds < 0)
                return false;
            (oursNow ? oursTimes : theirTimes)->push_back(seconds);
        }
    }
    return true;
}

const double kFloor = 0.9;
const long kPeakMiB = 64;

// The medians side by side, each with the spread of its runs; returns the
// ratio (the tool's time over ours: 1 = as fast).
double printRow(const QString &what, const std::vector<double> &oursTimes, const std::vector<double> &theirTimes,
                long rssKb, const char *tool)
{
    const double mib = kTotal / 1048576.0;
    const double ours = benchsupport::median(oursTimes);
    const double theirs = benchsupport::median(theirTimes);
    const auto range = [](const std::vector<double> &v) {
        const auto [low, high] = std::minmax_element(v.begin(), v.end());
        return QStringLiteral("%1-%2").arg(*low, 0, 'f', 2).arg(*high, 0, 'f', 2);
    };
    std::printf("%-22s %6.2f s (%s) %6.0f MiB/s | %-4s %6.2f s (%s) %6.0f MiB/s | %5.2fx %-6s | peak %ld MiB\n",
                qPrintable(what), ours, qPrintable(range(oursTimes)), mib / ours, tool, theirs,
                qPrintable(range(theirTimes)), mib / theirs, theirs / ours, theirs / ours >= kFloor ? "MET" : "MISSED",
                rssKb / 1024);
    return theirs / ours;
}

int failed(const char *why)
{
    std::fprintf(stderr, "bench_upload: %s\n", why);
    std::printf("SUMMARY bench_upload: FAILED (%s)\n", why);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args.at(1) == QLatin1String("--run")) {
        // --run SERVER MODE SHAREROOT FILE...
        return runWorkers(args.at(2), args.at(3).toInt(), args.mid(5), args.at(4) == QLatin1String("-") ? QString() : args.at(4));
    }
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        return failed("curl is not installed");
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-upload-XXXXXX"));
    benchsupport::Nginx nginx;
    QString error;
    if (!dir.isValid()
        || !nginx.start(QStringLiteral(QUELME_BENCH_DIR "/nginx-upload.conf.in"), dir.path() + QStringLiteral("/nginx"),
                        {}, &error)) {
        return failed(qPrintable(error));
    }

    std::printf("upload worker: %d runs each, median (fastest-slowest); 2 GiB per round\n", kRuns);
    QStringList ratios;
    long peakKb = 0;
    bool allMet = true;
    const auto note = [&](const QString &what, double ratio, long rssKb) {
        ratios << QStringLiteral("%1 %2x").arg(what).arg(ratio, 0, 'f', 2);
        peakKb = qMax(peakKb, rssKb);
        allMet = allMet && ratio >= kFloor;
    };
    for (int workers : {1, 5, 12}) {
        QStringList files;
        QStringList configs;
        QStringList bodies;
        const QString work = dir.filePath(QStringLiteral("n%1").arg(workers));
        QDir().mkpath(work);
        for (int i = 0; i < workers; ++i) {
            const QString file = QStringLiteral("%1/source-%2.bin").arg(work).arg(i);
            QString config;
            if (!writeData(file, kTotal / workers) || !writeCurlJob(file, work, nginx.baseUrl(), &config)) {
                return failed(qPrintable(QStringLiteral("cannot write the files of %1 workers").arg(workers)));
            }
            files << file;
            configs << config;
        }
        for (const QFileInfo &body : QDir(work).entryInfoList({"*.body*"}, QDir::Files))
            bodies << body.filePath();
        QList<QStringList> curlArgs;
        for (const QString &config : qAsConst(configs))
            curlArgs << QStringList{"-s", "-S", "--fail", "-K", config};
        std::vector<double> ours;
        std::vector<double> theirs;
        long rss = 0;
        const bool ok = runBoth([&] { return childRun(QStringList{"--run", nginx.baseUrl(), "1", "-"} + files, &rss); },
                                [&] { return runTogether(curl, curlArgs); },
                                [&] {
                                    sync();
                                    warm(files + bodies);
                                },
                                &ours, &theirs);
        if (!ok)
            return failed(qPrintable(QStringLiteral("a run with %1 workers failed").arg(workers)));
        note(QStringLiteral("chunked %1").arg(workers),
             printRow(QStringLiteral("chunked, %1 worker(s)").arg(workers), ours, theirs, rss, "curl"), rss);
        QDir(work).removeRecursively();
    }

    // Share copy of one file.
    const QString shareRoot = dir.filePath(QStringLiteral("volumes"));
    const QString source = dir.filePath(QStringLiteral("copy-source.bin"));
    if (!QDir().mkpath(shareRoot + QStringLiteral("/media")) || !writeData(source, kTotal)) {
        return failed("cannot write the copy source");
    }
    std::vector<double> ours;
    std::vector<double> theirs;
    long rss = 0;
    const QString copyTarget = shareRoot + QStringLiteral("/media/bench/copy-0.bin");
    const QString cpTarget = shareRoot + QStringLiteral("/media/cp.bin");
    const bool ok = runBoth(
        [&] {
            const double seconds = childRun({"--run", nginx.baseUrl(), "0", shareRoot, source}, &rss);
            return QFileInfo(copyTarget).size() == kTotal ? seconds : -1;
        },
        [&] { return runTogether(QStringLiteral("cp"), {{source, cpTarget}}); },
        [&] {
            QFile::remove(copyTarget);
            QFile::remove(cpTarget);
            sync();
            warm({source});
        },
        &ours, &theirs);
    if (!ok)
        return failed("a copy run failed");
    note(QStringLiteral("share copy"), printRow(QStringLiteral("share copy"), ours, theirs, rss, "cp"), rss);
    std::printf("target: at least %.2fx of curl and of cp, peak at most %ld MiB\n", kFloor, kPeakMiB);
    const bool peakMet = peakKb <= kPeakMiB * 1024;
    std::printf("SUMMARY bench_upload: 2 GiB by the upload workers / curl posting the same chunks, share copy / cp "
                "(1 = as fast): %s (target >= %.2fx); peak %ld MiB (target <= %ld MiB) %s\n",
                qPrintable(ratios.join(QStringLiteral(", "))), kFloor, peakKb / 1024, kPeakMiB,
                allMet && peakMet ? "MET" : "MISSED");
    return 0;
}
