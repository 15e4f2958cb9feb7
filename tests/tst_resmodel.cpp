// The library model's start after a login, its pending-download file across a
// logout, the privileges of the open domain, the download right and the
// server's environment with the storage mount (real rclone daemon), against
// the fake server.

#include "testports.h"
#include "resmodelfixture.h"
#include "webNet/rclonecontrol.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace resmodel;

namespace {

// The full path filters the server's request log down to privilege queries, and the same constant
// aims the delay fault in overtakenChainIsDropped.
const QString kPrivilegePath = QStringLiteral("/authorizeservice/api/userPrivilegeList");

// A privilege request as "domainType" or "domainType|groupId".
QStringList privilegeRequests(FakeServerProcess &server)
{
    QStringList out;
    // The log's order is kept, because privilegeSequences compares the result as a sequence and
    // not as a set.
    for (const QJsonValue &v : server.requests(kPrivilegePath)) {
        const QJsonObject q = v.toObject().value(QLatin1String("query")).toObject();
        QString s = q.value(QLatin1String("domainType")).toString();
        // A missing groupId and an empty one stay distinguishable: domain type 1 gives "1" without
        // the key and "1|" with an empty value.
        if (q.contains(QLatin1String("groupId")))
            s += QLatin1Char('|') + q.value(QLatin1String("groupId")).toString();
        out << s;
    }
    return out;
}

// Builds one entry of the pending-download queue with the keys the tests read back. The id is
// derived from the name, so entry("0", ...) has the id "r-0".
QJsonObject entry(const QString &name, const QString &target, bool asset, const QString &folder)
{
    return {{"id", "r-" + name}, {"name", name}, {"downTargetPath", target}, {"isAssetLib", asset},
            {"submitFolderId", folder}};
}

} // namespace

// All tests share one fake server process, while init() and cleanup() give each test function, and
// each row of a data-driven one, its own Client. Qt Test pairs a slot with the slot of the same
// name plus _data, whose rows the test reads through QFETCH; the column names and types must
// therefore match on both sides.
class TstResModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginStartsTheFourRequests();
    void pendingDownloadFile_data();
    void pendingDownloadFile();
    void pendingValuesSurviveExactly();
    void pendingFileBelongsToItsUser();
    void loopRefreshStopsOnTaskTab();

    void privilegeSequences_data();
    void privilegeSequences();
    void privilegeCodes_data();
    void privilegeCodes();
    void overtakenChainIsDropped_data();
    void overtakenChainIsDropped();
    void canDownloadFile_data();
    void canDownloadFile();

    void environmentSwitches_data();
    void environmentSwitches();
    void mountConfigurations_data();
    void mountConfigurations();
    void noMountConfigurationUnmounts();
    void workModeChangeRefreshesOnce();
    void domainIdsAreJoinedOnce();
    void wholeSpaceListedAgainWhenDomainsArrive_data();
    void wholeSpaceListedAgainWhenDomainsArrive();

private:
    // Lives as long as the test object. What a test sets in its state, its faults and its request
    // log has to be undone by reset() in init().
    FakeServerProcess server{FakeServerProcess::libraryFixturePath()};
    std::unique_ptr<Client> client;
};

void TstResModel::initTestCase()
{
    // A failure here makes Qt Test skip all test functions, so none of them runs against a server
    // that did not start.
    QVERIFY2(libraryfixture::startLibraryServer(server), qPrintable(server.errorString()));
}

void TstResModel::init()
{
    QVERIFY(server.reset());
    // The launcher values are globals and outlive the client. They are set back by hand, or a row
    // would start with what the previous one left behind.
    launcher::adminUserId.clear();
    launcher::knndebug = 0;
    launcher::canMountRclone = false;
    launcher::initConfigSuccess = false;
    launcher::mountConfigJson = QJsonObject();
    launcher::configLoopWaitDownloadTaskTimeInSec = 1;
    // The unmount of an environment without a mount configuration goes to a
    // port nothing listens on, unless a test says otherwise.
    RcloneControl::setPortForTests(TestSupport::freeTcpPort());
    // The client is created last, after the server, the globals and the port are in their starting
    // state, so its construction cannot pick up values of the previous test.
    client = std::make_unique<Client>();
    QVERIFY(client->start());
}

void TstResModel::cleanup()
{
    // The client is destroyed before the ports are restored, so whatever it still does while being
    // torn down meets the test's ports.
    client.reset();
    TestPorts::restore();
    NetworkHelper::setTimeoutCapForTests(0);
}

