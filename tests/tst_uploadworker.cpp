// The upload worker in work mode 1 against the fake upload and resource
// services over real HTTP, with real files and a real worker thread fed
// through the work queue: what goes over the wire, transfers and resumes
// (checked by the checksum of what the service assembled), the outcomes of
// failing requests, and the run loop's handling of stop requests.

#include "uploadfixture.h"
#include "webNet/networkhelper.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace UploadFixture;

namespace {

// Request paths as the fake services record them; the tests pass these to server.requests() to
// pick out one kind of call.
const char *const kAddFile = "/plupload/plupload/addFile";
const char *const kUpload2 = "/plupload/plupload/upload2";
const char *const kChunkRecord = "/plupload/plupload/getChunkRecord";
const char *const kCheckExists = "/plupload/plupload/checkExists";
const char *const kResource = "/resourcemanagerservice/api/resource";
const char *const kResourceGet = "/resourcemanagerservice/api/resource/get";
// 5 MiB. The expected chunk lists and sizes below are worked out from this value, and chunkWire()
// expects the same number on the wire, so it has to match the chunk size the worker uses.
const qint64 kChunk = 5242880;

// Task sizes captured on the worker's thread at each progress report.
struct ProgressProbe
{
    // Guards sizes, which the worker's thread appends to while the test thread may read it.
    QMutex mutex;
    QList<qint64> sizes;

    // Connects without a context object, so the lambda runs directly on the emitting thread and
    // sees the size as it is at that report. Attach before the worker starts, or the first report
    // can be missed. The lambda keeps plain pointers to the probe and the task, so both must exist
    // while reports can still come.
    void attach(UploadThread *worker, UPLOAD_TASK *task)
    {
        QObject::connect(worker, &UploadThread::percentSign, [this, task](const QString &id, bool done) {
            // Other tasks' reports and those with a false flag are dropped; for a plain task this
            // leaves one entry per chunk sent.
            if (id == task->id && done) {
                QMutexLocker locker(&mutex);
                sizes << task->uploadedSize.loadAcquire();
            }
        });
    }
    // Returns a copy taken under the lock, so the caller can walk it without holding the mutex.
    QList<qint64> values()
    {
        QMutexLocker locker(&mutex);
        return sizes;
    }
};

// Lower-case hex digest, the form expected in the "f" part of the addFile form.
QByteArray md5Hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The seeds state is an object keyed by file id; this wraps one file's seed in that shape.
QJsonObject seedOf(const QString &fileId, const QJsonObject &seed)
{
    return QJsonObject{{fileId, seed}};
}

// The service records a body as text, so it is parsed again here. A body that is not a JSON object
// gives an empty object, which makes the caller's field comparisons fail rather than crash.
QJsonObject requestJson(const QJsonObject &record)
{
    return QJsonDocument::fromJson(record.value(QStringLiteral("body")).toString().toUtf8()).object();
}

// POST and PUT of a registration go to the same path, so the path alone cannot tell the first try
// from the retry. The recorded order is kept.
QList<QJsonObject> requestsWithMethod(FakeServerProcess &server, const QString &path, const QString &method)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : server.requests(path)) {
        if (v.toObject().value(QStringLiteral("method")).toString() == method)
            out << v.toObject();
    }
    return out;
}

} // namespace

// One fake server lives for the whole class, while its state, the work queue, the session and the
// source folder are set up anew for each test function and each data row. Tests build tasks with
// task(), run them through a WorkerRun, then compare the task's fields, the requests the server
// recorded and the signals gathered in run.log.
class TstUploadWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addFileWire();
    void chunkWire_data();
    void chunkWire();
    void resumeQueries_data();
    void resumeQueries();
    void registrationWire_data();
    void registrationWire();
    void transfer_data();
    void transfer();
    void twoTasksOnOneWorker();
    void outcomes_data();
    void outcomes();
    void textCodeChunkIsSentAgain();
    void emptyToken();
    void knownResource();
    void sourceChangesMidUpload_data();
    void sourceChangesMidUpload();
    void pauseDuringAddFile();
    void queuedStopRequestsAreNeverTaken();
    void pauseWithChunkInFlight();
    void completeChildIsSkipped();
    void parentPausedBetweenChildren();
    void missingChildFileFailsParent();
    void idlePollsEndWorker();
    void taskResetsIdlePolls();
    void stopEndsWorkerPromptly_data();
    void stopEndsWorkerPromptly();
    void noTokenInLog();
    void speed_data();
    void speed();
    void averageSpeed();
    void fileNames_data();
    void fileNames();

private:
    QString sourceFile(const QString &name, qint64 size, quint32 seed = 1);
    std::unique_ptr<UPLOAD_TASK> task(const QString &id, const QString &path);
    void verifyAssembled(const UPLOAD_TASK &task);

    FakeServerProcess server;
    // Replaced in init(), which deletes the previous row's folder and its source files.
    std::unique_ptr<QTemporaryDir> dir;
};

// If the server does not start, Qt Test runs none of the test functions, so the cause shows up
// once instead of as a failure in each of them.
void TstUploadWorker::initTestCase()
{
    QVERIFY2(server.start(), qPrintable(server.errorString()));
}

// Runs before each data row, not just each test function. It clears what an earlier row may have
// left: recorded requests, faults still pending on the server, queued tasks and changed intervals.
void TstUploadWorker::init()
{
    QVERIFY(server.reset());
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    clearQueue();
    setSession(1);
    // The base address is known only after initTestCase() has started the server.
    launcher::hostAddres = server.baseUrl();
    launcher::source = QStringLiteral("Launcher");
    // Zero lifts the cap; a test that needs a quick time-out sets its own.
    NetworkHelper::setTimeoutCapForTests(0);
    // 20 ms between polls of an empty queue, so a worker that ends after 61 empty polls does so in
    // little more than a second.
    UploadThread::setIdlePollIntervalForTests(20);
}

// Also runs after a failed row. The intervals are process-wide settings, so a row that returned
// early must not hand them on.
void TstUploadWorker::cleanup()
{
    clearQueue();
    NetworkHelper::setTimeoutCapForTests(0);
    UploadThread::setIdlePollIntervalForTests(0);
}

// Stops the program on a write error: QVERIFY returns without a value and so cannot be used in a
// function that returns a string.
QString TstUploadWorker::sourceFile(const QString &name, qint64 size, quint32 seed)
{
    const QString path = dir->filePath(name);
    if (!writeFile(path, size, seed))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

std::unique_ptr<UPLOAD_TASK> TstUploadWorker::task(const QString &id, const QString &path)
{
    return newTask(id, path);
}

// Compares the file the service put together with the source on disk, so the source must still
// exist and be unchanged. A failing check here returns from this helper only; the calling test
// carries on, though it is marked as failed.
void TstUploadWorker::verifyAssembled(const UPLOAD_TASK &t)
{
    const QJsonObject record = uploadRecordOf(server, t.id);
    QVERIFY2(record.value("complete").toBool(), qPrintable(t.id));
    QCOMPARE(sha256Of(record.value("dataPath").toString()), sha256Of(t.filePath));
}

// --- the wire ------------------------------------------------------------------------

void TstUploadWorker::addFileWire()
{
    // Ten bytes, so the size reads "10" both in the fileSize part and inside the hashed text.
    const QString path = sourceFile(QStringLiteral("b.mp4"), 10);
    {
        // The block closes the file before the worker opens it. setFileTime() needs an open file,
        // and a fixed time of 99 seconds makes the fileLastmodify part and the hash predictable.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(99), QFileDevice::FileModificationTime));
    }
    // The destination and name rule differ from what the other tests use, so the expected values
    // below cannot come from the fixture's defaults.
    auto t = task(QStringLiteral("task-a"), path);
    t->destFilePath = QStringLiteral("/a");
    t->fileNameRule = 2;
    WorkerRun run;
    run.start({t.get()});
    QVERIFY(run.waitFinished(1));
    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_SUCCESS));

    const QJsonArray adds = server.requests(kAddFile);
    QCOMPARE(adds.size(), 1);
    const QJsonObject record = adds.at(0).toObject();
    const QJsonObject headers = record.value("headers").toObject();
    QCOMPARE(headers.value("Content-Type").toString(),
             QStringLiteral("multipart/form-data;boundary=--------------------------; charset=UTF-8"));
    QCOMPARE(headers.value("X-Access-Token").toString(), kToken);
    QCOMPARE(headers.value("ZUBINGORE").toString(), QStringLiteral("ZUB"));
    QCOMPARE(headers.value("SOURCE").toString(), QStringLiteral("Launcher"));
    const QByteArray body = recordedBody(record);
    // A delimiter line is two dashes plus the boundary, and the boundary is itself 26 dashes,
    // which makes 28 in a row. The closing delimiter adds two more at its end.
    QVERIFY(body.startsWith("--" + QByteArray(26, '-') + "\r\nContent-Disposition: form-data; name=\"batchId\"\r\n\r\n"));
    QVERIFY(body.endsWith("--" + QByteArray(26, '-') + "--\r\n"));
    const QList<Part> parts = multipartParts(body);
    // QCOMPARE on the list fixes the order of the parts as well as their names, and its length
    // guards the index loop below.
    QCOMPARE(partNames(parts), QStringList({"batchId", "userId", "storeType", "fileId", "fileName", "resourceName",
                                            "filePath", "fileSize", "fileLastmodify", "nameType", "f"}));
    for (const Part &p : parts)
        QCOMPARE(p.headerLines.size(), 1); // Content-Disposition only
    // In the order of the names above. The last value is the MD5 of destination, file name, size
    // and modification time joined without separators: "/a" + "b.mp4" + "10" + "99" gives
    // "/ab.mp41099".
    const QList<QByteArray> values = {"batch-1", "t1u1", "0", "task-a", "b.mp4", "b", "/a", "10", "99", "2",
                                      md5Hex("/ab.mp41099")};
    for (int i = 0; i < parts.size(); ++i)
        QCOMPARE(parts.at(i).data, values.at(i));
}

