// The folder walk of an import over real temporary trees: which files it
// returns and in which order.

#include "upload/uploadmanager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TstUploadFolderWalk : public QObject
{
    Q_OBJECT

private slots:
    void walk_data();
    void walk();
    void missingFolder();
};

// A tree is a list of entries below the root: "a/b/" a folder, "a/b.mp4" a
// file, "a/link->.." a symbolic link to the target, "a/b/!" makes the folder
// a/b unreadable.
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
    QTest::newRow("unreadable folder")
        << QStringList{"a.mp4", "locked/", "locked/secret.mp4", "locked/!", "open/", "open/b.mp4"}
        << QStringList{"a.mp4", "open/b.mp4"};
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
    for (const QString &entry : qAsConst(tree)) {
        const QString path = root + QLatin1Char('/') + entry;
        if (entry.endsWith(QLatin1Char('/'))) {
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
