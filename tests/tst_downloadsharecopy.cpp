// The download worker's copy from a mounted share, through the manager with
// real threads and a real task database: blocks and progress, resumption, a
// share on another file system, and copies that fail (the source changed or
// removed in the middle, targets and sources that cannot be written or read).

#include "downloadfixture.h"

#include <QStorageInfo>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace dl;

namespace {

// The first of these system files that exists: sysfs attributes that fail as
// root too (a write-only one cannot be opened for reading; the loopback's
// speed opens and then fails every read).
QString systemFile(const QStringList &candidates)
{
    for (const QString &path : candidates) {
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// Lowers the largest file this process may write while it lives (writes
// beyond it fail with EFBIG, also for root), with SIGXFSZ ignored.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        lowered.rlim_cur = bytes;
        ok = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    bool ok = false;

private:
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

} // namespace

class TestDownloadShareCopy : public QObject, public WorkerBench
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shareCopy_data();
    void shareCopy();
    void sourceChangedBetweenRuns_data();
    void sourceChangedBetweenRuns();
    void shareCopyFailures_data();
    void shareCopyFailures();
    void folderSwappedWhileCopying_data();
    void folderSwappedWhileCopying();
    void partialCopyReplacedBeforeRemoval();
};

void TestDownloadShareCopy::initTestCase()
{
    startServer();
}

void TestDownloadShareCopy::init()
{
    startRig();
}

void TestDownloadShareCopy::cleanup()
{
    endRig();
}

void TestDownloadShareCopy::shareCopy_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("already");
    QTest::addColumn<int>("reports");
    // A share on another file system than the download root: the kernel
    // cannot copy between them, and the worker reads and writes instead.
    QTest::addColumn<bool>("otherFileSystem");
    QTest::newRow("20 MiB in blocks of 1 MiB") << qint64(20971520) << qint64(0) << 21 << false;
    QTest::newRow("under 1 MiB in blocks of 1024 bytes") << qint64(10240) << qint64(0) << 11 << false;
    QTest::newRow("resumed from the target") << qint64(10240) << qint64(4096) << 8 << false;
    QTest::newRow("complete target is not copied again") << qint64(10240) << qint64(10240) << 1 << false;
    QTest::newRow("other file system, 20 MiB") << qint64(20971520) << qint64(0) << 21 << true;
    QTest::newRow("other file system, resumed") << qint64(20971520) << qint64(7340033) << 15 << true;
}

void TestDownloadShareCopy::shareCopy()
{
    QFETCH(qint64, size);
    QFETCH(qint64, already);
    QFETCH(int, reports);
    QFETCH(bool, otherFileSystem);
    QVERIFY(rig->applySettings(0, 5));
    QString shareRoot = rig->shareRoot();
    std::unique_ptr<QTemporaryDir> otherShare;
    if (otherFileSystem) {
        const QStorageInfo shm(QStringLiteral("/dev/shm"));
        if (!shm.isValid() || shm.device() == QStorageInfo(rig->downloadRoot()).device())
            QSKIP("no second file system at /dev/shm");
        otherShare = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/tst_downloadworker-XXXXXX"));
        QVERIFY(otherShare->isValid());
        shareRoot = otherShare->path();
        launcher::setShareMountRootForTests(shareRoot);
    }
    const QByteArray content = patternBytes(size, 5);
    // \\nas01\prod\vol1 with a/b below it lies at <share root>/prod/vol1/a/b.
    QVERIFY(writeFile(shareRoot + QStringLiteral("/prod/vol1/a/b/c.mxf"), content));
    QJsonObject file = storedFile("c.mxf", size, "c.mxf", QStringLiteral("a\\b"));
    file.insert("uncPath", QStringLiteral("\\\\nas01\\prod\\vol1"));
    const QString target = rig->downloadRoot() + QStringLiteral("/T(t-4)/c.mxf");
    if (already > 0) {
        QVERIFY(writeFile(target, content.left(int(already))));
        file = ownTarget(file);
    }
    rig->manager->taskInDownloadRunning(true);
    QSignalSpy percents(rig->manager.get(), &DownloadManager::percentSign);
    startTask("t-4", {file}, "T");
    QVERIFY(rig->waitForStatus("t-4"));
    QCOMPARE(rig->status("t-4"), 5);
    QCOMPARE(readFile(target), content);
    // One report per block and one at the end (a target already there
    // reports at the start instead).
    QCOMPARE(percents.count(), reports);
    QCOMPARE(percents.last().at(2).toString(), QStringLiteral("100"));
    QVERIFY(server->requests(kRangePath).isEmpty());
}

