#pragma once

// Collects every warning, critical or fatal message of the process so that a
// QML test can fail on any of them. A few lines of the platform that do not
// come from our documents (no GPU under the offscreen platform) are let
// through; everything else counts.

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>

namespace QmlWarnings {

inline QMutex &mutex()
{
    static QMutex m;
    return m;
}

inline QStringList &collected()
{
    static QStringList list;
    return list;
}

inline QtMessageHandler &previous()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline bool isPlatformNoise(const QString &msg)
{
    static const char *const noise[] = {
        "failed to acquire GL context to resolve capabilities",
        "QStandardPaths: XDG_RUNTIME_DIR",
    };
    for (const char *n : noise) {
        if (msg.contains(QLatin1String(n)))
            return true;
    }
    return false;
}

inline void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg && !isPlatformNoise(msg)) {
        QMutexLocker lock(&mutex());
        collected().append(msg);
    }
    if (previous())
        previous()(type, context, msg);
}

inline void install()
{
    previous() = qInstallMessageHandler(handler);
}

// The warnings collected since the last call, emptied.
inline QStringList take()
{
    QMutexLocker lock(&mutex());
    QStringList out = collected();
    collected().clear();
    return out;
}

// The exit code of a suite that ran with the engine of the whole client: its
// own warnings (a refused request of a manager, a missing window function of
// a rig) are the engine suites' business, while any warning that names one of
// our documents fails the run.
inline int exitCodeWithDocumentWarnings(int rc)
{
    QStringList warnings;
    for (const QString &w : take()) {
        if (w.contains(QLatin1String("qrc:/")))
            warnings << w;
    }
    if (warnings.isEmpty())
        return rc;
    std::fprintf(stderr, "FAIL: %d warning(s) while the QML tests ran:\n%s\n", int(warnings.size()),
                 qPrintable(warnings.join(QLatin1Char('\n'))));
    return rc ? rc : 1;
}

} // namespace QmlWarnings
