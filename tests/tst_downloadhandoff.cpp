// The library model's hand-off to the download engine against the fake server
// and the real download manager on a task database from the shipped schema:
// target names and renditions, resumes and present files (a single file's
// task and a folder download's never standing in for each other), batches
// and their rate limit, folder pages with the pending list fed one entry per
// tick, the
// clearing of that list and of running expansions, names from the server
// that would leave the chosen folder, the big folder of the fake server
// expanded page by page, a folder downloaded end to end by the real
// workers, and the download button and the pending list while the task
// database refuses writes (SQLite refusing them through TaskDbWriteFaults).

#include "database/writefaults.h"
#include "downloadfixture.h"
#include "keptends.h"
#include "resmodelfixture.h"

#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <sqlite3.h>

using namespace resmodel;

namespace {

const QString kSearch = QStringLiteral("/resourcemanagerservice/api/search");

// A plain row of the file list.
QJsonObject row(const QString &id, const QString &name)
{
    return {{"id", id},
            {"type", 0},
            {"name", name},
            {"filePath", "\\\\nas\\media\\" + id + ".mxf"},
            {"lowFilePath", "\\\\nas\\low\\" + id + ".mp4"},
            {"hiFileName", id + ".mxf"},
            {"lowFileName", id + ".mp4"},
            {"extName", "mp4"}};
}

QJsonObject with(QJsonObject o, const QJsonObject &more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// A server resource object of a folder page.
QJsonObject serverEntry(const QString &id, const QString &fullPathId, const QString &fullPathName,
                        const QString &fileName)
{
    const QJsonArray files{QJsonObject{{"fileName", fileName}, {"fileType", 0}, {"uncPath", "\\\\nas\\media"}, {"isMain", 1}},
                           QJsonObject{{"fileName", id + ".mp4"}, {"fileType", 2}, {"uncPath", "\\\\nas\\low"}, {"isMain", 0}}};
    return {{"id", id},       {"type", 0},
            {"name", id},     {"fullPathId", fullPathId},
            {"fullPathName", fullPathName}, {"files", files}};
}

QJsonArray serverPage(int n, const QString &prefix)
{
    QJsonArray page;
    for (int i = 0; i < n; ++i) {
        const QString id = QStringLiteral("%1-%2").arg(prefix).arg(i);
        page.append(serverEntry(id, "top/fold/" + id, "顶层/专题 A/" + id, id + ".mxf"));
    }
    return page;
}

QJsonObject cannedSearch(const QJsonArray &items, int total)
{
    return {{"path", kSearch},
            {"body", QString::fromUtf8(QJsonDocument(QJsonObject{{"totalCount", total}, {"itemList", items}})
                                           .toJson(QJsonDocument::Compact))}};
}

// A folder of n resources "w-0" ... whose files the server serves: the
// search page, and the bytes each file should arrive with below the
// download root once the folder is finished and renamed.
struct ServedFolder
{
    QJsonArray page;
    QMap<QString, QByteArray> expected;
    QStringList ids;
};

bool serveFolder(FakeServerProcess &server, int n, ServedFolder *folder)
{
    QJsonObject served, listed;
    for (int i = 0; i < n; ++i) {
        const QString id = QStringLiteral("w-%1").arg(i);
        folder->ids << id;
        folder->page.append(serverEntry(id, "top/fold/" + id, "顶层/专题 A/" + id, id + ".mxf"));
        const QByteArray bytes = dl::patternBytes(700 + 53 * i, 100 + i);
        served.insert("wait/" + id + ".bin", QJsonObject{{"base64", QString::fromLatin1(bytes.toBase64())}});
        listed.insert(id, QJsonArray{dl::storedFile(id + ".bin", bytes.size(), QString(), "wait")});
        folder->expected.insert(QStringLiteral("fold_专题 A/专题 A/") + id + '_' + id + ".mxf", bytes);
    }
    return server.setState({{"files", served},
                            {"storagePaths", QJsonObject{{dl::kStore, ""}}},
                            {"downloadResourceFiles", listed}});
}

// What the user reads when folder entries wait for the task database.
const QString kEntriesWaitText = QStringLiteral("任务数据库暂时无法写入,文件夹中其余的资源将在恢复写入后自动加入下载");

} // namespace

class TstDownloadHandOff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Before any task database opens: refused writes are SQLite's own.
        QVERIFY(TaskDbWriteFaults::installForTests());
        QVERIFY2(libraryfixture::startLibraryServer(server), qPrintable(server.errorString()));
    }

    void init()
    {
        QVERIFY(server.reset());
        launcher::configLoopWaitDownloadTaskTimeInSec = 1;
        launcher::hasClearDownTask = false;
        client = std::make_unique<Client>();
        QVERIFY(client->start());
        setHighRate(true);
    }

    void cleanup()
    {
        TaskDbWriteFaults::takeWritesForTests();
        keptends::setFlushIntervalMsForTests(0);
        QresModel::setWaitDownloadIntervalForTests(0);
        QresModel::setBatchDownloadWindowForTests(0);
        if (client && client->manager)
            client->manager->stopAndJoinWorkers();
        NetworkHelper::setTimeoutCapForTests(0);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
        client.reset();
    }

    // Names and renditions of the rows, as the task rows show them.
    void targetNames_data()
    {
        QTest::addColumn<QJsonObject>("resObj");
        QTest::addColumn<bool>("highRate");
        QTest::addColumn<bool>("assetLib");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("resourceId");
        QTest::addColumn<QString>("favId");
        QTest::addColumn<int>("downPart");
        QTest::addColumn<QString>("hiPath");
        QTest::addColumn<QString>("lowPath");

        // Colons of the time codes become full-width colons in file names.
        const QJsonObject clip{{"isFavoritesRes", true}, {"ccid", "镜头"}, {"inpoint", 25}, {"outpoint", 50}};
        QTest::newRow("clip without its time codes")
            << with(row("c1", "新闻"), clip) << true << false << "新闻-00：00：01：00-00：00：02：00.mxf"
            << "c1" << "" << 1 << "\\\\nas\\media\\c1.mxf" << "";
        QTest::newRow("clip ending with its time codes")
            << with(row("c2", "新闻-00:00:01:00-00:00:02:00"), clip) << true << false << "新闻-00：00：01：00-00：00：02：00.mxf"
            << "c2" << "" << 1 << "\\\\nas\\media\\c2.mxf" << "";
        QTest::newRow("clip files without a suffix take extName")
            << with(row("c3", "片"), with(clip, {{"hiFileName", ".hidden"}, {"lowFileName", "noext"}})) << false
            << false << "片-00：00：01：00-00：00：02：00.mp4" << "c3" << "" << 1 << "" << "\\\\nas\\low\\c3.mp4";
        QTest::newRow("several main files: low rendition whatever the setting")
            << with(row("v1", "多机位"), {{"bVA", true}}) << true << false << "多机位_v1.mp4" << "v1" << "" << 0 << ""
            << "\\\\nas\\low\\v1.mp4";
        QTest::newRow("link row: the linked resource, its own id as favourite")
            << with(row("l1", "链接"), {{"linkResId", "orig-9"}}) << true << false << "链接_l1.mxf" << "orig-9"
            << "l1" << 0 << "\\\\nas\\media\\l1.mxf" << "";
        QTest::newRow("asset library, files partly stored: the server's file name")
            << with(row("a1", "素材"), {{"fileStatus", 3}}) << false << true << "a1.mp4" << "a1" << "" << 1 << ""
            << "\\\\nas\\low\\a1.mp4";
    }

    void targetNames()
    {
        QFETCH(QJsonObject, resObj);
        QFETCH(bool, highRate);
        QFETCH(bool, assetLib);
        setHighRate(highRate);
        QCOMPARE(client->model->toDownload(resObj, client->downloadRoot(), assetLib, QString(), false),
                 int(QresModel::HandOffAdded));
        const QList<QVariantList> rows = client->db->rows(
            "select NAME, RESOURCEID, FAVID, DOWNPART, HI_PATH, LOW_PATH, DOWNLOADPATH from TSK_DOWNLOAD");
        QCOMPARE(rows.size(), 1);
        QTEST(rows[0][0].toString(), "name");
        QTEST(rows[0][1].toString(), "resourceId");
        QTEST(rows[0][2].toString(), "favId");
        QTEST(rows[0][3].toInt(), "downPart");
        QTEST(rows[0][4].toString(), "hiPath");
        QTEST(rows[0][5].toString(), "lowPath");
        QCOMPARE(rows[0][6].toString(), client->downloadRoot());
    }

    // A present file adds nothing and says nothing, even from the user
    // interface; an unfinished task is resumed; else a task is added.
    void presentResumedAdded()
    {
        // The manager set up for the user, as after a login: the resume
        // finds the task.
        client->manager->init();
        const QJsonObject present = row("p1", "已有");
        QFile f(client->downloadRoot() + "/已有_p1.mxf");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(client->model->toDownload(present, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffPresent));
        QVERIFY(client->record.named("showToast").isEmpty());

        const QJsonObject fresh = row("n1", "新的");
        QCOMPARE(client->model->toDownload(fresh, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffAdded));
        QCOMPARE(client->model->toDownload(fresh, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffResumed));
        QCOMPARE(client->db->rows("select count(*) from TSK_DOWNLOAD")[0][0].toInt(), 1);
        QCOMPARE(client->record.named("showToast"), QStringList({"资源下载中，请稍候", "资源下载中，请稍候"}));
    }

    // The library's download button on a file whose task the task database
    // does not take (its new row, or the start of its existing one, also of
    // one that ran before and holds its files): the user is told that
    // nothing started, not that it downloads.
    void refusedStartIsToldToTheUser_data()
    {
        QTest::addColumn<QString>("trigger"); // empty: the disk refuses every write
        QTest::addColumn<bool>("taskFirst");
        QTest::addColumn<QString>("ran"); // how the task ran before: "failed", "paused"
        QTest::addColumn<int>("rowsAdded"); // waiting rows the refused start leaves
        const QString refuseUpdates =
            "create trigger refuse before update on TSK_DOWNLOAD begin select raise(abort, 'refused'); end";
        QTest::newRow("new row refused")
            << "create trigger refuse before insert on TSK_DOWNLOAD begin select raise(abort, 'refused'); end"
            << false << "" << 0;
        QTest::newRow("start of the existing task refused") << refuseUpdates << true << "" << 0;
        QTest::newRow("new row taken, its start refused") << refuseUpdates << false << "" << 1;
        QTest::newRow("start of a failed task with its files refused") << refuseUpdates << true << "failed" << 0;
        QTest::newRow("start of a failed task with its files, disk refusing") << "" << true << "failed" << 0;
        QTest::newRow("start of a paused task with its files, disk refusing") << "" << true << "paused" << 0;
    }
    void refusedStartIsToldToTheUser()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, taskFirst);
        QFETCH(QString, ran);
        QFETCH(int, rowsAdded);
        client->manager->init();
        const QJsonObject file = row("h1", "保存中");
        if (!ran.isEmpty()) {
            runOnce(file, ran);
            if (QTest::currentTestFailed())
                return;
        } else if (taskFirst) {
            QCOMPARE(client->model->toDownload(file, client->downloadRoot(), false, QString(), false),
                     int(QresModel::HandOffAdded));
            client->manager->pauseDownload(
                {client->db->rows("select TASKID from TSK_DOWNLOAD")[0][0].toString()});
        }
        client->record.calls.clear();
        const int rangesBefore = server.requests(dl::kRangePath).size();
        const QList<QVariantList> before = client->db->rows("select TASKID, STATUS from TSK_DOWNLOAD");
        if (trigger.isEmpty())
            QVERIFY(TaskDbWriteFaults::refuseWritesForTests(launcher::DB->path(),
                                                            TaskDbWriteFaults::writeOperations() + 1,
                                                            TaskDbWriteFaults::Refusal::DiskFull));
        else
            QVERIFY(client->db->exec(trigger));
        QCOMPARE(client->model->toDownload(file, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffHeld));
        // Nothing was queued for a worker or taken by one.
        QVERIFY(downloadqueue::isEmpty());
        QCOMPARE(downloadqueue::heldCount(), 0);
        QCOMPARE(client->record.named("showToast"), QStringList{keptends::heldTaskNotStartedText()});
        // The rows stay as they were; a new row the database took waits.
        const QList<QVariantList> after = client->db->rows("select TASKID, STATUS from TSK_DOWNLOAD");
        QCOMPARE(after.size(), before.size() + rowsAdded);
        for (const QVariantList &r : after)
            QVERIFY(before.contains(r) || r.value(1).toInt() == 0);
        QCOMPARE(client->manager->getRunningTaskCount(), 0);
        // A batch says it once.
        QJsonArray two{file, row("h2", "保存中 2")};
        QVERIFY(client->model->batchToDownload(two, false, client->downloadRoot()));
        QCOMPARE(client->record.named("showToast").count(keptends::heldTaskNotStartedText()), 2);
        QCOMPARE(server.requests(dl::kRangePath).size(), rangesBefore);
    }

    // A task the manager refuses for want of a task database is refused as
    // before, not told as a refusal of the database, nor as downloading.
    void taskRefusedWithoutADatabase()
    {
        client->manager->init();
        database *const db = launcher::DB;
        launcher::DB = nullptr;
        const auto restore = qScopeGuard([db] { launcher::DB = db; });
        QCOMPARE(client->model->toDownload(row("h1", "无库"), client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffRefused));
        QCOMPARE(client->record.named("showToast"), QStringList{"资源未能加入下载"});
    }

    void batches()
    {
        QresModel::setBatchDownloadWindowForTests(60000);
        QJsonArray eleven, ten;
        for (int i = 0; i < 11; ++i)
            eleven.append(row(QStringLiteral("b%1").arg(i), QStringLiteral("批 %1").arg(i)));
        for (int i = 0; i < 10; ++i)
            ten.append(row(QStringLiteral("t%1").arg(i), QStringLiteral("十 %1").arg(i)));

        QVERIFY(!client->model->batchToDownload({}, false, client->downloadRoot()));
        QCOMPARE(client->record.named("showToast"), QStringList{"请选择资源发起下载"});
        // The empty batch left the reference time alone: the first real one passes.
        QVERIFY(client->model->batchToDownload(eleven, false, client->downloadRoot()));
        QVERIFY(!client->model->batchToDownload(eleven, false, client->downloadRoot()));
        // The refused batch moved the reference time too.
        QVERIFY(!client->model->batchToDownload(eleven, false, client->downloadRoot()));
        QVERIFY(client->model->batchToDownload(ten, false, client->downloadRoot()));
        QCOMPARE(client->db->rows("select count(*) from TSK_DOWNLOAD")[0][0].toInt(), 21);
        QCOMPARE(client->record.named("showToast"),
                 QStringList({"请选择资源发起下载", "提交了多条下载任务", "您提交得太频繁了，过会吧!",
                              "您提交得太频繁了，过会吧!", "提交了多条下载任务"}));
    }

    // Pages of a folder: the first ten of every page at once, the rest queued
    // behind the timer, which a page of ten does not start.
    void folderPages()
    {
        QresModel::setWaitDownloadIntervalForTests(3600 * 1000);
        QresModel &m = *client->model;
        m.searchFolderResForDownRet(serverPage(10, "p"), false, "fold", "专题 A", "fold", client->downloadRoot(), 10);
        QCOMPARE(taskCount(), 10);
        QVERIFY(!m.waitDownloadTimerActive());

        m.searchFolderResForDownRet(serverPage(11, "q"), false, "fold", "专题 A", "fold", client->downloadRoot(), 1011);
        QCOMPARE(taskCount(), 20);
        QCOMPARE(m.pendingDownloads().size(), 1);
        QVERIFY(m.waitDownloadTimerActive());
        const QJsonObject queued = m.pendingDownloads().constFirst();
        QCOMPARE(queued.value("submitFolderId").toString(), QStringLiteral("fold"));
        QCOMPARE(queued.value("downTargetPath").toString(), client->downloadRoot());
        QCOMPARE(queued.value("folderPath").toString(), QStringLiteral("/专题 A"));
        QCOMPARE(queued.value("totalCount").toInt(), 1011);

        m.searchFolderResForDownRet(serverPage(12, "r"), false, "fold", "专题 A", "fold", client->downloadRoot(), 1011);
        QCOMPARE(taskCount(), 30);
        QCOMPARE(m.pendingDownloads().size(), 3);

        const QList<QVariantList> rows = client->db->rows(
            "select FOLDERPATH, FOLDERRESID, TOTALCOUNT, HI_PATH from TSK_DOWNLOAD where RESOURCEID='q-0'");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), QStringLiteral("/专题 A"));
        QCOMPARE(rows[0][1].toString(), QStringLiteral("fold"));
        QCOMPARE(rows[0][2].toInt(), 1011);
        QCOMPARE(rows[0][3].toString(), QStringLiteral("\\\\nas\\media\\q-0.mxf"));

        m.searchFolderResForDownRet({}, false, "empty", "空的 夹", "empty", client->downloadRoot(), 0);
        QCOMPARE(client->record.named("showToast"), QStringList{"空文件夹空的 夹不能下载"});
    }

    // Relative folders and file names from the server never lead out of the
    // chosen folder: parts naming nothing are left out, a file named ".."
    // is refused.
    void namesThatLeaveTheRoot_data()
    {
        QTest::addColumn<QString>("fullPathName");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("assetLib");
        QTest::addColumn<QString>("folderPath"); // empty: no task

        QTest::newRow("dot-dot parts") << "顶层/专题 A/../../x/res" << "f.mxf" << false << "/专题 A/x";
        QTest::newRow("dot and empty parts") << "顶层/专题 A/.//res" << "f.mxf" << false << "/专题 A";
        QTest::newRow("only dot-dot") << "顶层/../res" << "f.mxf" << false << "/";
        QTest::newRow("file named dot-dot, asset library") << "顶层/专题 A/res" << ".." << true << "";
    }

    void namesThatLeaveTheRoot()
    {
        QFETCH(QString, fullPathName);
        QFETCH(QString, fileName);
        QFETCH(bool, assetLib);
        QFETCH(QString, folderPath);
        QJsonObject e = serverEntry("x1", "top/fold/x1", fullPathName, fileName);
        e.insert("fileStatus", 3);
        QJsonArray files = e.value("files").toArray();
        QJsonObject low = files[1].toObject();
        low.insert("fileName", fileName);
        files[1] = low;
        e.insert("files", files);
        client->model->searchFolderResForDownRet({e}, assetLib, "fold", "专题 A", "fold", client->downloadRoot(), 1);
        const QList<QVariantList> rows = client->db->rows("select FOLDERPATH, NAME from TSK_DOWNLOAD");
        if (folderPath.isEmpty()) {
            QCOMPARE(rows.size(), 0);
            return;
        }
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), folderPath);
        QVERIFY(!rows[0][1].toString().contains(".."));
    }

    // A folder already downloading (its id) or finished ("<id>_<name>") is
    // not searched again.
    void folderAlreadyDownloaded_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::newRow("running") << "fold-1";
        QTest::newRow("finished") << "fold-1_专题 A";
    }

    void folderAlreadyDownloaded()
    {
        QFETCH(QString, directory);
        QVERIFY(QDir().mkpath(client->downloadRoot() + QLatin1Char('/') + directory));
        const QJsonObject folder{{"id", "fold-1"}, {"type", 7}, {"name", "专题 A"}, {"fullPathId", "top/fold-1"}};
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffFolderPresent));
        QCOMPARE(client->record.named("showToast"), QStringList{"该文件夹已下载"});
        QCOMPARE(server.requests(kSearch).size(), 0);
    }

    // The whole road through the server: the folder's key goes out with the
    // search, pages come back, the pending entries drain one per tick.
    void folderThroughTheServer()
    {
        QresModel::setWaitDownloadIntervalForTests(20);
        QVERIFY(server.addFault(cannedSearch(serverPage(25, "s"), 25)));
        const QJsonObject folder{{"id", "fold"}, {"type", 7}, {"name", "专题 A"}, {"fullPathId", "top/fold"}};
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffFolderStarted));
        QCOMPARE(client->record.named("showToast"), QStringList{"资源下载中，请稍候"});
        QTRY_COMPARE_WITH_TIMEOUT(taskCount(), 25, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!client->model->waitDownloadTimerActive(), 15000);
        QCOMPARE(client->db->rows("select count(*) from TSK_DOWNLOAD where FOLDERPATH='/专题 A' and FOLDERRESID='fold'")[0][0]
                     .toInt(),
                 25);
        QCOMPARE(server.requests(kSearch).size(), 1);
    }

    // A folder of 25 files in nested sub-folders, expanded and downloaded by
    // the real workers: the first ten entries become tasks at once, the
    // others one per tick; every file arrives with its bytes in its
    // sub-folder, and the finished folder is renamed "<id>_<name>", which a
    // second download of the folder then finds.
    void folderEndToEnd()
    {
        QresModel::setWaitDownloadIntervalForTests(20);
        const QStringList subFolders{QString(), QStringLiteral("分集 1"), QStringLiteral("分集 2/场次 A")};
        QJsonArray page;
        QJsonObject served, listed;
        QMap<QString, QByteArray> expected; // path below the finished folder -> bytes
        for (int i = 0; i < 25; ++i) {
            const QString id = QStringLiteral("s-%1").arg(i);
            const QString sub = subFolders.at(i % subFolders.size());
            const QString ids = sub.isEmpty() ? QStringLiteral("top/fold/") + id
                                              : QStringLiteral("top/fold/sub%1/").arg(i % 3) + id;
            const QString names = QStringLiteral("顶层/专题 A/") + (sub.isEmpty() ? QString() : sub + '/') + id;
            page.append(serverEntry(id, ids, names, id + ".mxf"));
            const QByteArray bytes = dl::patternBytes(1000 + 37 * i, i + 1);
            served.insert("e2e/" + id + ".bin", QJsonObject{{"base64", QString::fromLatin1(bytes.toBase64())}});
            listed.insert(id, QJsonArray{dl::storedFile(id + ".bin", bytes.size(), QString(), "e2e")});
            expected.insert(QStringLiteral("fold_专题 A/专题 A/") + (sub.isEmpty() ? QString() : sub + '/') + id
                                + '_' + id + ".mxf",
                            bytes);
        }
        QVERIFY(server.setState({{"files", served},
                                 {"storagePaths", QJsonObject{{dl::kStore, ""}}},
                                 {"downloadResourceFiles", listed}}));
        QVERIFY(server.addFault(cannedSearch(page, 25)));
        // The manager as the login starts it: the user's tasks and download root.
        client->manager->init();

        // Every pass of the event loop sees the pending list; a tick takes
        // one entry, so no length between 15 and 0 may be missed.
        QList<int> pendingSeen;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            const int n = client->model->pendingDownloads().size();
            if (pendingSeen.isEmpty() ? n > 0 : pendingSeen.constLast() != n)
                pendingSeen << n;
        });
        sampler.start(0);
        const QJsonObject folder{{"id", "fold"}, {"type", 7}, {"name", "专题 A"}, {"fullPathId", "top/fold"}};
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffFolderStarted));
        QTRY_COMPARE_WITH_TIMEOUT(taskCount(), 25, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!client->model->waitDownloadTimerActive(), 15000);
        sampler.stop();
        QList<int> drained;
        for (int n = 15; n >= 0; --n)
            drained << n;
        QCOMPARE(pendingSeen, drained);
        QCOMPARE(client->db->rows("select count(distinct DOWNLOADPATH) from TSK_DOWNLOAD")[0][0].toInt(), 1);

        // The file information of every task, asked at once rather than on
        // the manager's 30 s tick.
        client->manager->loopLoadFileInfoTask();
        QTRY_COMPARE_WITH_TIMEOUT(
            client->db->rows("select count(*) from TSK_DOWNLOAD where STATUS in (4,5)")[0][0].toInt(), 25, 30000);
        QCOMPARE(client->db->rows("select count(*) from TSK_DOWNLOAD where STATUS=5")[0][0].toInt(), 25);
        QTRY_VERIFY_WITH_TIMEOUT(client->manager->downloadFileExists("fold", "专题 A"), 15000);

        QMap<QString, QByteArray> arrived;
        const QDir root(client->downloadRoot());
        QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            arrived.insert(root.relativeFilePath(path), f.readAll());
        }
        QCOMPARE(arrived.keys(), expected.keys());
        QVERIFY(arrived == expected);

        // The finished folder is not downloaded again.
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffFolderPresent));
        QCOMPARE(server.requests(kSearch).size(), 1);
    }

    // A folder of the demo library as the server lists it, downloaded by the
    // real workers: the folder row's path ends with the folder's own id,
    // which its resources' paths hold below the space, so every file lands
    // in the tree of its sub-folders, and the folder is renamed
    // "<id>_<name>" when its last file ends.
    void demoFolderEndToEnd()
    {
        FakeServerProcess demo;
        QVERIFY2(demo.start(), qPrintable(demo.errorString()));
        launcher::hostAddres = demo.baseUrl();
        const auto back = qScopeGuard([&] { launcher::hostAddres = server.baseUrl(); });
        QresModel::setWaitDownloadIntervalForTests(20);
        QMap<QString, QByteArray> stored;
        QJsonObject files;
        int seed = 60;
        for (const QString &name : QStringList{"demo-video.mp4", "demo-audio.m4a", "demo-picture.png", "demo-document.txt"}) {
            stored.insert(name, dl::patternBytes(3000 + 111 * seed, seed));
            files.insert(name, QJsonObject{{"base64", QString::fromLatin1(stored.value(name).toBase64())}});
            ++seed;
        }
        QVERIFY(demo.setState({{"files", files}, {"storagePaths", QJsonObject{{"demo-store", ""}}}}));

        // "港口纪实" as a listing shows it.
        QNetworkAccessManager nam;
        QNetworkRequest request(demo.url(kSearch));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        std::unique_ptr<QNetworkReply> reply(nam.post(
            request, QJsonDocument(QJsonObject{{"conditions", QJsonArray{QJsonObject{{"id", "ID"}, {"value", "dl-pub-harbour"}}}},
                                               {"start", 0}, {"limit", 10}})
                         .toJson()));
        QSignalSpy answered(reply.get(), &QNetworkReply::finished);
        QVERIFY(answered.wait(15000));
        const QJsonObject folder =
            QJsonDocument::fromJson(reply->readAll()).object().value("itemList").toArray().first().toObject();
        QCOMPARE(folder.value("type").toInt(), 7);
        QCOMPARE(folder.value("fullPathId").toString().split('/').last(), QStringLiteral("dl-pub-harbour"));

        // What should arrive: each resource below the folder, in the folder's
        // own sub-folders.
        QMap<QString, QByteArray> expected;
        for (const QJsonValue &v : demo.state().value("resources").toArray()) {
            const QJsonObject r = v.toObject();
            const QStringList ids = r.value("fullPathId").toString().split('/');
            if (!r.value("folderId").toString().startsWith("dl-pub-harbour") || r.value("type").toInt() == 7)
                continue;
            const QStringList names = r.value("fullPathName").toString().split('/');
            const int at = ids.indexOf("dl-pub-harbour");
            QVERIFY(at >= 1);
            const QString fileName = r.value("files").toArray().first().toObject().value("fileName").toString();
            expected.insert(QStringLiteral("dl-pub-harbour_港口纪实/") + names.mid(at, names.size() - at - 1).join('/')
                                + '/' + launcher::filterTargetName(r.value("name").toString() + '_' + fileName),
                            stored.value(fileName));
        }
        QCOMPARE(expected.size(), 31);

        client->manager->init();
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffFolderStarted));
        QTRY_COMPARE_WITH_TIMEOUT(taskCount(), 31, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!client->model->waitDownloadTimerActive(), 15000);
        QCOMPARE(client->db->rows("select count(*) from TSK_DOWNLOAD where FOLDERPATH=''")[0][0].toInt(), 0);
        client->manager->loopLoadFileInfoTask();
        QTRY_COMPARE_WITH_TIMEOUT(
            client->db->rows("select count(*) from TSK_DOWNLOAD where STATUS in (4,5)")[0][0].toInt(), 31, 60000);
        QCOMPARE(client->db->rows("select count(*) from TSK_DOWNLOAD where STATUS=5")[0][0].toInt(), 31);
        QTRY_VERIFY_WITH_TIMEOUT(client->manager->downloadFileExists("dl-pub-harbour", QStringLiteral("港口纪实")),
                                 15000);

        QMap<QString, QByteArray> arrived;
        const QDir root(client->downloadRoot());
        QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            arrived.insert(root.relativeFilePath(path), dl::readFile(path));
        }
        QCOMPARE(arrived.keys(), expected.keys());
        QVERIFY(arrived == expected);
    }

    // The big folder of the fake server: 2,500 resources in nested
    // sub-folders on three pages. The newest ten, first on page 0, carry
    // names that would leave the chosen folder: files named ".." are refused
    // and logged, paths with "..", "." and empty parts stay under the folder.
    // The first ten of every page become tasks at once, the rest wait and are
    // fed one entry per tick until the list is cleared.
    void bigFolderWithDotEntries()
    {
        FakeServerProcess big{FakeServerProcess::bigFolderFixturePath()};
        QVERIFY2(big.start(), qPrintable(big.errorString()));
        launcher::hostAddres = big.baseUrl();
        const auto back = qScopeGuard([&] { launcher::hostAddres = server.baseUrl(); });
        // Slow enough that the pages, not the ticks, make most of the work.
        QresModel::setWaitDownloadIntervalForTests(50);
        const QStringList dotFiles{"b-0100", "b-0600", "b-1100", "b-1600", "b-2100"};
        const QStringList dotPaths{"b-0250", "b-0750", "b-1250", "b-1750", "b-2250"};
        for (const QString &id : dotFiles)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^toDownload: refused, the target name \\.\\. .* of %1 ")
                                                        .arg(id)));

        // Every pass of the event loop sees the pending list; a tick takes
        // exactly one entry, pages add theirs.
        QList<int> pendingSeen{0};
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            const int n = client->model->pendingDownloads().size();
            if (pendingSeen.constLast() != n)
                pendingSeen << n;
        });
        sampler.start(0);
        QSignalSpy pages(launcher::webNet, &WebNet::searchFolderResForDownRet);
        const QJsonObject folder{
            {"id", "f-big"}, {"type", 7}, {"name", "大型专题"}, {"fullPathId", "_PUBLIC_DOMAIN_/f-big"}};
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), true, QString(), false),
                 int(QresModel::HandOffFolderStarted));
        QTRY_COMPARE_WITH_TIMEOUT(pages.size(), 3, 30000);
        QCOMPARE(big.requests(kSearch).size(), 3);
        // A few more ticks after the last page, then the user clears.
        const int afterPages = client->model->pendingDownloads().size();
        QTRY_VERIFY_WITH_TIMEOUT(client->model->pendingDownloads().size() <= afterPages - 5, 30000);
        sampler.stop();
        const int dropped = client->model->pendingDownloads().size();
        if (pendingSeen.constLast() != dropped)
            pendingSeen << dropped;
        client->model->clearDownloadTask();
        QVERIFY(dropped > 0);
        QVERIFY(client->model->pendingDownloads().isEmpty());
        int grew = 0;
        for (int i = 1; i < pendingSeen.size(); ++i) {
            const int step = pendingSeen.at(i) - pendingSeen.at(i - 1);
            if (step > 0)
                ++grew;
            else
                QCOMPARE(step, -1);
        }
        QVERIFY(grew >= 1 && grew <= 3);

        // Every entry handed on became a task but the five files named "..".
        QCOMPARE(taskCount(), 2500 - dropped - dotFiles.size());
        QCOMPARE(client->db->rows("select count(distinct RESOURCEID) from TSK_DOWNLOAD")[0][0].toInt(), taskCount());
        for (const QString &id : dotFiles)
            QCOMPARE(client->db->rows("select count(*) from TSK_DOWNLOAD where RESOURCEID='" + id + "'")[0][0].toInt(), 0);
        for (const QString &id : dotPaths) {
            const QList<QVariantList> r =
                client->db->rows("select FOLDERPATH from TSK_DOWNLOAD where RESOURCEID='" + id + "'");
            QCOMPARE(r.size(), 1);
            QCOMPARE(r[0][0].toString(), QStringLiteral("/大型专题/逃逸"));
        }
        QCOMPARE(client->db->rows("select count(*) from TSK_DOWNLOAD where FOLDERPATH like '%..%' or NAME like '%..%' "
                                  "or FOLDERPATH like '%/./%' or FOLDERPATH like '%//%' "
                                  "or FOLDERPATH not like '/大型专题%'")[0][0]
                     .toInt(),
                 0);
        // Sub-folders of the path, down to the resource's parent.
        QCOMPARE(client->db->rows("select count(distinct FOLDERPATH) from TSK_DOWNLOAD where FOLDERPATH like "
                                  "'/大型专题/分集 _/场次 _-_'")[0][0]
                     .toInt() > 0,
                 true);
        const QList<QVariantList> roots = client->db->rows("select distinct DOWNLOADPATH from TSK_DOWNLOAD");
        QCOMPARE(roots.size(), 1);
        QCOMPARE(roots[0][0].toString(), client->downloadRoot() + QStringLiteral("/f-big"));
        QCOMPARE(client->record.named("showToast"), QStringList());
    }

    // A child of a folder download is present only when its own file in the
    // folder's directory exists: a file of the same name in the chosen
    // folder itself does not stand for it.
    void folderChildPresence()
    {
        QresModel::setWaitDownloadIntervalForTests(3600 * 1000);
        const QString sameName = client->downloadRoot() + QStringLiteral("/c-0_c-0.mxf");
        QVERIFY(dl::writeFile(sameName, "other"));
        const QString own = client->downloadRoot() + QStringLiteral("/fold/专题 A/c-1_c-1.mxf");
        QVERIFY(dl::writeFile(own, "done"));
        client->model->searchFolderResForDownRet(serverPage(2, "c"), false, "fold", "专题 A", "fold",
                                                 client->downloadRoot(), 2);
        const QList<QVariantList> rows = client->db->rows("select RESOURCEID, DOWNLOADPATH from TSK_DOWNLOAD");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), QStringLiteral("c-0"));
        QCOMPARE(rows[0][1].toString(), client->downloadRoot() + QStringLiteral("/fold"));
    }

    // A page that times out ends the expansion: the pages before it become
    // tasks and the user is told once that the folder is incomplete.
    void incompleteFolderIsTold()
    {
        QresModel::setWaitDownloadIntervalForTests(3600 * 1000);
        QVERIFY(server.addFault(with(cannedSearch(serverPage(3, "i"), 2500), {{"count", 1}})));
        QVERIFY(server.addFault({{"path", kSearch}, {"hang", true}}));
        NetworkHelper::setTimeoutCapForTests(kHungRequestCapMs);
        const QJsonObject folder{{"id", "fold"}, {"type", 7}, {"name", "专题 A"}, {"fullPathId", "top/fold"}};
        client->model->toDownload(folder, client->downloadRoot(), false, QString(), false);
        QTRY_COMPARE_WITH_TIMEOUT(client->record.named("showToast"), QStringList{"文件夹专题 A下载不完整"}, 15000);
        QCOMPARE(taskCount(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
        QCOMPARE(client->record.named("showToast").size(), 1);
    }

    // Clearing empties the pending list at once and ends every expansion that
    // runs: their next pages are dropped and nothing more is asked.
    void clearStopsExpansions_data()
    {
        QTest::addColumn<int>("expansions");
        QTest::newRow("one") << 1;
        QTest::newRow("two at once") << 2;
    }

    void clearStopsExpansions()
    {
        QFETCH(int, expansions);
        QresModel::setWaitDownloadIntervalForTests(3600 * 1000);
        // Each expansion's first page answers at once with 11 entries of
        // 3000; its second page is held back until well after the clear.
        // Expansions start one after the other, each once the server has
        // seen both of the previous one's pages, so every fault meets the
        // request it is meant for.
        QSignalSpy pages(launcher::webNet, &WebNet::searchFolderResForDownRet);
        for (int i = 0; i < expansions; ++i) {
            QVERIFY(server.addFault(with(cannedSearch(serverPage(11, QStringLiteral("c%1").arg(i)), 3000),
                                         {{"count", 1}})));
            QVERIFY(server.addFault(
                with(cannedSearch(serverPage(11, QStringLiteral("d%1").arg(i)), 3000), {{"delayMs", 4000}, {"count", 1}})));
            const QString id = QStringLiteral("fold%1").arg(i);
            client->model->toDownload({{"id", id}, {"type", 7}, {"name", id}, {"fullPathId", "top/" + id}},
                                      client->downloadRoot(), false, QString(), false);
            QTRY_COMPARE_WITH_TIMEOUT(pages.size(), i + 1, 15000);
            QTRY_COMPARE_WITH_TIMEOUT(server.requests(kSearch).size(), 2 * (i + 1), 15000);
        }
        QCOMPARE(client->model->pendingDownloads().size(), expansions);

        client->model->clearDownloadTask();
        QVERIFY(client->model->pendingDownloads().isEmpty());
        QVERIFY(!client->model->waitDownloadTimerActive());
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
        QCOMPARE(pages.size(), expansions);
        QCOMPARE(server.requests(kSearch).size(), 2 * expansions);
        QCOMPARE(taskCount(), 10 * expansions);
        QVERIFY(!launcher::hasClearDownTask);
        QVERIFY(client->record.named("showToast").isEmpty());

        // A folder download started afterwards runs.
        QVERIFY(server.addFault(cannedSearch(serverPage(2, "e"), 2)));
        client->model->toDownload({{"id", "later"}, {"type", 7}, {"name", "later"}, {"fullPathId", "top/later"}},
                                  client->downloadRoot(), false, QString(), false);
        QTRY_COMPARE_WITH_TIMEOUT(pages.size(), expansions + 1, 15000);
        QCOMPARE(taskCount(), 10 * expansions + 2);
    }

    // The folder button while the task database says it refuses writes: no
    // entry could be stored, so nothing is asked of the server and the user
    // reads that nothing started. Once a write is taken again the same
    // button downloads the whole folder.
    void folderButtonInASpell()
    {
        QresModel::setWaitDownloadIntervalForTests(20);
        keptends::setFlushIntervalMsForTests(100);
        ServedFolder served;
        QVERIFY(serveFolder(server, 25, &served));
        client->manager->init();
        QVERIFY(TaskDbWriteFaults::refuseWritesForTests(launcher::DB->path(), TaskDbWriteFaults::writeOperations() + 1,
                                                        TaskDbWriteFaults::Refusal::DiskFull));
        // Another resource's download met the full disk first.
        const QJsonObject single = row("one", "单个");
        QCOMPARE(client->model->toDownload(single, client->downloadRoot(), false, QString(), false),
                 int(QresModel::HandOffHeld));
        QVERIFY(launcher::DB->writesRefused());
        // The manager's own requests of its start are answered: a search
        // sent by the button would be the one request in flight.
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);

        const QJsonObject folder{{"id", "fold"}, {"type", 7}, {"name", "专题 A"}, {"fullPathId", "top/fold"}};
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffHeld));
        QCOMPARE(NetworkHelper::pendingCount(), 0);
        QCOMPARE(client->record.named("showToast"), QStringList{keptends::heldTaskNotStartedText()});
        // In a batch too, said once for the batch.
        QVERIFY(client->model->batchToDownload({folder, single}, false, client->downloadRoot()));
        QCOMPARE(NetworkHelper::pendingCount(), 0);
        QCOMPARE(client->record.named("showToast"),
                 QStringList({keptends::heldTaskNotStartedText(), "提交了多条下载任务",
                              keptends::heldTaskNotStartedText()}));
        QVERIFY(client->model->pendingDownloads().isEmpty());
        QVERIFY(!QFileInfo::exists(client->downloadRoot() + "/fold"));

        // The disk is freed; the next download the user starts is stored.
        TaskDbWriteFaults::takeWritesForTests();
        QCOMPARE(client->model->toDownload(single, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffAdded));
        QVERIFY(!launcher::DB->writesRefused());
        QVERIFY(server.addFault(cannedSearch(served.page, 25)));
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffFolderStarted));
        QTRY_COMPARE_WITH_TIMEOUT(taskCount("where FOLDERRESID='fold'"), 25, 15000);
        QCOMPARE(server.requests(kSearch).size(), 1);
        folderArrives(served);
    }

    // The disk recovers in a spell and nothing else writes: the folder
    // button asks the database whether it takes writes again, which ends the
    // spell, and the folder downloads instead of being answered "held" until
    // some other write comes. While the disk still refuses, the ask is
    // refused too and the button stays held.
    void folderButtonEndsARecoveredSpell()
    {
        QresModel::setWaitDownloadIntervalForTests(20);
        ServedFolder served;
        QVERIFY(serveFolder(server, 25, &served));
        client->manager->init();
        QVERIFY(TaskDbWriteFaults::refuseWritesForTests(launcher::DB->path(), TaskDbWriteFaults::writeOperations() + 1,
                                                        TaskDbWriteFaults::Refusal::DiskFull));
        QCOMPARE(client->model->toDownload(row("one", "单个"), client->downloadRoot(), false, QString(), false),
                 int(QresModel::HandOffHeld));
        QVERIFY(launcher::DB->writesRefused());
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
        const QJsonObject folder{{"id", "fold"}, {"type", 7}, {"name", "专题 A"}, {"fullPathId", "top/fold"}};
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffHeld));
        QVERIFY(launcher::DB->writesRefused());
        QCOMPARE(NetworkHelper::pendingCount(), 0);
        const int tasksBefore = taskCount();
        const int versionBefore = client->db->rows("pragma user_version")[0][0].toInt();

        // Freed, and the click comes before anything else can write.
        TaskDbWriteFaults::takeWritesForTests();
        QVERIFY(server.addFault(cannedSearch(served.page, 25)));
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffFolderStarted));
        QVERIFY(!launcher::DB->writesRefused());
        QTRY_COMPARE_WITH_TIMEOUT(taskCount("where FOLDERRESID='fold'"), 25, 15000);
        QCOMPARE(taskCount(), tasksBefore + 25);
        QCOMPARE(server.requests(kSearch).size(), 1);
        folderArrives(served);
        // The ask changed nothing in the file.
        QCOMPARE(client->db->rows("pragma integrity_check")[0][0].toString(), QStringLiteral("ok"));
        QCOMPARE(client->db->rows("pragma user_version")[0][0].toInt(), versionBefore);
    }

    // A folder whose entries meet a full disk (or a busy or locked file)
    // while they are handed on, no spell known at the click: at the first
    // entry of the page, within the first ten, or in the pending list. No entry is lost: each waits in the
    // pending list, in the page's order, and is tried again at every tick;
    // the user is told once. The list written at a logout in the spell holds
    // exactly the entries not stored. Once the disk takes writes again the
    // whole folder arrives.
    void folderEntriesWaitForWrites_data()
    {
        QTest::addColumn<int>("storedFirst"); // entries whose rows are stored before the disk refuses
        QTest::addColumn<bool>("logout");     // a logout and a new login while the entries wait
        QTest::addColumn<int>("code");        // SQLite's answer to the refused writes; 0: a full disk
        QTest::newRow("first entry of the page") << 0 << false << 0;
        QTest::newRow("fifth of the first ten") << 4 << false << 0;
        QTest::newRow("in the pending list") << 12 << false << 0;
        QTest::newRow("in the pending list, logout in the spell") << 12 << true << 0;
        QTest::newRow("first entry of the page, the file busy") << 0 << false << SQLITE_BUSY;
        QTest::newRow("in the pending list, the file locked") << 12 << false << SQLITE_LOCKED;
    }

    void folderEntriesWaitForWrites()
    {
        QFETCH(int, storedFirst);
        QFETCH(bool, logout);
        QFETCH(int, code);
        QresModel::setWaitDownloadIntervalForTests(20);
        keptends::setFlushIntervalMsForTests(100);
        ServedFolder served;
        QVERIFY(serveFolder(server, 25, &served));
        QVERIFY(server.addFault(cannedSearch(served.page, 25)));
        client->manager->init();
        const QJsonObject folder{{"id", "fold"}, {"type", 7}, {"name", "专题 A"}, {"fullPathId", "top/fold"}};
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffFolderStarted));
        // The page has not come yet: each entry stored is two writes (its
        // row, its start).
        const qint64 base = TaskDbWriteFaults::writeOperations();
        const qint64 from = base + 1 + 2 * storedFirst;
        QVERIFY(code == 0 ? TaskDbWriteFaults::refuseWritesForTests(launcher::DB->path(), from,
                                                                    TaskDbWriteFaults::Refusal::DiskFull)
                          : TaskDbWriteFaults::refuseWritesWithCodeForTests(launcher::DB->path(), from, code));
        // The first refused row and three ticks after it.
        QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= base + 2 * storedFirst + 4, 15000);
        QCOMPARE(taskCount(), storedFirst);
        QCOMPARE(pendingIds(client->model->pendingDownloads()), served.ids.mid(storedFirst));
        QVERIFY(client->model->waitDownloadTimerActive());
        QCOMPARE(client->record.named("showToast"), QStringList({"资源下载中，请稍候", kEntriesWaitText}));

        if (logout) {
            client->model->logout();
            QFile list(client->model->pendingDownloadFilePath(QString::fromLatin1(libraryfixture::kTenant),
                                                              QString::fromLatin1(libraryfixture::kUser)));
            QVERIFY(list.open(QIODevice::ReadOnly));
            QList<QJsonObject> kept;
            for (const QJsonValue &v : QJsonDocument::fromJson(list.readAll()).array())
                kept << v.toObject();
            list.close();
            QCOMPARE(pendingIds(kept), served.ids.mid(storedFirst));
            // The next login restores it, the disk taking writes again.
            client->model = std::make_unique<QresModel>(client->session.get(), nullptr, nullptr,
                                                        client->installRoot(), client->manager.get());
            TaskDbWriteFaults::takeWritesForTests();
            client->model->init();
        } else {
            TaskDbWriteFaults::takeWritesForTests();
        }
        QTRY_COMPARE_WITH_TIMEOUT(taskCount(), 25, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!client->model->waitDownloadTimerActive(), 15000);
        QVERIFY(client->model->pendingDownloads().isEmpty());
        QCOMPARE(client->db->rows("select count(distinct RESOURCEID) from TSK_DOWNLOAD where FOLDERRESID='fold' "
                                  "and FOLDERPATH='/专题 A' and TOTALCOUNT=25")[0][0]
                     .toInt(),
                 25);
        QCOMPARE(server.requests(kSearch).size(), 1);
        QCOMPARE(client->record.named("showToast").count(kEntriesWaitText), 1);
        folderArrives(served);
    }

    // Another connection holds the file's write lock while a folder's
    // entries are handed on: SQLite answers busy once its wait is over, and
    // no entry is lost; once the lock is let go all of them are added.
    void entriesWaitForAnotherWriter()
    {
        QresModel::setWaitDownloadIntervalForTests(20);
        ServedFolder served;
        QVERIFY(serveFolder(server, 3, &served));
        QVERIFY(server.addFault(cannedSearch(served.page, 3)));
        client->manager->init();
        const QString connection = QStringLiteral("another-writer");
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            other.setDatabaseName(launcher::DB->path());
            QVERIFY(other.open());
            QSqlQuery lock(other);
            QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
            const QJsonObject folder{{"id", "fold"}, {"type", 7}, {"name", "专题 A"}, {"fullPathId", "top/fold"}};
            QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), true),
                     int(QresModel::HandOffFolderStarted));
            QTRY_COMPARE_WITH_TIMEOUT(pendingIds(client->model->pendingDownloads()), served.ids, 60000);
            QCOMPARE(taskCount(), 0);
            QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        }
        QSqlDatabase::removeDatabase(connection);
        QTRY_COMPARE_WITH_TIMEOUT(taskCount("where FOLDERRESID='fold'"), 3, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!client->model->waitDownloadTimerActive(), 15000);
        QVERIFY(client->model->pendingDownloads().isEmpty());
        QCOMPARE(client->record.named("showToast"), QStringList({"资源下载中，请稍候", kEntriesWaitText}));
    }

    // A folder entry whose resource has an unfinished task of the same
    // folder download from before (here the folder's first listing held
    // only that entry) resumes that task; when its start meets a full disk,
    // in the first ten or in the pending list, the entry waits like the
    // others instead of leaving the task paused for good. Once the disk
    // takes writes again the earlier task runs and the rest of the folder
    // is added.
    void earlierTaskOfAnEntryWaitsForWrites_data()
    {
        QTest::addColumn<int>("earlier"); // the entry whose resource has a paused task
        QTest::newRow("in the first ten") << 4;
        QTest::newRow("in the pending list") << 12;
    }

    void earlierTaskOfAnEntryWaitsForWrites()
    {
        QFETCH(int, earlier);
        QresModel::setWaitDownloadIntervalForTests(20);
        keptends::setFlushIntervalMsForTests(100);
        ServedFolder served;
        QVERIFY(serveFolder(server, 25, &served));
        client->manager->init();
        const QJsonObject folder{{"id", "fold"}, {"type", 7}, {"name", "专题 A"}, {"fullPathId", "top/fold"}};
        QVERIFY(server.addFault(with(cannedSearch(QJsonArray{served.page.at(earlier)}, 25), {{"count", 1}})));
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), false),
                 int(QresModel::HandOffFolderStarted));
        QTRY_COMPARE_WITH_TIMEOUT(taskCount("where FOLDERRESID='fold'"), 1, 15000);
        const QString earlierTask = client->db->rows("select TASKID from TSK_DOWNLOAD")[0][0].toString();
        client->manager->pauseDownload({earlierTask});
        QTRY_COMPARE_WITH_TIMEOUT(client->db->rows("select STATUS from TSK_DOWNLOAD")[0][0].toInt(), 2, 15000);

        client->record.calls.clear();
        QVERIFY(server.addFault(with(cannedSearch(served.page, 25), {{"count", 1}})));
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffFolderStarted));
        // Each new entry is two writes (its row, its start); the earlier
        // task's start is the first refused.
        const qint64 base = TaskDbWriteFaults::writeOperations();
        QVERIFY(TaskDbWriteFaults::refuseWritesForTests(launcher::DB->path(), base + 1 + 2 * earlier,
                                                        TaskDbWriteFaults::Refusal::DiskFull));
        QTRY_VERIFY_WITH_TIMEOUT(TaskDbWriteFaults::writeOperations() >= base + 2 * earlier + 4, 15000);
        QCOMPARE(pendingIds(client->model->pendingDownloads()), served.ids.mid(earlier));
        QCOMPARE(taskCount(), earlier + 1);
        QCOMPARE(client->record.named("showToast"), QStringList({"资源下载中，请稍候", kEntriesWaitText}));

        TaskDbWriteFaults::takeWritesForTests();
        QTRY_VERIFY_WITH_TIMEOUT(!client->model->waitDownloadTimerActive(), 15000);
        QVERIFY(client->model->pendingDownloads().isEmpty());
        QCOMPARE(taskCount("where FOLDERRESID='fold'"), 25);
        QTRY_VERIFY_WITH_TIMEOUT(
            client->db->rows("select STATUS from TSK_DOWNLOAD where TASKID=?", {earlierTask})[0][0].toInt() != 2,
            15000);
        QCOMPARE(client->record.named("showToast").count(kEntriesWaitText), 1);
        folderArrives(served);
    }

    // A single file's task of a resource (paused or failed, in the download
    // root) is not where a folder download puts that resource: the folder's
    // entry gets its own task, the file arrives in the folder's directory,
    // and the folder ends and is renamed; the single file's task stays as it
    // was, and nothing lands in the root.
    void singleFileTaskStaysOutOfAFolder_data()
    {
        QTest::addColumn<QString>("ran"); // how the single file's task ended
        QTest::newRow("paused before its first byte") << "paused";
        QTest::newRow("failed") << "failed";
    }

    void singleFileTaskStaysOutOfAFolder()
    {
        QFETCH(QString, ran);
        QresModel::setWaitDownloadIntervalForTests(20);
        client->manager->init();
        const QJsonObject file = row("w-1", "w-1");
        if (ran == QLatin1String("failed")) {
            runOnce(file, ran);
            if (QTest::currentTestFailed())
                return;
        } else {
            QCOMPARE(client->model->toDownload(file, client->downloadRoot(), false, QString(), false),
                     int(QresModel::HandOffAdded));
            client->manager->pauseDownload({client->db->rows("select TASKID from TSK_DOWNLOAD")[0][0].toString()});
            QTRY_COMPARE_WITH_TIMEOUT(client->db->rows("select STATUS from TSK_DOWNLOAD")[0][0].toInt(), 2, 15000);
        }
        const QList<QVariantList> single = client->db->rows("select TASKID, STATUS from TSK_DOWNLOAD");
        QCOMPARE(single.size(), 1);

        ServedFolder served;
        QVERIFY(serveFolder(server, 3, &served));
        QVERIFY(server.addFault(cannedSearch(served.page, 3)));
        const QJsonObject folder{{"id", "fold"}, {"type", 7}, {"name", "专题 A"}, {"fullPathId", "top/fold"}};
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffFolderStarted));
        QTRY_COMPARE_WITH_TIMEOUT(taskCount("where FOLDERRESID='fold'"), 3, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!client->model->waitDownloadTimerActive(), 15000);
        folderArrives(served);
        QCOMPARE(client->db->rows("select TASKID, STATUS from TSK_DOWNLOAD where ifnull(FOLDERRESID,'')=''"), single);
        QVERIFY(!QFileInfo::exists(client->downloadRoot() + "/w-1_w-1.mxf"));
    }

    // The other way: a folder download's unfinished task of a resource is
    // not where a single file of it is asked for. The single file gets its
    // own task and arrives in the chosen folder; the folder's task stays
    // paused, its directory without the file.
    void folderTaskStaysInItsFolder()
    {
        ServedFolder served;
        QVERIFY(serveFolder(server, 1, &served));
        QVERIFY(server.addFault(cannedSearch(served.page, 1)));
        client->manager->init();
        const QJsonObject folder{{"id", "fold"}, {"type", 7}, {"name", "专题 A"}, {"fullPathId", "top/fold"}};
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), false),
                 int(QresModel::HandOffFolderStarted));
        QTRY_COMPARE_WITH_TIMEOUT(taskCount("where FOLDERRESID='fold'"), 1, 15000);
        const QString folderTask = client->db->rows("select TASKID from TSK_DOWNLOAD")[0][0].toString();
        client->manager->pauseDownload({folderTask});
        QTRY_COMPARE_WITH_TIMEOUT(client->db->rows("select STATUS from TSK_DOWNLOAD")[0][0].toInt(), 2, 15000);

        QCOMPARE(client->model->toDownload(row("w-0", "w-0"), client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffAdded));
        QCOMPARE(taskCount(), 2);
        const QString singleTask =
            client->db->rows("select TASKID from TSK_DOWNLOAD where TASKID!=?", {folderTask})[0][0].toString();
        client->manager->loopLoadFileInfoTask();
        QTRY_COMPARE_WITH_TIMEOUT(
            client->db->rows("select STATUS from TSK_DOWNLOAD where TASKID=?", {singleTask})[0][0].toInt(), 5, 30000);
        QCOMPARE(dl::readFile(client->downloadRoot() + "/w-0_w-0.mxf"), served.expected.first());
        QCOMPARE(client->db->rows("select STATUS from TSK_DOWNLOAD where TASKID=?", {folderTask})[0][0].toInt(), 2);
        QVERIFY(!QFileInfo::exists(client->downloadRoot() + "/fold/专题 A/w-0_w-0.mxf"));
        QVERIFY(!client->manager->downloadFileExists("fold", "专题 A"));
    }

    // Rows the database refuses for what they are (here a trigger, for one
    // entry of the first ten and one of the pending list) would be refused
    // again, so they are not retried: the user is told once which part of
    // the folder was not added, and the folder is not called downloaded. The
    // button on it again tries what is missing; once the rows are taken the
    // whole folder arrives and only then is it downloaded.
    void refusedRowsOfAFolderAreTold()
    {
        QresModel::setWaitDownloadIntervalForTests(20);
        ServedFolder served;
        QVERIFY(serveFolder(server, 25, &served));
        client->manager->init();
        QVERIFY(client->db->exec("create trigger refuse before insert on TSK_DOWNLOAD when new.RESOURCEID in "
                                 "('w-3','w-12') begin select raise(abort, 'refused'); end"));
        const QJsonObject folder{{"id", "fold"}, {"type", 7}, {"name", "专题 A"}, {"fullPathId", "top/fold"}};
        const QString refusedText = QStringLiteral("文件夹专题 A中有2个资源未能加入下载");
        for (int click = 1; click <= 2; ++click) {
            client->record.calls.clear();
            QVERIFY(server.addFault(with(cannedSearch(served.page, 25), {{"count", 1}})));
            QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), true),
                     int(QresModel::HandOffFolderStarted));
            QTRY_COMPARE_WITH_TIMEOUT(server.requests(kSearch).size(), click, 15000);
            QTRY_VERIFY_WITH_TIMEOUT(client->record.named("showToast").size() >= 2, 15000);
            QTRY_VERIFY_WITH_TIMEOUT(!client->model->waitDownloadTimerActive(), 15000);
            QCOMPARE(client->record.named("showToast"), QStringList({"资源下载中，请稍候", refusedText}));
            QVERIFY(client->model->pendingDownloads().isEmpty());
            QCOMPARE(taskCount("where FOLDERRESID='fold'"), 23);
            QCOMPARE(taskCount("where RESOURCEID in ('w-3','w-12')"), 0);
            QVERIFY(!launcher::DB->writesRefused());
            if (click == 1) {
                // The entries taken arrive; the folder's directory is there,
                // not yet renamed as finished.
                QTRY_COMPARE_WITH_TIMEOUT(taskCount("where FOLDERRESID='fold' and STATUS=0"), 0, 15000);
                client->manager->loopLoadFileInfoTask();
                QTRY_COMPARE_WITH_TIMEOUT(taskCount("where FOLDERRESID='fold' and STATUS=5"), 23, 30000);
                QVERIFY(client->manager->downloadFolderExists("fold"));
            }
        }

        QVERIFY(client->db->exec("drop trigger refuse"));
        client->record.calls.clear();
        QVERIFY(server.addFault(with(cannedSearch(served.page, 25), {{"count", 1}})));
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffFolderStarted));
        QTRY_COMPARE_WITH_TIMEOUT(taskCount("where FOLDERRESID='fold'"), 25, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!client->model->waitDownloadTimerActive(), 15000);
        QCOMPARE(client->record.named("showToast"), QStringList{"资源下载中，请稍候"});
        folderArrives(served);
        client->record.calls.clear();
        QCOMPARE(client->model->toDownload(folder, client->downloadRoot(), false, QString(), true),
                 int(QresModel::HandOffFolderPresent));
        QCOMPARE(client->record.named("showToast"), QStringList{"该文件夹已下载"});
        QCOMPARE(server.requests(kSearch).size(), 3);
    }