void TestDownloadShareCopy::sourceChangedBetweenRuns_data()
{
    QTest::addColumn<QString>("change");   // what happens to the source between the two runs
    QTest::addColumn<qint64>("newSize");
    QTest::addColumn<int>("reports");      // percent reports of the second run
    // Resumed after the 4096 bytes kept: a report at the start, six blocks,
    // the end.
    QTest::newRow("unchanged source resumes") << "none" << qint64(10240) << 8;
    // Copied again from the first byte: the start, every block, the end.
    QTest::newRow("replaced, same size") << "replaced" << qint64(10240) << 12;
    QTest::newRow("replaced, other size") << "replaced" << qint64(12288) << 14;
    QTest::newRow("rewritten in place, same size") << "rewritten" << qint64(10240) << 12;
    // Rewritten in place (dd conv=notrunc) and its old time set back (touch
    // -d): inode, size and modification time as before; only the change
    // time tells.
    QTest::newRow("rewritten in place, time set back") << "rewrittenTimeSetBack" << qint64(10240) << 12;
    // The identity an older client kept, without the change time, still
    // resumes an unchanged source.
    QTest::newRow("identity kept by an older client, unchanged source") << "olderEntry" << qint64(10240) << 8;
    // That identity still tells a source rewritten in place by its time.
    QTest::newRow("identity kept by an older client, rewritten in place")
        << "olderEntryRewritten" << qint64(10240) << 12;
}

// A copy whose target was left with the first 4096 bytes (a client killed
// mid-copy), started again after the source on the share changed: the
// target never joins two versions of the source.
void TestDownloadShareCopy::sourceChangedBetweenRuns()
{
    QFETCH(QString, change);
    QFETCH(qint64, newSize);
    QFETCH(int, reports);
    const qint64 size = 10240;
    QVERIFY(rig->applySettings(0, 5));
    const QString source = rig->shareRoot() + QStringLiteral("/prod/vol1/a/b/c.mxf");
    const QByteArray oldContent = patternBytes(size, 5);
    QVERIFY(writeFile(source, oldContent));
    QJsonObject file = storedFile("c.mxf", size, "c.mxf", QStringLiteral("a\\b"));
    file.insert("uncPath", QStringLiteral("\\\\nas01\\prod\\vol1"));
    const QString target = rig->downloadRoot() + QStringLiteral("/T(t-4)/c.mxf");
    rig->manager->taskInDownloadRunning(true);
    startTask("t-4", {file}, "T");
    QVERIFY(rig->waitForStatus("t-4"));
    QCOMPARE(rig->status("t-4"), 5);
    QVERIFY(QFile::resize(target, 4096));
    QVERIFY(rig->exec("update TSK_DOWNLOAD set STATUS=4 where TASKID='t-4'"));

    QByteArray content = oldContent;
    if (change == QLatin1String("replaced")) {
        // Another file put in its place, as a copy onto the share does.
        content = patternBytes(newSize, 6);
        QVERIFY(writeFile(source + QStringLiteral(".new"), content));
        QVERIFY(::rename(QFile::encodeName(source + QStringLiteral(".new")).constData(),
                         QFile::encodeName(source).constData()) == 0);
    } else if (change == QLatin1String("rewritten") || change == QLatin1String("rewrittenTimeSetBack")) {
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(source).constData(), &before), 0);
        content = patternBytes(newSize, 6);
        QFile same(source);
        QVERIFY(same.open(QIODevice::ReadWrite));
        QCOMPARE(same.write(content), newSize);
        same.close();
        if (change == QLatin1String("rewrittenTimeSetBack")) {
            const timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(source).constData(), times, 0), 0);
            struct stat after {};
            QCOMPARE(::stat(QFile::encodeName(source).constData(), &after), 0);
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
            QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
    } else if (change == QLatin1String("olderEntry") || change == QLatin1String("olderEntryRewritten")) {
        if (change == QLatin1String("olderEntryRewritten")) {
            content = patternBytes(newSize, 6);
            QFile same(source);
            QVERIFY(same.open(QIODevice::ReadWrite));
            QCOMPARE(same.write(content), newSize);
            same.close();
        }
        // The entry as an older client stored it: the identity without its
        // last part, the change time.
        QJsonArray files = QJsonDocument::fromJson(
            rig->value("select TASKFILEINFO from TSK_DOWNLOAD where TASKID='t-4'").toString().toUtf8()).array();
        QJsonObject entry = files.first().toObject();
        const QString identity = entry.value("sourceValidator").toString();
        QCOMPARE(identity.count(QLatin1Char('-')), 3);
        entry.insert("sourceValidator", identity.section(QLatin1Char('-'), 0, 2));
        files.replace(0, entry);
        QVERIFY(rig->exec(QStringLiteral("update TSK_DOWNLOAD set TASKFILEINFO=? where TASKID='t-4'"),
                          {compact(files)}));
        // The client starts again and reads its rows.
        rig->manager->init();
    }
    QSignalSpy percents(rig->manager.get(), &DownloadManager::percentSign);
    rig->manager->startDownload({"t-4"});
    QVERIFY(rig->waitForStatus("t-4", {5}));
    QVERIFY(readFile(target) == content);
    QCOMPARE(percents.count(), reports);
}

