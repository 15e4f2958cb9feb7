// The download worker against the fake server over HTTP, through the manager
// with real threads and a real task database: byte ranges and their headers,
// resumption, faults of the server and the network, stalls, and local paths
// built from server data. The copy from a mounted share is
// tst_downloadsharecopy.

#include "downloadfixture.h"

#include <QDirIterator>
#include <QMutex>
#include <QRegularExpression>

using namespace dl;

namespace {

const QString kRange = QStringLiteral("/downloadservice/api/downloadApplication/downloadFileByFullPathName");
const QString kSize = QStringLiteral("/downloadservice/api/downloadApplication/getFileSizeByFullPathName");

QStringList rangeHeaders(const QJsonArray &requests)
{
    QStringList out;
    for (const QJsonValue &r : requests) {
        if (r.toObject().value("method").toString() == QLatin1String("GET"))
            out << r.toObject().value("headers").toObject().value("Range").toString();
    }
    return out;
}

// The Range headers of the requests the worker sent. The network stack may
// send the first request again on a fresh connection when the server closed
// a kept one under it (seen on a loaded machine): the server sees it twice,
// the worker asked once.
QStringList workerRanges(const QJsonArray &requests)
{
    QStringList out = rangeHeaders(requests);
    while (out.size() > 1 && out.at(1) == out.first())
        out.removeAt(1);
    return out;
}

// The ranges the worker itself asked for, read from its log lines, while it
// lives: the server's record may hold a request twice when the network stack
// sent it again on a fresh connection. One at a time; the worker logs from
// its own thread.
class AskedRanges
{
public:
    AskedRanges()
    {
        QMutexLocker locker(&mutex());
        asked().clear();
        previous() = qInstallMessageHandler(&AskedRanges::handle);
    }
    ~AskedRanges() { qInstallMessageHandler(previous()); }
    AskedRanges(const AskedRanges &) = delete;
    AskedRanges &operator=(const AskedRanges &) = delete;
    QStringList ranges() const
    {
        QMutexLocker locker(&mutex());
        return asked();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        static const QRegularExpression line(QStringLiteral("DownloadThread range \\d+ (bytes=\\d*-\\d*)"));
        const QRegularExpressionMatch match = line.match(message);
        if (match.hasMatch()) {
            QMutexLocker locker(&mutex());
            asked() << match.captured(1);
        }
        if (previous())
            previous()(type, context, message);
    }
    static QStringList &asked()
    {
        static QStringList list;
        return list;
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};

} // namespace

class TestDownloadWorker : public QObject, public WorkerBench
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ranges_data();
    void ranges();
    void faults_data();
    void faults();
    void stalledTransfer_data();
    void stalledTransfer();
    void serverDataStaysUnderTheRoot_data();
    void serverDataStaysUnderTheRoot();
    void targetNames();
    void sizesDisagree_data();
    void sizesDisagree();
    void targetCannotBeWritten_data();
    void targetCannotBeWritten();
    void folderLinksAreNotFollowed_data();
    void folderLinksAreNotFollowed();
    void collidingTargets_data();
    void collidingTargets();
    void foreignFileAtTheTarget_data();
    void foreignFileAtTheTarget();
    void replacedBetweenRanges_data();
    void replacedBetweenRanges();
    void unsteadyTags_data();
    void unsteadyTags();
    void grownUnsteadyTags_data();
    void grownUnsteadyTags();
    void resumedRangeAnsweredWhole_data();
    void resumedRangeAnsweredWhole();
    void wholeFileCannotTakeTheTargetsPlace_data();
    void wholeFileCannotTakeTheTargetsPlace();
    void folderSwappedWhileRunning_data();
    void folderSwappedWhileRunning();
    void completeTarget_data();
    void completeTarget();
    void sizeAndValidatorKept();
    void idleWorkerEnds();
};

void TestDownloadWorker::initTestCase()
{
    startServer();
}

void TestDownloadWorker::init()
{
    startRig();
}

void TestDownloadWorker::cleanup()
{
    endRig();
}

void TestDownloadWorker::ranges_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("chunk");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<qint64>("already");
    QTest::addColumn<QStringList>("expected");
    const qint64 chunk = 10485760;
    QTest::newRow("25000000 bytes by storage path, three ranges")
        << qint64(25000000) << chunk << false << qint64(0)
        << QStringList{"bytes=0-10485760", "bytes=10485761-20971521", "bytes=20971522-24999999"};
    QTest::newRow("the same by direct address")
        << qint64(25000000) << chunk << true << qint64(0)
        << QStringList{"bytes=0-10485760", "bytes=10485761-20971521", "bytes=20971522-24999999"};
    QTest::newRow("exactly one chunk, one range") << chunk << chunk << false << qint64(0)
                                                 << QStringList{"bytes=0-10485759"};
    QTest::newRow("resumed from the target's length") << qint64(3000000) << chunk << false << qint64(1234567)
                                                     << QStringList{"bytes=1234567-2999999"};
    // A target at the stated size may still be short of the server's file
    // (a stated size can be short): one range past its end settles it.
    QTest::newRow("complete target, one range past its end")
        << qint64(3000000) << chunk << true << qint64(3000000) << QStringList{"bytes=3000000-13485760"};
}

void TestDownloadWorker::ranges()
{
    QFETCH(qint64, size);
    QFETCH(qint64, chunk);
    QFETCH(bool, direct);
    QFETCH(qint64, already);
    QFETCH(QStringList, expected);
    launcher::downloadChunkSize = chunk;
    const QByteArray content = patternBytes(size);
    // A name that needs encoding in a query and in a path.
    const QString name = QStringLiteral("新闻 #1&a=b.mxf");
    QVERIFY(rig->serve(QStringLiteral("dir/") + name, content));
    QJsonObject file = storedFile(name, size, QStringLiteral("clip.mxf"), QStringLiteral("dir"));
    if (direct)
        file.insert("s3Path", server->baseUrl() + QStringLiteral("/files"));
    const QString target = rig->downloadRoot() + QStringLiteral("/T(t-1)/clip.mxf");
    if (already > 0) {
        // Bytes an earlier run of the task wrote.
        QVERIFY(writeFile(target, content.left(int(already))));
        file = ownTarget(file);
    }

    startTask("t-1", {file}, "T");
    QVERIFY(rig->waitForStatus("t-1"));
    QCOMPARE(rig->status("t-1"), 5);
    QCOMPARE(readFile(target), content);
    QCOMPARE(rig->value("select PROGRESS from TSK_DOWNLOAD where TASKID='t-1'").toLongLong(), size);

    const QString path = direct ? QStringLiteral("/files/dir/") + name : kRange;
    const QJsonArray requests = server->requests(path);
    QCOMPARE(rangeHeaders(requests), expected);
    for (const QJsonValue &r : requests) {
        const QJsonObject headers = r.toObject().value("headers").toObject();
        QVERIFY2(!headers.contains("SOURCE"), "the worker's requests carry no SOURCE");
        // The size of a direct address is a plain HEAD.
        if (r.toObject().value("method").toString() == QLatin1String("GET")) {
            QCOMPARE(headers.value("ZUBINGORE").toString(), QStringLiteral("ZUB"));
            QCOMPARE(headers.value("User-Agent").toString(), QStringLiteral("MyOwnBrowser 1.0"));
        }
        if (!direct) {
            const QJsonObject query = r.toObject().value("query").toObject();
            QCOMPARE(query.value("tenantId").toString(), T1);
            QCOMPARE(query.value("pathId").toString(), kStore);
            QCOMPARE(query.value("relativePath").toString(), QStringLiteral("dir"));
            QCOMPARE(query.value("fileName").toString(), name);
            QCOMPARE(query.value("fileSize").toString(), QString::number(size));
        }
    }
    if (direct)
        QCOMPARE(server->requests(path).first().toObject().value("method").toString(), QStringLiteral("HEAD"));
    else
        QCOMPARE(server->requests(kSize).size(), 1);
}