private:
    // The task of file runs once and ends failed (the server does not have
    // its file) or is paused while the worker asks the file's size (so no
    // byte of the target is on disk): its row then holds the file
    // information the download service listed.
    void runOnce(const QJsonObject &file, const QString &how)
    {
        const QString id = file.value("id").toString();
        const QByteArray bytes = dl::patternBytes(200000, 7);
        QJsonObject served;
        if (how == QLatin1String("paused"))
            served.insert("ran/" + id + ".bin", QJsonObject{{"base64", QString::fromLatin1(bytes.toBase64())}});
        QVERIFY(server.setState(
            {{"files", served},
             {"storagePaths", QJsonObject{{dl::kStore, ""}}},
             {"downloadResourceFiles",
              QJsonObject{{id, QJsonArray{dl::storedFile(id + ".bin", bytes.size(), QString(), "ran")}}}}}));
        const QString sizePath = QStringLiteral("/downloadservice/api/downloadApplication/getFileSizeByFullPathName");
        if (how == QLatin1String("paused"))
            QVERIFY(server.addFault({{"path", sizePath}, {"hang", true}}));
        QCOMPARE(client->model->toDownload(file, client->downloadRoot(), false, QString(), false),
                 int(QresModel::HandOffAdded));
        const QString taskId = client->db->rows("select TASKID from TSK_DOWNLOAD")[0][0].toString();
        client->manager->loopLoadFileInfoTask();
        if (how == QLatin1String("paused")) {
            QTRY_VERIFY_WITH_TIMEOUT(server.requests(sizePath).size() >= 1, 15000);
            client->manager->pauseDownload({taskId});
        }
        const int status = how == QLatin1String("paused") ? 2 : 4;
        QTRY_COMPARE_WITH_TIMEOUT(client->db->rows("select STATUS from TSK_DOWNLOAD")[0][0].toInt(), status, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(downloadqueue::heldCount(), 0, 15000);
        QVERIFY(!client->db->rows("select TASKFILEINFO from TSK_DOWNLOAD")[0][0].toString().isEmpty());
    }

    // The ids of pending folder entries, in the list's order.
    static QStringList pendingIds(const QList<QJsonObject> &entries)
    {
        QStringList ids;
        for (const QJsonObject &e : entries)
            ids << e.value("id").toString();
        return ids;
    }

    // Every task of the served folder runs to its end with the real
    // workers: each file arrives with its bytes, and the folder is renamed
    // as finished.
    void folderArrives(const ServedFolder &served)
    {
        // Every row admitted; their file information asked at once rather
        // than on the manager's 30 s tick.
        QTRY_COMPARE_WITH_TIMEOUT(taskCount("where FOLDERRESID='fold' and STATUS=0"), 0, 15000);
        client->manager->loopLoadFileInfoTask();
        const int n = served.ids.size();
        QTRY_COMPARE_WITH_TIMEOUT(taskCount("where FOLDERRESID='fold' and STATUS in (4,5)"), n, 30000);
        QCOMPARE(taskCount("where FOLDERRESID='fold' and STATUS=5"), n);
        QTRY_VERIFY_WITH_TIMEOUT(client->manager->downloadFileExists("fold", "专题 A"), 15000);
        QMap<QString, QByteArray> arrived;
        const QDir root(client->downloadRoot() + QStringLiteral("/fold_专题 A"));
        QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            arrived.insert(QStringLiteral("fold_专题 A/") + root.relativeFilePath(path), dl::readFile(path));
        }
        QCOMPARE(arrived.keys(), served.expected.keys());
        QVERIFY(arrived == served.expected);
    }

    int taskCount(const QString &where) const
    {
        return client->db->rows("select count(*) from TSK_DOWNLOAD " + where)[0][0].toInt();
    }
    int taskCount() const { return client->db->rows("select count(*) from TSK_DOWNLOAD")[0][0].toInt(); }
    static void setHighRate(bool on)
    {
        launcher::LoginWriteLocker lock;
        launcher::dragUseHightCodeFile = on;
    }

    FakeServerProcess server{FakeServerProcess::libraryFixturePath()};
    std::unique_ptr<Client> client;
};

QTEST_MAIN(TstDownloadHandOff)
#include "tst_downloadhandoff.moc"
