// The upload worker in work mode 0: files copied block by block into a
// storage share below the share root (a temporary directory through the
// documented seam), resumed from the target's size, then registered with the
// fake resource service, which checks the copied file's size in the share.

#include "platform/shareroot.h"
#include "uploadfixture.h"
#include "webNet/networkhelper.h"

#include <QDir>
#include <QDirIterator>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace UploadFixture;

namespace {

// Request path of the registration. The tests of failed or stopped copies pass it to
// server.requests() and expect no entry, so a worker that registered an incomplete copy would be
// noticed there.
const char *const kResource = "/resourcemanagerservice/api/resource";
// Matches the form of 36 characters with hyphens, in lower case and without braces. The name
// patterns put it between ^ and $, so extra characters around the uuid make a match fail as well.
const QString kUuid = QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");

// Files this process holds open.
QStringList openFiles()
{
    QStringList files;
    // Linux lists an open descriptor here as a symbolic link to its file, so the link targets can
    // be compared with the absolute paths the tests hold.
    QDirIterator it(QStringLiteral("/proc/self/fd"));
    while (it.hasNext())
        files << QFileInfo(it.next()).symLinkTarget();
    return files;
}

} // namespace

// Runs the worker on tasks whose source lies in one temporary directory and whose target lies in
// another that plays the share root. A test makes its task with shareTask(), lets a WorkerRun
// process it, and then compares three things: the fields of the task, the file that targetOf()
// names, and the requests the fake server recorded. The tests that disturb a copy do so from a
// slot on percentSign, which the worker emits between blocks.
class TstUploadShare : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void blockSizes_data();
    void blockSizes();
    void emptySource();
    void resume_data();
    void resume();
    void pauseMidCopy_data();
    void pauseMidCopy();
    void sourceRemovedMidCopy();
    void sourceChangesMidCopy_data();
    void sourceChangesMidCopy();
    void destinations_data();
    void destinations();
    void shareDirectory_data();
    void shareDirectory();
    void shareMounted_data();
    void shareMounted();
    void sourceNames_data();
    void sourceNames();

private:
    std::unique_ptr<UPLOAD_TASK> shareTask(const QString &name, qint64 size, bool sparse = false);
    // Depends on the task's sourceName, so it is of use after a run has made that name or after
    // the test has set it.
    QString targetOf(const UPLOAD_TASK &task) const;

    // Started once for the whole class, since it is a process of its own; init() resets it between
    // tests.
    FakeServerProcess server;
    std::unique_ptr<QTemporaryDir> root; // the share root; "media" is the mounted share
    // Holds the source files, apart from the share root, so that source and target cannot be the
    // same file.
    std::unique_ptr<QTemporaryDir> local;
};

void TstUploadShare::initTestCase()
{
    QVERIFY2(server.start(), qPrintable(server.errorString()));
}

void TstUploadShare::init()
{
    // The tests compare absolute numbers of requests, such as exactly one registration, so what
    // the previous test sent has to be gone.
    QVERIFY(server.reset());
    root = std::make_unique<QTemporaryDir>();
    local = std::make_unique<QTemporaryDir>();
    QVERIFY(root->isValid() && local->isValid());
    // This directory is what makes the share "media" count as mounted. No test creates "other",
    // which is why the rows that name it expect an unmounted share.
    QVERIFY(QDir(root->path()).mkpath(QStringLiteral("media")));
    // Has to be set before a worker runs or localShareDirectory() is called, because both resolve
    // share paths below it. The server is told the same directory in the next step; with two
    // different roots it would look for the copied file in the wrong place.
    launcher::setShareMountRootForTests(root->path());
    QVERIFY(server.setState({{"shareMountRoot", root->path()}}));
    clearQueue();
    setSession(0);
    launcher::hostAddres = server.baseUrl();
    launcher::source = QStringLiteral("Launcher");
    // A setting of the class, not of one worker, so it outlasts the test until cleanup() sets it
    // back to 0.
    UploadThread::setIdlePollIntervalForTests(20);
}

// Qt Test calls this after a failed check too, so the queue and the poll interval are put back
// even when a test returned early.
void TstUploadShare::cleanup()
{
    clearQueue();
    UploadThread::setIdlePollIntervalForTests(0);
}