void TstResModel::loginStartsTheFourRequests()
{
    // init() of the fixture has set knndebug to 0, so the 1 checked at the end can only come from
    // this environment answer.
    QVERIFY(server.setState({{"environment", QJsonObject{{libraryfixture::kTenant, QJsonObject{{"KNNDEBUG", "1"}}}}}}));
    client->model->init();
    const QStringList expected{"/resourceconfigservice/api/environment/value", "/authorizeservice/api/loadDomainByPid",
                               "/resourcemanagerservice/api/resource/class",
                               "/resourcemanagerservice/api/operationGroupManager"};
    // Declared outside the lambda because the comparison after the wait needs the last poll's
    // result.
    QStringList seen;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The lambda runs again on every poll and reads the whole request log each time;
            // without clearing, the same requests would be counted repeatedly.
            seen.clear();
            for (const QJsonValue &v : server.requests())
                seen << v.toObject().value(QLatin1String("path")).toString();
            // At least four, not exactly four: a fifth request then fails in the comparison below,
            // which shows the paths, and not as a bare timeout.
            return seen.size() >= 4;
        }(),
        15000);
    // The order in which the four requests arrive is not part of the contract, so both lists are
    // sorted before they are compared.
    std::sort(seen.begin(), seen.end());
    QStringList sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(seen, sorted);
    // Each answer reaches the shell.
    QTRY_VERIFY_WITH_TIMEOUT(client->record.named("updateEnv").size() == 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(client->record.named("loadOperationGroup").size() == 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(client->record.named("loadResourceClassify").size() == 1, 15000);
    QCOMPARE(launcher::knndebug, 1);
}

void TstResModel::pendingDownloadFile_data()
{
    // content: what lies in the user's file before the login ("<none>": no
    // file, "<dir>": a directory of that name, which cannot be read);
    // queued: entries in the queue at the logout.
    QTest::addColumn<QByteArray>("content");
    // Number of queue entries right after init() of the model.
    QTest::addColumn<int>("restored");
    QTest::addColumn<bool>("timerStarted");
    // Whether something still exists at the file's path after the login. A file that could be
    // opened is removed by the login, whatever its content.
    QTest::addColumn<bool>("fileAfterLogin");
    QTest::addColumn<int>("queued");
    // Length of the array in the file after the logout; -1 means that no file may exist then.
    QTest::addColumn<int>("writtenAtLogout");

    QTest::newRow("no file") << QByteArray("<none>") << 0 << false << false << 0 << -1;
    // A valid empty array still starts the wait timer, unlike a missing file or content that is
    // not an array. The timer thus depends on the array being read, not on its length.
    QTest::newRow("empty array") << QByteArray("[]") << 0 << true << false << 0 << -1;
    QTest::newRow("two entries") << QByteArray(R"([{"id":"a"},{"id":"b"}])") << 2 << true << false << 0 << 2;
    // An element that is not an object is not filtered out: both elements count after the login
    // and both are written again at the logout.
    QTest::newRow("element not an object") << QByteArray(R"([1,{"id":"b"}])") << 2 << true << false << 0 << 2;
    // Damaged content restores nothing, yet the file is gone after the login, so the same damage
    // is not met again at the next one.
    QTest::newRow("damaged") << QByteArray(R"([{"id":"a"},)") << 0 << false << false << 0 << -1;
    QTest::newRow("an object") << QByteArray(R"({"id":"a"})") << 0 << false << false << 0 << -1;
    QTest::newRow("empty file") << QByteArray("") << 0 << false << false << 0 << -1;
    // The path cannot be opened as a file, so it is left in place. The test removes the directory
    // itself before the logout.
    QTest::newRow("unreadable") << QByteArray("<dir>") << 0 << false << true << 0 << -1;
    QTest::newRow("logout with three") << QByteArray("<none>") << 0 << false << false << 3 << 3;
    // The login removes the file after reading it, so the one entry found after the logout was
    // written anew from the queue.
    QTest::newRow("restored and kept at logout") << QByteArray(R"([{"id":"a"}])") << 1 << true << false << 0 << 1;
}

void TstResModel::pendingDownloadFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, restored);
    QFETCH(bool, timerStarted);
    QFETCH(bool, fileAfterLogin);
    QFETCH(int, queued);
    QFETCH(int, writtenAtLogout);

    QresModel &model = *client->model;
    const QString path = model.pendingDownloadFilePath(libraryfixture::kTenant, libraryfixture::kUser);
    // The file must lie directly in the client's temporary directory; otherwise the writes and
    // removals below would touch a place outside the test.
    QCOMPARE(QFileInfo(path).path(), client->tempDir());
    if (content == "<dir>") {
        QVERIFY(QDir().mkpath(path));
    } else if (content != "<none>") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Capturing has to begin before init(), which logs the failed open while it runs.
    LogCapture log;
    model.init();
    // There is no waiting here: the file is read, the timer started and the file removed before
    // init() returns.
    QCOMPARE(model.pendingDownloads().size(), restored);
    QCOMPARE(model.waitDownloadTimerActive(), timerStarted);
    QCOMPARE(QFileInfo::exists(path), fileAfterLogin);
    if (content == "<dir>") {
        QVERIFY(log.contains("init open saveDownListFilefile fail"));
        // The directory has to go, because the row expects nothing at this path after the logout.
        QVERIFY(QDir(path).removeRecursively());
    }

    // The logout: the queue as it is, plus entries added meanwhile.
    for (int i = 0; i < queued; ++i) {
        // i % 2 alternates the asset flag, so three entries carry false, true, false. A writer
        // that gave all entries the same value would be noticed.
        model.pendingDownloads().append(entry(QString::number(i), "/dl/" + QString::number(i), i % 2, "f-news"));
    }
    model.logout();
    QVERIFY(!model.waitDownloadTimerActive());
    // An empty queue leaves no file at all, not a file with an empty array.
    if (writtenAtLogout < 0) {
        QVERIFY(!QFileInfo::exists(path));
        return;
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The array is written in compact form on a single line; indented JSON would contain line
    // feeds.
    QVERIFY2(!text.contains('\n'), text.constData());
    const QJsonArray written = QJsonDocument::fromJson(text).array();
    QCOMPARE(written.size(), writtenAtLogout);
    for (int i = 0; i < queued; ++i) {
        // Restored entries keep their place at the front and new ones are appended, so the entry
        // added as number i is found at restored + i.
        const QJsonObject o = written.at(restored + i).toObject();
        QCOMPARE(o.value("downTargetPath").toString(), "/dl/" + QString::number(i));
        QCOMPARE(o.value("isAssetLib").toBool(), bool(i % 2));
        QCOMPARE(o.value("submitFolderId").toString(), QStringLiteral("f-news"));
    }
}

