#pragma once

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>

// The client's process-wide message handler.
//
// Once initManager has run, every message any thread emits through qDebug,
// qInfo, qWarning, qCritical or qFatal becomes one line
//   [yyyy-MM-dd hh:mm:ss][Level][0x<thread id>][file:line]message
// appended (UTF-8) to "<dir>/log_yyyyMMdd.txt", emitted as newLog, and handed
// on, wrapped in terminal colour codes, to the handler that was installed
// before. A file is left when it reaches the size limit or 24 hours after it
// was opened; a day's file that is already full is followed by
// "<dir>/log_yyyyMMdd_hhmmss.txt".
//
// Secrets (passwords, tokens, cookies, storage keys) are masked in every
// message before it goes anywhere, see maskSecrets.
//
// Threads: everything below runs under one non-recursive mutex, so lines never
// interleave and a roll happens once. newLog is emitted on the logging thread
// with that mutex held: a receiver must not log synchronously (Qt sends such a
// nested message straight to stderr, unformatted and unmasked).
class LogManager : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(LogManager)

public:
    static LogManager *getInstance();

    // Starts file logging into dir (created on the first write) and installs
    // outputHandler as the process's message handler.
    void initManager(const QString &dir);
    // Closes the file and gives the message handler back to its predecessor.
    void freeManager();

    // The moment the file opened now is to be left: 24 hours from now.
    qint64 calcNextTime() const;

    static void outputHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
    void outputLog(QtMsgType type, const QMessageLogContext &context, const QString &msg);

    qint64 getFileSizeLimit() const;
    void setFileSizeLimit(qint64 limit);

    // The text as HTML, coloured by message type.
    Q_INVOKABLE QString richText(int msgType, QString log);

    // Returns text with the values of credentials (passwords, tokens,
    // cookies, authorization headers, storage keys, signatures, login tickets
    // and session ids) replaced by "***": the rule set of secretmask.h, the
    // same one the server client uses for what it logs.
    static QString maskSecrets(const QString &text);

    // Test seam: every "now" of this class comes from clock when one is set.
    // Only tests call this; a null function restores the real clock.
    static void setClockForTest(std::function<QDateTime()> clock);

signals:
    void newLog(int msgType, QString log);

private:
    LogManager();
    ~LogManager() override;

    void prepareFile();
    // The line between its time stamp and its message: level, thread and
    // source.
    static QByteArray lineHead(QtMsgType type, const QMessageLogContext &context);
    QByteArray timeStamp();

    static QDateTime now();
    static qint64 nowMSecs();

    QtMessageHandler previousHandler = nullptr;
    QFile file;
    QString logDir;
    mutable QMutex mutex;
    qint64 nextTime = 0;
    qint64 fileSizeLimit;
    // True while outputHandler is the installed handler; previousHandler
    // alone cannot tell, since the handler it replaced may be null.
    bool handlerInstalled = false;
    // The "[yyyy-MM-dd hh:mm:ss]" text of the second stampSecond (seconds
    // since the epoch), reused by every line of that second.
    qint64 stampSecond = 0;
    QByteArray stampText;
    // Bytes in the open file: its size at the open plus every line since.
    qint64 fileBytes = 0;
    // The last line, coloured, as bytes and as text; reused by the next.
    QByteArray lineBuffer;
    QString colouredBuffer;
};
