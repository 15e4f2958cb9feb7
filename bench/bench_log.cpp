// Log throughput: lines per second written through qDebug with LogManager
// installed, from 1, 4 and 12 threads, beside a plain fprintf + fflush loop
// into a file from as many threads under one mutex (one flushed line per
// message, as LogManager does). Each figure is measured for a fixed short
// time, so the whole run takes about three seconds.
//
// The handler LogManager hands its coloured lines to is a silent one here, so
// the figure is the cost of formatting, masking and writing the file, not of
// a terminal.

#include "logmanager.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr unsigned long kRunMs = 400;

void silentHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

// Runs work(thread, n) in a loop on `threads` threads for kRunMs and returns
// the lines per second over all of them.
double linesPerSecond(int threads, const std::function<void(int, qint64)> &work)
{
    std::atomic<bool> stop{false};
    std::atomic<qint64> total{0};
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(QThread::create([&stop, &total, &work, t] {
            qint64 n = 0;
            while (!stop.load(std::memory_order_relaxed))
                work(t, n++);
            total += n;
        }));
    }
    QElapsedTimer timer;
    timer.start();
    for (auto &w : workers)
        w->start();
    QThread::msleep(kRunMs);
    stop = true;
    for (auto &w : workers)
        w->wait();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return double(total.load()) / seconds;
}

double logManagerRate(int threads)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QtMessageHandler before = qInstallMessageHandler(silentHandler);
    LogManager::getInstance()->initManager(dir.path());
    const double rate = linesPerSecond(threads, [](int t, qint64 n) {
        qDebug("bench worker %d line %lld: upload chunk finished, 10485760 bytes", t, n);
    });
    LogManager::getInstance()->freeManager();
    qInstallMessageHandler(before);
    return rate;
}

double fprintfRate(int threads)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QByteArray path = dir.filePath(QStringLiteral("plain.txt")).toLocal8Bit();
    std::FILE *file = std::fopen(path.constData(), "a");
    if (!file)
        return 0;
    QMutex mutex;
    const double rate = linesPerSecond(threads, [file, &mutex](int t, qint64 n) {
        QMutexLocker locker(&mutex);
        std::fprintf(file, "[bench][Debug][%p][%s:%d]bench worker %d line %lld: upload chunk finished, 10485760 bytes\n",
                     static_cast<void *>(QThread::currentThreadId()), __FILE__, __LINE__, t, static_cast<long long>(n));
        std::fflush(file);
    });
    std::fclose(file);
    return rate;
}

} // namespace

int main()
{
    std::printf("%-8s %22s %22s %8s\n", "threads", "LogManager lines/s", "fprintf+fflush lines/s", "ratio");
    for (int threads : {1, 4, 12}) {
        const double managed = logManagerRate(threads);
        const double plain = fprintfRate(threads);
        std::printf("%-8d %22.0f %22.0f %8.2f\n", threads, managed, plain, plain > 0 ? managed / plain : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