// init() points the share root at a new directory before each test, so undoing it once after the
// last one is enough.
void TstUploadShare::cleanupTestCase()
{
    launcher::setShareMountRootForTests(QString());
}

std::unique_ptr<UPLOAD_TASK> TstUploadShare::shareTask(const QString &name, qint64 size, bool sparse)
{
    const QString path = local->filePath(name);
    // Ends the program on failure, because QVERIFY contains a plain return and cannot be used in a
    // function that returns a value.
    if (!writeFile(path, size, 5, sparse))
        qFatal("cannot write %s", qPrintable(path));
    auto task = newTask(QStringLiteral("task-s"), path);
    // Rule 2 keeps the base name of the source in the target name: "Interview 01.mov" becomes
    // "Interview 01_" followed by a uuid. The other rules are covered by sourceNames().
    task->fileNameRule = 2;
    return task;
}

QString TstUploadShare::targetOf(const UPLOAD_TASK &task) const
{
    // The directory is the one a task from shareTask() is copied to unless the test changes the
    // destination; destinations() does change it and therefore builds its path by itself.
    return root->filePath(QStringLiteral("media/2024/news/")) + UploadThread::createTargetFileName(&task);
}

// The block size follows from the file size, and the number of blocks shows which one was used.
// One byte below 1 MiB still gives blocks of 1024: 1048575 / 1024 is just under 1024, so there are
// 1024 blocks and the last holds 1023 bytes. At 1048576 a single block takes the whole file. 30
// MiB / 5 MiB gives 6 and 100 MiB / 10 MiB gives 10.
void TstUploadShare::blockSizes_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("blocks");
    QTest::newRow("1048575 bytes in blocks of 1024") << qint64(1048575) << 1024;
    QTest::newRow("1048576 bytes in one block of 1048576") << qint64(1048576) << 1;
    QTest::newRow("31457280 bytes in blocks of 5242880") << qint64(31457280) << 6;
    QTest::newRow("104857600 bytes in blocks of 10485760") << qint64(104857600) << 10;
}

void TstUploadShare::blockSizes()
{
    QFETCH(qint64, size);
    QFETCH(int, blocks);
    auto t = shareTask(QStringLiteral("Interview 01.mov"), size, size > 2 * MiB);
    WorkerRun run;
    QVERIFY(run.run(t.get()));
    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_SUCCESS));
    // Reports with the flag false come once for each copied block, so their number is the number
    // of blocks.
    QCOMPARE(run.log.percentCount(t->id, false), blocks);
    QCOMPARE(run.log.percentCount(t->id, true), 2); // at the start and at the end
    QVERIFY(QRegularExpression(QStringLiteral("^Interview 01_") + kUuid + QStringLiteral("$"))
                .match(t->sourceName.load())
                .hasMatch());
    // The name was handed to the manager before the copy began.
    QCOMPARE(run.log.dbWrites.first().value("sourceName").toString(), t->sourceName.load());
    const QString target = targetOf(*t);
    QCOMPARE(QFileInfo(target).size(), size);
    // Equal sizes would not reveal blocks written in the wrong order or twice in place of another,
    // so the contents are compared by hash.
    QCOMPARE(sha256Of(target), sha256Of(t->filePath));
    QCOMPARE(t->uploadedSize.loadAcquire(), size);
    QCOMPARE(registrationsOf(server).size(), 1);
    // No request goes to the upload service in this mode.
    for (const QJsonValue &v : server.requests())
        QVERIFY(!v.toObject().value("path").toString().startsWith("/plupload/"));
}

// A source of 0 bytes ends as a read error and not as a finished copy, and the resource service is
// not asked to register it.
void TstUploadShare::emptySource()
{
    auto t = shareTask(QStringLiteral("empty.mov"), 0);
    WorkerRun run;
    QVERIFY(run.run(t.get()));
    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_ERROR));
    QCOMPARE(t->errorDesc.load(), QStringLiteral("read srcFile %1 fail").arg(t->filePath));
    QCOMPARE(server.requests(kResource).size(), 0);
}

