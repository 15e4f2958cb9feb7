// The folder, resource operation and transfer requests of the server client
// against the fake resource server over the libraries fixture: each request
// as the server recorded it, hostile values, the replies and their
// reductions, every failure road with its one outcome, and the library
// changed by the operations as the next listing sees it.

#include "libraryfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <functional>

using namespace libraryfixture;

using Call = std::function<QString(WebNet &)>;
// QtTest keeps row values in QVariant, so the function type has to be declared to Qt's metatype
// system before addColumn<Call> and QFETCH(Call, ...) compile. The macro belongs at global scope,
// which is why it stands above the anonymous namespace.
Q_DECLARE_METATYPE(Call)

namespace {

// Builds an array of two-element arrays instead of an object, because an object would sort its
// names and keep just one of two equal ones. The delete row needs both: id r-0001 and then id
// r-0002 stay two entries in that order.
QJsonArray pairs(std::initializer_list<std::pair<const char *, QString>> items)
{
    QJsonArray out;
    for (const auto &item : items)
        out.append(QJsonArray{QString::fromUtf8(item.first), item.second});
    return out;
}

// Compared as an ordered array with what appHeaders returns, so the order and the exact text
// count, down to the missing blank before charset here and its presence in the JSON set below.
const QJsonArray kGetHeaders = pairs({{"ZUBINGORE", "ZUB"}, {"SOURCE", "Launcher"}, {"Content-Type", "text/html;charset=UTF-8"}});
// Expected for requests with a JSON body, but also for the DELETE row and for one GET, the
// dialog's favourite folders.
const QJsonArray kJsonHeaders =
    pairs({{"ZUBINGORE", "ZUB"}, {"SOURCE", "Launcher"}, {"Content-Type", "application/json; charset=utf-8"}});

// Folder nodes of a signal, named, then freed (the listener owns them).
void takeNodes(SResFolderListAry &list, QStringList *names)
{
    // The names are copied out first; the nodes must not be read once the next statement has freed
    // them.
    for (const SResFolderList *node : list)
        names->append(node->name);
    deleteFolderNodes(list);
}

// Lets a call with a bool result fit the QString result of Call. failureRoads puts this text in
// front of the logged signals and compares it with "true" or "false".
QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Table-driven tests that share one server process. A row runs a client method, waits until the
// server has the request or the client has no reply pending, then compares the server's record or
// the logged signals. Exact counts and at(0) are used throughout, so the tests depend on init
// starting each row with an empty record and fresh client globals, and on cleanup letting no
// request run on into the next row.
class TstResourceRequests : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. When the server doesn't start, QtTest runs none of the
    // tests, and the message carries the server's own error text.
    void initTestCase()
    {
        QVERIFY2(startLibraryServer(server), qPrintable(server.errorString()));
    }

    // QtTest calls this before each data row, but after the _data function has built the whole
    // table. Client state a row needs is therefore set in the test or inside its Call; set in the
    // _data function, it would be gone by the time the row runs.
    void init()
    {
        // Counts such as "exactly one request" hold only from an empty record, and faults or state
        // set by one row must not answer the next.
        QVERIFY(server.reset());
        // Rows write launcher globals such as the download target ids. downloadTargets expects an
        // empty asset target without setting it first, so it relies on this call.
        resetClientState();
    }

    // QtTest runs this after a failed row too, so a cap of 300 set by failureRoads doesn't outlive
    // its row.
    void cleanup()
    {
        NetworkHelper::setTimeoutCapForTests(0);
        // A reply still under way would otherwise finish during the next row, and a late request
        // would appear in that row's record.
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
    }

