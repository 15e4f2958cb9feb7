// ResModel's server requests in process, against the fake resource server
// over real HTTP on 127.0.0.1, with a recording window (RecordingWindow.qml):
// how each request goes out, how each reply is read, faults, hostile ids,
// nested waits, the time bound and a window closed during a wait.
#include "fakeserverprocess.h"
#include "localprobes.h"
#include "messagelog.h"
#include "playersettings.h"
#include "resmodel.h"
#include "timecode.h"
#include "loadrecord.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScopedPointer>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>

namespace {

// A reference, not a copy: clearing it empties the very list that loggedMessages() hands out.
// init() and versionWords() rely on that to drop earlier messages before they look for new ones.
QStringList &g_log = loggedMessages();

// The speech label expected with setVoiceInfo when the first speech element has no language, an
// empty one, a number, or a code in the wrong letter case. It also goes with the emptying call, so
// finding it there says nothing about a reply.
const QString kPlain = QStringLiteral("普通话");

// QJsonObject keeps its members sorted by key, so the order in which a test writes them does not
// reach the text: tenantId, userId, operation, resourceIds comes out as operation, resourceIds,
// tenantId, userId. requestShapes() can therefore compare whole bodies as bytes.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The same text as compact(), as a QString for reply bodies and failure messages. An empty object
// gives "{}", which is a reply with content; a row that wants an empty body passes QString()
// instead.
QString json(const QJsonObject &object)
{
    return QString::fromUtf8(compact(object));
}

// Five booleans by position, in the order download, basic, admin, operater, plus. The object is
// compared as a whole with getPrivilege(), so a member too many or too few fails as surely as a
// wrong value.
QJsonObject flags(bool download, bool basic, bool admin, bool operater, bool plus)
{
    return QJsonObject{ { "downloadPower", download }, { "resourcesBasicOperation", basic },
                        { "resourceAdmin", admin }, { "resourcesOperater", operater },
                        { "resourcesOperaternorPlus", plus } };
}

// Builds one item for each id, in the given order, with the text untouched: blanks and letter case
// reach the model as the row wrote them.
QJsonObject privilegeReply(const QStringList &ids)
{
    QJsonArray items;
    for (const QString &id : ids)
        items.append(QJsonObject{ { "privilegeid", id } });
    return QJsonObject{ { "itemList", items } };
}

// What the window is expected to get for one speech element, not what the server sends. The
// content stands twice, as content and rawcontent, and the three match members start at 0. The
// range is passed as finished text, so a row spells out the time codes it expects.
QJsonObject speechItem(const QString &id, double in, double out, const QString &range, const QString &content)
{
    return QJsonObject{ { "id", id },           { "inPoint", in },          { "outPoint", out },
                        { "timeCodeRange", range }, { "content", content }, { "rawcontent", content },
                        { "matchCount", 0 },    { "startMatchIndex", 0 },   { "endMatchIndex", 0 } };
}

// An array of one value: braces around a single array would copy it instead.
QJsonArray one(const QJsonValue &value)
{
    // one(QJsonArray()) yields [[]], the argument list of a call that passes one empty list. That
    // differs from [], a call without arguments.
    QJsonArray array;
    array.append(value);
    return array;
}

// The calls that empty the speech and face lists before a metadata request.
QList<QJsonObject> emptyingCalls()
{
    // Speech first, then faces; the on-screen text has no emptying call. metadata() puts these two
    // before the three calls that carry the reply, so one metadata request is expected to make
    // five calls.
    return { windowCall("setVoiceInfo", { QJsonArray(), kPlain }), windowCall("setFaceInfo", one(QJsonArray())) };
}

// Escapes the separators of the parameter text as well, so a value cannot split it: "a&b=c"
// becomes "a%26b%3Dc". The result is plain ASCII, which is why fromLatin1() loses nothing, even
// for Chinese text.
QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

// One server process and one QML engine last for the whole run, while init() gives each test and
// each data row a reset server, fresh settings, a new window and a new model. A test then queues
// replies or faults, calls the model, and compares the server's record of requests with the
// window's record of calls. The model's request methods return after their wait has ended, so
// results can be compared right after the call.
class TestPlayerRequests : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestShapes_data();
    void requestShapes();
    void privileges_data();
    void privileges();
    void editRight_data();
    void editRight();
    void versionWords();
    void resourceDetail_data();
    void resourceDetail();
    void detailWithoutResourceKeepsPrevious();
    void metadata_data();
    void metadata();
    void languageLabel_data();
    void languageLabel();
    void folders_data();
    void folders();
    void faultsEndInDefaults_data();
    void faultsEndInDefaults();
    void errorStatusWithJsonIsRead();
    void hostileIds_data();
    void hostileIds();
    void nestedWaits_data();
    void nestedWaits();
    void secondStartDuringWait();
    void timeBound();
    void windowClosedDuringWait();
    void baseEndingInSlash();

private:
    void makeWindow(const QUrl &document);
    void makeModel(int requestTimeoutMs = 10000);
    QList<QJsonObject> calls() const;
    void clearCalls();
    bool answer(const QString &path, const QString &body, int count = 1);
    // Runs action once the server has received a request for path, from
    // inside whatever wait is in progress then; false when it never came.
    bool whenServerSees(const QString &path, const std::function<void()> &action,
                        const std::function<void()> &work);

    // Members are destroyed in reverse order of declaration: the model before the window it was
    // given, the server last of the three. The engine is a child of this object and goes later
    // still, in the QObject destructor, so the window never outlives the engine that made it.
    QScopedPointer<FakeServerProcess> server;
    QQmlEngine *engine = nullptr;
    QScopedPointer<QQuickWindow> window;
    QScopedPointer<ResModel> model;
};

// A failed check here makes Qt Test skip all the test functions, so they may take a started server
// for granted.
void TestPlayerRequests::initTestCase()
{
    installMessageRecorder();
    // Owned by this object through its parent; there is no delete for it elsewhere. It is reused
    // for each window, including the player's own in versionWords().
    engine = new QQmlEngine(this);
    server.reset(new FakeServerProcess(QStringLiteral(VISTREL_FIXTURE_DIR "/resources.json")));
    QVERIFY2(server->start(), qPrintable(server->errorString()));
}

// Qt Test runs this before each data row too, not just once per function. The order matters:
// server, then settings, then environment, then window and model, and the log is emptied last.
void TestPlayerRequests::init()
{
    // Tests count requests from zero, and some leave a fault without a count behind, such as the
    // hang in windowClosedDuringWait(). Without the reset such a leftover would answer the next
    // test.
    QVERIFY(server->reset());
    // The settings are globals that messageReceived() changes: hostileIds(), for one, leaves its
    // id in resourceId. They must be reset before the assignments below, or the reset would wipe
    // the values the tests expect, t1, u1 and r-video.
    launcher::resetSettings();
    launcher::hostAddres = server->baseUrl();
    launcher::tenantId = QStringLiteral("t1");
    launcher::userId = QStringLiteral("u1");
    launcher::resourceId = QStringLiteral("r-video");
    launcher::isProductLib = 1;
    // The model's datagram ports, away from a real player's.
    qputenv("VISTREL_TEST_PLAYER_UDP_PORT", QByteArray::number(TestSupport::freeUdpPort()));
    // Both ports are in the environment before makeModel() constructs the model; set afterwards,
    // they could come too late for it.
    qputenv("VISTREL_TEST_LAUNCHER_UDP_PORT", QByteArray::number(TestSupport::freeUdpPort()));
    // The window comes before the model: makeWindow() drops the current model, and makeModel()
    // hands the new one the window that exists at that moment.
    makeWindow(QUrl::fromLocalFile(QStringLiteral(VISTREL_TEST_DIR "/RecordingWindow.qml")));
    makeModel();
    // Cleared last, so that messages from loading the document and constructing the model are not
    // taken for messages of the test.
    g_log.clear();
}

// The model goes first because it was constructed with a pointer to the window. Relying on the
// next init() would do the same work later, but would leave both alive after the last test.
void TestPlayerRequests::cleanup()
{
    model.reset();
    window.reset();
}