// realName is the name the service gave, X123, plus the source's extension. fileParam is the
// original name as it stands in the filename parameter of the file part.
void TstUploadWorker::chunkWire_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("realName");
    QTest::addColumn<QByteArray>("fileParam");
    QTest::newRow("extension after the last period") << "clip.final.mp4" << QByteArray("X123.mp4")
                                                     << QByteArray("clip.final.mp4");
    // Without a period nothing is appended, not even a bare period; createTargetFileName() differs
    // here, as fileNames_data() shows.
    QTest::newRow("no period") << "noperiod" << QByteArray("X123") << QByteArray("noperiod");
    // A quote or line break would end the quoted parameter or the header line, so they travel as
    // %22 and %0A. The space is left as it is.
    QTest::newRow("quote and line break in the name")
        << "say \"hi\"\nnow.mp4" << QByteArray("X123.mp4") << QByteArray("say %22hi%22%0Anow.mp4");
    // Non-ASCII names go out as raw UTF-8 bytes, not percent-encoded.
    QTest::newRow("Chinese name") << QString::fromUtf8("采访.mov") << QByteArray("X123.mov")
                                  << QString::fromUtf8("采访.mov").toUtf8();
}

// Sends a 1000-byte file, which fits in one chunk, and compares the single chunk request part by
// part.
void TstUploadWorker::chunkWire()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, realName);
    QFETCH(QByteArray, fileParam);
    const QString path = sourceFile(fileName, 1000);
    auto t = task(QStringLiteral("task-w"), path);
    t->storageType = 0;
    // Fixes the sourceName that the service hands out; without the seed the expected fileName part
    // could not be written down in advance.
    QVERIFY(server.setState({{"pluploadSeeds", seedOf(t->id, {{"sourceName", "X123"}})}}));
    WorkerRun run;
    run.start({t.get()});
    QVERIFY(run.waitFinished(1));
    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_SUCCESS));

    // The path is recorded once, so the request examined below is the whole transfer.
    const QJsonArray chunks = server.requests(kUpload2);
    QCOMPARE(chunks.size(), 1);
    const QJsonObject record = chunks.at(0).toObject();
    QCOMPARE(record.value("headers").toObject().value("X-Access-Token").toString(), kToken);
    QCOMPARE(record.value("headers").toObject().value("Content-Type").toString(),
             QStringLiteral("multipart/form-data;boundary=--------------------------; charset=UTF-8"));
    const QList<Part> parts = multipartParts(recordedBody(record));
    QCOMPARE(partNames(parts), QStringList({"filePath", "fileId", "fileName", "resourceName", "storeType", "nameType",
                                            "fileSize", "chunkSize", "chunk", "chunks", "file"}));
    // chunkSize stays at the full 5242880 although the file has 1000 bytes; chunk counts from 0,
    // so a single chunk is number 0 of 1.
    const QList<QByteArray> values = {"/store/2024/news", t->realId.load().toUtf8(), realName,
                                      t->resourceName.toUtf8(), "0", "1", "1000", "5242880", "0", "1"};
    // Stops before the eleventh part, the file data, which is checked separately below.
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(parts.at(i).data, values.at(i));
    // One header line means the file part has no Content-Type of its own.
    QCOMPARE(parts.last().headerLines.size(), 1);
    QCOMPARE(parts.last().param("filename"), fileParam);
    QFile source(path);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(parts.last().data, source.readAll());
}

// storageType selects how the worker asks what is already held: 1 asks for a byte offset through
// checkExists, 0 for a list of chunks through getChunkRecord.
void TstUploadWorker::resumeQueries_data()
{
    QTest::addColumn<int>("storageType");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("rawQuery");
    QTest::addColumn<QList<int>>("sent");
    // The names contain a space, a slash, an ampersand and Chinese characters so that each escape
    // shows: %20, %2F, %26 and UTF-8 bytes. An unescaped ampersand in "a&b" would split the fileId
    // in two.
    QTest::newRow("byte offset")
        << 1 << kCheckExists
        << QByteArray("filePath=%2Fstore%2F%E6%96%B0%E9%97%BB%202024%2Fa%20b&fileId=a%26b"
                      "&fileName=%E9%87%87%E8%AE%BF%2001.mp4&chunkSize=5242880&nameType=1")
        << QList<int>{1};
    QTest::newRow("chunk record") << 0 << kChunkRecord << QByteArray("fileId=a%26b") << QList<int>{1};
}

// The 6 MiB file has two chunks, 5 MiB and 1 MiB. With the first one held, just chunk 1 may go
// out, and the assembled file must still match.
void TstUploadWorker::resumeQueries()
{
    QFETCH(int, storageType);
    QFETCH(QString, path);
    QFETCH(QByteArray, rawQuery);
    QFETCH(QList<int>, sent);
    const QString file = sourceFile(QString::fromUtf8("采访 01.mp4"), 6 * MiB);
    auto t = task(QStringLiteral("task-q"), file);
    t->storageType = storageType;
    t->destFilePath = QString::fromUtf8("/store/新闻 2024/a b");
    // heldChunks and heldBytes describe the same state, chunk 0 complete, so one seed serves both
    // rows. The offset row works out as 5242880 / 5242880 = 1, the first chunk to send.
    QVERIFY(server.setState({{"pluploadSeeds",
                              seedOf(t->id, {{"realId", "a&b"}, {"chunkSize", kChunk}, {"sourcePath", file},
                                             {"heldChunks", QJsonArray{0}}, {"heldBytes", kChunk}})}}));
    WorkerRun run;
    run.start({t.get()});
    QVERIFY(run.waitFinished(1));
    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_SUCCESS));
    const QJsonArray asked = server.requests(path);
    QCOMPARE(asked.size(), 1);
    // The raw query is compared because a parsed one would hide differences in escaping.
    QCOMPARE(asked.at(0).toObject().value("rawQuery").toString().toUtf8(), rawQuery);
    QCOMPARE(sentChunks(server), sent);
    verifyAssembled(*t);
}

// -1 stands for "not set" and must leave the key out, while 0 is a real value and must be sent.
void TstUploadWorker::registrationWire_data()
{
    QTest::addColumn<int>("domainType");
    QTest::newRow("domainType -1 left out") << -1;
    QTest::newRow("domainType 0 sent") << 0;
}

