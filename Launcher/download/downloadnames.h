#pragma once

#include <QJsonArray>
#include <QString>
#include <QUrl>

// Names and local paths of download targets and sources, built from server
// and link data. Pure functions, callable on any thread.
namespace downloadnames {

// root + "/" + relative, kept under root (launcher::safeJoinUnder); empty when
// relative names a ".." component or nothing usable. Every local path built
// from server or link data goes through here: an empty answer refuses it.
QString joinUnder(const QString &root, const QString &relative);

// The files array of a task's file information with a unique, cleaned
// "targetFileName" per element: the element's own name (the task's name for
// a library download, or when the element has none), cleaned with
// launcher::filterTargetName; a name already given to an earlier element gets
// "(i)" before its last "." (at its end without one), i the element's
// position from 1. Names are compared after cleaning, so two names that
// clean to the same text never share a target.
QJsonArray uniqueTargetFileNames(const QString &taskFileInfo, bool libraryDownload, const QString &taskName);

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
