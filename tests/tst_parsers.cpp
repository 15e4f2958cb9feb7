// The folder and resource parsers of WebNet on JSON fixtures, and the
// reader of a search answer's member order.

#include "webNet/memberorder.h"
#include "webNet/webnet.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>

namespace {

// A file that cannot be opened and a text that is not a JSON object both give an empty object.
// initTestCase() turns that into a failure, so the tests don't run on empty data.
QJsonObject fixture(const QString &name)
{
    // The macro has to expand to a string literal, because QStringLiteral joins it with the
    // literal next to it at compile time.
    QFile f(QStringLiteral(QUELME_SOURCE_DIR "/tests/fixtures/webnet/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Reads every entry, so the list must hold no null pointers; containerDuplicates() removes its
// null before calling this.
QStringList ids(const SResFolderListAry &list)
{
    QStringList out;
    for (const SResFolderList *n : list)
        out << n->id;
    return out;
}

QStringList ids(const SResInfoAry &list)
{
    QStringList out;
    for (const RESOURCE_INFO *r : list)
        out << r->id;
    return out;
}

// Gives the first row with that id, or null if there is none. The tests use the result without a
// check, so they compare the list of ids first. The row still belongs to the list.
const RESOURCE_INFO *row(const SResInfoAry &list, const QString &id)
{
    for (const RESOURCE_INFO *r : list) {
        if (r->id == id)
            return r;
    }
    return nullptr;
}

} // namespace

// The fixtures are read once and shared, while each parser test makes its own WebNet and list. The
// parsers put heap objects into the list and the test owns them, so it ends by freeing them with
// deleteFolderNodes() or deleteResRows().
class TstParsers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        folders = fixture("folders.json");
        resources = fixture("resources.json");
        QVERIFY(!folders.isEmpty());
        QVERIFY(!resources.isEmpty());
    }

    void recordDefaults()
    {
        const SResFolderList node;
        // Tests for null, not for empty: a fresh record holds an empty string that is not null,
        // and isEmpty() could not tell the two apart.
        QVERIFY(!node.id.isNull());
        QCOMPARE(node.domainType, 0);
        QVERIFY(node.userCanOperate);
        // A fresh node already has a valid time. The invalid dates expected in containerElement()
        // therefore show that the parser overwrites this default.
        QVERIFY(node.created.isValid());
        const RESOURCE_INFO info;
        QVERIFY(!info.name.isNull());
        QCOMPARE(info.standardRate, 25);
        QCOMPARE(info.standardScale, 1);
        // -1 stands for a type not set, since 0 is a type that rows really carry, as
        // ordinaryRows() shows.
        QCOMPARE(info.realDomainType, -1);
        QCOMPARE(info.domainType, -1);
        const SResData data;
        QCOMPARE(data.domainType, -1);
        QCOMPARE(data.resInfoList, nullptr);
        // The lookup by name succeeds only for registered types, and Qt needs that registration to
        // pass these records through queued signals.
        QVERIFY(QMetaType::type("SResData") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("SResFolderData") != QMetaType::UnknownType);
    }

    // One container element in detail: the domain id rule, the children and
    // their parent, the date formats, the missing operate flag.
    void containerElement()
    {
        WebNet net;
        SResFolderListAry list;
        const QJsonArray tree = folders.value("containerTree").toArray();
        // Takes just the first three elements, because the full array holds a later element with
        // the id c1 that would replace the one examined here.
        net.ParseFolderList(QJsonArray{tree.at(0), tree.at(1), tree.at(2)}, "P", "父", list);
        QCOMPARE(ids(list), (QStringList{"c1", "c2", ""}));

        const SResFolderList *c1 = list.at(0);
        // When the raw domain id contains the element's own id, only that id is kept. The child's
        // "other" further down does not contain c1's child id, so it stays whole.
        QCOMPARE(c1->domainId, QStringLiteral("c1")); // "x_c1_y" holds the id
        QCOMPARE(c1->name, QStringLiteral("公共素材"));
        QCOMPARE(c1->groupType, 2);
        QCOMPARE(c1->groupId, QStringLiteral("g1"));
        QCOMPARE(c1->parentId, QStringLiteral("P"));
        QCOMPARE(c1->parentName, QStringLiteral("父"));
        QCOMPARE(c1->created, QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8), Qt::LocalTime));
        // Children that are present outweigh the flag in the data.
        QVERIFY(c1->hasChildren); // "hasChildren" false, but children present
        QVERIFY(c1->userCanOperate);
        QCOMPARE(c1->children.size(), 1);
        const SResFolderList *child = c1->children.first();
        QCOMPARE(child->domainId, QStringLiteral("other")); // does not hold the id: kept
        QCOMPARE(child->parentId, QStringLiteral("c1"));
        QCOMPARE(child->parentName, QStringLiteral("公共素材"));
        // The text does not fit the full date and time format, so the result is an invalid date
        // rather than midnight of that day.
        QVERIFY(!child->created.isValid()); // a date without the time
        QVERIFY(!child->userCanOperate);