// Replaces the window and leaves no model behind, so a caller must follow it with makeModel()
// before it uses the model again.
void TestPlayerRequests::makeWindow(const QUrl &document)
{
    // The old model was constructed with the window that is about to be deleted, so it has to go
    // before window.reset() below.
    model.reset();
    QQmlComponent component(engine, document);
    // A local file is loaded synchronously, so the component is either ready or failed by now and
    // there is no loading state to wait for. A syntax error in the document shows up here, with
    // its text.
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // The caller owns what create() returns, and the scoped pointer takes it over. A document
    // whose root is not a window makes the cast yield null, which the next check reports.
    window.reset(qobject_cast<QQuickWindow *>(component.create()));
    QVERIFY(window);
    // On a document that declares no such property this only adds a dynamic one to the object, so
    // the same helper can load a document other than the recording window.
    window->setProperty("echo", false);
}

// The time bound travels through the environment, so it is set before the construction. It stays
// there until the next makeModel(); the call in init() with the default 10000 is what keeps the
// 300 ms of one test out of the next.
void TestPlayerRequests::makeModel(int requestTimeoutMs)
{
    // Done separately because model.reset(new ResModel(...)) constructs the new model before it
    // deletes the old one. Two models would then exist side by side with the same datagram ports.
    model.reset();
    qputenv("VISTREL_TEST_REQUEST_TIMEOUT_MS", QByteArray::number(requestTimeoutMs));
    model.reset(new ResModel(window.data()));
}

// The recording window keeps its calls as text in one property; they are parsed afresh on each
// read, in the order they were made. A list taken earlier does not grow with later calls.
QList<QJsonObject> TestPlayerRequests::calls() const
{
    return windowCalls(window->property("calls").toString().toUtf8());
}

// Empties the window's record alone. The server's record of requests goes on growing, which is why
// tests that clear the calls take the last request rather than the first.
void TestPlayerRequests::clearCalls()
{
    window->setProperty("calls", QString());
}

// Queues a reply for the exact path, used up after count requests; after that the fixture answers
// again. Several replies for one path are served in the order they were added, so privileges() can
// queue two and call twice. An empty body is a valid reply, not a request for the fixture.
bool TestPlayerRequests::answer(const QString &path, const QString &body, int count)
{
    return server->addFault({ { "path", path }, { "body", body }, { "count", count } });
}

// work() must block in a wait that runs the event loop, since the polling timer fires only there.
// action() then runs on top of work() on the same stack, so it has finished by the time work()
// returns, and capturing locals by reference is sound.
bool TestPlayerRequests::whenServerSees(const QString &path, const std::function<void()> &action,
                                        const std::function<void()> &work)
{
    bool fired = false;
    bool busy = false;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        // The record is read with a wait of its own, inside which this timer
        // may fire again.
        if (fired || busy)
            return;
        // Raised around the query because requests() itself runs the event loop: without it a
        // timeout inside that wait would start a second query within the first.
        busy = true;
        const bool seen = !server->requests(path).isEmpty();
        busy = false;
        if (seen) {
            // Marked as fired and stopped before action() runs, not after. The action usually
            // makes a request with a wait of its own, and the timer would otherwise fire in there
            // and run the action again.
            fired = true;
            poll.stop();
            action();
        }
    });
    poll.start();
    work();
    poll.stop();
    return fired;
}

// --- how each request goes out ---------------------------------------------------

void TestPlayerRequests::requestShapes_data()
{
    // Path and query are compared as they went over the wire, so the order of parameters, the
    // empty ones and the escapes all count. The ids in the rows, t1, u1 and r-video, are the ones
    // init() sets.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("rawQuery");
    QTest::addColumn<QString>("contentType"); // empty: none sent
    QTest::addColumn<QByteArray>("body");     // empty: none sent

    // This local string hides the json() helper for the rest of the function. The bodies below use
    // compact(), which also gives the QByteArray their column holds.
    const QString json = QStringLiteral("application/json; charset=utf-8");
    QTest::newRow("privileges") << "privileges" << "GET" << kPrivileges
                                << "domainType=3&notNeedGroupPrivilege=true&tenantId=t1&userIds=u1" << QString()
                                << QByteArray();
    QTest::newRow("edit right") << "editRight" << "POST" << kEditRight << QString() << json
                                << compact({ { "tenantId", "t1" }, { "userId", "u1" }, { "operation", "edit" },
                                             { "resourceIds", QJsonArray{ "r-video" } } });
    QTest::newRow("version words") << "versionWords" << "GET" << kWords
                                   << "id=%E7%89%88%E6%9C%AC%E8%AF%B4%E6%98%8E" << QString() << QByteArray();
    QTest::newRow("detail") << "detail" << "POST" << kDetail << QString() << json
                            << compact({ { "idList", QJsonArray{ "r-video" } }, { "tenantId", "t1" },
                                         { "userId", "u1" }, { "toDetail", true }, { "loadMetadata", true },
                                         { "loadFiles", true }, { "loadFileStreamMediaInfo", true },
                                         { "loadAllBasicInfo", true } });
    // A GET that carries a Content-Type although it has no body, unlike the other GET rows, which
    // send none.
    QTest::newRow("user folders") << "userFolders" << "GET" << kFolders
                                  << "type=1&recursively=true&tenantId=t1&userId=u1" << json << QByteArray();
    // The run calls this with domain type 1, hence recursively is false here; folders_data()
    // covers the other domain types.
    QTest::newRow("folder children") << "tree" << "POST" << kTree << QString() << json
                                     << compact({ { "metadataFilter", QJsonArray{ QJsonObject{ { "选题状态", "进行中" } } } },
                                                  { "operation", "new" }, { "parentId", "p1" },
                                                  { "recursively", false }, { "tenantId", "t1" }, { "userId", "u1" } });
    // The resource id and the user id are segments of the path, not parameters. The commas in
    // loadType stay unescaped, and the unused limits are sent with empty values rather than left
    // out.
    QTest::newRow("metadata") << "metadata" << "GET" << kMetadataPrefix + "r-video/u1"
                              << "loadType=faceInfo,voiceInfo,ocrInfo&inPoint=&outPoint=&startFrame=&endFrame=&pageIndex=1&pageSize=0"
                              << QString() << QByteArray();
}

void TestPlayerRequests::requestShapes()
{
    QFETCH(QString, operation);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, rawQuery);
    QFETCH(QString, contentType);
    QFETCH(QByteArray, body);

    // Each operation named in a row needs an entry here: value() returns an empty std::function
    // for an unknown name, and calling that throws.
    const QHash<QString, std::function<void()>> run{
        { "privileges", [this] { model->getUserPrivilegeList(); } },
        { "editRight", [this] { model->userCanOpearte(); } },
        { "versionWords", [this] { model->loadLimitedWord(); } },
        { "detail", [this] { model->loadResourceDetail(); } },
        { "userFolders", [this] { model->loadUserFolderList(); } },
        { "tree", [this] { model->loadResTreeByParentId(1, QStringLiteral("p1")); } },
        // The form without argument; no detail yet, so no "&type=".
        { "metadata", [this] { model->loadIntelCatalogdata(); } },
    };
    run.value(operation)();

    // The record is read without a path filter, so a size of one shows two things: the operation
    // sent a single request, and constructing the model in init() sent none, as the server was
    // reset before that.
    const QJsonArray record = server->requests();
    QCOMPARE(record.size(), 1);
    const QJsonObject request = record.first().toObject();
    QCOMPARE(request.value("method").toString(), method);
    QCOMPARE(request.value("rawPath").toString(), path);
    QCOMPARE(request.value("rawQuery").toString(), rawQuery);
    // A request without the header gives a null string here, which compares equal to the empty
    // text of the rows that expect none.
    QCOMPARE(request.value("headers").toObject().value("Content-Type").toString(), contentType);
    QCOMPARE(request.value("body").toString().toUtf8(), body);

    // The one header of the convention, spelled as given; nothing that
    // names the user or carries a token.
    const QStringList allowed{ "Host", "ZUBINGORE", "Content-Type", "Content-Length", "Connection",
                               "Accept-Encoding", "Accept-Language", "User-Agent" };
    // The list of name and value pairs is searched instead of the headers object, with
    // case-sensitive comparison, so a header in another spelling fails the allowed list. The flag
    // stays true once the pair has been found.
    bool zub = false;
    for (const QJsonValue &pair : request.value("headerList").toArray()) {
        const QString name = pair.toArray().at(0).toString();
        QVERIFY2(allowed.contains(name), qPrintable(name));
        zub = zub || (name == "ZUBINGORE" && pair.toArray().at(1).toString() == "ZUB");
    }
    QVERIFY(zub);
}

