#include "folderwalk.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A name shown in a toast: relative to the chosen folder (the folder's own
// name for the folder itself), and its end when it is very long (a folder
// chain beyond the path limit is thousands of characters).
QString shownName(const QString &root, const QString &path)
{
    const int kMaxShown = 60;
    QString name = QDir(root).relativeFilePath(path);
    if (name.isEmpty() || name == QLatin1String("."))
        name = QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
    if (name.size() > kMaxShown)
        name = QStringLiteral("…") + name.right(kMaxShown - 1);
    return name;
}

QString kindText(const QString &kind, const QString &root, const QStringList &paths)
{
    const int kNamed = 3;
    QStringList names;
    for (int i = 0; i < paths.size() && i < kNamed; ++i)
        names << shownName(root, paths.at(i));
    QString text = kind + QString::number(paths.size()) + QStringLiteral("个（") + names.join(QStringLiteral("、"));
    if (paths.size() > kNamed)
        text += QStringLiteral("等");
    return text + QStringLiteral("）");
}

} // namespace

QString FolderWalk::leftOutNotice(const QString &root) const
{
    QStringList parts;
    if (!noExtension.isEmpty())
        parts << kindText(QStringLiteral("无后缀名的文件"), root, noExtension);
    if (!links.isEmpty())
        parts << kindText(QStringLiteral("链接"), root, links);
    if (!unreadable.isEmpty())
        parts << kindText(QStringLiteral("无法读取的文件夹"), root, unreadable);
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("以下内容未导入：") + parts.join(QStringLiteral("；"));
}