// The source has 3 MiB and is copied in blocks of 1 MiB. With 1.5 MiB present, 1.5 MiB remain,
// which makes one full block and one half block, so 2 reports. A full target needs none, yet the
// task still succeeds and is registered. A target of 3 MiB + 4096 bytes cannot be a part of the
// source, so the copy starts at 0 and takes 3 blocks.
void TstUploadShare::resume_data()
{
    QTest::addColumn<QString>("earlier"); // what an earlier attempt left as the target
    QTest::addColumn<qint64>("firstReport");
    QTest::addColumn<int>("blocks");
    QTest::newRow("half copied: goes on from there") << "half" << qint64(3 * MiB / 2) << 2;
    QTest::newRow("fully copied: nothing to copy") << "full" << qint64(3 * MiB) << 0;
    QTest::newRow("longer than the source: copied anew") << "longer" << qint64(0) << 3;
}

void TstUploadShare::resume()
{
    QFETCH(QString, earlier);
    QFETCH(qint64, firstReport);
    QFETCH(int, blocks);
    auto t = shareTask(QStringLiteral("clip.mp4"), 3 * MiB);
    // Set before targetOf() is called, because the target's name is derived from it. The worker
    // has to keep this name as well: a new one would carry another uuid and the earlier copy would
    // not be found.
    t->sourceName = QStringLiteral("S1"); // stored by the earlier attempt
    const QString target = targetOf(*t);
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    {
        // The inner block closes both files before the worker starts. The written data is
        // buffered, and the worker takes its starting point from the size it finds on disk.
        QFile source(t->filePath);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray content = source.readAll();
        // The "full" row matches neither branch and writes the content unchanged.
        if (earlier == QLatin1String("half"))
            content = content.left(int(3 * MiB / 2));
        else if (earlier == QLatin1String("longer"))
            content += QByteArray(4096, 'x');
        QFile out(target);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(content), qint64(content.size()));
    }
    WorkerRun run;
    // The slot is connected without a receiver object, so it runs in the thread that emits the
    // signal, and the list is shared with the test's thread.
    QMutex mutex;
    QList<qint64> reports;
    UPLOAD_TASK *p = t.get();
    QObject::connect(run.worker.get(), &UploadThread::percentSign, [&, p](const QString &, bool done) {
        // The first report with the flag true comes before any block is copied, so the size it
        // reads is the point from which the copy goes on.
        if (done) {
            QMutexLocker locker(&mutex);
            reports << p->uploadedSize.loadAcquire();
        }
    });
    QVERIFY(run.run(t.get()));
    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_SUCCESS));
    QCOMPARE(t->sourceName.load(), QStringLiteral("S1"));
    QCOMPARE(run.log.percentCount(t->id, false), blocks);
    QMutexLocker locker(&mutex);
    QCOMPARE(reports.first(), firstReport);
    QCOMPARE(sha256Of(target), sha256Of(t->filePath));
    QCOMPARE(registrationsOf(server).size(), 1);
}

// A paused copy is kept to be continued; a deleted task's copy is removed.
void TstUploadShare::pauseMidCopy_data()
{
    // The source has 5 MiB and its first block 1 MiB. Stopping after that block must leave 1 MiB
    // for a pause and no file for a deletion.
    QTest::addColumn<int>("stop");
    QTest::addColumn<qint64>("left"); // the target's size afterwards, -1: no target
    QTest::newRow("paused: the block in hand is kept") << int(UPLOAD_STATUS_PAUSE) << MiB;
    QTest::newRow("deleted: the copy is removed") << int(UPLOAD_STATUS_DELETE) << qint64(-1);
}

void TstUploadShare::pauseMidCopy()
{
    QFETCH(int, stop);
    QFETCH(qint64, left);
    auto t = shareTask(QStringLiteral("clip.mp4"), 5 * MiB);
    WorkerRun run;
    UPLOAD_TASK *p = t.get();
    // Runs inside the worker's emit, so the new status is in place before the worker can go on to
    // the second block. That makes the amount copied exact and not a matter of timing.
    QObject::connect(run.worker.get(), &UploadThread::percentSign, [p, stop](const QString &, bool done) {
        if (!done)
            p->status.storeRelease(stop);
    });
    QVERIFY(run.run(t.get()));
    const QString target = targetOf(*t);
    // The worker must leave the status it was stopped with and not replace it by success or error.
    QCOMPARE(t->status.loadAcquire(), stop);
    QCOMPARE(QFileInfo::exists(target) ? QFileInfo(target).size() : qint64(-1), left);
    // After a pause the recorded size equals the size of the target, 1 MiB. For the deleted task
    // -1 stands for a missing file and is turned into 0.
    QCOMPARE(t->uploadedSize.loadAcquire(), qMax<qint64>(left, 0));
    QCOMPARE(t->errorDesc.load(), QString());
    const QStringList open = openFiles();
    QVERIFY(!open.contains(target));
    QVERIFY(!open.contains(t->filePath));
    QCOMPARE(server.requests(kResource).size(), 0);
}