// Registers a parent with two children as one resource. The children have no destination of their
// own, and their names and types are chosen to exercise the channel, extension and file type rules
// together.
void TstUploadWorker::registrationWire()
{
    QFETCH(int, domainType);
    auto parent = task(QStringLiteral("p"), sourceFile(QStringLiteral("interviewA2.wav"), 3000, 1));
    auto report = task(QStringLiteral("c1"), sourceFile(QStringLiteral("Report.docx"), 2000, 2));
    auto mix = task(QStringLiteral("c2"), sourceFile(QStringLiteral("mixA1.wav.bak"), 1000, 3));
    // These types come back as fileType 9, 12 and 2 in the entries below, while the resource
    // itself keeps the parent's plain type 3.
    parent->type = 3;
    report->type = 4;
    mix->type = 2;
    parent->domainType = domainType;
    parent->isVASeparate = true;
    // Line breaks, tabs and repeated spaces must shrink to single spaces and the ends must be
    // trimmed, which gives the one-line text compared below.
    parent->metadataInfo = QStringLiteral("  {\"title\":\n  \"morning\",\t\"desk\": \"city\"}\n");
    // Nothing but white space: after trimming it is empty, and "{}" is expected in its place.
    parent->tags = QStringLiteral(" \n ");
    parent->scpInId = QStringLiteral("scp-1");
    parent->ccid = QStringLiteral("cc-audio");
    for (UPLOAD_TASK *child : {report.get(), mix.get()}) {
        child->parentId = parent->id;
        child->isVASeparate = true;
        child->destFilePath = QString(); // takes the parent's destination
        child->destUncPath = QString();
        child->destRelativePath = QString();
        // Set by hand here, as the task is built directly and not through the code that normally
        // queues it.
        child->fileSize = QFileInfo(child->filePath).size();
        parent->children << child;
    }
    WorkerRun run;
    run.start({parent.get()});
    QVERIFY(run.waitFinished(1));
    QCOMPARE(parent->status.loadAcquire(), int(UPLOAD_STATUS_SUCCESS));

    // One POST for three files: children are not registered as resources of their own.
    const QList<QJsonObject> posts = requestsWithMethod(server, kResource, "POST");
    QCOMPARE(posts.size(), 1);
    const QJsonObject record = posts.first();
    QCOMPARE(record.value("headers").toObject().value("Content-Type").toString(),
             QStringLiteral("application/json; charset=utf-8"));
    // The registration identifies the user by tenantId and userId in the body, unlike the upload
    // requests, which carry the token header.
    QVERIFY(!record.value("headers").toObject().contains("X-Access-Token"));
    QVERIFY(record.value("body").toString().contains("\n    \"")); // indented
    const QJsonObject body = requestJson(record);
    QCOMPARE(body.value("tenantId").toString(), kTenant);
    QCOMPARE(body.value("userId").toString(), kUser);
    QCOMPARE(body.value("userName").toString(), QString::fromUtf8("张伟"));
    QCOMPARE(body.value("needAppointment"), QJsonValue(false));
    const QJsonArray list = body.value("resourceList").toArray();
    QCOMPARE(list.size(), 1);
    const QJsonObject resource = list.at(0).toObject();
    QCOMPARE(resource.value("id").toString(), parent->resourceId);
    QCOMPARE(resource.value("folderId").toString(), QStringLiteral("f-news"));
    QCOMPARE(resource.value("resourceType").toInt(), 3);
    QCOMPARE(resource.value("scpInId").toString(), QStringLiteral("scp-1"));
    QCOMPARE(resource.value("ccid").toString(), QStringLiteral("cc-audio"));
    QCOMPARE(resource.value("source").toString(), QStringLiteral("Launcher"));
    QVERIFY(!resource.contains("relativeFolder"));
    // Checks for the key itself, since reading a missing key as a number would give 0 and look
    // like the second row.
    QCOMPARE(resource.contains("domainType"), domainType != -1);
    if (domainType != -1)
        QCOMPARE(resource.value("domainType"), QJsonValue(domainType));
    QCOMPARE(resource.value("metadata").toString(), QStringLiteral("{\"title\": \"morning\", \"desk\": \"city\"}"));
    QCOMPARE(resource.value("tags").toString(), QStringLiteral("{}"));

    const QJsonArray files = resource.value("files").toArray();
    QCOMPARE(files.size(), 3);
    // The parent's entry comes first, then the children in the order of the children list. The
    // lists below use the same order.
    const QStringList ids = {"p", "c1", "c2"};
    const QStringList originals = {"interviewA2.wav", "Report.docx", "mixA1.wav.bak"};
    // The channel is the digit after an "A" that stands right before a period: "A2." gives 2 and
    // "A1." in mixA1.wav.bak gives 1. Report.docx has no such place and gives 0.
    const QStringList channels = {"2", "0", "1"};
    const QList<int> types = {9, 12, 2};
    // Text from the last period on, so mixA1.wav.bak counts as .bak and not .wav.
    const QStringList extensions = {".wav", ".docx", ".bak"};
    const QList<UPLOAD_TASK *> tasks = {parent.get(), report.get(), mix.get()};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject entry = files.at(i).toObject();
        QCOMPARE(entry.value("fileId").toString(), ids.at(i));
        QCOMPARE(entry.value("storageTicketFileId").toString(), ids.at(i));
        QCOMPARE(entry.value("originalName").toString(), originals.at(i));
        QCOMPARE(entry.value("channelIndex").toString(), channels.at(i));
        QCOMPARE(entry.value("fileType").toInt(), types.at(i));
        // sourceName is read after the run because the service's answer supplies it during the
        // transfer.
        QCOMPARE(entry.value("fileName").toString(), tasks.at(i)->sourceName.load() + extensions.at(i));
        QCOMPARE(entry.value("fileSize").toDouble(), double(QFileInfo(tasks.at(i)->filePath).size()));
        // The children's own paths were left empty, so equal values in the three entries show that
        // the parent's were used.
        QCOMPARE(entry.value("uncPath").toString(), QStringLiteral("\\\\srv\\media\\2024\\news"));
        QCOMPARE(entry.value("relativePath").toString(), QStringLiteral("2024\\news"));
        verifyAssembled(*tasks.at(i));
    }
}

// --- transfer and resume ----------------------------------------------------------

void TstUploadWorker::transfer_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("storageType");
    QTest::addColumn<QJsonObject>("seed"); // without sourcePath: the source file is added
    QTest::addColumn<QJsonObject>("options");
    QTest::addColumn<QString>("resumeRequest");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<qint64>("firstProgress"); // task size at the first chunk report, -1: none
    QTest::addColumn<int>("duplicates");        // chunks the service received again

    const QJsonObject none;
    const QJsonObject asNumber{{"statusAsNumber", true}};
    // An empty file needs no chunk request but is still assembled and registered.
    QTest::newRow("0 bytes") << qint64(0) << 0 << none << none << QString() << QList<int>{} << qint64(-1) << 0;
    // 12 MiB splits into 5, 5 and 2 MiB, so the first report stands at 5 MiB.
    QTest::newRow("12 MiB") << 12 * MiB << 0 << none << none << QString() << QList<int>{0, 1, 2} << 5 * MiB << 0;
    // An exact multiple must not produce a third, empty chunk.
    QTest::newRow("exactly 10 MiB") << 10 * MiB << 0 << none << none << QString() << QList<int>{0, 1} << 5 * MiB
                                    << 0;
    // Both chunks of 7 MiB are held, so the chunk record is asked and nothing is sent; with no
    // chunk there is no progress report.
    QTest::newRow("service holds the whole file")
        << 7 * MiB << 0 << QJsonObject{{"chunkSize", kChunk}, {"heldChunks", QJsonArray{0, 1}}} << none
        << QString(kChunkRecord) << QList<int>{} << qint64(-1) << 0;
    // 18 MiB splits into 5, 5, 5 and 3 MiB. Chunks 0 and 2 already count as 10 MiB, so the first
    // report, after chunk 1, stands at 15 MiB.
    QTest::newRow("chunks 0 and 2 of 4 held")
        << 18 * MiB << 0 << QJsonObject{{"chunkSize", kChunk}, {"heldChunks", QJsonArray{0, 2}}} << none
        << QString(kChunkRecord) << QList<int>{1, 3} << 15 * MiB << 0;
    // With the state sent as a number the worker does not ask what is held and sends the whole
    // file, so chunk 0 reaches the service a second time.
    QTest::newRow("state as a JSON number: whole file")
        << 12 * MiB << 0 << QJsonObject{{"chunkSize", kChunk}, {"heldChunks", QJsonArray{0}}} << asNumber
        << QString() << QList<int>{0, 1, 2} << 5 * MiB << 1;
    // 13107200 held bytes divided by 5242880 gives 2 whole chunks. Sending restarts at chunk 2,
    // whose held half is sent again; that first report is 3 chunks, 15 MiB. An incomplete chunk
    // does not count as a duplicate.
    QTest::newRow("offset of 2.5 chunks")
        << 18 * MiB << 1 << QJsonObject{{"heldBytes", 5 * kChunk / 2}} << none << QString(kCheckExists)
        << QList<int>{2, 3} << 15 * MiB << 0;
    // Chunk 1 is held but not chunk 0: the contiguous offset is 0.
    QTest::newRow("offset 0") << 12 * MiB << 1 << QJsonObject{{"chunkSize", kChunk}, {"heldChunks", QJsonArray{1}}}
                              << none << QString(kCheckExists) << QList<int>{0, 1, 2} << 5 * MiB << 1;
}