// --- how each reply is read -----------------------------------------------------------

void TestPlayerRequests::privileges_data()
{
    QTest::addColumn<QStringList>("replies"); // one per call, in order; none: the fixture
    QTest::addColumn<QJsonObject>("expected");

    // The ids in an order unlike that of flags(); the row that uses them expects all five flags
    // set, so the order does not matter there.
    const QStringList all{ "PID_DOWNLOAD", "PID_RESOURCE_OPERATER", "PID_RESOURCE_ADMIN", "PID_RESOURCE_OPERATERNOR",
                           "PID_RESOURCE_OPERATERNORPLUS" };
    QTest::newRow("fixture, by tenant and user") << QStringList() << flags(true, false, true, false, false);
    QTest::newRow("all five") << QStringList{ json(privilegeReply(all)) } << flags(true, true, true, true, true);
    // The names cross over: OPERATER sets resourcesBasicOperation, while OPERATERNOR sets
    // resourcesOperater. This row and the next send one id each, so a swap of the two shows up.
    QTest::newRow("OPERATER sets the basic operation")
        << QStringList{ json(privilegeReply({ "PID_RESOURCE_OPERATER" })) } << flags(false, true, false, false, false);
    QTest::newRow("OPERATERNOR sets the operater")
        << QStringList{ json(privilegeReply({ "PID_RESOURCE_OPERATERNOR" })) } << flags(false, false, false, true, false);
    // Blanks at the ends are dropped, so the first id counts. The second differs in letter case
    // and the third has a blank inside; neither sets a flag, which leaves download alone.
    QTest::newRow("blanks trimmed, letter case kept")
        << QStringList{ json(privilegeReply({ " \tPID_DOWNLOAD  ", "pid_resource_admin", "PID_RESOURCE ADMIN" })) }
        << flags(true, false, false, false, false);
    // A number, a bare string, a numeric id and an object with the wrong member come before one
    // good item. The good one must still be read, so an odd element is skipped and does not end
    // the list.
    QTest::newRow("odd elements change nothing")
        << QStringList{ QStringLiteral(R"({"itemList":[1,"PID_DOWNLOAD",{"privilegeid":5},{"id":"PID_DOWNLOAD"},)"
                                       R"({"privilegeid":"PID_RESOURCE_OPERATERNORPLUS"}]})") }
        << flags(false, false, false, false, true);
    // Each reply replaces the flags as a whole: admin is set by the first list and gone after the
    // second, which does not name it.
    QTest::newRow("a second list clears a flag")
        << QStringList{ json(privilegeReply({ "PID_RESOURCE_ADMIN", "PID_DOWNLOAD" })),
                        json(privilegeReply({ "PID_DOWNLOAD" })) }
        << flags(true, false, false, false, false);
    QTest::newRow("an empty reply after a full one")
        << QStringList{ json(privilegeReply(all)), QString() } << flags(false, false, false, false, false);
}

void TestPlayerRequests::privileges()
{
    QFETCH(QStringList, replies);
    QFETCH(QJsonObject, expected);
    for (const QString &reply : replies)
        QVERIFY(answer(kPrivileges, reply));
    // With no replies queued the model is still called once and the fixture answers; otherwise
    // there is one call for each queued reply. The flags compared are those after the last call.
    for (int i = 0; i < qMax(1, int(replies.size())); ++i)
        model->getUserPrivilegeList();
    QCOMPARE(model->getPrivilege(), expected);
    QCOMPARE(server->requests(kPrivileges).size(), qMax(1, int(replies.size())));
}

void TestPlayerRequests::editRight_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("reply"); // null: the fixture
    QTest::addColumn<QJsonArray>("handed"); // arguments of the one call, or empty: no call

    // The fixture rows differ in the resource alone: the same user may edit r-video but not
    // r-audio, so the resource id must reach the server for both to pass.
    QTest::newRow("fixture: may edit") << "r-video" << QString() << QJsonArray{ true };
    QTest::newRow("fixture: may not edit") << "r-audio" << QString() << QJsonArray{ false };
    QTest::newRow("the first result decides")
        << "r" << R"({"results":[{"canOperate":false},{"canOperate":true}]})" << QJsonArray{ false };
    // Only a JSON true grants the right. A number, a text or a missing member ends in a call with
    // false, not in no call.
    QTest::newRow("the number 1 is no true") << "r" << R"({"results":[{"canOperate":1}]})" << QJsonArray{ false };
    QTest::newRow("the text true is no true") << "r" << R"({"results":[{"canOperate":"true"}]})" << QJsonArray{ false };
    QTest::newRow("member missing") << "r" << R"({"results":[{}]})" << QJsonArray{ false };
    // Without a first result there is nothing to decide, so the window is not called at all and
    // keeps what it had. That is a different outcome from false.
    QTest::newRow("empty results: no call") << "r" << R"({"results":[]})" << QJsonArray();
    QTest::newRow("no results: no call") << "r" << R"({"success":true})" << QJsonArray();
}

void TestPlayerRequests::editRight()
{
    QFETCH(QString, resource);
    QFETCH(QString, reply);
    QFETCH(QJsonArray, handed);
    launcher::resourceId = resource;
    // Asks for null rather than empty: a null text leaves the fixture in charge, whereas an empty
    // text that is not null would be queued as an empty reply.
    if (!reply.isNull())
        QVERIFY(answer(kEditRight, reply));
    model->userCanOpearte();
    // The expected call is built in full and then read through argsOf() like the recorded ones, so
    // both sides take the same path. An empty handed leaves the list empty, which demands that no
    // call was made.
    QList<QJsonObject> expected;
    if (!handed.isEmpty())
        expected << windowCall("setUserCanEdit", handed);
    QCOMPARE(argsOf(calls(), "setUserCanEdit"), argsOf(expected, "setUserCanEdit"));
    QVERIFY(logged("userCanOpearte reply:"));
}

void TestPlayerRequests::versionWords()
{
    const QString reply = R"({"wordItemList":[{"id":"v1"},{"name":"no id"},{"id":7},{"id":"版本二"}]})";
    // One entry per element: a missing id and a numeric id become empty texts instead of being
    // skipped. Four elements give four entries, and the positions still match the reply.
    const QJsonArray words{ "v1", "", "", "版本二" };
    QVERIFY(answer(kWords, reply));
    model->loadLimitedWord();
    QCOMPARE(model->getVersionInoList(), words);
    QCOMPARE(argsOf(calls(), "setVersionInoList"), QList<QJsonArray>{ one(words) });

    // The player's own window has no such function: the call is skipped
    // without a word from the framework.
    makeWindow(QUrl::fromLocalFile(QStringLiteral(VISTREL_PLAYER_QML_DIR "/VideoPlayer.qml")));
    // makeWindow() has dropped the model, so a new one is needed for the player's window; its list
    // starts afresh, and the comparison below cannot pass on the words read before.
    makeModel();
    // Leaves out what loading the document logged, so the check at the end sees the messages of
    // the second call alone.
    g_log.clear();
    QVERIFY(answer(kWords, reply));
    model->loadLimitedWord();
    QCOMPARE(model->getVersionInoList(), words);
    QVERIFY2(!logged("setVersionInoList"), qPrintable(g_log.join('\n')));
}

