#pragma once

#include <QString>
#include <QStringList>

// The folders download targets are written to. The root a download is given
// (the user's download folder, or the folder chosen for a library download)
// is the user's own choice and may be reached through a link. Every folder
// below it that a download makes or enters must be a real folder inside it:
// a symbolic link there (planted, or left by anything else) could lead the
// bytes anywhere, whoever runs the client. Callable on any thread.
namespace targetfolders {

// The levels of a relative path that launcher::safeJoinUnder keeps: "\" and
// "/" separate, and "", "." and ".." are left out.
QStringList levelsOf(const QString &relative);

// Makes root (with its parents) when it is missing, then each of levels below
// it in turn, and enters none that is a symbolic link or not a folder. True
// when root + levels is a real folder; otherwise false and *refused (when
// given) is the first path that was refused or could not be made. A level
// swapped for a link between this test and a later open is not caught here.
bool makeRealFolders(const QString &root, const QStringList &levels, QString *refused = nullptr);

} // namespace targetfolders
