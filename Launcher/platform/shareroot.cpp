/*
 * Keeps the share root behind one mutex: the setters tidy and store a path, and the reader prefers
 * the test value over the platform's or the configured one.
 */
#include "shareroot.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

namespace {

const QString kMacRoot = QStringLiteral("/Volumes");

QMutex g_mutex;
QString g_configured;
QString g_forTests;

} // namespace

namespace launcher {

QString shareMountRoot()
{
    QMutexLocker locker(&g_mutex);
    if (!g_forTests.isEmpty())
        return g_forTests;
#ifdef Q_OS_MACOS
    return kMacRoot;
#else
    return g_configured.isEmpty() ? kMacRoot : g_configured;
#endif
}

void setShareMountRoot(const QString &configured)
{
    QMutexLocker locker(&g_mutex);
    QString root = configured.trimmed();
    // Drops a trailing separator, so "/mnt/shares/" is stored as "/mnt/shares".
    if (!root.isEmpty())
        root = QDir::cleanPath(root);
    g_configured = root;
}

void setShareMountRootForTests(const QString &dir)
{
    QMutexLocker locker(&g_mutex);
    g_forTests = dir.isEmpty() ? QString() : QDir::cleanPath(dir);
}

} // namespace launcher