// The rows describe the object handed to setResoureInfo() along with what the model keeps for
// later: rate, scale, and whether the resource counts as a video.
void TestPlayerRequests::resourceDetail_data()
{
    QTest::addColumn<QJsonArray>("resources");
    QTest::addColumn<qint64>("inpoint");
    QTest::addColumn<qint64>("outpoint");
    QTest::addColumn<QJsonObject>("expected"); // members the handed object has
    QTest::addColumn<QStringList>("absent");   // members it lacks
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("filesWarning");

    const QJsonObject base{ { "id", "A" }, { "type", 0 }, { "standardRate", 25 }, { "standardScale", 1 } };
    // insert() overwrites a member that is already there, so a row can replace the type, rate or
    // scale of base as well as add to it.
    const auto with = [&base](const QJsonObject &more) {
        QJsonObject r = base;
        for (auto it = more.begin(); it != more.end(); ++it)
            r.insert(it.key(), it.value());
        return r;
    };
    const QJsonArray mainFile{ QJsonObject{ { "isMain", 1 }, { "width", 1920 }, { "height", 1080 } } };

    // The fraction is dropped before the conversion: 250.7 becomes 250 frames, and 250 / 25 is 10
    // seconds, 00:00:10:00. Rounding would give 251 frames and 00:00:10:01. Both launcher points
    // are 0, so no point is added and markPoint is false.
    QTest::newRow("first of two resources, duration 250.7")
        << QJsonArray{ with({ { "duration", 250.7 }, { "files", mainFile } }), QJsonObject{ { "id", "B" }, { "type", 1 } } }
        << qint64(0) << qint64(0)
        << QJsonObject{ { "id", "A" }, { "timeCode", "00:00:10:00" }, { "markPoint", false }, { "width", 1920 }, { "height", 1080 } }
        << QStringList{ "inpoint", "outpoint" } << 25 << 1 << true << false;
    // A launcher point other than 0 replaces the resource's own and is handed over as text, "500";
    // a point of 0 leaves the server's number, 7. One of the two is enough to set markPoint.
    QTest::newRow("out point only")
        << QJsonArray{ with({ { "inpoint", 7 }, { "outpoint", 9 }, { "files", mainFile } }) } << qint64(0) << qint64(500)
        << QJsonObject{ { "inpoint", 7 }, { "outpoint", "500" }, { "markPoint", true } } << QStringList() << 25 << 1
        << true << false;
    QTest::newRow("in point only")
        << QJsonArray{ with({ { "inpoint", 7 }, { "outpoint", 9 }, { "files", mainFile } }) } << qint64(250) << qint64(0)
        << QJsonObject{ { "inpoint", "250" }, { "outpoint", 9 }, { "markPoint", true } } << QStringList() << 25 << 1
        << true << false;
    // The files are tried in order, and the first that has isMain 1 or fileType 2 supplies the
    // size. Here the first file is neither, the second is a stream, and the main file after it is
    // no longer looked at.
    QTest::newRow("an earlier stream wins over a later main file")
        << QJsonArray{ with({ { "files", QJsonArray{ QJsonObject{ { "fileType", 1 } },
                                                     QJsonObject{ { "fileType", 2 }, { "width", 640 }, { "height", 360 } },
                                                     QJsonObject{ { "isMain", 1 }, { "width", 1920 }, { "height", 1080 } } } } }) }
        << qint64(0) << qint64(0) << QJsonObject{ { "width", 640 }, { "height", 360 } } << QStringList() << 25 << 1
        << true << false;
    // A boolean true does not count as isMain 1, and fileType 1 does not qualify either, so the 1
    // x 1 file is passed over for the second one. The next row shows that such a file can still be
    // chosen by fileType 2.
    QTest::newRow("isMain true is no number")
        << QJsonArray{ with({ { "files", QJsonArray{ QJsonObject{ { "isMain", true }, { "fileType", 1 }, { "width", 1 }, { "height", 1 } },
                                                     QJsonObject{ { "isMain", 1 }, { "width", 1280 }, { "height", 720 } } } } }) }
        << qint64(0) << qint64(0) << QJsonObject{ { "width", 1280 }, { "height", 720 } } << QStringList() << 25 << 1
        << true << false;
    QTest::newRow("isMain true, chosen by its file type")
        << QJsonArray{ with({ { "files", QJsonArray{ QJsonObject{ { "isMain", true }, { "fileType", 2 }, { "width", 320 }, { "height", 180 } } } } }) }
        << qint64(0) << qint64(0) << QJsonObject{ { "width", 320 }, { "height", 180 } } << QStringList() << 25 << 1
        << true << false;
    // Once a file is chosen, its size replaces the resource's as a whole: the file has no height,
    // so the resource's 999 disappears instead of being mixed with the file's width.
    QTest::newRow("chosen file without height")
        << QJsonArray{ with({ { "width", 1 }, { "height", 999 }, { "files", QJsonArray{ QJsonObject{ { "isMain", 1 }, { "width", 640 } } } } }) }
        << qint64(0) << qint64(0) << QJsonObject{ { "width", 640 } } << QStringList{ "height" } << 25 << 1 << true
        << false;
    // With no file chosen the resource's own 7 and 8 stay. There is no warning, as the list of
    // files is not empty; the next two rows, with an empty and a missing list, expect one.
    QTest::newRow("no file qualifies")
        << QJsonArray{ with({ { "width", 7 }, { "height", 8 }, { "files", QJsonArray{ QJsonObject{ { "fileType", 1 }, { "width", 5 }, { "height", 6 } } } } }) }
        << qint64(0) << qint64(0) << QJsonObject{ { "width", 7 }, { "height", 8 } } << QStringList() << 25 << 1 << true
        << false;
    QTest::newRow("files empty") << QJsonArray{ with({ { "width", 7 }, { "files", QJsonArray() } }) } << qint64(0)
                                 << qint64(0) << QJsonObject{ { "id", "A" }, { "width", 7 } } << QStringList() << 25 << 1
                                 << true << true;
    QTest::newRow("files missing") << QJsonArray{ base } << qint64(0) << qint64(0) << QJsonObject{ { "id", "A" } }
                                   << QStringList{ "width", "height" } << 25 << 1 << true << true;
    // A missing type counts as a video when the metadata filter is chosen, yet no type member is
    // added to the object handed over.
    QTest::newRow("no type: a video")
        << QJsonArray{ QJsonObject{ { "id", "A" }, { "standardRate", 25 }, { "standardScale", 1 }, { "files", mainFile } } }
        << qint64(0) << qint64(0) << QJsonObject{ { "id", "A" } } << QStringList{ "type" } << 25 << 1 << true << false;
    QTest::newRow("audio") << QJsonArray{ with({ { "type", 1 }, { "files", mainFile } }) } << qint64(0) << qint64(0)
                           << QJsonObject{ { "type", 1 } } << QStringList() << 25 << 1 << false << false;
    // 50 frames at the default 25/1 are two seconds. The defaults are also written into the object
    // the window gets, not just kept in the model.
    QTest::newRow("no rate and scale: 25/1")
        << QJsonArray{ QJsonObject{ { "id", "P" }, { "type", 3 }, { "duration", 50 }, { "files", mainFile } } } << qint64(0)
        << qint64(0) << QJsonObject{ { "standardRate", 25 }, { "standardScale", 1 }, { "timeCode", "00:00:02:00" } }
        << QStringList() << 25 << 1 << false << false;
    // The row expects nothing of the time code for the huge duration; it checks that the number
    // does not disturb the rest of the object. Rate 0 and scale -1 are both replaced by the
    // defaults.
    QTest::newRow("rate 0, scale -1, a huge duration: 25/1")
        << QJsonArray{ with({ { "standardRate", 0 }, { "standardScale", -1 }, { "duration", 1e300 }, { "files", mainFile } }) }
        << qint64(0) << qint64(0) << QJsonObject{ { "standardRate", 25 }, { "standardScale", 1 } } << QStringList() << 25
        << 1 << true << false;
    // A fractional rate is not rounded to 30, and a scale sent as text is not converted: the pair
    // falls back to 25/1.
    QTest::newRow("fractional rate, scale as text: 25/1")
        << QJsonArray{ with({ { "standardRate", 29.97 }, { "standardScale", "1" }, { "files", mainFile } }) } << qint64(0)
        << qint64(0) << QJsonObject{ { "standardRate", 25 }, { "standardScale", 1 } } << QStringList() << 25 << 1 << true
        << false;
    // 30030 frames x 1001 / 30000 are 1002.001 seconds, which is 16 minutes 42 seconds. Counting a
    // flat 30 frames per second would give 1001 seconds and 00:16:41:00.
    QTest::newRow("30000/1001")
        << QJsonArray{ with({ { "standardRate", 30000 }, { "standardScale", 1001 }, { "duration", 30030 }, { "files", mainFile } }) }
        << qint64(0) << qint64(0)
        << QJsonObject{ { "standardRate", 30000 }, { "standardScale", 1001 }, { "timeCode", "00:16:42:00" } }
        << QStringList() << 30000 << 1001 << true << false;
}