void TestDownloadWorker::faults_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<qint64>("already");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    const qint64 already = 100000;
    const QJsonObject onRange{{"path", kRange}};
    auto with = [](QJsonObject o, const QJsonObject &more) {
        for (auto it = more.begin(); it != more.end(); ++it)
            o.insert(it.key(), it.value());
        return o;
    };
    QTest::newRow("dropped connection resumes") << with(onRange, {{"dropAfterBytes", 300000}, {"count", 2}}) << false
                                                << qint64(0) << 5 << QString();
    QTest::newRow("short body resumes") << with(onRange, {{"shortBody", 400000}, {"count", 1}}) << false << qint64(0)
                                        << 5 << QString();
    QTest::newRow("no content length") << with(onRange, {{"noContentLength", true}}) << false << qint64(0) << 5
                                       << QString();
    QTest::newRow("head without length takes the announced size")
        << QJsonObject{{"method", "HEAD"}, {"pathPrefix", "/files/"}, {"noContentLength", true}} << true << qint64(0)
        << 5 << QString();
    // A 200 to a resumed range is the whole file: taken from its first byte,
    // never spliced onto the target's bytes.
    QTest::newRow("200 to a resumed range is the whole file") << with(onRange, {{"ignoreRange", true}}) << false
                                                              << already << 5 << QString();
    QTest::newRow("200 to a resumed range of a direct address")
        << QJsonObject{{"pathPrefix", "/files/"}, {"ignoreRange", true}} << true << already << 5 << QString();
    QTest::newRow("404 appends nothing") << with(onRange, {{"status", 404}, {"body", "<html>not here</html>"}})
                                         << false << already << 4 << QStringLiteral("下载发生网络错误");
    QTest::newRow("500 appends nothing") << with(onRange, {{"status", 500}, {"body", "{\"success\":false}"}}) << false
                                         << qint64(0) << 4 << QStringLiteral("下载发生网络错误");
    QTest::newRow("errorInfo in Chinese")
        << with(onRange, {{"status", 500},
                          {"headers", QJsonObject{{"errorInfo", QString::fromLatin1(QUrl::toPercentEncoding(
                                                                    QStringLiteral("存储文件已被删除")))}}}})
        << false << qint64(0) << 4 << QStringLiteral("下载发生网络错误:\n存储文件已被删除,请稍后重试");
    QTest::newRow("ranges adding no byte are bounded")
        << with(onRange, {{"status", 206}, {"body", ""}, {"headers", QJsonObject{{"Content-Range", "bytes 0-0/1"}}}})
        << false << qint64(0) << 4 << QStringLiteral("服务器没有返回数据");
    QTest::newRow("size answer not JSON") << QJsonObject{{"path", kSize}, {"body", "fileSize=5"}} << false
                                          << qint64(0) << 4 << QStringLiteral("获取文件大小失败");
    QTest::newRow("size answer 0") << QJsonObject{{"path", kSize}, {"body", "{\"fileSize\":0}"}} << false
                                   << qint64(0) << 4 << QStringLiteral("获取文件大小失败");
    QTest::newRow("target longer than the file") << QJsonObject{{"path", "/none"}, {"status", 500}} << false
                                                 << qint64(2000000) << 4 << QStringLiteral("比源文件大");
    // A 200 is the whole file only when it is as long as the file.
    QTest::newRow("short 200 is not the file")
        << with(onRange, {{"status", 200}, {"body", "<html>error</html>"}, {"count", 1}}) << false << qint64(0) << 4
        << QStringLiteral("服务器返回18字节,文件为1500000字节");
    QTest::newRow("short 200 without a length is taken back")
        << with(onRange, {{"status", 200}, {"body", "<html>error</html>"}, {"noContentLength", true}, {"count", 1}})
        << false << qint64(0) << 4 << QStringLiteral("服务器返回18字节,文件为1500000字节");
    QTest::newRow("short 200 of a direct address")
        << QJsonObject{{"method", "GET"}, {"pathPrefix", "/files/"}, {"status", 200}, {"body", "<html>error</html>"},
                       {"count", 1}}
        << true << qint64(0) << 4 << QStringLiteral("服务器返回18字节");
    // More bytes than the file has: refused, and said as such, not as a
    // network error.
    QTest::newRow("200 without a length longer than the file")
        << with(onRange, {{"status", 200}, {"body", QString(1500001, QLatin1Char('x'))}, {"noContentLength", true},
                          {"count", 1}})
        << false << qint64(0) << 4 << QStringLiteral("服务器返回的整个文件多于文件的1500000字节,未能下载");
    QTest::newRow("206 longer than its range")
        << with(onRange, {{"status", 206},
                          {"bodyBase64", QString::fromLatin1((patternBytes(1500000, 7) + "x").toBase64())},
                          {"headers", QJsonObject{{"Content-Range", "bytes 0-1499999/1500000"}}},
                          {"count", 1}})
        << false << qint64(0) << 4 << QStringLiteral("服务器返回的数据多于文件的1500000字节,未能下载");
    // Content-Range numbers that do not convert, or a range that ends
    // before it starts, are not a range.
    QTest::newRow("range start of 20 digits")
        << with(onRange, {{"status", 206}, {"body", "abcd"}, {"count", 1},
                          {"headers", QJsonObject{{"Content-Range", "bytes 99999999999999999999-3/25"}}}})
        << false << qint64(0) << 4 << QStringLiteral("Content-Range bytes 99999999999999999999-3/25 无效");
    QTest::newRow("range whose first byte is after its last")
        << with(onRange, {{"status", 206}, {"body", "abcd"}, {"count", 1},
                          {"headers", QJsonObject{{"Content-Range", "bytes 100000-99999/1500000"}}}})
        << false << already << 4 << QStringLiteral("Content-Range bytes 100000-99999/1500000 无效");
    QTest::newRow("range end of 20 digits")
        << with(onRange, {{"status", 206}, {"body", "abcd"}, {"count", 1},
                          {"headers", QJsonObject{{"Content-Range", "bytes 100000-99999999999999999999/1500000"}}}})
        << false << already << 4 << QStringLiteral("无效");
    // The server's file shrank below the size it was listed with: the range
    // after the target's end is not there (416), said in the client's words.
    QTest::newRow("416: the server's file is smaller than listed")
        << with(onRange, {{"shortBody", 50000}}) << false << already << 4
        << QStringLiteral("服务器上的文件只有50000字节,小于列出的1500000字节,请求的数据范围不存在");
    QTest::newRow("416 without a total")
        << with(onRange, {{"status", 416}, {"body", ""}}) << false << already << 4
        << QStringLiteral("服务器上的文件小于列出的1500000字节,请求的数据范围不存在");
    // A total that cannot be read says nothing of the file's size.
    QTest::newRow("416 with a total too large to read")
        << with(onRange, {{"status", 416}, {"body", ""},
                          {"headers", QJsonObject{{"Content-Range", "bytes */99999999999999999999"}}}})
        << false << already << 4
        << QStringLiteral("服务器拒绝了请求的数据范围(从第100000字节起),其声明的文件大小无法读取");
    // Nor does one that is not in the form of a size.
    QTest::newRow("416 with a total that is not a number")
        << with(onRange, {{"status", 416}, {"body", ""},
                          {"headers", QJsonObject{{"Content-Range", "bytes */abc"}}}})
        << false << already << 4
        << QStringLiteral("服务器拒绝了请求的数据范围(从第100000字节起),其声明的文件大小无法读取");
    QTest::newRow("416 with a total above the listed size")
        << with(onRange, {{"status", 416}, {"body", ""},
                          {"headers", QJsonObject{{"Content-Range", "bytes */9999999"}}}})
        << false << already << 4
        << QStringLiteral("服务器拒绝了请求的数据范围(文件为9999999字节,从第100000字节起)");
    // The size answer stated more than the list and than the server's file:
    // the text names the size the server stated, not as the list's.
    QTest::newRow("416 below the size answer, at the listed size")
        << QJsonObject{{"path", kSize}, {"body", "{\"fileSize\":1600000}"}} << false << already << 4
        << QStringLiteral("服务器上的文件只有1500000字节,小于服务器此前声明的1600000字节,请求的数据范围不存在");
    // A size answer below the file's listed size does not end the file early.
    QTest::newRow("size answer below the listed size")
        << QJsonObject{{"path", kSize}, {"body", "{\"fileSize\":500000}"}} << false << qint64(0) << 5 << QString();
}

void TestDownloadWorker::faults()
{
    QFETCH(QJsonObject, fault);
    QFETCH(bool, direct);
    QFETCH(qint64, already);
    QFETCH(int, status);
    QFETCH(QString, error);
    const qint64 size = 1500000;
    const QByteArray content = patternBytes(size, 7);
    QVERIFY(rig->serve("f.bin", content));
    const QString target = rig->downloadRoot() + QStringLiteral("/T(t-2)/f.bin");
    // A partial target of the right bytes, or one longer than the file.
    QByteArray before = already > size ? patternBytes(already, 9) : content.left(int(already));
    if (already > 0)
        QVERIFY(writeFile(target, before));
    QJsonObject file = storedFile("f.bin", size, "f.bin");
    if (direct)
        file.insert("s3Path", server->baseUrl() + QStringLiteral("/files"));
    if (already > 0)
        file = ownTarget(file);
    QVERIFY(server->addFault(fault));

    startTask("t-2", {file}, "T");
    QVERIFY(rig->waitForStatus("t-2"));
    QCOMPARE(rig->status("t-2"), status);
    const QString errorInfo = rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='t-2'").toString();
    if (status == 5) {
        QCOMPARE(readFile(target), content);
    } else {
        QVERIFY2(errorInfo.contains(error), qPrintable(errorInfo));
        // The failed task's text is shown to the user.
        QVERIFY2(rig->window->toasts.contains(errorInfo), qPrintable(rig->window->toasts.join('|')));
        // Nothing was spliced onto what the target held: it is as it was, or
        // the file's beginning (ranges before the failure went on from it).
        const QByteArray bytes = readFile(target);
        QVERIFY(bytes == before || (bytes.startsWith(before) && content.startsWith(bytes)));
    }
}

void TestDownloadWorker::stalledTransfer_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("status");
    QTest::newRow("pause") << "pause" << 2;
    QTest::newRow("delete") << "delete" << -1;
    QTest::newRow("logout stops the worker") << "logout" << 3;
    QTest::newRow("no byte for the transfer time-out") << "timeout" << 4;
}