        // A missing flag is read as false, although a fresh node starts with true. A container
        // that says nothing about it is thus not open for changes.
        QVERIFY(!list.at(1)->userCanOperate); // missing member
        QVERIFY(!list.at(1)->created.isValid());
        QCOMPARE(list.at(2)->domainId, QString()); // empty id: empty domain id
        deleteFolderNodes(list);
    }

    // The last node of an id wins and stands at the end; the replaced node,
    // also one the list held before, is freed (AddressSanitizer checks).
    void containerDuplicates()
    {
        WebNet net;
        SResFolderListAry list;
        // Stands for a node left from an earlier parse. It shares its id with an element of the
        // fixture, and from the call on it belongs to the parser, so the test must not touch or
        // delete it afterwards.
        auto *old = new SResFolderList;
        old->id = "c2";
        list << old << nullptr;
        net.ParseFolderList(folders.value("containerTree").toArray(), "P", "", list);
        // The list began as the old c2 and then null. The old c2 was taken out and its successor
        // appended, which moves the null to the front.
        QCOMPARE(list.first(), nullptr); // null entries are skipped, not touched
        // Has to come before ids(), which reads every entry.
        list.removeAll(nullptr);
        QCOMPARE(ids(list), (QStringList{"c2", "c1", ""}));
        // The old node had no name, so this one shows that the new c2 took its place.
        QCOMPARE(list.at(0)->name, QStringLiteral("no operate flag"));
        QCOMPARE(list.at(1)->name, QStringLiteral("second c1"));
        // The first c1 had one child. The later c1 replaces it entirely, and the children are not
        // merged.
        QCOMPARE(list.at(1)->children.size(), 0);
        deleteFolderNodes(list);
    }

    void personalAndShareLists_data()
    {
        // The first column is the argument given to the parser, the second the type expected on
        // the nodes. For 2 and 17 they agree. For 14 and 15 the nodes get -1, which the parser
        // must write itself, as a fresh node has 0.
        QTest::addColumn<int>("domainType");
        QTest::addColumn<int>("nodeType");
        QTest::addColumn<bool>("withChildren");
        QTest::newRow("personal") << 2 << 2 << true;
        QTest::newRow("favourite") << 17 << 17 << true;
        QTest::newRow("my shares") << 14 << -1 << false;
        QTest::newRow("shared to me") << 15 << -1 << false;
    }

    void personalAndShareLists()
    {
        QFETCH(int, domainType);
        QFETCH(int, nodeType);
        QFETCH(bool, withChildren);
        WebNet net;
        SResFolderListAry list;
        // Taken before the parse, so that a creation time filled in by the parser cannot be
        // earlier.
        const QDateTime before = QDateTime::currentDateTime();
        // All four rows parse the same array, so the differences below come from the domain type
        // alone.
        net.ParsePFloderList(folders.value("personal").toArray(), "P", "PN", list, domainType);
        // No replacement of equal ids here.
        QCOMPARE(ids(list), (QStringList{"p1", "p1", "p2"}));
        const SResFolderList *p1 = list.first();
        QCOMPARE(p1->domainType, nodeType);
        QCOMPARE(p1->parentId, QStringLiteral("P"));
        QVERIFY(p1->domainId.isEmpty());
        QVERIFY(p1->userCanOperate);
        // Holds for all four rows, also for 14 and 15, where p1 reports no children.
        QVERIFY(list.at(2)->hasChildren);
        if (withChildren) {
            QCOMPARE(p1->created, QDateTime(QDate(2022, 1, 2), QTime(3, 4, 5), Qt::LocalTime));
            QVERIFY(p1->hasChildren);
            QCOMPARE(p1->children.size(), 1);
            // The domain type is handed down to the children, and each child's parent name is the
            // name of the node above it.
            QCOMPARE(p1->children.first()->domainType, nodeType);
            QCOMPARE(p1->children.first()->parentName, QStringLiteral("我的"));
            QCOMPARE(p1->children.first()->children.first()->name, QStringLiteral("grandchild"));
        } else {
            QVERIFY(p1->created >= before); // the time of parsing
            QVERIFY(!p1->hasChildren);
            QVERIFY(p1->children.isEmpty());
        }
        deleteFolderNodes(list);
    }

    void ordinaryRows()
    {
        WebNet net;
        SResInfoAry list;
        // The -1 leaves the domain type to the row's own data, and false selects the ordinary
        // members instead of the link ones.
        net.ParseResInfoList(resources.value("ordinary").toArray(), &list, "F0", -1, false);
        // The first row of an id wins; the second r1 is freed.
        QCOMPARE(ids(list), (QStringList{"r1", "r2", "r3", "r4", ""}));

        const RESOURCE_INFO *r1 = row(list, "r1");
        QCOMPARE(r1->name, QStringLiteral("新闻一"));
        QCOMPARE(r1->rootId, QStringLiteral("root1"));
        QCOMPARE(r1->extName, QStringLiteral("mp4"));
        QCOMPARE(r1->creatorName, QStringLiteral("张三"));
        QCOMPARE(r1->creatorId, QStringLiteral("u1"));
        QCOMPARE(r1->standardRate, 30);
        QCOMPARE(r1->standardScale, 1001);
        QCOMPARE(r1->folderId, QStringLiteral("fA"));
        QCOMPARE(r1->fullPathName, QStringLiteral("/公共/新闻"));
        QCOMPARE(r1->status, 2);
        QCOMPARE(r1->fileStatus, 3);
        QVERIFY(r1->hasResourceLink);
        QCOMPARE(r1->resLength, 250.0);
        QCOMPARE(r1->fileSize, 123456789.0);
        // An ordinary row has no separate time of adding, so it repeats the creation time.
        QCOMPARE(r1->addTime, r1->created);
        QCOMPARE(r1->scoreIconUrl, QStringLiteral("http://icon/best.jpg"));
        QCOMPARE(r1->score, 0.875);
        QCOMPARE(r1->realDomainType, 0);
        QCOMPARE(r1->domainType, 0);
        QVERIFY(!r1->isFavoritesRes);
        QCOMPARE(r1->files.size(), 3);
        // The flag needs more than one main file. Of the three files here two count as main, since
        // the number 1 and the text "1" are both accepted.
        QVERIFY(r1->bVA); // isMain 1 and "1"

        const RESOURCE_INFO *r2 = row(list, "r2");
        // A row without a folder id takes the one last seen: r1 sets fA and r2 inherits it, then
        // r3 sets fB, which r4 and the row with the empty id inherit. The result depends on the
        // order of the rows.
        QCOMPARE(r2->folderId, QStringLiteral("fA")); // the running folder id
        QCOMPARE(r2->standardRate, 25);               // missing rate and scale
        QCOMPARE(r2->standardScale, 1);
        QVERIFY(!r2->bVA); // one main file
        QCOMPARE(row(list, "r3")->folderId, QStringLiteral("fB"));
        // A rate of 0 is treated like a missing one and gives the default 25 over 1, so code that
        // divides by the rate gets no zero from here.
        QCOMPARE(row(list, "r3")->standardRate, 25); // a rate of 0
        QCOMPARE(row(list, "r3")->standardScale, 1);
        QVERIFY(!row(list, "r3")->bVA); // "2" and true are no main files
        QCOMPARE(row(list, "r4")->folderId, QStringLiteral("fB"));
        QCOMPARE(row(list, "")->folderId, QStringLiteral("fB"));
        deleteResRows(list);

        // Before any row with a folder id the argument is used.
        net.ParseResInfoList(QJsonArray{resources.value("ordinary").toArray().at(1)}, &list, "F0", 5, false);
        QCOMPARE(list.first()->folderId, QStringLiteral("F0"));
        // An argument other than -1 sets the domain type of the row, while the real domain type
        // keeps the value from the data.
        QCOMPARE(list.first()->domainType, 5);
        QCOMPARE(list.first()->realDomainType, 0);
        deleteResRows(list);
    }

    void fileObjects_data()
    {
        // The index picks one of the three files of the first ordinary row.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("uncPath");
        QTest::addColumn<QString>("streamMediaPath");
        QTest::addColumn<bool>("isMain");
        // A share path joins with backslashes; web addresses keep slashes.
        QTest::newRow("sub-folder") << 0 << QStringLiteral("clips\\sub\\high.mp4")
                                    << QStringLiteral("\\\\nas\\share\\clips\\sub\\high.mp4")
                                    << QStringLiteral("http://stream/media/clips/sub/high.mp4") << true;
        // The share path starts with http, so it is joined with a slash like a web address and not
        // turned into backslashes.
        QTest::newRow("http share path") << 1 << QStringLiteral("low.mp4") << QStringLiteral("http://unc/base/low.mp4")
                                         << QStringLiteral("http://stream/media/low.mp4") << true;
        // The separator is added even when both parts are empty, so the paths come out as a lone
        // separator and not as empty strings. Code that looks for a missing path cannot rely on
        // isEmpty().
        QTest::newRow("empty everything") << 2 << QString() << QStringLiteral("\\") << QStringLiteral("/") << false;
    }

    void fileObjects()
    {
        QFETCH(int, index);
        QFETCH(QString, fileName);
        QFETCH(QString, uncPath);
        QFETCH(QString, streamMediaPath);
        QFETCH(bool, isMain);
        WebNet net;
        RESOURCE_INFO info;
        const QJsonArray files =
            resources.value("ordinary").toArray().at(0).toObject().value("files").toArray();
        // One call does two things: it appends the file's object to info.files and returns whether
        // the file is a main file. ordinaryRows() shows the effect of several such files in bVA.
        QCOMPARE(net.ParseGetFileInfo(files.at(index).toObject(), &info), isMain);
        const QJsonObject f = info.files.first();
        QCOMPARE(f.value("fileName").toString(), fileName);
        QCOMPARE(f.value("uncPath").toString(), uncPath);
        QCOMPARE(f.value("streamMediaPath").toString(), streamMediaPath);
        QCOMPARE(f.value("isMain").toBool(), isMain);
        QVERIFY(f.value("fileType").isDouble());
        // A file without a size still gets both members, with the value 0.
        QCOMPARE(f.value("width").toDouble(), index == 0 ? 1920.0 : 0.0);
        QCOMPARE(f.value("height").toDouble(), index == 0 ? 1080.0 : 0.0);
        // The object holds exactly the seven members read above, so a member added to the parser
        // has to be added here as well.
        QCOMPARE(f.keys().size(), 7);
    }

    void linkRows_data()
    {
        QTest::addColumn<int>("domainType");
        QTest::newRow("favourites") << 17;
        QTest::newRow("resource-link folder") << 16;
    }

    void linkRows()
    {
        QFETCH(int, domainType);
        WebNet net;
        SResInfoAry list;
        // The same array is parsed for 16 and 17, now with true for the link members. Apart from
        // the domain type, the rows differ only in the favourite flag.
        net.ParseResInfoList(resources.value("links").toArray(), &list, "F", domainType, true);
        QCOMPARE(ids(list), (QStringList{"link1", "link2", "link3"}));

        const RESOURCE_INFO *l1 = list.at(0);
        // The row keeps the id of the link itself, link1, while these two name the resource it
        // points to.
        QCOMPARE(l1->linkResId, QStringLiteral("res9"));
        QCOMPARE(l1->resourceId, QStringLiteral("res9"));
        QCOMPARE(l1->rootId, QStringLiteral("root9"));
        QCOMPARE(l1->created, QStringLiteral("2020-01-01 00:00:00"));
        QCOMPARE(l1->extName, QStringLiteral("mxf"));
        QCOMPARE(l1->creatorName, QStringLiteral("李四"));
        QCOMPARE(l1->fullPathName, QStringLiteral("/linked/path")); // the linked resource's path wins
        QCOMPARE(l1->standardRate, 50);
        QCOMPARE(l1->standardScale, 2);
        // The domain type tells where the link was listed and comes from the argument. The real
        // one belongs to the linked resource, here 2.
        QCOMPARE(l1->domainType, domainType);
        QCOMPARE(l1->realDomainType, 2);
        // Being a favourite follows from the list 17, not from the row alone. Even there l2, a
        // collected folder, is not marked as one.
        QCOMPARE(l1->isFavoritesRes, domainType == 17);
        QCOMPARE(l1->addTime, QStringLiteral("2020-01-01 00:00:00"));
        QCOMPARE(l1->type, 1);
        QCOMPARE(l1->fileSize, 42.0);
        QCOMPARE(l1->resLength, 50.0);
        QCOMPARE(l1->files.size(), 1); // from "fileInfo"
        QCOMPARE(l1->files.first().value("uncPath").toString(), QStringLiteral("\\\\nas\\x\\f.mxf"));

        const RESOURCE_INFO *l2 = list.at(1); // no "resourceInfo", a collected folder
        QCOMPARE(l2->type, 7);
        QCOMPARE(l2->addTime, QStringLiteral("2024-03-03"));
        QCOMPARE(l2->fullPathName, QStringLiteral("/top/only"));
        QVERIFY(!l2->isFavoritesRes);
        // Without a linked resource there is no rate to read, so the default remains.
        QCOMPARE(l2->standardRate, 25);

        const RESOURCE_INFO *l3 = list.at(2); // empty linked path name
        // An empty linked path does not count as a path, so the row's own top-level one is used.
        // For l1 the linked path was filled in and won.
        QCOMPARE(l3->fullPathName, QStringLiteral("/top/three"));
        QCOMPARE(l3->type, 4);
        QCOMPARE(l3->addTime, QStringLiteral("2021-05-05 05:05:05"));
        deleteResRows(list);
    }

    // The link extent applies only to 16 and 17; plain mode on link data
    // reads the ordinary members.
    void ordinaryExtentForOtherDomainTypes()
    {
        WebNet net;
        SResInfoAry list;
        // Same data as in linkRows(), but with type 2 and false. Link1 now shows its own path
        // /top/level instead of /linked/path, and the linked id, type and files stay at their
        // defaults.
        net.ParseResInfoList(resources.value("links").toArray(), &list, "F", 2, false);
        QCOMPARE(list.at(0)->files.size(), 0); // "fileInfo" is not read
        QCOMPARE(list.at(0)->type, 0);
        QCOMPARE(list.at(0)->linkResId, QString());
        QCOMPARE(list.at(0)->fullPathName, QStringLiteral("/top/level"));
        deleteResRows(list);
    }

    // The parser empties the list without freeing what it held.
    void listIsEmptiedNotFreed()
    {
        WebNet net;
        SResInfoAry list;
        // Stays with the test: the parser only drops the pointer from the list. A caller that
        // parses into a list again must therefore free or keep the old rows first, or they leak.
        auto *held = new RESOURCE_INFO;
        held->id = "r1";
        list << held;
        net.ParseResInfoList(QJsonArray(), &list, "F", -1, false);
        QVERIFY(list.isEmpty());
        QCOMPARE(held->id, QStringLiteral("r1")); // still alive
        list << held;
        // An id of a held row does not make a new row a duplicate.
        net.ParseResInfoList(QJsonArray{QJsonObject{{"id", "r1"}}}, &list, "F", -1, false);
        QCOMPARE(list.size(), 1);
        QVERIFY(list.first() != held);
        // No longer in the list, so it is deleted by itself; deleteResRows() frees just the new
        // row.
        delete held;
        deleteResRows(list);
    }

    // The hits of a picture or face search stand in the answer's order: the
    // root object's own names as written, nothing of nested values.
    void memberNamesInOrder_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("isObject");
        QTest::addColumn<QStringList>("names");

        const QStringList none;
        QTest::newRow("one hit, empty value") << QByteArray(R"({"r1":{}})") << true << QStringList{"r1"};
        // QJsonObject would give r2, r5, r9, since it sorts its names. That is why the order has
        // to be read from the text itself.
        QTest::newRow("the text's order, not sorted")
            << QByteArray(R"({"r9": {"keyframe": {"r9": [1]}}, "r2": {}, "r5": {"score": 0.5}})") << true
            << QStringList{"r9", "r2", "r5"};
        QTest::newRow("nested names are not members")
            << QByteArray(R"({"b": {"x": {"y": 1}}, "a": [{"z": 2}, [{"w": 3}]]})") << true << QStringList{"b", "a"};
        // The string value holds an escaped quote, which must not end the string early, and the
        // long integer does not fit a signed 64-bit number, so values have to be skipped without
        // converting them.
        QTest::newRow("every kind of value")
            << QByteArray("{\"s\": \"t\\\"x\", \"n\": -1.5e3, \"i\": 12345678901234567890, \"t\": true, \"f\": false, \"z\": null}")
            << true << QStringList{"s", "n", "i", "t", "f", "z"};
        QTest::newRow("escaped names") << QByteArray("{\"a\\\"b\": 1, \"\\u00e9\\ud83d\\ude00\": 2, \"c\\\\d\\/e\": 3}") << true
                                       << QStringList{"a\"b", QString::fromUtf8("é😀"), "c\\d/e"};
        QTest::newRow("UTF-8 names") << QByteArray("{\"\xe8\xb5\x84\xe6\xba\x90\": 1}") << true
                                     << QStringList{QString::fromUtf8("资源")};
        // A name written twice is one member of the object, so one id.
        QTest::newRow("a name written twice: one id, where its last value stands")
            << QByteArray(R"({"r1": 1, "r2": 2, "r1": 3})") << true << QStringList{"r2", "r1"};
        QTest::newRow("the only member written twice") << QByteArray(R"({"a":{},"a":{}})") << true << QStringList{"a"};
        // The last b is the sixth member, the last a the fifth and the only c the fourth, which
        // gives c, a, b.
        QTest::newRow("names written three times")
            << QByteArray(R"({"b": 1, "a": 2, "b": 3, "c": 4, "a": 5, "b": 6})") << true << QStringList{"c", "a", "b"};
        QTest::newRow("empty object, blanks around") << QByteArray(" \n{ }\t") << true << none;
        QTest::newRow("empty name") << QByteArray(R"({"": 1})") << true << QStringList{""};
        // The object itself is one level and the 1023 arrays make it 1024, the deepest nesting
        // that Qt's reader accepts.
        QTest::newRow("nested as deep as Qt reads")
            << QByteArray("{\"r1\":" + QByteArray(1023, '[') + QByteArray(1023, ']') + "}") << true
            << QStringList{"r1"};

        // From here on the answer is false, either because the root is no object or because the
        // text is not valid JSON as a whole. A good beginning is not enough: the last member's
        // closing brace or a second object at the end also spoils it.
        QTest::newRow("an array") << QByteArray(R"([{"r1": {}}])") << false << none;
        QTest::newRow("a string") << QByteArray(R"("r1")") << false << none;
        QTest::newRow("empty text") << QByteArray() << false << none;
        QTest::newRow("not JSON") << QByteArray("r1,r2") << false << none;
        QTest::newRow("never closes") << QByteArray(R"({"r1": {})") << false << none;
        QTest::newRow("text after the object") << QByteArray(R"({"r1": {}} {"r2": {}})") << false << none;
        QTest::newRow("unquoted name") << QByteArray(R"({r1: 1})") << false << none;
        QTest::newRow("trailing comma") << QByteArray(R"({"r1": 1,})") << false << none;
        // With the object's own level this is 1025 deep, one more than Qt accepts.
        QTest::newRow("deeper than Qt reads")
            << QByteArray("{\"r1\":" + QByteArray(1024, '[') + QByteArray(1024, ']') + "}") << false << none;
        // The reader has to stop at the depth limit; going down one call per level could use up
        // the stack.
        QTest::newRow("hostile nesting")
            << QByteArray("{\"r1\":" + QByteArray(200000, '[') + QByteArray(200000, ']') + "}") << false << none;
    }

    void memberNamesInOrder()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, isObject);
        QFETCH(QStringList, names);

        // The starting content shows whether the list was written to: on a refused text it must
        // come back just as it was, with no names read so far.
        QStringList read{"untouched"};
        // The leading colons are needed because this test method has the same name and would hide
        // the free function.
        QCOMPARE(::memberNamesInOrder(text, &read), isObject);
        QCOMPARE(read, isObject ? names : QStringList{"untouched"});
        // Where the order is read, Qt's reader takes the same text as one
        // object with the same names: the two agree on what an answer is.
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        QCOMPARE(error.error == QJsonParseError::NoError && doc.isObject(), isObject);
        if (isObject) {
            // keys() returns the names sorted, so the expected ones are sorted before the
            // comparison. Order is left to the check above; this one is about the set of names.
            QStringList sorted = names;
            sorted.sort();
            sorted.removeDuplicates();
            QCOMPARE(doc.object().keys(), sorted);
        }
    }

    // The one hit of a name written twice is the value Qt's object keeps,
    // the last one written: its id stands where that value stands.
    void duplicateNameStandsWhereQtsValueDoes()
    {
        const QByteArray text(R"({"r1": "first", "r2": "second", "r1": "third"})");
        const QJsonObject object = QJsonDocument::fromJson(text).object();
        // Qt lets the last value of a repeated name win, so r1 is "third", the value written after
        // r2.
        QCOMPARE(object.value("r1").toString(), QStringLiteral("third"));
        QStringList names;
        QVERIFY(::memberNamesInOrder(text, &names));
        // With r1 first, its id would stand at the place of a value that the object no longer
        // holds.
        QCOMPARE(names, (QStringList{"r2", "r1"}));
    }

private:
    // Filled in initTestCase() and only read by the tests, so their order does not matter.
    QJsonObject folders;
    QJsonObject resources;
};

// The parsers need no window, so a QCoreApplication is enough. The moc file is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TstParsers)
#include "tst_parsers.moc"