void TstResModel::pendingValuesSurviveExactly()
{
    // Two blanks, an ideographic space, a tab and a line feed inside values.
    const QJsonObject queued = entry(QStringLiteral("a  b\u3000c\td\ne"), QStringLiteral("/tmp/dl  two\u3000x"), true,
                                     QStringLiteral("f  1"));
    // The line feed is part of a value, so in the file it has to be escaped: pendingDownloadFile
    // demands a text without raw line feeds.
    client->model->pendingDownloads().append(queued);
    client->model->logout();

    // The next login of the same user, in a new process.
    client->model = std::make_unique<QresModel>(client->session.get(), nullptr, nullptr, client->installRoot(),
                                                client->manager.get());
    // The model that logged out has already been destroyed by the assignment above, so the queue
    // can only come back through the file.
    client->model->init();
    QCOMPARE(client->model->pendingDownloads().size(), 1);
    // Comparing whole objects covers keys, types and each character of the values; a trimmed or
    // collapsed blank would make them differ.
    QCOMPARE(client->model->pendingDownloads().first(), queued);
}

void TstResModel::pendingFileBelongsToItsUser()
{
    QresModel &model = *client->model;
    model.pendingDownloads().append(entry("x", "/dl", false, "f"));
    model.logout();
    const QString mine = model.pendingDownloadFilePath(libraryfixture::kTenant, libraryfixture::kUser);
    QVERIFY(QFileInfo::exists(mine));

    // Another user logs in on this machine: nothing of the first user's queue.
    Client::login(QStringLiteral("u-2002"));
    // Session, installation directory and manager are the same as before. Only the logged-in user
    // differs, and that alone must select another file.
    QresModel other(client->session.get(), nullptr, nullptr, client->installRoot(), client->manager.get());
    other.init();
    QVERIFY(other.pendingDownloads().isEmpty());
    QVERIFY(!other.waitDownloadTimerActive());
    // A login consumes only its own user's file, so the first user's queue is still waiting.
    QVERIFY(QFileInfo::exists(mine));

    // A user id that would leave the directory stays a name inside it.
    const QString odd = other.pendingDownloadFilePath(QStringLiteral("../t"), QStringLiteral("../../u/x"));
    // Both the tenant and the user part contain separators here. If one of them were kept as a
    // separator, the parent directory would differ from that of the ordinary file.
    QCOMPARE(QFileInfo(odd).absolutePath(), QFileInfo(mine).absolutePath());

    Client::login(QString::fromLatin1(libraryfixture::kUser));
    QresModel again(client->session.get(), nullptr, nullptr, client->installRoot(), client->manager.get());
    again.init();
    QCOMPARE(again.pendingDownloads().size(), 1);
    // The owner's login has taken the entry over into the queue and removed the file, the
    // counterpart of the check after the other user's login.
    QVERIFY(!QFileInfo::exists(mine));
}

void TstResModel::loopRefreshStopsOnTaskTab()
{
    QresModel &model = *client->model;
    // The list below holds the address of this local object, so it has to stay alive for both
    // LoadResFinished calls.
    RESOURCE_INFO row;
    row.id = QStringLiteral("r-1");
    row.domainType = 2;
    row.status = 0;
    SResInfoAry rows{&row};
    // A page containing this row counts as one with a resource in processing, which is what starts
    // the repeated refresh.
    model.LoadResFinished(false, false, false, &rows, 0, 1, 1);
    QVERIFY(model.loopRefreshActive());
    QCOMPARE(model.loopRefreshIntervalMs(), 10000);
    model.hasTabToTask();
    QVERIFY(!model.loopRefreshActive());
    // The next page with a resource in processing starts it again.
    model.LoadResFinished(false, false, false, &rows, 0, 1, 1);
    QVERIFY(model.loopRefreshActive());
    // The second way to stop the loop; unlike hasTabToTask() it is called for the library itself,
    // and both must leave the timer inactive.
    model.stopLoopRefreshCurrentResLib();
    QVERIFY(!model.loopRefreshActive());
}

// --- privileges -----------------------------------------------------------------------------

