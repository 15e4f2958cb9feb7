// A client killed in the middle of a batch write: the task database stays
// consistent, every task committed before is intact, the writes the client
// made while the batch period was open (a login row, a settings save) are
// kept, and the interrupted batch is either all there or not at all.
//
// The test binary re-invokes itself with "--crash-child <db> <mode>" as the
// client. Either the parent holds the file's write lock while the child's
// batch runs, so the batch cannot commit, and kills the child (SIGKILL) once
// it has begun; or the batch is large enough to spill its uncommitted pages
// into the write-ahead log, and the child is killed while it writes them.
//
// The child is always ended by SIGKILL, so it never reaches the leak check:
// it runs with the sanitizers' fast unwinding, which makes its millions of
// allocations take seconds instead of minutes. The parent's waits follow the
// child's work: it waits while the child is alive and has said something
// (it reports progress while it makes the large batch's rows), and gives up
// on a child that stays silent for a minute.

#include "dbfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <cstdio>

namespace {

const QString T1 = QStringLiteral("t1");
const QString U1 = QStringLiteral("u1");
const int kCommittedDownloads = 50;
const int kCommittedUploads = 25;
const int kBigBatch = 20000;
// Large enough that the batch spills pages into the write-ahead log long
// before it ends, so that the parent sees the spill and kills the child while
// the batch still writes.
const int kLargeBatch = 400000;
// The child reports every so many rows it has made, and the parent gives up
// on a child that says nothing for this long.
const int kProgressStep = 50000;
const int kSilenceLimitMs = 60000;

QString num(int i)
{
    return QString::number(i);
}

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool addUploads(database &db, const QString &prefix, int count)
{
    QVector<QVariantList> l(30);
    for (int i = 0; i < count; ++i) {
        const QString id = prefix + num(i);
        const QVariantList row = {id, 0, "scp", "path", 0, "", "res" + id, "name", "ccid", "batch" + id, 2, "f.mp4",
                                  "/f.mp4", qint64(1000 + i), 0, "", "", "", "", "2024-01-01 00:00:00", 2, "folder", T1,
                                  U1, qint64(5242880), "1700000000", "", "Launcher", "domain", 1};
        for (int c = 0; c < 30; ++c)
            l[c] << row.at(c);
    }
    return db.addUploadTaskBatch(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8], l[9], l[10], l[11], l[12], l[13],
                                 l[14], l[15], l[16], l[17], l[18], l[19], l[20], l[21], l[22], l[23], l[24], l[25],
                                 l[26], l[27], l[28], l[29]);
}

struct DownloadRows
{
    QVariantList ids, tenants, users, names, folders, statuses, createds;
};

DownloadRows makeDownloads(const QString &prefix, int count, bool report = false)
{
    DownloadRows r;
    for (int i = 0; i < count; ++i) {
        if (report && i > 0 && i % kProgressStep == 0)
            say("MAKING");
        r.ids << prefix + num(i);
        r.tenants << T1;
        r.users << U1;
        r.names << "name" + num(i);
        r.folders << "";
        r.statuses << 0;
        r.createds << "2024-01-01 00:00:00";
    }
    return r;
}

bool insertDownloads(database &db, const DownloadRows &r)
{
    return db.addDownloadTaskBatch(r.ids, r.tenants, r.users, r.ids, r.names, r.folders, r.statuses, r.createds);
}

bool addDownloads(database &db, const QString &prefix, int count)
{
    return insertDownloads(db, makeDownloads(prefix, count));
}