void TestDownloadWorker::stalledTransfer()
{
    QFETCH(QString, action);
    QFETCH(int, status);
    const qint64 size = 3000000;
    const QByteArray content = patternBytes(size, 3);
    QVERIFY(rig->serve("s.bin", content));
    // The production time-out (an hour without data) stays unless the row
    // tests the time-out itself.
    if (action == QLatin1String("timeout"))
        NetworkHelper::setTimeoutCapForTests(1500);
    QVERIFY(server->addFault({{"path", kRange}, {"stallAfterBytes", 700000}, {"count", 1}}));
    const QString target = rig->downloadRoot() + QStringLiteral("/T(t-3)/s.bin");
    rig->manager->taskInDownloadRunning(true);
    QSignalSpy percents(rig->manager.get(), &DownloadManager::percentSign);
    startTask("t-3", {storedFile("s.bin", size, "s.bin")}, "T");
    // The stalled range has delivered its first bytes.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() >= 700000, 15000);
    // ... and the page hears of all of them while nothing more arrives, not
    // only of the part the reply's rate-limited progress signal announced.
    QTRY_VERIFY_WITH_TIMEOUT(!percents.isEmpty() && percents.last().at(2).toString() == QLatin1String("23"), 15000);
    if (action != QLatin1String("timeout"))
        QCOMPARE(downloadqueue::heldCount(), 1);

    if (action == QLatin1String("pause")) {
        rig->manager->pauseDownload({"t-3"});
    } else if (action == QLatin1String("delete")) {
        rig->manager->tryDeleteDownloadTask({"t-3"}, true);
    } else if (action == QLatin1String("logout")) {
        rig->manager->logout();
        // The bounded wait has joined the worker.
        QCOMPARE(rig->manager->threadAry.size(), 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(downloadqueue::heldCount(), 0, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!rig->manager->findInTaskAry("t-3") || status == 2, 15000);
    QCOMPARE(rig->status("t-3"), status);
    if (action == QLatin1String("delete"))
        return;
    if (action == QLatin1String("timeout")) {
        QVERIFY(rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='t-3'").toString().contains("传输超时"));
        return;
    }
    // What arrived is kept, and the task resumes from it.
    QCOMPARE(readFile(target), content.left(700000));
    if (action == QLatin1String("logout"))
        rig->manager->init();
    else
        rig->manager->startDownload({"t-3"});
    QVERIFY(rig->waitForStatus("t-3"));
    QCOMPARE(rig->status("t-3"), 5);
    QCOMPARE(readFile(target), content);
    QCOMPARE(rangeHeaders(server->requests(kRange)).last(), QStringLiteral("bytes=700000-2999999"));
}

void TestDownloadWorker::serverDataStaysUnderTheRoot_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("workMode");
    QTest::addColumn<int>("status");
    QTest::newRow("target name climbing") << "targetFileName" << "../../../escaped.bin" << 1 << 5;
    // An absolute name into the case's own temporary directory, outside the
    // download root (a fixed path would be shared with other runs).
    QTest::newRow("target name absolute") << "targetFileName" << "<dir>/escaped.bin" << 1 << 5;
    QTest::newRow("target name only dots") << "targetFileName" << ".." << 1 << 4;
    QTest::newRow("folder path climbing") << "FOLDERPATH" << "/../../escaped" << 1 << 4;
    QTest::newRow("folder path absolute") << "FOLDERPATH" << "/abs/dir" << 1 << 5;
    QTest::newRow("task name climbing") << "NAME" << "../../escaped" << 1 << 5;
    QTest::newRow("folder id climbing") << "FOLDERRESID" << "../../escaped" << 1 << 4;
    QTest::newRow("share path climbing") << "uncPath" << "\\\\nas\\prod\\..\\..\\etc" << 0 << 4;
    QTest::newRow("share file name climbing") << "fileName" << "..\\..\\..\\secret.bin" << 0 << 4;
}

void TestDownloadWorker::serverDataStaysUnderTheRoot()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(int, workMode);
    QFETCH(int, status);
    value.replace(QLatin1String("<dir>"), rig->dir->path());
    QVERIFY(rig->applySettings(workMode, 5));
    const QByteArray content = patternBytes(5000, 11);
    QVERIFY(rig->serve("x.bin", content));
    QVERIFY(writeFile(rig->shareRoot() + QStringLiteral("/prod/x.bin"), content));
    // A file outside the share root that a climbing path would reach.
    QVERIFY(writeFile(rig->dir->path() + QStringLiteral("/secret.bin"), "secret"));
    QJsonObject file = storedFile("x.bin", 5000, "x.bin");
    file.insert("uncPath", QStringLiteral("\\\\nas\\prod"));
    QVariantMap row{{"ID", "row-t-5"}, {"TASKID", "t-5"}, {"NAME", "T"}};
    if (field == QLatin1String("NAME") || field == QLatin1String("FOLDERPATH") || field == QLatin1String("FOLDERRESID"))
        row.insert(field, value);
    else
        file.insert(field, value);
    row.insert("TASKFILEINFO", compact({file}));
    QVERIFY(rig->addRow(row));
    rig->manager->init();
    QVERIFY(rig->waitForStatus("t-5"));
    QCOMPARE(rig->status("t-5"), status);
    // Nothing was written or read outside the download root.
    for (const QString &path : rig->filesBelowRoot()) {
        QVERIFY2(path.startsWith("downloads/") || path.startsWith("share/") || path.startsWith("quelme.sqlitedb")
                     || path == QLatin1String("secret.bin"),
                 qPrintable(path));
    }
    QCOMPARE(readFile(rig->dir->path() + QStringLiteral("/secret.bin")), QByteArray("secret"));
    QVERIFY(!QFile::exists(rig->dir->path() + QStringLiteral("/escaped.bin")));
    if (status == 5) {
        QStringList copies;
        QDirIterator it(rig->downloadRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            copies << it.next();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(copies.first()), content);
    }
}

void TestDownloadWorker::targetNames()
{
    // Clashing names get the file's position; names are compared cleaned.
    const QByteArray a = patternBytes(1000, 1), b = patternBytes(1000, 2), c = patternBytes(1000, 3),
                     d = patternBytes(1000, 4);
    QVERIFY(rig->serve("1.bin", a));
    QVERIFY(rig->serve("2.bin", b));
    QVERIFY(rig->serve("3.bin", c));
    QVERIFY(rig->serve("4.bin", d));
    startTask("t-6",
              {storedFile("1.bin", 1000, "clip.mp4"), storedFile("2.bin", 1000, "clip.mp4"),
               storedFile("3.bin", 1000, "a:b.mp4"), storedFile("4.bin", 1000, "a:b.mp4")},
              "a:b");
    QVERIFY(rig->waitForStatus("t-6"));
    QCOMPARE(rig->status("t-6"), 5);
    // A server task lands in a folder named by its cleaned name and its id.
    const QString folder = rig->downloadRoot() + QStringLiteral("/a：b(t-6)/");
    QCOMPARE(readFile(folder + "clip.mp4"), a);
    QCOMPARE(readFile(folder + "clip(2).mp4"), b);
    QCOMPARE(readFile(folder + QStringLiteral("a：b.mp4")), c);
    QCOMPARE(readFile(folder + QStringLiteral("a：b(4).mp4")), d);
}

void TestDownloadWorker::sizesDisagree_data()
{
    QTest::addColumn<qint64>("sizeAnswer");
    QTest::addColumn<qint64>("listed");
    QTest::addColumn<qint64>("already"); // bytes of the file in the target before the start
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // The file is 1 MiB; the server's ranged answers say so in Content-Range.
    QTest::newRow("size answer and list short, the range total holds")
        << qint64(500000) << qint64(500000) << qint64(0) << 5 << QString();
    QTest::newRow("size answer short, the list holds") << qint64(500000) << qint64(1048576) << qint64(0) << 5
                                                       << QString();
    QTest::newRow("list longer than the server's file fails, never ends short")
        << qint64(1048576) << qint64(2000000) << qint64(0) << 4
        << QStringLiteral("服务器上的文件只有1048576字节,小于列出的2000000字节,请求的数据范围不存在");
    // A restart knows only the short sizes again: the server is asked
    // whether the file goes on after the target's end.
    QTest::newRow("restart beyond the short size goes on")
        << qint64(500000) << qint64(500000) << qint64(700000) << 5 << QString();
    QTest::newRow("restart at exactly the short size goes on")
        << qint64(500000) << qint64(500000) << qint64(500000) << 5 << QString();
    QTest::newRow("restart with the whole file is complete")
        << qint64(500000) << qint64(500000) << qint64(1048576) << 5 << QString();
}

void TestDownloadWorker::sizesDisagree()
{
    QFETCH(qint64, sizeAnswer);
    QFETCH(qint64, listed);
    QFETCH(qint64, already);
    QFETCH(int, status);
    QFETCH(QString, error);
    const QByteArray content = patternBytes(1048576, 21);
    QVERIFY(rig->serve("l.bin", content));
    QVERIFY(server->addFault({{"path", kSize}, {"body", QStringLiteral("{\"fileSize\":%1}").arg(sizeAnswer)}}));
    const QString target = rig->downloadRoot() + QStringLiteral("/T(t-9)/l.bin");
    QJsonObject file = storedFile("l.bin", listed, "l.bin");
    if (already > 0) {
        QVERIFY(writeFile(target, content.left(int(already))));
        file = ownTarget(file);
    }
    startTask("t-9", {file}, "T");
    QVERIFY(rig->waitForStatus("t-9"));
    QCOMPARE(rig->status("t-9"), status);
    if (status == 5) {
        QCOMPARE(sha256(target), QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
        QCOMPARE(rig->value("select PROGRESS from TSK_DOWNLOAD where TASKID='t-9'").toLongLong(), qint64(1048576));
    } else {
        const QString errorInfo = rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='t-9'").toString();
        QVERIFY2(errorInfo.contains(error), qPrintable(errorInfo));
        // What arrived is the file's own bytes.
        QCOMPARE(readFile(target), content);
    }
}

void TestDownloadWorker::targetCannotBeWritten_data()
{
    QTest::addColumn<QString>("linkTo"); // relative to the temporary directory
    QTest::addColumn<bool>("share");
    // The link leads into an existing directory: writing through it would
    // create the file there, whoever runs the client.
    QTest::newRow("dangling link into an existing directory") << "elsewhere/new.bin" << false;
    QTest::newRow("dangling link into a missing directory") << "missing/dir/new.bin" << false;
    QTest::newRow("dangling link at a copy's target") << "elsewhere/new.bin" << true;
}

void TestDownloadWorker::targetCannotBeWritten()
{
    QFETCH(QString, linkTo);
    QFETCH(bool, share);
    QVERIFY(rig->serve("w.bin", patternBytes(5000, 2)));
    QJsonObject file = storedFile("w.bin", 5000, "w.bin");
    if (share) {
        QVERIFY(rig->applySettings(0, 5));
        QVERIFY(writeFile(rig->shareRoot() + QStringLiteral("/prod/w.bin"), patternBytes(5000, 2)));
        file.insert("uncPath", QStringLiteral("\\\\nas\\prod"));
    }
    QDir().mkpath(rig->dir->path() + QStringLiteral("/elsewhere"));
    const QString folder = rig->downloadRoot() + QStringLiteral("/T(t-10)");
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/w.bin");
    const QString destination = rig->dir->path() + QLatin1Char('/') + linkTo;
    // The link came after the task had decided its target (a link found
    // there at the decision is someone else's: the task takes another name).
    QVERIFY(QFile::link(destination, target));
    startTask("t-10", {ownTarget(file)}, "T");
    QVERIFY(rig->waitForStatus("t-10"));
    QCOMPARE(rig->status("t-10"), 4);
    // The copy's own text for a target it cannot open.
    const QString expected = share ? QStringLiteral("open file %1 fail").arg(target)
                                   : QStringLiteral("写文件%1失败,请检查权限").arg(target);
    QCOMPARE(rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='t-10'").toString(), expected);
    QVERIFY2(rig->window->toasts.contains(expected), qPrintable(rig->window->toasts.join('|')));
    QVERIFY(!QFileInfo::exists(destination));
}

void TestDownloadWorker::folderLinksAreNotFollowed_data()
{
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<QString>("link");   // below the download root, a link to a folder outside it
    QTest::addColumn<QString>("real");   // real folders made below the root first
    QTest::addColumn<QString>("target"); // the file the task would write, below the root
    QTest::addColumn<bool>("manager");   // refused when the task's own folder is made
    // A server task's own folder, made by the manager.
    QTest::newRow("task folder of a server task")
        << QVariantMap{{"ID", "row-t-12"}, {"TASKID", "t-12"}, {"NAME", "T"}} << "T(t-12)" << ""
        << "T(t-12)/x.bin" << true;
    // A library folder download's folder, named by the library, made by the worker.
    QTest::newRow("folder of a folder download")
        << QVariantMap{{"ID", "t-13"}, {"TASKID", "t-13"}, {"NAME", "n.bin"}, {"FOLDERRESID", "F1"},
                       {"FOLDERPATH", "/News"}, {"TOTALCOUNT", 1}, {"DOWNLOADPATH", "<root>/F1"}}
        << "F1" << "" << "F1/News/n.bin" << false;
    QTest::newRow("folder below a task's folder")
        << QVariantMap{{"ID", "row-t-14"}, {"TASKID", "t-14"}, {"NAME", "T"}, {"FOLDERPATH", "/News/sub"}}
        << "T(t-14)/News/sub" << "T(t-14)/News" << "T(t-14)/News/sub/x.bin" << false;
}

void TestDownloadWorker::folderLinksAreNotFollowed()
{
    QFETCH(QVariantMap, row);
    QFETCH(QString, link);
    QFETCH(QString, real);
    QFETCH(QString, target);
    QFETCH(bool, manager);
    const QString root = rig->downloadRoot();
    const QString outside = rig->dir->path() + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(outside));
    if (!real.isEmpty())
        QVERIFY(QDir().mkpath(root + QLatin1Char('/') + real));
    QVERIFY(QFile::link(outside, root + QLatin1Char('/') + link));
    QVERIFY(rig->serve("x.bin", patternBytes(5000, 12)));
    const QString taskId = row.value("TASKID").toString();
    row.insert("DOWNLOADPATH", row.value("DOWNLOADPATH").toString().replace("<root>", root));
    row.insert("TASKFILEINFO", compact({storedFile("x.bin", 5000, "x.bin")}));
    QVERIFY(rig->addRow(row));
    rig->manager->init();
    QVERIFY(rig->waitForStatus(taskId));
    QCOMPARE(rig->status(taskId), 4);
    const QString expected = manager
                                 ? QStringLiteral("创建下载目标目录%1失败").arg(root + QLatin1Char('/') + link)
                                 : QStringLiteral("写文件%1失败,请检查权限").arg(root + QLatin1Char('/') + target);
    QCOMPARE(rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID=?", {taskId}).toString(), expected);
    // Nothing was made or written through the link, nor anywhere else (a
    // folder download's last file renames its folder, the link itself).
    QVERIFY(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
}

void TestDownloadWorker::collidingTargets_data()
{
    QTest::addColumn<bool>("application");
    // One task: the names differ only after a NUL.
    QTest::newRow("names cut by a NUL in one task") << false;
    // Three tasks of one folder of an application, each file named same.bin.
    QTest::newRow("one name in three tasks of a folder") << true;
}

void TestDownloadWorker::collidingTargets()
{
    QFETCH(bool, application);
    QList<QByteArray> sources;
    for (int i = 0; i < 3; ++i) {
        sources << patternBytes(300000 + 1000 * i, 30 + i);
        QVERIFY(rig->serve(QStringLiteral("c-%1.bin").arg(i + 1), sources.last()));
    }
    if (!application) {
        const QString nul = QString::fromUtf8("n\0one.bin", 9), nul2 = QString::fromUtf8("n\0two.bin", 9);
        startTask("t-11", {storedFile("c-1.bin", sources.at(0).size(), nul),
                           storedFile("c-2.bin", sources.at(1).size(), nul2)}, "T");
        QVERIFY(rig->waitForStatus("t-11"));
        QCOMPARE(rig->status("t-11"), 5);
        const QString folder = rig->downloadRoot() + QStringLiteral("/T(t-11)/");
        QCOMPARE(readFile(folder + "none.bin"), sources.at(0));
        QCOMPARE(readFile(folder + "ntwo.bin"), sources.at(1));
        return;
    }
    QJsonObject answers;
    for (int i = 0; i < 3; ++i) {
        const QString id = QStringLiteral("c-%1").arg(i + 1);
        answers.insert(id, QJsonObject{{"status", 100}, {"name", id}, {"resourceId", "r-" + id},
                                       {"folderPath", ""},
                                       {"files", QJsonArray{storedFile(id + ".bin", sources.at(i).size(), "same.bin")}}});
    }
    QVERIFY(server->setState({{"downloadTaskFiles", answers}}));
    rig->manager->init();
    rig->manager->loadDownTaskByAppIdSlot({{"folderTaskId", QJsonObject{{"FOLD", "c-1,c-2,c-3"}}}, {"taskId", ""}});
    rig->manager->loopLoadFileInfoTask();
    for (int i = 0; i < 3; ++i) {
        const QString id = QStringLiteral("c-%1").arg(i + 1);
        QVERIFY(rig->waitForStatus(id));
        QCOMPARE(rig->status(id), 5);
    }
    // Each task's file holds its own source, under a name of its own.
    QStringList files;
    QDirIterator it(rig->downloadRoot(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    QCOMPARE(files.size(), 3);
    QSet<QByteArray> hashes;
    for (const QString &f : files)
        hashes << sha256(f);
    QSet<QByteArray> wanted;
    for (const QByteArray &source : sources)
        wanted << QCryptographicHash::hash(source, QCryptographicHash::Sha256).toHex();
    QCOMPARE(hashes, wanted);
    QStringList names;
    for (const QString &f : files)
        names << QFileInfo(f).fileName();
    names.sort();
    QCOMPARE(names, (QStringList{"same(2).bin", "same(3).bin", "same.bin"}));
    // The names chosen stay with their tasks: they are stored.
    for (int i = 0; i < 3; ++i) {
        const QString info =
            rig->value("select TASKFILEINFO from TSK_DOWNLOAD where TASKID=?", {QStringLiteral("c-%1").arg(i + 1)})
                .toString();
        QVERIFY2(info.contains("\"localName\""), qPrintable(info));
    }
}

void TestDownloadWorker::foreignFileAtTheTarget_data()
{
    QTest::addColumn<bool>("share");
    QTest::addColumn<qint64>("lying"); // bytes lying at the target's name before the task
    QTest::addColumn<bool>("link");    // a symbolic link lies there instead
    QTest::addColumn<bool>("own");     // written by an earlier run of the task
    const qint64 size = 1500000;
    QTest::newRow("foreign partial file, ranged") << false << qint64(300000) << false << false;
    QTest::newRow("foreign file of full length, ranged") << false << size << false << false;
    QTest::newRow("foreign partial file, share copy") << true << qint64(300000) << false << false;
    QTest::newRow("foreign file of full length, share copy") << true << size << false << false;
    QTest::newRow("symbolic link at the name") << false << qint64(0) << true << false;
    QTest::newRow("the task's own partial file resumes") << false << qint64(300000) << false << true;
}

void TestDownloadWorker::foreignFileAtTheTarget()
{
    QFETCH(bool, share);
    QFETCH(qint64, lying);
    QFETCH(bool, link);
    QFETCH(bool, own);
    const qint64 size = 1500000;
    const QByteArray content = patternBytes(size, 41);
    QJsonObject file = storedFile("g.bin", size, "g.bin");
    if (share) {
        QVERIFY(rig->applySettings(0, 5));
        QVERIFY(writeFile(rig->shareRoot() + QStringLiteral("/prod/g.bin"), content));
        file.insert("uncPath", QStringLiteral("\\\\nas\\prod"));
    } else {
        QVERIFY(rig->serve("g.bin", content));
    }
    const QString folder = rig->downloadRoot() + QStringLiteral("/T(t-12)/");
    QDir().mkpath(folder);
    // A leftover of a deleted task or a file the user put there: other bytes
    // than the source's. The task's own bytes are the source's beginning.
    const QByteArray before = own ? content.left(int(lying)) : patternBytes(lying, 42);
    const QString elsewhere = rig->dir->path() + QStringLiteral("/elsewhere.bin");
    if (link)
        QVERIFY(QFile::link(elsewhere, folder + "g.bin"));
    else
        QVERIFY(writeFile(folder + "g.bin", before));
    startTask("t-12", {own ? ownTarget(file) : file}, "T");
    QVERIFY(rig->waitForStatus("t-12"));
    QCOMPARE(rig->status("t-12"), 5);
    if (own) {
        QCOMPARE(readFile(folder + "g.bin"), content);
        QCOMPARE(rangeHeaders(server->requests(kRange)), QStringList{"bytes=300000-1499999"});
        QVERIFY(!QFileInfo::exists(folder + "g(2).bin"));
        return;
    }
    // The file lying there is left as it was; the task took the next name.
    if (link) {
        QVERIFY(QFileInfo(folder + "g.bin").isSymLink());
        QVERIFY(!QFileInfo::exists(elsewhere));
    } else {
        QCOMPARE(readFile(folder + "g.bin"), before);
    }
    QCOMPARE(readFile(folder + "g(2).bin"), content);
    if (!share)
        QCOMPARE(rangeHeaders(server->requests(kRange)), QStringList{"bytes=0-1499999"});
    const QJsonArray stored = QJsonDocument::fromJson(
        rig->value("select TASKFILEINFO from TSK_DOWNLOAD where TASKID='t-12'").toString().toUtf8()).array();
    QCOMPARE(stored.first().toObject().value("localName").toString(), QStringLiteral("g(2).bin"));
}

void TestDownloadWorker::replacedBetweenRanges_data()
{
    QTest::addColumn<QString>("validators"); // what the server's first answer carries
    QTest::addColumn<QString>("later");      // what the later answers carry
    // The kind of If-Range the resumed range carries; "none" when a weak tag
    // cannot be sent, "" when nothing tells the versions apart.
    QTest::addColumn<QString>("sent");
    QTest::addColumn<bool>("chunks");        // the next range follows a whole one, not a drop
    // A fault member (true) of the answer to the resumed range; or
    // "totalUnstated": that answer states no total (the first one does);
    // "totalNeverStated": no answer states one.
    QTest::addColumn<QString>("resumedFault");
    // Bytes the replacing file has more than the first (fewer when
    // negative).
    QTest::addColumn<qint64>("sizeChange");
    QTest::newRow("ETag, dropped connection") << "both" << "both" << "etag" << false << "" << qint64(0);
    QTest::newRow("Last-Modified only, dropped connection")
        << "lastModified" << "lastModified" << "date" << false << "" << qint64(0);
    // A weak tag cannot tell that a range belongs to the same bytes.
    QTest::newRow("weak ETag, Last-Modified taken") << "weakETag" << "weakETag" << "date" << false << "" << qint64(0);
    // Replaced within the same second: the date in If-Range still matches,
    // only the weak tag of the answer tells.
    QTest::newRow("weak ETag, Last-Modified taken, replaced within the same second")
        << "weakETag" << "weakETag" << "date" << false << "keepModifiedTime" << qint64(0);
    // Without If-Range, the tag of the answer to the resumed range tells.
    QTest::newRow("weak ETag only, dropped connection")
        << "weakETagOnly" << "weakETagOnly" << "none" << false << "" << qint64(0);
    QTest::newRow("weak ETag only, next byte range")
        << "weakETagOnly" << "weakETagOnly" << "none" << true << "" << qint64(0);
    QTest::newRow("weak ETag only, whole file answered")
        << "weakETagOnly" << "weakETagOnly" << "none" << false << "ignoreRange" << qint64(0);
    // A 206 to If-Range of the old version: its own validator tells.
    QTest::newRow("ETag, If-Range not heeded") << "both" << "both" << "etag" << false << "ignoreIfRange" << qint64(0);
    QTest::newRow("Last-Modified only, If-Range not heeded")
        << "lastModified" << "lastModified" << "date" << false << "ignoreIfRange" << qint64(0);
    QTest::newRow("no validator: resumed as before") << "none" << "none" << "" << false << "" << qint64(0);
    QTest::newRow("ETag, next byte range") << "both" << "both" << "etag" << true << "" << qint64(0);
    // Tags that change with every answer: with a date for If-Range, whose
    // 200 tells; alone, the tag of the answer to the resumed range tells.
    QTest::newRow("weak ETag new on every answer, Last-Modified taken")
        << "weakETagPerAnswer" << "weakETagPerAnswer" << "date" << false << "" << qint64(0);
    QTest::newRow("weak ETag new on every answer only, next byte range")
        << "weakETagPerAnswerOnly" << "weakETagPerAnswerOnly" << "none" << true << "" << qint64(0);
    // The answer to the resumed range carries no tag: nothing shows it is of
    // the version the target's bytes are of.
    QTest::newRow("weak ETag on the first answer only")
        << "weakETagOnly" << "none" << "none" << false << "" << qint64(0);
    QTest::newRow("ETag on the first answer only, If-Range not heeded")
        << "both" << "none" << "etag" << false << "ignoreIfRange" << qint64(0);
    // Without validators only the size tells: once an answer stated the
    // file's total, an answer that states another is of another version,
    // whether the file grew or shrank (below the bytes fetched, a 416 says
    // so), and the task starts again from the first byte. A file smaller
    // than it was listed with then fails, with the new file's bytes alone.
    QTest::newRow("no validator, grown, dropped connection") << "none" << "none" << "" << false << "" << qint64(700000);
    QTest::newRow("no validator, shrunk, dropped connection")
        << "none" << "none" << "" << false << "" << qint64(-500000);
    QTest::newRow("no validator, grown, next byte range") << "none" << "none" << "" << true << "" << qint64(2000000);
    QTest::newRow("no validator, shrunk, next byte range") << "none" << "none" << "" << true << "" << qint64(-700000);
    QTest::newRow("no validator, shrunk below the bytes fetched, next byte range")
        << "none" << "none" << "" << true << "" << qint64(-8000000);
    // Replaced within the same second: If-Range with the date still holds,
    // the server answers the range of the new file, and only its total
    // tells.
    QTest::newRow("Last-Modified kept while the size grows")
        << "lastModified" << "lastModified" << "date" << false << "keepModifiedTime" << qint64(700000);
    QTest::newRow("Last-Modified kept while the size shrinks")
        << "lastModified" << "lastModified" << "date" << false << "keepModifiedTime" << qint64(-500000);
    // The first answer stated the total, the answer to the next range of
    // the replaced (larger) file states none ("bytes a-b/*"): it cannot show
    // it is of the version the target's bytes are of. (A smaller file
    // shows itself by the total of the 416 for the range after its end.)
    QTest::newRow("no validator, total stated, then none")
        << "none" << "none" << "" << true << "totalUnstated" << qint64(700000);
    // A server that never states a total: nothing tells the versions apart,
    // the ranges are resumed as before.
    QTest::newRow("no validator, no total ever stated") << "none" << "none" << "" << true << "totalNeverStated"
                                                        << qint64(0);
}

void TestDownloadWorker::replacedBetweenRanges()
{
    QFETCH(QString, validators);
    QFETCH(QString, later);
    QFETCH(QString, sent);
    QFETCH(bool, chunks);
    QFETCH(QString, resumedFault);
    QFETCH(qint64, sizeChange);
    const qint64 chunk = 10485760;
    const qint64 size = chunks ? chunk + 1500000 : 1500000;
    const qint64 nextSize = size + sizeChange;
    if (chunks)
        launcher::downloadChunkSize = chunk;
    const QByteArray first = patternBytes(size, 51), second = patternBytes(nextSize, 52);
    QVERIFY(rig->serve("v.bin", first));
    QVERIFY(rig->serve("v-next.bin", second));
    // The first range ends (the connection drops after some 300000 bytes,
    // paced so that they arrive), and the server's file is replaced by
    // another (of the same size unless the row says otherwise) before the
    // next range is answered.
    // Answers whose Content-Range states no total are given as they are;
    // the server's file is replaced for the request after them.
    const auto withoutTotal = [](const QByteArray &bytes, qint64 from, qint64 to) {
        return QJsonObject{{"path", kRange},
                           {"count", 1},
                           {"status", 206},
                           {"bodyBase64", QString::fromLatin1(bytes.mid(from, to - from + 1).toBase64())},
                           {"headers", QJsonObject{{"Content-Range", QStringLiteral("bytes %1-%2/*").arg(from).arg(to)}}}};
    };
    const bool totalUnstated = resumedFault == QLatin1String("totalUnstated");
    const bool totalNeverStated = resumedFault == QLatin1String("totalNeverStated");
    QJsonObject firstRange{{"path", kRange}, {"count", 1}, {"validators", validators}};
    if (!chunks) {
        firstRange.insert("dropAfterBytes", 300000);
        firstRange.insert("bytesPerSecond", 2000000);
    }
    QVERIFY(server->addFault(totalNeverStated ? withoutTotal(first, 0, chunk) : firstRange));
    if (totalUnstated || totalNeverStated)
        QVERIFY(server->addFault(withoutTotal(second, chunk + 1, qMin(size, nextSize) - 1)));
    QJsonObject replaced{{"path", kRange}, {"replaceFileWith", "v-next.bin"}, {"count", 1}, {"validators", later}};
    if (!resumedFault.isEmpty() && !totalUnstated && !totalNeverStated)
        replaced.insert(resumedFault, true);
    QVERIFY(server->addFault(replaced));
    QVERIFY(server->addFault({{"path", kRange}, {"validators", later}}));
    const QString target = rig->downloadRoot() + QStringLiteral("/T(t-13)/v.bin");
    startTask("t-13", {storedFile("v.bin", size, "v.bin")}, "T");
    QVERIFY(rig->waitForStatus("t-13"));
    const QString errorInfo = rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='t-13'").toString();
    // The new file is smaller than the file was listed with: never finished
    // short.
    const bool fails = nextSize < size;
    QVERIFY2(rig->status("t-13") == (fails ? 4 : 5), qPrintable(errorInfo));

    const QJsonArray requests = server->requests(kRange);
    QVERIFY(requests.size() >= 2);
    const QStringList ranges = rangeHeaders(requests);
    QCOMPARE(ranges.first(), chunks ? QStringLiteral("bytes=0-%1").arg(chunk) : QStringLiteral("bytes=0-1499999"));
    // The network stack may send the first request again on a new
    // connection when a kept one was closed under it: the worker asked once.
    int next = 1;
    while (next < ranges.size() - 1 && ranges.at(next) == ranges.first())
        ++next;
    // Where the second range resumed: the bytes of the first that arrived.
    const qint64 resumeAt = ranges.at(next).mid(6).section('-', 0, 0).toLongLong();
    QVERIFY2(resumeAt > 0 && resumeAt <= (chunks ? chunk + 1 : 300000), qPrintable(ranges.join('|')));
    const QJsonObject resumed = requests.at(next).toObject().value("headers").toObject();
    const QString ifRange = resumed.value("If-Range").toString();
    if (sent.isEmpty() && sizeChange == 0) {
        // Nothing tells the versions apart: the bytes are stitched, as by
        // every client of such a server.
        QVERIFY2(!resumed.contains("If-Range"), qPrintable(ifRange));
        QCOMPARE(readFile(target), first.left(int(resumeAt)) + second.mid(int(resumeAt)));
        return;
    }
    if (sent == QLatin1String("etag"))
        QVERIFY2(ifRange.startsWith('"') && ifRange.endsWith('"'), qPrintable(ifRange));
    else if (sent == QLatin1String("none"))
        QVERIFY2(!resumed.contains("If-Range"), qPrintable(ifRange));
    else if (sent.isEmpty())
        QVERIFY2(!resumed.contains("If-Range"), qPrintable(ifRange));
    else
        QVERIFY2(ifRange.endsWith(QLatin1String(" GMT")), qPrintable(ifRange));
    // The server's file changed: the task started again from its first byte
    // and holds the new file only.
    QVERIFY(readFile(target) == second);
    QCOMPARE(rig->value("select PROGRESS from TSK_DOWNLOAD where TASKID='t-13'").toLongLong(), nextSize);
    if (fails) {
        const QString error = QStringLiteral("服务器上的文件只有%1字节,小于列出的%2字节,请求的数据范围不存在")
                                  .arg(nextSize)
                                  .arg(size);
        QVERIFY2(errorInfo.contains(error), qPrintable(errorInfo));
        QVERIFY2(rig->window->toasts.contains(errorInfo), qPrintable(rig->window->toasts.join('|')));
    }
}

void TestDownloadWorker::unsteadyTags_data()
{
    QTest::addColumn<QString>("validators"); // what every answer carries
    QTest::addColumn<bool>("chunks");        // a file of two ranges, none dropped
    QTest::addColumn<bool>("dropEvery");     // every answer drops (else only the first)
    QTest::addColumn<bool>("finished");
    // The file never changes, but the server tags each answer anew (nodes
    // that tag their copies apiece). A new tag cannot be told from a file
    // replaced within the same second, steady date or not: one start again,
    // then the whole file in one answer.
    QTest::newRow("new weak tag per answer, steady date, next byte range")
        << "weakETagPerAnswer" << true << false << true;
    QTest::newRow("new weak tag per answer, steady date, dropped once") << "weakETagPerAnswer" << false << false << true;
    QTest::newRow("new weak tag per answer alone, next byte range") << "weakETagPerAnswerOnly" << true << false << true;
    QTest::newRow("new weak tag per answer alone, dropped once") << "weakETagPerAnswerOnly" << false << false << true;
    // No answer reaches the end and none can be resumed: the task fails
    // after a bounded number of starts again.
    QTest::newRow("new weak tag per answer, steady date, every answer dropped")
        << "weakETagPerAnswer" << false << true << false;
    QTest::newRow("new weak tag per answer alone, every answer dropped")
        << "weakETagPerAnswerOnly" << false << true << false;
}

void TestDownloadWorker::unsteadyTags()
{
    QFETCH(QString, validators);
    QFETCH(bool, chunks);
    QFETCH(bool, dropEvery);
    QFETCH(bool, finished);
    const qint64 chunk = 10485760;
    const qint64 size = chunks ? chunk + 1500000 : 1500000;
    if (chunks)
        launcher::downloadChunkSize = chunk;
    const QByteArray content = patternBytes(size, 53);
    QVERIFY(rig->serve("u.bin", content));
    QJsonObject fault{{"path", kRange}, {"validators", validators}};
    if (!chunks) {
        QJsonObject dropped = fault;
        dropped.insert("dropAfterBytes", 300000);
        dropped.insert("bytesPerSecond", 2000000);
        if (!dropEvery)
            dropped.insert("count", 1);
        QVERIFY(server->addFault(dropped));
    }
    QVERIFY(server->addFault(fault));
    const QString target = rig->downloadRoot() + QStringLiteral("/T(t-16)/u.bin");
    startTask("t-16", {storedFile("u.bin", size, "u.bin")}, "T");
    // Whatever the tags do, the task ends.
    QVERIFY(rig->waitForStatus("t-16", {4, 5}, 60000));
    const QString errorInfo = rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='t-16'").toString();
    const QStringList ranges = rangeHeaders(server->requests(kRange));
    QVERIFY2(rig->status("t-16") == (finished ? 5 : 4), qPrintable(errorInfo + '|' + ranges.join('|')));
    const QByteArray bytes = readFile(target);
    if (finished) {
        QVERIFY(bytes == content);
        // Started again once, then the rest of the file in one open range.
        QCOMPARE(ranges.size(), 3);
        QCOMPARE(ranges.last(), QStringLiteral("bytes=0-"));
        return;
    }
    // The bytes never changed: the server's tags could not tell its versions
    // apart.
    QVERIFY2(errorInfo.contains(QStringLiteral("服务器的回答无法表明与已下载的部分是同一版本")), qPrintable(errorInfo));
    // Each start again cost one answer from the first byte and one resumed.
    QVERIFY2(ranges.size() <= 2 * (DownloadThread::kMaxVersionRestarts + 1), qPrintable(ranges.join('|')));
    QVERIFY(bytes.size() < size);
    QVERIFY(bytes == content.left(bytes.size()));
}

void TestDownloadWorker::grownUnsteadyTags_data()
{
    QTest::addColumn<QString>("validators");
    QTest::newRow("new weak tag per answer, steady date") << "weakETagPerAnswer";
    QTest::newRow("new weak tag per answer alone") << "weakETagPerAnswerOnly";
}

// The server's file grows past the size the task was listed and asked with
// just before the first range, then holds still, but the server tags every
// answer anew: after the one start again the whole file comes in one answer,
// at the size the server states, not at the listed one.
void TestDownloadWorker::grownUnsteadyTags()
{
    QFETCH(QString, validators);
    const qint64 listed = 1000000, size = 1500000;
    const QByteArray content = patternBytes(size, 54);
    QVERIFY(rig->serve("g.bin", content.left(int(listed))));
    QVERIFY(rig->serve("g-grown.bin", content));
    QVERIFY(server->addFault({{"path", kRange}, {"validators", validators}, {"replaceFileWith", "g-grown.bin"},
                              {"count", 1}}));
    QVERIFY(server->addFault({{"path", kRange}, {"validators", validators}}));
    const QString target = rig->downloadRoot() + QStringLiteral("/T(t-17)/g.bin");
    startTask("t-17", {storedFile("g.bin", listed, "g.bin")}, "T");
    QVERIFY(rig->waitForStatus("t-17", {4, 5}, 60000));
    const QString errorInfo = rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='t-17'").toString();
    const QStringList ranges = rangeHeaders(server->requests(kRange));
    QVERIFY2(rig->status("t-17") == 5, qPrintable(errorInfo + '|' + ranges.join('|')));
    QVERIFY(readFile(target) == content);
    QCOMPARE(ranges, (QStringList{"bytes=0-999999", "bytes=1000000-1499999", "bytes=0-"}));
    QCOMPARE(rig->value("select PROGRESS from TSK_DOWNLOAD where TASKID='t-17'").toLongLong(), size);
}

void TestDownloadWorker::resumedRangeAnsweredWhole_data()
{
    QTest::addColumn<QString>("validators"); // what every answer carries
    // "cutOnce": the first answer is cut, the server then ignores ranges;
    // "everyCut": it ignores ranges and cuts every answer; "shrunk": after
    // the cut its file is a shorter one, sent whole; "changing": its file is
    // replaced before every answer, each cut.
    QTest::addColumn<QString>("answers");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // Whatever the validators, a 200 is the whole file: the target starts
    // again from its first byte and ends with the file's bytes.
    QTest::newRow("weak ETag only, cut once") << "weakETagOnly" << "cutOnce" << 5 << QString();
    QTest::newRow("no validator, cut once") << "none" << "cutOnce" << 5 << QString();
    // Starts again are bounded; the text says what happened.
    QTest::newRow("weak ETag only, ignores ranges, every answer cut")
        << "weakETagOnly" << "everyCut" << 4
        << QStringLiteral("服务器不支持续传,整个文件多次未能传完(已从头下载3次)");
    QTest::newRow("ETag, replaced before every answer, every answer cut")
        << "both" << "changing" << 4 << QStringLiteral("服务器上的文件在下载中多次变为其他版本(已从头下载3次)");
    // Whatever the causes of the starts again, the text says the file
    // changed once any answer named another version.
    QTest::newRow("ETag, replaced before three answers, then ignores ranges")
        << "both" << "changingThenWhole" << 4
        << QStringLiteral("服务器上的文件在下载中多次变为其他版本(已从头下载3次)");
    // Without a length a cut cannot be told from an end: the whole file is
    // written beside the target, which keeps its bytes until the answer
    // holds the whole file; a short one is a start again.
    QTest::newRow("no validator, whole file without a length cut once")
        << "none" << "noLengthCutOnce" << 5 << QString();
    // A target name near the longest a name can be (250 bytes): the file
    // beside it has a short name of its own.
    QTest::newRow("no validator, whole file without a length, long target name")
        << "none" << "noLengthLongName" << 5 << QString();
    QTest::newRow("no validator, whole file without a length, every answer cut")
        << "none" << "noLengthEveryCut" << 4
        << QStringLiteral("服务器不支持续传,整个文件多次未能传完(已从头下载3次)");
    // Its length is checked before the target gives up its bytes.
    QTest::newRow("no validator, whole file shorter than listed")
        << "none" << "shrunk" << 4 << QStringLiteral("HTTP 200, 服务器返回1000000字节,文件为1500000字节");
    // The server's file is smaller than listed, and its first answer said
    // so: a whole file without a length of that total is complete, and
    // asking again would bring the same.
    QTest::newRow("no validator, whole file without a length, complete but smaller than listed")
        << "none" << "noLengthSmaller" << 4
        << QStringLiteral("服务器返回的整个文件只有1000000字节,小于列出的1500000字节,未能下载");
    // No answer stated a total: only what the answers did is told.
    QTest::newRow("no validator, whole file without a length, smaller each time, no total stated")
        << "none" << "noLengthSmallerUntold" << 4
        << QStringLiteral("服务器不支持续传,返回的整个文件每次都只有1000000字节,少于文件的1500000字节(已从头下载3次)");
    QTest::newRow("no validator, whole file without a length, larger than listed")
        << "none" << "noLengthLarger" << 4 << QStringLiteral("服务器返回的整个文件多于文件的1500000字节,未能下载");
    // The file changed once; the starts again after it were whole files cut
    // short.
    QTest::newRow("ETag, replaced once, then ignores ranges, every answer cut")
        << "both" << "changingOnceThenWhole" << 4
        << QStringLiteral("服务器上的文件在下载中变为其他版本;服务器不支持续传,整个文件多次未能传完(已从头下载3次)");
}

void TestDownloadWorker::resumedRangeAnsweredWhole()
{
    QFETCH(QString, validators);
    QFETCH(QString, answers);
    QFETCH(int, status);
    QFETCH(QString, error);
    const qint64 size = 1500000;
    const QByteArray content = patternBytes(size, 81), next = patternBytes(size, 82);
    // The server's file, smaller than listed from the start.
    const bool smaller = answers.startsWith(QLatin1String("noLengthSmaller"));
    QVERIFY(rig->serve("w.bin", smaller ? content.left(1000000) : content));
    QVERIFY(rig->serve("w-next.bin", next));
    QVERIFY(rig->serve("w-short.bin", content.left(1000000)));
    QVERIFY(rig->serve("w-long.bin", content + patternBytes(500000, 83)));
    QJsonObject cut{{"path", kRange}, {"validators", validators}, {"dropAfterBytes", 300000},
                    {"bytesPerSecond", 2000000}};
    if (answers == QLatin1String("everyCut")) {
        cut.insert("ignoreRange", true);
    } else if (answers == QLatin1String("noLengthSmallerUntold")) {
        // Every answer is the whole file without a length, to a target an
        // earlier run began (below).
        cut = QJsonObject{{"path", kRange}, {"validators", validators}, {"ignoreRange", true},
                          {"noContentLength", true}};
    } else if (answers == QLatin1String("changingOnceThenWhole")) {
        cut.insert("count", 1);
        QVERIFY(server->addFault(cut));
        cut.insert("replaceFileWith", "w-next.bin");
        cut.insert("ignoreRange", true);
        QVERIFY(server->addFault(cut));
        cut.remove("replaceFileWith");
        cut.remove("count");
    } else if (answers == QLatin1String("changing")) {
        cut.insert("replaceFileWith", "w-next.bin");
    } else if (answers == QLatin1String("changingThenWhole")) {
        cut.insert("count", 1);
        QVERIFY(server->addFault(cut));
        cut.insert("replaceFileWith", "w-next.bin");
        cut.insert("count", DownloadThread::kMaxVersionRestarts);
        QVERIFY(server->addFault(cut));
        cut = QJsonObject{{"path", kRange}, {"validators", "none"}, {"ignoreRange", true}, {"dropAfterBytes", 300000}};
    } else if (answers.startsWith(QLatin1String("noLength"))) {
        cut.insert("count", 1);
        QVERIFY(server->addFault(cut));
        // Whole answers cut at another length than the range before them: a
        // short one taken for the file would show in the target's length.
        cut = QJsonObject{{"path", kRange}, {"validators", validators}, {"ignoreRange", true},
                          {"noContentLength", true}, {"dropAfterBytes", 700000}};
        if (answers == QLatin1String("noLengthLongName") || answers == QLatin1String("noLengthSmaller"))
            cut.remove("dropAfterBytes");
        if (answers == QLatin1String("noLengthLarger")) {
            cut.remove("dropAfterBytes");
            cut.insert("replaceFileWith", "w-long.bin");
        }
        if (answers == QLatin1String("noLengthCutOnce")) {
            cut.insert("count", 1);
            QVERIFY(server->addFault(cut));
            cut.remove("dropAfterBytes");
            cut.remove("count");
        }
    } else {
        cut.insert("count", 1);
        QVERIFY(server->addFault(cut));
        cut = QJsonObject{{"path", kRange}, {"validators", validators}, {"ignoreRange", true}};
        if (answers == QLatin1String("shrunk"))
            cut.insert("replaceFileWith", "w-short.bin");
    }
    QVERIFY(server->addFault(cut));
    const QString targetName = answers == QLatin1String("noLengthLongName")
                                   ? QString(82, QChar(0x6587)) + QStringLiteral(".bin")
                                   : QStringLiteral("w.bin");
    const QString target = rig->downloadRoot() + QStringLiteral("/T(t-18)/") + targetName;
    QJsonObject file = storedFile("w.bin", size, targetName);
    if (answers == QLatin1String("noLengthSmallerUntold")) {
        // Bytes of an earlier run, which kept no size of the file.
        QVERIFY(writeFile(target, content.left(300000)));
        file = ownTarget(file);
    }
    AskedRanges asked;
    startTask("t-18", {file}, "T");
    QVERIFY(rig->waitForStatus("t-18", {4, 5}, 60000));
    const QString errorInfo = rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='t-18'").toString();
    const QStringList ranges = asked.ranges();
    QVERIFY2(rig->status("t-18") == status, qPrintable(errorInfo + '|' + ranges.join('|')));
    const QByteArray bytes = readFile(target);
    // Nothing written beside the target stays.
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{targetName});
    if (status == 5) {
        QVERIFY(bytes == content);
        // The cut answer, then the whole file for the resumed range (after
        // one cut whole answer, asked again from the bytes the target kept).
        if (answers == QLatin1String("noLengthCutOnce"))
            QCOMPARE(ranges, (QStringList{"bytes=0-1499999", "bytes=300000-1499999", "bytes=300000-1499999"}));
        else
            QCOMPARE(ranges.size(), 2);
        QVERIFY2(ranges.last() != QLatin1String("bytes=0-1499999"), qPrintable(ranges.join('|')));
        QCOMPARE(rig->value("select PROGRESS from TSK_DOWNLOAD where TASKID='t-18'").toLongLong(), size);
        return;
    }
    QVERIFY2(errorInfo.contains(error), qPrintable(errorInfo));
    QVERIFY2(rig->window->toasts.contains(errorInfo), qPrintable(rig->window->toasts.join('|')));
    // Nothing of the refused answer was added to the bytes of one version.
    const QByteArray source = answers.startsWith(QLatin1String("changing")) ? next : content;
    QVERIFY(bytes.size() > 0 && bytes.size() < size);
    QVERIFY(bytes == source.left(bytes.size()));
    // No whole answer cut short took the target's place.
    if (answers.startsWith(QLatin1String("noLength")))
        QCOMPARE(bytes.size(), 300000);
    // Refused at once after the cut answer, or at the bound of starts
    // again (from a target begun before, without a cut answer).
    int requests = 2 + DownloadThread::kMaxVersionRestarts;
    if (answers == QLatin1String("shrunk") || answers == QLatin1String("noLengthSmaller")
        || answers == QLatin1String("noLengthLarger"))
        requests = 2;
    else if (answers == QLatin1String("noLengthSmallerUntold"))
        requests = 1 + DownloadThread::kMaxVersionRestarts;
    QVERIFY2(ranges.size() == requests, qPrintable(ranges.join('|')));
}

namespace {

// The file this process has open below folder, other than except: the file
// a whole answer without a length is written to while it comes.
bool holdsFileBeside(const QString &folder, const QString &except)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = fd.symLinkTarget();
        if (path.startsWith(folder + QLatin1Char('/')) && path != except)
            return true;
    }
    return false;
}

} // namespace

void TestDownloadWorker::wholeFileCannotTakeTheTargetsPlace_data()
{
    // What lies at the target's place when the whole file has come.
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("reason"); // as the failure text gives it
    QTest::newRow("a folder at the target's name") << "targetIsFolder" << QStringLiteral("目标位置是一个文件夹");
    // The task's folder is held from the start: a file put at its name is
    // not the folder the download began in.
    QTest::newRow("the target's folder moved away, a file at its name")
        << "folderIsFile"
        << QStringLiteral("下载目录%1已不是开始下载时的目录"); // %1: the task's folder
}

// A whole file without a length that cannot be put in the target's place:
// the task fails with a text that says so, and the target keeps its bytes.
void TestDownloadWorker::wholeFileCannotTakeTheTargetsPlace()
{
    QFETCH(QString, place);
    QFETCH(QString, reason);
    const qint64 size = 1500000;
    const QByteArray content = patternBytes(size, 84);
    QVERIFY(rig->serve("w.bin", content));
    QVERIFY(server->addFault(
        {{"path", kRange}, {"validators", "none"}, {"dropAfterBytes", 300000}, {"count", 1}}));
    // Paced: the test changes the target's place while it comes.
    QVERIFY(server->addFault({{"path", kRange},
                              {"validators", "none"},
                              {"ignoreRange", true},
                              {"noContentLength", true},
                              {"bytesPerSecond", 1000000}}));
    const QString folder = rig->downloadRoot() + QStringLiteral("/T(t-19)");
    const QString target = folder + QStringLiteral("/w.bin");
    if (reason.contains(QLatin1String("%1")))
        reason = reason.arg(folder);
    startTask("t-19", {storedFile("w.bin", size, "w.bin")}, "T");
    QTRY_VERIFY_WITH_TIMEOUT(holdsFileBeside(folder, target), 30000);
    // Where the target's bytes are found afterwards (the same file, moved).
    QString kept;
    if (place == QLatin1String("targetIsFolder")) {
        kept = folder + QStringLiteral("/w.bin.kept");
        QVERIFY(QFile::rename(target, kept));
        QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));
    } else {
        const QString moved = folder + QStringLiteral("-moved");
        QVERIFY(QDir().rename(folder, moved));
        QVERIFY(writeFile(folder, "not a folder"));
        kept = moved + QStringLiteral("/w.bin");
    }
    QVERIFY(rig->waitForStatus("t-19", {4, 5}, 60000));
    const QString errorInfo = rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='t-19'").toString();
    QVERIFY2(rig->status("t-19") == 4, qPrintable(errorInfo));
    QVERIFY2(errorInfo == QStringLiteral("整个文件已下载,但未能用它替换%1(%2),请重试").arg(target, reason),
             qPrintable(errorInfo));
    QVERIFY2(rig->window->toasts.contains(errorInfo), qPrintable(rig->window->toasts.join('|')));
    QCOMPARE(readFile(kept), content.left(300000));
    // The range after the cut, answered whole, asked from the bytes the
    // target kept (a request the network stack sends again on a fresh
    // connection is seen twice by the server).
    const QStringList ranges = workerRanges(server->requests(kRange));
    bool resumed = ranges.size() >= 2 && ranges.first() == QLatin1String("bytes=0-1499999");
    for (int i = 1; i < ranges.size(); ++i)
        resumed = resumed && ranges.at(i) == QLatin1String("bytes=300000-1499999");
    QVERIFY2(resumed, qPrintable(ranges.join('|')));
}

void TestDownloadWorker::folderSwappedWhileRunning_data()
{
    // "server": a server task, its folder T(t-20) swapped; "folder": a
    // library folder download into F1/News, its folder F1 swapped (a level
    // above the target's own).
    QTest::addColumn<QString>("task");
    QTest::addColumn<int>("files");
    // "plain"; "paced": slow enough to act while it comes in; "cut": the
    // first answer is cut (the target is reopened);
    // "wholeWithoutLength": cut, then the whole file without a length,
    // written beside the target and put in its place.
    QTest::addColumn<QString>("answers");
    // targetfolders::Step, right before which the folder is swapped; -1:
    // while the last range comes in (no step follows it)
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("nth");   // at the nth such step
    QTest::addColumn<bool>("link"); // a link to a folder outside the root, or a new folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error"); // <target> and <level> stand for the paths
    using S = targetfolders::Step;
    const QString asLink = QStringLiteral("下载目录<level>已变为链接,不是开始下载时的目录");
    const QString notTheFolder = QStringLiteral("下载目录<level>已不是开始下载时的目录");
    const QString notWritten = QStringLiteral("未写入<target>,因为");
    QTest::newRow("reopen after a cut") << "server" << 1 << "cut" << int(S::ReopenTarget) << 1 << true << 4
                                        << notWritten + asLink;
    QTest::newRow("reopen after a cut, another folder at the name")
        << "server" << 1 << "cut" << int(S::ReopenTarget) << 1 << false << 4 << notWritten + notTheFolder;
    QTest::newRow("the file beside the target for a whole answer")
        << "server" << 1 << "wholeWithoutLength" << int(S::MakeAside) << 1 << true << 4 << notWritten + asLink;
    QTest::newRow("the whole answer put in the target's place")
        << "server" << 1 << "wholeWithoutLength" << int(S::PlaceWhole) << 1 << true << 4
        << QStringLiteral("整个文件已下载,但未能用它替换<target>(") + asLink + QStringLiteral("),请重试");
    QTest::newRow("a task's second file") << "server" << 2 << "plain" << int(S::OpenTarget) << 2 << true << 4
                                          << notWritten + asLink;
    QTest::newRow("a folder download's file, after its folders were made")
        << "folder" << 1 << "plain" << int(S::OpenTarget) << 1 << true << 4 << notWritten + asLink;
    // The bytes went on into the folder the task began in, moved aside: the
    // file's path holds nothing, so the task is not finished.
    QTest::newRow("while the last range comes in")
        << "server" << 1 << "paced" << -1 << 1 << true << 4 << notWritten + asLink;
    QTest::newRow("a folder download's file while its last range comes in")
        << "folder" << 1 << "paced" << -1 << 1 << true << 4 << notWritten + asLink;
    QTest::newRow("while the last range comes in, another folder at the name")
        << "server" << 1 << "paced" << -1 << 1 << false << 4 << notWritten + notTheFolder;
    // The download is complete: the folder that is not renamed is only
    // logged, and the task stays finished.
    QTest::newRow("a folder download's finished rename")
        << "folder" << 1 << "plain" << int(S::RenameFinished) << 1 << true << 5 << QString();
}

// A folder of a running download moved aside and another thing put at its
// name (anyone who may rename entries in the download root can): no later
// step of the task writes, makes, renames or removes anything through the
// link, nor in a folder that is not the one the task began in; the task
// fails with a text that says so.
void TestDownloadWorker::folderSwappedWhileRunning()
{
    QFETCH(QString, task);
    QFETCH(int, files);
    QFETCH(QString, answers);
    QFETCH(int, step);
    QFETCH(int, nth);
    QFETCH(bool, link);
    QFETCH(int, status);
    QFETCH(QString, error);
    const qint64 size = 1500000;
    const QByteArray first = patternBytes(size, 91), content = patternBytes(size, 92);
    QVERIFY(rig->serve("a.bin", first));
    QVERIFY(rig->serve("w.bin", content));
    const QString root = rig->downloadRoot();
    const bool folder = task == QLatin1String("folder");
    const QString taskId = folder ? QStringLiteral("t-21") : QStringLiteral("t-20");
    const QString level = root + (folder ? QStringLiteral("/F1") : QStringLiteral("/T(t-20)"));
    const QString below = folder ? QStringLiteral("News/w.bin") : QStringLiteral("w.bin");
    const QString target = level + QLatin1Char('/') + below;
    // Outside the root, where the link leads: an unrelated file of the
    // target's name at the place the target's path reaches through it.
    const QString outside = rig->dir->path() + QStringLiteral("/outside");
    QVERIFY(writeFile(outside + QLatin1Char('/') + below, "someone else's file"));
    QVERIFY(writeFile(outside + QStringLiteral("/a.bin"), "someone else's a.bin"));
    const QMap<QString, QByteArray> outsideBefore = treeSnapshot(outside);

    // Cuts paced, so that a cut comes apart from the last bytes before it:
    // the network stack then tells a closed connection (the target is
    // reopened), where it may take a close that comes with the bytes for the
    // answer's end (the next range follows without a reopen). Every range is
    // cut, so that a loaded machine reopens the target at one of them.
    if (answers == QLatin1String("cut")) {
        QVERIFY(server->addFault({{"path", kRange}, {"dropAfterBytes", 300000}, {"bytesPerSecond", 2000000}}));
    } else if (answers == QLatin1String("wholeWithoutLength")) {
        QVERIFY(server->addFault({{"path", kRange},
                                  {"validators", "none"},
                                  {"dropAfterBytes", 300000},
                                  {"bytesPerSecond", 2000000},
                                  {"count", 1}}));
        QVERIFY(server->addFault(
            {{"path", kRange}, {"validators", "none"}, {"ignoreRange", true}, {"noContentLength", true}}));
    } else if (answers == QLatin1String("paced")) {
        QVERIFY(server->addFault({{"path", kRange}, {"bytesPerSecond", 500000}}));
    }
    const auto swap = FolderSwap::install(level, outside, link, targetfolders::Step(step), nth);
    QJsonArray stored;
    if (files == 2)
        stored.append(storedFile("a.bin", size, "a.bin"));
    stored.append(storedFile("w.bin", size, "w.bin"));
    if (folder) {
        // A library download of the folder F1: its file is named after the task.
        QVERIFY(rig->addRow({{"ID", taskId}, {"TASKID", taskId}, {"NAME", "w.bin"}, {"FOLDERRESID", "F1"},
                             {"FOLDERPATH", "/News"}, {"TOTALCOUNT", 1}, {"DOWNLOADPATH", level},
                             {"TASKFILEINFO", compact(stored)}}));
        rig->manager->init();
    } else {
        startTask(taskId, stored, "T");
    }
    const bool inFlight = step < 0;
    if (inFlight) {
        // Some bytes are in; the rest takes seconds yet.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() > 0, 15000);
        QVERIFY(QFileInfo(target).size() < size);
        swap->swapNow();
    }
    QVERIFY(rig->waitForStatus(taskId, {4, 5}, 60000));
    QVERIFY(swap->done);
    QVERIFY(!swap->failed);
    // Nothing was written, made or removed where the link leads ...
    QCOMPARE(treeSnapshot(outside), outsideBefore);
    const QString errorInfo = rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID=?", {taskId}).toString();
    QVERIFY2(rig->status(taskId) == status, qPrintable(errorInfo));
    if (status == 4) {
        error.replace(QLatin1String("<target>"), target).replace(QLatin1String("<level>"), level);
        QCOMPARE(errorInfo, error);
        QVERIFY2(rig->window->toasts.contains(errorInfo), qPrintable(rig->window->toasts.join('|')));
    }
    // ... the link (or the new folder) is where it was put, not renamed ...
    const QFileInfo atLevel(level);
    QCOMPARE(atLevel.isSymLink(), link);
    if (link)
        QCOMPARE(atLevel.symLinkTarget(), outside);
    else
        QVERIFY(QDir(level).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             (QStringList{QFileInfo(level).fileName(), QFileInfo(swap->movedTo()).fileName()}));
    // ... and the folder the task began in holds its bytes only (nothing
    // written beside the target stays).
    const QString moved = swap->movedTo() + QLatin1Char('/') + below;
    const QByteArray bytes = readFile(moved);
    if (status == 5 || inFlight)
        QCOMPARE(bytes, content);
    else
        QVERIFY(bytes.size() < size && content.startsWith(bytes));
    QStringList left = QDir(QFileInfo(moved).path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    QStringList expected{QFileInfo(moved).fileName()};
    if (files == 2) {
        QCOMPARE(readFile(swap->movedTo() + QStringLiteral("/a.bin")), first);
        expected.prepend(QStringLiteral("a.bin"));
    }
    if (bytes.isEmpty() && !QFileInfo::exists(moved))
        expected.removeLast();
    QCOMPARE(left, expected);
}

void TestDownloadWorker::completeTarget_data()
{
    QTest::addColumn<QJsonObject>("fault");   // how the server answers a range past the target's end
    QTest::addColumn<bool>("learnt");         // the task kept the file's size from an earlier run
    QTest::addColumn<qint64>("serverSize");   // the server's file
    QTest::addColumn<qint64>("listed");       // the file's size in the list and the size answer
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("requests");        // byte ranges sent
    QTest::addColumn<QString>("error");
    const QJsonObject noTotal{{"path", kRange}, {"status", 416}, {"body", ""}};
    const QJsonObject whole{{"path", kRange}, {"ignoreRange", true}};
    const qint64 size = 1000000;
    QTest::newRow("size kept, no request (416 without a total)") << noTotal << true << size << size << 5 << 0 << QString();
    QTest::newRow("size kept, no request (server ignores ranges)") << whole << true << size << size << 5 << 0 << QString();
    QTest::newRow("probe: 416 without a total at the listed size") << noTotal << false << size << size << 5 << 1 << QString();
    QTest::newRow("probe: whole file as long as the target") << whole << false << size << size << 5 << 1 << QString();
    // The server's file is longer than the target and the server cannot send
    // what follows: its 200 is the whole file, taken from the first byte at
    // the size it states, never finished short.
    QTest::newRow("probe: whole file longer than the target") << whole << false << size + 5000 << size << 5 << 1 << QString();
    // A 200 shorter than the listed size is not the file: the target keeps
    // its bytes.
    QTest::newRow("probe: whole file shorter than the target")
        << whole << false << size - 5000 << size << 4 << 1 << QStringLiteral("HTTP 200, 服务器返回995000字节,文件为1000000字节");
    // The task's own target is longer than the file as listed and served:
    // a server that takes ranges has nothing after the target's end (416),
    // and bytes are only ever appended, so the task fails; a server that
    // ignores ranges sends its whole file, which replaces the target.
    QTest::newRow("target longer than the file, server takes ranges")
        << QJsonObject{{"path", "/none"}, {"status", 500}} << false << size - 5000 << size - 5000 << 4 << 1
        << QStringLiteral("k.bin比源文件大,无法续传");
    QTest::newRow("target longer than the file, server ignores ranges")
        << whole << false << size - 5000 << size - 5000 << 5 << 1 << QString();
    // A 416 whose total cannot be read does not show the target complete.
    QTest::newRow("probe: 416 with a total too large to read")
        << QJsonObject{{"path", kRange}, {"status", 416}, {"body", ""},
                       {"headers", QJsonObject{{"Content-Range", "bytes */99999999999999999999"}}}}
        << false << size << size << 4 << 1 << QStringLiteral("其声明的文件大小无法读取");
    QTest::newRow("probe: 416 with a total that is not a number")
        << QJsonObject{{"path", kRange}, {"status", 416}, {"body", ""},
                       {"headers", QJsonObject{{"Content-Range", "bytes */abc"}}}}
        << false << size << size << 4 << 1 << QStringLiteral("其声明的文件大小无法读取");
}

void TestDownloadWorker::completeTarget()
{
    QFETCH(QJsonObject, fault);
    QFETCH(bool, learnt);
    QFETCH(qint64, serverSize);
    QFETCH(qint64, listed);
    QFETCH(int, status);
    QFETCH(int, requests);
    QFETCH(QString, error);
    const qint64 size = 1000000;
    const QByteArray content = patternBytes(serverSize, 61);
    QVERIFY(rig->serve("k.bin", content));
    // The target holds the listed size; an earlier run wrote it.
    const QString target = rig->downloadRoot() + QStringLiteral("/T(t-14)/k.bin");
    const QByteArray before = patternBytes(size, 61);
    QVERIFY(writeFile(target, before));
    QVERIFY(server->addFault(fault));
    QVERIFY(server->addFault({{"path", kSize}, {"body", QStringLiteral("{\"fileSize\":%1}").arg(listed)}}));
    startTask("t-14", {ownTarget(storedFile("k.bin", listed, "k.bin"), learnt ? listed : 0)}, "T");
    QVERIFY(rig->waitForStatus("t-14"));
    const QString errorInfo = rig->value("select ERRORINFO from TSK_DOWNLOAD where TASKID='t-14'").toString();
    QVERIFY2(rig->status("t-14") == status, qPrintable(errorInfo));
    QCOMPARE(server->requests(kRange).size(), requests);
    QVERIFY(readFile(target) == (status == 5 ? content : before));
    if (status == 4)
        QVERIFY2(errorInfo.contains(error), qPrintable(errorInfo));
}

void TestDownloadWorker::sizeAndValidatorKept()
{
    // What the server's answers said stays with the task: a later start of
    // the task finds its file complete without asking.
    const qint64 size = 800000;
    const QByteArray content = patternBytes(size, 71);
    QVERIFY(rig->serve("m.bin", content));
    startTask("t-15", {storedFile("m.bin", size, "m.bin")}, "T");
    QVERIFY(rig->waitForStatus("t-15"));
    QCOMPARE(rig->status("t-15"), 5);
    const QJsonObject stored = QJsonDocument::fromJson(
        rig->value("select TASKFILEINFO from TSK_DOWNLOAD where TASKID='t-15'").toString().toUtf8())
                                   .array().first().toObject();
    QCOMPARE(qint64(stored.value("sourceSize").toDouble()), size);
    QVERIFY(stored.value("sourceValidator").toString().startsWith('"'));

    QVERIFY(rig->exec("update TSK_DOWNLOAD set STATUS=4 where TASKID='t-15'"));
    QVERIFY(server->addFault({{"path", kRange}, {"status", 416}, {"body", ""}}));
    const int before = server->requests(kRange).size();
    rig->manager->startDownload({"t-15"});
    QVERIFY(rig->waitForStatus("t-15", {5}));
    QCOMPARE(server->requests(kRange).size(), before);
    QCOMPARE(readFile(rig->downloadRoot() + QStringLiteral("/T(t-15)/m.bin")), content);
}

void TestDownloadWorker::idleWorkerEnds()
{
    DownloadThread::setPollIntervalForTests(100);
    QVERIFY(rig->serve("i.bin", patternBytes(100)));
    startTask("t-7", {storedFile("i.bin", 100, "i.bin")}, "T");
    QVERIFY(rig->waitForStatus("t-7"));
    QCOMPARE(rig->manager->threadAry.size(), 1);
    // 61 empty polls later the worker has ended and left the list.
    QTRY_COMPARE_WITH_TIMEOUT(rig->manager->threadAry.size(), 0, 15000);
}

QTEST_MAIN(TestDownloadWorker)
#include "tst_downloadworker.moc"
