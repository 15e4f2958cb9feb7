/*
 * Works out where a download's files go and where they come from, and formats a speed and a folder
 * name as text. For a task's JSON file list, decidedTargetFileNames takes over the local names
 * already stored and hands the whole list to uniqueTargetFileNames when they do not hold up; both
 * return the entries with "targetFileName" filled in. Names are compared through targetKey, so the
 * two agree on what a clash is. Target folders and share paths are built with joinUnder, where an
 * empty string means refused. The functions keep no state between calls.
 */
#include "downloadnames.h"

#include "launcherglobal.h"
#include "webNet/networkhelper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace downloadnames {

namespace {

// Compares whole segments after unifying the separators: "a/../b" and "a\..\b" both match, while a
// name such as "a..b" does not.
bool namesParent(const QString &relative)
{
    const QStringList parts = QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

} // namespace

// Any ".." segment refuses the path, even one like "docs/../x" that would end up below the root
// again. Callers must check for the empty result before using it as a path.
QString joinUnder(const QString &root, const QString &relative)
{
    if (namesParent(relative))
        return QString();
    return launcher::safeJoinUnder(root, relative);
}

// decidedTargetFileNames looks this key up in the stored JSON. With a different text, names stored
// earlier would no longer be found under it.
const QLatin1String kLocalNameKey("localName");
const QLatin1String kLocalOwnedKey("localOwned");
const QLatin1String kSourceValidatorKey("sourceValidator");
const QLatin1String kSourceWeakTagKey("sourceWeakTag");
const QLatin1String kSourceSizeKey("sourceSize");

// All or nothing: stored names "a.txt" and "A.TXT" share one key, so the second entry discards the
// first as well and every name is worked out anew. Mixing stored and new names could bring in
// fresh clashes.
QJsonArray decidedTargetFileNames(const QString &taskFileInfo, bool libraryDownload, const QString &taskName)
{
    const QJsonArray files = QJsonDocument::fromJson(taskFileInfo.toUtf8()).array();
    QJsonArray result;
    QSet<QString> given;
    for (const QJsonValue &value : files) {
        QJsonObject file = value.toObject();
        const QString name = launcher::filterTargetName(file.value(kLocalNameKey).toString());
        // A stored decision is taken only whole and without a clash.
        if (name.isEmpty() || given.contains(targetKey(name)))
            return uniqueTargetFileNames(taskFileInfo, libraryDownload, taskName);
        given.insert(targetKey(name));
        file.insert(QStringLiteral("targetFileName"), name);
        result.append(file);
    }
    return result;
}

// For comparison only; the names themselves keep their spelling. "Readme.TXT" equals "readme.txt",
// and an accented letter equals its form as base letter plus combining mark.
QString targetKey(const QString &path)
{
    return path.normalized(QString::NormalizationForm_C).toCaseFolded();
}

// An empty folder path means the download folder itself, whereas an empty result means that the
// folder path was refused.
QString targetFolder(const QString &downloadPath, const QString &folderPath)
{
    if (folderPath.isEmpty())
        return downloadPath;
    return joinUnder(downloadPath, folderPath);
}

// Works in list order and keeps the number and order of the entries. A library download gives each
// file the task's name, so three files of "Pack.zip" become "Pack.zip", "Pack(2).zip" and
// "Pack(3).zip".
QJsonArray uniqueTargetFileNames(const QString &taskFileInfo, bool libraryDownload, const QString &taskName,
                                 const std::function<bool(const QString &name)> &takenElsewhere)
{
    const QJsonArray files = QJsonDocument::fromJson(taskFileInfo.toUtf8()).array();
    QJsonArray result;
    QSet<QString> given;
    const auto taken = [&](const QString &name) {
        return name.isEmpty() || given.contains(targetKey(name)) || (takenElsewhere && takenElsewhere(name));
    };
    // The number goes before the last dot: "a.tar.gz" with 2 gives "a.tar(2).gz", and "readme"
    // gives "readme(2)".
    const auto numbered = [](const QString &name, int n) {
        QString out = name;
        const QString number = QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
        const int dot = out.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            out.insert(dot, number);
        else
            out += number;
        return out;
    };
    for (int i = 0; i < files.size(); ++i) {
        QJsonObject file = files.at(i).toObject();
        QString name = file.value(QLatin1String("targetFileName")).toString();
        if (libraryDownload || name.isEmpty())
            name = taskName;
        name = launcher::filterTargetName(name);
        // A name that cleaning empties falls back to the file's own name,
        // before the clash test, so the fallback cannot meet a numbered name.
        if (name.isEmpty())
            name = launcher::filterTargetName(file.value(QLatin1String("fileName")).toString());
        if (taken(name)) {
            // A clash inside the task takes the file's position; a name that
            // only another task holds, or a position that is taken too, the
            // first free number from 2.
            const bool inTask = name.isEmpty() || given.contains(targetKey(name));
            // With "a.txt", "a(3).txt", "a.txt", the third file first tries "a(3).txt", finds it
            // taken and ends as "a(2).txt". A name that is still empty becomes the number alone,
            // "(1)" for the first file.
            QString candidate = inTask ? numbered(name, i + 1) : QString();
            for (int n = 2; candidate.isEmpty() || taken(candidate); ++n)
                candidate = numbered(name, n);
            name = candidate;
        }
        file.insert(QStringLiteral("targetFileName"), name);
        // The final name is recorded, not the wanted one, so later files are also tested against
        // numbered names.
        given.insert(targetKey(name));
        result.append(file);
    }
    return result;
}

// Swaps the host of a network path for the local share root: "\\host\share\f.txt" becomes
// "/share/f.txt", joined below shareRoot.
QString shareSourcePath(const QString &networkPath, const QString &shareRoot)
{
    QString path = networkPath;
    // Must come before the separators are converted. Otherwise the leading pair would become "//",
    // the first slash would be at position 0, and the host would stay in the path.
    path.remove(QStringLiteral("\\\\"));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = path.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        path = path.mid(slash);
    return joinUnder(shareRoot, path);
}

// An empty URL means refused. The base must be http or https with a host; a query or fragment on
// it would swallow the path appended below.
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
        // Skipping empty segments keeps leading, trailing and doubled slashes out of the result:
        // "/a//b/" adds just "a" and "b".
        if (!segment.isEmpty())
            encoded << encodePathSegment(segment);
    }
    if (encoded.isEmpty())
        return QUrl();
    text += encoded.join(QLatin1Char('/'));
    return QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
}

// Steps are 1024-based: 1536 gives "1.5KB/s" and 1048576 gives "1.0MB/s". Negative speeds show as
// "0.0bytes/s".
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

// The first character is dropped unread, so the path has to start with a separator: "/Docs/Plans"
// gives "Docs", and "/" alone gives an empty name.
QString folderNameOfPath(const QString &folderPath)
{
    if (folderPath.isEmpty())
        return QString();
    const QStringList parts = folderPath.mid(1).split(QRegularExpression(QStringLiteral("[\\\\/]")));
    return parts.isEmpty() ? QString() : parts.first();
}

} // namespace downloadnames