    // Every request as the server recorded it: verb, path as sent, query in
    // order, the headers the client sets, and the body.
    void requestsAsRecorded_data()
    {
        // The text a Call returns isn't looked at in this test; failureRoads is the one that
        // compares it. Here the calls serve to send their request.
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("rawPath");
        QTest::addColumn<QJsonArray>("query");
        QTest::addColumn<QJsonArray>("headers");
        QTest::addColumn<QJsonValue>("body"); // object: compared parsed; text: compared as sent

        const QString rm = QStringLiteral("/resourcemanagerservice/api/");
        const QString dl = QStringLiteral("/downloadservice/api/downloadApplication/");
        // The blank after the colon is deliberate: a client that parsed and rewrote the text would
        // send {"caller":"text as given"}, and the comparison as text would fail.
        const QString caller = QStringLiteral("{\"caller\": \"text as given\"}");
        // Wraps text as a JSON string, so body.isObject() is false and requestsAsRecorded compares
        // the body character by character.
        auto sent = [](const QString &text) { return QJsonValue(text); };

        // The last argument, true, doesn't travel: the body has recursively false. That flag comes
        // back to the listener with LoadChildFolderFinished, as folderLoads checks.
        QTest::newRow("child folders")
            << Call([](WebNet &n) {
                   SResFolderListAry list;
                   n.LoadChildFolderByParentID(list, 0, "_PUBLIC_DOMAIN_", "公共空间", "u-1001", "demo-tenant", true);
                   return QString();
               })
            << "POST" << rm + "resource/container/get" << QJsonArray() << kJsonHeaders
            << QJsonValue(QJsonObject{{"parentId", "_PUBLIC_DOMAIN_"}, {"recursively", false},
                                      {"tenantId", "demo-tenant"}, {"userId", "u-1001"}});
        // The caller passes no tenant, yet tenantId must be in the query, in third place after
        // userId and parentId.
        QTest::newRow("favourite folders")
            << Call([](WebNet &n) {
                   SResFolderListAry list;
                   n.LoadChildFolderByFolderID(list, "u-1001_MY_FAVORITE", "收藏", "u-1001", 17);
                   return QString();
               })
            << "GET" << "/mox/api/user/folder"
            << pairs({{"userId", "u-1001"}, {"parentId", "u-1001_MY_FAVORITE"}, {"tenantId", "demo-tenant"}})
            << kGetHeaders << QJsonValue(QString());
        // The parent given by the caller is not sent: "any parent" goes in, and parentId leaves as
        // an empty string.
        QTest::newRow("share folders")
            << Call([](WebNet &n) {
                   SResFolderListAry list;
                   n.LoadChildFolderByShareID(list, "any parent", "n", "u-1001", 15);
                   return QString();
               })
            << "POST" << rm + "resource/getUserShareFolder" << QJsonArray() << kJsonHeaders
            << QJsonValue(QJsonObject{{"userId", "u-1001"}, {"tenantId", "demo-tenant"}, {"parentId", ""},
                                      {"start", 0}, {"limit", 10000}});
        // Compared as text, so the order of the members, the absent blanks and the unescaped
        // Chinese characters are all part of the expectation. The filter on projects in progress
        // is what limits the result in folderLoads.
        QTest::newRow("whole tree")
            << Call([](WebNet &n) {
                   SResFolderListAry list;
                   n.ReadALLFolder(list, "u-1001", "_GROUP_DOMAIN_", "demo-tenant");
                   return QString();
               })
            << "POST" << "/mox/api/resource/folder/load" << QJsonArray() << kJsonHeaders
            << sent(QStringLiteral("{\"request\":{\"metadataFilter\":[{\"选题状态\":\"进行中\"}],\"operation\":\"list\","
                                   "\"parentFolderId\":\"_GROUP_DOMAIN_\",\"recursively\":true,\"tenantId\":\"demo-tenant\","
                                   "\"token\":\"\",\"userId\":\"u-1001\"}}"));
        // The text is captured by value because the Call runs after the _data function has
        // returned and its locals are gone. The same holds for the other rows that pass it on.
        QTest::newRow("create folder") << Call([caller](WebNet &n) { n.createFolder(caller); return QString(); })
                                       << "POST" << rm + "resource/container" << QJsonArray() << kJsonHeaders << sent(caller);
        // Same path as creating a folder; the verb PUT alone tells the server that this is a
        // rename.
        QTest::newRow("rename folder") << Call([caller](WebNet &n) { n.eidtFolder(caller); return QString(); })
                                       << "PUT" << rm + "resource/container" << QJsonArray() << kJsonHeaders << sent(caller);
        // The kind comes before the id in the path although the call takes the id first, and the
        // tenant forms the last segment.
        QTest::newRow("project space")
            << Call([](WebNet &n) { return boolText(n.GetFolderSpace("p-election", "group", "demo-tenant")); })
            << "GET" << "/storagemanagerservice/api/storage/space/group/p-election/demo-tenant" << QJsonArray()
            << kGetHeaders << QJsonValue(QString());
        // An empty tenant drops the last segment altogether: the path ends in /public/f-news, with
        // no trailing slash and no empty segment.
        QTest::newRow("public space, no tenant")
            << Call([](WebNet &n) { return boolText(n.GetFolderSpace("f-news", "public", "")); })
            << "GET" << "/storagemanagerservice/api/storage/space/public/f-news" << QJsonArray() << kGetHeaders
            << QJsonValue(QString());
        // Same path as the child folders row, but the body has one more member, operation "new".
        // User and tenant are filled in by the client, not by the caller.
        QTest::newRow("dialog folder tree")
            << Call([](WebNet &n) { return n.loadResTreeByParentId(1, "_GROUP_DOMAIN_").left(14); })
            << "POST" << rm + "resource/container/get" << QJsonArray() << kJsonHeaders
            << QJsonValue(QJsonObject{{"operation", "new"}, {"parentId", "_GROUP_DOMAIN_"}, {"recursively", false},
                                      {"tenantId", "demo-tenant"}, {"userId", "u-1001"}});
        // A GET that carries the JSON content type, unlike the other GET rows. Its numbers and
        // flags are sent as query text: "1" and "true".
        QTest::newRow("dialog favourite folders")
            << Call([](WebNet &n) { return n.loadUserFolderList().left(17); })
            << "GET" << rm + "user/folder"
            << pairs({{"type", "1"}, {"recursively", "true"}, {"tenantId", "demo-tenant"}, {"userId", "u-1001"}})
            << kJsonHeaders << QJsonValue(QString());
        // The node id holds two facts: the suffix _MYSHARE is cut off and becomes shareType 1, and
        // the rest, g-news, is sent as groupId.
        QTest::newRow("group shares made")
            << Call([](WebNet &n) { return n.getGroupShareResourceIds("g-news_MYSHARE"); })
            << "POST" << rm + "resource/getGroupShareFolder" << QJsonArray() << kJsonHeaders
            << QJsonValue(QJsonObject{{"tenantId", "demo-tenant"}, {"userId", "u-1001"}, {"parentId", ""},
                                      {"groupId", "g-news"}, {"shareType", 1}, {"start", 0}, {"limit", 100}});
        // The counterpart suffix _SHARE2Me gives shareType 0, with g-sport left as groupId.
        QTest::newRow("group shares received")
            << Call([](WebNet &n) { return n.getGroupShareResourceIds("g-sport_SHARE2Me"); })
            << "POST" << rm + "resource/getGroupShareFolder" << QJsonArray() << kJsonHeaders
            << QJsonValue(QJsonObject{{"tenantId", "demo-tenant"}, {"userId", "u-1001"}, {"parentId", ""},
                                      {"groupId", "g-sport"}, {"shareType", 0}, {"start", 0}, {"limit", 100}});
        // Here start and limit are both -1, where the group requests send 0 and 100.
        QTest::newRow("share ids")
            << Call([](WebNet &n) { return compactJson(n.getUserShareFolderIds(0)).left(22); })
            << "POST" << rm + "resource/getAllShareByUser" << QJsonArray() << kJsonHeaders
            << QJsonValue(QJsonObject{{"tenantId", "demo-tenant"}, {"userId", "u-1001"}, {"parentId", ""},
                                      {"start", -1}, {"limit", -1}, {"shareType", 0}});
        QTest::newRow("rename resource") << Call([caller](WebNet &n) { n.updateResource(caller); return QString(); })
                                         << "PUT" << rm + "resource" << QJsonArray() << kJsonHeaders << sent(caller);
        QTest::newRow("copy") << Call([caller](WebNet &n) { n.copyResource(caller); return QString(); })
                              << "POST" << rm + "resource/copy" << QJsonArray() << kJsonHeaders << sent(caller);
        QTest::newRow("move") << Call([caller](WebNet &n) { n.moveResource(caller); return QString(); })
                              << "POST" << rm + "resource/move" << QJsonArray() << kJsonHeaders << sent(caller);
        // Reading the rules and submitting for review share one path. GET with a query reads, POST
        // with a body submits, which is also why the fault in syncAnswers names its method.
        QTest::newRow("review rules") << Call([](WebNet &n) { n.getCensorRule(); return QString(); })
                                      << "GET" << rm + "resource/censor"
                                      << pairs({{"userId", "u-1001"}, {"tenantId", "demo-tenant"}}) << kGetHeaders
                                      << QJsonValue(QString());
        QTest::newRow("review submission") << Call([caller](WebNet &n) { n.submitCensor(caller); return QString(); })
                                           << "POST" << rm + "resource/censor" << QJsonArray() << kJsonHeaders
                                           << sent(caller);
        // The caller's text is taken apart and rebuilt: its two ids come first as separate
        // parameters of the same name, followed by four the client adds. The request has no body
        // although it carries the JSON content type.
        QTest::newRow("delete")
            << Call([](WebNet &n) { return QString::number(n.deleteResource("id=r-0001&id=r-0002&")); })
            << "DELETE" << rm + "resource"
            << pairs({{"id", "r-0001"}, {"id", "r-0002"}, {"userId", "u-1001"}, {"sourceSystem", "ZUB"},
                      {"syncMode", "1"}, {"deleteQuote", "0"}})
            << kJsonHeaders << QJsonValue(QString());
        // left(0) reduces the reply to an empty text, since just the request matters in this row.
        QTest::newRow("free folder name")
            << Call([caller](WebNet &n) { return n.addSameResourceToNewName(caller).left(0); })
            << "POST" << rm + "resource/container/addSameResourceToNewName" << QJsonArray() << kJsonHeaders
            << sent(caller);
        QTest::newRow("add to favourites") << Call([caller](WebNet &n) { return n.resourceLink(caller).left(0); })
                                           << "POST" << rm + "user/folder/resourceLink" << QJsonArray() << kJsonHeaders
                                           << sent(caller);
        QTest::newRow("remove from favourites")
            << Call([caller](WebNet &n) { return n.deleteResLink(caller).left(0); })
            << "POST" << rm + "user/folder/resourceLink/deleteResourceLinkByPost" << QJsonArray() << kJsonHeaders
            << sent(caller);
        // Tenant, user and resource id follow the fixed path in this order, so the first argument
        // of the call ends up as the last segment. The caller's text is the body.
        QTest::newRow("share link")
            << Call([caller](WebNet &n) { return n.createShareResLink("r-0001", caller).left(15); })
            << "POST" << rm + "resource/shareFile/addShareFile/demo-tenant/u-1001/r-0001" << QJsonArray()
            << kJsonHeaders << sent(caller);
        QTest::newRow("may operate") << Call([caller](WebNet &n) { return n.userCanOpearte(caller).left(0); })
                                     << "POST" << rm + "resource/userCanOpearte" << QJsonArray() << kJsonHeaders
                                     << sent(caller);
        // This request sets no Content-Type, so it has its own header list instead of kGetHeaders.
        QTest::newRow("file type")
            << Call([](WebNet &n) { return boolText(n.checkFileTypeCanSupport("mxf")); })
            << "GET" << "/storagemanagerservice/api/storage/fileType" << pairs({{"extension", "mxf"}})
            << pairs({{"ZUBINGORE", "ZUB"}, {"SOURCE", "Launcher"}}) << QJsonValue(QString());
        // The caller hands over a complete URL, so the row captures this and asks the running
        // server for its base address when the call is made.
        QTest::newRow("download report")
            << Call([this](WebNet &n) {
                   n.updateStatusToServer(server.baseUrl() + "/webnet/echo", QJsonObject{{"taskId", "t1"}, {"status", 5}});
                   return QString();
               })
            << "POST" << "/webnet/echo" << QJsonArray() << kJsonHeaders
            << QJsonValue(QJsonObject{{"taskId", "t1"}, {"status", 5}});
        // The task id t1 appears nowhere in the request; the body is the caller's text and nothing
        // else. The same goes for the row by task.
        QTest::newRow("files by resource")
            << Call([caller](WebNet &n) { n.loadDownloadFilesByResourceId("t1", caller); return QString(); })
            << "POST" << dl + "loadDownloadFilesByResIds" << QJsonArray() << kJsonHeaders << sent(caller);
        QTest::newRow("files by task")
            << Call([caller](WebNet &n) { n.loadDownloadFilesByTskId("t1", caller); return QString(); })
            << "POST" << dl + "loadDownloadFilesById" << QJsonArray() << kJsonHeaders << sent(caller);
        QTest::newRow("task ids of an application")
            << Call([](WebNet &n) { n.loadDownloadTaskIdListByApplicationId("app-1"); return QString(); })
            << "GET" << dl + "loadTaskIdListByApplicationId" << pairs({{"id", "app-1"}}) << kGetHeaders
            << QJsonValue(QString());
        // Shared by both download rows. Unset members are sent as empty strings rather than left
        // out, so a dropped member makes the comparison fail.
        const QJsonObject application{{"id", "app-1"}, {"destPathId", ""}, {"localType", 2}, {"lvEffectTemplate", ""},
                                      {"purpose", ""}, {"transcode", ""}};
        // The flags true, false give the long list of fileTypeIds and the production target. In
        // and out points go out as JSON numbers: 1.5 keeps its fraction and 250 stays 250.
        QTest::newRow("download application, high rendition")
            << Call([](WebNet &n) {
                   // Set inside the call because init has reset the client state since the table
                   // was built.
                   launcher::downloadTargetId = "t-prod-1";
                   return boolText(n.addDownloadApplication("app-1", "task-1", "r-0001", "早间新闻", 1.5, 250, true, false));
               })
            << "POST" << "/downloadservice/downloadApplication/addDownloadApplication" << QJsonArray() << kJsonHeaders
            << QJsonValue(QJsonObject{{"application", application},
                                      {"resourceList", QJsonArray{QJsonObject{{"id", "r-0001"}, {"name", "早间新闻"},
                                                                              {"inpoint", 1.5}, {"outpoint", 250},
                                                                              {"taskId", "task-1"},
                                                                              {"fileTypeIds", "UHD_4K,HDV,SDV,MONO"}}}},
                                      {"targetid", "t-prod-1"}, {"userid", "u-1001"}, {"tenantId", "demo-tenant"}});
        QTest::newRow("download application, asset library, low rendition")
            << Call([](WebNet &n) {
                   // Both targets are filled, so t-asset-1 in the body shows that the flags chose
                   // it, not that it was the one id available.
                   launcher::downloadTargetId = "t-prod-1";
                   launcher::downloadAssetLibTargetId = "t-asset-1";
                   return boolText(n.addDownloadApplication("app-1", "task-2", "r-0002", "x", 0, 0, false, true));
               })
            << "POST" << "/downloadservice/downloadApplication/addDownloadApplication" << QJsonArray() << kJsonHeaders
            << QJsonValue(QJsonObject{{"application", application},
                                      {"resourceList", QJsonArray{QJsonObject{{"id", "r-0002"}, {"name", "x"},
                                                                              {"inpoint", 0}, {"outpoint", 0},
                                                                              {"taskId", "task-2"},
                                                                              {"fileTypeIds", "LOW"}}}},
                                      {"targetid", "t-asset-1"}, {"userid", "u-1001"}, {"tenantId", "demo-tenant"}});
        QTest::newRow("download targets")
            << Call([](WebNet &n) { n.loadDownLoadTargetId(); return QString(); })
            << "GET" << "/mox/api/app/loadLocalDownloadTargetList"
            << pairs({{"tenantId", "demo-tenant"}, {"userId", "u-1001"}}) << kGetHeaders << QJsonValue(QString());
        // The task ids t1,t2 stay with the client: they aren't in the request, and
        // appointmentAnswers shows them put into the answer afterwards.
        QTest::newRow("appointment of a batch")
            << Call([caller](WebNet &n) { n.requestUploadPath("t1,t2", caller); return QString(); })
            << "POST" << "/mox/api/app/appoinment" << QJsonArray() << kJsonHeaders << sent(caller);
        // The size is above 2147483647, the largest 32-bit signed value, so a cut to int anywhere
        // on the way would show. The folder id equals the user's id, and with domain type 2 it is
        // sent as _PERSON_DOMAIN_.
        QTest::newRow("appointment of a file")
            << Call([](WebNet &n) { n.ReadUploadPath("task-9", "采访.mp4", 5000000000LL, "u-1001", 2, "u-1001"); return QString(); })
            << "POST" << "/mox/api/app/appoinment" << QJsonArray() << kJsonHeaders
            << QJsonValue(QJsonObject{{"tenantId", "demo-tenant"}, {"source", "Launcher"}, {"domainId", "_PERSON_DOMAIN_"},
                                      {"folderId", "_PERSON_DOMAIN_"}, {"oriFileName", "采访.mp4"},
                                      {"ticketList", QJsonArray{QJsonObject{{"fileId", "task-9"},
                                                                            {"sizeReserved", 5000000000.0}}}}});
    }

