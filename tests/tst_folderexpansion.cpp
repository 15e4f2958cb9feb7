// The expansion of a folder for a download against the fake server: a folder
// of a few thousand resources in nested sub-folders fetched page by page,
// the paging test on the answers' totals, every road that ends an expansion
// before its last page, and the clears of the download tasks that stop it.
// The library model that starts expansions and clears tasks comes later: its
// two steps are done here as it will do them.

#include "libraryfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

using namespace libraryfixture;

namespace {

const QString kSearch = QStringLiteral("/resourcemanagerservice/api/search");
const QString kBigFolder = QStringLiteral("f-big");
const QString kBigName = QStringLiteral("大型专题");
const int kBigResources = 2500;

// A folder download as the library model starts it.
void startFolderDownload(const QString &folderId, const QString &name, bool assetLib = false, int page = 0,
                         int pageSize = 1000)
{
    launcher::hasClearDownTask = false;
    launcher::webNet->doSearchFolderResForDown(assetLib, folderId, name, QStringLiteral("p1"),
                                               QStringLiteral("/home/u/下载"), page, pageSize);
}

// The user clears the download tasks.
void clearDownloadTasks()
{
    launcher::hasClearDownTask = true;
    ++launcher::clearDownGeneration;
}

// "start/limit" of every page asked for, in the order sent.
QStringList pagesAsked(FakeServerProcess &server)
{
    QStringList out;
    for (const QJsonValue &r : server.requests(kSearch)) {
        const QJsonObject body = bodyObject(r.toObject());
        out << QStringLiteral("%1/%2").arg(body.value("start").toInt()).arg(body.value("limit").toInt());
    }
    return out;
}

QString page(int items, const QString &folder, const QString &name, int total, bool assetLib = false)
{
    return QStringLiteral("searchFolderResForDownRet(%1 items,%2,%3,%4,p1,/home/u/下载,%5)")
        .arg(items)
        .arg(assetLib ? "true" : "false", folder, name)
        .arg(total);
}

// An answer with the given total and two items, for every page.
QJsonObject cannedPages(const QString &body)
{
    return QJsonObject{{"path", kSearch}, {"body", body}};
}

QString totalOf(int total)
{
    return QStringLiteral(R"({"totalCount": %1, "itemList": [{"id": "x1"}, {"id": "x2"}]})").arg(total);
}

} // namespace

