#pragma once

#include <QString>

class QFile;

// Names for the player's exports: the display word of an on-screen-text type
// and a file name that is still free.
namespace launcher {

// The display word of an on-screen-text type code, or the code itself.
QString formateOcrType(const QString &type);

// A path that does not exist yet: the path itself, or its name with "(n)"
// before the suffix ("a.txt" -> "a(1).txt", "a(3).txt" -> "a(4).txt").
// Only a suggestion: another writer may take the name before the caller does,
// so whoever writes the file opens it with openUniqueFile.
QString getUniqueFileName(const QString &path);

// Opens a new file under the first free name that getUniqueFileName gives,
// create-exclusive, so an existing file is never overwritten even when
// another writer takes a name between the check and the open. Returns false
// when no file can be created (the directory is missing or not writable);
// on success file is open for writing and file.fileName() is the name taken.
bool openUniqueFile(const QString &path, QFile &file);

} // namespace launcher
