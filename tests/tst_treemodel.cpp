// The production library's folder tree against the fake server's libraries:
// the node type as one table, the folder records, the item-model answers,
// loading and merging with the server's tree changed between two loads,
// reloads, the look-ups, the logout, and the meta-object interfaces of both
// tree models.

#include "treefixture.h"
#include "treeView/assettreemodel.h"
#include "treeView/foldertree.h"
#include "treeView/qtreemodel.h"

#include <QMetaMethod>
#include <QSignalSpy>

using namespace libraryfixture;
using namespace treefixture;

namespace {

// --- the node type's table: trees written as "L1,L2,F1(L3)" --------------------------------

QTreeItem *makeNode(const QString &id, QTreeItem *parent)
{
    // folderColumns fills six columns. Column 1 gets the lower-cased text as the name and column 2
    // the text itself as the id, so a row can search by id "B" or by name "c". Passing the parent
    // here only sets the back pointer; the caller still has to put the node into the parent's
    // list.
    return new QTreeItem(FolderTree::folderColumns(id.toLower(), id, 0, false, QString()), parent);
}

// Recursive descent over one shared cursor. For "L1,L2,F1(L3)" the outer call appends L1, L2 and
// F1, and at "(" a nested call appends L3 under F1 and stops on ")". An empty text adds nothing.
// Brackets must balance, because a stray ")" ends the outermost loop and drops the rest of the
// text.
void parseChildren(QTreeItem *parent, const QString &text, int &pos)
{
    while (pos < text.size() && text.at(pos) != QLatin1Char(')')) {
        const int start = pos;
        while (pos < text.size() && !QStringLiteral(",()").contains(text.at(pos)))
            ++pos;
        QTreeItem *node = makeNode(text.mid(start, pos - start), parent);
        // A node that names a parent but is not in its list answers -1 from getRows, so both the
        // constructor argument and this call are needed.
        parent->appendChild(node);
        if (pos < text.size() && text.at(pos) == QLatin1Char('(')) {
            ++pos;
            parseChildren(node, text, pos);
            // Steps over the ")" on which the nested call stopped. Left in place, it would end
            // this level's loop too and lose the later siblings, such as E in "A(B(C(D))),E".
            ++pos;
        }
        if (pos < text.size() && text.at(pos) == QLatin1Char(','))
            ++pos;
    }
}

// The reverse of parseChildren: it writes the ids below a node in the same notation, without the
// node itself. A folder with no children is written like a leaf, so an emptied F1 reads "F1" and
// not "F1()".
QString describe(const QTreeItem *node)
{
    QStringList parts;
    for (int i = 0; i < node->getChildCount(); ++i) {
        const QTreeItem *c = node->getChild(i);
        parts << c->data(2).toString()
                     + (c->getChildCount() ? QLatin1Char('(') + describe(c) + QLatin1Char(')') : QString());
    }
    return parts.join(QLatin1Char(','));
}

// Climbs the parent pointers and prepends each id, so the path reads from the top down and leaves
// the start node out. It tells duplicates apart: "A/X" is the X inside A, while "X" would be the
// one beside it.
QString pathBelow(const QTreeItem *start, const QTreeItem *node)
{
    QStringList ids;
    for (; node && node != start; node = node->getParent())
        ids.prepend(node->data(2).toString());
    return ids.join(QLatin1Char('/'));
}

QString columnsOf(const QTreeItem *node)
{
    QStringList out;
    for (const QVariant &v : node->getItemData())
        out << v.toString();
    return out.join(QLatin1Char(';'));
}

// The model's tree as "id(child,child),id", for comparing before and after.
QString dump(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex())
{
    // Reads the tree through rowCount and index alone, so two equal dumps mean the same ids in the
    // same order and nesting as a view would see them. Names are not part of it, and a rename
    // would go unnoticed.
    QStringList parts;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex i = model.index(r, 0, parent);
        const QString below = dump(model, i);
        parts << idOf(i) + (below.isEmpty() ? QString() : QLatin1Char('(') + below + QLatin1Char(')'));
    }
    return parts.join(QLatin1Char(','));
}

} // namespace