// The client side: commits tasks, opens a batch period, writes a login row
// and a settings row, then waits for the go-ahead and runs one big batch.
int crashChild(const QString &path, const QString &mode)
{
    database db;
    if (!db.open(path))
        return 2;
    if (!addDownloads(db, "committed-", kCommittedDownloads) || !addUploads(db, "up-", kCommittedUploads))
        return 3;
    DOWNLOAD_TASK single;
    single.id = single.taskId = "single";
    single.tenantId = T1;
    single.userId = U1;
    single.status = 0;
    single.fileSize = 777;
    single.name = "single.mp4";
    if (db.addDownloadTask(single) != 1)
        return 4;
    if (db.update("TSK_DOWNLOAD", {{"TASKID", "committed-0"}, {"USERID", U1}}, {{"PROGRESS", "4096"}, {"STATUS", "3"}}) != 1)
        return 5;

    db.transaction();
    if (db.add("CAM_LOGIN", {{"ID", "login"}, {"TENANTID", T1}, {"USERID", U1}, {"TYPE", "1"}}) != 1
        || db.add("COM_SETTING", {{"TENANTID", T1}, {"USERID", U1}, {"CONTENT", "{\"theme\":1}"}}) != 1)
        return 6;
    // The large batch's rows are made before the go-ahead, so that what the
    // parent waits for after it is the batch's writing alone.
    const DownloadRows large =
        mode == QLatin1String("download-insert-large") ? makeDownloads("killed-", kLargeBatch, true) : DownloadRows();
    say("READY");

    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 7;
    if (in.readLine().trimmed() != "GO")
        return 8;
    say("BATCH");
    bool ok = false;
    if (mode == QLatin1String("download-insert")) {
        ok = addDownloads(db, "killed-", kBigBatch);
    } else if (mode == QLatin1String("download-insert-large")) {
        ok = insertDownloads(db, large);
    } else if (mode == QLatin1String("upload-insert")) {
        ok = addUploads(db, "killed-", kBigBatch);
    } else if (mode == QLatin1String("download-update")) {
        QVariantList ids, statuses, dl, errors, progress, finished;
        for (int i = 0; i < kCommittedDownloads; ++i) {
            ids << "committed-" + num(i);
            statuses << 5;
            dl << 0;
            errors << "killed";
            progress << qint64(999999);
            finished << "2030-01-01 00:00:00";
        }
        // Enough rounds to be caught in the middle.
        for (int round = 0; round < 400; ++round) {
            ids << ids.mid(0, kCommittedDownloads);
            statuses << statuses.mid(0, kCommittedDownloads);
            dl << dl.mid(0, kCommittedDownloads);
            errors << errors.mid(0, kCommittedDownloads);
            progress << progress.mid(0, kCommittedDownloads);
            finished << finished.mid(0, kCommittedDownloads);
        }
        ok = db.updateDownloadTaskBatch(T1, U1, ids, statuses, dl, errors, progress, finished);
    }
    // Reaching this line means the batch was not caught; the parent fails
    // the test when it reads it. Wait to be killed either way.
    say(ok ? "BATCH-END true" : "BATCH-END false");
    in.readLine();
    return 0;
}

} // namespace

class TestDbCrash : public QObject
{
    Q_OBJECT
private slots:
    void killedInTheMiddleOfABatch_data();
    void killedInTheMiddleOfABatch();
};

void TestDbCrash::killedInTheMiddleOfABatch_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("holdWriteLock");
    QTest::newRow("download batch insert, caught before its commit") << "download-insert" << true;
    QTest::newRow("upload batch insert, caught before its commit") << "upload-insert" << true;
    QTest::newRow("download batch update, caught before its commit") << "download-update" << true;
    QTest::newRow("download batch insert, killed while writing into the log") << "download-insert-large" << false;
}

