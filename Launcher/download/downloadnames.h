#pragma once

#include <QJsonArray>
#include <QString>
#include <QUrl>

#include <functional>

// Names and local paths of download targets and sources, built from server
// and link data. Pure functions, callable on any thread.
namespace downloadnames {

// root + "/" + relative, kept under root (launcher::safeJoinUnder); empty when
// relative names a ".." component or nothing usable. Every local path built
// from server or link data goes through here: an empty answer refuses it.
QString joinUnder(const QString &root, const QString &relative);

// The files array of a task's file information with a unique, cleaned
// "targetFileName" per element: the element's own name (the task's name for
// a library download, or when the element has none; the element's file name
// when that is empty too), cleaned with launcher::filterTargetName; a name
// already given to an earlier element gets "(i)" before its last "." (at its
// end without one), i the element's position from 1; one that takenElsewhere
// reports as another task's, or whose "(i)" is taken as well, the smallest
// free "(n)" from 2. Names are compared after cleaning and without
// regard to case or Unicode composition (the file systems of the target
// platform fold both), so no two elements ever share a target.
QJsonArray uniqueTargetFileNames(const QString &taskFileInfo, bool libraryDownload, const QString &taskName,
                                 const std::function<bool(const QString &name)> &takenElsewhere = {});

// The target names a task's files are written to: the names the manager
// decided and stored with each file ("localName", see the manager's target
// claims), when every file has one; else uniqueTargetFileNames.
QJsonArray decidedTargetFileNames(const QString &taskFileInfo, bool libraryDownload, const QString &taskName);

// The client's own members of a stored file entry, kept across restarts:
// - kLocalNameKey: the target name decided for it once;
// - kLocalOwnedKey: true when that name was free on disk when it was
//   decided, so whatever lies there since was written by the task itself
//   and may be resumed (a file found there at the decision belongs to
//   someone else and is never taken for the task's bytes);
// - kSourceValidatorKey: the server file's validator (a strong ETag, else
//   Last-Modified) that the task's bytes were fetched under, sent back with
//   every resumed range so that a changed file is never stitched; for a
//   copy from the share, the identity (inode, size, modification time,
//   change time; entries of older clients lack the change time) of the
//   source file the target's bytes were copied from;
// - kSourceWeakTagKey: the server file's ETag when that is a weak one
//   (W/"..."): it cannot go in If-Range, but the answer to a resumed range
//   carries the server's current tag, and a different one shows that the
//   file changed;
// - kSourceSizeKey: the size of the server's file as its answers stated it
//   during an earlier run, so a target at that size is complete without
//   asking again.
extern const QLatin1String kLocalNameKey;
extern const QLatin1String kLocalOwnedKey;
extern const QLatin1String kSourceValidatorKey;
extern const QLatin1String kSourceWeakTagKey;
extern const QLatin1String kSourceSizeKey;

// The key under which two target paths count as the same file.
QString targetKey(const QString &path);

// The folder of a task's targets: downloadPath, or downloadPath with the
// task's folderPath below it (kept under it); empty when folderPath cannot
// be kept there.
QString targetFolder(const QString &downloadPath, const QString &folderPath);

// The local path of a file on a mounted share from its network path
// (\\host\share\dir\file): the host is dropped and the rest lies under
// shareRoot (share/dir/file). Empty when the path names a ".." component or
// nothing is left.
QString shareSourcePath(const QString &networkPath, const QString &shareRoot);

// The direct address of a stored file: base (http or https with a host)
// followed by relativePath and fileName as encoded path segments. Invalid
// for any other base.
QUrl directFileUrl(const QString &base, const QString &relativePath, const QString &fileName);

// "%1%2": bytes per second with one decimal, in bytes/s, KB/s or MB/s.
QString speedText(double bytesPerSecond);

// The folder name of a folder download from its folder path: the text after
// the first character up to the first "\" or "/". Empty when there is none.
QString folderNameOfPath(const QString &folderPath);

} // namespace downloadnames
