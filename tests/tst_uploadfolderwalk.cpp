// The folder walk of an import over real temporary trees: which files it
// returns and in which order, what it leaves out and how the user is told.

#include "upload/uploadmanager.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TstUploadFolderWalk : public QObject
{
    Q_OBJECT

private slots:
    void walk_data();
    void walk();
    void missingFolder();
    void leftOutNotice_data();
    void leftOutNotice();
};

namespace {

// Below the folder, a chain of folders long enough that the path of the last
// one exceeds PATH_MAX, with the file in it. No process, whatever its
// rights, can open that folder by its path, so it stays unreadable for the
// super-user too. The chain is made relative to open folders.
bool makeTooDeep(const QString &folder, const QByteArray &file)
{
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    const QByteArray name(200, 'd');
    int length = QFile::encodeName(folder).size();
    bool ok = fd >= 0;
    while (ok && length <= PATH_MAX) {
        ok = ::mkdirat(fd, name.constData(), 0700) == 0;
        const int next = ok ? ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY) : -1;
        ::close(fd);
        fd = next;
        ok = ok && fd >= 0;
        length += name.size() + 1;
    }
    if (ok) {
        const int out = ::openat(fd, file.constData(), O_WRONLY | O_CREAT, 0600);
        ok = out >= 0 && ::write(out, "x", 1) == 1;
        if (out >= 0)
            ::close(out);
    }
    if (fd >= 0)
        ::close(fd);
    return ok;
}

} // namespace

// A tree is a list of entries below the root: "a/b/" a folder, "a/b.mp4" a
// file, "a/link->.." a symbolic link to the target, "a/b/!" makes the folder
// a/b unreadable, "a/...too deep.../b.mp4" puts b.mp4 below a/ at the end of
// a folder chain longer than a path may be.
void TstUploadFolderWalk::walk_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("expected");
    // What is left out, as "kind:path": noext, link or unreadable.
    QTest::addColumn<QStringList>("leftOut");

    QTest::newRow("extension, no dot, sub-folder")
        << QStringList{"clip.mp4", "README", "sub/", "sub/take.mov"}
        << QStringList{"clip.mp4", "sub/take.mov"} << QStringList{"noext:README"};
    QTest::newRow("hidden files and folders")
        << QStringList{".hidden.mp4", ".cache/", ".cache/in.mp4", "shown.mp4", "sub/", "sub/.x.wav", "sub/y.wav"}
        << QStringList{"shown.mp4", "sub/y.wav"} << QStringList{};
    // Every folder's own files come before those of its sub-folders, which
    // are walked in name order ignoring case, each before its sub-folders.
    QTest::newRow("case and pre-order")
        << QStringList{"b.MP4", "A.mp4", "c.mp4", "beta/", "beta/z.mp4", "Alpha/", "Alpha/inner/",
                       "Alpha/inner/deep.mp4", "Alpha/x.mp4", "gamma/", "gamma/g.mp4"}
        << QStringList{"A.mp4", "b.MP4", "c.mp4", "Alpha/x.mp4", "Alpha/inner/deep.mp4", "beta/z.mp4",
                       "gamma/g.mp4"}
        << QStringList{};
    QTest::newRow("folder whose name has a dot")
        << QStringList{"v1.0/", "v1.0/a.mp4", "b.mp4"}
        << QStringList{"b.mp4", "v1.0/a.mp4"} << QStringList{};
    // An unreadable folder is left out and the walk goes on with the next.
    QTest::newRow("unreadable folder")
        << QStringList{"a.mp4", "locked/", "locked/secret.mp4", "locked/!", "open/", "open/b.mp4"}
        << QStringList{"a.mp4", "open/b.mp4"} << QStringList{"unreadable:locked"};
    QTest::newRow("unreadable top folder") << QStringList{"a.mp4", "sub/", "sub/b.mp4", "!"} << QStringList{}
                                           << QStringList{"unreadable:"};
    // The same for the super-user: a folder too deep to be opened by its path.
    QTest::newRow("folder beyond the path limit")
        << QStringList{"a.mp4", "deep/", "deep/top.mp4", "deep/...too deep.../end.mp4", "open/", "open/b.mp4"}
        << QStringList{"a.mp4", "deep/top.mp4", "open/b.mp4"} << QStringList{"unreadable:deep/...too deep..."};
    // No link is followed, to a folder or to a file: a link may lead back
    // to an ancestor or out of the chosen folder.
    QTest::newRow("symbolic links")
        << QStringList{"a.mp4", "sub/", "sub/up->..", "sub/loop->../sub", "sub/b.mp4", "sub/alias.mp4->../a.mp4",
                       "sub/broken.mp4->../none.mp4"}
        << QStringList{"a.mp4", "sub/b.mp4"}
        << QStringList{"link:sub/alias.mp4", "link:sub/broken.mp4", "link:sub/loop", "link:sub/up"};
    QTest::newRow("linked file outside the folder")
        << QStringList{"a.mp4", "outside.txt->/etc/hostname", "sub/", "sub/b.mp4"}
        << QStringList{"a.mp4", "sub/b.mp4"} << QStringList{"link:outside.txt"};
    // Every kind at once, each reported in walk order.
    QTest::newRow("left out of every kind")
        << QStringList{"Makefile", "a.mp4", "film->/usr", "sub/", "sub/LICENSE", "sub/x.wav", "sub/notes->/etc/passwd",
                       "deep/", "deep/...too deep.../end.mp4"}
        << QStringList{"a.mp4", "sub/x.wav"}
        << QStringList{"noext:Makefile", "noext:sub/LICENSE", "link:film", "link:sub/notes",
                       "unreadable:deep/...too deep..."};
    QTest::newRow("empty folder") << QStringList{"only/"} << QStringList{} << QStringList{};
}

