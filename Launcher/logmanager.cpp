#include "logmanager.h"

#include "secretmask.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QThread>

#include <cstdio>

namespace {

// A log file is not written any more once it holds this many bytes (60 MiB).
constexpr qint64 kDefaultFileSizeLimit = 62914560;
// A log file is left this long after it was opened, whatever its size.
constexpr qint64 kRollIntervalMs = 24LL * 60 * 60 * 1000;

// The clock seam. Written only by tests, under the instance's mutex.
std::function<QDateTime()> &testClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// How a message type shows: its tag in every line, and the terminal colour
// of its console line.
struct LevelLook {
    const char *tag;
    const char *colour;
};

LevelLook levelLook(int type)
{
    switch (type) {
    case QtDebugMsg:
        return {"[Debug]", "[32m"};
    case QtWarningMsg:
        return {"[Warning]", "[33m"};
    case QtCriticalMsg:
        return {"[Critical]", "[31m"};
    case QtFatalMsg:
        return {"[Fatal]", "[0;31;40m"};
    case QtInfoMsg:
        return {"[Info]", "[34m"};
    default:
        return {"[Unknown]", "[0m"};
    }
}

const char kEscape = 27;

QByteArray coloured(int type, const QByteArray &line)
{
    QByteArray text;
    text.reserve(line.size() + 16);
    text += kEscape;
    text += levelLook(type).colour;
    text += line;
    text += kEscape;
    text += "[0m";
    return text;
}

} // namespace

LogManager::LogManager()
    : fileSizeLimit(kDefaultFileSizeLimit)
{
}

LogManager::~LogManager()
{
    QMutexLocker locker(&mutex);
    file.close();
    if (handlerInstalled) {
        qInstallMessageHandler(previousHandler);
        previousHandler = nullptr;
        handlerInstalled = false;
    }
}

LogManager *LogManager::getInstance()
{
    static LogManager instance;
    return &instance;
}

void LogManager::initManager(const QString &dir)
{
    QMutexLocker locker(&mutex);
    // A second call only changes the directory: installing the handler again
    // would make it its own predecessor and recurse.
    if (logDir != dir)
        file.close();
    logDir = dir;
    nextTime = calcNextTime();
    if (!handlerInstalled) {
        previousHandler = qInstallMessageHandler(&LogManager::outputHandler);
        handlerInstalled = true;
    }
}

void LogManager::freeManager()
{
    QMutexLocker locker(&mutex);
    file.close();
    if (handlerInstalled) {
        // A null predecessor reinstalls Qt's default handler.
        qInstallMessageHandler(previousHandler);
        previousHandler = nullptr;
        handlerInstalled = false;
    }
}

qint64 LogManager::calcNextTime() const
{
    return nowMSecs() + kRollIntervalMs;
}

void LogManager::outputHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    getInstance()->outputLog(type, context, msg);
}

void LogManager::outputLog(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    // The parts of the line that depend on neither the clock nor the file
    // are made before the lock, so that threads format side by side.
    const QByteArray tail = lineTail(type, context, msg);

    // A message raised on this thread while the handler runs (a newLog
    // receiver that logs) never gets here: Qt prints it to stderr itself.
    QMutexLocker locker(&mutex);

    prepareFile();
    QByteArray line;
    line.reserve(32 + tail.size());
    line += timeStamp();
    line += tail;
    if (file.isOpen()) {
        line += '\n';
        // Written and flushed before anything else, so a fatal message is
        // on disk before Qt aborts.
        const qint64 written = file.write(line);
        file.flush();
        if (written > 0)
            fileBytes += written;
        line.chop(1);
    }
    // Without a receiver the text of the signal is not made at all.
    static const QMetaMethod newLogSignal = QMetaMethod::fromSignal(&LogManager::newLog);
    if (isSignalConnected(newLogSignal))
        emit newLog(type, QString::fromUtf8(line));
    passOn(type, context, coloured(type, line));
}