// Every private slot is a test function, and one ending in _data supplies the rows for its
// namesake. init and cleanup run around each row. Tests that change folders build their own
// Production from a newly reset server; records and lookups share one loaded tree across their
// rows.
class TstTreeModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(startTreeSuite(server), qPrintable(server.errorString()));
    }

    // Qt Test calls this before every data row, not just once per function. The client state is
    // therefore cleared for each row, even when the server reset below is skipped.
    void init()
    {
        resetClientState();
        launcher::sourceSystem = 1;
        // The node table and the read-only tree's rows leave the server as
        // it is.
        const QByteArray test = QTest::currentTestFunction();
        // For the first row of a read-only test the stored name does not match yet, so the server
        // is reset and readOnlyTree then loads from it. Later rows of the same test skip the
        // reset, which keeps the server in step with the tree they share.
        if (test != "treeItem" && test != "metaObjectInterface" && !(sharedTree && sharedTreeFor == test))
            QVERIFY(server.reset());
    }

    // Drops the shared tree while the server member is still alive, since a Production works
    // against that server.
    void cleanupTestCase() { sharedTree.reset(); }

    // A false answer counts against the row that has just run, so trouble left behind by one row
    // is not blamed on the next.
    void cleanup() { QVERIFY(finishTreeTest()); }

    // --- the node --------------------------------------------------------------------

    void treeItem_data()
    {
        QTest::addColumn<QString>("tree"); // the children of a start node S
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("result");

        // The text after "find" is "id|name", and either half may be empty. With both empty the
        // answer is null, although an empty key could otherwise be taken to match any node.
        QTest::newRow("find: both keys empty, deep tree") << "A(B(C(D))),E" << "find |" << "null";
        QTest::newRow("find: on a node without children") << "" << "find A|" << "null";
        QTest::newRow("find: never the start node") << "A" << "find S|" << "null";
        // The search finishes one child's subtree before it goes to the next child, so the X
        // inside A wins over the X at the top level. A search level by level would return the
        // top-level one. The next row adds that a node's descendants are tried before the node
        // itself.
        QTest::newRow("find: a duplicate id at its subtree-first place") << "A(X(Y)),X" << "find X|" << "A/X";
        QTest::newRow("find: descendants before the node") << "A(A)" << "find A|" << "A/A";
        QTest::newRow("find: by name") << "A,B(C)" << "find |c" << "B/C";
        QTest::newRow("insertTo: 5 of 3 children") << "A,B,C" << "insertTo 5" << "A,B,C,x";
        // Under a project, position 1 ends up at row 3. With three children that is the end,
        // giving "A,B,C,x"; with four, as in the next row, x goes in before D. Position 0 stays at
        // the front with or without a project, and a negative one goes there too.
        QTest::newRow("insertTo: 1 under a project with 3") << "A,B,C" << "project insertTo 1" << "A,B,C,x";
        QTest::newRow("insertTo: 1 under a project with 4") << "A,B,C,D" << "project insertTo 1" << "A,B,C,x,D";
        QTest::newRow("insertTo: 0") << "A,B,C" << "insertTo 0" << "x,A,B,C";
        QTest::newRow("insertTo: 0 under a project") << "A,B,C" << "project insertTo 0" << "x,A,B,C";
        QTest::newRow("insertTo: negative") << "A,B,C" << "project insertTo -3" << "x,A,B,C";
        QTest::newRow("getChild: -1") << "A,B" << "getChild -1" << "null";
        QTest::newRow("getChild: the count") << "A,B" << "getChild 2" << "null";
        QTest::newRow("getChild: last") << "A,B" << "getChild 1" << "B";
        QTest::newRow("data: column 6") << "A" << "data 6" << "invalid";
        QTest::newRow("data: column -1") << "A" << "data -1" << "invalid";
        // Valid columns are 0 to 5. The first word of the result is what setData returned and the
        // rest is the full row joined by ";", so this row also shows that a refused column leaves
        // every value untouched.
        QTest::newRow("setData: column 6") << "A" << "setData 6" << "false false;a;A;0;false;";
        QTest::newRow("setData: column 1") << "A" << "setData 1" << "true false;v;A;0;false;";
        // A node without a parent reports row 0, while a node whose parent does not list it
        // reports -1. The two cases must stay distinct, since 0 is also the row of a real first
        // child.
        QTest::newRow("getRows: no parent") << "A" << "getRows S" << "0";
        QTest::newRow("getRows: not held by its parent") << "A" << "getRows orphan" << "-1";
        QTest::newRow("getRows: second") << "A,B" << "getRows B" << "1";
        // What counts as a leaf is settled by the state before the call: L1, L2 and L3 go, but F1
        // stays even though it has just lost its only child. In the next row F2 stays inside F1
        // for the same reason.
        QTest::newRow("clearData: leaves and a folder") << "L1,L2,F1(L3)" << "clearData" << "F1";
        QTest::newRow("clearData: deeper") << "F1(F2(L1),L2),L3" << "clearData" << "F1(F2)";
        QTest::newRow("removeOne: held, then not") << "A,B" << "removeOne A" << "true false B";
    }

    void treeItem()
    {
        QFETCH(QString, tree);
        QFETCH(QString, op);
        QFETCH(QString, result);
        QTreeItem start(FolderTree::folderColumns(QStringLiteral("s"), QStringLiteral("S"), 0, false, QString()), nullptr);
        int pos = 0;
        parseChildren(&start, tree, pos);
        // Most operations start with their own name, but "project insertTo 1" carries a prefix.
        // That is why the insertTo branch looks for the word anywhere in the list and takes its
        // number from the last word.
        const QStringList words = op.split(QLatin1Char(' '));
        QString got;
        if (words.at(0) == QLatin1String("find")) {
            const QString id = words.at(1).section(QLatin1Char('|'), 0, 0);
            const QString name = words.at(1).section(QLatin1Char('|'), 1);
            const QTreeItem *hit = start.find(id, name);
            got = hit ? pathBelow(&start, hit) : QStringLiteral("null");
        } else if (words.contains(QLatin1String("insertTo"))) {
            start.isGroupDomain = words.at(0) == QLatin1String("project");
            // The node starts without a parent, so the check after insertTo proves that inserting
            // also sets the back pointer, whichever row it lands in.
            QTreeItem *x = makeNode(QStringLiteral("x"), nullptr);
            start.insertTo(words.last().toInt(), x);
            QCOMPARE(x->getParent(), &start);
            got = describe(&start);
        } else if (words.at(0) == QLatin1String("getChild")) {
            const QTreeItem *c = start.getChild(words.at(1).toInt());
            got = c ? c->data(2).toString() : QStringLiteral("null");
        } else if (words.at(0) == QLatin1String("data")) {
            const QVariant v = start.getChild(0)->data(words.at(1).toInt());
            got = v.isValid() ? v.toString() : QStringLiteral("invalid");
        } else if (words.at(0) == QLatin1String("setData")) {
            QTreeItem *c = start.getChild(0);
            const bool stored = c->setData(words.at(1).toInt(), QStringLiteral("v"));
            got = (stored ? QStringLiteral("true ") : QStringLiteral("false ")) + columnsOf(c);
        } else if (words.at(0) == QLatin1String("getRows")) {
            if (words.at(1) == QLatin1String("S")) {
                got = QString::number(start.getRows());
            } else if (words.at(1) == QLatin1String("orphan")) {
                // Names start as its parent but is never appended, so start does not hold it. It
                // can live on the stack and goes out of scope before start does.
                QTreeItem orphan(FolderTree::folderColumns(QString(), QStringLiteral("o"), 0, false, QString()), &start);
                got = QString::number(orphan.getRows());
            } else {
                got = QString::number(start.find(words.at(1), QString())->getRows());
            }
        } else if (words.at(0) == QLatin1String("clearData")) {
            start.clearData();
            got = describe(&start);
        } else if (words.at(0) == QLatin1String("removeOne")) {
            // removeOne takes the node out of the list without freeing it, so the test has to own
            // it from here on. The second call and the getParent check both still use the node,
            // and its parent pointer goes on naming start after the removal.
            std::unique_ptr<QTreeItem> child(start.find(words.at(1), QString()));
            const bool first = start.removeOne(child.get());
            const bool second = start.removeOne(child.get());
            QCOMPARE(child->getParent(), &start);
            got = QStringLiteral("%1 %2 ").arg(first ? "true" : "false", second ? "true" : "false") + describe(&start);
        }
        QCOMPARE(got, result);
    }

    // --- the folder record of an index ------------------------------------------------------

    void records_data()
    {
        QTest::addColumn<QString>("folderId");
        QTest::addColumn<int>("domainType");
        QTest::addColumn<bool>("canUpload");
        QTest::addColumn<bool>("isRootDomain");
        QTest::addColumn<QString>("path");

        // Each row pairs a folder with its expected record. In these rows only the shares and the
        // favourites refuse uploads, and only the public space and the project itself count as
        // root domains; folders inside them do not.
        QTest::newRow("the whole space") << "_GLOBAL_DOMAIN_" << 3 << true << false << "全部空间";
        QTest::newRow("the public space") << "_PUBLIC_DOMAIN_" << 0 << true << true << "公共空间";
        QTest::newRow("a public folder") << "f-news" << 0 << true << false << "公共空间\\新闻素材";
        QTest::newRow("two levels in the public space") << "f-news-city" << 0 << true << false << "公共空间\\新闻素材\\城市新闻";
        QTest::newRow("the project space") << "_GROUP_DOMAIN_" << 1 << true << false << "项目空间";
        QTest::newRow("a project") << "p-election" << 1 << true << true << "项目空间\\选举报道";
        QTest::newRow("a folder in a project") << "p-election-raw" << 1 << true << false << "项目空间\\选举报道\\原始素材";
        QTest::newRow("the personal space") << "_PERSON_DOMAIN_" << 100 << true << false << "个人空间";
        // The path has one more step than the space and the folder, because personal folders hang
        // below the node u-1001, which has a name of its own. The shares and the favourites are
        // siblings of that node.
        QTest::newRow("a personal folder") << "f-my-drafts" << 2 << true << false << "个人空间\\目录树\\我的草稿";
        QTest::newRow("the shares") << "u-1001_MY_SHARE" << 13 << false << false << "个人空间\\共享";
        QTest::newRow("shared with me") << "u-1001_share2Me" << 15 << false << false << "个人空间\\共享\\共享给我";
        QTest::newRow("my shares") << "u-1001_share" << 14 << false << false << "个人空间\\共享\\我的共享";
        QTest::newRow("the favourites") << "u-1001_MY_FAVORITE" << 17 << false << false << "个人空间\\收藏";
        QTest::newRow("a favourite folder") << "fav-1-a" << 17 << false << false << "个人空间\\收藏\\常用素材\\片头";
    }

    void records()
    {
        QFETCH(QString, folderId);
        QFETCH(int, domainType);
        QFETCH(bool, canUpload);
        QFETCH(bool, isRootDomain);
        QFETCH(QString, path);
        Production &t = readOnlyTree();
        const QModelIndex index = t.at(folderId);
        QVERIFY(index.isValid());
        const QJsonObject record = t.model.transeQModelIndexToJson(index);
        // QJsonObject returns its keys sorted, so this list has to be alphabetical. It also pins
        // the exact set: an extra key in the record fails here, not only a missing one.
        QCOMPARE(record.keys(), (QStringList{"canUpload", "domainType", "folderId", "folderName", "isRootDomain",
                                             "path", "selected"}));
        QCOMPARE(record.value("folderId").toString(), folderId);
        // The expected name is the last step of the path, so the table does not repeat it. For the
        // one-step path of a space that is the whole text.
        QCOMPARE(record.value("folderName").toString(), path.section(QLatin1Char('\\'), -1));
        QCOMPARE(record.value("selected").toBool(), false);
        QCOMPARE(record.value("domainType").toInt(), domainType);
        QCOMPARE(record.value("canUpload").toBool(), canUpload);
        QCOMPARE(record.value("isRootDomain").toBool(), isRootDomain);
        QCOMPARE(record.value("path").toString(), path);
        // An invalid index gives an empty object and not a record with blank fields, so a caller
        // can test for emptiness.
        QCOMPARE(t.model.transeQModelIndexToJson(QModelIndex()), QJsonObject());
    }

    // --- item-model answers before and after the login ----------------------------------------

    void itemModelAnswers()
    {
        Production t;
        QCOMPARE(t.model.rowCount(), 0);
        QVERIFY(t.model.roleNames().isEmpty());
        QVERIFY(t.login());
        // The two roles are Qt::UserRole + 1 and + 2. They appear only after the login; before it
        // the map is empty.
        QCOMPARE(t.model.roleNames(), (QHash<int, QByteArray>{{257, "nodeSelectState"}, {258, "nodeName"}}));
        QVERIFY(!t.model.hasChildren(QModelIndex()));
        QCOMPARE(t.model.columnCount(), 3);
        const QModelIndex news = t.at("f-news");
        QCOMPARE(t.model.columnCount(news), 6);
        // There is no text under the display role. Both custom roles give "id;name" in one string,
        // so a delegate has to ask for one of them and split it.
        QVERIFY(!t.model.data(news, Qt::DisplayRole).isValid());
        QCOMPARE(t.model.data(news, 258).toString(), QStringLiteral("f-news;新闻素材"));
        // 33 is ItemIsSelectable (1) plus ItemIsEnabled (32), so a folder can be chosen but not
        // edited, dragged or dropped on.
        QCOMPARE(t.model.flags(news), Qt::ItemFlags(33));
        QCOMPARE(t.model.flags(QModelIndex()), Qt::NoItemFlags);
        // A name holding ";" keeps its whole text after the first ";".
        ServerFolders folders(server);
        // Only the first ";" separates the id from the name, so a reader must split once:
        // "f-news;新闻;素材" is the id f-news and the name "新闻;素材". The index taken before the reload
        // still answers, because merging updates the folder in place.
        folders.set("f-news", "name", "新闻;素材");
        QVERIFY(folders.push());
        QVERIFY(t.load("_PUBLIC_DOMAIN_"));
        QCOMPARE(t.model.data(news, 257).toString(), QStringLiteral("f-news;新闻;素材"));
    }

    // --- loading and merging ---------------------------------------------------------------

    void projectSpace_data()
    {
        QTest::addColumn<bool>("withProjects");
        QTest::newRow("two projects") << true;
        QTest::newRow("no projects") << false;
    }

    void projectSpace()
    {
        QFETCH(bool, withProjects);
        // The projects are taken off the server before the login, so even the first load finds
        // none. The project space is then left out altogether, not shown empty, and no openFolder
        // is sent for it.
        if (!withProjects) {
            ServerFolders folders(server);
            for (const char *id : {"p-election", "p-election-raw", "p-olympics"})
                folders.remove(QString::fromLatin1(id));
            QVERIFY(folders.push());
        }
        Production t;
        // Both spies must exist before login(), since the signals they count are sent while it
        // runs.
        QSignalSpy opened(&t.model, &QTreeModel::openFolder);
        QSignalSpy init(&t.model, &QTreeModel::initTree);
        QVERIFY(t.login());
        QCOMPARE(init.size(), 1);
        QStringList opens;
        for (const QList<QVariant> &args : opened)
            opens << idOf(args.at(0).toModelIndex());
        // The order in which the spaces are opened is not part of the check, so the ids are sorted
        // before they are compared.
        opens.sort();
        if (withProjects) {
            QCOMPARE(t.children(QString()),
                     (QStringList{"_GLOBAL_DOMAIN_", "_PERSON_DOMAIN_", "_PUBLIC_DOMAIN_", "_GROUP_DOMAIN_"}));
            QCOMPARE(t.at("_GROUP_DOMAIN_").row(), 3);
            QCOMPARE(t.children("_GROUP_DOMAIN_"), (QStringList{"p-election", "p-olympics"}));
            QCOMPARE(opens, (QStringList{"_GROUP_DOMAIN_", "_PUBLIC_DOMAIN_"}));
            QVERIFY(t.node("_GROUP_DOMAIN_")->isOpened);
            QVERIFY(t.node("p-election")->isGroupDomain);
        } else {
            QCOMPARE(t.children(QString()), (QStringList{"_GLOBAL_DOMAIN_", "_PERSON_DOMAIN_", "_PUBLIC_DOMAIN_"}));
            QCOMPARE(opens, QStringList{"_PUBLIC_DOMAIN_"});
        }
        QCOMPARE(t.children("_PERSON_DOMAIN_"), (QStringList{"u-1001", "u-1001_MY_SHARE", "u-1001_MY_FAVORITE"}));
        QCOMPARE(t.children("u-1001_MY_SHARE"), (QStringList{"u-1001_share2Me", "u-1001_share"}));
    }

    void identicalReply()
    {
        Production t;
        QVERIFY(t.login());
        QVERIFY(t.load("f-news"));
        // The spies start after the first load, so they see only the effect of a second, equal
        // reply. It moves no rows, yet reports dataChanged for each listed child and openFolder
        // once for the parent. A view must therefore cope with change signals that carry no
        // change.
        QSignalSpy inserted(&t.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&t.model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&t.model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
        QSignalSpy opened(&t.model, &QTreeModel::openFolder);
        QVERIFY(t.load("f-news"));
        QCOMPARE(inserted.size() + removed.size() + moved.size(), 0);
        QStringList changedIds;
        for (const QList<QVariant> &args : changed)
            changedIds << idOf(args.at(0).toModelIndex());
        QCOMPARE(changedIds, (QStringList{"f-news-city", "f-news-intl"}));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(idOf(opened.at(0).at(0).toModelIndex()), QStringLiteral("f-news"));
    }

    // A project's listed folders after its group shares (rows 0 and 1), so a
    // folder's row is not its list position.
    void renameAndPrune_data()
    {
        QTest::addColumn<QStringList>("renamed"); // "id=name"
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QStringList>("children");

        const QStringList all{"gs-made", "gs-got", "n1", "n2", "n3", "n4", "n5"};
        QTest::newRow("a rename") << QStringList{"n3=改名"} << QStringList() << all;
        QTest::newRow("two of five neighbours gone")
            << QStringList() << QStringList{"n2", "n3"} << QStringList{"gs-made", "gs-got", "n1", "n4", "n5"};
    }

    void renameAndPrune()
    {
        QFETCH(QStringList, renamed);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, children);
        ServerFolders folders(server);
        folders.remove("p-election-raw");
        folders.add(folder("gs-made", "组共享", "p-election", 18, "g-news"));
        folders.add(folder("gs-got", "共享给组", "p-election", 19, "g-news"));
        for (int i = 1; i <= 5; ++i)
            folders.add(folder(QStringLiteral("n%1").arg(i), QStringLiteral("文件夹%1").arg(i), "p-election", 1, "g-news"));
        QVERIFY(folders.push());
        Production t;
        QVERIFY(t.login());
        QVERIFY(t.load("p-election"));
        QCOMPARE(t.children("p-election"), (QStringList{"gs-made", "gs-got", "n1", "n2", "n3", "n4", "n5"}));
        // Remembers the node objects by id. After the merge the same addresses must come back,
        // which shows that folders still in the list are updated in place and not deleted and
        // built again.
        QHash<QString, QTreeItem *> nodes;
        for (const QString &id : t.children("p-election"))
            nodes.insert(id, t.node(id));

        // The server stops listing both group shares but the tree keeps them. From now on n1 is at
        // list position 0 and row 2, so a merge that used the list position as the row would name
        // the wrong index.
        folders.remove("gs-made");
        folders.remove("gs-got");
        for (const QString &r : renamed)
            folders.set(r.section('=', 0, 0), "name", r.section('=', 1));
        for (const QString &id : gone)
            folders.remove(id);
        QVERIFY(folders.push());
        QStringList removedIds;
        // The ids are read before the removal, while the rows still hold the folders that are
        // leaving; afterwards the same row would name a neighbour. Only the first row of each
        // signal is noted, so n2 and n3 have to be announced one at a time for both to be seen.
        connect(&t.model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [&](const QModelIndex &parent, int first) { removedIds << idOf(t.model.index(first, 0, parent)); });
        QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
        QVERIFY(t.load("p-election"));

        QCOMPARE(t.children("p-election"), children);
        removedIds.sort();
        QCOMPARE(removedIds, gone);
        QStringList changedTexts;
        for (const QList<QVariant> &args : changed)
            changedTexts << args.at(0).toModelIndex().data(257).toString();
        for (const QString &id : children) {
            QCOMPARE(t.node(id), nodes.value(id));
            if (id.startsWith("n")) {
                // Each listed folder's own index is named, with its new name.
                QVERIFY2(changedTexts.contains(t.model.data(t.at(id), 257).toString()), qPrintable(id));
            }
        }
        for (const QString &r : renamed)
            QCOMPARE(t.model.data(t.at(r.section('=', 0, 0)), 258).toString(), r.section('=', 0, 0) + ";" + r.section('=', 1));
        // With n2 and n3 gone, n4 moves from row 5 to row 3. Its index must be worked out from the
        // current children, not kept from the time it was added.
        QCOMPARE(t.at("n4").row(), children.indexOf("n4"));
    }

    // A folder moved up on the server, its old parent still listed or gone:
    // it moves with its loaded children and nothing is lost.
    void movedFolder_data()
    {
        QTest::addColumn<bool>("oldParentGone");
        QTest::newRow("old parent listed") << false;
        QTest::newRow("old parent gone") << true;
    }

    void movedFolder()
    {
        QFETCH(bool, oldParentGone);
        ServerFolders folders(server);
        folders.add(folder("m-b", "乙", "_PUBLIC_DOMAIN_"));
        folders.add(folder("m-c", "丙", "m-b"));
        folders.add(folder("m-d", "丁", "m-c"));
        QVERIFY(folders.push());
        Production t;
        QVERIFY(t.login());
        // m-b has to be loaded before m-c, because a reply for a parent that the tree does not
        // hold is dropped. The look-up below then proves that m-d is really in the tree before the
        // move.
        QVERIFY(t.load("m-b"));
        QVERIFY(t.load("m-c"));
        QCOMPARE(t.model.loadTreeIdsToRootByLeafId("m-d"), QStringLiteral("_PUBLIC_DOMAIN_,m-b,m-c,m-d"));
        QTreeItem *c = t.node("m-c");
        QTreeItem *d = t.node("m-d");

        folders.set("m-c", "parentId", "_PUBLIC_DOMAIN_");
        if (oldParentGone)
            folders.remove("m-b");
        QVERIFY(folders.push());
        QSignalSpy moved(&t.model, &QAbstractItemModel::rowsMoved);
        // Only the new parent is reloaded. The reply lists m-c but not m-d, so m-d can appear
        // under the new place only if the node was moved together with its children. When m-b is
        // gone as well, m-c has to leave it before it is removed, or both nodes would go with it.
        QVERIFY(t.load("_PUBLIC_DOMAIN_"));

        QCOMPARE(moved.size(), 1);
        QCOMPARE(t.node("m-c"), c);
        QCOMPARE(t.node("m-d"), d);
        QCOMPARE(t.model.loadTreeIdsToRootByLeafId("m-d"), QStringLiteral("_PUBLIC_DOMAIN_,m-c,m-d"));
        QVERIFY(t.children("_PUBLIC_DOMAIN_").contains("m-c"));
        QCOMPARE(t.children("_PUBLIC_DOMAIN_").contains("m-b"), !oldParentGone);
        if (!oldParentGone)
            QCOMPARE(t.children("m-b"), QStringList());
    }

    void groupSharesSurvive()
    {
        ServerFolders folders(server);
        folders.remove("p-election-raw");
        folders.add(folder("gs-made", "组共享", "p-election", 18, "g-news"));
        folders.add(folder("gs-got", "共享给组", "p-election", 19, "g-news"));
        folders.add(folder("n1", "文件夹", "p-election", 1, "g-news"));
        QVERIFY(folders.push());
        Production t;
        QVERIFY(t.login());
        QVERIFY(t.load("p-election"));
        // The next reply for the project is an empty list. The ordinary folder n1 goes, while the
        // folders of types 18 and 19 stay, so hasChildren remains true. openFolder is still sent
        // once, so an empty reply also counts as a finished load.
        for (const char *id : {"gs-made", "gs-got", "n1"})
            folders.remove(QString::fromLatin1(id));
        QVERIFY(folders.push());
        QSignalSpy opened(&t.model, &QTreeModel::openFolder);
        QVERIFY(t.load("p-election"));
        QCOMPARE(t.children("p-election"), (QStringList{"gs-made", "gs-got"}));
        QVERIFY(t.model.hasChildren(t.at("p-election")));
        QCOMPARE(opened.size(), 1);
    }

    void insertUnderProject_data()
    {
        QTest::addColumn<int>("listPosition");
        QTest::addColumn<QStringList>("children");
        // The list position is where the server puts x among the project's folders, and the second
        // value is the order in the tree. Position 1 gives row 3, in line with the insertTo rows
        // for a project, and position 0 gives row 0.
        QTest::newRow("list position 1") << 1 << QStringList{"c1", "c2", "c3", "x"};
        QTest::newRow("list position 0") << 0 << QStringList{"x", "c1", "c2", "c3"};
    }

    void insertUnderProject()
    {
        QFETCH(int, listPosition);
        QFETCH(QStringList, children);
        QJsonArray kids;
        for (const char *id : {"c1", "c2", "c3"})
            kids.append(folder(QString::fromLatin1(id), QString::fromLatin1(id), "p-election", 1, "g-news"));
        ServerFolders folders(server);
        folders.remove("p-election-raw");
        for (const QJsonValue &k : kids)
            folders.add(k.toObject());
        QVERIFY(folders.push());
        Production t;
        QVERIFY(t.login());
        QVERIFY(t.load("p-election"));
        kids.insert(listPosition, folder("x", "x", "p-election", 1, "g-news"));
        // All the folders are taken off and added again in the order of kids, so that x gets its
        // place in the server's list. Adding x alone would put it after the other three.
        for (const QJsonValue &k : kids)
            folders.remove(k.toObject().value("id").toString());
        for (const QJsonValue &k : kids)
            folders.add(k.toObject());
        QVERIFY(folders.push());
        QSignalSpy inserted(&t.model, &QAbstractItemModel::rowsInserted);
        QVERIFY(t.load("p-election"));
        QCOMPARE(t.children("p-election"), children);
        QCOMPARE(inserted.size(), 1);
        // The second argument of rowsInserted is the first new row. It has to match the row where
        // x really ends up, 3 or 0, or a view would draw the new folder in the wrong place.
        QCOMPARE(inserted.at(0).at(1).toInt(), children.indexOf("x"));
    }

    // Replies that change nothing: one for the whole space, one for a parent
    // the tree does not hold (its records are freed all the same).
    void droppedReplies()
    {
        ServerFolders folders(server);
        folders.add(folder("stray", "游离", "_GLOBAL_DOMAIN_"));
        QVERIFY(folders.push());
        Production t;
        QVERIFY(t.login());
        const QString before = dump(t.model);
        QVERIFY(t.load("_GLOBAL_DOMAIN_"));
        SResFolderListAry list;
        // Goes past the model straight to its client, so the reply names a parent that was never
        // in the tree. The call only starts the request, hence the wait before anything is
        // compared.
        t.model.folderClient().LoadChildFolderByParentID(list, 4, "LIBRARY_PUBLIC_DOMAIN_", "公共空间", kUser, kTenant, true);
        QVERIFY(waitIdle());
        // Skips the two loads made during the login. Checking that both later requests reached the
        // server matters, since an unchanged tree would prove nothing if no reply had come.
        QCOMPARE(recorded(server, "/resourcemanagerservice/api/resource/container/get").mid(2),
                 (QStringList{"load:_GLOBAL_DOMAIN_", "load:LIBRARY_PUBLIC_DOMAIN_"}));
        QCOMPARE(dump(t.model), before);
    }

    void reloads_data()
    {
        QTest::addColumn<QString>("open"); // loaded with shouldOpen first
        QTest::addColumn<QString>("call");
        QTest::addColumn<QStringList>("sent");

        QTest::newRow("the favourites") << "" << "folder u-1001_MY_FAVORITE" << QStringList{"favourites:u-1001_MY_FAVORITE"};
        // The shares and the personal space are fixed parts of the tree with no list of their own
        // to fetch, so a refresh sends nothing. Their children u-1001 and u-1001_MY_FAVORITE do
        // send a request.
        QTest::newRow("the shares") << "" << "folder u-1001_MY_SHARE" << QStringList();
        QTest::newRow("the personal space") << "" << "folder _PERSON_DOMAIN_" << QStringList();
        QTest::newRow("the personal folders") << "" << "folder u-1001" << QStringList{"load:u-1001"};
        QTest::newRow("an id the tree does not hold") << "" << "folder f-nowhere" << QStringList();
        QTest::newRow("public space by domain, opened at login") << "" << "domain 0 _PUBLIC_DOMAIN_"
                                                                 << QStringList{"load:_PUBLIC_DOMAIN_"};
        // A refresh by domain reloads only what has been opened before. The public space was
        // opened by the login and a project needs an earlier load, as the next row shows. Domain
        // types other than 0 and 1 send nothing, even for a folder that is in the tree.
        QTest::newRow("project by domain, never opened") << "" << "domain 1 p-election" << QStringList();
        QTest::newRow("project by domain, opened") << "p-election" << "domain 1 p-election"
                                                   << QStringList{"load:p-election"};
        QTest::newRow("project by domain, unknown") << "" << "domain 1 p-nowhere" << QStringList();
        QTest::newRow("another domain type") << "" << "domain 2 u-1001" << QStringList();
    }

    void reloads()
    {
        QFETCH(QString, open);
        QFETCH(QString, call);
        QFETCH(QStringList, sent);
        Production t;
        QVERIFY(t.login());
        if (!open.isEmpty())
            QVERIFY(t.load(open));
        // Marks the end of the requests made by the login and the optional first load, so only
        // those caused by the refresh call are compared. The wait further down also gives an
        // unwanted request time to show up in rows that expect none.
        const int since = server.requests().size();
        const QStringList words = call.split(' ');
        if (words.at(0) == "folder")
            t.model.refreshTreeByParentFolderId(words.at(1), QString());
        else
            t.model.refreshTreeByDomainTypeAndId(words.at(1).toInt(), words.at(2));
        QVERIFY(waitIdle());
        QCOMPARE(recorded(server, "/", since), sent);
    }

    // --- look-ups ---------------------------------------------------------------------------

    void lookups_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("result");
        QTest::newRow("ids of a folder in a project") << "ids" << "p-election-raw" << "_GROUP_DOMAIN_,p-election,p-election-raw";
        QTest::newRow("ids of a top-level space") << "ids" << "_PUBLIC_DOMAIN_" << "_PUBLIC_DOMAIN_";
        QTest::newRow("ids of an unknown folder") << "ids" << "f-nowhere" << "";
        QTest::newRow("project of a folder two levels in") << "group" << "p-deep" << "p-election";
        QTest::newRow("project of the project itself") << "group" << "p-election" << "p-election";
        // An id that is not in the tree comes back unchanged, so the answer alone does not prove
        // that a project exists. A known folder outside every project gives "root" instead, and so
        // does the project space itself.
        QTest::newRow("project of an unknown folder") << "group" << "f-nowhere" << "f-nowhere";
        QTest::newRow("project of a public folder") << "group" << "f-news-city" << "root";
        QTest::newRow("project of the project space") << "group" << "_GROUP_DOMAIN_" << "root";
        QTest::newRow("index of an unknown folder") << "index" << "f-nowhere" << "invalid";
        // The number is the row within the parent: f-news holds f-news-city at row 0 and
        // f-news-intl at row 1.
        QTest::newRow("index of a loaded folder") << "index" << "f-news-intl" << "1";
    }

    void lookups()
    {
        QFETCH(QString, call);
        QFETCH(QString, id);
        QFETCH(QString, result);
        Production &t = readOnlyTree();
        QString got;
        if (call == "ids") {
            got = t.model.loadTreeIdsToRootByLeafId(id);
        } else if (call == "group") {
            got = t.model.getGroupDomainId(id);
        } else {
            const QModelIndex i = t.model.folderIdToModelIndex(id);
            got = i.isValid() ? QString::number(i.row()) : QStringLiteral("invalid");
        }
        QCOMPARE(got, result);
    }

    // --- logout ----------------------------------------------------------------------------------

    void logoutAndClearUserInfo()
    {
        Production t;
        QVERIFY(t.login());
        for (const char *id : {"f-news", "p-election", "u-1001", "f-my-footage"})
            QVERIFY(t.load(QString::fromLatin1(id)));
        QSignalSpy reset(&t.model, &QAbstractItemModel::modelReset);
        {
            // The block ends the write lock before clearUserInfo is called, since that call
            // changes the same login record. The values are set by hand so that the later check
            // for empty fields has something to be cleared.
            launcher::LoginWriteLocker lock;
            launcher::sLoginInfo->password = QStringLiteral("secret");
            launcher::sLoginInfo->userName = QStringLiteral("zhangwei");
        }
        t.model.clearUserInfo();
        // The whole clean-up is announced as a single model reset. Views have to drop their
        // indexes, and persistent ones do not survive it.
        QCOMPARE(reset.size(), 1);
        // Folders that had subfolders stay, without their leaves.
        QCOMPARE(t.children("_PUBLIC_DOMAIN_"), QStringList{"f-news"});
        // f-news stays because it had subfolders when the clean-up began, but those were leaves
        // and are gone. In the same way p-olympics, which was never loaded, disappears from beside
        // p-election.
        QCOMPARE(t.children("f-news"), QStringList());
        QCOMPARE(t.children("_GROUP_DOMAIN_"), QStringList{"p-election"});
        QCOMPARE(t.children("u-1001"), QStringList{"f-my-footage"});
        QCOMPARE(t.children("u-1001_MY_SHARE"), (QStringList{"u-1001_share2Me", "u-1001_share"}));
        QVERIFY(!t.at("f-news-city").isValid());
        const LoginInfo login = launcher::loginSnapshot();
        QVERIFY(login.userId.isEmpty() && login.password.isEmpty() && login.userName.isEmpty());
        // The tenant outlives the logout; only the user's id, name and password are emptied.
        QCOMPARE(login.tenantId, QString::fromLatin1(kTenant));
    }

    // --- the meta-object interfaces that QML and the library model use ------------------------

    void metaObjectInterface_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("methods");
        // Signals come first, then slots and invokable methods, each in the order of declaration.
        // The lists are compared in that order, so moving a declaration in a model's header fails
        // the test just as renaming one does.
        const QStringList head{"initTree()", "clickTreeDomainTypeSig(int,QString,QString)", "openFolder(QModelIndex)",
                               "folderSpaceSig(double,double)"};
        const QString loaded = "LoadChildFolderFinished(SResFolderListAry&,QString,bool)";
        const QString insert = "InsertFolderTreeItem(QTreeItem*,SResFolderListAry&)";
        QTest::newRow("QTreeModel")
            << "QTreeModel"
            << head + QStringList{"getCensorRuleRetSig(QJsonObject)", "submitCensorRetSig(bool)", loaded, insert,
                                  "GetFolderSpaceFinished(double,double)", "loginFinish()", "logout()", "model()",
                                  "clearUserInfo()", "popLoginWindow()",
                                  "onFolderClick(int,QString,QString,QString,QString)", "onTreeViewItemClick(QString)",
                                  "expandItem(QModelIndex)", "onTreeViewItemExpanded(QString)", "onTreeViewItemPress()",
                                  "transeQModelIndexToJson(QModelIndex)", "refreshTreeByDomainTypeAndId(int,QString)",
                                  "refreshTreeByParentFolderId(QString,QString,bool)",
                                  "refreshTreeByParentFolderId(QString,QString)",
                                  "submitCensor(QString,QString,QString,QString)", "loadTreeIdsToRootByLeafId(QString)",
                                  "folderIdToModelIndex(QString)", "setCurrentIndex(QModelIndex)",
                                  "getGroupDomainId(QString)"};
        QTest::newRow("AssetTreeModel")
            << "AssetTreeModel"
            << head + QStringList{loaded, insert, "loginFinish()", "logout()", "model()", "clearUserInfo()",
                                  "popLoginWindow()", "onFolderClick(int,QString,QString,QString,QString)",
                                  "onTreeViewItemClick(QString)", "expandItem(QModelIndex)",
                                  "onTreeViewItemExpanded(QString)", "onTreeViewItemPress()",
                                  "transeQModelIndexToJson(QModelIndex)",
                                  "refreshTreeByParentFolderId(QString,QString,bool)",
                                  "refreshTreeByParentFolderId(QString,QString)", "loadTreeIdsToRootByLeafId(QString)",
                                  "folderIdToModelIndex(QString)", "setCurrentIndex(QModelIndex)",
                                  "getGroupDomainId(QString)"};
    }

    void metaObjectInterface()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, methods);
        const QMetaObject *mo = model == "QTreeModel" ? &QTreeModel::staticMetaObject : &AssetTreeModel::staticMetaObject;
        // Both models derive directly from QAbstractItemModel, with no shared base between them.
        // Slipping one in would move its methods out of the range read below.
        QCOMPARE(mo->superClass(), &QAbstractItemModel::staticMetaObject);
        QStringList got;
        // Starting at methodOffset leaves out everything inherited from QAbstractItemModel and
        // QObject, so a Qt update that adds methods there does not disturb the lists.
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
            got << QString::fromLatin1(mo->method(i).methodSignature());
        QCOMPARE(got, methods);
    }