// On Linux, removing an open file takes away its name while the open descriptor can still be read
// to the end. The worker therefore has to look at the path again between blocks; reading alone
// would finish the copy without an error.
void TstUploadShare::sourceRemovedMidCopy()
{
    auto t = shareTask(QStringLiteral("clip.mp4"), 5 * MiB);
    WorkerRun run;
    const QString path = t->filePath;
    QObject::connect(run.worker.get(), &UploadThread::percentSign,
                     [path](const QString &, bool done) {
                         if (!done)
                             QFile::remove(path);
                     });
    QVERIFY(run.run(t.get()));
    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_ERROR));
    QCOMPARE(t->errorDesc.load(), QStringLiteral("srcFile %1 is not exists").arg(path));
    QCOMPARE(server.requests(kResource).size(), 0);
    QVERIFY(!openFiles().contains(targetOf(*t)));
    // Nothing goes on with that copy: it is not left in the share.
    QVERIFY(!QFileInfo::exists(targetOf(*t)));
    QCOMPARE(t->uploadedSize.loadAcquire(), qint64(0));
}

// The source changes after its first block was copied: the copy fails with a
// text that says so, nothing is registered and the partial copy is emptied,
// so that the next attempt copies the file as it is then from its start.
void TstUploadShare::sourceChangesMidCopy_data()
{
    // Cut short, the source keeps 2 MiB of 5, which is more than the block already copied, so the
    // next read would still succeed. Written over, it keeps its size, and the change lies in the
    // first MiB, which has been read already.
    QTest::addColumn<bool>("cutShort");
    QTest::newRow("cut short") << true;
    QTest::newRow("written over, same size") << false;
}

void TstUploadShare::sourceChangesMidCopy()
{
    QFETCH(bool, cutShort);
    auto t = shareTask(QStringLiteral("clip.mp4"), 5 * MiB);
    const QString path = t->filePath;
    {
        // Ends before the second attempt, so the first worker is gone together with the slot that
        // changes the source.
        WorkerRun run;
        // Makes the change happen once. It is held by a shared pointer because a lambda that is
        // not mutable cannot assign to a bool it captured by value.
        auto changed = std::make_shared<bool>(false);
        QObject::connect(run.worker.get(), &UploadThread::percentSign, [path, cutShort, changed](const QString &, bool done) {
            // Reports with the flag true are passed over: a change made at the starting report
            // would come before the copy and not during it.
            if (done || *changed)
                return;
            *changed = true;
            QFile f(path);
            if (!f.open(QIODevice::ReadWrite))
                return;
            if (cutShort) {
                f.resize(2 * MiB);
            } else {
                f.write(QByteArray(int(MiB), 'x'));
                // With equal sizes the modification time is what tells the two states apart.
                // Moving it by 100 seconds makes the difference independent of how finely the file
                // system stores times.
                f.setFileTime(QFileInfo(path).lastModified().addSecs(100), QFileDevice::FileModificationTime);
            }
        });
        QVERIFY(run.run(t.get()));
    }
    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_ERROR));
    QCOMPARE(t->errorDesc.load(), QStringLiteral("源文件%1在上传过程中已改变").arg(path));
    QCOMPARE(server.requests(kResource).size(), 0);
    // A target left at 1 MiB would be taken up from there by the next attempt, as resume() shows,
    // and would join the old first block to the new rest.
    QCOMPARE(QFileInfo(targetOf(*t)).size(), qint64(0));
    QCOMPARE(t->uploadedSize.loadAcquire(), qint64(0));
    QVERIFY(!openFiles().contains(targetOf(*t)));

    // The same record is run again and keeps its stored name, so the second attempt writes to the
    // target that the first one emptied.
    t->status = UPLOAD_STATUS_STOP;
    WorkerRun again;
    QVERIFY(again.run(t.get()));
    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_SUCCESS));
    QCOMPARE(t->errorDesc.load(), QString());
    QCOMPARE(sha256Of(targetOf(*t)), sha256Of(path));
    QCOMPARE(registrationsOf(server).size(), 1);
}

