#pragma once

#include <QString>
#include <QStringList>

#include <functional>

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

// The steps of a download that act on its folders after the task began: the
// first open of a target (a transfer's or a copy's), its reopen after a
// connection the server closed, the file a whole answer is written to
// beside the target, that file put in the target's place, the removal of a
// partial copy, and the rename of a finished folder download.
enum class Step { OpenTarget, ReopenTarget, MakeAside, PlaceWhole, RemovePartial, RenameFinished };

// Test seam: hook is called right before each step, on the step's thread
// (a worker's, or the GUI thread for the rename), with the step and the path
// it acts on, so that a test can change the folders exactly between two
// steps. None is set in production; an empty hook removes it.
void setStepHookForTests(std::function<void(Step step, const QString &path)> hook);
// Calls the hook of setStepHookForTests, when one is set.
void beforeStep(Step step, const QString &path);

} // namespace targetfolders