void TestDownloadShareCopy::shareCopyFailures_data()
{
    // Every fixture fails as root too (file modes would not).
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("error");   // <source> and <target> stand for the paths
    // At the target: "nothing", "a prefix", "the whole source" (the copy
    // finishes) or "as it was, copy beside".
    QTest::addColumn<QString>("leftover");
    QTest::newRow("empty source") << "empty" << "read file <source> fail" << "nothing";
    QTest::newRow("source cannot be opened (a write-only system file)")
        << "writeOnly" << "read file <source> fail" << "nothing";
    QTest::newRow("source read fails (a system file without a value)")
        << "noValue" << "read file <source> fail" << "a prefix";
    // Something that is not this task's own lies at the target's name: it is
    // left as it was and the copy takes a free name beside it.
    QTest::newRow("target is a folder") << "targetFolder" << QString() << "as it was, copy beside";
    QTest::newRow("target is a pipe") << "targetPipe" << QString() << "as it was, copy beside";
    QTest::newRow("target name too long to be made") << "longName" << "open file <target> fail" << "nothing";
    // The target's writes fail beyond 4 MiB: what was written stays for a
    // later start, and is the source's beginning.
    QTest::newRow("write fails (file size limit)")
        << "sizeLimit" << "write data to file <target> fail" << "a prefix";
    // The source changes under the copy (the copy waits before each block):
    // what was copied is of a file that is no longer there, and no file that
    // looks finished stays behind.
    QTest::newRow("source vanished mid-copy") << "vanished" << QStringLiteral("源文件不存在") << "nothing";
    const QString changed = QStringLiteral("源文件<source>在复制过程中被改动,请重试");
    QTest::newRow("source cut short mid-copy") << "cutShort" << changed << "nothing";
    QTest::newRow("source grown mid-copy") << "grown" << changed << "nothing";
    QTest::newRow("source rewritten mid-copy, same size") << "rewritten" << changed << "nothing";
    // Its times set back after the rewrite: only its change time tells.
    QTest::newRow("source rewritten mid-copy, same size, times set back") << "rewrittenBack" << changed << "nothing";
    // Only its mode changed: the change time moves as for the rewrite above
    // and cannot tell them apart, so the copy is given up too (a copy to
    // retry, never one of two versions).
    QTest::newRow("source mode changed mid-copy") << "chmodded" << changed << "nothing";
}