QByteArray LogManager::timeStamp()
{
    // Local time costs a time-zone lookup (a stat of /etc/localtime) per
    // call; the text changes once a second, so it is made once a second.
    const qint64 ms = nowMSecs();
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != stampSecond || stampText.isEmpty()) {
        stampSecond = second;
        stampText = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("[yyyy-MM-dd hh:mm:ss]")).toUtf8();
    }
    return stampText;
}

QByteArray LogManager::lineTail(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    const QByteArray text = maskSecretValues(msg).toUtf8();
    const int fileLength = context.file ? int(qstrlen(context.file)) : 0;
    QByteArray tail;
    tail.reserve(48 + fileLength + text.size());
    tail += levelLook(type).tag;
    tail += "[0x";
    tail += QByteArray::number(quintptr(QThread::currentThreadId()), 16);
    tail += "][";
    tail.append(context.file, fileLength);
    tail += ':';
    tail += QByteArray::number(context.line);
    tail += ']';
    tail += text;
    return tail;
}

void LogManager::passOn(QtMsgType type, const QMessageLogContext &context, const QByteArray &line) const
{
    if (previousHandler) {
        previousHandler(type, context, QString::fromUtf8(line));
        return;
    }
    // One write for the whole line: stderr is unbuffered.
    QByteArray bytes = line;
    bytes += '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void LogManager::prepareFile()
{
    if (nowMSecs() >= nextTime) {
        file.close();
        nextTime = calcNextTime();
    }
    // The size is checked before each write, so a file may exceed the limit
    // by its last line. This process is the file's only writer: its size is
    // what it held when opened plus what was written since, kept without
    // asking the file system for every line.
    if (file.isOpen() && fileBytes >= fileSizeLimit)
        file.close();
    if (file.isOpen())
        return;

    // Nothing is reported when this fails: the open below fails and says so.
    if (!logDir.isEmpty())
        QDir().mkpath(logDir);
    const QDateTime current = now();
    const QString date = current.toString(QStringLiteral("yyyyMMdd"));
    QString name = QStringLiteral("%1/log_%2.txt").arg(logDir, date);
    const QFileInfo dayFile(name);
    if (dayFile.exists() && dayFile.size() >= fileSizeLimit)
        name = QStringLiteral("%1/log_%2_%3.txt").arg(logDir, date, current.toString(QStringLiteral("hhmmss")));

    file.setFileName(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        emit newLog(QtWarningMsg, QStringLiteral("Open log file error:") + file.errorString() + file.fileName());
        return;
    }
    fileBytes = file.size();
}

qint64 LogManager::getFileSizeLimit() const
{
    QMutexLocker locker(&mutex);
    return fileSizeLimit;
}

void LogManager::setFileSizeLimit(qint64 limit)
{
    QMutexLocker locker(&mutex);
    fileSizeLimit = limit;
}

QString LogManager::richText(int msgType, QString log)
{
    QLatin1String start("<span style='color:red;'>");
    switch (msgType) {
    case QtDebugMsg:
        start = QLatin1String("<span style='color:green;'>");
        break;
    case QtWarningMsg:
        start = QLatin1String("<span style='color:gold;'>");
        break;
    case QtInfoMsg:
        start = QLatin1String("<span style='color:blue;'>");
        break;
    default:
        break;
    }
    // A log line is plain text: markup in it (an HTML error page, a tag in a
    // file name) is shown, not interpreted.
    return start + log.toHtmlEscaped() + QLatin1String("</span>");
}

QString LogManager::maskSecrets(const QString &text)
{
    return maskSecretValues(text);
}

void LogManager::setClockForTest(std::function<QDateTime()> clock)
{
    LogManager *self = getInstance();
    QMutexLocker locker(&self->mutex);
    testClock() = std::move(clock);
}

QDateTime LogManager::now()
{
    const std::function<QDateTime()> &clock = testClock();
    return clock ? clock() : QDateTime::currentDateTime();
}

qint64 LogManager::nowMSecs()
{
    const std::function<QDateTime()> &clock = testClock();
    return clock ? clock().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}