void TestPlayerRequests::resourceDetail()
{
    QFETCH(QJsonArray, resources);
    QFETCH(qint64, inpoint);
    QFETCH(qint64, outpoint);
    QFETCH(QJsonObject, expected);
    QFETCH(QStringList, absent);
    QFETCH(int, rate);
    QFETCH(int, scale);
    QFETCH(bool, video);
    QFETCH(bool, filesWarning);

    // Set before the request, since the points of the start parameter are merged into the detail
    // while the reply is read.
    launcher::inpoint = inpoint;
    launcher::outpoint = outpoint;
    QVERIFY(answer(kDetail, json({ { "resourcesList", resources } })));
    model->loadResourceDetail();

    const QList<QJsonArray> handed = argsOf(calls(), "setResoureInfo");
    QCOMPARE(handed.size(), 1);
    const QJsonObject detail = handed.first().at(0).toObject();
    // Only the members a row names are compared, so the object may hold more. Numbers and texts
    // are distinct JSON values here: "500" does not match 500.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(detail.value(it.key()) == it.value(), qPrintable(it.key() + ": " + json(detail)));
    for (const QString &member : absent)
        QVERIFY2(!detail.contains(member), qPrintable(member));
    QCOMPARE(logged("loadResourceDetail files isEmpty"), filesWarning);

    // The stored rate and scale convert the window's frames; the stored type
    // chooses the on-screen-text filter.
    QCOMPARE(model->frameToTimeCode(3000L), launcher::frames2TimeCodeString(3000, rate, scale));
    // Sent for its query alone; what the fixture replies is not looked at. The request is the last
    // in the record, after the one for the detail.
    model->loadIntelCatalogdata(false);
    const QJsonArray metadata = server->requests();
    QCOMPARE(metadata.last().toObject().value("rawQuery").toString().contains("&type="), video);
}

void TestPlayerRequests::detailWithoutResourceKeepsPrevious()
{
    // An audio resource at 30000/1001 differs from the starting state in both respects, 25/1 and
    // no known type. A model that fell back to its defaults would show it in the rate.
    QVERIFY(answer(kDetail, json({ { "resourcesList", QJsonArray{ QJsonObject{
                                       { "id", "A" }, { "type", 1 }, { "standardRate", 30000 }, { "standardScale", 1001 },
                                       { "files", one(QJsonObject{ { "isMain", 1 } }) } } } } })));
    model->loadResourceDetail();
    // An empty list, a missing list and an empty body. None of them may call the window or touch
    // the stored values, so one call in all remains, the one from the first detail.
    for (const QString &reply : { QString(R"({"resourcesList":[]})"), QString(R"({"other":1})"), QString() }) {
        QVERIFY(answer(kDetail, reply));
        model->loadResourceDetail();
    }
    QCOMPARE(argsOf(calls(), "setResoureInfo").size(), 1);
    QCOMPARE(model->frameToTimeCode(3000L), launcher::frames2TimeCodeString(3000, 30000, 1001));
    model->loadIntelCatalogdata(false);
    QVERIFY(!server->requests().last().toObject().value("rawQuery").toString().contains("&type="));
    // The files warning belongs to a resource without files; a reply without a resource must not
    // log it.
    QVERIFY(!logged("loadResourceDetail files isEmpty"));
}

void TestPlayerRequests::metadata_data()
{
    QTest::addColumn<int>("type"); // of a detail loaded first; -1: none
    QTest::addColumn<bool>("logo");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("typeQuery");
    QTest::addColumn<QList<QJsonObject>>("handed"); // after the two emptying calls

    // Faces and on-screen text are passed on as they came, unknownMember included. Speech elements
    // are rebuilt, as speechItem() shows.
    const QJsonObject face{ { "id", "f1" }, { "faceName", "李明" }, { "groupType", 0 }, { "unknownMember", 1 },
                            { "faceDetails", QJsonArray{ QJsonObject{ { "startFrame", 0 }, { "endFrame", 50 } } } } };
    const QJsonObject title{ { "id", "o1" }, { "inPoint", 0 }, { "outPoint", 3000 },
                             { "ocrDetails", QJsonArray{ QJsonObject{ { "index", 0 }, { "type", "titles" }, { "content", "标题" } } } } };
    const QString titles = QStringLiteral("&type=subtitles,titles,introduce,banner");
    const QString logos = QStringLiteral("&type=tv_logos,logos");
    // The three calls that follow a reply, in their fixed order. The logo argument of the request
    // decides which function gets the on-screen text, setOcrInfo or setOcrLogoInfo.
    const auto lists = [](const QJsonArray &speech, const QString &label, const QJsonArray &faces, const char *ocrFunction,
                          const QJsonArray &ocr) {
        return QList<QJsonObject>{ windowCall("setVoiceInfo", { speech, label }), windowCall("setFaceInfo", one(faces)),
                                   windowCall(ocrFunction, one(ocr)) };
    };

    // Points are in milliseconds: 1000.9 shows as 00:00:01:00 in the range but keeps its fraction
    // as inPoint. In the second element the numeric id becomes empty and the textual point 0,
    // while its content is kept. The label comes from the first element's "en".
    QTest::newRow("speech, faces and text of a video")
        << 0 << false
        << json({ { "voiceInfo", QJsonArray{ QJsonObject{ { "id", "s1" }, { "inPoint", 1000.9 }, { "outPoint", 2000 },
                                                          { "content", "大家好" }, { "language", "en" }, { "speaker", "甲" } },
                                             QJsonObject{ { "id", 7 }, { "inPoint", "x" }, { "content", "第二句" } } } },
                  { "faceInfo", QJsonArray{ face } }, { "ocrInfo", QJsonArray{ title } } })
        << titles
        << lists({ speechItem("s1", 1000.9, 2000, "00:00:01:00-00:00:02:00", "大家好"),
                   speechItem("", 0, 0, "00:00:00:00-00:00:00:00", "第二句") },
                 "英语", { face }, "setOcrInfo", { title });
    QTest::newRow("logos of a video")
        << 0 << true << json({ { "faceInfo", QJsonArray{ face } }, { "ocrInfo", QJsonArray{ title } } }) << logos
        << lists({}, kPlain, { face }, "setOcrLogoInfo", { title });
    QTest::newRow("audio: no type filter") << 1 << false << QString("{}") << QString()
                                           << lists({}, kPlain, {}, "setOcrInfo", {});
    QTest::newRow("picture, logos: no type filter") << 3 << true << QString("{}") << QString()
                                                    << lists({}, kPlain, {}, "setOcrLogoInfo", {});
    // 2040 ms at 25 frames per second are 51 frames, two seconds and one frame, so the range ends
    // in 00:00:02:01.
    QTest::newRow("before any detail: no filter, 25/1")
        << -1 << false << json({ { "voiceInfo", QJsonArray{ QJsonObject{ { "id", "s" }, { "inPoint", 1000 }, { "outPoint", 2040 }, { "content", "x" } } } } })
        << QString() << lists({ speechItem("s", 1000, 2040, "00:00:01:00-00:00:02:01", "x") }, kPlain, {}, "setOcrInfo", {});
    QTest::newRow("empty reply") << 0 << false << QString() << titles << lists({}, kPlain, {}, "setOcrInfo", {});
    // An object, a text and a number where arrays belong are each read as an empty list, and all
    // three calls are still made.
    QTest::newRow("members of the wrong kind")
        << 0 << false << QString(R"({"voiceInfo":{"id":"x"},"faceInfo":"faces","ocrInfo":3})") << titles
        << lists({}, kPlain, {}, "setOcrInfo", {});
}