// Runs one transfer per row and checks it from each side: chunks on the wire, progress on the
// worker's thread, the assembled file, the registration and the notices to the manager.
void TstUploadWorker::transfer()
{
    QFETCH(qint64, size);
    QFETCH(int, storageType);
    QFETCH(QJsonObject, seed);
    QFETCH(QJsonObject, options);
    QFETCH(QString, resumeRequest);
    QFETCH(QList<int>, sent);
    QFETCH(qint64, firstProgress);
    QFETCH(int, duplicates);
    const QString path = sourceFile(QStringLiteral("clip.mp4"), size);
    auto t = task(QStringLiteral("task-t"), path);
    t->storageType = storageType;
    // An empty seed must stay empty, since it stands for a file the service knows nothing about.
    if (!seed.isEmpty())
        seed.insert(QStringLiteral("sourcePath"), path);
    QVERIFY(server.setState({{"pluploadSeeds", seedOf(t->id, seed)}, {"pluploadOptions", options}}));
    WorkerRun run;
    ProgressProbe probe;
    // Before start(), so that the first chunk's report is recorded.
    probe.attach(run.worker.get(), t.get());
    run.start({t.get()});
    QVERIFY(run.waitFinished(1));

    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_SUCCESS));
    QCOMPARE(t->errorDesc.load(), QString());
    QCOMPARE(sentChunks(server), sent);
    // The expected endpoint is asked once and the other not at all; an empty resumeRequest means
    // zero for both.
    for (const char *resume : {kChunkRecord, kCheckExists})
        QCOMPARE(server.requests(resume).size(), resumeRequest == QLatin1String(resume) ? 1 : 0);
    if (!sent.isEmpty()) {
        const QList<Part> last = multipartParts(recordedBody(server.requests(kUpload2).last().toObject()));
        // Rounded up: for 12 MiB, (12582912 + 5242879) / 5242880 = 3, and for exactly 10 MiB it
        // stays 2.
        QCOMPARE(partValue(last, "chunks").toLongLong(), (size + kChunk - 1) / kChunk);
        QCOMPARE(t->chunks.loadAcquire(), int((size + kChunk - 1) / kChunk));
    }
    // Held chunks count as uploaded, so the size ends at the full file even when little or nothing
    // was sent.
    QCOMPARE(t->uploadedSize.loadAcquire(), size);
    const QList<qint64> progress = probe.values();
    QCOMPARE(progress.isEmpty() ? qint64(-1) : progress.first(), firstProgress);
    // Chunks that were skipped because the service holds them give no report.
    QCOMPARE(run.log.percentCount(t->id, true), sent.size());
    QCOMPARE(uploadRecordOf(server, t->id).value("duplicateChunks").toInt(), duplicates);
    verifyAssembled(*t);
    const QJsonArray registered = registrationsOf(server);
    QCOMPARE(registered.size(), 1);
    QCOMPARE(registered.at(0).toObject().value("id").toString(), t->resourceId);
    // Reported to the manager: taken (4), the file registered, done.
    QCOMPARE(run.log.notices, (QList<QPair<QString, int>>{{t->id, 4}}));
    QCOMPARE(run.log.dbWrites.size(), 2);
    QCOMPARE(run.log.dbWrites.last().value("realId").toString(), t->realId.load());
    // The last stored status depends on the path taken: 5 when there was nothing to send, 4 when
    // chunks went out.
    QCOMPARE(run.log.dbWrites.last().value("status").toInt(), sent.isEmpty() ? 5 : 4);
    QCOMPARE(run.log.finished, QStringList{t->id});
}

// A worker object is reused from task to task, so what it learned about one file must be dropped
// before the next. Both files have the same size, so chunk numbers kept by mistake would fit the
// second file too and go unnoticed without this check.
void TstUploadWorker::twoTasksOnOneWorker()
{
    const QString first = sourceFile(QStringLiteral("first.mp4"), 12 * MiB, 7);
    const QString second = sourceFile(QStringLiteral("second.mp4"), 12 * MiB, 8);
    auto a = task(QStringLiteral("task-1"), first);
    auto b = task(QStringLiteral("task-2"), second);
    // Only the first task has held chunks; it sends chunk 2 alone.
    QVERIFY(server.setState({{"pluploadSeeds", seedOf(a->id, {{"chunkSize", kChunk}, {"sourcePath", first},
                                                              {"heldChunks", QJsonArray{0, 1}}})}}));
    WorkerRun run;
    run.start({a.get(), b.get()});
    QVERIFY(run.waitFinished(2));
    QCOMPARE(run.log.finished, QStringList({"task-1", "task-2"}));
    QCOMPARE(a->status.loadAcquire(), int(UPLOAD_STATUS_SUCCESS));
    QCOMPARE(b->status.loadAcquire(), int(UPLOAD_STATUS_SUCCESS));
    // The first task's chunk record does not reach the second task.
    QCOMPARE(sentChunks(server), (QList<int>{2, 0, 1, 2}));
    QVERIFY(run.worker->heldChunks().isEmpty());
    verifyAssembled(*a);
    verifyAssembled(*b);
    QCOMPARE(registrationsOf(server).size(), 2);
}

// --- outcomes -------------------------------------------------------------------------

