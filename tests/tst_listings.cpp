// Resource lists against the fake server's libraries: how LoadResInfo
// chooses and sends a listing, how answers are shown (only the newest of a
// library, rows freed once), every failure road of a listing, the share
// look-ups that wait, the tree-click entry toLoadResInfoByFolder, and the
// search route reading bodies as the service does.

#include "libraryfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace libraryfixture;

namespace {

// These paths serve twice: faults are set on them, and the recorded requests are filtered by and
// compared with them.
const QString kSearch = QStringLiteral("/resourcemanagerservice/api/search");
const QString kLinks = QStringLiteral("/mox/api/user/folder/resourceLink");
const QString kShareIds = QStringLiteral("/resourcemanagerservice/api/resource/getAllShareByUser");
const QString kGroupIds = QStringLiteral("/resourcemanagerservice/api/resource/getGroupShareFolder");

// Builds the form in which the server reports a query: an array of [name, value] arrays. Order
// counts when two such arrays are compared, so the items must be given in the order in which they
// are sent.
QJsonArray pairs(std::initializer_list<std::pair<const char *, QString>> items)
{
    QJsonArray out;
    for (const auto &item : items)
        out.append(QJsonArray{QString::fromUtf8(item.first), item.second});
    return out;
}

// Reduces recorded requests to their paths, in order of arrival, so that one comparison checks
// what was sent, how often and in which order.
QStringList paths(const QJsonArray &requests)
{
    QStringList out;
    for (const QJsonValue &r : requests)
        out << r.toObject().value("path").toString();
    return out;
}

// A listing of one folder on the given instance, as the library model asks.
bool list(WebNet &net, SResInfoAry *rows, int domainType, const QString &id, bool assetLib = false,
          const QString &linkResId = QString(), const QString &label = QStringLiteral("全部"), int page = 0,
          SResFolderList *descriptor = nullptr)
{
    // The fallback descriptor lives only as long as this call, while the listing may still be in
    // flight after it. A test that wants to see what LoadResInfo changed in the descriptor passes
    // its own, as dispatch does.
    SResFolderList own;
    SResFolderList *folder = descriptor ? descriptor : &own;
    folder->domainType = domainType;
    folder->id = id;
    folder->linkResId = linkResId;
    folder->isAssetLib = assetLib;
    // Pages count from 0 here and hold 42 rows, so page 2 starts at row 84. The finished signal
    // counts from 1 and reports the same page as 3.
    return net.LoadResInfo(QString(), false, QString(), folder, rows, QString(), label, "created desc", page, 42);
}

// Rows made by hand, as an earlier listing would have left them.
void fillRows(SResInfoAry &rows, int n)
{
    // Rows are allocated one by one and the list holds bare pointers, so whoever empties the list
    // must also delete them: the code under test, or deleteResRows at the end of a test.
    for (int i = 0; i < n; ++i) {
        auto *row = new RESOURCE_INFO;
        row->id = QStringLiteral("old-%1").arg(i);
        rows.append(row);
    }
}

} // namespace

