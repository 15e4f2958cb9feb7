// The folder walk of an import over real temporary trees: which files it
// returns and in which order.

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

    QTest::newRow("extension, no dot, sub-folder")
        << QStringList{"clip.mp4", "README", "sub/", "sub/take.mov"}
        << QStringList{"clip.mp4", "sub/take.mov"};
    QTest::newRow("hidden files and folders")
        << QStringList{".hidden.mp4", ".cache/", ".cache/in.mp4", "shown.mp4", "sub/", "sub/.x.wav", "sub/y.wav"}
        << QStringList{"shown.mp4", "sub/y.wav"};
    // Every folder's own files come before those of its sub-folders, which
    // are walked in name order ignoring case, each before its sub-folders.
    QTest::newRow("case and pre-order")
        << QStringList{"b.MP4", "A.mp4", "c.mp4", "beta/", "beta/z.mp4", "Alpha/", "Alpha/inner/",
                       "Alpha/inner/deep.mp4", "Alpha/x.mp4", "gamma/", "gamma/g.mp4"}
        << QStringList{"A.mp4", "b.MP4", "c.mp4", "Alpha/x.mp4", "Alpha/inner/deep.mp4", "beta/z.mp4",
                       "gamma/g.mp4"};
    QTest::newRow("folder whose name has a dot")
        << QStringList{"v1.0/", "v1.0/a.mp4", "b.mp4"}
        << QStringList{"b.mp4", "v1.0/a.mp4"};
    // An unreadable folder is left out and the walk goes on with the next.
    QTest::newRow("unreadable folder")
        << QStringList{"a.mp4", "locked/", "locked/secret.mp4", "locked/!", "open/", "open/b.mp4"}
        << QStringList{"a.mp4", "open/b.mp4"};
    QTest::newRow("unreadable top folder") << QStringList{"a.mp4", "sub/", "sub/b.mp4", "!"} << QStringList{};
    // The same for the super-user: a folder too deep to be opened by its path.
    QTest::newRow("folder beyond the path limit")
        << QStringList{"a.mp4", "deep/", "deep/top.mp4", "deep/...too deep.../end.mp4", "open/", "open/b.mp4"}
        << QStringList{"a.mp4", "deep/top.mp4", "open/b.mp4"};
    // A link back to an ancestor ends the walk; a link to a file is a file.
    QTest::newRow("symbolic links")
        << QStringList{"a.mp4", "sub/", "sub/up->..", "sub/loop->../sub", "sub/b.mp4", "sub/alias.mp4->../a.mp4",
                       "sub/broken.mp4->../none.mp4"}
        << QStringList{"a.mp4", "sub/alias.mp4", "sub/b.mp4"};
    QTest::newRow("empty folder") << QStringList{"only/"} << QStringList{};
}

void TstUploadFolderWalk::walk()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, expected);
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
}

void TstUploadFolderWalk::missingFolder()
{
    UploadManager manager(nullptr);
    QTemporaryDir dir;
    QCOMPARE(manager.recursFolderToAllFilesPath(dir.path() + QStringLiteral("/none")), QJsonArray());
}

QTEST_MAIN(TstUploadFolderWalk)
#include "tst_uploadfolderwalk.moc"
