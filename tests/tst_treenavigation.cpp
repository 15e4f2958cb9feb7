// Navigating the production library's folder tree against the fake
// server's libraries: clicks in the tree and in the file list, expansion, the
// folder space line, and the video review's rules and submissions.

#include "treefixture.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace libraryfixture;
using namespace treefixture;

namespace {

// Paths as the fake server records them. kSpace ends in a slash because it is used as a prefix:
// the scope, the folder id and the tenant id follow it, as in public/f-news/demo-tenant.
const QString kSearch = QStringLiteral("/resourcemanagerservice/api/search");
const QString kSpace = QStringLiteral("/storagemanagerservice/api/storage/space/");
const QString kCensor = QStringLiteral("/resourcemanagerservice/api/resource/censor");

// Fixed notation without decimals keeps large sizes exact: 1099511627776 stays as written, where
// the default format would give 1.09951e+12. The cleared value comes out as -1,-1.
QString numbers(double used, double total)
{
    return QString::number(used, 'f', 0) + QLatin1Char(',') + QString::number(total, 'f', 0);
}

// The fixture's folders with a group share of a project and a
// resource-link folder added; the user logged in, the given folders loaded.
bool loginWithShareAndLink(FakeServerProcess &server, Production &t, std::initializer_list<const char *> loads)
{
    // The extra folders must reach the server before the login, which builds the tree from what
    // the server holds. If the push fails, the login is not tried.
    ServerFolders folders(server);
    folders.add(folder("g-none_MYSHARE", "无共享", "p-election", 18, "g-none"));
    folders.add(folder("link_MY_SHARE", "链接", "_PUBLIC_DOMAIN_", 16));
    bool ready = folders.push() && t.login();
    // Loading a parent puts its children into the tree. The && stops at the first failure, so
    // later ids are skipped and the caller's QVERIFY sees false.
    for (const char *id : loads)
        ready = ready && t.load(QString::fromLatin1(id));
    return ready;
}

} // namespace

// The tests share one server process, while each test function builds its own Production.
// Isolation between data rows therefore rests on init() and cleanup(), which Qt Test runs around
// every row.
class TstTreeNavigation : public QObject
{
    Q_OBJECT

private slots:
    // Runs once. When it fails, Qt Test runs none of the test functions, so they can rely on a
    // started server.
    void initTestCase()
    {
        QVERIFY2(startTreeSuite(server), qPrintable(server.errorString()));
    }

    // Source system 1 keeps the login from asking for the video review rules, as the last row of
    // censorRules_data shows. Tests that count review requests or toasts depend on this, and the
    // ones that want the rules set 0 before they log in.
    void init()
    {
        QVERIFY(server.reset());
        resetClientState();
        launcher::sourceSystem = 1;
    }

    // Also runs after a failed test. The Production is a local of the test function, so it is
    // already destroyed here.
    void cleanup() { QVERIFY(finishTreeTest()); }

    // --- clicks ------------------------------------------------------------------------------

