// Dragging resources out of the library: which local file each row offers
// (mounted storage, share mount, download folder), the id text, the drag
// image and actions through a recording drag, the clipboard read back, and
// the drag right.

#include "testports.h"
#include "platform/dragrunner.h"
#include "platform/shareroot.h"
#include "resmodelfixture.h"
#include "webNet/rclonecontrol.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace resmodel;

namespace {

// Records what the drag would carry and answers a copy.
class RecordingDrag : public DragRunner
{
public:
    // The drag owns the mime data here, so everything the checks need is copied out before the
    // delete, and the caller must not touch mime after the call. Of the pixmap only the size is
    // kept. Returning at once means no real drag loop starts that would wait for a mouse.
    Qt::DropAction run(QObject *, QMimeData *mime, const QPixmap &pixmap, const QPoint &hotSpot,
                       Qt::DropActions supported, Qt::DropAction defaultAction) override
    {
        ++calls;
        text = mime->text();
        urls = mime->urls();
        size = pixmap.size();
        hot = hotSpot;
        actions = supported;
        def = defaultAction;
        delete mime;
        return Qt::CopyAction;
    }
    // Counts runs since init() last replaced the record, so a test can tell a refused drag, which
    // leaves it unchanged, from one that ran with nothing in it.
    int calls = 0;
    QString text;
    QList<QUrl> urls;
    QSize size;
    QPoint hot;
    Qt::DropActions actions;
    Qt::DropAction def = Qt::IgnoreAction;
};

// Passed as the grab argument of onDrapOut, which sees it as a plain QObject with an "image"
// property. Its 5 by 4 size differs from the 3 by 2 saved icon, so the recorded pixmap size tells
// which picture was used. The pixels stay unset because they are never compared.
class GrabResult : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QImage image MEMBER image CONSTANT)
public:
    QImage image{5, 4, QImage::Format_ARGB32};
};

// Main file and low-rate file get different extensions, so an expected URL shows which of the two
// was picked. A downloaded copy is expected under name, underscore and file name: for id d, "名 d"
// and "d.mp4" give "名 d_d.mp4".
QJsonObject row(const QString &id, const QString &filePath, const QString &lowFilePath)
{
    return {{"id", id},
            {"type", 0},
            {"name", "名 " + id},
            {"filePath", filePath},
            {"lowFilePath", lowFilePath},
            {"hiFileName", id + ".mxf"},
            {"lowFileName", id + ".mp4"},
            {"extName", "mp4"}};
}

// For id b this gives \\host12\S\D\b.mxf and \\host12\S\D\b.mp4. The tests expect the host to be
// dropped and the rest, S/D/b.mp4, to be looked up below the mount point or the share root.
QJsonObject unc(const QString &id)
{
    return row(id, "\\\\host12\\S\\D\\" + id + ".mxf", "\\\\host12\\S\\D\\" + id + ".mp4");
}

} // namespace

