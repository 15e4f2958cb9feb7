// The asset library's folder tree against the fake server's libraries, as
// one table: the login and its first reply, clicks in the tree and in the
// file list, expansion, reloads, the folder records and look-ups, logout;
// and no folder space, whatever happens.

#include "treefixture.h"
#include "treeView/assettreemodel.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace libraryfixture;
using namespace treefixture;

// One table-driven test carries the whole suite. Each row names an action in words; the test logs
// a session in against the fake server, brings the tree to a known depth, performs the action and
// compares everything that came out of it: requests, signals, path bar calls, listings and a
// result text. The server process is shared by the rows, while folders, session and model are
// built anew for each, so a row depends on nothing an earlier one did to the tree.
class TstAssetTreeModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(startTreeSuite(server), qPrintable(server.errorString()));
    }

    void init()
    {
        QVERIFY(server.reset());
        resetClientState();
    }

    // Runs after each row, also one that failed halfway, so a check that fails here is reported
    // against the row just run.
    void cleanup() { QVERIFY(finishTreeTest()); }

    void assetTree_data()
    {
        // A verb and its arguments, separated by single spaces; no argument may therefore contain
        // a space.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("emptySpace");    // the server lists no asset folders
        // The test sorts what the server recorded before comparing, so a row must list its
        // requests in sorted order too: "/resource..." stands before "load:...".
        QTest::addColumn<QStringList>("sent");   // sorted
        QTest::addColumn<QStringList>("opened"); // openFolder, by folder id
        QTest::addColumn<QStringList>("path");   // the path bar's new path
        QTest::addColumn<QStringList>("appended");
        // One word per LoadResFinished during the action: "asset" or "production", by the signal's
        // third flag.
        QTest::addColumn<QStringList>("listedAs");
        // The text the action returns, or the arguments of the click signal when one was emitted.
        QTest::addColumn<QString>("result");
        // A regular expression for a warning that must appear; empty when none is expected.
        QTest::addColumn<QString>("warning");

        const QString search = QStringLiteral("/resourcemanagerservice/api/search");
        const QString top = QStringLiteral(" 公共空间 |4|true");
        const QStringList none;
        // The reply brings two folders, so the space is opened and still has children. In the next
        // row the reply is empty: nothing is opened and the space loses its expander.
        QTest::newRow("login, two folders") << "login" << false << QStringList{"load:LIBRARY_PUBLIC_DOMAIN_"}
                                            << QStringList{"LIBRARY_PUBLIC_DOMAIN_"} << none << none << none
                                            << "a-archive,a-photos|true" << "";
        QTest::newRow("login, no folders") << "login" << true << QStringList{"load:LIBRARY_PUBLIC_DOMAIN_"} << none
                                           << none << none << none << "|false" << "";
        QTest::newRow("click a folder in the space")
            << "click a-archive" << false << QStringList{search, "load:a-archive"} << QStringList{"a-archive"}
            << QStringList{top, " 历史资料 |4|true"} << none << QStringList{"asset"}
            << "4,a-archive,LIBRARY_PUBLIC_DOMAIN_" << "";
        // a-archive-1990s does have a subfolder on the server, yet a click expects no openFolder;
        // expanding the same folder, further down, expects one.
        QTest::newRow("click a folder two levels in")
            << "click a-archive-1990s" << false << QStringList{search, "load:a-archive-1990s"} << none
            << QStringList{top, " 历史资料 |4|true", " 九十年代 |4|true"} << none << QStringList{"asset"}
            << "4,a-archive-1990s,LIBRARY_PUBLIC_DOMAIN_" << "";
        QTest::newRow("click the space") << "click LIBRARY_PUBLIC_DOMAIN_" << false
                                         << QStringList{search, "load:LIBRARY_PUBLIC_DOMAIN_"} << none
                                         << QStringList{top} << none << QStringList{"asset"}
                                         << "4,LIBRARY_PUBLIC_DOMAIN_,LIBRARY_PUBLIC_DOMAIN_" << "";
        // No click signal is emitted for an unknown id, so the result stays empty and only the
        // warning tells of it.
        QTest::newRow("click an id the tree does not hold")
            << "click _PUBLIC_DOMAIN_" << false << none << none << none << none << none << ""
            << "onTreeViewItemClick find item return null";
        QTest::newRow("reload the personal space") << "refresh _PERSON_DOMAIN_" << false << none << none << none
                                                   << none << none << "" << "";
        // Unlike the personal space, this one is requested from the server; the reply then finds
        // no item in the tree to hang its folders on, hence the warning.
        QTest::newRow("reload a production space") << "refresh _PUBLIC_DOMAIN_" << false
                                                   << QStringList{"load:_PUBLIC_DOMAIN_"} << none << none << none
                                                   << none << "" << "AssetTreeModel LoadChildFolderFinished QTreeItem is null for";
        // The words after "list" are the type, the folder id and how many times to open it.
        QTest::newRow("open from the list, a favourite's type")
            << "list 17 a-photos 1" << false << QStringList{"load:a-photos"} << none << none
            << QStringList{" 图片库 ||true"} << none << "" << "";
        // Repeated opens are not merged: two calls give two requests, two openFolder signals and
        // two path entries.
        QTest::newRow("open the same folder twice from the list")
            << "list 0 a-archive 2" << false << QStringList{"load:a-archive", "load:a-archive"}
            << QStringList{"a-archive", "a-archive"} << none << QStringList{" 历史资料 ||true", " 历史资料 ||true"}
            << none << "" << "";
        QTest::newRow("expand a folder with subfolders") << "expand a-archive-1990s" << false
                                                         << QStringList{"load:a-archive-1990s"}
                                                         << QStringList{"a-archive-1990s"} << none << none << none
                                                         << "" << "";
        QTest::newRow("expand a folder without") << "expand a-photos" << false << QStringList{"load:a-photos"} << none
                                                 << none << none << none << "" << "";
        // The keys stand in alphabetical order because QJsonObject keeps them so; the doubled
        // backslash is JSON's escape for the single one in the path.
        QTest::newRow("record of a folder in the space")
            << "record a-archive" << false << none << none << none << none << none
            << R"({"canUpload":true,"domainType":4,"folderId":"a-archive","folderName":"历史资料","path":"公共空间\\历史资料","selected":false})"
            << "";
        // The ids run from the space down to the folder asked for.
        QTest::newRow("ids of a folder two levels in") << "ids a-archive-1990s" << false << none << none << none
                                                       << none << none
                                                       << "LIBRARY_PUBLIC_DOMAIN_,a-archive,a-archive-1990s" << "";
        QTest::newRow("ids of the space") << "ids LIBRARY_PUBLIC_DOMAIN_" << false << none << none << none << none
                                          << none << "LIBRARY_PUBLIC_DOMAIN_" << "";
        QTest::newRow("project of a folder") << "group a-archive-1990s" << false << none << none << none << none
                                             << none << "root" << "";
        // An id the tree does not hold comes back unchanged.
        QTest::newRow("project of an unknown id") << "group f-x" << false << none << none << none << none << none
                                                  << "f-x" << "";
        QTest::newRow("clear the user") << "clearUserInfo" << false << none << none << none << none << none
                                        << "a-archive|" << "";
    }

    void assetTree()
    {
        QFETCH(QString, action);
        QFETCH(bool, emptySpace);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, path);
        QFETCH(QStringList, appended);
        QFETCH(QStringList, listedAs);
        QFETCH(QString, result);
        QFETCH(QString, warning);

        ServerFolders folders(server);
        // Gives a-archive-1990s a child, so that expanding it has something to open.
        folders.add(folder("a-1990s-news", "新闻", "a-archive-1990s", 4, "LIBRARY_PUBLIC_DOMAIN_"));
        if (emptySpace) {
            for (const char *id : {"a-archive", "a-photos"})
                folders.remove(QString::fromLatin1(id));
        }
        // The folders must be on the server before the login below, whose first request already
        // reads them.
        QVERIFY(folders.push());

        TreeSession session;
        RecordingPage pathBar;
        session.attach(nullptr, nullptr, &pathBar, nullptr);
        AssetTreeModel model(&session, nullptr);
        ModelWatch watch(&model);
        // Never cleared, so it covers the login as well as the action; every row expects it to
        // stay empty.
        QSignalSpy spaces(&model, &AssetTreeModel::folderSpaceSig);
        QSignalSpy opens(&model, &AssetTreeModel::openFolder);
        QSignalSpy clicks(&model, &AssetTreeModel::clickTreeDomainTypeSig);
        QStringList listings;
        // The sender is process-wide and outlives this row, while the lambda refers to the local
        // listings; the connection is kept so that it can be cut by hand once the action is over.
        QMetaObject::Connection listed = connect(launcher::webNet, &WebNet::LoadResFinished, this,
                                                 [&](bool, bool, bool assetLib, SResInfoAry *, int, int, int) {
                                                     listings << (assetLib ? "asset" : "production");
                                                 });
        // Looked up anew at each use, since a QModelIndex may not be kept across changes to the
        // model.
        auto top = [&] { return model.folderIdToModelIndex("LIBRARY_PUBLIC_DOMAIN_"); };
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));

        const QStringList words = action.split(' ');
        const bool login = action == QLatin1String("login");
        QCOMPARE(model.rowCount(), 0);
        emit session.loginFinish();
        // The space stands before its first reply.
        QCOMPARE(model.rowCount(), 1);
        // Before the reply the space claims children although none are loaded; only the reply
        // settles it, as the row without folders shows.
        QVERIFY(model.hasChildren(top()));
        QVERIFY(waitIdle());
        // Index of the first recorded request that counts. The login row keeps 0 and so checks the
        // login's own requests.
        int since = 0;
        if (!login) {
            // Loads the second level, so that a-archive-1990s is in the tree for the rows that
            // name it. What this and the login caused is then cleared, and the request count moves
            // past it.
            model.refreshTreeByParentFolderId("a-archive", QString());
            QVERIFY(waitIdle());
            opens.clear();
            clicks.clear();
            listings.clear();
            since = server.requests().size();
        }

        QString got;
        const QString arg = words.value(1);
        if (login) {
            got = childIds(model, top()).join(',') + (model.hasChildren(top()) ? "|true" : "|false");
        } else if (words.at(0) == "click") {
            model.onTreeViewItemClick(arg);
        } else if (words.at(0) == "refresh") {
            model.refreshTreeByParentFolderId(arg, QString());
        } else if (words.at(0) == "list") {
            // The name handed over is the one the model itself reports for the folder, so the
            // expected path entries follow from the fixture's names.
            for (int i = 0; i < words.at(3).toInt(); ++i)
                model.onFolderClick(words.at(1).toInt(), "LIBRARY_PUBLIC_DOMAIN_", words.at(2),
                                    model.transeQModelIndexToJson(model.folderIdToModelIndex(words.at(2)))
                                        .value("folderName")
                                        .toString(),
                                    QString());
        } else if (words.at(0) == "expand") {
            model.expandItem(model.folderIdToModelIndex(arg));
        } else if (words.at(0) == "record") {
            got = compactJson(model.transeQModelIndexToJson(model.folderIdToModelIndex(arg)));
        } else if (words.at(0) == "ids") {
            got = model.loadTreeIdsToRootByLeafId(arg);
        } else if (words.at(0) == "group") {
            got = model.getGroupDomainId(arg);
        } else if (words.at(0) == "clearUserInfo") {
            model.clearUserInfo();
            // The ids left under the space, a bar, then the logged-in user's id, which must be
            // empty by now.
            got = childIds(model, top()).join(',') + '|' + launcher::loginSnapshot().userId;
        }
        // Lets the replies arrive, then delivers events still queued, before any signal is
        // counted.
        QVERIFY(waitIdle());
        QCoreApplication::processEvents();
        disconnect(listed);

        // A click answers through its signal only: domain type, folder id and domain id, joined as
        // in "4,a-archive,LIBRARY_PUBLIC_DOMAIN_".
        if (!clicks.isEmpty()) {
            QCOMPARE(clicks.size(), 1);
            got = QStringList{clicks.at(0).at(0).toString(), clicks.at(0).at(1).toString(),
                              clicks.at(0).at(2).toString()}
                      .join(',');
        }
        QCOMPARE(got, result);
        QStringList requests = recorded(server, "/", since);
        requests.sort();
        QCOMPARE(requests, sent);
        QStringList openedIds;
        for (const QList<QVariant> &args : opens)
            openedIds << idOf(args.at(0).toModelIndex());
        QCOMPARE(openedIds, opened);
        const QStringList paths = pathBar.callsStartingWith("path:");
        // An action sets the path at most once; a second call would fail here even with the right
        // content.
        QCOMPARE(paths.size(), path.isEmpty() ? 0 : 1);
        if (!path.isEmpty())
            QCOMPARE(reducedPath(paths.at(0)), path);
        QStringList entries;
        for (const QString &e : pathBar.callsStartingWith("append:"))
            entries << reducedEntry(QJsonDocument::fromJson(e.toUtf8()).object());
        QCOMPARE(entries, appended);
        QCOMPARE(listings, listedAs);
        QCOMPARE(spaces.size(), 0);
    }

private:
    FakeServerProcess server{FakeServerProcess::libraryFixturePath()};
};

QTEST_MAIN(TstAssetTreeModel)
#include "tst_assettreemodel.moc"