void TestDownloadShareCopy::shareCopyFailures()
{
    QFETCH(QString, fixture);
    QFETCH(QString, error);
    QFETCH(QString, leftover);
    QVERIFY(rig->applySettings(0, 5));
    const QString source = rig->shareRoot() + QStringLiteral("/prod/s.bin");
    QString targetName = QStringLiteral("s.bin");
    if (fixture == QLatin1String("longName"))
        targetName = QString(300, QLatin1Char('n')) + QStringLiteral(".bin");
    const QString folder = rig->downloadRoot() + QStringLiteral("/T(t-15)");
    const QString target = folder + QLatin1Char('/') + targetName;
    QVERIFY(QDir().mkpath(folder));
    const bool midCopy = fixture == QLatin1String("vanished") || fixture == QLatin1String("cutShort")
                         || fixture == QLatin1String("grown") || fixture == QLatin1String("rewritten")
                         || fixture == QLatin1String("chmodded") || fixture == QLatin1String("rewrittenBack");
    QByteArray content = patternBytes(midCopy ? 102400 : 30000, 15);
    if (fixture == QLatin1String("sizeLimit"))
        content = patternBytes(6 * 1048576, 15);
    if (fixture == QLatin1String("empty"))
        content.clear();
    if (fixture == QLatin1String("writeOnly") || fixture == QLatin1String("noValue")) {
        const QString system = fixture == QLatin1String("writeOnly")
                                   ? systemFile({"/sys/bus/platform/uevent", "/sys/bus/pci/rescan"})
                                   : systemFile({"/sys/class/net/lo/speed"});
        if (system.isEmpty())
            QSKIP("no such system file here");
        QVERIFY(QDir().mkpath(QFileInfo(source).path()));
        QVERIFY(QFile::link(system, source));
    } else {
        QVERIFY(writeFile(source, content));
    }
    if (fixture == QLatin1String("targetFolder"))
        QVERIFY(QDir().mkpath(target));
    if (fixture == QLatin1String("targetPipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    QJsonObject file = storedFile("s.bin", content.size(), targetName);
    file.insert("uncPath", QStringLiteral("\\\\nas\\prod"));
    std::unique_ptr<FileSizeLimit> limit;
    if (fixture == QLatin1String("sizeLimit")) {
        limit = std::make_unique<FileSizeLimit>(4 * 1048576);
        QVERIFY(limit->ok);
    }
    if (midCopy)
        DownloadThread::setCopyPaceForTests(200);
    startTask("t-15", {file}, "T");
    if (midCopy) {
        // A block is in; the next waits.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() >= 1024, 15000);
        if (fixture == QLatin1String("vanished")) {
            QVERIFY(QFile::remove(source));
        } else if (fixture == QLatin1String("cutShort")) {
            QVERIFY(QFile::resize(source, 1024));
        } else if (fixture == QLatin1String("chmodded")) {
            QCOMPARE(::chmod(QFile::encodeName(source).constData(), 0640), 0);
        } else if (fixture == QLatin1String("rewrittenBack")) {
            struct stat was {};
            QCOMPARE(::stat(QFile::encodeName(source).constData(), &was), 0);
            {
                QFile same(source);
                QVERIFY(same.open(QIODevice::ReadWrite));
                QCOMPARE(same.write(patternBytes(content.size(), 16)), qint64(content.size()));
            }
            const struct timespec times[2] = {was.st_atim, was.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(source).constData(), times, 0), 0);
        } else if (fixture == QLatin1String("rewritten")) {
            // Other bytes over the same file, its size unchanged.
            QFile same(source);
            QVERIFY(same.open(QIODevice::ReadWrite));
            QCOMPARE(same.write(patternBytes(content.size(), 16)), qint64(content.size()));
        } else {
            QFile grow(source);
            QVERIFY(grow.open(QIODevice::Append));
            QCOMPARE(grow.write(patternBytes(4096, 16)), qint64(4096));
        }
        // The rest of the copy at full speed.
        DownloadThread::setCopyPaceForTests(0);
    }
    QVERIFY(rig->waitForStatus("t-15"));
    limit.reset();
    if (leftover == QLatin1String("the whole source")) {
        QVERIFY2(rig->status("t-15") == 5,
                 qPrintable(rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='t-15'").toString()));
        QVERIFY(readFile(target) == content);
        return;
    }
    if (leftover == QLatin1String("as it was, copy beside")) {
        QCOMPARE(rig->status("t-15"), 5);
        const QFileInfo left(target);
        QCOMPARE(left.isDir(), fixture == QLatin1String("targetFolder"));
        QCOMPARE(left.isFile(), false);
        const QStringList beside = QDir(folder).entryList(QDir::Files);
        QCOMPARE(beside.size(), 1);
        QVERIFY2(beside.first() != targetName, qPrintable(beside.first()));
        QCOMPARE(readFile(folder + QLatin1Char('/') + beside.first()), content);
        return;
    }
    QCOMPARE(rig->status("t-15"), 4);
    error.replace(QLatin1String("<source>"), source).replace(QLatin1String("<target>"), target);
    QCOMPARE(rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='t-15'").toString(), error);
    const QString toast = fixture == QLatin1String("vanished")
                              ? QStringLiteral("下载文件失败,请检查网络文件是否存在或是否正确挂盘")
                              : error;
    QVERIFY2(rig->window->toasts.contains(toast), qPrintable(rig->window->toasts.join('|')));
    const QFileInfo left(target);
    if (leftover == QLatin1String("nothing")) {
        QVERIFY2(!left.exists() && !left.isSymLink(), qPrintable(target));
    } else if (leftover == QLatin1String("a prefix")) {
        QVERIFY(left.isFile());
        QVERIFY(left.size() < qMax(content.size(), 1));
        QCOMPARE(readFile(target), content.left(int(left.size())));
    } else {
        QFAIL(qPrintable(leftover));
    }
}

void TestDownloadShareCopy::folderSwappedWhileCopying_data()
{
    // targetfolders::Step, right before which the folder is swapped; -1:
    // while the copy's last blocks go in (no step follows them)
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("link"); // a link to a folder outside the root, or a new folder
    QTest::addColumn<QString>("error"); // <source>, <target> and <level> stand for the paths
    using S = targetfolders::Step;
    // The source is rewritten in the middle of the copy: the partial copy
    // goes, from the folder the copy began in only.
    QTest::newRow("removal of a partial copy") << int(S::RemovePartial) << true
                                               << QStringLiteral("源文件<source>在复制过程中被改动,请重试");
    QTest::newRow("the copy's open of its target")
        << int(S::OpenTarget) << true << QStringLiteral("未打开<target>,因为下载目录<level>已变为链接,不是开始下载时的目录");
    QTest::newRow("the copy's open of its target, another folder at the name")
        << int(S::OpenTarget) << false << QStringLiteral("未打开<target>,因为下载目录<level>已不是开始下载时的目录");
    // The copy ends in the folder it began in, moved aside: the file's path
    // holds nothing, so the task is not finished.
    QTest::newRow("while the copy's last blocks go in")
        << -1 << true << QStringLiteral("未写入<target>,因为下载目录<level>已变为链接,不是开始下载时的目录");
}

// The task's folder moved aside and another thing put at its name while the
// task runs: the copy neither writes nor removes anything through the link
// (an unrelated file of the target's name there survives), nor in a folder
// that is not the one it began in.
void TestDownloadShareCopy::folderSwappedWhileCopying()
{
    QFETCH(int, step);
    QFETCH(bool, link);
    QFETCH(QString, error);
    QVERIFY(rig->applySettings(0, 5));
    const QString source = rig->shareRoot() + QStringLiteral("/prod/s.bin");
    const QByteArray content = patternBytes(102400, 17);
    QVERIFY(writeFile(source, content));
    const QString level = rig->downloadRoot() + QStringLiteral("/T(t-16)");
    const QString target = level + QStringLiteral("/s.bin");
    const QString outside = rig->dir->path() + QStringLiteral("/outside");
    QVERIFY(writeFile(outside + QStringLiteral("/s.bin"), "someone else's file"));
    const QMap<QString, QByteArray> outsideBefore = treeSnapshot(outside);
    const bool removal = targetfolders::Step(step) == targetfolders::Step::RemovePartial;
    const bool inFlight = step < 0;
    const auto swap = FolderSwap::install(level, outside, link, targetfolders::Step(step));
    QJsonObject file = storedFile("s.bin", content.size(), "s.bin");
    file.insert("uncPath", QStringLiteral("\\\\nas\\prod"));
    if (removal || inFlight)
        DownloadThread::setCopyPaceForTests(200);
    startTask("t-16", {file}, "T");
    if (inFlight) {
        // A block is in, the rest follows unpaced once the folder is moved.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() >= 1024, 15000);
        swap->swapNow();
        DownloadThread::setCopyPaceForTests(0);
    }
    if (removal) {
        // A block is in; the next waits. Other bytes over the same source.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() >= 1024, 15000);
        QFile same(source);
        QVERIFY(same.open(QIODevice::ReadWrite));
        QCOMPARE(same.write(patternBytes(content.size(), 18)), qint64(content.size()));
        same.close();
        DownloadThread::setCopyPaceForTests(0);
    }
    QVERIFY(rig->waitForStatus("t-16"));
    QVERIFY(swap->done);
    QVERIFY(!swap->failed);
    // Nothing was written, made or removed where the link leads, nor in
    // the folder put at the name.
    QCOMPARE(treeSnapshot(outside), outsideBefore);
    const QString errorInfo = rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='t-16'").toString();
    QVERIFY2(rig->status("t-16") == 4, qPrintable(errorInfo));
    error.replace(QLatin1String("<source>"), source)
        .replace(QLatin1String("<target>"), target)
        .replace(QLatin1String("<level>"), level);
    QCOMPARE(errorInfo, error);
    QVERIFY2(rig->window->toasts.contains(errorInfo), qPrintable(rig->window->toasts.join('|')));
    QCOMPARE(QFileInfo(level).isSymLink(), link);
    if (!link)
        QVERIFY(QDir(level).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    // The folder the copy began in keeps no partial copy that would look
    // like a finished file, and nothing else (a whole copy stays there).
    const QDir moved(swap->movedTo());
    if (inFlight) {
        QCOMPARE(moved.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{"s.bin"});
        QCOMPARE(readFile(moved.filePath("s.bin")), content);
    } else {
        QVERIFY(moved.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }
}

// The source changes during the copy, and another file is put at the
// partial copy's name before the copy removes it: that file is not the
// copy's, and stays.
void TestDownloadShareCopy::partialCopyReplacedBeforeRemoval()
{
    QVERIFY(rig->applySettings(0, 5));
    const QString source = rig->shareRoot() + QStringLiteral("/prod/s.bin");
    const QByteArray content = patternBytes(102400, 17);
    QVERIFY(writeFile(source, content));
    const QString level = rig->downloadRoot() + QStringLiteral("/T(t-16)");
    const QString target = level + QStringLiteral("/s.bin");
    const QByteArray other("someone else's file");
    const auto placed = std::make_shared<std::atomic<bool>>(false);
    targetfolders::setStepHookForTests([placed, level, target, other](targetfolders::Step step, const QString &) {
        if (step != targetfolders::Step::RemovePartial)
            return;
        // Written beside, then renamed over the partial copy: another file
        // at its name.
        const QString beside = level + QStringLiteral("/other");
        *placed = writeFile(beside, other)
                  && ::rename(QFile::encodeName(beside).constData(), QFile::encodeName(target).constData()) == 0;
    });
    QJsonObject file = storedFile("s.bin", content.size(), "s.bin");
    file.insert("uncPath", QStringLiteral("\\\\nas\\prod"));
    DownloadThread::setCopyPaceForTests(200);
    startTask("t-16", {file}, "T");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() >= 1024, 15000);
    QFile same(source);
    QVERIFY(same.open(QIODevice::ReadWrite));
    QCOMPARE(same.write(patternBytes(content.size(), 18)), qint64(content.size()));
    same.close();
    DownloadThread::setCopyPaceForTests(0);
    QVERIFY(rig->waitForStatus("t-16"));
    targetfolders::setStepHookForTests({});
    QVERIFY(*placed);
    const QString errorInfo = rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='t-16'").toString();
    QVERIFY2(rig->status("t-16") == 4, qPrintable(errorInfo));
    QCOMPARE(errorInfo, QStringLiteral("源文件%1在复制过程中被改动,请重试").arg(source));
    QCOMPARE(QDir(level).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"s.bin"});
    QCOMPARE(readFile(target), other);
}

QTEST_MAIN(TestDownloadShareCopy)
#include "tst_downloadsharecopy.moc"