void TstResModel::privilegeSequences_data()
{
    // Each step: "domainType,groupId[,r]" (r: refresh) followed by " => " and
    // the privilege requests it sends, in order, or a special check:
    // "push:all" (the all-granted object is pushed, nothing requested),
    // "group:" (mLastGroupId is empty afterwards).
    QTest::addColumn<QStringList>("steps");
    // Opening g1 asks for the whole space (3) and then for the project (1|g1). Opening g1 again
    // sends nothing, g2 sends both requests again, and the refresh flag repeats them although the
    // group has not changed.
    QTest::newRow("project") << QStringList{"1,g1 => 3 1|g1", "1,g1 => ", "1,g2 => 3 1|g2", "1,g2,r => 3 1|g2"};
    // The visit to the personal folders in between makes the second opening of the public space
    // ask again, while the direct repetition before it does not.
    QTest::newRow("public space and personal folders")
        << QStringList{"0,_PUBLIC_DOMAIN_ => 3 0", "0,_PUBLIC_DOMAIN_ => ", "2,p1 => push:all",
                       "0,_PUBLIC_DOMAIN_ => 3 0"};
    // g1 is asked a second and a third time although no other project was opened in between,
    // because both intermediate steps empty the remembered group.
    QTest::newRow("shares node and project root clear the group")
        << QStringList{"1,g1 => 3 1|g1", "13,x => group:", "1,g1 => 3 1|g1", "1,_GROUP_DOMAIN_ => group:",
                       "1,g1 => 3 1|g1"};
    // Domain type 4 reaches the server as type 0 and without a group id. Type 3 is the whole space
    // itself, so its chain ends after the first request.
    QTest::newRow("asset library asks the public space, whole space asks nothing more")
        << QStringList{"4,LIBRARY_PUBLIC_DOMAIN_ => 3 0", "3,_GLOBAL_DOMAIN_ => 3"};
    // Without the refresh flag, type 2 is answered locally, as the push:all step above shows; with
    // it, one whole-space request goes out.
    QTest::newRow("personal folders with refresh ask the server too") << QStringList{"2,p1,r => 3"};
}

void TstResModel::privilegeSequences()
{
    QFETCH(QStringList, steps);
    QresModel &model = *client->model;
    QStringList expected;
    for (const QString &step : steps) {
        // "1,g1 => " splits into the call "1,g1" and an empty check, so such a step sends its call
        // and adds nothing to the expected list.
        const QStringList parts = step.split(QStringLiteral(" => "));
        const QStringList call = parts.at(0).split(QLatin1Char(','));
        const QString check = parts.value(1);
        // The record grows over all steps of a row, so each step is judged by the pushes added
        // since this count.
        const int pushesBefore = client->record.named("setUserPrivilegeList").size();
        // value(2) yields an empty string when the step has no third field, which makes the
        // refresh flag false.
        model.tryToGetUserPrivilege(call.at(0).toInt(), call.at(1), call.value(2) == QLatin1String("r"));
        if (check == QLatin1String("push:all")) {
            QCOMPARE(client->record.named("setUserPrivilegeList").size(), pushesBefore); // queued
            QTRY_COMPARE_WITH_TIMEOUT(client->record.named("setUserPrivilegeList").size(), pushesBefore + 1, 15000);
            const QJsonObject pushed =
                QJsonDocument::fromJson(client->record.named("setUserPrivilegeList").last().toUtf8()).object();
            // One key fewer than the pushes that follow a server answer, which privilegeCodes
            // counts as eight.
            QCOMPARE(pushed.size(), 7);
            QVERIFY(!pushed.contains("globalDragResPower"));
            for (const QString &k : pushed.keys())
                QVERIFY2(pushed.value(k).toBool(), qPrintable(k));
        } else if (check == QLatin1String("group:")) {
            QVERIFY(model.lastPrivilegeGroupId().isEmpty());
        } else if (!check.isEmpty()) {
            // The server log is not cleared between steps, so the expectation accumulates: after
            // g1 and g2 it reads 3, 1|g1, 3, 1|g2.
            expected += check.split(QLatin1Char(' '));
            // The chain has ended: its last request is recorded and its
            // answer pushed.
            QTRY_COMPARE_WITH_TIMEOUT(privilegeRequests(server), expected, 15000);
            // Each request brings one push, so "3 1|g1" stands for two. Going on before both have
            // arrived would let the next step overtake the chain, and its answer would be dropped.
            const int answers = check.split(QLatin1Char(' ')).size();
            QTRY_VERIFY_WITH_TIMEOUT(client->record.named("setUserPrivilegeList").size() >= pushesBefore + answers,
                                     15000);
        }
    }
    // Covers the steps that wait for nothing: an unexpected request of theirs that the server has
    // recorded shows up as an additional element.
    QCOMPARE(privilegeRequests(server), expected);
}

void TstResModel::privilegeCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("downloadPower");
    // The code is compared as a whole and with its case after blanks around it are removed, so
    // neither the lower-case form nor a longer code with the same beginning grants the right.
    QTest::newRow("exact") << "PID_DOWNLOAD" << true;
    QTest::newRow("blanks around") << " PID_DOWNLOAD " << true;
    QTest::newRow("lower case") << "pid_download" << false;
    QTest::newRow("other code") << "PID_DOWNLOADS" << false;
}