void TestPlayerRequests::metadata()
{
    QFETCH(int, type);
    QFETCH(bool, logo);
    QFETCH(QString, reply);
    QFETCH(QString, typeQuery);
    QFETCH(QList<QJsonObject>, handed);

    // The detail gives the model its type and rate. With -1 it is skipped, which leaves the model
    // as it was constructed; that is a case of its own, not the same as type 0.
    if (type >= 0) {
        QVERIFY(answer(kDetail, json({ { "resourcesList", QJsonArray{ QJsonObject{
                                           { "type", type }, { "standardRate", 25 }, { "standardScale", 1 } } } } })));
        model->loadResourceDetail();
        // Drops the call with the detail, so that the whole list of calls can be compared below.
        clearCalls();
    }
    // Matched by prefix because the rest of the path holds the resource and user ids.
    QVERIFY(server->addFault({ { "pathPrefix", kMetadataPrefix }, { "body", reply }, { "count", 1 } }));
    model->loadIntelCatalogdata(logo);

    const QJsonObject request = server->requests().last().toObject();
    QCOMPARE(request.value("rawQuery").toString(),
             "loadType=faceInfo,voiceInfo,ocrInfo&inPoint=&outPoint=&startFrame=&endFrame=&pageIndex=1&pageSize=0"
                 + typeQuery);
    QList<QJsonObject> got = calls();
    // The expected calls are built from a function name and its arguments alone, so the recorded
    // x, y and h are removed before the comparison.
    for (QJsonObject &call : got) {
        call.remove("x");
        call.remove("y");
        call.remove("h");
    }
    // Compares the complete list, so a call that is missing, doubled or out of order fails as
    // well.
    QCOMPARE(got, emptyingCalls() + handed);
}

void TestPlayerRequests::languageLabel_data()
{
    QTest::addColumn<QJsonArray>("languages"); // of the speech elements; null: member missing
    QTest::addColumn<QString>("label");
    QTest::newRow("en") << QJsonArray{ "en" } << "英语";
    QTest::newRow("cn-en") << QJsonArray{ "cn-en" } << "中、英双语";
    QTest::newRow("hk") << QJsonArray{ "hk" } << "粤语";
    // The codes are matched with their letter case, so "EN" is treated like an unknown language
    // and gets the default label.
    QTest::newRow("EN in capitals") << QJsonArray{ "EN" } << kPlain;
    QTest::newRow("empty") << QJsonArray{ "" } << kPlain;
    QTest::newRow("missing") << QJsonArray{ QJsonValue() } << kPlain;
    QTest::newRow("a number") << QJsonArray{ 1 } << kPlain;
    QTest::newRow("the first element decides") << QJsonArray{ "en", "hk" } << "英语";
    QTest::newRow("the first element decides, missing") << QJsonArray{ QJsonValue(), "en" } << kPlain;
}

void TestPlayerRequests::languageLabel()
{
    QFETCH(QJsonArray, languages);
    QFETCH(QString, label);
    QJsonArray speech;
    for (const QJsonValue &language : languages) {
        QJsonObject element{ { "id", "s" }, { "content", "c" } };
        // A null in the row stands for an element without the member, not for a member with the
        // value null.
        if (!language.isNull())
            element.insert("language", language);
        speech.append(element);
    }
    QVERIFY(server->addFault({ { "pathPrefix", kMetadataPrefix }, { "body", json({ { "voiceInfo", speech } }) } }));
    model->loadIntelCatalogdata(false);
    const QList<QJsonArray> voice = argsOf(calls(), "setVoiceInfo");
    // One call empties the list and one carries the reply. The label is taken from the last,
    // because the emptying call has the default label whatever the reply says.
    QCOMPARE(voice.size(), 2);
    QCOMPARE(voice.last().at(0).toArray().size(), speech.size());
    QCOMPARE(voice.last().at(1).toString(), label);
}

void TestPlayerRequests::folders_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("domainType");
    QTest::addColumn<QString>("parentId");
    QTest::addColumn<QString>("reply"); // null: the fixture
    QTest::addColumn<QJsonArray>("expected");
    QTest::addColumn<int>("recursively"); // as sent; -1: not sent

    const QJsonArray folders{ QJsonObject{ { "id", "uf-1" }, { "name", "我的素材" }, { "parentId", "" } },
                              QJsonObject{ { "id", "uf-2" }, { "name", "待审" }, { "parentId", "uf-1" } } };
    const QJsonArray flat{ QJsonObject{ { "id", "c1" }, { "name", "两会专题" } }, QJsonObject{ { "id", "c2" }, { "name", "春运" } } };
    // The same two containers as flat, but the first with its child: this is the form expected
    // when the request asks for the whole tree.
    const QJsonArray deep{ QJsonObject{ { "id", "c1" }, { "name", "两会专题" },
                                        { "children", QJsonArray{ QJsonObject{ { "id", "c1-1" }, { "name", "开幕" } } } } },
                           QJsonObject{ { "id", "c2" }, { "name", "春运" } } };

    QTest::newRow("user folders") << "folders" << 0 << QString() << QString() << folders << -1;
    QTest::newRow("user folders, array reply") << "folders" << 0 << QString() << QString("[1,2]") << QJsonArray() << -1;
    QTest::newRow("user folders, member missing") << "folders" << 0 << QString() << QString("{}") << QJsonArray() << -1;
    // Domains 0 and 1 ask for one level and get the flat list; the rows with 2 and -1 ask
    // recursively. As an unsigned number -1 is very large, so it falls on the side of 2.
    QTest::newRow("children, domain 1") << "tree" << 1 << "p1" << QString() << flat << 0;
    QTest::newRow("children, domain 0") << "tree" << 0 << "p1" << QString() << flat << 0;
    QTest::newRow("children, domain 2") << "tree" << 2 << "p1" << QString() << deep << 1;
    QTest::newRow("children, domain -1 (unsigned)") << "tree" << -1 << "p1" << QString() << deep << 1;
    QTest::newRow("children, empty containerList") << "tree" << 2 << "unknown" << QString() << QJsonArray() << 1;
    QTest::newRow("children, container without children")
        << "tree" << 2 << "p1" << QString(R"({"containerList":[{"id":"p1"}]})") << QJsonArray() << 1;
}

void TestPlayerRequests::folders()
{
    QFETCH(QString, operation);
    QFETCH(int, domainType);
    QFETCH(QString, parentId);
    QFETCH(QString, reply);
    QFETCH(QJsonArray, expected);
    QFETCH(int, recursively);

    const bool tree = operation == "tree";
    if (!reply.isNull())
        QVERIFY(answer(tree ? kTree : kFolders, reply));
    const QJsonArray got = tree ? model->loadResTreeByParentId(domainType, parentId) : model->loadUserFolderList();
    QCOMPARE(got, expected);
    QVERIFY(logged(tree ? "loadResTreeByParentId replystr:" : "loadUserFolderList replystr:"));
    // The user folder rows carry -1 because their request has no such member in a body. For the
    // tree the recorded body is parsed, and the value must be a JSON boolean: 0 or 1 would not
    // match.
    if (recursively >= 0) {
        const QJsonObject body = QJsonDocument::fromJson(server->requests(kTree).last().toObject().value("body").toString().toUtf8()).object();
        QCOMPARE(body.value("recursively"), QJsonValue(recursively == 1));
    }
}

// --- faults: each ends in the defaults, and the sequence goes on --------------------------

void TestPlayerRequests::faultsEndInDefaults_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("bound");
    QTest::newRow("empty body") << QJsonObject{ { "body", "" } } << 10000;
    QTest::newRow("HTML error page")
        << QJsonObject{ { "status", 500 }, { "body", "<html><head><title>Error report</title></head><body>x</body></html>" },
                        { "headers", QJsonObject{ { "Content-Type", "text/html" } } } }
        << 10000;
    // The array holds an object that would grant the download if it were unwrapped; the flags must
    // stay false all the same. The malformed row works the same way with a text that breaks off
    // after the id.
    QTest::newRow("JSON array") << QJsonObject{ { "body", R"([{"itemList":[{"privilegeid":"PID_DOWNLOAD"}]}])" } } << 10000;
    QTest::newRow("malformed text") << QJsonObject{ { "body", R"({"itemList":[{"privilegeid":"PID_DOWNLOAD"})" } } << 10000;
    QTest::newRow("400 null") << QJsonObject{ { "status", 400 }, { "body", "400 null" } } << 10000;
    QTest::newRow("dropped connection") << QJsonObject{ { "drop", true } } << 10000;
    // The short bound keeps the row quick: each of the four requests hangs until it has run out.
    // The other rows get an answer or an error and do not depend on it.
    QTest::newRow("hang past the bound") << QJsonObject{ { "hang", true } } << 300;
}