    // Runs one row: makes the call, waits for its request and compares the record part by part,
    // the address first, so that a failure names the part that differs.
    void requestsAsRecorded()
    {
        QFETCH(Call, call);
        QFETCH(QString, method);
        QFETCH(QString, rawPath);
        QFETCH(QJsonArray, query);
        QFETCH(QJsonArray, headers);
        QFETCH(QJsonValue, body);
        WebNet net;
        call(net);
        // Some calls return before their request has reached the server, so the count is polled.
        // Those that wait for their reply pass on the first look.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 5000);
        const QJsonObject r = server.requests().at(0).toObject();
        QCOMPARE(r.value("method").toString(), method);
        QCOMPARE(r.value("rawPath").toString(), rawPath);
        QCOMPARE(r.value("queryItems").toArray(), query);
        QCOMPARE(appHeaders(r), headers);
        // Two ways to compare: an object goes through the parser, so member order and blanks don't
        // count; text must match exactly. Requests without a body have an empty string in the
        // table.
        if (body.isObject())
            QCOMPARE(bodyObject(r), body.toObject());
        else
            QCOMPARE(r.value("body").toString(), body.toString());
    }

    // Hostile values arrive as one value, in a query as in a path segment;
    // segments that would change the path are refused, nothing is sent.
    void hostileValues_data()
    {
        // Only the use as a path segment depends on the value. In a query each value here is
        // accepted, even the empty one.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("segmentRefused");
        // Each value would turn into something else if inserted unencoded: "a&userId=b" would add
        // a parameter, "%41" would be read as "A", "#" would end the query and "+" could be read
        // as a blank.
        for (const char *v : {"a&userId=b", "a/b", "%", "%41", "#", "+", "a b", "中文", "?x=1"})
            QTest::newRow(v) << QString::fromUtf8(v) << false;
        // As path segments, ".." and "." are resolved away when a URL is normalised, and an empty
        // one leaves two slashes together. Percent-encoding can't help, as a dot has no need of it
        // and an empty text has nothing to encode.
        QTest::newRow("..") << ".." << true;
        QTest::newRow(".") << "." << true;
        QTest::newRow("empty") << "" << true;
    }

