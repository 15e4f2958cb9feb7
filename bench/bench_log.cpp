// Log throughput: lines per second written through qDebug with LogManager
// installed, from 1, 4 and 12 threads, beside a floor that does the same work
// with the C library: under one mutex, the same line bytes (time stamp, level,
// thread id, file and line, message) appended to a file and flushed once per
// line, then the same line in its terminal colours written to stderr and
// flushed. Standard error goes to /dev/null for the whole run: the figure is
// the cost of the work, not of a terminal.
//
// LogManager runs as in the client: masking, its file, newLog, and the
// coloured copy handed to the handler that was installed before it (Qt's
// default handler, which writes to stderr).
//
// Each figure is measured for a short fixed time; both sides are measured in
// turn, five rounds, and the median of the rounds is reported.

#include "logmanager.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned long kRunMs = 300;
constexpr int kRounds = 5;
constexpr double kTarget = 0.5;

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
    LogManager::getInstance()->initManager(dir.path());
    const double rate = linesPerSecond(threads, [](int t, qint64 n) {
        qDebug("bench worker %d line %lld: upload chunk finished, 10485760 bytes", t, n);
    });
    LogManager::getInstance()->freeManager();
    return rate;
}

// The floor's time stamp, remade once a second as LogManager does.
struct Stamp
{
    time_t second = -1;
    char text[32] = {};
    const char *now()
    {
        const time_t t = std::time(nullptr);
        if (t != second) {
            second = t;
            std::tm local {};
            localtime_r(&t, &local);
            std::strftime(text, sizeof text, "[%Y-%m-%d %H:%M:%S]", &local);
        }
        return text;
    }
};

double floorRate(int threads)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QByteArray path = dir.filePath(QStringLiteral("log_floor.txt")).toLocal8Bit();
    std::FILE *file = std::fopen(path.constData(), "a");
    if (!file)
        return 0;
    QMutex mutex;
    Stamp stamp;
    const double rate = linesPerSecond(threads, [file, &mutex, &stamp](int t, qint64 n) {
        QMutexLocker locker(&mutex);
        char line[512];
        const int length = std::snprintf(
            line, sizeof line, "%s[Debug][0x%llx][%s:%d]bench worker %d line %lld: upload chunk finished, 10485760 bytes",
            stamp.now(), static_cast<unsigned long long>(reinterpret_cast<quintptr>(QThread::currentThreadId())),
            __FILE__, __LINE__, t, static_cast<long long>(n));
        std::fwrite(line, 1, size_t(length), file);
        std::fputc('\n', file);
        std::fflush(file);
        std::fprintf(stderr, "\033[32m%s\033[0m\n", line);
        std::fflush(stderr);
    });
    std::fclose(file);
    return rate;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main()
{
    // The stderr copy of both sides goes nowhere.
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull < 0 || ::dup2(devNull, STDERR_FILENO) < 0) {
        std::printf("bench_log: cannot send stderr to /dev/null\n");
        return 1;
    }
    ::close(devNull);

    std::printf("bench_log: lines per second, median of %d rounds of %lu ms per side\n", kRounds, kRunMs);
    std::printf("%-8s %20s %20s %8s %18s\n", "threads", "LogManager lines/s", "floor lines/s", "ratio", "ratios of rounds");
    QString summary;
    bool met = true;
    for (int threads : {1, 4, 12}) {
        std::vector<double> managed, plain, ratios;
        for (int round = 0; round < kRounds; ++round) {
            managed.push_back(logManagerRate(threads));
            plain.push_back(floorRate(threads));
            ratios.push_back(plain.back() > 0 ? managed.back() / plain.back() : 0.0);
        }
        const double ratio = median(ratios);
        QString all;
        for (double r : ratios)
            all += QString::number(r, 'f', 2) + QLatin1Char(' ');
        std::printf("%-8d %20.0f %20.0f %8.2f   %s\n", threads, median(managed), median(plain), ratio,
                    qPrintable(all.trimmed()));
        summary += QStringLiteral("%1 thr %2x, ").arg(threads).arg(ratio, 0, 'f', 2);
        met = met && ratio >= kTarget;
    }
    summary.chop(2);
    std::printf("SUMMARY bench_log: LogManager / fprintf floor (same bytes, flush per line, stderr copy): %s "
                "(target >= %.2f) %s\n",
                qPrintable(summary), kTarget, met ? "MET" : "MISSED");
    return 0;
}