// Two different texts are expected: one for a path or name that is refused, one for a well-formed
// path whose share is not mounted. The climbing rows are chosen to land beside the share root:
// from media, ..\..\escape goes up past media and past the root, and ../../../escape does the same
// from media/2024.
void TstUploadShare::destinations_data()
{
    QTest::addColumn<QString>("uncPath");
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("sourceName"); // empty: made by the name rule
    QTest::addColumn<QString>("error");      // empty: copied and registered
    QTest::addColumn<QString>("targetDir");  // below the share root
    const QString refused = QString::fromUtf8("访问共享目录失败");
    const QString unmounted = QString::fromUtf8("请共享目录");
    QTest::newRow("directory created below the share") << "\\\\srv\\media\\2025\\new\\deep" << "2025\\new\\deep"
                                                        << "" << "" << "media/2025/new/deep";
    QTest::newRow("no relative path, share mounted") << "\\\\srv\\media\\inbox" << "" << "" << "" << "media/inbox";
    QTest::newRow("share not mounted") << "\\\\srv\\other\\2024" << "2024" << "" << unmounted << "";
    QTest::newRow("no relative path, share not mounted") << "\\\\srv\\other\\x" << "" << "" << unmounted << "";
    QTest::newRow("step out of the share") << "\\\\srv\\media\\..\\..\\escape" << "..\\..\\escape" << "" << refused
                                           << "";
    QTest::newRow("no share in the path") << "\\\\srv" << "" << "" << refused << "";
    QTest::newRow("stored name with a separator") << "\\\\srv\\media\\2024" << "2024" << "../../../escape" << refused
                                                  << "";
    // The source has no extension, so the target's name is the stored name plus a dot. "." thus
    // becomes "..", the parent directory.
    QTest::newRow("stored name that is a step up") << "\\\\srv\\media\\2024" << "2024" << "." << refused << "";
}

void TstUploadShare::destinations()
{
    QFETCH(QString, uncPath);
    QFETCH(QString, relativePath);
    QFETCH(QString, sourceName);
    QFETCH(QString, error);
    QFETCH(QString, targetDir);
    auto t = shareTask(QStringLiteral("noext"), 3000);
    t->destUncPath = uncPath;
    t->destRelativePath = relativePath;
    t->sourceName = sourceName;
    WorkerRun run;
    QVERIFY(run.run(t.get()));
    QCOMPARE(t->errorDesc.load(), error);
    if (error.isEmpty()) {
        QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_SUCCESS));
        // The dot stays although "noext" has no extension to put after it.
        const QString target = root->filePath(targetDir) + QLatin1Char('/') + t->sourceName.load() + QLatin1Char('.');
        QCOMPARE(sha256Of(target), sha256Of(t->filePath));
        QCOMPARE(registrationsOf(server).size(), 1);
    } else {
        QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_ERROR));
        QCOMPARE(server.requests(kResource).size(), 0);
    }
    // Nothing is ever written outside the share root.
    const QDir outside(QFileInfo(root->path()).path());
    QVERIFY(!QFileInfo::exists(outside.filePath(QStringLiteral("escape"))));
    QVERIFY(!QFileInfo::exists(outside.filePath(QStringLiteral("escape."))));
}

