#pragma once

#include <QString>
#include <QStringList>

// What the folder walk of an import took, and what it left out and why, so
// that the user is told (UploadManager::walkFolder). Paths are full paths.
//
// Hidden entries are left out without a word: they are not shown to the
// user elsewhere either (".DS_Store" and the like would only be noise).
// Entries that are neither folders nor regular files (sockets, pipes,
// devices) are left out as well.
struct FolderWalk
{
    // The files the import takes, in walk order.
    QStringList files;
    // Regular files whose name has no dot.
    QStringList noExtension;
    // Symbolic links, to files or folders, broken ones too: never followed,
    // since a link may lead out of the chosen folder (or back up into it).
    QStringList links;
    // Folders that could not be listed (no rights, a path longer than the
    // system allows, gone meanwhile), the chosen folder itself included.
    QStringList unreadable;

    bool leftOutAny() const { return !noExtension.isEmpty() || !links.isEmpty() || !unreadable.isEmpty(); }

    // The user's notice of what was left out, with paths relative to root
    // (at most three named per kind); empty when nothing was.
    QString leftOutNotice(const QString &root) const;
};