void TstResModel::privilegeCodes()
{
    QFETCH(QString, code);
    QFETCH(bool, downloadPower);
    // Set beforehand so that the clearing checked after the call is visible; a flag that was false
    // already would prove nothing.
    launcher::downloadPower = true;
    // The row's code is in the whole-space answer ("3") and the copy right in the public-space
    // answer ("0"), so the two rights arrive with different answers of one chain.
    QVERIFY(server.setState({{"privileges", QJsonObject{{"3", QJsonArray{QJsonObject{{"privilegeid", code}}}},
                                                        {"0", QJsonArray{QJsonObject{{"privilegeid", "PID_RESOURCE_COPY"}}}}}}}));
    client->model->tryToGetUserPrivilege(0, QStringLiteral("_PUBLIC_DOMAIN_"), true);
    // The flags are cleared when the request goes out.
    QVERIFY(!launcher::downloadPower);
    // Two pushes mean that both answers have been processed. Only then does the flag show whether
    // the second answer kept what the first one granted.
    QTRY_COMPARE_WITH_TIMEOUT(client->record.named("setUserPrivilegeList").size(), 2, 15000);
    QCOMPARE(launcher::downloadPower, downloadPower);
    // The domain answer adds to the whole-space one.
    QVERIFY(launcher::resourceCopy);
    const QJsonObject last = QJsonDocument::fromJson(client->record.named("setUserPrivilegeList").last().toUtf8()).object();
    QCOMPARE(last.size(), 8);
    QCOMPARE(last.value("downloadPower").toBool(), downloadPower);
    QCOMPARE(last.value("resourceCopy").toBool(), true);
}

void TstResModel::overtakenChainIsDropped_data()
{
    // Which of A's requests is held back: its whole-space request (skip 0) or
    // the project request that follows it (skip 1).
    QTest::addColumn<int>("skip");
    QTest::newRow("whole-space answer late") << 0;
    QTest::newRow("project answer late") << 1;
}

void TstResModel::overtakenChainIsDropped()
{
    // skip is also the number of project requests A may have sent in the end: 0 if its whole-space
    // answer was held, 1 if the project request itself was.
    QFETCH(int, skip);
    // A and B grant different rights, so the flags tell whose answer was applied: resourceAdmin
    // could only come from gA and downloadPower only from gB.
    QVERIFY(server.setState({{"privileges", QJsonObject{{"3", QJsonArray()},
                                                        {"1|gA", QJsonArray{QJsonObject{{"privilegeid", "PID_RESOURCE_ADMIN"}}}},
                                                        {"1|gB", QJsonArray{QJsonObject{{"privilegeid", "PID_DOWNLOAD"}}}}}}}));
    // The count of 1 limits the delay to a single request. B's requests are answered at once and
    // overtake A's, which is held for 1500 ms.
    QVERIFY(server.addFault({{"path", kPrivilegePath}, {"skip", skip}, {"count", 1}, {"delayMs", 1500}}));
    LogCapture log;
    QresModel &model = *client->model;
    model.tryToGetUserPrivilege(1, QStringLiteral("gA"));
    // A's held request is on its way before B is asked.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(kPrivilegePath).size(), skip + 1, 15000);
    // With skip 1, A's whole-space answer may already have been pushed legitimately, so only
    // pushes after this point are examined.
    const int pushesBeforeB = client->record.named("setUserPrivilegeList").size();
    model.tryToGetUserPrivilege(1, QStringLiteral("gB"));
    QTRY_VERIFY_WITH_TIMEOUT(privilegeRequests(server).contains(QStringLiteral("1|gB")), 15000);
    // The log line shows that A's late answer has really arrived. Without this wait the checks
    // below could pass merely because it is still held back.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("the answer of an overtaken request is dropped"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(launcher::downloadPower, 15000);
    QVERIFY(!launcher::resourceAdmin);
    // Delivers pushes that are still queued in the event loop, so that a wrong one would be in the
    // record before it is read.
    QCoreApplication::processEvents();
    const QStringList pushes = client->record.named("setUserPrivilegeList").mid(pushesBeforeB);
    QVERIFY(!pushes.isEmpty());
    for (const QString &p : pushes)
        QVERIFY2(!QJsonDocument::fromJson(p.toUtf8()).object().value("resourceAdmin").toBool(), qPrintable(p));
    // A's chain never went on to its project after being overtaken.
    QCOMPARE(privilegeRequests(server).count(QStringLiteral("1|gA")), skip);
}

void TstResModel::canDownloadFile_data()
{
    QTest::addColumn<int>("domainType");
    QTest::addColumn<QString>("adminSetting");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("allowed");
    // Domain type 2 needs neither a right nor the administrator; the next row has the same
    // settings with type 0 and is refused.
    QTest::newRow("personal folders without any right") << 2 << "" << "u-1001" << "" << true;
    QTest::newRow("public space without any right") << 0 << "" << "u-1001" << "" << false;
    QTest::newRow("administrator") << 0 << "admin-1" << "admin-1" << "" << true;
    QTest::newRow("not the administrator") << 0 << "admin-1" << "u-1001" << "" << false;
    // An unset administrator and an empty user id are equal as strings, but this must not make the
    // user an administrator.
    QTest::newRow("empty setting, empty user") << 0 << "" << "" << "" << false;
    QTest::newRow("download") << 0 << "" << "u-1001" << "downloadPower" << true;
    QTest::newRow("basic operation") << 0 << "" << "u-1001" << "resourcesBasicOperation" << true;
    QTest::newRow("operater plus") << 0 << "" << "u-1001" << "resourcesOperaternorPlus" << true;
    QTest::newRow("operater") << 0 << "" << "u-1001" << "resourcesOperater" << true;
    QTest::newRow("admin right") << 0 << "" << "u-1001" << "resourceAdmin" << true;
    // These last three rights do not include downloading when they stand alone, in contrast to the
    // five before them.
    QTest::newRow("drag alone") << 0 << "" << "u-1001" << "globalDragResPower" << false;
    QTest::newRow("copy alone") << 0 << "" << "u-1001" << "resourceCopy" << false;
    QTest::newRow("move alone") << 0 << "" << "u-1001" << "resourceMove" << false;
}