    void treeClick_data()
    {
        // A row describes the complete effect of one click on a tree node; an empty column claims
        // that nothing of that kind happened.
        QTest::addColumn<QString>("folderId");
        QTest::addColumn<bool>("otherUser");   // the login record names another user by now
        // The domain is that of the space the node lies in, not the node itself: folder
        // f-news-city reports _PUBLIC_DOMAIN_.
        QTest::addColumn<QString>("signal");   // "domainType,domainId"
        QTest::addColumn<QStringList>("path"); // empty: the path bar keeps what it shows
        QTest::addColumn<QStringList>("sent"); // sorted
        QTest::addColumn<bool>("emptied");     // the file list emptied
        // One "used,total" pair for each folderSpaceSig. The pair -1,-1 clears the line, while an
        // empty list means that no signal came at all.
        QTest::addColumn<QStringList>("space");

        const QString search = kSearch;
        // First path entry of the rows below that lie in the personal space. The middle field is
        // the domain type.
        const QString personal = " 个人空间 |100|true";
        // The path holds all ancestors, outermost first. The space request goes out here as well,
        // yet the one signal carries -1,-1, unlike the parent folder in the next row.
        QTest::newRow("folder B in A in the public space")
            << "f-news-city" << false << "0,_PUBLIC_DOMAIN_"
            << QStringList{" 公共空间 |0|true", " 新闻素材 |0|true", " 城市新闻 |0|true"}
            << QStringList{search, kSpace + "public/f-news-city/demo-tenant"} << false << QStringList{"-1,-1"};
        QTest::newRow("a public folder with its storage")
            << "f-news" << false << "0,_PUBLIC_DOMAIN_" << QStringList{" 公共空间 |0|true", " 新闻素材 |0|true"}
            << QStringList{search, kSpace + "public/f-news/demo-tenant"} << false
            << QStringList{"274877906944,1099511627776"};
        // The signal names the group, g-news, but the request uses the folder id p-election under
        // group instead of public. Two storage entries still lead to a single signal with one
        // pair.
        QTest::newRow("a project, two storage entries")
            << "p-election" << false << "1,g-news" << QStringList{" 项目空间 |1|true", " 选举报道 |1|true"}
            << QStringList{search, kSpace + "group/p-election/demo-tenant"} << false
            << QStringList{"549755813888,2199023255552"};
        // The click is announced and nothing else happens: no path, no request, and the space line
        // is left as it is.
        QTest::newRow("the personal space") << "_PERSON_DOMAIN_" << false << "100,_PERSON_DOMAIN_" << QStringList()
                                            << QStringList() << false << QStringList();
        QTest::newRow("the user's shares") << "u-1001_MY_SHARE" << false << "13,_PERSON_DOMAIN_" << QStringList()
                                           << QStringList() << false << QStringList();
        // Same node as in the row above. The outcome depends on the user id in the login record at
        // the time of the click: with u-1001 the path bar and the space line stay untouched, with
        // u-1002 both are set.
        QTest::newRow("another user's shares") << "u-1001_MY_SHARE" << true << "13,_PERSON_DOMAIN_"
                                               << QStringList{personal, " 共享 |13|false"} << QStringList() << false
                                               << QStringList{"-1,-1"};
        // This click loads the node's children and empties the file list instead of searching, and
        // no storage request is made for the project space as a whole.
        QTest::newRow("the project space") << "_GROUP_DOMAIN_" << false << "1,_GROUP_DOMAIN_"
                                           << QStringList{" 项目空间 |1|true"} << QStringList{"load:_GROUP_DOMAIN_"}
                                           << true << QStringList{"-1,-1"};
        QTest::newRow("the favourites") << "u-1001_MY_FAVORITE" << false << "17,_PERSON_DOMAIN_"
                                        << QStringList{personal, " 收藏 |17|false"}
                                        << QStringList{"/mox/api/user/folder/resourceLink"} << false
                                        << QStringList{"-1,-1"};
        // The path passes through the shares node, type 13, before the node itself, type 15. Two
        // requests are expected, in sorted order: resource/... comes before search.
        QTest::newRow("shared with me") << "u-1001_share2Me" << false << "15,_PERSON_DOMAIN_"
                                        << QStringList{personal, " 共享 |13|false", " 共享给我 |15|false"}
                                        << QStringList{"/resourcemanagerservice/api/resource/getAllShareByUser", search}
                                        << false << QStringList{"-1,-1"};
        // The request for the group's share is sent and the file list is emptied. The domain id is
        // the group id given to the folder in loginWithShareAndLink.
        QTest::newRow("type 18, listing refused")
            << "g-none_MYSHARE" << false << "18,g-none"
            << QStringList{" 项目空间 |1|true", " 选举报道 |1|true", " 无共享 |18|true"}
            << QStringList{"/resourcemanagerservice/api/resource/getGroupShareFolder"} << true << QStringList{"-1,-1"};
        // Unlike type 18, this type sends no request and leaves the file list alone; the path and
        // the cleared space line are the visible effects.
        QTest::newRow("type 16, listing refused")
            << "link_MY_SHARE" << false << "16,_PUBLIC_DOMAIN_" << QStringList{" 公共空间 |0|true", " 链接 |16|true"}
            << QStringList() << false << QStringList{"-1,-1"};
        QTest::newRow("the whole space") << "_GLOBAL_DOMAIN_" << false << "3,_GLOBAL_DOMAIN_"
                                         << QStringList{" 全部空间 |3|true"} << QStringList{search} << false
                                         << QStringList{"-1,-1"};
    }

