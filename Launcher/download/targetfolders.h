#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// The folders download targets are written to. The root a download is given
// (the user's download folder, or the folder chosen for a library download)
// is the user's own choice and may be reached through a link. Every folder
// below it that a download makes or enters must be a real folder inside it:
// a symbolic link there (planted, or left by anything else) could lead the
// bytes anywhere, whoever runs the client. And a folder checked once can be
// moved aside and a link put at its name while the download runs, by anyone
// who may rename entries in the download root: so a task holds its folder
// open from its start (HeldFolder), acts on it only through that handle, and
// walks its path again before each step that puts bytes where the user will
// look for them. Callable on any thread; each object belongs to one thread
// at a time.
namespace targetfolders {

// The levels of a relative path that launcher::safeJoinUnder keeps: "\" and
// "/" separate, and "", "." and ".." are left out.
QStringList levelsOf(const QString &relative);

// Makes root (with its parents) when it is missing, then each of levels below
// it in turn, and enters none that is a symbolic link or not a folder. True
// when root + levels is a real folder; otherwise false and *refused (when
// given) is the first path that was refused or could not be made. A level
// swapped for a link after this returns is not caught here: a task that
// goes on to write there holds its folder (HeldFolder).
bool makeRealFolders(const QString &root, const QStringList &levels, QString *refused = nullptr);

// How the path of a held folder leads somewhere else than when the folder
// was opened: a level of it is now a symbolic link, or a level is missing,
// not a folder, or another folder than it was.
enum class Change { None, Link, Other };

// Why a step was refused, as the client tells it: the level that changed
// (a full path) is "now a link" or "no longer the folder the download began
// in".
QString changeText(Change change, const QString &level);

// What lies at a name in a held folder, the name itself looked at (a link
// is a link, not what it leads to).
struct Entry
{
    bool exists = false;
    bool regular = false;
    bool folder = false;
    qint64 size = 0;
    quint64 device = 0;
    quint64 inode = 0;
    bool sameFileAs(const Entry &other) const
    {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
};

// The file open on a descriptor, as an Entry (exists false when it cannot be
// looked at).
Entry entryOfHandle(int fd);

// A download's target folder, made level by level as makeRealFolders makes
// it and held open for the task's run. Every open, create, rename and remove
// of the task's files goes through the held folder and never follows a
// symbolic link at the name it acts on, so that nothing goes where a link
// put in the folder's place leads. recheck() tells whether the folder's
// path still leads to the held folder.
class HeldFolder
{
public:
    HeldFolder() = default;
    ~HeldFolder();
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    // makeRealFolders, holding root + levels open when it succeeds. Root is
    // entered as the user gave it (it may be a link); each level below it
    // only as a real folder.
    bool open(const QString &root, const QStringList &levels, QString *refused = nullptr);
    void close();
    bool isOpen() const { return mFd >= 0; }
    int handle() const { return mFd; }
    // root + levels, cleaned.
    const QString &path() const { return mPath; }

    // Walks root and each level again, from the root, entering no link:
    // Change::None when they lead to the folder held (each level the very
    // folder it was when opened); otherwise *level (when given) is the first
    // level that changed.
    Change recheck(QString *level = nullptr) const;

    // ::openat in the held folder with flags and O_NOFOLLOW | O_CLOEXEC:
    // the descriptor, or -1 with errno set.
    int openEntry(const QString &name, int flags, unsigned mode = 0666) const;
    Entry entry(const QString &name) const;
    // Removes name when it is still the file `expected` (an entry of the
    // same device and inode): a file put at its name since is left alone.
    bool removeEntry(const QString &name, const Entry &expected) const;

private:
    int mFd = -1;
    QString mRoot;
    QStringList mLevels;
    QString mPath;
    // Device and inode of the root and of each level, in order.
    QVector<QPair<quint64, quint64>> mIds;
};

// A file made in a held folder for bytes that may take the place of a file
// there: made without a name where the system allows it (so that nothing of
// it stays when the program is killed), else under a hidden name of its own
// (".download-" and six letters or digits, made anew, never one that is
// there). It goes when the object does, unless it was put in place.
class AsideFile
{
public:
    // The folder must outlive the file.
    explicit AsideFile(const HeldFolder &folder);
    ~AsideFile();
    AsideFile(const AsideFile &) = delete;
    AsideFile &operator=(const AsideFile &) = delete;

    // False with errno set when it cannot be made.
    bool create();
    // Open for reading and writing, unbuffered.
    QFile &file() { return mFile; }

    enum class Placed { Yes, NotNamed, NotRenamed };
    // Gives the file its hidden name in the held folder when it has none,
    // then renames it over `name` there (what lies at name is replaced, a
    // link at name included, never followed). On failure errno tells why.
    Placed placeAs(const QString &name);

private:
    const HeldFolder &mFolder;
    QFile mFile;
    QByteArray mName;
    bool mPlaced = false;
};

// Renames the last of levels below root to newName, beside it, when root
// and every level on the way are real folders (root as the user gave it),
// the last one too, and nothing lies at newName yet. False otherwise, with
// *refused (when given) saying why, for the log.
bool renameRealFolder(const QString &root, const QStringList &levels, const QString &newName,
                      QString *refused = nullptr);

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