void TstResModel::canDownloadFile()
{
    QFETCH(int, domainType);
    QFETCH(QString, adminSetting);
    QFETCH(QString, user);
    QFETCH(QString, flag);
    QFETCH(bool, allowed);
    // Maps the names used in the rows to the addresses of the global flags, so that a row can
    // switch on exactly one. A name used in a row must be a key here, since value() returns a null
    // pointer for an unknown one.
    const QMap<QString, bool *> flags{{"downloadPower", &launcher::downloadPower},
                                      {"resourcesBasicOperation", &launcher::resourcesBasicOperation},
                                      {"resourcesOperaternorPlus", &launcher::resourcesOperaternorPlus},
                                      {"resourcesOperater", &launcher::resourcesOperater},
                                      {"resourceAdmin", &launcher::resourceAdmin},
                                      {"globalDragResPower", &launcher::globalDragResPower},
                                      {"resourceCopy", &launcher::resourceCopy},
                                      {"resourceMove", &launcher::resourceMove}};
    // The flags are global and may still be set by earlier tests or rows, so all eight are cleared
    // before one is chosen.
    for (bool *f : flags)
        *f = false;
    if (!flag.isEmpty())
        *flags.value(flag) = true;
    launcher::adminUserId = adminSetting;
    Client::login(user);
    QCOMPARE(client->model->canDownloadFile(domainType), allowed);
}

// --- environment ------------------------------------------------------------------------------

void TstResModel::environmentSwitches_data()
{
    QTest::addColumn<QJsonObject>("values");
    // The exact text handed to updateEnv. It is compared as a string, so the key order and the
    // absence of blanks count too.
    QTest::addColumn<QString>("env");
    QTest::addColumn<int>("knndebug");
    // Missing variables give 0 for each switch.
    QTest::newRow("none") << QJsonObject() << R"({"searchMode":0,"useVectorSearch":0})" << 0;
    QTest::newRow("all set") << QJsonObject{{"USE_VECTOR_SEARCH", "1"}, {"FULLTEXT_SEARCH_MODE", "3"}, {"KNNDEBUG", "1"}}
                             << R"({"searchMode":3,"useVectorSearch":1})" << 1;
    // A search mode of 4 falls back to 0, and "true" does not switch the vector search on as "1"
    // does in the row above.
    QTest::newRow("mode 4, vector true") << QJsonObject{{"USE_VECTOR_SEARCH", "true"}, {"FULLTEXT_SEARCH_MODE", "4"}}
                                         << R"({"searchMode":0,"useVectorSearch":0})" << 0;
    // Mode 2 is passed on unchanged, while a KNNDEBUG of "2" counts as off.
    QTest::newRow("mode 2, debug 2") << QJsonObject{{"FULLTEXT_SEARCH_MODE", "2"}, {"KNNDEBUG", "2"}}
                                     << R"({"searchMode":2,"useVectorSearch":0})" << 0;
}

void TstResModel::environmentSwitches()
{
    QFETCH(QJsonObject, values);
    QFETCH(QString, env);
    QFETCH(int, knndebug);
    // Starts from the opposite value, 0 where 1 is expected and 1 where 0 is expected, so the
    // answer has to write the variable in both cases.
    launcher::knndebug = 1 - knndebug;
    QVERIFY(server.setState({{"environment", QJsonObject{{libraryfixture::kTenant, values}}}}));
    // No mount configuration: the unmount goes to a port nothing listens on.
    RcloneControl::setPortForTests(TestSupport::freeTcpPort());
    client->model->init();
    // Comparing with a list of one element also rules out a second push.
    QTRY_COMPARE_WITH_TIMEOUT(client->record.named("updateEnv"), QStringList{env}, 15000);
    QCOMPARE(launcher::knndebug, knndebug);
    TestPorts::restore();
}

void TstResModel::mountConfigurations_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QJsonObject>("parameters");
    // Values that may appear neither in the log nor in rclone's configuration file nor in the
    // stored JSON.
    QTest::addColumn<QStringList>("secrets");
    // The parameters expected after the replacement: secret values give way to names of
    // environment variables, others such as provider and endpoint stay as they are.
    QTest::addColumn<QJsonObject>("sentParameters");
    QTest::newRow("s3") << "s3"
                        << QJsonObject{{"provider", "Minio"}, {"access_key_id", "AKIA-SECRET-ID"},
                                       {"secret_access_key", "s3cr3t-KEY-value"}, {"endpoint", "http://127.0.0.1:9"}}
                        << QStringList{"AKIA-SECRET-ID", "s3cr3t-KEY-value"}
                        << QJsonObject{{"provider", "Minio"}, {"access_key_id", "RCLONE_S3_ACCESS_KEY_ID"},
                                       {"secret_access_key", "RCLONE_S3_SECRET_ACCESS_KEY"},
                                       {"endpoint", "http://127.0.0.1:9"}};
    QTest::newRow("smb") << "smb" << QJsonObject{{"user", "smb-user-secret"}, {"host", "smb-host-secret"}}
                         << QStringList{"smb-user-secret", "smb-host-secret"}
                         << QJsonObject{{"user", "RCLONE_SMB_USER"}, {"host", "RCLONE_SMB_HOST"}};
    // cifs uses the same variable names as smb and is written to rclone's file as type smb, while
    // the stored configuration keeps the type cifs.
    QTest::newRow("cifs") << "cifs" << QJsonObject{{"user", "cifs-user-secret"}, {"host", "cifs-host-secret"}}
                          << QStringList{"cifs-user-secret", "cifs-host-secret"}
                          << QJsonObject{{"user", "RCLONE_SMB_USER"}, {"host", "RCLONE_SMB_HOST"}};
}

