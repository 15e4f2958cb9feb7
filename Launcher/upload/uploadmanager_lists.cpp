// The upload manager's side of the transfer page: the running and finished
// lists, pause, priority, delete and clear, and the folder walk of an import.

#include "uploadmanager.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

// Symbolic links to directories are not followed: a link back to an
// ancestor would otherwise make the walk endless, and a link elsewhere
// would import files from outside the chosen folder.
void UploadManager::collectSubFolders(const QString &folder, QStringList &folders)
{
    const QFileInfoList dirs = QDir(folder).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &dir : dirs) {
        folders.append(dir.filePath());
        collectSubFolders(dir.filePath(), folders);
    }
}

QJsonArray UploadManager::recursFolderToAllFilesPath(QString folderName)
{
    QStringList folders{folderName};
    collectSubFolders(folderName, folders);
    qDebug() << "recursFolderToAllFilesPath folderList size: " << folders.size();
    QJsonArray paths;
    for (const QString &folder : qAsConst(folders)) {
        qDebug().noquote() << "recursFolderToAllFilesPath folder " << folder;
        const QFileInfoList entries = QDir(folder).entryInfoList(
            {QStringLiteral("*.*")}, QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir())
                continue;
            qDebug().noquote() << " filePath " << entry.filePath();
            paths.append(entry.filePath());
        }
    }
    return paths;
}
