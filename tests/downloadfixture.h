#pragma once

// Shared by the download engine's suites: the fake server serving files from a
// temporary directory, a task database made from the shipped schema opened as
// launcher::DB, a logged-in user whose settings name a temporary download
// root, a temporary share root, a shell window stand-in that records toasts,
// and a download manager with its members open to the test.

#include "baseslotsclass.h"
#include "database/database.h"
#include "download/downloadmanager.h"
#include "download/downloadqueue.h"
#include "download/downloadthread.h"
#include "download/targetfolders.h"
#include "fakeserverprocess.h"
#include "launcherglobal.h"
#include "platform/shareroot.h"
#include "testsupport.h"
#include "toastwindow.h"
#include "webNet/networkhelper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <QWindow>
#include <QtTest>

#include <atomic>
#include <memory>

namespace dl {

inline const QString T1 = QStringLiteral("t1");
inline const QString U1 = QStringLiteral("u1");
// Storage path id the fake server maps to its files directory.
inline const QString kStore = QStringLiteral("store");

// The download service's byte-range route.
inline const QString kRangePath = QStringLiteral("/downloadservice/api/downloadApplication/downloadFileByFullPathName");

// The byte-range requests the server saw for one stored file.
inline int rangeRequestsFor(FakeServerProcess &server, const QString &fileName)
{
    int n = 0;
    for (const QJsonValue &r : server.requests(kRangePath)) {
        if (r.toObject().value("query").toObject().value("fileName").toString() == fileName)
            ++n;
    }
    return n;
}

// Bytes of a file made for a test: a pattern that differs at every offset of
// interest, so a misplaced range shows.
inline QByteArray patternBytes(qint64 size, int seed = 1)
{
    QByteArray data(int(size), Qt::Uninitialized);
    quint32 x = 2463534242u ^ quint32(seed);
    // Through the raw pointer: the checked index costs seconds per large
    // file in the sanitizer build.
    char *out = data.data();
    for (int i = 0; i < data.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x & 0xff);
    }
    return data;
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray sha256(const QString &path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (f.open(QIODevice::ReadOnly))
        hash.addData(&f);
    return hash.result().toHex();
}

// One entry of a task's file information.
inline QJsonObject storedFile(const QString &fileName, qint64 size, const QString &target = QString(),
                              const QString &relativePath = QString(), int fileType = 1)
{
    return {{"pathId", kStore},        {"s3Path", ""},         {"relativePath", relativePath},
            {"fileName", fileName},    {"fileSize", double(size)}, {"targetFileName", target},
            {"fileType", fileType}};
}

// A file entry as an earlier run of its task left it: its target name
// decided (localName) while nothing lay there, so the bytes found there now
// are the task's own and resume; learnt, when given, the size of the
// server's file that run was told.
inline QJsonObject ownTarget(QJsonObject file, qint64 learntSize = 0)
{
    file.insert("localName", file.value("targetFileName").toString());
    file.insert("localOwned", true);
    if (learntSize > 0)
        file.insert("sourceSize", double(learntSize));
    return file;
}

// Every entry below folder (files, folders and links, hidden ones too), by
// its path relative to folder: a file's bytes, a folder as "<folder>", a
// link as "-> " and where it leads. Two equal snapshots: nothing was
// written, made or removed there.
inline QMap<QString, QByteArray> treeSnapshot(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo entry = it.fileInfo();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (entry.isSymLink())
            out.insert(relative, "-> " + QFile::encodeName(entry.symLinkTarget()));
        else if (entry.isDir())
            out.insert(relative, "<folder>");
        else
            out.insert(relative, readFile(path));
    }
    return out;
}

// A folder of a download swapped while the task runs: at the nth call of
// one step of the task (targetfolders::setStepHookForTests), right before
// it, the folder at `level` is moved aside (to movedTo()) and a symbolic
// link to `outside` (or, with link false, a new empty folder) takes its
// name. Shared with the hook, which may run on a worker's thread after the
// test function has returned.
struct FolderSwap
{
    QString level;
    QString outside;
    bool link = true;
    targetfolders::Step step = targetfolders::Step::OpenTarget;
    int nth = 1;
    std::atomic<int> calls{0};
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};

    QString movedTo() const { return level + QStringLiteral("-moved"); }

    static std::shared_ptr<FolderSwap> install(const QString &level, const QString &outside, bool link,
                                               targetfolders::Step step, int nth = 1)
    {
        auto swap = std::make_shared<FolderSwap>();
        swap->level = level;
        swap->outside = outside;
        swap->link = link;
        swap->step = step;
        swap->nth = nth;
        targetfolders::setStepHookForTests([swap](targetfolders::Step step, const QString &) {
            if (step != swap->step || ++swap->calls != swap->nth)
                return;
            swap->swapNow();
        });
        return swap;
    }

    // Moves the folder aside and puts the link (or the new folder) at its
    // name; called by the hook, or by a test while a transfer is under way.
    void swapNow()
    {
        const bool moved = QDir().rename(level, movedTo());
        const bool placed = link ? QFile::link(outside, level) : QDir().mkdir(level);
        failed = !moved || !placed;
        done = true;
    }
};