void TstUploadFolderWalk::walk()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, leftOut);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + QStringLiteral("/root");
    QVERIFY(QDir().mkpath(root));
    QStringList locked;
    bool deep = false;
    for (const QString &entry : qAsConst(tree)) {
        const QString path = root + QLatin1Char('/') + entry;
        const int chain = entry.indexOf(QLatin1String("...too deep.../"));
        if (chain >= 0) {
            QVERIFY(makeTooDeep(root + QLatin1Char('/') + entry.left(chain),
                                QFile::encodeName(entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1))));
            deep = true;
        } else if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(path));
        } else if (entry.endsWith(QLatin1Char('!'))) {
            locked << QFileInfo(path).path();
        } else if (entry.contains(QLatin1String("->"))) {
            const QStringList parts = entry.split(QLatin1String("->"));
            QVERIFY(QFile::link(parts.at(1), root + QLatin1Char('/') + parts.at(0)));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
    }
    if (!locked.isEmpty() && ::geteuid() == 0)
        QSKIP("the super-user reads every folder");
    for (const QString &folder : qAsConst(locked))
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions()));

    UploadManager manager(nullptr);
    const QJsonArray paths = manager.recursFolderToAllFilesPath(root);
    const FolderWalk walk = manager.walkFolder(root);

    for (const QString &folder : qAsConst(locked))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QDir cannot remove what it cannot reach by path; rm walks it by handles.
    if (deep)
        QCOMPARE(QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), root}), 0);
    QStringList got;
    for (const QJsonValue &path : paths)
        got << path.toString();
    QStringList want;
    for (const QString &relative : qAsConst(expected))
        want << root + QLatin1Char('/') + relative;
    QCOMPARE(got, want);
    QCOMPARE(walk.files, want);

    // A folder beyond the path limit is named by its whole path: the first
    // one of the chain that cannot be opened.
    QStringList gotLeftOut;
    const auto add = [&](const QString &kind, const QStringList &list) {
        for (const QString &path : list) {
            QString relative = path == root ? QString() : path.mid(root.size() + 1);
            if (kind == QLatin1String("unreadable") && QFile::encodeName(path).size() > PATH_MAX) {
                QVERIFY2(relative.startsWith(QLatin1String("deep/ddd")), qPrintable(relative));
                relative = QStringLiteral("deep/...too deep...");
            }
            gotLeftOut << kind + QLatin1Char(':') + relative;
        }
    };
    add(QStringLiteral("noext"), walk.noExtension);
    add(QStringLiteral("link"), walk.links);
    add(QStringLiteral("unreadable"), walk.unreadable);
    QCOMPARE(gotLeftOut, leftOut);
}

void TstUploadFolderWalk::missingFolder()
{
    UploadManager manager(nullptr);
    QTemporaryDir dir;
    const QString missing = dir.path() + QStringLiteral("/none");
    QCOMPARE(manager.recursFolderToAllFilesPath(missing), QJsonArray());
    QCOMPARE(manager.walkFolder(missing).unreadable, QStringList{missing});
}

// The user's notice: kinds in a fixed order, paths relative to the chosen
// folder, at most three named per kind, a very long path cut to its end.
void TstUploadFolderWalk::leftOutNotice_data()
{
    QTest::addColumn<QStringList>("noExtension");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("unreadable");
    QTest::addColumn<QString>("notice");

    const QString r = QStringLiteral("/data/card");
    QTest::newRow("nothing left out") << QStringList{} << QStringList{} << QStringList{} << QString();
    QTest::newRow("one of each")
        << QStringList{r + "/README"} << QStringList{r + "/outside.txt"} << QStringList{r + "/sub/locked"}
        << QStringLiteral("以下内容未导入：无后缀名的文件1个（README）；链接1个（outside.txt）；"
                          "无法读取的文件夹1个（sub/locked）");
    QTest::newRow("more than three")
        << QStringList{r + "/a", r + "/b", r + "/s/c", r + "/s/d"} << QStringList{} << QStringList{}
        << QStringLiteral("以下内容未导入：无后缀名的文件4个（a、b、s/c等）");
    QTest::newRow("the chosen folder itself") << QStringList{} << QStringList{} << QStringList{r}
                                              << QStringLiteral("以下内容未导入：无法读取的文件夹1个（card）");
    const QString longName(100, QLatin1Char('d'));
    QTest::newRow("a path too long to show")
        << QStringList{} << QStringList{} << QStringList{r + "/deep/" + longName}
        << QStringLiteral("以下内容未导入：无法读取的文件夹1个（…%1）").arg(longName.right(59));
}

void TstUploadFolderWalk::leftOutNotice()
{
    QFETCH(QStringList, noExtension);
    QFETCH(QStringList, links);
    QFETCH(QStringList, unreadable);
    QFETCH(QString, notice);
    FolderWalk walk;
    walk.noExtension = noExtension;
    walk.links = links;
    walk.unreadable = unreadable;
    QCOMPARE(walk.leftOutAny(), !notice.isEmpty());
    QCOMPARE(walk.leftOutNotice(QStringLiteral("/data/card")), notice);
}

QTEST_MAIN(TstUploadFolderWalk)
#include "tst_uploadfolderwalk.moc"