void TestPlayerRequests::faultsEndInDefaults()
{
    QFETCH(QJsonObject, fault);
    QFETCH(int, bound);
    makeModel(bound);
    // Set beforehand so that the false flags at the end show that the failed reply cleared them,
    // rather than that they were never set.
    launcher::downloadPower = launcher::resourceAdmin = true;
    // The prefix matches each path and there is no count, so all the requests of the sequence meet
    // the same fault.
    fault.insert("pathPrefix", "/");
    QVERIFY(server->addFault(fault));

    // Runs the complete start sequence and returns when its last request is over, so the records
    // can be read straight away.
    model->messageReceived(QStringLiteral("url=%1&tenantId=t1&userId=u1&resourceId=r-video&isProductLib=1")
                               .arg(encoded(server->baseUrl())));

    QCOMPARE(pathsOf(server->requests()), (QStringList{ kPrivileges, kEditRight, kDetail, kMetadataPrefix }));
    const QList<QJsonObject> got = calls();
    // No setResoureInfo: a failed detail hands nothing over. The single setUserCanEdit comes from
    // the start of the sequence, as a failed reply adds no second one. Of the speech and face
    // calls the first pair empties the lists and the second hands over empty results.
    QCOMPARE(callNames(got), (QStringList{ "init", "setUserCanEdit", "setVoiceInfo", "setFaceInfo", "setVoiceInfo",
                                           "setFaceInfo", "setOcrInfo" }));
    QCOMPARE(argsOf(got, "setUserCanEdit"), QList<QJsonArray>{ QJsonArray{ false } });
    QCOMPARE(argsOf(got, "setVoiceInfo").last(), (QJsonArray{ QJsonArray(), kPlain }));
    QCOMPARE(argsOf(got, "setOcrInfo").last(), one(QJsonArray()));
    QCOMPARE(model->getPrivilege(), flags(false, false, false, false, false));
    // Rate and scale unchanged: 25/1.
    QCOMPARE(model->frameToTimeCode(26L), QStringLiteral("00:00:01:01"));
}

void TestPlayerRequests::errorStatusWithJsonIsRead()
{
    // One body serves all four requests, each of which reads its own member and ignores the
    // others.
    const QJsonObject body{ { "itemList", QJsonArray{ QJsonObject{ { "privilegeid", "PID_DOWNLOAD" } } } },
                            { "results", QJsonArray{ QJsonObject{ { "canOperate", true } } } },
                            { "resourcesList", QJsonArray{ QJsonObject{ { "id", "R500" }, { "type", 1 } } } },
                            { "voiceInfo", QJsonArray{ QJsonObject{ { "id", "v" }, { "content", "c" } } } } };
    QVERIFY(server->addFault({ { "pathPrefix", "/" }, { "status", 500 }, { "body", json(body) } }));
    model->messageReceived(QStringLiteral("url=%1&resourceId=r-video&isProductLib=1").arg(encoded(server->baseUrl())));
    const QList<QJsonObject> got = calls();
    QCOMPARE(model->getPrivilege(), flags(true, false, false, false, false));
    // The first value is the reset at the start of the sequence, the second the one from the
    // reply. With the status alone deciding, the true would be missing.
    QCOMPARE(argsOf(got, "setUserCanEdit"), (QList<QJsonArray>{ QJsonArray{ false }, QJsonArray{ true } }));
    // value(0) yields an empty array when the call was never made, so the comparison fails with a
    // message instead of reading past the end of the list.
    QCOMPARE(argsOf(got, "setResoureInfo").value(0).at(0).toObject().value("id").toString(), QStringLiteral("R500"));
    QCOMPARE(argsOf(got, "setVoiceInfo").last().at(0).toArray().size(), 1);
}

// --- ids that would change the address --------------------------------------------------

void TestPlayerRequests::hostileIds_data()
{
    // Each id would alter an address if it were inserted as it is: "a#b" would end the path at the
    // fragment, "a?b" would start a query, "a/b" would make two segments. "%41" would turn into
    // "A" if it were decoded once too often.
    QTest::addColumn<QString>("id");
    QTest::newRow("a#b") << "a#b";
    QTest::newRow("a/b") << "a/b";
    QTest::newRow("..") << "..";
    QTest::newRow("a?b") << "a?b";
    QTest::newRow("%41") << "%41";
    QTest::newRow("a&b=c") << "a&b=c";
    QTest::newRow("Chinese") << "新闻素材 甲";
}

void TestPlayerRequests::hostileIds()
{
    QFETCH(QString, id);
    const bool addressable = id != "..";
    // The state is keyed by the id as tenant, user and resource, so a reply with content proves
    // that the server got the exact id in each place. A damaged id would find no entry.
    QVERIFY(server->setState({
        { "userPrivileges", QJsonObject{ { id, QJsonObject{ { id, QJsonArray{ QJsonObject{ { "privilegeid", "PID_DOWNLOAD" } } } } } } } },
        { "operateRights", QJsonObject{ { id, QJsonObject{ { id, QJsonObject{ { id, QJsonArray{ "edit" } } } } } } } },
        { "resourceDetails", QJsonObject{ { id, QJsonObject{ { id, QJsonObject{ { "id", id }, { "type", 0 } } } } } } },
        { "intelCatalog", QJsonObject{ { id, QJsonObject{ { "voiceInfo", QJsonArray{ QJsonObject{ { "id", "h1" }, { "content", "c" } } } } } } } },
    }));
    // As the client would write it: every value percent-encoded.
    model->messageReceived(QStringLiteral("url=%1&tenantId=%2&userId=%2&resourceId=%2&isProductLib=1")
                               .arg(encoded(server->baseUrl()), encoded(id)));
    // Base and id are inserted by one arg() call with two arguments. Two chained calls would break
    // the text: the encoded base contains "%2F", whose "%2" the second call would take for a place
    // marker.
    QCOMPARE(launcher::resourceId, id);

    const QJsonObject privileges = server->requests(kPrivileges).first().toObject();
    QCOMPARE(privileges.value("query").toObject().value("tenantId").toString(), id);
    QCOMPARE(privileges.value("query").toObject().value("userIds").toString(), id);
    QCOMPARE(model->getPrivilege().value("downloadPower"), QJsonValue(true));

    const QList<QJsonObject> got = calls();
    QCOMPARE(argsOf(got, "setUserCanEdit").last(), QJsonArray{ true });
    QCOMPARE(argsOf(got, "setResoureInfo").value(0).at(0).toObject().value("id").toString(), id);

    QJsonArray metadata;
    // Collected from the complete record because the path to look for depends on the id; the fixed
    // prefix is the part that can be relied on.
    for (const QJsonValue &r : server->requests()) {
        if (r.toObject().value("path").toString().startsWith(kMetadataPrefix))
            metadata.append(r);
    }
    if (!addressable) {
        // No address can carry it as a segment: nothing is sent, the lists
        // stay empty, and the log says why.
        QCOMPARE(metadata.size(), 0);
        QVERIFY(logged("loadIntelCatalogdata not sent"));
        QCOMPARE(argsOf(got, "setVoiceInfo").last(), (QJsonArray{ QJsonArray(), kPlain }));
        return;
    }
    QCOMPARE(metadata.size(), 1);
    // Split in the raw form, where the slash of "a/b" is still %2F and the id remains one segment.
    // The last two segments are resource and user, both the same id here, and each is decoded on
    // its own.
    const QStringList segments = metadata.first().toObject().value("rawPath").toString().split('/');
    QCOMPARE(QUrl::fromPercentEncoding(segments.value(segments.size() - 2).toUtf8()), id);
    QCOMPARE(QUrl::fromPercentEncoding(segments.last().toUtf8()), id);
    QCOMPARE(argsOf(got, "setVoiceInfo").last().at(0).toArray().size(), 1);
}

