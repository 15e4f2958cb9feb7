#include "logoutmarks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString &folderForTests()
{
    static QString folder;
    return folder;
}

QString hashed(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

} // namespace

void LogoutMarks::setFolderForTests(const QString &folder)
{
    folderForTests() = folder;
}

LogoutMarks::LogoutMarks(const QString &databasePath)
{
    const QString root = !folderForTests().isEmpty()
        ? folderForTests()
        : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/quelme/loggedout");
    // The same file under another spelling of its path is the same database.
    const QFileInfo info(databasePath);
    const QString canonical = info.canonicalFilePath().isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                                                                 : info.canonicalFilePath();
    mFolder = root + QLatin1Char('/') + hashed(canonical);
}

QString LogoutMarks::markPath(const QString &tenantId, const QString &userId) const
{
    return mFolder + QLatin1Char('/') + hashed(tenantId + QLatin1Char('\n') + userId);
}

bool LogoutMarks::mark(const QString &tenantId, const QString &userId, QString *error) const
{
    if (!QDir().mkpath(mFolder)) {
        if (error)
            *error = QStringLiteral("cannot create the folder");
        return false;
    }
    // Written to a new file and renamed into place, synchronised on the way:
    // the mark is there whole or not at all.
    QSaveFile file(markPath(tenantId, userId));
    if (!file.open(QIODevice::WriteOnly) || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool LogoutMarks::isMarked(const QString &tenantId, const QString &userId) const
{
    return QFileInfo::exists(markPath(tenantId, userId));
}

bool LogoutMarks::clear(const QString &tenantId, const QString &userId) const
{
    const QString path = markPath(tenantId, userId);
    return !QFileInfo::exists(path) || QFile::remove(path);
}