    // Sends the same value through two query requests and two path requests, then takes the record
    // apart again and expects the value back unchanged.
    void hostileValues()
    {
        QFETCH(QString, value);
        QFETCH(bool, segmentRefused);
        WebNet net;
        SResFolderListAry list;
        net.LoadChildFolderByFolderID(list, value, "n", "u-1001", 17);
        QVERIFY(!net.checkFileTypeCanSupport(value));
        // The bool result says whether the request was sent, so a refused segment gives false at
        // once.
        QCOMPARE(net.GetFolderSpace(value, "public", "demo-tenant"), !segmentRefused);
        net.createShareResLink(value, "{}");
        // The two query requests go out either way. With a refused segment the other two are
        // missing, which leaves 2 instead of 4.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), segmentRefused ? 2 : 4, 5000);

        // Returns the names of all parameters next to the wanted value. The value alone wouldn't
        // show a parameter that had been added by splitting.
        auto queryValue = [this](const char *path, const char *name) {
            const QJsonArray items = server.requests(path).at(0).toObject().value("queryItems").toArray();
            QStringList names;
            QString found;
            for (const QJsonValue &item : items) {
                names << item.toArray().at(0).toString();
                if (names.last() == QLatin1String(name))
                    found = item.toArray().at(1).toString();
            }
            return qMakePair(names, found);
        };
        const auto folder = queryValue("/mox/api/user/folder", "parentId");
        // With "a&userId=b" sent unencoded, the list would have a second userId after parentId and
        // this comparison would fail.
        QCOMPARE(folder.first, (QStringList{"userId", "parentId", "tenantId"}));
        QCOMPARE(folder.second, value);
        const auto type = queryValue("/storagemanagerservice/api/storage/fileType", "extension");
        QCOMPARE(type.first, QStringList{"extension"});
        QCOMPARE(type.second, value);
        // The two path requests were never sent, so there are no segments to look at.
        if (segmentRefused)
            return;
        // The segments as sent, decoded one by one.
        auto segments = [this](const char *prefix) {
            for (const QJsonValue &r : server.requests()) {
                const QString raw = r.toObject().value("rawPath").toString();
                if (raw.startsWith(QLatin1String(prefix))) {
                    // The path is split while still encoded and decoded afterwards. "a/b" travels
                    // as a%2Fb and stays one segment; decoding first would make two of it.
                    QStringList out;
                    for (const QString &s : raw.mid(int(strlen(prefix))).split('/'))
                        out << QUrl::fromPercentEncoding(s.toUtf8());
                    return out;
                }
            }
            // A marker that equals none of the expected lists, so a missing request fails the
            // comparison with readable text.
            return QStringList{"not sent"};
        };
        QCOMPARE(segments("/storagemanagerservice/api/storage/space/"), (QStringList{"public", value, "demo-tenant"}));
        QCOMPARE(segments("/resourcemanagerservice/api/resource/shareFile/addShareFile/"),
                 (QStringList{"demo-tenant", "u-1001", value}));
    }

    // The delete takes the caller's text apart strictly and sends each id as
    // one value; ordinary ids give the request they always gave.
    void deleteIdText_data()
    {
        // The accepted form is "id=", a value and "&", repeated. Text that departs from it
        // anywhere is refused as a whole, not trimmed to its good part.
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("rawQuery"); // empty: refused, nothing sent
        // Parameters the client appends after the ids, in this fixed order.
        const QString tail = QStringLiteral("userId=u-1001&sourceSystem=ZUB&syncMode=1&deleteQuote=0");
        QTest::newRow("two ids") << "id=r-0001&id=f-empty&" << "id=r-0001&id=f-empty&" + tail;
        // Checks the raw query, since a decoded one would hide the encoding: a blank becomes %20
        // and a plus becomes %2B, because many servers read a bare + as a blank.
        QTest::newRow("blank and plus encoded") << "id=a b&id=c+d&" << "id=a%20b&id=c%2Bd&" + tail;
        QTest::newRow("empty") << "" << "";
        // The closing "&" is part of the form, also for a single id.
        QTest::newRow("no trailing &") << "id=r-0001" << "";
        QTest::newRow("empty id") << "id=&" << "";
        QTest::newRow("other key") << "x=r-0001&" << "";
        // The first part, id=r-0001, is well formed, but the second has another key, so not even
        // r-0001 is deleted.
        QTest::newRow("smuggled parameter") << "id=r-0001&userId=u-9&" << "";
        // A second "=" makes the part ambiguous, so it's refused instead of being encoded.
        QTest::newRow("= inside an id") << "id=a=b&" << "";
    }

