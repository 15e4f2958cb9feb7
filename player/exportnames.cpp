/*
 * Turns on-screen-text type codes into Chinese display words, and finds and opens file names that
 * are still free. openUniqueFile takes a suggestion from getUniqueFileName and tries to create
 * exactly that file; if another writer got there first, it asks again from the original path.
 * Nothing reserves a name between the two steps, so only the exclusive open settles who has it.
 */
#include "exportnames.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <limits>

namespace launcher {

QString formateOcrType(const QString &type)
{
    static const QHash<QString, QString> words = {
        { QStringLiteral("titles"), QStringLiteral("标题") },
        { QStringLiteral("subtitles"), QStringLiteral("内容") },
        { QStringLiteral("tv_logos"), QStringLiteral("频道") },
        { QStringLiteral("logos"), QStringLiteral("角标") },
        { QStringLiteral("introduce"), QStringLiteral("人物介绍") },
        { QStringLiteral("banner"), QStringLiteral("条幅") },
    };
    return words.value(type, type);
}

namespace {

// The n-th candidate name "dir/base(n).suffix".
QString candidateName(const QString &dir, const QString &base, int n, const QString &suffix)
{
    // One arg() call fills all four markers in a single pass, so a "%1" inside a folder or base
    // name stays as it is.
    return QStringLiteral("%1/%2(%3)%4")
        .arg(dir, base, QString::number(n), suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

} // namespace

QString getUniqueFileName(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one; isSymLink() still counts that name
    // as taken.
    if (!info.exists() && !info.isSymLink())
        return path;

    const QString dir = info.path();
    // Only the last dot splits the name: "a.tar.gz" becomes "a.tar(1).gz".
    QString base = info.completeBaseName();
    const QString suffix = info.suffix();

    static const QRegularExpression counter(QStringLiteral("\\(([0-9]+)\\)$"));
    int n = 1;
    const QRegularExpressionMatch match = counter.match(base);
    if (match.hasMatch()) {
        bool ok = false;
        const int found = match.captured(1).toInt(&ok);
        // A counter too large for an int, or already at its maximum, starts again at 1.
        n = (ok && found < std::numeric_limits<int>::max()) ? found + 1 : 1;
        base.chop(match.capturedLength(0));
    }

    QString candidate = candidateName(dir, base, n, suffix);
    while (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink()) {
        if (n == std::numeric_limits<int>::max())
            break;
        candidate = candidateName(dir, base, ++n, suffix);
    }
    return candidate;
}

bool openUniqueFile(const QString &path, QFile &file)
{
    // A name that was free when asked may be taken before the open; then ask
    // again. The bound only stops a directory that keeps filling up forever.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString name = getUniqueFileName(path);
        file.setFileName(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return false; // not a lost race: the file cannot be created there
    }
    return false;
}

} // namespace launcher
