#include "targetfolders.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace targetfolders {

namespace {

QMutex g_hookMutex;
std::function<void(Step, const QString &)> g_stepHook;

} // namespace

void setStepHookForTests(std::function<void(Step step, const QString &path)> hook)
{
    QMutexLocker locker(&g_hookMutex);
    g_stepHook = std::move(hook);
}

void beforeStep(Step step, const QString &path)
{
    std::function<void(Step, const QString &)> hook;
    {
        QMutexLocker locker(&g_hookMutex);
        hook = g_stepHook;
    }
    if (hook)
        hook(step, path);
}

QStringList levelsOf(const QString &relative)
{
    QStringList kept;
    const QStringList parts = QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (!part.isEmpty() && part != QLatin1String(".") && part != QLatin1String(".."))
            kept << part;
    }
    return kept;
}

bool makeRealFolders(const QString &root, const QStringList &levels, QString *refused)
{
    const auto refuse = [refused](const QString &path, const char *why) {
        qWarning().noquote() << "download folder refused:" << path << why;
        if (refused)
            *refused = path;
        return false;
    };
    if (root.isEmpty())
        return refuse(root, "(no root)");
    if (!QFileInfo(root).isDir() && !QDir().mkpath(root))
        return refuse(root, "cannot be made");
    QString path = QDir::cleanPath(QDir(root).absolutePath());
    for (const QString &level : levels) {
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += level;
        // isSymLink looks at the entry itself, exists and isDir where it leads.
        const QFileInfo entry(path);
        if (!entry.isSymLink() && !entry.exists()) {
            // Made by someone else meanwhile is as good, if it is a folder.
            if (!QDir().mkdir(path) && !QFileInfo::exists(path))
                return refuse(path, "cannot be made");
        }
        const QFileInfo made(path);
        if (made.isSymLink())
            return refuse(path, "is a symbolic link");
        if (!made.isDir())
            return refuse(path, "is not a folder");
    }
    return true;
}

} // namespace targetfolders