void TstUploadWorker::outcomes_data()
{
    QTest::addColumn<QJsonArray>("faults");
    QTest::addColumn<bool>("seedHeldChunk"); // the service holds chunk 0: the chunk record is asked
    QTest::addColumn<QString>("relativeFolder");
    QTest::addColumn<int>("timeoutCap");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("posts");
    QTest::addColumn<int>("puts");

    // Takes the fault by value so that the path can be added to the caller's literal.
    const auto upload2 = [](QJsonObject f) {
        f.insert("path", kUpload2);
        return QJsonArray{f};
    };
    const QJsonObject html{{"Content-Type", "text/html"}};
    // The number in the text is the HTTP status of the answer, and 0 when no answer arrived. A 200
    // therefore still appears in a failure when the body does not confirm success.
    const QString chunk200 = QString::fromUtf8("分片上传文件失败200！");
    const QString chunk0 = QString::fromUtf8("分片上传文件失败0！");
    const QString auth = QString::fromUtf8("认证失败！");
    const QString refused = QString::fromUtf8("入库失败");
    // An HTTP 200 whose body reports failure: the result inside the body decides, not the status
    // line. Without a count it applies to each request for this path.
    const QJsonObject notRegistered{{"path", kResource}, {"body", "{\"results\":[{\"success\":false}]}"}};

    QTest::newRow("chunk: 200 with code 1") << upload2({{"body", "{\"code\":1,\"msg\":\"busy\"}"}}) << false << ""
                                            << 0 << 1 << chunk200 << 0 << 0;
    // A code sent as text names the same number; text that names none is no
    // success either.
    QTest::newRow("chunk: 200 with code \"1\" as text")
        << upload2({{"body", "{\"code\":\"1\",\"msg\":\"busy\"}"}}) << false << "" << 0 << 1 << chunk200 << 0 << 0;
    QTest::newRow("chunk: 200 with code \"busy\"") << upload2({{"body", "{\"code\":\"busy\"}"}}) << false << "" << 0
                                                 << 1 << chunk200 << 0 << 0;
    QTest::newRow("chunk: 200 with code null") << upload2({{"body", "{\"code\":null}"}}) << false << "" << 0 << 1
                                               << chunk200 << 0 << 0;
    // Needs the 1000 ms cap; the hanging request would otherwise last for the full production
    // time-out.
    QTest::newRow("chunk: time-out") << upload2({{"hang", true}}) << false << "" << 1000 << 1 << chunk0 << 0 << 0;
    // The first chunk's body is 5 MiB, so 4096 bytes end well inside it.
    QTest::newRow("chunk: connection dropped while the body is read")
        << upload2({{"dropAfterRequestBytes", 4096}}) << false << "" << 0 << 1 << chunk0 << 0 << 0;
    // 403 has its own text and does not use the numbered chunk message.
    QTest::newRow("chunk: 403") << upload2({{"status", 403}, {"body", "{\"code\":403}"}}) << false << "" << 0 << 1
                                << auth << 0 << 0;
    QTest::newRow("chunk: HTML page in a 200") << upload2({{"body", "<html>proxy error</html>"}, {"headers", html}})
                                               << false << "" << 0 << 1 << chunk200 << 0 << 0;
    // The empty answer counts as sent; the service then has no such file and
    // refuses the registration, with its one retry.
    QTest::newRow("chunk: empty 200 counts as sent") << upload2({{"body", ""}}) << false << "" << 0 << 1 << refused
                                                      << 1 << 1;
    // The chunk record reports its raw body as the error, where addFile below picks out msg.
    QTest::newRow("chunk record: 500 gives the whole body")
        << QJsonArray{QJsonObject{{"path", kChunkRecord}, {"status", 500}, {"body", "{\"error\":\"boom\",\"code\":7}"}}}
        << true << "" << 0 << 1 << "{\"error\":\"boom\",\"code\":7}" << 0 << 0;
    // An answer that cannot be parsed has no msg, so the body itself becomes the error text.
    QTest::newRow("addFile: not JSON gives its text")
        << QJsonArray{QJsonObject{{"path", kAddFile}, {"body", "<html>gateway</html>"}, {"headers", html}}} << false
        << "" << 0 << 1 << "<html>gateway</html>" << 0 << 0;
    QTest::newRow("addFile: code 1 gives msg")
        << QJsonArray{QJsonObject{{"path", kAddFile}, {"body", QString::fromUtf8("{\"code\":1,\"msg\":\"磁盘已满\"}")}}}
        << false << "" << 0 << 1 << QString::fromUtf8("磁盘已满") << 0 << 0;
    QTest::newRow("addFile: code \"1\" as text gives msg")
        << QJsonArray{QJsonObject{{"path", kAddFile}, {"body", QString::fromUtf8("{\"code\":\"1\",\"msg\":\"磁盘已满\"}")}}}
        << false << "" << 0 << 1 << QString::fromUtf8("磁盘已满") << 0 << 0;
    QTest::newRow("chunk record: code \"7\" as text gives the whole body")
        << QJsonArray{QJsonObject{{"path", kChunkRecord}, {"body", "{\"code\":\"7\",\"msg\":\"0\"}"}}} << true << ""
        << 0 << 1 << "{\"code\":\"7\",\"msg\":\"0\"}" << 0 << 0;
    QTest::newRow("addFile: 403") << QJsonArray{QJsonObject{{"path", kAddFile}, {"status", 403}, {"body", "{}"}}}
                                  << false << "" << 0 << 1 << auth << 0 << 0;
    // Limited to one POST, so the PUT that follows gets through and the task succeeds.
    QJsonObject once = notRegistered;
    once.insert("count", 1);
    once.insert("method", "POST");
    // Two refusals and no method, which covers both the POST and the PUT.
    QJsonObject twice = notRegistered;
    twice.insert("count", 2);
    QTest::newRow("registration refused once: PUT") << QJsonArray{once} << false << "" << 0 << 6 << QString() << 1 << 1;
    QTest::newRow("registration refused twice") << QJsonArray{twice} << false << "" << 0 << 1 << refused << 1 << 1;
    // With a relativeFolder set the PUT is not tried, so a single refusal is final.
    QTest::newRow("file of a folder: refused once") << QJsonArray{once} << false << "news/morning" << 0 << 1
                                                    << refused << 1 << 0;
    // No count: the POST and the PUT each run into the 1000 ms cap.
    QTest::newRow("registration times out") << QJsonArray{QJsonObject{{"path", kResource}, {"hang", true}}} << false
                                            << "" << 1000 << 1 << refused << 1 << 1;
}

// The faults hit a 6 MiB file, which has two chunks, so that a worker carrying on after a failed
// first chunk would be seen sending chunk 1.
void TstUploadWorker::outcomes()
{
    QFETCH(QJsonArray, faults);
    QFETCH(bool, seedHeldChunk);
    QFETCH(QString, relativeFolder);
    QFETCH(int, timeoutCap);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(int, posts);
    QFETCH(int, puts);
    const QString path = sourceFile(QStringLiteral("clip.mp4"), 6 * MiB);
    auto t = task(QStringLiteral("task-o"), path);
    t->relativeFolder = relativeFolder;
    // Without a held chunk the chunk record is not asked, and a fault on that path would have
    // nothing to hit.
    if (seedHeldChunk)
        QVERIFY(server.setState({{"pluploadSeeds", seedOf(t->id, {{"chunkSize", kChunk}, {"sourcePath", path},
                                                                  {"heldChunks", QJsonArray{0}}})}}));
    for (const QJsonValue &f : faults)
        QVERIFY(server.addFault(f.toObject()));
    // Set after the control calls and shortly before the run; cleanup() lifts it again.
    NetworkHelper::setTimeoutCapForTests(timeoutCap);
    WorkerRun run;
    run.start({t.get()});
    QVERIFY(run.waitFinished(1));
    QCOMPARE(t->status.loadAcquire(), status);
    QCOMPARE(t->errorDesc.load(), error);
    QCOMPARE(requestsWithMethod(server, kResource, "POST").size(), posts);
    QCOMPARE(requestsWithMethod(server, kResource, "PUT").size(), puts);
    // A failing chunk is the last one tried.
    const QList<int> chunks = sentChunks(server);
    // Every recorded chunk must be number 0. An empty list passes too, which is the case when
    // addFile already failed.
    if (error.startsWith(QString::fromUtf8("分片")) || error == QString::fromUtf8("认证失败！"))
        QVERIFY2(chunks.count(0) == chunks.size(), qPrintable(QString::number(chunks.size())));
    QCOMPARE(run.log.finished, QStringList{t->id});
}

// A chunk whose answer carries the code as the text "1" was not stored: the
// attempt fails on it, and the next attempt sends it again.
void TstUploadWorker::textCodeChunkIsSentAgain()
{
    const QString path = sourceFile(QStringLiteral("clip.mp4"), 12 * MiB, 5);
    auto t = task(QStringLiteral("task-c"), path);
    // Skips chunk 0 and hits the next request, chunk 1, once. The second run therefore meets no
    // fault.
    QVERIFY(server.addFault({{"path", kUpload2}, {"skip", 1}, {"count", 1},
                             {"body", "{\"code\":\"1\",\"msg\":\"chunk not stored\"}"}}));
    {
        // The block ends the first worker before the second one is given the same task.
        WorkerRun run;
        run.start({t.get()});
        QVERIFY(run.waitFinished(1));
    }
    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_ERROR));
    QCOMPARE(t->errorDesc.load(), QString::fromUtf8("分片上传文件失败200！"));
    QCOMPARE(sentChunks(server), (QList<int>{0, 1}));
    QCOMPARE(registrationsOf(server).size(), 0);

    // Moves the task out of the error state before it is queued again.
    t->status.storeRelease(UPLOAD_STATUS_STOP);
    WorkerRun again;
    again.start({t.get()});
    QVERIFY(again.waitFinished(1));
    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_SUCCESS));
    // The second run starts at chunk 1: chunk 0 was stored and is not repeated, chunk 1 was
    // refused and is.
    QCOMPARE(sentChunks(server), (QList<int>{0, 1, 1, 2}));
    verifyAssembled(*t);
    QCOMPARE(registrationsOf(server).size(), 1);
}

