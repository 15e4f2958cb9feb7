#include "logmanager.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

namespace {

// A log file is not written any more once it holds this many bytes (60 MiB).
constexpr qint64 kDefaultFileSizeLimit = 62914560;
// A log file is left this long after it was opened, whatever its size.
constexpr qint64 kRollIntervalMs = 24LL * 60 * 60 * 1000;

const QChar kEscape(27);

// The clock seam. Written only by tests, under the instance's mutex.
std::function<QDateTime()> &testClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// How a message type shows: its tag in every line, and the terminal colour
// of its console line.
struct LevelLook {
    QLatin1String tag;
    QLatin1String colour;
};

LevelLook levelLook(int type)
{
    switch (type) {
    case QtDebugMsg:
        return {QLatin1String("[Debug]"), QLatin1String("[32m")};
    case QtWarningMsg:
        return {QLatin1String("[Warning]"), QLatin1String("[33m")};
    case QtCriticalMsg:
        return {QLatin1String("[Critical]"), QLatin1String("[31m")};
    case QtFatalMsg:
        return {QLatin1String("[Fatal]"), QLatin1String("[0;31;40m")};
    case QtInfoMsg:
        return {QLatin1String("[Info]"), QLatin1String("[34m")};
    default:
        return {QLatin1String("[Unknown]"), QLatin1String("[0m")};
    }
}

QString coloured(int type, const QString &line)
{
    QString text;
    text.reserve(line.size() + 16);
    text += kEscape;
    text += levelLook(type).colour;
    text += line;
    text += kEscape;
    text += QLatin1String("[0m");
    return text;
}

// Names whose values never reach a log. A name also matches as the end of a
// longer name (userPassword, refresh_token, Set-Cookie, appSecret).
const QLatin1String kSecretNeedles[] = {
    QLatin1String("pass"),   QLatin1String("pwd"),           QLatin1String("token"),
    QLatin1String("secret"), QLatin1String("cookie"),        QLatin1String("authorization"),
    QLatin1String("access_key"),
};

const QRegularExpression &secretPattern()
{
    // head: the name, an optional closing quote (possibly escaped, as QDebug
    // prints a quoted string), the separator. Then the value: \"...\",
    // "...", '...' or a bare run that stops at the usual delimiters; an
    // authorization scheme word belongs to the value.
    static const QRegularExpression re = [] {
        QRegularExpression r(
            QStringLiteral(
                R"((?<head>[\w-]*(?:password|passwd|pwd|token|secret|secret_access_key|access_key_id|authorization|cookie))"
                R"((?:\\?["'])?\s*[:=]\s*))"
                R"((?:(?<eq>\\"(?:[^"\\]|\\(?!"))*\\")|(?<dq>"(?:[^"\\]|\\.)*")|(?<sq>'[^']*'))"
                R"(|(?<bare>(?:(?:bearer|basic|digest|negotiate)\s+)?[^\s&,;"'\\<>(){}\[\]]+)))"),
            QRegularExpression::CaseInsensitiveOption);
        r.optimize();
        return r;
    }();
    return re;
}

// The cheap test in front of the pattern: does any name occur at all?
// One pass, ASCII case folding; most lines hold none of the names.
inline ushort foldAscii(ushort c)
{
    return (c >= 'A' && c <= 'Z') ? ushort(c + ('a' - 'A')) : c;
}

bool mayHoldSecret(const QString &text)
{
    const QChar *chars = text.constData();
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const ushort first = foldAscii(chars[i].unicode());
        if (first != 'p' && first != 't' && first != 's' && first != 'c' && first != 'a')
            continue;
        for (const QLatin1String &needle : kSecretNeedles) {
            if (needle.size() > size - i || ushort(needle.at(0).unicode()) != first)
                continue;
            int k = 1;
            while (k < needle.size() && foldAscii(chars[i + k].unicode()) == ushort(needle.at(k).unicode()))
                ++k;
            if (k == needle.size())
                return true;
        }
    }
    return false;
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
    // A message raised on this thread while the handler runs (a newLog
    // receiver that logs) never gets here: Qt prints it to stderr itself.
    QMutexLocker locker(&mutex);

    const QString line = formatLine(type, context, msg);
    prepareFile();
    if (file.isOpen()) {
        QByteArray bytes = line.toUtf8();
        bytes += '\n';
        // Written and flushed before anything else, so a fatal message is
        // on disk before Qt aborts.
        file.write(bytes);
        file.flush();
    }
    emit newLog(type, line);
    passOn(type, context, coloured(type, line));
}

QString LogManager::timeStamp()
{
    // Local time costs a time-zone lookup (a stat of /etc/localtime) per
    // call; the text changes once a second, so it is made once a second.
    const qint64 ms = nowMSecs();
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != stampSecond || stampText.isEmpty()) {
        stampSecond = second;
        stampText = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("[yyyy-MM-dd hh:mm:ss]"));
    }
    return stampText;
}

QString LogManager::formatLine(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    const QString text = maskSecrets(msg);
    const QString fileName = QString::fromUtf8(context.file);
    QString line;
    line.reserve(64 + fileName.size() + text.size());
    line += timeStamp();
    line += levelLook(type).tag;
    line += QLatin1String("[0x");
    line += QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
    line += QLatin1String("][");
    line += fileName;
    line += QLatin1Char(':');
    line += QString::number(context.line);
    line += QLatin1Char(']');
    line += text;
    return line;
}

void LogManager::passOn(QtMsgType type, const QMessageLogContext &context, const QString &line) const
{
    if (previousHandler) {
        previousHandler(type, context, line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fputs(bytes.constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void LogManager::prepareFile()
{
    if (nowMSecs() >= nextTime) {
        file.close();
        nextTime = calcNextTime();
    }
    // The size is checked before each write, so a file may exceed the limit
    // by its last line.
    if (file.isOpen() && file.size() >= fileSizeLimit)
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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        emit newLog(QtWarningMsg, QStringLiteral("Open log file error:") + file.errorString() + file.fileName());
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
    if (!mayHoldSecret(text))
        return text;

    const QRegularExpression &re = secretPattern();
    QString result;
    int copied = 0;
    int from = 0;
    for (;;) {
        const QRegularExpressionMatch m = re.match(text, from);
        if (!m.hasMatch())
            break;
        const int valueStart = m.capturedEnd(QStringLiteral("head"));
        int valueEnd = m.capturedEnd();
        QLatin1String quote("");
        if (m.capturedLength(QStringLiteral("eq")) > 0) {
            quote = QLatin1String("\\\"");
        } else if (m.capturedLength(QStringLiteral("dq")) > 0) {
            quote = QLatin1String("\"");
        } else if (m.capturedLength(QStringLiteral("sq")) > 0) {
            quote = QLatin1String("'");
        } else if (m.captured(QStringLiteral("head")).contains(QLatin1String("cookie"), Qt::CaseInsensitive)) {
            // "Cookie: a=1; SESSION=x" carries several values: all of them go.
            while (valueEnd < text.size()) {
                const QChar c = text.at(valueEnd);
                if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('"')
                    || c == QLatin1Char('\'') || c == QLatin1Char('\\'))
                    break;
                ++valueEnd;
            }
        }
        result.append(text.constData() + copied, valueStart - copied);
        result += quote;
        result += QLatin1String("***");
        result += quote;
        copied = valueEnd;
        from = valueEnd;
    }
    if (copied == 0)
        return text;
    result.append(text.constData() + copied, text.size() - copied);
    return result;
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