void TestDbCrash::killedInTheMiddleOfABatch()
{
    QFETCH(QString, mode);
    QFETCH(bool, holdWriteLock);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/quelme.sqlitedb");
    const QString log = path + QStringLiteral("-wal");
    QVERIFY(TestSupport::createDatabaseFromSchema(path));

    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.setProcessEnvironment(TestSupport::killedProgramEnvironment());
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash-child"), path, mode});
    QVERIFY(child.waitForStarted(10000));
    // The child's next line other than a progress report; empty once it has
    // ended or said nothing for kSilenceLimitMs.
    const auto readLine = [&child]() -> QByteArray {
        QElapsedTimer silence;
        silence.start();
        while (!silence.hasExpired(kSilenceLimitMs)) {
            if (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line != "MAKING")
                    return line;
                silence.restart();
            } else if (!child.waitForReadyRead(100) && child.state() == QProcess::NotRunning) {
                break;
            }
        }
        return child.canReadLine() ? child.readLine().trimmed() : QByteArray();
    };
    QCOMPARE(readLine(), QByteArray("READY"));

    // The client keeps the file in write-ahead-log mode; its commits so far
    // are in the log.
    QVERIFY(QFile::exists(log));
    std::unique_ptr<RawDb> writer;
    if (holdWriteLock) {
        // While another connection holds the write lock the child's batch
        // cannot write, let alone commit.
        writer = std::make_unique<RawDb>(path);
        QCOMPARE(writer->value(QStringLiteral("pragma journal_mode")).toString(), QStringLiteral("wal"));
        QVERIFY(writer->exec(QStringLiteral("begin immediate")));
        QCOMPARE(writer->value(QStringLiteral("select count(*) from TSK_DOWNLOAD")).toInt(), kCommittedDownloads + 1);
    }
    const qint64 logBefore = QFileInfo(log).size();
    child.write("GO\n");
    QCOMPARE(readLine(), QByteArray("BATCH"));
    if (!holdWriteLock) {
        // The batch has spilled changed pages into the log before its commit.
        // The wait ends with the spill, the batch's end or the child's; its
        // limit is for a child that hangs.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(log).size() > logBefore || child.canReadLine()
                                     || child.state() != QProcess::Running,
                                 kSilenceLimitMs);
    }
    QVERIFY2(!child.canReadLine(), child.readAll().constData());
    child.kill(); // SIGKILL
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    if (writer) {
        QVERIFY(writer->exec(QStringLiteral("rollback")));
        writer.reset();
    } else {
        QVERIFY(QFileInfo(log).size() > logBefore);
    }

    // The next opener recovers from the log what was committed; the dead
    // batch's pages carry no commit and are ignored.
    database db;
    QVERIFY(db.open(path));
    RawDb raw(path);
    QCOMPARE(raw.value(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(QFileInfo(path).size() < 4 * 1024 * 1024, true);

    // Every committed task is intact.
    QCOMPARE(db.loadDownloadTaskTotalCountByStatus(T1, U1, "0,3"), long(kCommittedDownloads + 1));
    std::unique_ptr<DOWNLOAD_TASK> first(db.createDownLoadTaskByTaskId(T1, U1, "committed-0"));
    QVERIFY(first);
    QCOMPARE(int(first->status), 3);
    QCOMPARE(qint64(first->progress), qint64(4096));
    QCOMPARE(first->errorInfo.load(), QString());
    std::unique_ptr<DOWNLOAD_TASK> single(db.createDownLoadTaskByTaskId(T1, U1, "single"));
    QVERIFY(single);
    QCOMPARE(single->fileSize, qint64(777));
    QCOMPARE(raw.value(QStringLiteral("select count(*) from TSK_DOWNLOAD where TASKID like 'committed-%' and "
                                      "FINISHED is null and ERRORINFO is null")).toInt(),
             kCommittedDownloads);
    QCOMPARE(db.loadUploadTaskTotalCountByStatus(T1, U1, "2"), long(kCommittedUploads));
    std::unique_ptr<UPLOAD_TASK> up(db.createUploadTaskById(T1, U1, "up-24"));
    QVERIFY(up);
    QCOMPARE(qint64(up->fileSize), qint64(1024));

    // The writes made while the batch period was open were not part of it.
    QCOMPARE(db.queryRecordCountByCondition("CAM_LOGIN", {{"ID", "login"}}), 1);
    QCOMPARE(db.getStrValueByKey("COM_SETTING", T1, U1, "CONTENT"), QStringLiteral("{\"theme\":1}"));

    // The interrupted batch left nothing.
    QCOMPARE(raw.value(QStringLiteral("select count(*) from TSK_DOWNLOAD where ID like 'killed-%'")).toInt(), 0);
    QCOMPARE(raw.value(QStringLiteral("select count(*) from TSK_UPLOAD where ID like 'killed-%'")).toInt(), 0);

    // And the file takes writes again. Once the last connection closes, the
    // log is copied into the file and removed: the dead batch's pages never
    // reach the file.
    QCOMPARE(db.add("CAM_LOGIN", {{"ID", "after"}, {"USERID", U1}}), 1);
    QCOMPARE(raw.value(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
    db.close();
    raw.close();
    QVERIFY(!QFile::exists(log));
    RawDb reopened(path);
    QCOMPARE(reopened.value(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(reopened.value(QStringLiteral("select count(*) from CAM_LOGIN where ID in ('login','after')")).toInt(), 2);
    QCOMPARE(reopened.value(QStringLiteral("select count(*) from TSK_DOWNLOAD where ID like 'killed-%'")).toInt(), 0);
    QCOMPARE(reopened.value(QStringLiteral("select count(*) from TSK_UPLOAD where ID like 'killed-%'")).toInt(), 0);
    QCOMPARE(reopened.value(QStringLiteral("select count(*) from TSK_DOWNLOAD")).toInt(), kCommittedDownloads + 1);
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--crash-child") == 0) {
        QCoreApplication app(argc, argv);
        return crashChild(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestDbCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dbcrash.moc"