// Covers two levels: a whole run, which fails before contacting the upload service, and a single
// chunk call, which does go out.
void TstUploadWorker::emptyToken()
{
    setSession(1, QString());
    auto t = task(QStringLiteral("task-n"), sourceFile(QStringLiteral("clip.mp4"), 1000));
    WorkerRun run;
    run.start({t.get()});
    QVERIFY(run.waitFinished(1));
    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_ERROR));
    QCOMPARE(t->errorDesc.load(), QString::fromUtf8("获取用户信息失败,请重新登陆"));
    // Looks at the full request list, as requests to the resource service are allowed here.
    for (const QJsonValue &v : server.requests())
        QVERIFY(!v.toObject().value("path").toString().startsWith("/plupload/"));

    // A chunk request is still sent without a token, with the header empty.
    UploadThread idle;
    // This worker is not started, so its methods run on the test's thread. The fields below are
    // those a normal run would have filled in before the first chunk.
    auto c = task(QStringLiteral("task-c"), t->filePath);
    c->realId = QStringLiteral("rid-x");
    c->sourceName = QStringLiteral("X");
    c->fileSize = 1000;
    c->chunkSize = kChunk;
    c->chunks = 1;
    // Comes before mUpload2(), as in the run loop, so that the call works on a worker set up for
    // this task.
    idle.beginTask(c.get());
    const UploadResult result = idle.mUpload2(c.get(), QStringLiteral("0"));
    QVERIFY(!result.ok);
    QCOMPARE(result.message, QString::fromUtf8("认证失败！"));
    // The result describes the chunk that was tried, with its size, number and realId, even though
    // it failed.
    QCOMPARE(result.bytes, 1000);
    QCOMPARE(result.chunk, 0);
    QCOMPARE(result.realId, QStringLiteral("rid-x"));
    const QJsonArray chunks = server.requests(kUpload2);
    QCOMPARE(chunks.size(), 1);
    const QJsonObject headers = chunks.at(0).toObject().value("headers").toObject();
    // Reading a missing header also gives an empty string, so its presence has to be checked
    // separately.
    QVERIFY(headers.contains("X-Access-Token"));
    QCOMPARE(headers.value("X-Access-Token").toString(), QString());
}

// A task whose resource is already registered finishes as a success after one lookup, with no
// upload and no second registration.
void TstUploadWorker::knownResource()
{
    QVERIFY(server.setState({{"resources", QJsonArray{QJsonObject{{"id", "res-known"}}}}}));
    // filePath() builds a name without creating anything; a worker that touched the file would
    // leave an error behind.
    auto t = task(QStringLiteral("task-k"), dir->filePath(QStringLiteral("never-read.mp4")));
    t->resourceId = QStringLiteral("res-known");
    WorkerRun run;
    run.start({t.get()});
    QVERIFY(run.waitFinished(1));
    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_SUCCESS));
    QCOMPARE(t->errorDesc.load(), QString()); // the missing file was never looked at
    // One request in total, and the next line finds it under the lookup path.
    QCOMPARE(server.requests().size(), 1);
    const QJsonObject asked = server.requests(kResourceGet).at(0).toObject();
    QCOMPARE(requestJson(asked), (QJsonObject{{"tenantId", kTenant}, {"userId", kUser},
                                              {"idList", QJsonArray{"res-known"}}}));
    QCOMPARE(asked.value("headers").toObject().value("Content-Type").toString(),
             QStringLiteral("application/json; charset=utf-8"));
    QCOMPARE(run.log.finished, QStringList{t->id});
}

// The file changes between its registration with the upload service and its
// last chunk: the task fails with a text that says so and nothing is
// registered. A file that is gone fails its chunk read.
void TstUploadWorker::sourceChangesMidUpload_data()
{
    // The file has 12 MiB and three chunks. A change after report 1 is noticed before chunk 1 goes
    // out, so just chunk 0 is sent.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("afterReport"); // the progress report after which the file changes
    QTest::addColumn<QList<int>>("sent");
    QTest::newRow("cut short") << "shrink" << 1 << QList<int>{0};
    QTest::newRow("grown") << "grow" << 1 << QList<int>{0};
    QTest::newRow("written over, same size") << "touch" << 1 << QList<int>{0};
    // After the third report there is no chunk left to read, so this row needs a check between the
    // last chunk and the registration.
    QTest::newRow("written over during the last chunk") << "touch" << 3 << QList<int>{0, 1, 2};
    // A missing file has its own error text, the one for a failed read.
    QTest::newRow("removed") << "remove" << 1 << QList<int>{0};
}

void TstUploadWorker::sourceChangesMidUpload()
{
    QFETCH(QString, change);
    QFETCH(int, afterReport);
    QFETCH(QList<int>, sent);
    const QString path = sourceFile(QStringLiteral("clip.mp4"), 12 * MiB);
    auto t = task(QStringLiteral("task-s"), path);
    WorkerRun run;
    // On the worker's thread, right after a chunk went out.
    auto reports = std::make_shared<int>(0);
    // Runs on the worker's thread inside the signal, so the change is complete before the worker
    // goes on to its next step. The counter is shared through a pointer because the lambda
    // captures by value.
    QObject::connect(run.worker.get(), &UploadThread::percentSign, [path, change, afterReport, reports](const QString &, bool) {
        // Acts on one report only; a repeated change would make the row's timing unclear.
        if (++*reports != afterReport)
            return;
        if (change == QLatin1String("remove")) {
            QFile::remove(path);
        } else if (change == QLatin1String("shrink")) {
            // 6 MiB still reaches into chunk 1, which spans 5 to 10 MiB, so a read at its start
            // would yield data and the shorter size is what gives the change away.
            QFile(path).resize(6 * MiB);
        } else if (change == QLatin1String("grow")) {
            QFile(path).resize(13 * MiB);
        } else {
            // The size stays the same, so the modification time is the only sign of a change. It
            // moves by 100 seconds because the time is handled in whole seconds and a small step
            // could be lost.
            QFile f(path);
            if (f.open(QIODevice::ReadWrite))
                f.setFileTime(QFileInfo(path).lastModified().addSecs(100), QFileDevice::FileModificationTime);
        }
    });
    run.start({t.get()});
    QVERIFY(run.waitFinished(1));
    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_ERROR));
    QCOMPARE(t->errorDesc.load(), change == QLatin1String("remove")
                 ? QStringLiteral("read srcFile %1 fail").arg(path)
                 : QStringLiteral("源文件%1在上传过程中已改变").arg(path));
    QCOMPARE(sentChunks(server), sent);
    QCOMPARE(server.requests(kResource).size(), 0);
}

// --- stop requests and the run loop ---------------------------------------------------

void TstUploadWorker::pauseDuringAddFile()
{
    // The delay leaves 1.5 s in which to set the status while the request is open.
    QVERIFY(server.addFault({{"path", kAddFile}, {"delayMs", 1500}}));
    auto t = task(QStringLiteral("task-p"), sourceFile(QStringLiteral("clip.mp4"), 6 * MiB));
    WorkerRun run;
    run.start({t.get()});
    // The request is recorded when it arrives, not when it is answered, so at this point the
    // worker is inside the call.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(kAddFile).size(), 1, 10000);
    t->status.storeRelease(UPLOAD_STATUS_PAUSE);
    QVERIFY(run.waitFinished(1));
    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_PAUSE));
    const QJsonArray all = server.requests();
    // addFile being the last request shows that nothing followed the pause.
    QCOMPARE(all.last().toObject().value("path").toString(), QString(kAddFile));
    QCOMPARE(server.requests(kResource).size(), 0);
    // Only the notice for taking the task; the pause produces none from the worker.
    QCOMPARE(run.log.notices, (QList<QPair<QString, int>>{{t->id, 4}}));
}

// Stop requests set while a task still waits in the queue: such tasks leave the queue without
// being started, reported or changed, and the one behind them still runs.
void TstUploadWorker::queuedStopRequestsAreNeverTaken()
{
    // Lets q3 succeed by the lookup alone, as none of the three files exists. The id has to match
    // the resource id that newTask() gives to "q3".
    QVERIFY(server.setState({{"resources", QJsonArray{QJsonObject{{"id", "res-q3"}}}}}));
    auto paused = task(QStringLiteral("q1"), dir->filePath("a.mp4"));
    auto deleted = task(QStringLiteral("q2"), dir->filePath("b.mp4"));
    auto waiting = task(QStringLiteral("q3"), dir->filePath("c.mp4"));
    paused->status = UPLOAD_STATUS_PAUSE;
    deleted->status = UPLOAD_STATUS_DELETE;
    WorkerRun run;
    run.start({paused.get(), deleted.get(), waiting.get()});
    // Waits for one finish, not three, since the two stopped tasks do not report one.
    QVERIFY(run.waitFinished(1));
    QCOMPARE(run.log.finished, QStringList{"q3"});
    QCOMPARE(run.log.notices, (QList<QPair<QString, int>>{{"q3", 4}}));
    QCOMPARE(paused->status.loadAcquire(), int(UPLOAD_STATUS_PAUSE));
    QCOMPARE(deleted->status.loadAcquire(), int(UPLOAD_STATUS_DELETE));
    QCOMPARE(waiting->status.loadAcquire(), int(UPLOAD_STATUS_SUCCESS));
    // The stopped tasks were removed, not left behind or put back.
    QCOMPARE(queueLength(), 0);
    QCOMPARE(server.requests(kResourceGet).size(), 1);
}

