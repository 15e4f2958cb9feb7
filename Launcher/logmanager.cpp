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
// The line buffers keep their memory from message to message up to this
// size (the longest lines of a session, such as a result page, fit).
constexpr int kKeptBufferBytes = 1 << 20;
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
    // are made before the lock, so that threads format side by side: the
    // masking and the encoding are what a long message costs.
    const QString masked = maskSecretValues(msg);
    const QByteArray head = lineHead(type, context);
    const QByteArray text = masked.toUtf8();

    // A message raised on this thread while the handler runs (a newLog
    // receiver that logs) never gets here: Qt prints it to stderr itself.
    QMutexLocker locker(&mutex);

    prepareFile();
    const QByteArray stamp = timeStamp();
    // One buffer holds the coloured line: the colour, the line the file gets
    // (with its newline), then the reset sequence in place of the newline.
    // A long message is thus copied once, not once per form of the line.
    const char *colour = levelLook(type).colour;
    const int colourSize = 1 + int(qstrlen(colour));
    // The buffers are kept from line to line: fresh memory for a long line
    // costs more than the copy into it.
    QByteArray &buffer = lineBuffer;
    buffer.resize(0);
    buffer.reserve(colourSize + stamp.size() + head.size() + text.size() + 8);
    buffer += kEscape;
    buffer += colour;
    buffer += stamp;
    buffer += head;
    buffer += text;
    buffer += '\n';
    const char *line = buffer.constData() + colourSize;
    const int lineSize = buffer.size() - colourSize - 1;
    if (file.isOpen()) {
        // Written and flushed before anything else, so a fatal message is
        // on disk before Qt aborts.
        const qint64 written = file.write(line, lineSize + 1);
        file.flush();
        if (written > 0)
            fileBytes += written;
    }
    // Without a receiver the text of the signal is not made at all.
    static const QMetaMethod newLogSignal = QMetaMethod::fromSignal(&LogManager::newLog);
    if (isSignalConnected(newLogSignal))
        emit newLog(type, QString::fromUtf8(line, lineSize));
    buffer.chop(1);
    buffer += kEscape;
    buffer += "[0m";
    if (previousHandler) {
        // The handler takes text: made of the pieces, the message is copied
        // as it is rather than decoded again from the line.
        const int prefixSize = colourSize + stamp.size() + head.size();
        QString &coloured = colouredBuffer;
        coloured.resize(0);
        coloured.reserve(prefixSize + masked.size() + 4);
        coloured += QString::fromUtf8(buffer.constData(), prefixSize);
        coloured += masked;
        coloured += QLatin1Char(kEscape);
        coloured += QLatin1String("[0m");
        previousHandler(type, context, coloured);
    } else {
        // One write for the whole line: stderr is unbuffered.
        buffer += '\n';
        std::fwrite(buffer.constData(), 1, size_t(buffer.size()), stderr);
        std::fflush(stderr);
    }
    // A rare huge message does not keep its memory.
    if (buffer.capacity() > kKeptBufferBytes)
        buffer = QByteArray();
    if (colouredBuffer.capacity() > kKeptBufferBytes / 2)
        colouredBuffer = QString();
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

QByteArray LogManager::lineHead(QtMsgType type, const QMessageLogContext &context)
{
    const int fileLength = context.file ? int(qstrlen(context.file)) : 0;
    QByteArray head;
    head.reserve(48 + fileLength);
    head += levelLook(type).tag;
    head += "[0x";
    head += QByteArray::number(quintptr(QThread::currentThreadId()), 16);
    head += "][";
    head.append(context.file, fileLength);
    head += ':';
    head += QByteArray::number(context.line);
    head += ']';
    return head;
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