    void deleteIdText()
    {
        QFETCH(QString, ids);
        QFETCH(QString, rawQuery);
        WebNet net;
        // The call returns after its reply, so the record can be read below without polling.
        const int status = net.deleteResource(ids);
        if (rawQuery.isEmpty()) {
            // 0 is not an HTTP status, so callers can tell a refused text from an answer.
            // failureRoads gets the same 0 for a time-out.
            QCOMPARE(status, 0);
            QVERIFY(server.requests().isEmpty());
            return;
        }
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().at(0).toObject().value("rawQuery").toString(), rawQuery);
        // Unknown ids are reported by the server's results; the status is 200.
        QCOMPARE(status, 200);
    }

    // Move and copy answers reduced to one verdict, one signal per request,
    // also for an error answer that carries the per-item results.
    void moveAndCopyResults_data()
    {
        // The expected object is the server's answer with success and description added, not a new
        // one: results and other members have to survive.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QJsonObject>("expected");
        // One per-item result as the server gives it, with its text nested under description and
        // zh.
        auto entry = [](bool ok, const char *zh) {
            return QJsonObject{{"success", ok}, {"description", QJsonObject{{"zh", zh}}}};
        };
        // When each item succeeds, the verdict's description is empty; the items' own "成功" isn't
        // taken over.
        const QJsonArray allOk{entry(true, "成功"), entry(true, "成功")};
        // Two failures with different texts: the description of the first one, "对象重名", becomes the
        // verdict's, and "第三个" shows up only inside results.
        const QJsonArray secondFails{entry(true, "成功"), entry(false, "对象重名"), entry(false, "第三个")};
        QTest::newRow("all succeed") << 200 << compactJson(QJsonObject{{"results", allOk}})
                                     << QJsonObject{{"results", allOk}, {"success", true}, {"description", ""}};
        QTest::newRow("second of three fails") << 200 << compactJson(QJsonObject{{"results", secondFails}})
                                               << QJsonObject{{"results", secondFails}, {"success", false},
                                                              {"description", "对象重名"}};
        // A missing success member counts as a failure, and the missing description gives an empty
        // text.
        QTest::newRow("entry without success")
            << 200 << R"({"results": [{"id": "x"}]})"
            << QJsonObject{{"results", QJsonArray{QJsonObject{{"id", "x"}}}}, {"success", false}, {"description", ""}};
        // With no items there is nothing to judge: the answer passes through as it came, n
        // included, and gets no success member. Listeners have to cope with its absence.
        QTest::newRow("empty results") << 200 << R"({"results": [], "n": 1})"
                                       << QJsonObject{{"results", QJsonArray()}, {"n", 1}};
        // A 200 answer that can't be parsed still leads to a signal, with an empty object.
        QTest::newRow("not json") << 200 << "done" << QJsonObject();
        // The results count for more than the status: 500 gives the same verdict as 200 did for
        // the same body.
        QTest::newRow("error answer with results")
            << 500 << compactJson(QJsonObject{{"results", secondFails}})
            << QJsonObject{{"results", secondFails}, {"success", false}, {"description", "对象重名"}};
        // Without results an error answer is reduced to the fixed text "net timeout"; the server's
        // own message "boom" is dropped.
        QTest::newRow("error answer without results")
            << 500 << R"({"message": "boom"})" << QJsonObject{{"success", false}, {"description", "net timeout"}};
    }

    void moveAndCopyResults()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QJsonObject, expected);
        // The common path prefix makes this one fault answer both the move and the copy.
        QVERIFY(server.addFault({{"pathPrefix", "/resourcemanagerservice/api/resource/"}, {"status", status}, {"body", body}}));
        WebNet net;
        SignalLog log(&net);
        net.moveResource("{}");
        net.copyResource("{}");
        // Waiting for no pending replies, rather than for two signals, leaves room for a surplus
        // third one to show in the count below.
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
        QCOMPARE(log.lines.size(), 2);
        // contains is used because the two requests run side by side and their replies may arrive
        // in either order.
        QVERIFY(log.lines.contains("moveResResultSig(" + compactJson(expected) + ")"));
        QVERIFY(log.lines.contains("copyResResultSig(" + compactJson(expected) + ")"));
    }

    // Every failure road of every request family with a waiting caller ends
    // in exactly one outcome.
    void failureRoads_data()
    {
        // Builds 6 families times 3 roads, 18 rows, and adds two for the delete, whose outcome
        // depends on the road.
        QTest::addColumn<QString>("path");
        QTest::addColumn<Call>("call");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QStringList>("outcome");

        // Two shapes for the same event: move and copy report a flat description, while rename and
        // create nest it under zh. The texts are compact with sorted members, as the log prints
        // them.
        const QString netTimeout = QStringLiteral("{\"description\":\"net timeout\",\"success\":false}");
        const QString zhTimeout = QStringLiteral("{\"description\":{\"zh\":\"网络超时\"},\"success\":false}");
        // The outcome lists what the caller sees in order: the returned text, if there is any,
        // then the signals.
        struct Family
        {
            const char *name;
            QString path;
            Call call;
            QStringList outcome;
        };
        const QList<Family> families{
            {"move", "/resourcemanagerservice/api/resource/move",
             [](WebNet &n) { n.moveResource("{}"); return QString(); }, {"moveResResultSig(" + netTimeout + ")"}},
            {"copy", "/resourcemanagerservice/api/resource/copy",
             [](WebNet &n) { n.copyResource("{}"); return QString(); }, {"copyResResultSig(" + netTimeout + ")"}},
            {"rename resource", "/resourcemanagerservice/api/resource",
             [](WebNet &n) { n.updateResource("{}"); return QString(); }, {"updateResourceSig(" + zhTimeout + ")"}},
            {"create folder", "/resourcemanagerservice/api/resource/container",
             [](WebNet &n) { n.createFolder("{}"); return QString(); }, {"createFolderRetSig(" + zhTimeout + ")"}},
            {"download application", "/downloadservice/downloadApplication/addDownloadApplication",
             [](WebNet &n) {
                 // Needed for the request to go out at all: without a target the call returns
                 // false and no road is tested. The expected "true" means sent; the failure
                 // follows as a signal with false.
                 launcher::downloadTargetId = "t-prod-1";
                 return boolText(n.addDownloadApplication("app", "task-1", "r", "n", 0, 0, false, false));
             },
             {"true", "addDownloadApplicationSig(task-1,false)"}},
            {"file type", "/storagemanagerservice/api/storage/fileType",
             [](WebNet &n) { return boolText(n.checkFileTypeCanSupport("mxf")); }, {"false"}},
        };
        // The third road is a success by its status: 200 with an HTML error page as body. It must
        // end like the other two.
        const QList<QPair<const char *, QJsonObject>> roads{
            {"time-out", QJsonObject{{"hang", true}}},
            {"network error", QJsonObject{{"status", 502}, {"body", "bad gateway"}}},
            {"dropped body", QJsonObject{{"status", 200}, {"body", "<html><title>Error report</title></html>"}}},
        };
        for (const Family &f : families) {
            for (const auto &road : roads) {
                // addRow formats the name like printf, so each combination gets its own name, for
                // example "move, time-out".
                QTest::addRow("%s, %s", f.name, road.first) << f.path << f.call << road.second << f.outcome;
            }
        }
        // The delete answers with its status: 0 when none came.
        QTest::newRow("delete, time-out") << "/resourcemanagerservice/api/resource"
                                          << Call([](WebNet &n) { return QString::number(n.deleteResource("id=r-0001&")); })
                                          << roads.at(0).second << QStringList{"0"};
        // Unlike silence, an error answer has a status, and the caller gets it as it is: 502, not
        // 0.
        QTest::newRow("delete, network error") << "/resourcemanagerservice/api/resource"
                                               << Call([](WebNet &n) { return QString::number(n.deleteResource("id=r-0001&")); })
                                               << roads.at(1).second << QStringList{"502"};
    }

    void failureRoads()
    {
        QFETCH(QString, path);
        QFETCH(Call, call);
        QFETCH(QJsonObject, fault);
        QFETCH(QStringList, outcome);
        // The roads in the table have no path; joining the two here is what lets each road serve
        // all families.
        fault.insert("path", path);
        QVERIFY(server.addFault(fault));
        // Cuts the client's waiting time so that the hanging road ends well within the 5000 ms
        // allowed below.
        NetworkHelper::setTimeoutCapForTests(300);
        WebNet net;
        // Attached before the call, as a failure may already be signalled while the call runs.
        SignalLog log(&net);
        const QString returned = call(net);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
        QStringList got = log.lines;
        // An empty text stands for a call without a result and isn't counted as an outcome.
        if (!returned.isEmpty())
            got.prepend(returned);
        // Compares the whole list, so a second signal for the same failure is caught as surely as
        // a missing one.
        QCOMPARE(got, outcome);
    }

    // The replies of the folder family.
    void folderLoads()
    {
        // Runs five loads one after another, each waiting for its signal before the next starts.
        // The names pile up in one list, and the offsets 3, 4 and 7 below depend on that order.
        WebNet net;
        QStringList names;
        QList<QPair<QString, bool>> signals_;
        // The list comes by reference because the listener takes over its nodes; takeNodes reads
        // and frees them.
        connect(&net, &WebNet::LoadChildFolderFinished, this, [&](SResFolderListAry &list, QString parent, bool open) {
            signals_ << qMakePair(parent, open);
            takeNodes(list, &names);
        });
        SResFolderListAry empty;
        net.LoadChildFolderByParentID(empty, 0, "_PUBLIC_DOMAIN_", "公共空间", "u-1001", "demo-tenant", false);
        QTRY_COMPARE_WITH_TIMEOUT(signals_.size(), 1, 5000);
        // Three names, so the next load's begin at index 3.
        QCOMPARE(names, (QStringList{"新闻素材", "体育素材", "空文件夹"}));
        net.ReadALLFolder(empty, "u-1001", "_GROUP_DOMAIN_", "demo-tenant");
        QTRY_COMPARE_WITH_TIMEOUT(signals_.size(), 2, 5000);
        // Only the projects in progress, with their sub-folders.
        QCOMPARE(names.mid(3), QStringList{"选举报道"});
        net.LoadChildFolderByFolderID(empty, "u-1001_MY_FAVORITE", "收藏", "u-1001", 17);
        QTRY_COMPARE_WITH_TIMEOUT(signals_.size(), 3, 5000);
        // Index 4 is 3 public folders plus 1 project.
        QCOMPARE(names.mid(4), (QStringList{"常用素材", "选题参考", "收藏的城市新闻"}));
        net.LoadChildFolderByShareID(empty, "u-1001_share2Me", "共享给我", "u-1001", 15);
        QTRY_COMPARE_WITH_TIMEOUT(signals_.size(), 4, 5000);
        // Index 7 is the previous 4 plus 3 favourites.
        QCOMPARE(names.mid(7), QStringList{"李娜的工作"});
        // A share-folder load for another kind of node parses nothing.
        net.LoadChildFolderByShareID(empty, "P", "n", "u-1001", 17);
        QTRY_COMPARE_WITH_TIMEOUT(signals_.size(), 5, 5000);
        // Still 3 + 1 + 3 + 1 = 8 names: the fifth load did signal, but brought no nodes.
        QCOMPARE(names.size(), 8);
        // Each signal names the parent it was asked for. The flag is false as passed in the first
        // load, false for the whole tree, and true for the favourite and share loads, whose
        // callers pass none.
        QCOMPARE(signals_, (QList<QPair<QString, bool>>{{"_PUBLIC_DOMAIN_", false}, {"_GROUP_DOMAIN_", false},
                                                          {"u-1001_MY_FAVORITE", true}, {"u-1001_share2Me", true},
                                                          {"P", true}}));
    }

    void folderSpace_data()
    {
        QTest::addColumn<QJsonArray>("storage");
        QTest::addColumn<QString>("expected");
        // The figures aren't added up: 10 of 100 and 30 of 300 give 30 and 300, from the last
        // entry. The signal has used space first, then the total.
        QTest::newRow("two entries: the last") << QJsonArray{QJsonObject{{"totalSpace", 100}, {"usedSpace", 10}},
                                                             QJsonObject{{"totalSpace", 300}, {"usedSpace", 30}}}
                                               << "GetFolderSpaceFinished(30,300)";
        // -1 tells a listener that nothing is known, which differs from the real figure 0.
        QTest::newRow("none: no space to show") << QJsonArray() << "GetFolderSpaceFinished(-1,-1)";
        // An entry that exists but lacks its numbers counts as 0 used of 0, not as unknown.
        QTest::newRow("entry without numbers") << QJsonArray{QJsonObject()} << "GetFolderSpaceFinished(0,0)";
    }

    void folderSpace()
    {
        QFETCH(QJsonArray, storage);
        QFETCH(QString, expected);
        // The key joins the kind and the id, just as they follow each other in the request path.
        QVERIFY(server.setState({{"folderSpace", QJsonObject{{"public/f-news", storage}}}}));
        WebNet net;
        SignalLog log(&net);
        QVERIFY(net.GetFolderSpace("f-news", "public", "demo-tenant"));
        QTRY_COMPARE_WITH_TIMEOUT(log.lines, QStringList{expected}, 5000);
    }

    // The download targets, chosen per library from the list.
    void downloadTargets_data()
    {
        // Type 11 fills the production target and type 1 the asset library's. "earlier" is the
        // production target held before the list is loaded.
        QTest::addColumn<QJsonValue>("list");
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<QString>("production");
        QTest::addColumn<QString>("asset");
        auto target = [](const char *id, const char *name, int type) {
            return QJsonObject{{"id", id}, {"name", name}, {"type", type}};
        };
        // The order in the list doesn't decide: t2 comes first, but t1 is smaller and wins.
        QTest::newRow("same name twice: the smaller id")
            << QJsonValue(QJsonArray{target("t2", "生产库下载", 11), target("t1", "生产库下载", 11), target("a9", "资产库下载", 1)})
            << "" << "t1" << "a9";
        // No entry has the configured name and nothing was chosen before, so the smallest id is
        // the fallback: a, not b.
        QTest::newRow("other names: the smallest id")
            << QJsonValue(QJsonArray{target("b", "别的", 11), target("a", "另一个", 11)}) << "" << "a" << "";
        // The fallback applies only to an empty target; an id already held isn't replaced by one
        // with another name.
        QTest::newRow("other names: an earlier id stays")
            << QJsonValue(QJsonArray{target("b", "别的", 11), target("a", "另一个", 11)}) << "keep" << "keep" << "";
        QTest::newRow("the configured name wins over an earlier id")
            << QJsonValue(QJsonArray{target("b", "生产库下载", 11)}) << "keep" << "b" << "";
        // Entries are gathered by id, and the last name given counts. "a" ends as "改名" and loses
        // its match, so "b" wins although it is larger.
        QTest::newRow("a later entry renames an id")
            << QJsonValue(QJsonArray{target("a", "生产库下载", 11), target("a", "改名", 11), target("b", "生产库下载", 11)})
            << "" << "b" << "";
        // A reply of the wrong shape leaves the held target as it was, instead of clearing it.
        QTest::newRow("an object instead of a list")
            << QJsonValue(QJsonObject{{"id", "t1"}, {"type", 11}}) << "keep" << "keep" << "";
        QTest::newRow("entries without type are ignored")
            << QJsonValue(QJsonArray{QJsonObject{{"id", "z"}, {"name", "生产库下载"}}}) << "" << "" << "";
    }

    void downloadTargets()
    {
        QFETCH(QJsonValue, list);
        QFETCH(QString, earlier);
        QFETCH(QString, production);
        QFETCH(QString, asset);
        QVERIFY(server.setState({{"downloadTargets", list}}));
        // Set after init's reset and before the load, because the choice depends on the value held
        // when the answer is read.
        launcher::downloadTargetId = earlier;
        WebNet net;
        net.loadDownLoadTargetId();
        // The result lands in the launcher globals, so the end of the request is what the test
        // waits for.
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
        QCOMPARE(launcher::downloadTargetId, production);
        QCOMPARE(launcher::downloadAssetLibTargetId, asset);
    }

    void downloadApplicationAnswers_data()
    {
        QTest::addColumn<QString>("answer"); // empty: the fake server's own
        QTest::addColumn<QStringList>("outcome");
        // With the server's own answer the signal repeats the caller's task id and reports true.
        QTest::newRow("granted") << "" << QStringList{"addDownloadApplicationSig(task-1,true)"};
        // A task id in the answer replaces the caller's: srv-7 is signalled instead of task-1. The
        // missing success member counts as false.
        QTest::newRow("no success member") << R"({"item": {"taskList": ["srv-7"]}})"
                                           << QStringList{"addDownloadApplicationSig(srv-7,false)"};
        // Success alone isn't enough: without a task in the list the outcome is false, and the
        // caller's own id is signalled so that its task can still be found.
        QTest::newRow("empty task list") << R"({"item": {"success": true, "taskList": []}})"
                                         << QStringList{"addDownloadApplicationSig(task-1,false)"};
        QTest::newRow("not an object") << R"(["task-1"])" << QStringList{"addDownloadApplicationSig(task-1,false)"};
    }

    void downloadApplicationAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, outcome);
        // An empty answer in the table installs no fault, so the server replies by itself.
        if (!answer.isEmpty())
            QVERIFY(server.addFault({{"path", "/downloadservice/downloadApplication/addDownloadApplication"},
                                     {"body", answer}}));
        WebNet net;
        SignalLog log(&net);
        launcher::downloadTargetId = "t-prod-1";
        QVERIFY(net.addDownloadApplication("app-1", "task-1", "r-0001", "n", 0, 0, false, false));
        QTRY_COMPARE_WITH_TIMEOUT(log.lines, outcome, 5000);
    }

    // Without the chosen library's target nothing is sent.
    void downloadApplicationWithoutTarget()
    {
        // Only the production target is set, while the last argument, true, asks for the asset
        // library. The call must not fall back on the target that happens to be there.
        launcher::downloadTargetId = "t-prod-1";
        WebNet net;
        // Has to come before the call. It also acts as a check, since QtTest fails the test if the
        // announced message never appears.
        QTest::ignoreMessage(QtDebugMsg, "addDownloadApplication targetid isEmpty");
        QVERIFY(!net.addDownloadApplication("app-1", "task-1", "r-0001", "n", 0, 0, false, true));
        QVERIFY(server.requests().isEmpty());
    }

    // The appointment body by domain type, and its answers.
    void appointmentBody_data()
    {
        // The domain type decides how the owner id and the folder id turn into domainId and
        // folderId; each row has the numbers of one case.
        QTest::addColumn<int>("domainType");
        QTest::addColumn<QString>("folderId");
        QTest::addColumn<QString>("domainId");
        QTest::addColumn<QString>("folderSent");
        QTest::newRow("public") << 0 << "f-news" << "_PUBLIC_DOMAIN_" << "f-news";
        // Only a project takes its domain from the argument: g-news is sent as domainId. The other
        // types use a fixed one.
        QTest::newRow("project") << 1 << "p-election" << "g-news" << "p-election";
        // A folder id equal to the user's own id means the root of the personal space, and the
        // domain name is sent in its place.
        QTest::newRow("personal root") << 2 << "u-1001" << "_PERSON_DOMAIN_" << "_PERSON_DOMAIN_";
        QTest::newRow("personal sub-folder") << 2 << "f-my-drafts" << "_PERSON_DOMAIN_" << "f-my-drafts";
        QTest::newRow("asset library") << 4 << "a-photos" << "LIBRARY_PUBLIC_DOMAIN_" << "a-photos";
    }

    void appointmentBody()
    {
        QFETCH(int, domainType);
        QFETCH(QString, folderId);
        QFETCH(QString, domainId);
        QFETCH(QString, folderSent);
        WebNet net;
        // Building the body is separate from sending it, so it can be checked here without a
        // request.
        const QJsonObject body = QJsonDocument::fromJson(
            net.CreateReadUploadPathRequest("t1", "a.mp4", 10, "g-news", domainType, folderId).toUtf8()).object();
        QCOMPARE(body.value("domainId").toString(), domainId);
        QCOMPARE(body.value("folderId").toString(), folderSent);
        QVERIFY(server.requests().isEmpty());
    }

    void appointmentAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QJsonObject>("expected");
        // The caller's task ids overwrite the one from the server, so a listener can match the
        // answer to its batch; the path is kept.
        QTest::newRow("own task id replaced") << R"({"taskId": "server", "path": "/p"})"
                                              << QJsonObject{{"taskId", "t1,t2"}, {"path", "/p"}};
        // Even an unreadable answer is signalled, as an object with nothing but the task ids, so a
        // waiting batch isn't left without a reply.
        QTest::newRow("not json") << "ok" << QJsonObject{{"taskId", "t1,t2"}};
    }

    void appointmentAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QJsonObject, expected);
        QVERIFY(server.addFault({{"path", "/mox/api/app/appoinment"}, {"body", answer}}));
        WebNet net;
        SignalLog log(&net);
        net.requestUploadPath("t1,t2", "{}");
        QTRY_COMPARE_WITH_TIMEOUT(log.lines, QStringList{"ReadFolderPathFinished(" + compactJson(expected) + ")"}, 5000);
    }

    // Answers read by the callers of the synchronous requests.
    void syncAnswers()
    {
        // These calls hand back their result directly, so the comparisons follow without polling.
        WebNet net;
        // The ids come as one text joined by commas, so two shares split into two parts.
        QCOMPARE(net.getGroupShareResourceIds("g-news_MYSHARE").split(',').size(), 2);
        QCOMPARE(net.getGroupShareResourceIds("g-sport_SHARE2Me").split(',').size(), 2);
        // Checked as text and not by its parts, because splitting an empty text would still give
        // one part.
        QCOMPARE(net.getGroupShareResourceIds("g-none_SHARE2Me"), QString());
        const QJsonObject toMe = net.getUserShareFolderIds(0);
        QCOMPARE(toMe.value("share2MeFolderId").toString(), QStringLiteral("f-lina-work"));
        // The extension is matched without regard to case: MXF passes here, as mxf would.
        QVERIFY(net.checkFileTypeCanSupport("MXF"));
        QVERIFY(!net.checkFileTypeCanSupport("exe"));
        // Count 1 limits the fault to the next request, the one that checks how an answer without
        // the list is read.
        QVERIFY(server.addFault({{"path", "/storagemanagerservice/api/storage/fileType"}, {"body", "{}"}, {"count", 1}}));
        QVERIFY(!net.checkFileTypeCanSupport("mxf")); // no fileTypeList
        const QJsonObject may = QJsonDocument::fromJson(
            net.userCanOpearte(R"({"operation": "delete", "resourceIds": ["f-news", "r-0001"]})").toUtf8()).object();
        // The verdict is per id: the request as such succeeds for both, and canOperate differs.
        // compactJson makes the text comparable.
        QCOMPARE(compactJson(may.value("results")),
                 QStringLiteral(R"([{"canOperate":false,"id":"f-news","success":true},{"canOperate":true,"id":"r-0001","success":true}])"));

        // Without a login record nothing is asked.
        LoginInfo *saved = launcher::sLoginInfo;
        // The login record is a global shared with all later tests, so the old pointer is put back
        // straight after the call.
        launcher::sLoginInfo = nullptr;
        // Earlier calls of this test are already on record, so the count before is compared with
        // the count after instead of with 0.
        const int before = server.requests().size();
        QCOMPARE(net.userCanOpearte("{}"), QStringLiteral("{}"));
        launcher::sLoginInfo = saved;
        QCOMPARE(server.requests().size(), before);

        SignalLog log(&net);
        net.submitCensor(R"({"resourceId": "r-0001", "ruleCode": "R01"})");
        // Limited to POST because reading the rules uses the same path. The body {} has no success
        // to read, and the second submission ends in false.
        QVERIFY(server.addFault({{"path", "/resourcemanagerservice/api/resource/censor"}, {"method", "POST"}, {"body", "{}"}}));
        net.submitCensor("{}");
        // Read without waiting: both signals have been sent by the time submitCensor returns.
        QCOMPARE(log.lines, (QStringList{"submitCensorRetSig(true)", "submitCensorRetSig(false)"}));
    }

    // A peer: what the operations change shows in the next listing.
    void operationsChangeTheLibrary()
    {
        // One story in which each step builds on the one before, so the steps can't be reordered.
        // The growing number of logged signals tells when a step is done.
        WebNet net;
        SignalLog log(&net);
        // Looks the names up through a fresh request, under containerList, its first entry and its
        // children. A missing level gives an empty list, since Qt's JSON types return empty values
        // instead of failing.
        auto folderNames = [&](const QString &parent) {
            QStringList names;
            const QJsonObject o = QJsonDocument::fromJson(net.loadResTreeByParentId(0, parent).toUtf8()).object();
            for (const QJsonValue &f : o.value("containerList").toArray().at(0).toObject().value("children").toArray())
                names << f.toObject().value("name").toString();
            return names;
        };
        // Fetches a folder's contents as "id:name" texts. A time-out gives an empty list, which
        // the size comparisons below then catch.
        auto listing = [&](const QString &folder) {
            SResInfoAry rows;
            SResFolderList node;
            node.id = folder;
            // The spy has to exist before the request starts, or a quick signal would be missed
            // and the wait would run its full time.
            QSignalSpy done(&net, &WebNet::LoadResFinished);
            net.LoadResInfo(QString(), true, QString(), &node, &rows, QString(), "全部", "NAME asc", 0, 200);
            QStringList names;
            // The rows are filled by the time the signal comes, and are read only after it.
            if (done.wait(5000)) {
                for (const RESOURCE_INFO *r : rows)
                    names << r->id + QLatin1Char(':') + r->name;
            }
            // Reached after a time-out too, so rows are freed on both ways out.
            deleteResRows(rows);
            return names;
        };

        // The caller chooses the id f-new, which lets the later steps address the folder without
        // reading the reply.
        net.createFolder(R"({"containerList": [{"id": "f-new", "parentId": "f-empty", "name": "新建", "source": "Launcher"}]})");
        QTRY_COMPARE_WITH_TIMEOUT(log.lines.size(), 1, 5000);
        QVERIFY(log.lines.last().contains("\"success\":true"));
        net.eidtFolder(R"({"containerList": [{"id": "f-new", "name": "改名"}]})");
        QTRY_COMPARE_WITH_TIMEOUT(log.lines.size(), 2, 5000);
        // One name, and the new one: the folder exists once, and the rename has replaced "新建".
        QCOMPARE(folderNames("f-empty"), QStringList{"改名"});
        const QJsonObject same = QJsonDocument::fromJson(net.addSameResourceToNewName(
            R"({"containerList": [{"id": "f-new2", "parentId": "f-empty", "name": "改名"}]})").toUtf8()).object();
        // The name is taken by f-new under the same parent, so the proposal for f-new2 gets a
        // number: "改名(1)".
        QCOMPARE(same.value("results").toArray().at(0).toObject().value("name").toString(), QStringLiteral("改名(1)"));

        // These three start without waiting for each other. None needs another's result: the move
        // and the rename touch different properties of r-0001, and the copy concerns r-0002.
        net.moveResource(R"({"folderId": "f-new", "resourceList": ["r-0001"], "syncMode": 1})");
        net.copyResource(R"({"folderId": "f-new", "saveStyle": 1, "resourceList": [{"id": "r-0002"}]})");
        net.updateResource(R"({"resourceList": [{"id": "r-0001", "name": "新名字"}], "syncMode": 1})");
        // Two signals from the folder steps plus one each for move, copy and rename make 5.
        QTRY_COMPARE_WITH_TIMEOUT(log.lines.size(), 5, 5000);
        QStringList inNew = listing("f-new");
        QCOMPARE(inNew.size(), 2);
        // The moved resource keeps its id and shows the new name. The copy is checked by the count
        // alone, as the test doesn't know its id beforehand.
        QVERIFY(inNew.contains("r-0001:新名字"));
        QCOMPARE(net.deleteResource("id=r-0001&"), 200);
        // Of the two only the copy is left, so the delete has removed exactly the moved one.
        QCOMPARE(listing("f-new").size(), 1);

        const QString linked = net.resourceLink(R"({"type": 1, "folderId": "fav-2", "resourceLinkList": [{"resourceId": "r-0003"}], "userId": "u-1001"})");
        // Here the server's text is looked at as it came, with a blank after the colon; the logged
        // signals above are compact and have none.
        QVERIFY(linked.contains("\"success\": true"));
        // Reads the links from the server's own state, not through a client listing, so it is
        // asked anew at each call.
        auto links = [&]() {
            return server.state().value("resourceLinks").toArray();
        };
        auto linkedTo = [&](const QString &folder, const QString &res) {
            for (const QJsonValue &l : links()) {
                if (l.toObject().value("folderId").toString() == folder && l.toObject().value("resourceId").toString() == res)
                    return true;
            }
            return false;
        };
        QVERIFY(linkedTo("fav-2", "r-0003"));
        // No folder is named in this request; the resource id and the user are enough for the link
        // in fav-2 to go.
        net.deleteResLink(R"({"type": 1, "resourceIds": ["r-0003"], "userId": "u-1001"})");
        QVERIFY(!linkedTo("fav-2", "r-0003"));
    }

private:
    // Lives as long as the test object, so one process serves all tests and is merely reset
    // between rows.
    FakeServerProcess server{FakeServerProcess::libraryFixturePath()};
};

// Generates a main with a QCoreApplication, which gives the event loop that signals and network
// replies need, without a display. The moc include after it is required because a class with
// Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstResourceRequests)
#include "tst_resourcerequests.moc"