    void treeClick()
    {
        QFETCH(QString, folderId);
        QFETCH(bool, otherUser);
        QFETCH(QString, signal);
        QFETCH(QStringList, path);
        QFETCH(QStringList, sent);
        QFETCH(bool, emptied);
        QFETCH(QStringList, space);
        Production t;
        // f-news-city and g-none_MYSHARE are children of these two folders and would be missing
        // from the tree without the loads.
        QVERIFY(loginWithShareAndLink(server, t, {"f-news", "p-election"}));
        // Changed after the login, so the tree still belongs to u-1001 while the login record
        // already names u-1002.
        if (otherUser) {
            launcher::LoginWriteLocker lock;
            launcher::sLoginInfo->userId = QStringLiteral("u-1002");
        }
        QSignalSpy clicked(&t.model, &QTreeModel::clickTreeDomainTypeSig);
        QSignalSpy spaces(&t.model, &QTreeModel::folderSpaceSig);
        // Taken after the login, as are the spies above, so that its requests and signals do not
        // count as effects of the click.
        const int since = server.requests().size();

        t.model.onTreeViewItemClick(folderId);
        QVERIFY(waitIdle());
        QCoreApplication::processEvents();

        QCOMPARE(clicked.size(), 1);
        // The signal's arguments are domain type, folder id and domain id; the folder id is
        // compared on its own below.
        QCOMPARE(clicked.at(0).at(0).toString() + "," + clicked.at(0).at(2).toString(), signal);
        QCOMPARE(clicked.at(0).at(1).toString(), folderId);
        const QStringList paths = t.pathBar.callsStartingWith("path:");
        if (path.isEmpty()) {
            QVERIFY(paths.isEmpty());
        } else {
            QCOMPARE(paths.size(), 1);
            QCOMPARE(reducedPath(paths.at(0)), path);
        }
        // The prefix "/" matches every path, so an unexpected request fails the test too. Sorting
        // makes the result independent of the order in which parallel requests arrive.
        QStringList requests = recorded(server, "/", since);
        requests.sort();
        QCOMPARE(requests, sent);
        // Any list call on the file list during the click counts as emptying it.
        QCOMPARE(!t.fileList.callsStartingWith("list:").isEmpty(), emptied);
        QStringList shown;
        for (const QList<QVariant> &args : spaces)
            shown << numbers(args.at(0).toDouble(), args.at(1).toDouble());
        QCOMPARE(shown, space);
    }

