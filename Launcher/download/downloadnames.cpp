#include "downloadnames.h"

#include "launcherglobal.h"
#include "webNet/networkhelper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace downloadnames {

namespace {

bool namesParent(const QString &relative)
{
    const QStringList parts = QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

} // namespace

QString joinUnder(const QString &root, const QString &relative)
{
    if (namesParent(relative))
        return QString();
    return launcher::safeJoinUnder(root, relative);
}

QJsonArray uniqueTargetFileNames(const QString &taskFileInfo, bool libraryDownload, const QString &taskName)
{
    const QJsonArray files = QJsonDocument::fromJson(taskFileInfo.toUtf8()).array();
    QJsonArray result;
    QStringList given;
    for (int i = 0; i < files.size(); ++i) {
        QJsonObject file = files.at(i).toObject();
        QString name = file.value(QLatin1String("targetFileName")).toString();
        if (libraryDownload || name.isEmpty())
            name = taskName;
        name = launcher::filterTargetName(name);
        if (given.contains(name)) {
            const QString number = QLatin1Char('(') + QString::number(i + 1) + QLatin1Char(')');
            const int dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot >= 0)
                name.insert(dot, number);
            else
                name += number;
        }
        file.insert(QStringLiteral("targetFileName"), name);
        given << name;
        result.append(file);
    }
    return result;
}

QString shareSourcePath(const QString &networkPath, const QString &shareRoot)
{
    QString path = networkPath;
    path.remove(QStringLiteral("\\\\"));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = path.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        path = path.mid(slash);
    return joinUnder(shareRoot, path);
}

QUrl directFileUrl(const QString &base, const QString &relativePath, const QString &fileName)
{
    const QUrl root(base.trimmed(), QUrl::StrictMode);
    const QString scheme = root.scheme().toLower();
    if (!root.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || root.host().isEmpty() || root.hasQuery() || root.hasFragment())
        return QUrl();
    QString text = root.toString(QUrl::FullyEncoded);
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    // The relative path and the file name are paths below the base: each of
    // their segments is encoded on its own, so a "#", "?" or "%" in a name
    // stays part of that name.
    QStringList segments;
    const QString relative = relativePath.trimmed();
    if (!relative.isEmpty())
        segments << QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    segments << fileName.split(QLatin1Char('/'));
    QStringList encoded;
    for (const QString &segment : qAsConst(segments)) {
        if (!segment.isEmpty())
            encoded << encodePathSegment(segment);
    }
    if (encoded.isEmpty())
        return QUrl();
    text += encoded.join(QLatin1Char('/'));
    return QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
}

QString speedText(double bytesPerSecond)
{
    if (bytesPerSecond < 0)
        bytesPerSecond = 0;
    double value = bytesPerSecond;
    QString unit = QStringLiteral("bytes/s");
    if (bytesPerSecond >= 1048576) {
        value = bytesPerSecond / 1048576;
        unit = QStringLiteral("MB/s");
    } else if (bytesPerSecond >= 1024) {
        value = bytesPerSecond / 1024;
        unit = QStringLiteral("KB/s");
    }
    return QStringLiteral("%1%2").arg(value, 3, 'f', 1).arg(unit);
}

QString folderNameOfPath(const QString &folderPath)
{
    if (folderPath.isEmpty())
        return QString();
    const QStringList parts = folderPath.mid(1).split(QRegularExpression(QStringLiteral("[\\\\/]")));
    return parts.isEmpty() ? QString() : parts.first();
}

} // namespace downloadnames