// Each test, and each row of a table, runs with a new client and an empty drag record against one
// server that lives for the whole run. The launcher values are globals, so init() sets them and
// cleanup() puts them back; a test that changes another one has to restore it itself.
class TstDragOut : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(libraryfixture::startLibraryServer(server), qPrintable(server.errorString()));
        DragRunner::setForTests(&drag);
    }

    void init()
    {
        QVERIFY(server.reset());
        // Assigned in place and not created anew, because DragRunner was given the address of this
        // member once, in initTestCase().
        drag = RecordingDrag();
        client = std::make_unique<Client>();
        QVERIFY(client->start());
        // The mount point and the share root lie inside the client's own directory, so they can be
        // set only once the client exists.
        launcher::mountPoint = client->dir.path() + "/mnt";
        launcher::setShareMountRootForTests(client->dir.path() + "/share");
        launcher::rCloneMount = false;
        setPrefs(false, 0);
    }

    // These globals outlive the client. Left as they are, they would point the next test at a
    // directory of the old client, or leave it with the rights that canDrag() handed out.
    void cleanup()
    {
        launcher::rCloneMount = false;
        launcher::mountPoint.clear();
        launcher::setShareMountRootForTests(QString());
        launcher::globalDragResPower = false;
        launcher::adminUserId.clear();
        client.reset();
    }

    // files: paths made before the drag, "M/", "S/" or "D/" for the mount
    // point, the share root and the download folder; urls: the same form.
    void roads_data()
    {
        QTest::addColumn<QJsonArray>("rows");
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<bool>("highRate");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QStringList>("toasts");

        const QString lowMissing = "拖拽低码文件不存在,或者没有挂盘!";
        // Only b.mp4 exists, so b alone gives a URL while a and c each add a toast. The id text
        // still names all three rows in their order.
        QTest::newRow("second of three resolves on the share")
            << QJsonArray{unc("a"), unc("b"), unc("c")} << false << false << QStringList{"S/S/D/b.mp4"}
            << "MOXResourceId=a,b,c" << QStringList{"S/S/D/b.mp4"} << QStringList{lowMissing, lowMissing};
        // With no file found at all the id text gets the "notDown&" prefix, the URL list is empty
        // and both rows add their own toast.
        QTest::newRow("none resolves") << QJsonArray{unc("a"), unc("b")} << false << false << QStringList()
                                       << "notDown&MOXResourceId=a,b" << QStringList()
                                       << QStringList{lowMissing, lowMissing};
        QTest::newRow("link row gives its linked id")
            << QJsonArray{[] {
                   QJsonObject o = unc("l");
                   o.insert("linkResId", "orig-7");
                   return o;
               }()}
            << false << true << QStringList{"S/S/D/l.mxf"} << "MOXResourceId=orig-7" << QStringList{"S/S/D/l.mxf"}
            << QStringList();
        // Both candidates exist, so the result shows the order of preference and not just which
        // file happened to be there.
        QTest::newRow("share mode: a downloaded copy wins")
            << QJsonArray{unc("d")} << false << false << QStringList{"S/S/D/d.mp4", "D/名 d_d.mp4"}
            << "MOXResourceId=d" << QStringList{"D/名 d_d.mp4"} << QStringList();
        // Again both files are made: the .mxf is expected although highRate is false, so the rate
        // setting does not decide the file while the storage is mounted.
        QTest::newRow("mounted: the main file under the low-rate setting")
            << QJsonArray{unc("m")} << true << false << QStringList{"M/S/D/m.mxf", "M/S/D/m.mp4"}
            << "MOXResourceId=m" << QStringList{"M/S/D/m.mxf"} << QStringList();
        QTest::newRow("mounted: a web address keeps its path")
            << QJsonArray{row("w", "http://store:8080/S/D/w.mxf", "")} << true << false
            << QStringList{"M/S/D/w.mxf"} << "MOXResourceId=w" << QStringList{"M/S/D/w.mxf"} << QStringList();
        // The clip ends at frame 25, which the expected name writes as 00：00：01：00, that is one
        // second at 25 frames a second; no start is given, so it begins at zero. The whole file
        // k.mxf is present on the mount to show that it is not offered for a clip.
        QTest::newRow("mounted: a clip looks in the download folder")
            << QJsonArray{[] {
                   QJsonObject o = unc("k");
                   o.insert("isFavoritesRes", true);
                   o.insert("ccid", "镜头");
                   o.insert("outpoint", 25);
                   return o;
               }()}
            << true << true << QStringList{"M/S/D/k.mxf", "D/名 k-00：00：00：00-00：00：01：00.mxf"} << "MOXResourceId=k"
            << QStringList{"D/名 k-00：00：00：00-00：00：01：00.mxf"} << QStringList();
        // The files are put exactly where the paths would climb to: mnt/S/../../x.mxf and
        // mnt/../y.mxf both end in the client's directory. A missing file therefore cannot be the
        // reason that no URL appears.
        QTest::newRow("mounted: dot-dot parts get no URL")
            << QJsonArray{row("x", "\\\\host12\\S\\..\\..\\x.mxf", ""), row("y", "http://h/../y.mxf", "")} << true
            << false << QStringList{"x.mxf", "y.mxf"} << "notDown&MOXResourceId=x,y" << QStringList()
            << QStringList{"文件挂载失败", "文件挂载失败"};
        QTest::newRow("mounted: a web address without a path resolves to nothing")
            << QJsonArray{row("z", "http:z.mxf", "")} << true << false << QStringList{"M/z.mxf"}
            << "notDown&MOXResourceId=z" << QStringList() << QStringList{"文件挂载失败"};
        QTest::newRow("share: dot-dot parts get no URL")
            << QJsonArray{row("s", "", "\\\\host12\\S\\..\\..\\s.mp4")} << false << false << QStringList{"s.mp4"}
            << "notDown&MOXResourceId=s" << QStringList() << QStringList{lowMissing};
    }

    void roads()
    {
        QFETCH(QJsonArray, rows);
        QFETCH(bool, mounted);
        QFETCH(bool, highRate);
        QFETCH(QStringList, files);
        QFETCH(QString, text);
        QFETCH(QStringList, urls);
        QFETCH(QStringList, toasts);
        launcher::rCloneMount = mounted;
        setPrefs(highRate, 0);
        // The files must be in place before the drag, since which ones exist decides the URLs, the
        // id prefix and the toasts.
        for (const QString &f : files)
            QVERIFY(touch(resolve(f)));

        // True is expected for every row of the table, including those where no file resolves: the
        // drag still runs and carries the ids.
        QVERIFY(client->model->onDrapOut(rows, nullptr, false));
        QCOMPARE(drag.calls, 1);
        QCOMPARE(drag.text, text);
        QStringList expected;
        for (const QString &u : urls)
            expected << QUrl::fromLocalFile(resolve(u)).toString();
        QStringList got;
        for (const QUrl &u : drag.urls)
            got << u.toString();
        QCOMPARE(got, expected);
        QCOMPARE(client->record.named("showToast"), toasts);

        // The recording drag has already deleted its mime data by now, so the clipboard can only
        // answer from data of its own.
        const QMimeData *clip = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        QVERIFY(clip);
        QCOMPARE(clip->text(), text);
        QCOMPARE(clip->urls(), drag.urls);
    }

    // A row through storage really mounted by the rclone daemon over FUSE,
    // started the way the client starts it: the URL names the file on the
    // mount, and reading it there gives the stored bytes.
    void throughFuseMount()
    {
        // The test needs rclone, the FUSE device and fusermount3. Where one of them is absent it
        // is skipped and not failed.
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        if (rclone.isEmpty())
            QSKIP("rclone is not installed");
        if (!QFile::exists(QStringLiteral("/dev/fuse"))
            || QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty())
            QSKIP("FUSE is not usable here");
        const QString base = client->dir.path();
        QVERIFY(QDir().mkpath(base + "/bin") && QDir().mkpath(base + "/m"));
        const QByteArray bytes = "material on the storage";
        // touch() is used for its side effect of making the parent folders; the block after it
        // opens the file again to write the bytes and closes it before the mount starts.
        QVERIFY(touch(base + "/remote/S/D/f.mxf"));
        {
            QFile f(base + "/remote/S/D/f.mxf");
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }
        // The installation's mount program, as tools/install-root lays it out.
        QVERIFY(QFile::link(rclone, base + "/bin/" + BaseSlotsClass::mountProgramName(QSysInfo::currentCpuArchitecture())));
        launcher::rcloneExePath = base + "/bin";
        launcher::cpuArch = QSysInfo::currentCpuArchitecture();
        launcher::mountPoint = base + "/m";
        // A port that is free now keeps this daemon apart from another one that may be running on
        // the machine.
        RcloneControl::setPortForTests(TestSupport::freeTcpPort());
        RcloneControl::setCredentials(QString(), QString());
        RcloneControl::setUnmountWaitForTests(10000);
        qputenv("RCLONE_CONFIG", QString(base + "/rclone.conf").toUtf8());
        qputenv("RCLONE_CACHE_DIR", QString(base + "/cache").toUtf8());
        launcher::mountType = QStringLiteral("smb");
        launcher::smb_user = QStringLiteral("reporter");
        launcher::smb_host = QStringLiteral("nas.example");
        launcher::mountFs = QStringLiteral("storage:");
        launcher::initConfigSuccess = false;
        // A remote listed by its name, as the organisation's storage is; here
        // it serves a local folder.
        launcher::mountConfigJson = QJsonObject{
            {"name", "storage"}, {"type", "chunker"}, {"parameters", QJsonObject{{"remote", base + "/remote"}}}};

        const bool mounted = client->session->mountRclone();
        // The process id is read and the guard set up before any check, because a failing QVERIFY
        // returns from the test at once and would otherwise leave a daemon and a mount behind.
        const qint64 daemon = BaseSlotsClass::lastRcloneDaemonPid();
        const auto stopDaemon = qScopeGuard([&] {
            // When the test gets to its end the client has unmounted already, so this covers the
            // early returns. The unmount comes before the signal, while the daemon is still there
            // to serve the mount.
            if (TestSupport::isMountPoint(launcher::mountPoint))
                QProcess::execute(QStringLiteral("fusermount3"), {"-u", launcher::mountPoint});
            if (daemon > 0)
                ::kill(static_cast<pid_t>(daemon), SIGTERM);
            TestPorts::restore();
            RcloneControl::setUnmountWaitForTests(0);
            RcloneControl::setCredentials(QString(), QString());
            launcher::mountConfigJson = QJsonObject();
            launcher::mountType.clear();
            launcher::mountFs.clear();
        });
        QVERIFY(daemon > 0);
        QVERIFY(mounted);
        QVERIFY(launcher::rCloneMount);
        QVERIFY(TestSupport::isMountPoint(launcher::mountPoint));

        QVERIFY(client->model->onDrapOut({unc("f")}, nullptr, false));
        QCOMPARE(drag.text, QStringLiteral("MOXResourceId=f"));
        QCOMPARE(drag.urls, QList<QUrl>{QUrl::fromLocalFile(launcher::mountPoint + "/S/D/f.mxf")});
        QFile onMount(drag.urls.constFirst().toLocalFile());
        QVERIFY(onMount.open(QIODevice::ReadOnly));
        QCOMPARE(onMount.readAll(), bytes);
        // An open file keeps a FUSE mount busy, so it has to be closed before the unmount below.
        onMount.close();
        QVERIFY(client->record.named("showToast").isEmpty());

        QVERIFY(client->session->unMountRclone());
        QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::isMountPoint(launcher::mountPoint), 10000);
    }

    // The drag image: the grab result, else the saved icon; its hot spot and
    // actions are fixed.
    void imageAndActions()
    {
        QImage icon(3, 2, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        QVERIFY(icon.save(client->model->getDragIconSavePath()));
        QCOMPARE(client->model->getDragIconSavePath(), client->tempDir() + "/dragIcon.png");

        // Without a grab result the saved icon is used, hence 3 by 2; the second drag passes a
        // grab while the icon still exists, so 5 by 4 proves that the grab comes first.
        QVERIFY(client->model->onDrapOut({unc("a")}, nullptr, false));
        QCOMPARE(drag.size, QSize(3, 2));
        GrabResult grab;
        QVERIFY(client->model->onDrapOut({unc("a")}, &grab, false));
        QCOMPARE(drag.size, QSize(5, 4));
        QCOMPARE(drag.hot, QPoint(16, 16));
        QCOMPARE(drag.actions, Qt::CopyAction | Qt::LinkAction);
        QCOMPARE(drag.def, Qt::CopyAction);

        // An empty row list is refused before the drag runner is reached: the count stays at the
        // two drags made above.
        QVERIFY(!client->model->onDrapOut({}, nullptr, false));
        QCOMPARE(drag.calls, 2);
    }

    void canDrag_data()
    {
        QTest::addColumn<int>("domainType");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("power");
        QTest::addColumn<bool>("expected");
        // Each of the first three rows has exactly one reason to allow the drag, so a reason that
        // stops working fails its own row.
        QTest::newRow("personal folders") << 2 << false << false << true;
        QTest::newRow("administrator") << 0 << true << false << true;
        QTest::newRow("drag right") << 1 << false << true << true;
        QTest::newRow("neither") << 0 << false << false << false;
    }

    void canDrag()
    {
        QFETCH(int, domainType);
        QFETCH(bool, admin);
        QFETCH(bool, power);
        // Being the administrator is set up by making adminUserId equal to the fixture's user or
        // to some other id.
        launcher::adminUserId = admin ? QString::fromLatin1(libraryfixture::kUser) : QStringLiteral("someone-else");
        launcher::globalDragResPower = power;
        QTEST(client->model->canDragResFile(domainType), "expected");
    }

private:
    // The slash after the letter is kept by mid(1), so "S/S/D/b.mp4" becomes the client's
    // directory plus "/share/S/D/b.mp4". A name without a known letter lies directly in that
    // directory. It reads the current client, so it works only between init() and cleanup().
    QString resolve(const QString &f) const
    {
        if (f.startsWith("M/"))
            return launcher::mountPoint + f.mid(1);
        if (f.startsWith("S/"))
            return client->dir.path() + "/share" + f.mid(1);
        if (f.startsWith("D/"))
            return client->downloadRoot() + f.mid(1);
        return client->dir.path() + "/" + f;
    }
    // Makes the missing parent folders and leaves an empty file; a file that already exists loses
    // its content.
    static bool touch(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    }
    // The lock lives until the function returns, so both values change under one hold of it.
    static void setPrefs(bool highRate, int workMode)
    {
        launcher::LoginWriteLocker lock;
        launcher::dragUseHightCodeFile = highRate;
        launcher::workMode = workMode;
    }

    FakeServerProcess server{FakeServerProcess::libraryFixturePath()};
    std::unique_ptr<Client> client;
    RecordingDrag drag;
};

// The clipboard and QPixmap need a GUI application object, which the guiless variant of this macro
// would not create.
QTEST_MAIN(TstDragOut)
#include "tst_dragout.moc"