private:
    // A tree that the rows of one look-up table only read, loaded once for
    // all of them: public, project, personal and favourite folders, a
    // folder two levels inside a project.
    Production &readOnlyTree()
    {
        // The running test's name is the key of the cache: the second row of records gets the tree
        // that the first one loaded, while the first row of lookups builds a new one. A test that
        // uses this must not change the tree or the server's folders.
        const QByteArray test = QTest::currentTestFunction();
        if (sharedTree && sharedTreeFor == test)
            return *sharedTree;
        sharedTree.reset();
        ServerFolders folders(server);
        folders.add(folder("p-deep", "深处", "p-election-raw", 1, "g-news"));
        bool ready = folders.push();
        sharedTree = std::make_unique<Production>();
        sharedTreeFor = test;
        ready = ready && sharedTree->login();
        // Parents come before their children, because a folder can be loaded only once the tree
        // holds it: p-election brings p-election-raw, which in turn brings p-deep. After the first
        // failure the && skips the remaining loads.
        for (const char *id : {"f-news", "p-election", "p-election-raw", "u-1001", "u-1001_MY_FAVORITE"})
            ready = ready && sharedTree->load(QString::fromLatin1(id));
        // QVERIFY cannot be used here, since it returns without a value and this function has to
        // return a reference. The warning leaves a trace, and the calling test then fails on its
        // own checks.
        if (!ready)
            qWarning("the read-only tree did not load");
        return *sharedTree;
    }

    // Declared before sharedTree, so it is destroyed after it and the tree never outlives its
    // server.
    FakeServerProcess server{FakeServerProcess::libraryFixturePath()};
    std::unique_ptr<Production> sharedTree;
    // The test function that sharedTree was loaded for. It means something only while sharedTree
    // is set, so both are checked together.
    QByteArray sharedTreeFor;
};

// Supplies main() with an application object and the event loop support that the waits for replies
// depend on. The generated .moc file has to be included after it because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_MAIN(TstTreeModel)
#include "tst_treemodel.moc"