    // An unknown id and an empty id must both end without a signal or a request. The expected
    // warning has to be registered before the click, and the test fails if it never appears.
    void treeClickWithoutNode()
    {
        Production t;
        QVERIFY(t.login());
        QSignalSpy clicked(&t.model, &QTreeModel::clickTreeDomainTypeSig);
        const int since = server.requests().size();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("onTreeViewItemClick find item return null"));
        t.model.onTreeViewItemClick("f-nowhere");
        t.model.onTreeViewItemClick(QString());
        QVERIFY(waitIdle());
        QCOMPARE(clicked.size(), 0);
        QCOMPARE(server.requests().size(), since);
    }

    void listClick_data()
    {
        QTest::addColumn<int>("domainType");
        QTest::addColumn<QString>("folderId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("linkResId");
        // The clicks follow each other without a wait in between.
        QTest::addColumn<int>("times");
        // Reduced path bar entries: name, linked resource id, flag. The middle field is empty for
        // a folder that is not a link.
        QTest::addColumn<QStringList>("appended");
        QTest::addColumn<QStringList>("sent");      // sorted
        QTest::addColumn<QStringList>("listedAs");  // library of each finished listing

        // The entry shows the favourite's own name but carries the id of the linked folder, and
        // the content comes from a search. The next row has no link and is listed through
        // resourceLink instead.
        QTest::newRow("a favourite linking a folder")
            << 17 << "fav-3" << "收藏的城市新闻" << "f-news-city" << 1 << QStringList{" 收藏的城市新闻 |f-news-city|false"}
            << QStringList{kSearch} << QStringList{"production"};
        QTest::newRow("a favourite folder") << 17 << "fav-1" << "常用素材" << "" << 1
                                            << QStringList{" 常用素材 ||false"}
                                            << QStringList{"/mox/api/user/folder/resourceLink"}
                                            << QStringList{"production"};
        // A repeated click is not swallowed: two entries are appended and two loads are sent. A
        // public folder is loaded through the tree, so no LoadResFinished is expected.
        QTest::newRow("a public folder, twice")
            << 0 << "f-news" << "新闻素材" << "" << 2 << QStringList{" 新闻素材 ||true", " 新闻素材 ||true"}
            << QStringList{"load:f-news", "load:f-news"} << QStringList();
        QTest::newRow("a folder shared with me") << 15 << "f-lina-work" << "李娜的工作" << "" << 1
                                                 << QStringList{" 李娜的工作 ||false"} << QStringList() << QStringList();
        // After the login alone f-my-drafts is not in the tree; folderSpace() loads u-1001 to get
        // it. The path bar still receives its entry, but nothing is requested.
        QTest::newRow("a personal folder the tree does not hold")
            << 2 << "f-my-drafts" << "我的草稿" << "" << 1 << QStringList{" 我的草稿 ||true"} << QStringList()
            << QStringList();
    }

    void listClick()
    {
        QFETCH(int, domainType);
        QFETCH(QString, folderId);
        QFETCH(QString, name);
        QFETCH(QString, linkResId);
        QFETCH(int, times);
        QFETCH(QStringList, appended);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, listedAs);
        Production t;
        QVERIFY(t.login());
        QStringList listings;
        // Records which library each finished listing was for, so that an answer meant for the
        // asset library would show up as a difference.
        QMetaObject::Connection c = connect(launcher::webNet, &WebNet::LoadResFinished, this,
                                            [&](bool, bool, bool assetLib, SResInfoAry *, int, int, int) {
                                                listings << (assetLib ? "asset" : "production");
                                            });
        const int since = server.requests().size();
        // The domain id "d" is a placeholder; none of the expected values contain it.
        for (int i = 0; i < times; ++i)
            t.model.onFolderClick(domainType, "d", folderId, name, linkResId);
        QVERIFY(waitIdle());
        // The context object outlives this data row, so without the disconnect a listing in a
        // later row would write into a local that no longer exists.
        disconnect(c);
        QStringList entries;
        // The recorded entries are JSON text and are parsed back before they are reduced to the
        // compared fields.
        for (const QString &e : t.pathBar.callsStartingWith("append:"))
            entries << reducedEntry(QJsonDocument::fromJson(e.toUtf8()).object());
        QCOMPARE(entries, appended);
        QStringList requests = recorded(server, "/", since);
        requests.sort();
        QCOMPARE(requests, sent);
        QCOMPARE(listings, listedAs);
    }

    void expandItem_data()
    {
        QTest::addColumn<QString>("folderId");
        QTest::addColumn<QStringList>("sent");
        // Whether openFolder is emitted, which tells the view to open the node.
        QTest::addColumn<bool>("opened");
        QTest::newRow("my shares") << "u-1001_share" << QStringList() << true;
        QTest::newRow("the personal space") << "_PERSON_DOMAIN_" << QStringList() << true;
        // Favourites are fetched through a request of their own kind, and the node opens
        // afterwards. The two rows above open without any request.
        QTest::newRow("the favourites") << "u-1001_MY_FAVORITE" << QStringList{"favourites:u-1001_MY_FAVORITE"} << true;
        // The load is sent because the tree cannot know beforehand that the folder has no
        // children; with none in the answer there is nothing to open.
        QTest::newRow("a folder without subfolders") << "f-sport" << QStringList{"load:f-sport"} << false;
    }

    void expandItem()
    {
        QFETCH(QString, folderId);
        QFETCH(QStringList, sent);
        QFETCH(bool, opened);
        Production t;
        QVERIFY(t.login());
        QSignalSpy opens(&t.model, &QTreeModel::openFolder);
        const int since = server.requests().size();
        t.model.expandItem(t.at(folderId));
        // An invalid index must add nothing: the expected requests and signals are those of the
        // first call alone.
        t.model.expandItem(QModelIndex());
        QVERIFY(waitIdle());
        QCOMPARE(recorded(server, "/", since), sent);
        QCOMPARE(opens.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(idOf(opens.at(0).at(0).toModelIndex()), folderId);
    }

    // --- folder space -------------------------------------------------------------------------

    void folderSpace_data()
    {
        QTest::addColumn<QStringList>("clicks");
        // Counts storage requests only; searches and folder loads sent by the same clicks are left
        // out.
        QTest::addColumn<int>("requests");
        QTest::addColumn<QStringList>("shown");
        const QString a = "274877906944,1099511627776";
        const QString b = "549755813888,2199023255552";
        // A second click on the folder already shown neither asks again nor emits again.
        QTest::newRow("A, A") << QStringList{"f-news", "f-news"} << 1 << QStringList{a};
        // Only the folder shown last is remembered, not one answer per folder: returning to A
        // after B costs a third request.
        QTest::newRow("A, B, A") << QStringList{"f-news", "p-election", "f-news"} << 3 << QStringList{a, b, a};
        // A personal folder has no storage request. The first click clears the line, and the
        // second finds it cleared and stays silent.
        QTest::newRow("a personal folder twice") << QStringList{"f-my-drafts", "f-my-drafts"} << 0
                                                 << QStringList{"-1,-1"};
        // Clearing the line also forgets A. The first click asks and shows A, the second emits
        // -1,-1 without asking, the third asks again: two requests, three signals. The next two
        // rows check the same for other nodes that clear the line.
        QTest::newRow("A, a resource-link folder, A") << QStringList{"f-news", "link_MY_SHARE", "f-news"} << 2
                                                      << QStringList{a, "-1,-1", a};
        QTest::newRow("A, the project space, A") << QStringList{"f-news", "_GROUP_DOMAIN_", "f-news"} << 2
                                                 << QStringList{a, "-1,-1", a};
        QTest::newRow("A, type 18, A") << QStringList{"f-news", "g-none_MYSHARE", "f-news"} << 2
                                       << QStringList{a, "-1,-1", a};
    }

    void folderSpace()
    {
        QFETCH(QStringList, clicks);
        QFETCH(int, requests);
        QFETCH(QStringList, shown);
        Production t;
        // Loading u-1001 brings in f-my-drafts, and loading p-election brings in g-none_MYSHARE.
        QVERIFY(loginWithShareAndLink(server, t, {"u-1001", "p-election"}));
        QSignalSpy spaces(&t.model, &QTreeModel::folderSpaceSig);
        const int since = server.requests().size();
        // Waiting after each click lets its answer arrive before the next one. The overlapping
        // case is covered by folderSpaceAnswerAfterClearing().
        for (const QString &id : clicks) {
            t.model.onTreeViewItemClick(id);
            QVERIFY(waitIdle());
        }
        QCOMPARE(recorded(server, kSpace, since).size(), requests);
        QStringList got;
        for (const QList<QVariant> &args : spaces)
            got << numbers(args.at(0).toDouble(), args.at(1).toDouble());
        QCOMPARE(got, shown);
    }

    void folderSpaceAfterTimeout()
    {
        // With a count of 1 only the first storage request hangs; the second click gets a normal
        // answer.
        QVERIFY(server.addFault({{"pathPrefix", kSpace}, {"hang", true}, {"count", 1}}));
        Production t;
        QVERIFY(t.login());
        // Set after the login, so the short cap does not apply to the login's own requests.
        NetworkHelper::setTimeoutCapForTests(kHungRequestCapMs);
        QSignalSpy spaces(&t.model, &QTreeModel::folderSpaceSig);
        t.model.onTreeViewItemClick("f-news");
        QVERIFY(waitIdle());
        QCOMPARE(spaces.size(), 0);
        // The timed-out request emitted nothing and must not count as shown. Otherwise this click
        // on the same folder would be taken for a repeat, as in the "A, A" row, and the line would
        // stay without a value.
        t.model.onTreeViewItemClick("f-news");
        QVERIFY(waitIdle());
        QCOMPARE(recorded(server, kSpace).size(), 2);
        QCOMPARE(spaces.size(), 1);
        QCOMPARE(numbers(spaces.at(0).at(0).toDouble(), spaces.at(0).at(1).toDouble()),
                 QStringLiteral("274877906944,1099511627776"));
    }

    // An answer still on its way when a click clears the line is not shown.
    void folderSpaceAnswerAfterClearing()
    {
        QVERIFY(server.addFault({{"pathPrefix", kSpace}, {"delayMs", 300}}));
        Production t;
        QVERIFY(t.login());
        QVERIFY(t.load("u-1001"));
        QSignalSpy spaces(&t.model, &QTreeModel::folderSpaceSig);
        t.model.onTreeViewItemClick("f-news");
        // Follows without a wait, so the answer for f-news is still delayed on the server. This
        // click emits -1,-1 at once; if the late answer were shown, a second signal would put the
        // size of f-news beside a personal folder.
        t.model.onTreeViewItemClick("f-my-drafts");
        QVERIFY(waitIdle());
        QCOMPARE(recorded(server, kSpace).size(), 1);
        QCOMPARE(spaces.size(), 1);
        QCOMPARE(numbers(spaces.at(0).at(0).toDouble(), spaces.at(0).at(1).toDouble()), QStringLiteral("-1,-1"));
    }

    void folderSpaceWithoutTenant()
    {
        Production t;
        QVERIFY(t.login());
        {
            // Cleared after the login and before the click, so the storage path is built without a
            // tenant. The braces release the write lock before the model runs.
            launcher::LoginWriteLocker lock;
            launcher::sLoginInfo->tenantId.clear();
        }
        t.model.onTreeViewItemClick("f-news");
        QVERIFY(waitIdle());
        // Without a tenant the last segment goes together with its slash: public/f-news, not
        // public/f-news/.
        QCOMPARE(recorded(server, kSpace), QStringList{kSpace + "public/f-news"});
    }

    // --- video review ---------------------------------------------------------------------------

    void censorRules_data()
    {
        // The rules are requested for source system 0 and not for 1.
        QTest::addColumn<int>("sourceSystem");
        QTest::addColumn<QString>("answer"); // empty: the server's rules
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("rules");     // handed to the file list
        QTest::addColumn<bool>("toast");

        QTest::newRow("rules") << 0 << "" << 1 << 2 << false;
        // The toast appears unless the answer has both success true and at least one rule. In the
        // rows with R9 a rule is present, but it is dropped because success is missing or false.
        QTest::newRow("success without rules") << 0 << R"({"success":true,"rules":[]})" << 1 << 0 << true;
        QTest::newRow("success, rules missing") << 0 << R"({"success":true})" << 1 << 0 << true;
        QTest::newRow("rules without success") << 0 << R"({"rules":[{"rulecode":"R9"}]})" << 1 << 0 << true;
        QTest::newRow("success false") << 0 << R"({"success":false,"rules":[{"rulecode":"R9"}]})" << 1 << 0 << true;
        QTest::newRow("another source system") << 1 << "" << 0 << 0 << false;
    }

    void censorRules()
    {
        QFETCH(int, sourceSystem);
        QFETCH(QString, answer);
        QFETCH(int, requests);
        QFETCH(int, rules);
        QFETCH(bool, toast);
        // Limited to GET because submissions are posted to the same path.
        if (!answer.isEmpty())
            QVERIFY(server.addFault({{"path", kCensor}, {"method", "GET"}, {"body", answer}}));
        // Must precede the login, since it is the login that asks for the rules.
        launcher::sourceSystem = sourceSystem;
        Production t;
        QVERIFY(t.login());
        QCOMPARE(recorded(server, kCensor).size(), requests);
        // A variant that was never set converts to an empty array, so the row without a request
        // also yields 0.
        QCOMPARE(t.fileList.censorRules.toJsonArray().size(), rules);
        if (rules)
            QCOMPARE(t.fileList.censorRules.toJsonArray().at(0).toObject().value("rulecode").toString(),
                     QStringLiteral("R01"));
        QCOMPARE(t.root.calls, toast ? QStringList{"showToast:获取视频审核规则失败，将影响视频审核功能"} : QStringList());
    }

    // Each login asks once, and each answer is handled once.
    void censorRulesPerLogin()
    {
        // An answer without success gives exactly one toast, which makes the toasts a count of
        // handled answers. If the second login connected a second handler, its answer would be
        // handled twice and the total would be three instead of two.
        QVERIFY(server.addFault({{"path", kCensor}, {"method", "GET"}, {"body", "{}"}}));
        launcher::sourceSystem = 0;
        Production t;
        QVERIFY(t.login());
        QVERIFY(t.login());
        QCOMPARE(recorded(server, kCensor).size(), 2);
        QCOMPARE(t.root.calls.size(), 2);
        // The second login built the tree anew: one set of fixed nodes.
        QCOMPARE(t.children(QString()).size(), 4);
    }

    void submitCensor_data()
    {
        // Only the way the answer goes wrong; submitCensor() adds path and method. An empty object
        // leaves the server's own answer in place.
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QStringList>("toasts");
        QTest::addColumn<int>("stored");
        QTest::newRow("accepted") << QJsonObject() << QStringList{"showToast:提交视频审核成功"} << 1;
        QTest::newRow("refused") << QJsonObject{{"body", R"({"success":false})"}} << QStringList{"showToast:提交视频审核失败"} << 0;
        QTest::newRow("no success member") << QJsonObject{{"body", "{}"}} << QStringList{"showToast:提交视频审核失败"} << 0;
        // A body that is no JSON object is treated like the time-out below: no toast at all. An
        // object without success, as in the row above, does report the failure.
        QTest::newRow("not an object") << QJsonObject{{"body", "[]"}} << QStringList() << 0;
        QTest::newRow("time-out") << QJsonObject{{"hang", true}} << QStringList() << 0;
    }

    void submitCensor()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QStringList, toasts);
        QFETCH(int, stored);
        if (!fault.isEmpty()) {
            fault.insert("path", kCensor);
            fault.insert("method", "POST");
            QVERIFY(server.addFault(fault));
        }
        {
            // Set before the login and expected in the posted body, so the login must leave the
            // user name in place.
            launcher::LoginWriteLocker lock;
            launcher::sLoginInfo->userName = QStringLiteral("zhangwei");
        }
        Production t;
        QVERIFY(t.login());
        // Lets the time-out row finish after about a second. Set after the login so that the login
        // is not cut short.
        NetworkHelper::setTimeoutCapForTests(1000);
        // The toast comes before the call returns.
        t.model.submitCensor("R01", "C01", "新闻联播", "r-0001");
        QCOMPARE(t.root.calls, toasts);
        // The server's own record of submissions: a refused or hanging request must leave nothing
        // stored.
        const QJsonArray submissions = server.state().value("censorSubmissions").toArray();
        QCOMPARE(submissions.size(), stored);
        // One request in every row, including the failing ones: a submission is not repeated.
        const QJsonArray posted = server.requests(kCensor);
        QCOMPARE(posted.size(), 1);
        // The user comes from the login record, the rest from the call's arguments. The extra
        // parentheses are needed because the preprocessor would otherwise split the macro argument
        // at the commas inside the braces.
        QCOMPARE(bodyObject(posted.at(0).toObject()),
                 (QJsonObject{{"submitUserId", "u-1001"}, {"submitUserName", "zhangwei"}, {"ruleCode", "R01"},
                              {"columnCode", "C01"}, {"columnName", "新闻联播"}, {"resourceId", "r-0001"}}));
    }

private:
    // Lives as long as the test object, so the process started in initTestCase() serves all tests.
    FakeServerProcess server{FakeServerProcess::libraryFixturePath()};
};

// Provides main(). The moc include that follows is needed because a class with Q_OBJECT is defined
// in a source file rather than a header.
QTEST_MAIN(TstTreeNavigation)
#include "tst_treenavigation.moc"