// The tests share one server process and the client's global state in launcher and NetworkHelper,
// so they run one after another between init and cleanup. Most follow one pattern: set a fault,
// start a listing, wait until no request is pending, then compare the requests the server recorded
// and the signals the client sent.
class TstListings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(startLibraryServer(server), qPrintable(server.errorString()));
    }

    void init()
    {
        QVERIFY(server.reset());
        resetClientState();
        // Set after the client state is reset, so that the reset can't replace it.
        launcher::domainIds = QStringLiteral("_PUBLIC_DOMAIN_");
    }

    void cleanup()
    {
        // The order matters. The shortened time-out must not reach the next test, and pending
        // requests must end before the rows are freed, since a late answer could still fill the
        // global list or show up in the next test's log.
        NetworkHelper::setTimeoutCapForTests(0);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
        deleteResRows(*launcher::resList);
    }

    // What LoadResInfo sends for each kind of folder, what it returns, and
    // what the listing ends in.
    void dispatch_data()
    {
        QTest::addColumn<int>("domainType");
        QTest::addColumn<QString>("folderId");
        QTest::addColumn<QString>("linkResId");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("assetLib");
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<bool>("returns");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QJsonArray>("query");     // of the last request; empty: not checked
        QTest::addColumn<QJsonObject>("body");     // members of the last body; empty: not checked
        QTest::addColumn<QStringList>("outcome");  // signals, each given by its start

        // The resource types sent for the label 全部. The label 图片 narrows them to 3, as the
        // pictures row below expects.
        const QString allTypes = QStringLiteral("0,1,3,4,7,17,100");
        // Makes the whole query of a resource-link listing. The last item, type, is 1 for the
        // favourites and 2 for a resource-link folder; with nullptr it is left out, as for a
        // listing narrowed to pictures.
        auto linkQuery = [&](const char *folder, const QString &types, const char *type) {
            QJsonArray q = pairs({{"userId", "u-1001"}, {"folderId", folder}, {"start", "0"}, {"limit", "42"},
                                  {"needFileInfo", "1"}, {"needResourceInfo", "1"}, {"tenantId", "demo-tenant"},
                                  {"resourceType", types}});
            if (type)
                q.append(QJsonArray{"type", type});
            return q;
        };
        // One empty object stands for no state to set, no fault to add and no body members to
        // check, as dispatch skips each of these when it is empty.
        const QJsonObject none;
        // Accepted without any request: the call returns true, yet neither an answer nor a signal
        // follows. Compare the refused folders below, which return false and are just as silent.
        QTest::newRow("shares node") << 13 << "u-1001_share" << "" << "全部" << 0 << false << none << none << true
                                     << QStringList() << QJsonArray() << none << QStringList();
        // In the logged signal the first value is 1 for a search and 0 for a resource-link
        // listing, the second marks a picture search and the third the asset library. After the
        // rows come the page counted from 1, the number of pages and the total.
        QTest::newRow("favourites") << 17 << "fav-1" << "" << "全部" << 0 << false << none << none << true
                                    << QStringList{kLinks} << linkQuery("fav-1", allTypes, "1") << none
                                    << QStringList{"LoadResFinished(0,0,0,8 rows,1,1,8)"};
        QTest::newRow("resource-link folder") << 16 << "fav-2" << "" << "全部" << 0 << false << none << none << true
                                              << QStringList{kLinks} << linkQuery("fav-2", allTypes, "2") << none
                                              << QStringList{"LoadResFinished(0,0,0,1 rows,1,1,1)"};
        // The outcome stops before the row count, since dispatch compares only the start of a
        // line. This row is about the query.
        QTest::newRow("favourites, pictures") << 17 << "fav-1" << "" << "图片" << 0 << false << none << none << true
                                              << QStringList{kLinks} << linkQuery("fav-1", "3", nullptr) << none
                                              << QStringList{"LoadResFinished(0,0,0,"};
        // With a linkResId the listing goes to the search route instead of the link route. The
        // folder has 60 resources, so the first page brings 42 rows and two pages are reported.
        QTest::newRow("favourite linking a folder")
            << 17 << "fav-3" << "f-news-city" << "全部" << 0 << false << none << none << true << QStringList{kSearch}
            << QJsonArray()
            << QJsonObject{{"start", 0}, {"limit", 42}, {"queryVectorSort", "knn"}, {"queryVectorTextValue", ""}}
            << QStringList{"LoadResFinished(1,0,0,42 rows,1,2,60)"};
        QTest::newRow("resource links of my shares") << 16 << "u-1001_MY_SHARE" << "" << "全部" << 0 << false << none
                                                     << none << false << QStringList() << QJsonArray() << none
                                                     << QStringList();
        for (int type : {0, 1, 2}) {
            QTest::addRow("project root, domain type %d", type)
                << type << "_GROUP_DOMAIN_" << "" << "全部" << 0 << false << none << none << false << QStringList()
                << QJsonArray() << none << QStringList();
        }
        // A group share takes two requests: the first looks up the ids that are shared, the second
        // searches for them. If the look-up yields nothing usable, as in the three rows after this
        // one, no search is sent and the call returns false without a signal.
        QTest::newRow("group share") << 19 << "g-sport_SHARE2Me" << "" << "图片" << 0 << false << none << none << true
                                     << QStringList{kGroupIds, kSearch} << QJsonArray() << none
                                     << QStringList{"LoadResFinished(1,0,0,2 rows,1,1,2)"};
        QTest::newRow("group share, no ids") << 18 << "g-none_MYSHARE" << "" << "全部" << 0 << false << none << none
                                             << false << QStringList{kGroupIds} << QJsonArray() << none << QStringList();
        QTest::newRow("group share, look-up not JSON")
            << 18 << "g-news_MYSHARE" << "" << "全部" << 0 << false << none
            << QJsonObject{{"path", kGroupIds}, {"body", "oops"}} << false << QStringList{kGroupIds} << QJsonArray()
            << none << QStringList();
        // The server never answers, so the look-up ends through the time-out of 1000 ms that
        // dispatch sets.
        QTest::newRow("group share, look-up timed out")
            << 18 << "g-news_MYSHARE" << "" << "全部" << 0 << false << none
            << QJsonObject{{"path", kGroupIds}, {"hang", true}} << false << QStringList{kGroupIds} << QJsonArray()
            << none << QStringList();
        QTest::newRow("my shares") << 14 << "u-1001_share" << "" << "全部" << 0 << false << none << none << true
                                   << QStringList{kShareIds, kSearch} << QJsonArray() << none
                                   << QStringList{"LoadResFinished(1,0,0,3 rows,1,1,3)"};
        // Empty id lists don't leave the conditions out: both the resource and the folder
        // condition are sent with the value 123. The search then finds nothing and ends normally,
        // with 0 rows and 0 pages.
        QTest::newRow("shared with me, empty id lists")
            << 15 << "u-1001_share2Me" << "" << "全部" << 0 << false << QJsonObject{{"shares", QJsonArray()}} << none
            << true << QStringList{kShareIds, kSearch} << QJsonArray()
            << QJsonObject{{"conditionGroups", QJsonDocument::fromJson(R"([{"conditionGroups": [
                   {"conditions": [{"id": "RESOURCEID", "operator": "5", "value": "123"}], "logic": 1},
                   {"conditions": [{"id": "FOLDERID", "operator": "5", "value": "123"}]}]}])").array()}}
            << QStringList{"LoadResFinished(1,0,0,0 rows,1,0,0)"};
        // Unlike a failed group look-up, a failed look-up of the user's shares is also reported by
        // a signal. Its argument is false here, where the listing is not for the asset library.
        QTest::newRow("shared with me, look-up failed")
            << 15 << "u-1001_share2Me" << "" << "全部" << 0 << false << none
            << QJsonObject{{"path", kShareIds}, {"status", 500}, {"body", "x"}} << false << QStringList{kShareIds}
            << QJsonArray() << none << QStringList{"loadResFailSig(false)"};
        // The start is 2 * 42 = 84, past the 60 resources of the folder. That is no failure: the
        // listing finishes with 0 rows, and the page count and total stay those of the folder.
        QTest::newRow("page 2") << 0 << "f-news-city" << "" << "全部" << 2 << false << none << none << true
                                << QStringList{kSearch} << QJsonArray() << QJsonObject{{"start", 84}, {"limit", 42}}
                                << QStringList{"LoadResFinished(1,0,0,0 rows,3,2,60)"};
        QTest::newRow("whole space") << 3 << "_GLOBAL_DOMAIN_" << "" << "全部" << 0 << false << none << none << true
                                     << QStringList{kSearch} << QJsonArray() << QJsonObject{{"resultShow", 1}}
                                     << QStringList{"LoadResFinished(1,0,0,3 rows,1,1,3)"};
        QTest::newRow("asset library") << 4 << "a-photos" << "" << "全部" << 0 << true << none << none << true
                                       << QStringList{kSearch} << QJsonArray() << none
                                       << QStringList{"LoadResFinished(1,0,1,30 rows,1,1,30)"};
    }

    void dispatch()
    {
        QFETCH(int, domainType);
        QFETCH(QString, folderId);
        QFETCH(QString, linkResId);
        QFETCH(QString, label);
        QFETCH(int, page);
        QFETCH(bool, assetLib);
        QFETCH(QJsonObject, state);
        QFETCH(QJsonObject, fault);
        QFETCH(bool, returns);
        QFETCH(QStringList, sent);
        QFETCH(QJsonArray, query);
        QFETCH(QJsonObject, body);
        QFETCH(QStringList, outcome);
        if (!state.isEmpty())
            QVERIFY(server.setState(state));
        if (!fault.isEmpty())
            QVERIFY(server.addFault(fault));
        // Set before the listing starts, so that a hung look-up ends after a second and the test
        // doesn't wait for the normal time-out.
        NetworkHelper::setTimeoutCapForTests(1000);
        // Resource-link answers are dropped when their folder is not the awaited one, so without
        // this line those rows would end without a signal.
        launcher::strCurFolderID = folderId; // as the tree click sets it
        WebNet net;
        // Attached before the call, because a failed share look-up can be reported while
        // LoadResInfo is still running.
        SignalLog log(&net);
        SResInfoAry rows;
        SResFolderList folder;
        QCOMPARE(list(net, &rows, domainType, folderId, assetLib, linkResId, label, page, &folder), returns);
        // The listing is over once nothing is pending. Only then does a missing signal or request
        // prove anything.
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
        QCOMPARE(paths(server.requests()), sent);
        if (!query.isEmpty())
            QCOMPARE(server.requests().last().toObject().value("queryItems").toArray(), query);
        // Rows that send nothing have no last request to read, so the body stays empty for them.
        const QJsonObject sentBody = sent.isEmpty() ? QJsonObject() : bodyObject(server.requests().last().toObject());
        // Members the row doesn't name are not looked at, so a row lists just what matters to its
        // case.
        for (auto it = body.begin(); it != body.end(); ++it)
            QCOMPARE(sentBody.value(it.key()), it.value());
        // The sizes are compared first, which catches a signal too many and keeps at(i) within
        // range in the loop below.
        QCOMPARE(log.lines.size(), outcome.size());
        for (int i = 0; i < outcome.size(); ++i)
            QVERIFY2(log.lines.at(i).startsWith(outcome.at(i)), qPrintable(log.lines.at(i)));
        if (!linkResId.isEmpty()) {
            // The linked folder is listed as a folder of no domain.
            QCOMPARE(launcher::strCurFolderID, linkResId);
            QCOMPARE(folder.id, linkResId);
            QCOMPARE(folder.domainType, -1);
            // The whole condition is compared, so it must have no member besides id and value.
            QCOMPARE(sentBody.value("conditions").toArray().at(0).toObject(),
                     (QJsonObject{{"id", "FOLDERID"}, {"value", linkResId}}));
        }
        deleteResRows(rows);
    }

    // A tree click: the old rows freed, the folder awaited, its first page
    // asked for as a search by meaning with an empty text.
    void treeClick()
    {
        // Three old rows in the global list, to show that the click itself clears them: the list
        // is checked as empty straight after the call, before the answer is waited for.
        fillRows(*launcher::resList, 3);
        QSignalSpy done(launcher::webNet, &WebNet::LoadResFinished);
        QVERIFY(launcher::toLoadResInfoByFolder(0, "f-news-intl", "国际新闻", "", false));
        QVERIFY(launcher::resList->isEmpty());
        QCOMPARE(launcher::strCurFolderID, QStringLiteral("f-news-intl"));
        QVERIFY(done.wait(5000));
        // The signal carries the pointer to the list that was filled, here the global one. The
        // folder holds 43 resources, so the first page has 42 rows and the total, argument 6, is
        // 43.
        QCOMPARE(done.first().at(3).value<SResInfoAry *>(), launcher::resList);
        QCOMPARE(launcher::resList->size(), 42);
        QCOMPARE(done.first().at(6).toInt(), 43);
        const QJsonObject body = bodyObject(server.requests(kSearch).at(0).toObject());
        // The default of -1 tells a missing start from a start of 0.
        QCOMPARE(body.value("start").toInt(-1), 0);
        QCOMPARE(body.value("limit").toInt(), 42);
        QCOMPARE(body.value("orderBy").toString(), QStringLiteral("created desc"));
        QCOMPARE(body.value("queryVectorSort").toString(), QStringLiteral("knn"));
        // Compared as a JSON value: toString would give an empty text for a missing member too,
        // and the member has to be there.
        QCOMPARE(body.value("queryVectorTextValue"), QJsonValue(""));
        QCOMPARE(body.value("conditions").toArray().at(0).toObject().value("id").toString(), QStringLiteral("FOLDERID"));

        // A folder that is refused: the rows are freed all the same.
        fillRows(*launcher::resList, 2);
        // A project root is refused, but the click has taken effect by then: the rows are gone and
        // the folder has become the current one.
        QVERIFY(!launcher::toLoadResInfoByFolder(1, "_GROUP_DOMAIN_", "项目空间", "", false));
        QVERIFY(launcher::resList->isEmpty());
        QCOMPARE(launcher::strCurFolderID, QStringLiteral("_GROUP_DOMAIN_"));
    }

    // Two listings of a library answered in reverse order: the newer shows,
    // the older is dropped unread.
    void newestListingWins()
    {
        // With a count of 1 the delay holds back one search, the older listing's, and the newer
        // one is answered at once.
        QVERIFY(server.addFault({{"path", kSearch}, {"delayMs", 700}, {"count", 1}}));
        WebNet net;
        SignalLog log(&net);
        SResInfoAry rows;
        QVERIFY(list(net, &rows, 0, "f-news-city"));
        // The second listing must not start before the server holds the first request, or the
        // delay could fall on the wrong one.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(kSearch).size(), 1, 5000);
        QVERIFY(list(net, &rows, 0, "f-sport"));
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
        // Waiting for both requests to end before looking at the log shows that the older answer
        // did arrive and left no signal. The 30 rows are those of the newer listing.
        QCOMPARE(log.lines, QStringList{"LoadResFinished(1,0,0,30 rows,1,1,30)"});
        QCOMPARE(rows.size(), 30);
        QCOMPARE(rows.first()->folderId, QStringLiteral("f-sport"));
        deleteResRows(rows);
    }

    // A newer answer frees the rows it replaces, once; the other library's
    // listing is numbered apart and shows too.
    void answersReplaceRowsOnce()
    {
        WebNet net;
        SignalLog log(&net);
        SResInfoAry rows;
        QVERIFY(list(net, &rows, 0, "f-sport"));
        QTRY_COMPARE_WITH_TIMEOUT(log.lines.size(), 1, 5000);
        QCOMPARE(rows.size(), 30);
        // No caller freed them: the next answer does (LeakSanitizer watches).
        QVERIFY(server.addFault({{"path", kSearch}, {"delayMs", 400}, {"count", 1}}));
        // The two listings start without a wait between them, so the delay may fall on either.
        // Neither overtakes the other, because one is for the asset library and the other is not.
        QVERIFY(list(net, &rows, 0, "f-news-intl"));
        QVERIFY(list(net, &rows, 4, "a-archive-1990s", true));
        QTRY_COMPARE_WITH_TIMEOUT(log.lines.size(), 3, 5000);
        // The two libraries answer in either order on a loaded machine; each
        // shows, and the list holds the rows of whichever came last.
        QStringList answers = log.lines.mid(1);
        answers.sort();
        QCOMPARE(answers, (QStringList{"LoadResFinished(1,0,0,42 rows,1,2,43)",
                                       "LoadResFinished(1,0,1,40 rows,1,1,40)"}));
        // Both listings fill the same list, so it holds 42 or 40 rows depending on the last line
        // of the unsorted log, and never the sum of the two.
        QCOMPARE(rows.size(), log.lines.last().contains("42 rows") ? 42 : 40);
        deleteResRows(rows);
    }

    // A resource-link answer for a folder that is no longer awaited is
    // dropped, and so is its failure: no rows, no signal.
    void linkListingOfAnotherFolder_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::newRow("late answer") << QJsonObject{{"path", kLinks}, {"delayMs", 500}};
        QTest::newRow("time-out") << QJsonObject{{"path", kLinks}, {"hang", true}};
    }

    void linkListingOfAnotherFolder()
    {
        QFETCH(QJsonObject, fault);
        QVERIFY(server.addFault(fault));
        // The cap lies above the 500 ms of the late answer, so that row gets a real answer, while
        // the hung request of the other row ends in a time-out.
        NetworkHelper::setTimeoutCapForTests(600);
        launcher::strCurFolderID = QStringLiteral("fav-1");
        WebNet net;
        SignalLog log(&net);
        SResInfoAry rows;
        QVERIFY(list(net, &rows, 17, "fav-1"));
        // The folder may change only after the request has reached the server; the test is about
        // an answer on its way.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(kLinks).size(), 1, 5000);
        launcher::strCurFolderID = QStringLiteral("a-photos"); // the other library's click
        // The answer or the time-out has been dealt with once nothing is pending, so the empty log
        // means it was dropped and not just late.
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
        QVERIFY(log.lines.isEmpty());
        QVERIFY(rows.isEmpty());
    }

    // An answer whose success is false still ends the listing: no rows, the
    // answer's page numbers (0 where missing).
    void unsuccessfulAnswer()
    {
        // The body carries an item and a page number on purpose. The item must not become a row,
        // while currentPage 2 is passed on; the page count and the total are missing and so come
        // out as 0.
        QVERIFY(server.addFault({{"path", kSearch},
                                 {"body", R"({"commonResponse": {"success": false}, "itemList": [{"id": "x"}], "currentPage": 2})"}}));
        WebNet net;
        SignalLog log(&net);
        SResInfoAry rows;
        // The signal reports 0 rows although two were in the list, so an unsuccessful answer
        // clears the old rows too.
        fillRows(rows, 2);
        QVERIFY(list(net, &rows, 0, "f-sport"));
        QTRY_COMPARE_WITH_TIMEOUT(log.lines, QStringList{"LoadResFinished(1,0,0,0 rows,2,0,0)"}, 5000);
    }

    // Every failure road of the newest listing reports once; an overtaken
    // listing fails quietly.
    void listingFailures_data()
    {
        QTest::addColumn<int>("domainType");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<bool>("overtaken");
        QTest::addColumn<QStringList>("outcome");
        // Ways for a request to fail, still without a path. The 500 answer has a well-formed body,
        // so the status alone must make it a failure; the last two answers with status 200 fail by
        // their content.
        const QList<QPair<const char *, QJsonObject>> roads{
            {"time-out", QJsonObject{{"hang", true}}},
            {"network error", QJsonObject{{"status", 500}, {"body", "{\"itemList\": []}"}}},
            {"dropped body", QJsonObject{{"status", 200}, {"body", ""}}},
            {"dropped connection", QJsonObject{{"drop", true}}},
            {"not an object", QJsonObject{{"status", 200}, {"body", "[1, 2]"}}},
        };
        for (const auto &road : roads) {
            // Each fault is copied twice and given a path, so that the search route and the link
            // route go through the same failures.
            QJsonObject search = road.second;
            search.insert("path", kSearch);
            QJsonObject links = road.second;
            links.insert("path", kLinks);
            QTest::addRow("search, %s", road.first) << 0 << "f-sport" << search << false
                                                   << QStringList{"loadResFailSig(true)"};
            QTest::addRow("resource links, %s", road.first) << 17 << "fav-1" << links << false
                                                           << QStringList{"loadResFailSig(true)"};
        }
        // The count of 1 lets the first search hang and the second be answered. The outcome has
        // only the answer's line: the time-out of the older listing adds no loadResFailSig.
        QTest::newRow("overtaken search times out")
            << 0 << "f-sport" << QJsonObject{{"path", kSearch}, {"hang", true}, {"count", 1}} << true
            << QStringList{"LoadResFinished(1,0,1,30 rows,1,1,30)"};
    }

    void listingFailures()
    {
        QFETCH(int, domainType);
        QFETCH(QString, folder);
        QFETCH(QJsonObject, fault);
        QFETCH(bool, overtaken);
        QFETCH(QStringList, outcome);
        QVERIFY(server.addFault(fault));
        NetworkHelper::setTimeoutCapForTests(kHungRequestCapMs);
        launcher::strCurFolderID = folder;
        WebNet net;
        SignalLog log(&net);
        SResInfoAry rows;
        // These listings are all made for the asset library, which is why the failure signal
        // carries true here.
        QVERIFY(list(net, &rows, domainType, folder, true));
        if (overtaken) {
            // Makes sure that the hanging request is the older listing's before the newer one is
            // sent.
            QTRY_COMPARE_WITH_TIMEOUT(server.requests(kSearch).size(), 1, 5000);
            QVERIFY(list(net, &rows, domainType, folder, true));
        }
        // Also waits for the hung request to time out; checking as soon as the newer answer is in
        // would miss a failure reported late.
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
        QCOMPARE(log.lines, outcome);
        deleteResRows(rows);
    }

    // The share look-ups wait in a nested loop: a newer listing started
    // meanwhile wins (nothing sent for the older), and an instance deleted
    // meanwhile is not touched.
    void shareLookupOvertaken()
    {
        // The look-up stays open for 500 ms and the timer fires after 100 ms, so the newer listing
        // starts inside the nested loop of the older call.
        QVERIFY(server.addFault({{"path", kShareIds}, {"delayMs", 500}}));
        WebNet net;
        SignalLog log(&net);
        SResInfoAry rows;
        bool newerSent = false;
        QTimer::singleShot(100, &net, [&] { newerSent = list(net, &rows, 0, "f-sport"); });
        // The older call returns true although it sends no search. The timer's listing has run by
        // the time it returns, which newerSent confirms on the next line.
        QVERIFY(list(net, &rows, 15, "u-1001_share2Me"));
        QVERIFY(newerSent);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 5000);
        // Two requests in all: the look-up of the older listing and the search of the newer. A
        // third would mean that the older one went on after its look-up.
        QCOMPARE(paths(server.requests()), (QStringList{kShareIds, kSearch}));
        QCOMPARE(log.lines, QStringList{"LoadResFinished(1,0,0,30 rows,1,1,30)"});
        deleteResRows(rows);
    }

    void deletedDuringShareLookup()
    {
        // The instance goes once the server holds the look-up, whatever the
        // machine's load: a fixed moment could come before the request left.
        QVERIFY(server.addFault({{"path", kGroupIds}, {"delayMs", 5000}}));
        // On the heap, because the timer deletes the instance while its own LoadResInfo is still
        // on the stack. The guard turns null at that moment.
        auto *net = new WebNet;
        QPointer<WebNet> guard(net);
        QTimer poll;
        bool polling = false;
        connect(&poll, &QTimer::timeout, [&] {
            // A tick may come while requests() is still at work in an earlier one; polling keeps
            // it out. The guard stops the ticks after the deletion, which would otherwise delete
            // the instance again.
            if (polling || guard.isNull())
                return;
            polling = true;
            if (!server.requests(kGroupIds).isEmpty())
                delete net;
            polling = false;
        });
        poll.start(20);
        SResInfoAry rows;
        // The call is made on an instance that is gone when it returns. It has to notice this
        // after the nested loop, touch no member and return false.
        QVERIFY(!list(*net, &rows, 19, "g-sport_SHARE2Me"));
        QVERIFY(guard.isNull());
        QCOMPARE(paths(server.requests()), QStringList{kGroupIds});
    }

    // A picture search logs the picture as its length only, in the listing's
    // own line and in the transport's.
    void pictureIsNotLogged()
    {
        // A Qt message handler is a plain function pointer, so the lambda can't capture anything.
        // A static list can be used in it without a capture.
        static QStringList captured;
        captured.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { captured << message; });
        const QString picture = QString(100000, QLatin1Char('Q'));
        WebNet net;
        SResInfoAry rows;
        SResFolderList folder;
        folder.id = QStringLiteral("a-photos");
        folder.domainType = 4;
        folder.isAssetLib = true;
        QSignalSpy done(&net, &WebNet::LoadResFinished);
        // The picture goes in as a data URL, but the body must hold the part after the comma
        // alone, as the comparison with picture below shows.
        QVERIFY(net.LoadResInfo("data:image/png;base64," + picture, false, QString(), &folder, &rows, QString(), "全部",
                                "created desc", 0, 42));
        // The result is kept and checked only after the old handler is back: a failing QVERIFY
        // leaves the function at once and would leave this handler installed.
        const bool answered = done.wait(5000);
        qInstallMessageHandler(previous);
        QVERIFY(answered);
        QVERIFY(done.first().at(1).toBool()); // a picture search
        QCOMPARE(bodyObject(server.requests(kSearch).at(0).toObject()).value("queryVectorImageData").toString(), picture);
        int redacted = 0;
        for (const QString &line : qAsConst(captured)) {
            // A run of 1000 characters is enough to recognise the picture even in a shortened
            // line. The failure text is cut to 200 characters so that it doesn't print the picture
            // itself.
            QVERIFY2(!line.contains(picture.left(1000)), qPrintable(line.left(200)));
            // The optional space lets the pattern match JSON written with or without a space after
            // the colon. The expected count of 2 is one line from the listing and one from the
            // transport.
            redacted += line.count(QRegularExpression(QStringLiteral("\"queryVectorImageData\": ?\"<100000 characters>\"")));
        }
        QCOMPARE(redacted, 2);
        deleteResRows(rows);
    }

    // The search route reads bodies as the service does: every condition,
    // every group set (one of its groups suffices), operators as numbers or
    // strings, paging and order.
    void searchRoute_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("ids");
        // The expected ids follow from the four resources in searchRoute. Folder fA holds r1 and
        // r3; operator 1 means not equal and removes r3, whose ccType is 镜头, so r1 is left.
        QTest::newRow("all conditions hold")
            << R"({"conditions": [{"id": "FOLDERID", "value": "fA"}, {"id": "CCTYPE", "operator": 1, "value": "镜头"}]})"
            << 200 << QStringList{"r1"};
        QTest::newRow("operator as a string")
            << R"({"conditions": [{"id": "FOLDERID", "value": "fA"}, {"id": "CCTYPE", "operator": "1", "value": "镜头"}]})"
            << 200 << QStringList{"r1"};
        // The ids come back newest first, since the body names no order: r4 was created in April
        // and r2 in February. The order within the value plays no part.
        QTest::newRow("in a list") << R"({"conditions": [{"id": "ID", "operator": "5", "value": "r2,r4"}]})" << 200
                                   << QStringList{"r4", "r2"};
        // FULLPATH finds what lies at any depth below the folder: r2 is in fB, but its path fA/fB
        // begins with fA. The second condition compares ids with a folder's id and so removes none
        // of the resources.
        QTest::newRow("below a folder")
            << R"({"conditions": [{"id": "FULLPATH", "value": "fA"}, {"id": "ID", "operator": "1", "value": "fA"}]})"
            << 200 << QStringList{"r3", "r2", "r1"};
        // FULLPATH also accepts domain ids. r4 is found through its domainId d2, as its own path
        // is just fC.
        QTest::newRow("below a domain") << R"({"conditions": [{"id": "FULLPATH", "operator": 5, "value": "d2,dx"}]})"
                                        << 200 << QStringList{"r4"};
        // Asks for parts of r1 that span the point 15: r3 runs from 10 to 20. r1 itself runs from
        // 0 to 100 and would pass the window, so ROOTID must leave it out.
        QTest::newRow("key frame window")
            << R"({"conditions": [{"id": "ROOTID", "operator": 5, "value": "r1"},
                                  {"id": "OUTPOINT", "operator": 6, "value": 15.0},
                                  {"id": "INPOINT", "operator": "7", "value": 15}]})"
            << 200 << QStringList{"r3"};
        // The first set lets through r1, by its name in any letter case, and r4, by its tag. The
        // second set asks for type 4, which r1, with type 0, doesn't have, so r4 remains.
        QTest::newRow("every group set, one group each")
            << R"({"conditions": [], "conditionGroups": [
                   {"conditionGroups": [{"conditions": [{"id": "CONTENT", "value": "ALPHA"}], "logic": 1},
                                        {"conditions": [{"id": "TAGUNION", "value": "alpha"}]}]},
                   {"conditionGroups": [{"conditions": [{"id": "TYPE", "value": 4}], "logic": 1}]}]})"
            << 200 << QStringList{"r4"};
        // By name the order is alpha, beta, delta, gamma clip, that is r1, r2, r4, r3. Skipping
        // one and taking two gives r2 and r4.
        QTest::newRow("order and page")
            << R"({"conditions": [], "orderBy": "NAME asc", "start": 1, "limit": 2})" << 200
            << QStringList{"r2", "r4"};
        // What the route doesn't know is answered with 400 and not passed over, so a wrongly built
        // search in another test fails visibly instead of finding too much.
        QTest::newRow("unknown operator") << R"({"conditions": [{"id": "ID", "operator": 3, "value": "r1"}]})" << 400
                                          << QStringList();
        QTest::newRow("unknown field") << R"({"conditions": [{"id": "COLOUR", "value": "red"}]})" << 400 << QStringList();
        QTest::newRow("not an object") << R"([])" << 400 << QStringList();
    }

    void searchRoute()
    {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QStringList, ids);
        const QJsonArray resources = QJsonDocument::fromJson(R"([
            {"id": "r1", "folderId": "fA", "fullPathId": "fA", "domainId": "d1", "type": 0, "name": "alpha",
             "tags": ["x"], "created": "2024-01-01", "inpoint": 0, "outpoint": 100, "ccType": ""},
            {"id": "r2", "folderId": "fB", "fullPathId": "fA/fB", "domainId": "d1", "type": 3, "name": "beta",
             "created": "2024-02-01", "inpoint": 50, "outpoint": 80, "ccType": ""},
            {"id": "r3", "folderId": "fA", "fullPathId": "fA", "domainId": "d1", "type": 0, "name": "gamma clip",
             "rootId": "r1", "created": "2024-03-01", "inpoint": 10, "outpoint": 20, "ccType": "镜头"},
            {"id": "r4", "folderId": "fC", "fullPathId": "fC", "domainId": "d2", "type": 4, "name": "delta",
             "tags": ["alpha"], "created": "2024-04-01", "ccType": ""}])").array();
        // Replaces the library's resources for this test only, as init resets the server before
        // the next one.
        QVERIFY(server.setState({{"resources", resources}, {"folders", QJsonArray()}}));
        QNetworkAccessManager nam;
        QNetworkRequest request(server.url(kSearch));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // The reply is declared after the manager and so destroyed before it. The spy below can be
        // set up after the post because finished is sent from the event loop, which doesn't run
        // until wait.
        std::unique_ptr<QNetworkReply> reply(nam.post(request, body.toUtf8()));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        // A refused body has no item list to compare; its row is done once the status is right.
        if (status != 200)
            return;
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        QStringList got;
        for (const QJsonValue &item : answer.value("itemList").toArray())
            got << item.toObject().value("id").toString();
        // Compares the order as well as the ids, which the rows on sorting and paging depend on.
        QCOMPARE(got, ids);
        QVERIFY(answer.value("commonResponse").toObject().value("success").toBool());
    }

private:
    // One process for the whole run: initTestCase starts it, init resets it before each test and
    // data row.
    FakeServerProcess server{FakeServerProcess::libraryFixturePath()};
};

// Needs no display, but still provides the event loop on which the network requests, timers and
// waits of these tests run.
QTEST_GUILESS_MAIN(TstListings)
#include "tst_listings.moc"