// --- nested waits -------------------------------------------------------------------------

void TestPlayerRequests::nestedWaits_data()
{
    QTest::addColumn<int>("outerDelayMs");
    QTest::addColumn<int>("innerDelayMs");
    QTest::newRow("the inner reply comes first") << 1500 << 0;
    // The outer reply arrives after 300 ms, while the inner call still waits for its own for 1500
    // ms. It must be kept until the inner call returns, and it must not end the inner wait.
    QTest::newRow("the outer reply comes during the inner wait") << 300 << 1500;
}

void TestPlayerRequests::nestedWaits()
{
    QFETCH(int, outerDelayMs);
    QFETCH(int, innerDelayMs);
    // The two requests use different paths, so each delay hits the request it is meant for
    // whichever is sent first.
    QVERIFY(server->addFault({ { "path", kFolders }, { "delayMs", outerDelayMs }, { "count", 1 } }));
    QVERIFY(server->addFault({ { "path", kTree }, { "delayMs", innerDelayMs }, { "count", 1 } }));

    QJsonArray inner;
    QJsonArray outer;
    bool innerReturnedFirst = false;
    QVERIFY(whenServerSees(
        kFolders,
        [&] {
            inner = model->loadResTreeByParentId(2, QStringLiteral("p1"));
            // outer is assigned when loadUserFolderList() returns, so it is still empty if the
            // inner call ended first. That holds in both rows, as the inner call runs inside the
            // outer one.
            innerReturnedFirst = outer.isEmpty();
        },
        [&] { outer = model->loadUserFolderList(); }));
    QVERIFY(innerReturnedFirst);
    QCOMPARE(outer.size(), 2);
    QCOMPARE(outer.first().toObject().value("id").toString(), QStringLiteral("uf-1"));
    QCOMPARE(inner.size(), 2);
    // Domain 2 asks for the whole tree, so the first container must have its child; this also
    // tells the inner reply from the outer one.
    QCOMPARE(inner.first().toObject().value("children").toArray().size(), 1);
    QVERIFY(!logged("timed out") && !logged("abandoned"));
}

void TestPlayerRequests::secondStartDuringWait()
{
    // The first resource's detail is slow; a second start for another
    // resource arrives while the first waits for it.
    QVERIFY(server->addFault({ { "path", kDetail }, { "delayMs", 1500 }, { "count", 1 } }));
    const QString base = encoded(server->baseUrl());
    // The delay is used up by the first detail request, so the one for r-audio is answered at once
    // and the second sequence completes inside the first one's wait.
    QVERIFY(whenServerSees(
        kDetail,
        [&] {
            model->messageReceived(QStringLiteral("url=%1&tenantId=t1&userId=u1&resourceId=r-audio&isProductLib=1").arg(base));
        },
        [&] {
            model->messageReceived(QStringLiteral("url=%1&tenantId=t1&userId=u1&resourceId=r-video&isProductLib=1").arg(base));
        }));

    // Both detail requests were answered in full; only the second start's
    // requests reached the window.
    QCOMPARE(server->requests(kDetail).size(), 2);
    QVERIFY(!logged("timed out") && !logged("abandoned"));
    const QList<QJsonObject> got = calls();
    const int secondInit = callNames(got).lastIndexOf("init");
    // The search from index 1 finds the first init after the opening call. That it equals the last
    // one means there was exactly one more start, and with a single init the search gives -1 and
    // the check fails.
    QCOMPARE(secondInit, callNames(got).indexOf("init", 1));
    const QList<QJsonObject> afterSecond = got.mid(secondInit);
    QCOMPARE(callNames(afterSecond), (QStringList{ "init", "setUserCanEdit", "setUserCanEdit", "setResoureInfo",
                                                   "setVoiceInfo", "setFaceInfo", "setVoiceInfo", "setFaceInfo",
                                                   "setOcrInfo" }));
    // The reset at the start and the reply for r-audio, which the fixture does not let this user
    // edit. A late right for r-video would show as a true.
    QCOMPARE(argsOf(afterSecond, "setUserCanEdit"), (QList<QJsonArray>{ QJsonArray{ false }, QJsonArray{ false } }));
    QCOMPARE(argsOf(afterSecond, "setResoureInfo").first().at(0).toObject().value("id").toString(), QStringLiteral("r-audio"));
    QCOMPARE(argsOf(afterSecond, "setVoiceInfo").last().at(0).toArray().first().toObject().value("id").toString(),
             QStringLiteral("a1"));
    // The first resource's detail and metadata never reached the window.
    QCOMPARE(argsOf(got, "setResoureInfo").size(), 1);
    // The first sequence ends when its detail arrives and finds a newer start: it does not go on
    // to ask for r-video's metadata.
    QCOMPARE(server->requests(kMetadataPrefix + "r-video/u1").size(), 0);
    QCOMPARE(launcher::resourceId, QStringLiteral("r-audio"));
}

void TestPlayerRequests::timeBound()
{
    makeModel(300);
    // A server that never answers: the request ends at the bound, read as empty.
    QVERIFY(server->addFault({ { "path", kPrivileges }, { "hang", true }, { "count", 1 } }));
    // Set so that the flags compared next show the effect of the empty reading, not just the value
    // after init().
    launcher::downloadPower = true;
    model->getUserPrivilegeList();
    QCOMPARE(model->getPrivilege(), flags(false, false, false, false, false));
    QVERIFY(logged("request timed out after 300 ms"));

    // A reply that comes after the bound is dropped; the next request gets
    // its own.
    QVERIFY(server->addFault({ { "path", kDetail }, { "delayMs", 900 }, { "count", 1 } }));
    // The reply takes 900 ms against a bound of 300, so this call returns with nothing. The next
    // one is sent while the late reply is still due, and must be given its own.
    model->loadResourceDetail();
    QCOMPARE(argsOf(calls(), "setResoureInfo").size(), 0);
    model->loadResourceDetail();
    const QList<QJsonArray> handed = argsOf(calls(), "setResoureInfo");
    QCOMPARE(handed.size(), 1);
    QCOMPARE(handed.first().at(0).toObject().value("id").toString(), QStringLiteral("r-video"));
    // A request of another kind still works after the two that ran out of time: the two folders
    // come from the fixture.
    QCOMPARE(model->loadUserFolderList().size(), 2);
}

void TestPlayerRequests::windowClosedDuringWait()
{
    // The hang has no count, and the model has the default bound of 10000 ms. If closing did not
    // end the wait, the bound would, and "timed out" would be in the log.
    QVERIFY(server->addFault({ { "path", kDetail }, { "hang", true } }));
    QVERIFY(whenServerSees(kDetail, [&] { window->close(); }, [&] { model->loadResourceDetail(); }));
    // The wait ended with the window (long before the bound), and nothing
    // more is sent or handed over.
    QVERIFY(model->windowClosed());
    QVERIFY(logged("request abandoned, the player is closing"));
    QVERIFY(!logged("timed out"));
    // Taken after the abandoned request, so the comparison below covers just what the two later
    // calls send.
    const int sent = server->requests().size();
    clearCalls();
    // A direct request and a complete start: neither may reach the server or the window once the
    // window is closed, although the window object still exists.
    model->loadIntelCatalogdata(false);
    model->messageReceived(QStringLiteral("resourceId=r-audio"));
    QCOMPARE(server->requests().size(), sent);
    QCOMPARE(calls(), QList<QJsonObject>());
    QVERIFY(logged("request not sent, the player window is closed"));
}

// The base is joined with paths of its own, so a slash at its end must not change the result: the
// flags are those of the fixture for t1 and u1, as in the first row of privileges_data().
void TestPlayerRequests::baseEndingInSlash()
{
    launcher::hostAddres = server->baseUrl() + QLatin1Char('/');
    model->getUserPrivilegeList();
    model->loadResourceDetail();
    QCOMPARE(model->getPrivilege(), flags(true, false, true, false, false));
    QCOMPARE(argsOf(calls(), "setResoureInfo").size(), 1);
}

// Creates a GUI application, which QQuickWindow needs; the variant without a GUI would not do
// here.
QTEST_MAIN(TestPlayerRequests)
#include "tst_playerrequests.moc"