// The host is dropped and the rest goes below the root with a slash at its end. The row with two
// steps up would resolve to "etc" directly below the root: still inside the root but outside the
// share, hence refused.
void TstUploadShare::shareDirectory_data()
{
    QTest::addColumn<QString>("uncPath");
    QTest::addColumn<QString>("local"); // below the root; "-" refused
    QTest::newRow("UNC path: host dropped") << "\\\\srv\\media\\2024\\news" << "media/2024/news/";
    QTest::newRow("slashes, trailing separator") << "//srv/media/2024/news/" << "media/2024/news/";
    QTest::newRow("share only") << "\\\\srv\\media" << "media/";
    QTest::newRow("in-place step dropped") << "\\\\srv\\media\\.\\x" << "media/x/";
    QTest::newRow("step up refused") << "\\\\srv\\media\\2024\\..\\..\\etc" << "-";
    QTest::newRow("host only refused") << "\\\\srv" << "-";
    QTest::newRow("empty refused") << "" << "-";
}

void TstUploadShare::shareDirectory()
{
    QFETCH(QString, uncPath);
    QFETCH(QString, local);
    // The fetched column hides the member of the same name within this function.
    const QString expected = local == QLatin1String("-") ? QString() : QDir(root->path()).filePath(local);
    QCOMPARE(UploadThread::localShareDirectory(uncPath), expected);
}

// init() creates "media" alone, not 2024/news below it. The rows that expect true thus show that
// the share's own directory decides, whether or not a relative path is given to strip from the
// end.
void TstUploadShare::shareMounted_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<bool>("mounted");
    QTest::newRow("relative path removed") << "media/2024/news/" << "2024\\news" << true;
    QTest::newRow("other share") << "other/2024/news/" << "2024\\news" << false;
    QTest::newRow("no relative path: the share's own directory") << "media/2024/news/" << "" << true;
    QTest::newRow("no relative path, other share") << "other/2024/" << "" << false;
}

void TstUploadShare::shareMounted()
{
    QFETCH(QString, dir);
    QFETCH(QString, relativePath);
    QFETCH(bool, mounted);
    QCOMPARE(UploadThread::isShareUncPath(QDir(root->path()).filePath(dir), relativePath), mounted);
}

// Rules 2 and 3 put a readable part in front of the uuid; in the rows for rules 0 and 1 the uuid
// comes first and the extension chooses the ending. Extensions are compared with their case, so
// "CLIP.MP4" is not taken for a video, while a name without an extension is. A long base is cut
// before the uuid is added, so the uuid stays whole.
void TstUploadShare::sourceNames_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("pattern");
    const QString uuid = kUuid;
    QTest::newRow("rule 2: base name") << 2 << "Interview 01.mov" << "^Interview 01_" + uuid + "$";
    QTest::newRow("rule 3: task id") << 3 << "Interview 01.mov" << "^task-s_" + uuid + "$";
    QTest::newRow("video") << 1 << "clip.mp4" << "^" + uuid + "_SDV$";
    QTest::newRow("audio") << 0 << "take.wav" << "^" + uuid + "_MONO$";
    QTest::newRow("picture") << 1 << "still.jpg" << "^" + uuid + "_IMAGE$";
    QTest::newRow("document") << 1 << "Report.docx" << "^" + uuid + "_DOCUMENT$";
    QTest::newRow("upper-case extension") << 1 << "CLIP.MP4" << "^" + uuid + "_ATTACHMENT$";
    QTest::newRow("no extension") << 1 << "noext" << "^" + uuid + "_SDV$";
    QTest::newRow("base of 300 characters cut to 224") << 2 << QString(300, QLatin1Char('n')) + ".mov"
                                                       << "^" + QString(224, QLatin1Char('n')) + "_" + uuid + "$";
    QTest::newRow("Chinese base kept") << 2 << QString::fromUtf8("早间 新闻.mov")
                                       << QString::fromUtf8("^早间 新闻_") + uuid + "$";
}

void TstUploadShare::sourceNames()
{
    QFETCH(int, rule);
    QFETCH(QString, fileName);
    QFETCH(QString, pattern);
    // The name is made from these three fields, so neither a worker nor a file on disk is needed.
    UPLOAD_TASK t;
    t.id = QStringLiteral("task-s");
    t.fileName = fileName;
    t.fileNameRule = rule;
    const QString name = UploadThread::createSourceName(&t);
    QVERIFY2(QRegularExpression(pattern).match(name).hasMatch(), qPrintable(name));
    // Each call makes a new name.
    QVERIFY(UploadThread::createSourceName(&t) != name);
}

QTEST_GUILESS_MAIN(TstUploadShare)
#include "tst_uploadshare.moc"