void TstResModel::mountConfigurations()
{
    QFETCH(QString, type);
    QFETCH(QJsonObject, parameters);
    QFETCH(QStringList, secrets);
    QFETCH(QJsonObject, sentParameters);
    const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
    if (rclone.isEmpty())
        QSKIP("rclone is not installed");

    // An installation whose mount program is the real rclone, run the way
    // the client runs it.
    QTemporaryDir inst;
    // The temporary directory and everything in it disappears when inst goes out of scope.
    QVERIFY(QDir(inst.path()).mkpath("bin") && QDir(inst.path()).mkpath("db"));
    // The link's name depends on the processor architecture. launcher::cpuArch below must hold the
    // same value, or the client would look for a program of another name.
    QVERIFY(QFile::link(rclone, inst.filePath("bin/") + BaseSlotsClass::mountProgramName(QSysInfo::currentCpuArchitecture())));
    launcher::rcloneExePath = inst.filePath("bin");
    launcher::cpuArch = QSysInfo::currentCpuArchitecture();
    launcher::mountPoint = inst.filePath("m");
    RcloneControl::setPortForTests(TestSupport::freeTcpPort());
    RcloneControl::setCredentials(QString(), QString());
    // These variables are set before the daemon starts, since a child process inherits the
    // environment of its start. They keep rclone's configuration and cache inside the temporary
    // installation and away from the user's own.
    qputenv("RCLONE_CONFIG", inst.filePath("rclone.conf").toUtf8());
    qputenv("RCLONE_CACHE_DIR", inst.filePath("cache").toUtf8());
    qunsetenv("AWS_CA_BUNDLE");

    // The name becomes both the section [store] in rclone's file and the remote "store:" checked
    // below.
    const QJsonObject config{{"name", "store"}, {"type", type}, {"parameters", parameters}};
    QVERIFY(server.setState({{"environment", QJsonObject{{libraryfixture::kTenant,
                                                          QJsonObject{{"LauncherMountConfig", config}}}}}}));
    // Has to exist before init(), so that the search for secrets covers the lines logged during
    // the daemon's start as well.
    LogCapture log;
    client->model->init();
    // updateEnv comes after the mount configuration has been handled, so the checks below need no
    // waiting. The limit is longer than elsewhere because a real process has to start.
    QTRY_VERIFY_WITH_TIMEOUT(client->record.named("updateEnv").size() == 1, 30000);
    const qint64 daemon = BaseSlotsClass::lastRcloneDaemonPid();

    QVERIFY(launcher::canMountRclone);
    QVERIFY2(launcher::initConfigSuccess, "the daemon refused the configuration");
    QCOMPARE(launcher::mountFs, QStringLiteral("store:"));
    QCOMPARE(launcher::mountConfigJson.value("type").toString(), type);
    QCOMPARE(launcher::mountConfigJson.value("env_auth").toBool(), true);
    // The whole object is compared, so a parameter that was lost, added or left unreplaced is
    // noticed.
    QCOMPARE(launcher::mountConfigJson.value("parameters").toObject(), sentParameters);
    QFile written(inst.filePath("rclone.conf"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray conf = written.readAll();
    QVERIFY2(conf.contains("[store]"), conf.constData());
    QVERIFY2(conf.contains(type == QLatin1String("s3") ? "type = s3" : "type = smb"), conf.constData());
    const QString logged = log.lines().join(QLatin1Char('\n'));
    // Each secret is looked for in all three places. The message of the first check names the
    // secret that was found in the log.
    for (const QString &secret : secrets) {
        QVERIFY2(!logged.contains(secret), qPrintable(secret));
        QVERIFY(!conf.contains(secret.toUtf8()));
        QVERIFY(!libraryfixture::compactJson(launcher::mountConfigJson).contains(secret));
    }
    // Only a positive number names a single process: kill() with 0 signals the caller's own
    // process group, and with -1 every process it may signal.
    if (daemon > 0)
        ::kill(static_cast<pid_t>(daemon), SIGTERM);
    TestPorts::restore();
    RcloneControl::setCredentials(QString(), QString());
}

void TstResModel::noMountConfigurationUnmounts()
{
    // The daemon's port is the fake server's: the unmount is recorded there.
    RcloneControl::setPortForTests(server.port());
    // Starts as true, so the false checked below has to come from handling the answer.
    launcher::canMountRclone = true;
    // A configuration with a type but neither name nor parameters is treated like none: the client
    // unmounts and creates no remote.
    QVERIFY(server.setState({{"environment", QJsonObject{{libraryfixture::kTenant,
                                                          QJsonObject{{"LauncherMountConfig", QJsonObject{{"type", "s3"}}}}}}}}));
    client->model->init();
    QTRY_VERIFY_WITH_TIMEOUT(!server.requests("/mount/unmount").isEmpty(), 15000);
    QVERIFY(!launcher::canMountRclone);
    QVERIFY(server.requests("/config/create").isEmpty());
    TestPorts::restore();
}

void TstResModel::workModeChangeRefreshesOnce()
{
    // The visible tab decides which tool bar is refreshed: tab 1 leads to assetToolBar here, tab 0
    // to toolBar in wholeSpaceListedAgainWhenDomainsArrive.
    client->session->showTab(1);
    // Removes whatever showTab() recorded, because the comparison below is with the complete list
    // of calls.
    client->record.calls.clear();
    client->session->initSetting(QStringLiteral(R"({"workMode":1})"));
    QCOMPARE(launcher::workMode, 1);
    QCOMPARE(client->record.calls, QStringList{"assetToolBar.refresh:false,true"});
    client->record.calls.clear();
    // Settings that do not contain workMode must not cause a refresh.
    client->session->initSetting(QStringLiteral(R"({"dragUseHightCodeFile":false})"));
    QVERIFY(client->record.calls.isEmpty());
}

void TstResModel::domainIdsAreJoinedOnce()
{
    // The two entries overlap in b. The expected "a,b,c" holds it once and keeps the order of
    // first appearance.
    QVERIFY(server.setState({{"domains", QJsonObject{{libraryfixture::kUser,
                                                      QJsonArray{QJsonObject{{"domainId", "a,b"}},
                                                                 QJsonObject{{"domainId", "b,c"}}}}}}}));
    launcher::domainIds.clear();
    RcloneControl::setPortForTests(TestSupport::freeTcpPort());
    client->model->init();
    QTRY_COMPARE_WITH_TIMEOUT(launcher::domainIds, QStringLiteral("a,b,c"), 15000);
    TestPorts::restore();
}

void TstResModel::wholeSpaceListedAgainWhenDomainsArrive_data()
{
    QTest::addColumn<QString>("knownDomains");
    QTest::addColumn<QString>("folderId");
    QTest::addColumn<bool>("overtaken");
    // How often toolBar.refresh is called once the domain list has arrived.
    QTest::addColumn<int>("refreshes");
    // Right after login the page may list the whole space before the domain
    // list has come back: that listing asked for no domain at all.
    QTest::newRow("listed before the domains") << QString() << QStringLiteral("_GLOBAL_DOMAIN_") << false << 1;
    QTest::newRow("listed with no folder id") << QString() << QString() << false << 1;
    // The answer brings "a,b" and thus more than the known "a", but the listing did ask for a
    // domain, so it is not repeated.
    QTest::newRow("domains already known") << QStringLiteral("a") << QStringLiteral("_GLOBAL_DOMAIN_") << false << 0;
    // The user moved on before the domains came: what is shown is not listed again.
    QTest::newRow("a folder listed since") << QString() << QStringLiteral("_GLOBAL_DOMAIN_") << true << 0;
}

void TstResModel::wholeSpaceListedAgainWhenDomainsArrive()
{
    QFETCH(QString, knownDomains);
    QFETCH(QString, folderId);
    QFETCH(bool, overtaken);
    QFETCH(int, refreshes);
    QVERIFY(server.setState({{"domains", QJsonObject{{libraryfixture::kUser,
                                                      QJsonArray{QJsonObject{{"domainId", "a,b"}}}}}}}));
    // Has to be set before the search, since what counts is whether domains were known when the
    // whole space was listed.
    launcher::domainIds = knownDomains;
    client->session->showTab(0);
    client->model->onResSearch(3, QString(), true, QString(), folderId, QString());
    // The second search lists an ordinary folder and so replaces the whole space as the listing
    // being shown.
    if (overtaken)
        client->model->onResSearch(0, QString(), true, QString(), QStringLiteral("f-news"), QString());
    // Only refreshes caused by the domain answer may be counted, not calls made by the tab change
    // or the searches.
    client->record.calls.clear();
    RcloneControl::setPortForTests(TestSupport::freeTcpPort());
    client->model->init();
    // No row starts with "a,b", so the wait cannot end before the answer has been applied.
    QTRY_COMPARE_WITH_TIMEOUT(launcher::domainIds, QStringLiteral("a,b"), 15000);
    TestPorts::restore();
    QCOMPARE(client->record.calls.count(QStringLiteral("toolBar.refresh:false,false")), refreshes);
    // A second domain answer does not list again.
    client->record.calls.clear();
    // The slot is called directly with the same list, which leaves no network answer to wait for
    // before counting.
    client->model->loadDomainByPidListSlot(QJsonArray{QJsonObject{{"domainId", "a,b"}}});
    QCOMPARE(client->record.calls.count(QStringLiteral("toolBar.refresh:false,false")), 0);
}

// Provides main() with an application object, whose event loop the QTRY macros need. The moc
// output is included after it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TstResModel)
#include "tst_resmodel.moc"