void TstUploadWorker::pauseWithChunkInFlight()
{
    // Chunks 0-2 pass at once; chunk 3 is held by the service a while.
    QVERIFY(server.addFault({{"path", kUpload2}, {"headers", QJsonObject{{"X-Fake", "pass"}}}, {"count", 3}}));
    QVERIFY(server.addFault({{"path", kUpload2}, {"delayMs", 1500}}));
    auto t = task(QStringLiteral("task-f"), sourceFile(QStringLiteral("clip.mp4"), 10 * kChunk));
    WorkerRun run;
    run.start({t.get()});
    // Four requests recorded means that chunk 3 has arrived and its answer is still held back.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(kUpload2).size(), 4, 20000);
    t->status.storeRelease(UPLOAD_STATUS_PAUSE);
    QVERIFY(run.waitFinished(1));
    QCOMPARE(sentChunks(server), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_PAUSE));
    // The chunk in flight is allowed to finish and is counted: 4 * 5242880 = 20971520 bytes.
    // Chunks 4 to 9 are not sent.
    QCOMPARE(t->uploadedSize.loadAcquire(), 4 * kChunk);
    QCOMPARE(t->errorDesc.load(), QString());
    QCOMPARE(server.requests(kResource).size(), 0);
    QCOMPARE(run.log.finished, QStringList{t->id});
}

// A child that was sent completely in an earlier attempt must not be sent again with its parent,
// yet must still be part of the registration.
void TstUploadWorker::completeChildIsSkipped()
{
    auto parent = task(QStringLiteral("p"), sourceFile(QStringLiteral("interview.mp4"), 6 * MiB, 1));
    auto done = task(QStringLiteral("c1"), sourceFile(QStringLiteral("interviewA1.wav"), 2 * MiB, 2));
    auto todo = task(QStringLiteral("c2"), sourceFile(QStringLiteral("interviewA2.wav"), 3 * MiB, 3));
    {
        // An earlier attempt sent the first child completely.
        UploadThread earlier;
        // Done by hand because this worker is not started and no run loop sets it. processUpload()
        // is then called directly on the test's thread.
        done->status = UPLOAD_STATUS_RUNNING;
        earlier.beginTask(done.get());
        QVERIFY(earlier.processUpload(done.get()));
        // A child that was sent stays at this status; the registration belongs to the parent.
        QCOMPARE(done->status.loadAcquire(), int(UPLOAD_STATUS_IMPORTING));
        QCOMPARE(done->uploadedSize.loadAcquire(), 2 * MiB);
    }
    // Separates the earlier attempt's addFile call from those of the run under test.
    const int addsBefore = server.requests(kAddFile).size();
    // The null entry checks that a gap in the list is passed over.
    parent->children = {done.get(), nullptr, todo.get()};
    todo->fileSize = 3 * MiB;
    WorkerRun run;
    run.start({parent.get()});
    QVERIFY(run.waitFinished(1));
    QCOMPARE(parent->status.loadAcquire(), int(UPLOAD_STATUS_SUCCESS));
    // The skipped child still gives its report, and the parent's 6 MiB make two chunks: 2 + 2 = 4.
    QCOMPARE(run.log.percentCount(parent->id, true), 2 + 2); // one per child, one per parent chunk
    QStringList registered;
    for (const QJsonValue &v : server.requests(kAddFile))
        registered << QString::fromUtf8(partValue(multipartParts(recordedBody(v.toObject())), "fileId"));
    // Children are sent before the parent's own file, and c1 is missing because it was complete.
    // The registration below lists the parent first all the same.
    QCOMPARE(registered.mid(addsBefore), QStringList({"c2", "p"}));
    QCOMPARE(registrationsOf(server).at(0).toObject().value("fileIds").toArray(), (QJsonArray{"p", "c1", "c2"}));
}

// A pause on the parent that arrives between two children stops the rest: neither the second child
// nor the parent's own file may be sent.
void TstUploadWorker::parentPausedBetweenChildren()
{
    auto parent = task(QStringLiteral("p"), sourceFile(QStringLiteral("interview.mp4"), 1000, 1));
    auto first = task(QStringLiteral("c1"), sourceFile(QStringLiteral("interviewA1.wav"), 1000, 2));
    auto second = task(QStringLiteral("c2"), sourceFile(QStringLiteral("interviewA2.wav"), 1000, 3));
    first->fileSize = 1000;
    second->fileSize = 1000;
    parent->children = {first.get(), second.get()};
    WorkerRun run;
    UPLOAD_TASK *p = parent.get();
    // The report after the first child carries the parent's id. The status is set on the worker's
    // thread, before the second child starts, so the test does not depend on timing.
    QObject::connect(run.worker.get(), &UploadThread::percentSign, [p](const QString &id, bool) {
        if (id == p->id)
            p->status.storeRelease(UPLOAD_STATUS_PAUSE);
    });
    run.start({parent.get()});
    QVERIFY(run.waitFinished(1));
    QCOMPARE(parent->status.loadAcquire(), int(UPLOAD_STATUS_PAUSE));
    QStringList registered;
    for (const QJsonValue &v : server.requests(kAddFile))
        registered << QString::fromUtf8(partValue(multipartParts(recordedBody(v.toObject())), "fileId"));
    QCOMPARE(registered, QStringList{"c1"});
    QCOMPARE(server.requests(kResource).size(), 0);
}

// One unusable child fails the parent, but the remaining children are still sent, so a later
// attempt has less to do.
void TstUploadWorker::missingChildFileFailsParent()
{
    auto parent = task(QStringLiteral("p"), sourceFile(QStringLiteral("interview.mp4"), 1000, 1));
    auto missing = task(QStringLiteral("c1"), dir->filePath(QStringLiteral("interviewA1.wav")));
    auto other = task(QStringLiteral("c2"), sourceFile(QStringLiteral("interviewA2.wav"), 1000, 3));
    missing->fileSize = 1000;
    other->fileSize = 1000;
    parent->children = {missing.get(), other.get()};
    WorkerRun run;
    run.start({parent.get()});
    QVERIFY(run.waitFinished(1));
    QCOMPARE(missing->errorDesc.load(), QStringLiteral("file is not exists"));
    QCOMPARE(parent->status.loadAcquire(), int(UPLOAD_STATUS_ERROR));
    // The parent's text names the child's file, while the child keeps the detailed reason in its
    // own errorDesc.
    QCOMPARE(parent->errorDesc.load(), QString::fromUtf8("文件interviewA1.wav上传失败"));
    // The other child still goes; the parent's own file does not.
    QCOMPARE(other->status.loadAcquire(), int(UPLOAD_STATUS_IMPORTING));
    QStringList registered;
    for (const QJsonValue &v : server.requests(kAddFile))
        registered << QString::fromUtf8(partValue(multipartParts(recordedBody(v.toObject())), "fileId"));
    QCOMPARE(registered, QStringList{"c2"});
    // Without a complete set of files there is no registration.
    QCOMPARE(server.requests(kResource).size(), 0);
}

// A worker with nothing to do ends by itself, here after about 61 * 5 ms, or a third of a second.
void TstUploadWorker::idlePollsEndWorker()
{
    UploadThread::setIdlePollIntervalForTests(5);
    WorkerRun run;
    run.worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(run.log.ended, 20000);
    // The count passes 60 before the worker gives up, so the limit is crossed at 61.
    QCOMPARE(run.worker->emptyPolls(), 61);
    QVERIFY(run.log.finished.isEmpty());
}