inline QString compact(const QJsonArray &files)
{
    return QString::fromUtf8(QJsonDocument(files).toJson(QJsonDocument::Compact));
}

class Session : public BaseSlotsClass
{
public:
    Session()
        : BaseSlotsClass(nullptr, nullptr)
    {
    }
    void attachShell(QWindow *root) { mainWindow = root; }
};

// The manager with its members open to the test.
class Manager : public DownloadManager
{
public:
    using DownloadManager::DownloadManager;
    using DownloadManager::adoptTask;
    using DownloadManager::findInTaskAry;
    using DownloadManager::fileInfoTimer;
    using DownloadManager::mFinishedCount;
    using DownloadManager::mInRunningUi;
    using DownloadManager::mRunningCount;
    using DownloadManager::mTimer;
    using DownloadManager::mWaitUpdateTaskAry;
    using DownloadManager::mWaitUpdateTimer;
    using DownloadManager::submitTickCount;
    using DownloadManager::taskAry;
    using DownloadManager::threadAry;
    using DownloadManager::waitSubmitList;
};

// Everything a download needs, made afresh by start() for each test.
class Rig
{
public:
    explicit Rig(FakeServerProcess *server)
        : server(server)
    {
    }
    ~Rig() { stop(); }

    QString downloadRoot() const { return dir->path() + QStringLiteral("/downloads"); }
    QString shareRoot() const { return dir->path() + QStringLiteral("/share"); }

    // Settings of the user as the settings page stores them.
    bool start(int workMode = 1, int maxDownloads = 5)
    {
        dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid() || !server->reset())
            return false;
        QDir().mkpath(downloadRoot());
        QDir().mkpath(shareRoot());
        launcher::setShareMountRootForTests(shareRoot());
        launcher::hostAddres = server->baseUrl();
        const QString dbPath = dir->path() + QStringLiteral("/quelme.sqlitedb");
        if (!TestSupport::createDatabaseFromSchema(dbPath))
            return false;
        if (!launcher::DB)
            launcher::DB = new database();
        launcher::DB->close();
        if (!launcher::DB->open(dbPath))
            return false;
        rawName = QStringLiteral("raw-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), rawName);
        raw.setDatabaseName(dbPath);
        raw.open();
        {
            launcher::LoginWriteLocker lock;
            *launcher::sLoginInfo = LoginInfo();
            launcher::sLoginInfo->tenantId = T1;
            launcher::sLoginInfo->userId = U1;
            launcher::sLoginInfo->userName = QStringLiteral("zhang");
        }
        launcher::loopDownTaskFileMaxCount = 30;
        launcher::downloadChunkSize = 1073741824;
        launcher::useStreamToDown = 1;
        launcher::loopWaitDownloadTaskTimeInSec = launcher::configLoopWaitDownloadTaskTimeInSec = 1;
        window = std::make_unique<ToastWindow>();
        session = std::make_unique<Session>();
        session->attachShell(window.get());
        if (!applySettings(workMode, maxDownloads))
            return false;
        if (!server->setState({{"storagePaths", QJsonObject{{kStore, ""}}}}))
            return false;
        manager = std::make_unique<Manager>(session.get());
        return true;
    }

    bool applySettings(int workMode, int maxDownloads)
    {
        QJsonObject settings = QJsonDocument::fromJson(BaseSlotsClass::defaultSettingText().toUtf8()).object();
        settings.insert(QStringLiteral("downloadPath"), downloadRoot());
        settings.insert(QStringLiteral("workMode"), workMode);
        settings.insert(QStringLiteral("maxDownloadTaskCount"), maxDownloads);
        return session->saveOrUpdateMySetting(QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    }

    void stop()
    {
        manager.reset();
        session.reset();
        window.reset();
        if (!rawName.isEmpty()) {
            {
                QSqlDatabase raw = QSqlDatabase::database(rawName, false);
                raw.close();
            }
            QSqlDatabase::removeDatabase(rawName);
            rawName.clear();
        }
        if (launcher::DB)
            launcher::DB->close();
        launcher::setShareMountRootForTests(QString());
        dir.reset();
    }

    // A file the server serves from its files directory (storage path kStore).
    bool serve(const QString &name, const QByteArray &data) const
    {
        return writeFile(server->filesDir() + QLatin1Char('/') + name, data);
    }

    // A row of TSK_DOWNLOAD (t1/u1, status 0 unless given).
    bool addRow(QVariantMap row) const
    {
        const QVariantMap defaults = {{"TENANTID", T1}, {"USERID", U1}, {"STATUS", 0},
                                      {"CREATED", "2024-01-01 00:00:00"}, {"FILESIZE", 1}};
        for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
            if (!row.contains(it.key()))
                row.insert(it.key(), it.value());
        }
        if (!row.contains(QStringLiteral("TASKID")))
            row.insert(QStringLiteral("TASKID"), row.value(QStringLiteral("ID")));
        QStringList marks;
        for (int i = 0; i < row.size(); ++i)
            marks << QStringLiteral("?");
        return exec(QStringLiteral("insert into TSK_DOWNLOAD(") + row.keys().join(QLatin1Char(','))
                        + QStringLiteral(") values(") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                    row.values());
    }

