#pragma once

// Every message the test process logs, kept so that a test can look for a
// line (a warning, or the trace of something that changes nothing visible);
// each message still reaches the handler that was installed before.

#include <QString>
#include <QStringList>
#include <QtGlobal>

inline QStringList &loggedMessages()
{
    static QStringList messages;
    return messages;
}

inline void installMessageRecorder()
{
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        loggedMessages().append(message);
        if (previous)
            previous(type, context, message);
    });
}

// True when a logged message contains text.
inline bool logged(const QString &text)
{
    for (const QString &line : qAsConst(loggedMessages())) {
        if (line.contains(text))
            return true;
    }
    return false;
}