// Polls on both sides of a task must not add up: 40 before and 30 after would be past the limit of
// 61.
void TstUploadWorker::taskResetsIdlePolls()
{
    // The task finishes with a lookup, so it takes little time and needs no source file.
    QVERIFY(server.setState({{"resources", QJsonArray{QJsonObject{{"id", "res-r"}}}}}));
    auto t = task(QStringLiteral("r"), dir->filePath(QStringLiteral("r.mp4")));
    UploadThread::setIdlePollIntervalForTests(20);
    WorkerRun run;
    run.worker->start();
    // Far enough to matter, yet 21 polls short of the end, which at 20 ms leaves about 0.4 s to
    // queue the task.
    QTRY_VERIFY_WITH_TIMEOUT(run.worker->emptyPolls() >= 40, 20000);
    QVERIFY(!run.log.ended);
    enqueue({t.get()});
    QVERIFY(run.waitFinished(1));
    // Without the reset the worker would have ended by now.
    QTRY_VERIFY_WITH_TIMEOUT(run.worker->emptyPolls() >= 30, 20000);
    QVERIFY(run.worker->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(run.log.ended, 20000);
    QCOMPARE(run.worker->emptyPolls(), 61);
}

void TstUploadWorker::stopEndsWorkerPromptly_data()
{
    QTest::addColumn<bool>("inRequest");
    QTest::newRow("idle sleep") << false;
    QTest::newRow("stalled chunk request") << true;
}

// stop() must interrupt a worker both while it sleeps between polls and while it waits for an
// answer.
void TstUploadWorker::stopEndsWorkerPromptly()
{
    QFETCH(bool, inRequest);
    // Production intervals: a 10 s sleep and a 180 s request time-out.
    UploadThread::setIdlePollIntervalForTests(0);
    auto t = task(QStringLiteral("task-x"), sourceFile(QStringLiteral("clip.mp4"), 6 * MiB));
    WorkerRun run;
    if (inRequest) {
        // The service takes the chunk request and does not answer it.
        QVERIFY(server.addFault({{"path", kUpload2}, {"hang", true}}));
        run.start({t.get()});
        // Makes sure that the worker is inside the request before stop() is called.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(kUpload2).size(), 1, 10000);
    } else {
        run.worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(run.worker->isRunning(), 5000);
    }
    QElapsedTimer clock;
    clock.start();
    run.worker->stop();
    // Five seconds is well below both the 10 s sleep and the 180 s time-out, so the wait can
    // succeed only if stop() breaks into them.
    QVERIFY(run.worker->wait(5000));
    qInfo() << "worker ended" << clock.elapsed() << "ms after stop()";
    // Polls with the event loop running, which wait() above does not do.
    QTRY_VERIFY_WITH_TIMEOUT(run.log.ended, 5000);
    if (inRequest) {
        // The task keeps its status; nothing is failed or registered.
        QCOMPARE(t->status.loadAcquire(), int(UPLOAD_STATUS_RUNNING));
        QCOMPARE(t->errorDesc.load(), QString());
        QCOMPARE(server.requests(kResource).size(), 0);
    }
}

// Collects the program's log output during one successful and one failing upload and searches it
// for the token.
void TstUploadWorker::noTokenInLog()
{
    // Static because a message handler is a plain function pointer, so the lambda cannot capture.
    // The mutex is needed as the worker's thread logs too.
    static QMutex mutex;
    static QStringList messages;
    messages.clear();
    const QString secret = QStringLiteral("tok-Z9-secret-upload");
    // The service has to accept the same token as the session uses, or both tasks would fail at
    // the first request.
    QVERIFY(server.setState({{"uploadToken", secret}}));
    setSession(1, secret);
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        QMutexLocker locker(&mutex);
        messages << m;
    });
    auto ok = task(QStringLiteral("task-l1"), sourceFile(QStringLiteral("a.mp4"), 6 * MiB, 1));
    auto failing = task(QStringLiteral("task-l2"), sourceFile(QStringLiteral("b.mp4"), 1000, 2));
    // Used up by the first chunk request. The failing task is queued first, so the fault falls on
    // it and the second task goes through.
    QVERIFY(server.addFault({{"path", kUpload2}, {"method", "POST"}, {"status", 500}, {"body", "{}"}, {"count", 1}}));
    {
        WorkerRun run;
        run.start({failing.get(), ok.get()});
        // Kept in a variable so that the old handler is put back before QVERIFY can return from
        // the function.
        const bool done = run.waitFinished(2);
        qInstallMessageHandler(previous);
        QVERIFY(done);
    }
    QCOMPARE(failing->status.loadAcquire(), int(UPLOAD_STATUS_ERROR));
    QCOMPARE(ok->status.loadAcquire(), int(UPLOAD_STATUS_SUCCESS));
    QMutexLocker locker(&mutex);
    // An empty list would let the loop below pass without checking anything.
    QVERIFY(messages.size() > 5);
    for (const QString &m : qAsConst(messages))
        QVERIFY2(!m.contains(secret), qPrintable(m));
}

// --- small pieces -----------------------------------------------------------------------

void TstUploadWorker::speed_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << 512.0 << "512 B/s";
    QTest::newRow("kilobytes") << 1536.0 << "1.5 KB/s";
    QTest::newRow("megabytes") << 10485760.0 << "10.0 MB/s";
    // 1023.4 is below 1024 and rounds down, so it stays in bytes.
    QTest::newRow("just below a kilobyte") << 1023.4 << "1023 B/s";
}

void TstUploadWorker::speed()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(UploadThread::formatSpeed(value), text);
}

// Samples are given as bytes and milliseconds, and the result is bytes per second. A worker
// without samples reports 0.
void TstUploadWorker::averageSpeed()
{
    UploadThread worker;
    QCOMPARE(worker.averageSpeed(), 0.0);
    // 1000 bytes in 1000 ms is 1000 bytes per second. The next sample, 2000 bytes in 2000 ms, has
    // the same rate, which is what triggers the raised value.
    worker.addSpeedSample(1000, 1000);
    QCOMPARE(worker.averageSpeed(), 1000.0);
    // The same average again would look frozen: it is shown 100 higher.
    worker.addSpeedSample(2000, 2000);
    QCOMPARE(worker.averageSpeed(), 1100.0);
    // A sample too quick for the clock counts as one millisecond.
    UploadThread quick;
    // Zero milliseconds would otherwise divide by zero; counted as one, 5000 bytes give 5000 *
    // 1000 = 5000000 per second.
    quick.addSpeedSample(5000, 0);
    QCOMPARE(quick.averageSpeed(), 5000000.0);
    // Only the five newest samples count.
    UploadThread window;
    // A very fast sample, a billion bytes per second, that would dominate the average. Five
    // samples of 300 bytes in 100 ms push it out and leave exactly 3000.
    window.addSpeedSample(1000000, 1);
    for (int i = 0; i < 5; ++i)
        window.addSpeedSample(300, 100);
    QCOMPARE(window.averageSpeed(), 3000.0);
}

// targetName joins the service's sourceName and the extension; channel is the number after the
// last "a" or "A" that stands directly before a period, or "0" if there is none.
void TstUploadWorker::fileNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<QString>("channel");
    QTest::newRow("clip.mov") << "clip.mov" << "A1B2" << "A1B2.mov" << "0";
    // The period is appended even when there is no extension after it.
    QTest::newRow("no period") << "clip" << "A1B2" << "A1B2." << "0";
    // A period at the very start does not begin an extension, so this name is treated like one
    // without a period.
    QTest::newRow("leading period only") << ".profile" << "A1B2" << "A1B2." << "0";
    QTest::newRow("interviewA2.wav") << "interviewA2.wav" << "S" << "S.wav" << "2";
    QTest::newRow("Report.docx") << "Report.docx" << "S" << "S.docx" << "0";
    QTest::newRow("mixA1.wav.bak") << "mixA1.wav.bak" << "S" << "S.bak" << "1";
    // Both "a1." and "A3." fit; the later one gives the channel.
    QTest::newRow("last occurrence wins") << "a1.wavA3.mp3" << "S" << "S.mp3" << "3";
    QTest::newRow("lower-case a") << "take_a5.aac" << "S" << "S.aac" << "5";
}

// Both functions are called without a worker, and createTargetFileName() gets a task with nothing
// but its two names filled in.
void TstUploadWorker::fileNames()
{
    QFETCH(QString, fileName);
    QFETCH(QString, sourceName);
    QFETCH(QString, targetName);
    QFETCH(QString, channel);
    UPLOAD_TASK t;
    t.fileName = fileName;
    t.sourceName = sourceName;
    QCOMPARE(UploadThread::createTargetFileName(&t), targetName);
    QCOMPARE(UploadThread::audioChannelIndex(fileName), channel);
}

// Runs the tests under a QCoreApplication: the worker's signals and the network calls need an
// event loop, but no window system.
QTEST_GUILESS_MAIN(TstUploadWorker)
#include "tst_uploadworker.moc"