class TstFolderExpansion : public QObject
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
        launcher::hasClearDownTask = false;
    }

    void cleanup()
    {
        NetworkHelper::setTimeoutCapForTests(0);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
    }

    // The whole folder, page by page: every resource below it exactly once,
    // no folder, clip or excluded kind; each next page on its way before the
    // current one is handed on.
    void wholeFolderPageByPage()
    {
        SignalLog log(launcher::webNet);
        QSet<QString> ids;
        int items = 0;
        QList<int> pendingAtSignal;
        QStringList refused;
        const auto collect = connect(launcher::webNet, &WebNet::searchFolderResForDownRet, this,
                                     [&](const QJsonArray &page) {
                                         pendingAtSignal << NetworkHelper::pendingCount();
                                         for (const QJsonValue &v : page) {
                                             const QJsonObject o = v.toObject();
                                             ids.insert(o.value("id").toString());
                                             ++items;
                                             if (o.value("type").toInt() == 7 || !o.value("ccType").toString().isEmpty()
                                                 || o.value("files").toArray().isEmpty())
                                                 refused << o.value("id").toString();
                                         }
                                     });
        startFolderDownload(kBigFolder, kBigName);
        QTRY_COMPARE_WITH_TIMEOUT(log.lines.size(), 3, 15000);
        disconnect(collect);
        QCOMPARE(log.lines, (QStringList{page(1000, kBigFolder, kBigName, kBigResources),
                                         page(1000, kBigFolder, kBigName, kBigResources),
                                         page(500, kBigFolder, kBigName, kBigResources)}));
        QCOMPARE(pagesAsked(server), (QStringList{"0/1000", "1000/1000", "2000/1000"}));
        QCOMPARE(pendingAtSignal, (QList<int>{1, 1, 0}));
        QCOMPARE(items, kBigResources);
        QCOMPARE(ids.size(), kBigResources);
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join(',')));

        // The body of a page, as the search service reads it.
        const QJsonObject first = server.requests(kSearch).first().toObject();
        QVERIFY(first.value("body").toString().contains("\n    \"conditions\": ["));
        const QJsonObject expected = QJsonDocument::fromJson(R"({
            "conditions": [
                {"id": "FULLPATH", "value": "f-big"},
                {"id": "type", "operator": "1", "value": "7"},
                {"id": "CCTYPE", "operator": "1", "value": "片段"},
                {"id": "CCTYPE", "operator": "1", "value": "场景"},
                {"id": "CCTYPE", "operator": "1", "value": "镜头"},
                {"id": "CCTYPE", "operator": "1", "value": "画面"},
                {"id": "CCTYPE", "operator": "1", "value": "文本分段"},
                {"id": "RESOURCETYPE", "operator": "1", "value": "6"},
                {"id": "RESOURCETYPE", "operator": "1", "value": "17"},
                {"id": "CCID", "operator": "1", "value": "电子报稿件"},
                {"id": "CCID", "operator": "1", "value": "版面"}],
            "getSubResource": false, "limit": 1000, "needAllBasicInfo": true, "needFileInfo": true,
            "needFileStreamMediaInfo": false, "onlySearchPublishObject": false, "orderBy": "created desc",
            "searchAclType": "download", "start": 0, "tenantId": "demo-tenant", "userId": "u-1001"})")
                                         .object();
        QCOMPARE(bodyObject(first), expected);
    }

    // Which pages the totals of the answers lead to; the paging test and the
    // pages after the first always count 1000.
    void paging_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("firstPage");
        QTest::addColumn<int>("firstPageSize");
        QTest::addColumn<bool>("assetLib");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("pages");

        const QString f = QStringLiteral("f-news");
        const QString n = QStringLiteral("新闻素材");
        auto pages = [&](int count, int items, int total, bool asset = false) {
            QStringList out;
            for (int i = 0; i < count; ++i)
                out << page(items, f, n, total, asset);
            return out;
        };
        QTest::newRow("total 0") << totalOf(0) << 0 << 1000 << false << QStringList{"0/1000"} << pages(1, 2, 0);
        QTest::newRow("total 1000") << totalOf(1000) << 0 << 1000 << false << QStringList{"0/1000"}
                                    << pages(1, 2, 1000);
        QTest::newRow("total 1001") << totalOf(1001) << 0 << 1000 << false << QStringList{"0/1000", "1000/1000"}
                                    << pages(2, 2, 1001);
        QTest::newRow("total 2000") << totalOf(2000) << 0 << 1000 << false << QStringList{"0/1000", "1000/1000"}
                                    << pages(2, 2, 2000);
        QTest::newRow("total 2001") << totalOf(2001) << 0 << 1000 << false
                                    << QStringList{"0/1000", "1000/1000", "2000/1000"} << pages(3, 2, 2001);
        QTest::newRow("total 2500") << totalOf(2500) << 0 << 1000 << false
                                    << QStringList{"0/1000", "1000/1000", "2000/1000"} << pages(3, 2, 2500);
        // The page index travels in the context: page 3 leads to page 4.
        QTest::newRow("from page 3 of 4500") << totalOf(4500) << 3 << 1000 << false
                                             << QStringList{"3000/1000", "4000/1000"} << pages(2, 2, 4500);
        QTest::newRow("first page of 500") << totalOf(1200) << 0 << 500 << false << QStringList{"0/500", "1000/1000"}
                                           << pages(2, 2, 1200);
        QTest::newRow("no itemList") << QStringLiteral(R"({"totalCount": 1500})") << 0 << 1000 << false
                                     << QStringList{"0/1000", "1000/1000"} << pages(2, 0, 1500);
        QTest::newRow("no totalCount") << QStringLiteral(R"({"itemList": [{"id": "x1"}]})") << 0 << 1000 << false
                                       << QStringList{"0/1000"} << pages(1, 1, 0);
        QTest::newRow("asset library") << totalOf(2500) << 0 << 1000 << true
                                       << QStringList{"0/1000", "1000/1000", "2000/1000"} << pages(3, 2, 2500, true);
    }

    void paging()
    {
        QFETCH(QString, answer);
        QFETCH(int, firstPage);
        QFETCH(int, firstPageSize);
        QFETCH(bool, assetLib);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, pages);
        QVERIFY(server.addFault(cannedPages(answer)));
        SignalLog log(launcher::webNet);
        QList<int> pendingAtSignal;
        const auto watch = connect(launcher::webNet, &WebNet::searchFolderResForDownRet, this,
                                   [&] { pendingAtSignal << NetworkHelper::pendingCount(); });
        startFolderDownload("f-news", "新闻素材", assetLib, firstPage, firstPageSize);
        QTRY_COMPARE_WITH_TIMEOUT(log.lines.size(), pages.size(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
        disconnect(watch);
        QCOMPARE(log.lines, pages);
        QCOMPARE(pagesAsked(server), asked);
        // Every page but the last has its successor on the way when it is
        // handed on.
        QList<int> expected;
        for (int i = 0; i < pages.size(); ++i)
            expected << (i + 1 < pages.size() ? 1 : 0);
        QCOMPARE(pendingAtSignal, expected);
    }

    // A page that does not come back as an object ends the expansion with
    // the failure signal after the pages already handed on; nothing is
    // retried.
    void endsBeforeItsLastPage_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<int>("pagesBefore");
        QTest::addColumn<QString>("logLine");
        const QJsonObject page1{{"path", kSearch}, {"skip", 1}};
        auto with = [](QJsonObject f, const QJsonObject &more) {
            for (auto it = more.begin(); it != more.end(); ++it)
                f.insert(it.key(), it.value());
            return f;
        };
        QTest::newRow("page 1 is a JSON array") << with(page1, {{"body", "[1, 2]"}}) << 1 << QString();
        QTest::newRow("page 1 is not JSON") << with(page1, {{"body", "totalCount=2500"}}) << 1 << QString();
        QTest::newRow("page 1 dropped (empty)") << with(page1, {{"body", ""}}) << 1 << QString();
        QTest::newRow("page 1 is an error page")
            << with(page1, {{"body", "<html><title>Error report</title></html>"}}) << 1 << QString();
        QTest::newRow("page 1 times out") << with(page1, {{"hang", true}}) << 1 << "doSearchFolderRes timeout!";
        QTest::newRow("page 1 fails") << with(page1, {{"status", 502}, {"body", "{}"}}) << 1 << QString();
        QTest::newRow("page 1 connection dropped") << with(page1, {{"drop", true}}) << 1 << QString();
        QTest::newRow("page 0 times out") << QJsonObject{{"path", kSearch}, {"hang", true}} << 0
                                          << "doSearchFolderRes timeout!";
    }

    void endsBeforeItsLastPage()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(int, pagesBefore);
        QFETCH(QString, logLine);
        QVERIFY(server.addFault(fault));
        NetworkHelper::setTimeoutCapForTests(kHungRequestCapMs);
        if (!logLine.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, qPrintable(logLine));
        SignalLog log(launcher::webNet);
        startFolderDownload(kBigFolder, kBigName, true);
        QTRY_COMPARE_WITH_TIMEOUT(log.lines.size(), pagesBefore + 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
        QStringList expected;
        for (int i = 0; i < pagesBefore; ++i)
            expected << page(1000, kBigFolder, kBigName, kBigResources, true);
        expected << QStringLiteral("searchFolderResForDownFailSig(f-big,大型专题,true)");
        QCOMPARE(log.lines, expected);
        // A dropped connection may be sent twice by the transport itself.
        QStringList asked = pagesAsked(server);
        asked.removeDuplicates();
        QCOMPARE(asked.size(), pagesBefore + 1);
    }

    // A clear while page 2 is on its way: page 2 is dropped unread, no page 3
    // follows, the flag is down again and nothing reports a failure.
    void clearWhilePageInFlight()
    {
        QVERIFY(server.addFault(cannedPages(totalOf(5000))));
        SignalLog log(launcher::webNet);
        // Page 2 is sent before page 1 is handed on: clearing then is
        // clearing while page 2 is in flight.
        const auto clearAtPage1 = connect(launcher::webNet, &WebNet::searchFolderResForDownRet, this, [&] {
            if (log.lines.size() == 2)
                clearDownloadTasks();
        });
        QTest::ignoreMessage(QtDebugMsg, "doSearchFolderResForDown hasClearDownTask");
        startFolderDownload("f-news", "新闻素材");
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(kSearch).size(), 3, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
        disconnect(clearAtPage1);
        QCOMPARE(log.lines, (QStringList{page(2, "f-news", "新闻素材", 5000), page(2, "f-news", "新闻素材", 5000)}));
        QCOMPARE(pagesAsked(server), (QStringList{"0/1000", "1000/1000", "2000/1000"}));
        QVERIFY(!launcher::hasClearDownTask);
    }

    // One clear stops every expansion running at that moment; a folder
    // download started after the clear runs alone, and a failure of a
    // cleared expansion is not reported.
    void clearStopsEveryRunningExpansion_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<bool>("newDownloadAfterClear");
        QTest::addColumn<QStringList>("outcome");
        QTest::addColumn<int>("requests");
        const QJsonObject pages = cannedPages(totalOf(2500));
        QTest::newRow("two expansions, one clear") << pages << false << QStringList() << 2;
        QTest::newRow("a clear, then a new folder download")
            << pages << true
            << QStringList{page(2, "f-sport", "体育素材", 2500), page(2, "f-sport", "体育素材", 2500),
                           page(2, "f-sport", "体育素材", 2500)}
            << 5;
        QTest::newRow("cleared expansions time out") << QJsonObject{{"path", kSearch}, {"hang", true}} << false
                                                     << QStringList() << 2;
    }

    void clearStopsEveryRunningExpansion()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(bool, newDownloadAfterClear);
        QFETCH(QStringList, outcome);
        QFETCH(int, requests);
        QVERIFY(server.addFault(fault));
        NetworkHelper::setTimeoutCapForTests(1000);
        SignalLog log(launcher::webNet);
        startFolderDownload("f-news", "新闻素材");
        startFolderDownload("a-archive", "历史资料", true);
        clearDownloadTasks();
        if (newDownloadAfterClear)
            startFolderDownload("f-sport", "体育素材");
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(kSearch).size(), requests, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
        QCOMPARE(log.lines, outcome);
        QCOMPARE(server.requests(kSearch).size(), requests);
    }

    // A clear while nothing runs leaves the flag up until the next folder
    // download, which then runs to its end.
    void clearWithNothingRunning()
    {
        QVERIFY(server.addFault(cannedPages(totalOf(30))));
        clearDownloadTasks();
        QVERIFY(launcher::hasClearDownTask);
        SignalLog log(launcher::webNet);
        startFolderDownload("f-sport", "体育素材");
        QVERIFY(!launcher::hasClearDownTask);
        QTRY_COMPARE_WITH_TIMEOUT(log.lines.size(), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
        QCOMPARE(log.lines, QStringList{page(2, "f-sport", "体育素材", 30)});
    }

private:
    FakeServerProcess server{FakeServerProcess::bigFolderFixturePath()};
};

QTEST_GUILESS_MAIN(TstFolderExpansion)
#include "tst_folderexpansion.moc"