    // count stored files of size bytes named <prefix><i>.bin and as many
    // server tasks <prefix><i> with one file each, of the given status.
    bool addTasks(const QString &prefix, int count, qint64 size = 2000, int status = 0) const
    {
        for (int i = 0; i < count; ++i) {
            const QString id = prefix + QString::number(i);
            if (!serve(id + ".bin", patternBytes(size, i + 1))
                || !addServerTask(id, {storedFile(id + ".bin", size, id + ".bin")}, id, status))
                return false;
        }
        return true;
    }

    // A server sub-task (own row id) with its file information in place.
    bool addServerTask(const QString &taskId, const QJsonArray &files, const QString &name = QString(),
                       int status = 0) const
    {
        return addRow({{"ID", QStringLiteral("row-") + taskId}, {"TASKID", taskId},
                       {"NAME", name.isEmpty() ? taskId : name}, {"TASKFILEINFO", compact(files)},
                       {"STATUS", status}});
    }

    bool exec(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(rawName, false));
        if (!q.prepare(sql))
            return false;
        for (const QVariant &v : values)
            q.addBindValue(v);
        return q.exec();
    }

    QVariant value(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(rawName, false));
        if (!q.prepare(sql))
            return QVariant();
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec() || !q.next())
            return QVariant();
        return q.value(0);
    }

    QStringList texts(const QString &sql, const QVariantList &values = {}) const
    {
        QStringList out;
        QSqlQuery q(QSqlDatabase::database(rawName, false));
        if (!q.prepare(sql))
            return out;
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            return out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    int status(const QString &taskId, const QString &user = U1) const
    {
        const QVariant v = value(QStringLiteral("select STATUS from TSK_DOWNLOAD where TASKID=? and USERID=?"),
                                 {taskId, user});
        return v.isValid() ? v.toInt() : -1;
    }

    // Waits until the task's row shows an end (4 or 5, or the given status).
    bool waitForStatus(const QString &taskId, QList<int> wanted = {4, 5}, int ms = 15000) const
    {
        return QTest::qWaitFor(
            [&] { return wanted.contains(status(taskId)) && !manager->findInTaskAry(taskId); }, ms);
    }

    // Every file below the temporary directory, relative to it.
    QStringList filesBelowRoot() const
    {
        QStringList out;
        QDirIterator it(dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(dir->path()).relativeFilePath(it.next());
        out.sort();
        return out;
    }

    FakeServerProcess *server;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ToastWindow> window;
    std::unique_ptr<Session> session;
    std::unique_ptr<Manager> manager;
    QString rawName;
};

// The fixture of the download worker's suites: one fake server for the
// whole suite, serving the files of a temporary directory, and a rig made
// afresh for each test. A suite derives from it beside QObject.
class WorkerBench
{
protected:
    void startServer()
    {
        QVERIFY(filesDir.isValid());
        server = std::make_unique<FakeServerProcess>(QString(), filesDir.path());
        QVERIFY2(server->start(), qPrintable(server->errorString()));
    }

    void startRig()
    {
        rig = std::make_unique<Rig>(server.get());
        QVERIFY(rig->start());
    }

    // Ends the test's rig and puts back what it shortened; nothing of the
    // test stays queued, and its files never meet the next test.
    void endRig()
    {
        targetfolders::setStepHookForTests({});
        rig.reset();
        NetworkHelper::setTimeoutCapForTests(0);
        DownloadThread::setPollIntervalForTests(0);
        DownloadThread::setCopyPaceForTests(0);
        QCOMPARE(downloadqueue::heldCount(), 0);
        QVERIFY(downloadqueue::isEmpty());
        QDir(filesDir.path()).removeRecursively();
        QDir().mkpath(filesDir.path());
    }

    void startTask(const QString &taskId, const QJsonArray &files, const QString &name = QString())
    {
        QVERIFY(rig->addServerTask(taskId, files, name));
        rig->manager->init();
    }

    QTemporaryDir filesDir;
    std::unique_ptr<FakeServerProcess> server;
    std::unique_ptr<Rig> rig;
};

} // namespace dl
