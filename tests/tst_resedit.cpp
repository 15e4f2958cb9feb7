// The library model's edits against the fake server: new and renamed
// folders, renamed and deleted resources, the free root-folder name of an
// import, the target-folder reads and their name filter, move and copy with
// their notices, favourites and share links (the real clipboard), the access
// entries and the principal lists.

#include "resmodelfixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

using namespace resmodel;

namespace {

const QString kApi = QStringLiteral("/resourcemanagerservice/api");

// Gives the body of the newest request to the path. If none was sent the result is an empty
// object, so a test fails at its comparison and does not reach last() on an empty array.
QJsonObject lastBody(FakeServerProcess &server, const QString &path)
{
    const QJsonArray seen = server.requests(path);
    return seen.isEmpty() ? QJsonObject() : libraryfixture::bodyObject(seen.last().toObject());
}

// hasChildren follows from the children given, while an empty children array is still written out.
// A leaf made here thus carries the member with nothing in it.
QJsonObject folder(const QString &id, const QString &name, const QJsonArray &children = QJsonArray(),
                   bool withChildren = true)
{
    QJsonObject o{{"id", id}, {"name", name}, {"hasChildren", !children.isEmpty()}};
    if (withChildren)
        o.insert("children", children);
    return o;
}

// A tree as text: "id(child child) id".
QString shape(const QJsonArray &tree)
{
    // Two roots a and b, where a holds a1, give "a(a1) b". Brackets appear as soon as the children
    // member exists, so an empty array prints as "b()" and differs from a folder without the
    // member.
    QStringList parts;
    for (const QJsonValue &v : tree) {
        const QJsonObject o = v.toObject();
        QString s = o.value("id").toString();
        if (o.contains("children"))
            s += "(" + shape(o.value("children").toArray()) + ")";
        parts << s;
    }
    return parts.join(' ');
}

// The shell calls the edits make (the session's own start-up calls left out).
QStringList editCalls(const ShellRecord &record)
{
    // Keeps the notices and the two tool bars' refreshes in the order they came, arguments
    // included. Comparing the whole list therefore also catches a call too many.
    QStringList out;
    for (const QString &c : record.calls) {
        if (c.startsWith("showToast:") || c.startsWith("toolBar.refresh:") || c.startsWith("assetToolBar.refresh:"))
            out << c;
    }
    return out;
}

} // namespace

// One fake server process serves the class, and each test or data row gets fresh server data and a
// new client. An edit goes in through client->model and is checked at up to three ends: the
// request the server recorded, the return value or signal of the model, and the calls the shell
// record collected. Faults added to the server stand for time-outs and broken answers.
class TstResEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void createFolder_data();
    void createFolder();
    void renameFolderAnswersTheDialog();
    void renameResource_data();
    void renameResource();
    void deleteResource_data();
    void deleteResource();
    void deleteIdText_data();
    void deleteIdText();
    void newRootName_data();
    void newRootName();
    void folderReads();
    void nameFilter_data();
    void nameFilter();

    void copyReportsTheFailedEntryOnce();
    void moveVerdicts_data();
    void moveVerdicts();

    void favouriteLinks();
    void shareLinks_data();
    void shareLinks();

    void aclEntries();
    void aclUpdate_data();
    void aclUpdate();
    void principalLists();
    void organisationTreeReachesTheShell();

private:
    // Declared before the client, so it is destroyed after it and the client never outlives the
    // server it talks to.
    FakeServerProcess server{FakeServerProcess::libraryFixturePath()};
    std::unique_ptr<Client> client;
};

void TstResEdit::initTestCase()
{
    QVERIFY2(libraryfixture::startLibraryServer(server), qPrintable(server.errorString()));
}

void TstResEdit::init()
{
    // The reset comes before the client starts, so that its start-up reads already see the
    // fixture's own data. The rows rely on this: several of them delete or rename the same
    // resources.
    QVERIFY(server.reset());
    client = std::make_unique<Client>();
    QVERIFY(client->start());
    // The start's own shell calls (the settings' reload) are not the edits'.
    client->record.calls.clear();
}

void TstResEdit::cleanup()
{
    client.reset();
    // Tests that shorten the request time-out do not put it back themselves. Doing it here covers
    // a test that stops early as well.
    NetworkHelper::setTimeoutCapForTests(0);
}

// The second row takes a name that a folder under f-news already has. In the third the server
// never answers, so the description has to come from the client.
void TstResEdit::createFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hang");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("zh");
    QTest::newRow("new name") << "采访" << false << true << "成功";
    QTest::newRow("name taken") << "城市新闻" << false << false << "对象重名";
    QTest::newRow("time-out") << "慢" << true << false << "网络超时";
}

// The model relays the server's verdict unchanged; a created folder is in
// the next listing of its parent.
void TstResEdit::createFolder()
{
    QFETCH(QString, name);
    QFETCH(bool, hang);
    QFETCH(bool, success);
    QFETCH(QString, zh);
    if (hang) {
        QVERIFY(server.addFault({{"path", kApi + "/resource/container"}, {"hang", true}}));
        // Shortens the client's wait for the unanswered request, so that the result arrives well
        // within the fifteen seconds allowed below.
        NetworkHelper::setTimeoutCapForTests(kHungRequestCapMs);
    }
    // The spy must exist before the call, or a signal sent early would be missed.
    QSignalSpy spy(client->model.get(), &QresModel::createFolderRetSig);
    // The caller chooses the id of the new folder. It is sent along and comes back in the answer,
    // even when the server refuses the name.
    const QString id = launcher::createUuid();
    client->model->createFolder(id, "f-news", name);
    QVERIFY(spy.wait(15000));
    QCOMPARE(spy.size(), 1);
    const QJsonObject ret = spy.at(0).at(0).toJsonObject();
    QCOMPARE(ret.value("success").toBool(), success);
    QCOMPARE(ret.value("description").toObject().value("zh").toString(), zh);
    const QJsonObject sent = lastBody(server, kApi + "/resource/container");
    // The whole object is compared, so a missing member fails the test and so does an additional
    // one.
    QCOMPARE(sent.value("containerList").toArray().at(0).toObject(),
             (QJsonObject{{"id", id}, {"parentId", "f-news"}, {"name", name}, {"source", "Launcher"}}));
    QCOMPARE(sent.value("userId").toString(), QString("u-1001"));
    if (hang) {
        // After a time-out the answer carries no id. The listing is not checked in this case, as
        // the client cannot know what became of the folder.
        QVERIFY(!ret.contains("id"));
        return;
    }
    QCOMPARE(ret.value("id").toString(), id);
    QStringList names;
    for (const QJsonValue &v : client->model->loadResTreeByParentId(0, "f-news"))
        names << v.toObject().value("name").toString();
    // One check serves both remaining rows: a new folder is listed exactly once, and a refused
    // name still belongs only to the folder that had it before.
    QCOMPARE(names.count(name), 1);
}

// A rename answers through the same signal as a creation. Its request names only the id and the
// new name, with no parentId, and a name taken by a sibling is refused with the same description.
void TstResEdit::renameFolderAnswersTheDialog()
{
    QSignalSpy spy(client->model.get(), &QresModel::createFolderRetSig);
    client->model->editFolder("f-news-intl", "国际");
    QVERIFY(spy.wait(15000));
    QCOMPARE(spy.at(0).at(0).toJsonObject().value("id").toString(), QString("f-news-intl"));
    QVERIFY(spy.at(0).at(0).toJsonObject().value("success").toBool());
    QCOMPARE(lastBody(server, kApi + "/resource/container").value("containerList").toArray().at(0).toObject(),
             (QJsonObject{{"id", "f-news-intl"}, {"name", "国际"}}));
    client->model->editFolder("f-news-intl", "城市新闻");
    // The spy still holds the first rename's answer, so the second one makes the count two and
    // stands at index 1.
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 15000);
    QCOMPARE(spy.at(1).at(0).toJsonObject().value("description").toObject().value("zh").toString(),
             QString("对象重名"));
    // Nothing else is done with the answer: no list refresh, no notice.
    QVERIFY(editCalls(client->record).isEmpty());
}

void TstResEdit::renameResource_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("hang");
    // The complete list of expected shell calls: a success refreshes without a notice, a failure
    // shows one notice and refreshes nothing.
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("renamed") << "r-0001" << false << QStringList{"toolBar.refresh:false,true"};
    QTest::newRow("unknown resource") << "r-none" << false << QStringList{"showToast:资源不存在"};
    QTest::newRow("time-out") << "r-0001" << true << QStringList{"showToast:网络超时"};
}


void TstResEdit::renameResource()
{
    QFETCH(QString, id);
    QFETCH(bool, hang);
    QFETCH(QStringList, calls);
    if (hang) {
        // Deleting uses the same path with another method, so the fault is limited to PUT.
        QVERIFY(server.addFault({{"path", kApi + "/resource"}, {"method", "PUT"}, {"hang", true}}));
        NetworkHelper::setTimeoutCapForTests(kHungRequestCapMs);
    }
    client->model->renameResource(id, "新名字");
    QTRY_COMPARE_WITH_TIMEOUT(editCalls(client->record), calls, 15000);
    // Read after the shell call arrived, when the request has certainly been sent. An unknown id
    // is not held back by the client: it goes out like a known one, and the refusal comes from the
    // server.
    const QJsonObject sent = lastBody(server, kApi + "/resource");
    QCOMPARE(sent.value("syncMode").toInt(), 1);
    QCOMPARE(sent.value("resourceList").toArray(), (QJsonArray{QJsonObject{{"id", id}, {"name", "新名字"}}}));
}

void TstResEdit::deleteResource_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<int>("left"); // resources left of r-0001 and r-0002
    QTest::newRow("200") << QJsonObject() << "id=r-0001&id=r-0002&" << true << 0;
    // A fault answers in place of the real deletion, so both resources remain. A 204 counts as
    // failure here even though it is a success code in HTTP.
    QTest::newRow("204") << QJsonObject{{"status", 204}, {"body", ""}} << "id=r-0001&" << false << 2;
    // Partial success is reported as failure, yet what could be deleted is gone: r-0001 is removed
    // and r-0002 was never named, which leaves one.
    QTest::newRow("200, one entry failed") << QJsonObject() << "id=r-0001&id=r-none&" << false << 1;
    QTest::newRow("never") << QJsonObject{{"hang", true}} << "id=r-0001&" << false << 2;
}

void TstResEdit::deleteResource()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, ids);
    QFETCH(bool, deleted);
    QFETCH(int, left);
    if (!fault.isEmpty()) {
        fault.insert("path", kApi + "/resource");
        fault.insert("method", "DELETE");
        QVERIFY(server.addFault(fault));
    }
    // Only the row without an answer needs the cap. deleteResource returns its verdict directly,
    // so the test would otherwise block for the full request time-out.
    NetworkHelper::setTimeoutCapForTests(kHungRequestCapMs);
    QCOMPARE(client->model->deleteResource(ids), deleted);
    int still = 0;
    for (const QJsonValue &v : server.state().value("resources").toArray()) {
        const QString id = v.toObject().value("id").toString();
        // Each comparison counts as 0 or 1, so the sum is the number of the two resources the
        // server still holds. It is read from the server's state and does not depend on what the
        // client reports.
        still += id == "r-0001" || id == "r-0002";
    }
    QCOMPARE(still, left);
}

// The text must be a run of "id=value&" pieces. One that breaks the form is turned down as a whole
// before anything is sent, while a blank inside a value is allowed and must reach the server as a
// blank.
void TstResEdit::deleteIdText_data()
{
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QStringList>("sent"); // the id values the server saw; empty: nothing sent
    QTest::newRow("blank inside an id") << "id=a b&" << QStringList{"a b"};
    QTest::newRow("& inside an id") << "id=a&userId=u-9&" << QStringList();
    QTest::newRow("no trailing &") << "id=r-0001" << QStringList();
}

// The caller's id text reaches the server only as id values: an "&" inside
// an id cannot smuggle a parameter in.
void TstResEdit::deleteIdText()
{
    QFETCH(QString, ids);
    QFETCH(QStringList, sent);
    // False in every row, for two different reasons: the malformed texts are never sent, and the
    // well-formed one names no resource the server has. The recorded requests below tell the two
    // apart.
    QVERIFY(!client->model->deleteResource(ids));
    const QJsonArray seen = server.requests(kApi + "/resource");
    if (sent.isEmpty()) {
        QVERIFY(seen.isEmpty());
        return;
    }
    QCOMPARE(seen.size(), 1);
    QStringList values;
    QString user;
    // The query is walked as a list of name and value pairs because id may occur several times,
    // and an object keyed by name could hold only one of them.
    for (const QJsonValue &item : seen.at(0).toObject().value("queryItems").toArray()) {
        if (item.toArray().at(0).toString() == "id")
            values << item.toArray().at(1).toString();
        if (item.toArray().at(0).toString() == "userId")
            user = item.toArray().at(1).toString();
    }
    QCOMPARE(values, sent);
    QCOMPARE(user, QString("u-1001"));
}

void TstResEdit::newRootName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sentName");
    // The result is a name only if the server had to change it. Empty means that the name sent can
    // be used as it is.
    QTest::addColumn<QString>("result");
    QTest::newRow("server renames") << "/home/u/城市新闻" << "城市新闻" << "城市新闻(1)";
    QTest::newRow("same name") << "/home/u/采访素材" << "采访素材" << "";
    // ":" is an ordinary character of a name here.
    QTest::newRow("colon kept") << "/home/u/Clip:01" << "Clip:01" << "";
    // The name is what follows the last slash, so nothing is left of this path and an empty name
    // is sent.
    QTest::newRow("path ending in /") << "/home/u/" << "" << "";
}

void TstResEdit::newRootName()
{
    QFETCH(QString, path);
    QFETCH(QString, sentName);
    QFETCH(QString, result);
    QCOMPARE(client->model->addSameResourceToNewName(path, "f-news"), result);
    const QJsonObject entry =
        lastBody(server, kApi + "/resource/container/addSameResourceToNewName").value("containerList").toArray().at(0).toObject();
    QCOMPARE(entry.value("name").toString(), sentName);
    QCOMPARE(entry.value("parentId").toString(), QString("f-news"));
    // The client makes up an id for the entry: lower-case hexadecimal in the usual 8-4-4-4-12
    // groups, without the braces QUuid adds by default.
    QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                .match(entry.value("id").toString())
                .hasMatch());
}

void TstResEdit::folderReads()
{
    QStringList ids;
    for (const QJsonValue &v : client->model->loadResTreeByParentId(2, "f-news"))
        ids << v.toObject().value("id").toString();
    QCOMPARE(ids, (QStringList{"f-news-city", "f-news-intl"}));
    const QJsonObject sent = lastBody(server, kApi + "/resource/container/get");
    // Comparing the QJsonValue requires a real false. toBool() would also accept a request in
    // which the member is missing.
    QCOMPARE(sent.value("recursively"), QJsonValue(false));
    QVERIFY(!sent.contains("domainType"));

    const QJsonArray favourites = client->model->loadUserFolderList();
    QVERIFY(!favourites.isEmpty());
    QCOMPARE(favourites.at(0).toObject().value("id").toString(), QString("fav-1"));

    // Failures read as empty lists.
    QVERIFY(server.addFault({{"pathPrefix", kApi}, {"body", "<html>error</html>"}}));
    QVERIFY(client->model->loadResTreeByParentId(0, "f-news").isEmpty());
    QVERIFY(client->model->loadUserFolderList().isEmpty());
}

void TstResEdit::nameFilter_data()
{
    QTest::addColumn<QJsonArray>("tree");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The id a1 occurs under both a and b, and a2 has a child whose name does not contain its own.
    // The rows below depend on these two details.
    const QJsonArray news{folder("a", "新闻", {folder("a1", "城市新闻"), folder("a2", "体育", {folder("a21", "足球")})}),
                          folder("b", "资料", {folder("a1", "城市新闻")}), folder("c", "abc")};
    QTest::newRow("empty text: whole tree, repeated ids dropped") << news << "" << "a(a1 a2(a21)) b c";
    // Both places match by name, but a1 was already taken under a. Nothing is then left to keep b
    // in the result, so it goes as well.
    QTest::newRow("an id under two parents stays under the first") << news << "城市" << "a(a1)";
    QTest::newRow("a match deep down keeps its ancestors") << news << "足球" << "a(a2(a21))";
    // A match does not bring its subtree along: a21 does not contain the text and is dropped,
    // although its parent stays.
    QTest::newRow("matching folder without matching children") << news << "体育" << "a(a2)";
    QTest::newRow("case-sensitive") << news << "Abc" << "";
    QTest::newRow("nothing") << news << "无" << "";
}

void TstResEdit::nameFilter()
{
    QFETCH(QJsonArray, tree);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QJsonArray found = client->model->findNodeWithPathByName(tree, text);
    // The expected texts have no empty brackets, so a folder left without children must lose the
    // children member itself. With an empty array b would read as "b()".
    QCOMPARE(shape(found), expected);
    // Kept members stay as they were: hasChildren of a folder that lost its
    // children included.
    if (text == "体育") {
        const QJsonObject a2 = found.at(0).toObject().value("children").toArray().at(0).toObject();
        QVERIFY(a2.value("hasChildren").toBool());
        QCOMPARE(a2.value("name").toString(), QString("体育"));
    }
}

void TstResEdit::copyReportsTheFailedEntryOnce()
{
    // The middle row names a resource that does not exist, so the copy fails in one of three
    // entries and only that one may be reported.
    const QJsonArray rows{QJsonObject{{"id", "r-0001"}}, QJsonObject{{"id", "r-none"}}, QJsonObject{{"id", "r-0002"}}};
    client->model->copyResource({{"folderId", "f-sport"}, {"saveStyle", 1}, {"resourceList", rows}, {"userId", "x"}});
    QTRY_VERIFY_WITH_TIMEOUT(!editCalls(client->record).isEmpty(), 15000);
    const QJsonObject sent = lastBody(server, kApi + "/resource/copy");
    // The request was built with userId "x" and without a tenant. The model puts the session's own
    // values in, and the caller's user does not get through.
    QCOMPARE(sent.value("userId").toString(), QString("u-1001"));
    QCOMPARE(sent.value("tenantId").toString(), QString("demo-tenant"));
    QCOMPARE(sent.value("resourceList").toArray(), rows);

    client->model->copyResource({{"folderId", "f-sport"}, {"saveStyle", 1}, {"resourceList", QJsonArray{rows.at(0)}}});
    QTRY_COMPARE_WITH_TIMEOUT(editCalls(client->record).size(), 2, 15000);
    // The second copy succeeds and its notice must directly follow the first copy's. Had the first
    // sent another one, for instance a success for its good rows, the list would be longer or in
    // another order.
    QCOMPARE(editCalls(client->record), (QStringList{"showToast:资源不存在", "showToast:复制资源成功"}));
}

void TstResEdit::moveVerdicts_data()
{
    QTest::addColumn<QJsonObject>("fault");
    // In the last row the notice is the Chinese description of the first result in the body, which
    // is used in spite of the 500 status. Without an answer the text is a fixed one of the
    // client's own.
    QTest::addColumn<QString>("toast"); // empty: none
    QTest::newRow("moved") << QJsonObject() << "";
    QTest::newRow("time-out") << QJsonObject{{"hang", true}} << "net timeout";
    QTest::newRow("500 with a body")
        << QJsonObject{{"status", 500},
                       {"body", "{\"results\":[{\"success\":false,\"description\":{\"zh\":\"服务器错误\"}}]}"}}
        << "服务器错误";
}

// One verdict per move: a success reloads the list a moment later without a
// notice; a failure shows one notice and reloads at once.
void TstResEdit::moveVerdicts()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, toast);
    if (!fault.isEmpty()) {
        fault.insert("path", kApi + "/resource/move");
        QVERIFY(server.addFault(fault));
        NetworkHelper::setTimeoutCapForTests(kHungRequestCapMs);
    }
    // Started before the call, so the time measured below holds both the request and the pause
    // before the reload.
    QElapsedTimer clock;
    clock.start();
    client->model->moveResource({{"folderId", "f-sport"}, {"resourceList", QJsonArray{"r-0001"}},
                                 {"resourceInfoList", QJsonArray{QJsonObject{{"id", "r-0001"}}}}});
    QTRY_VERIFY_WITH_TIMEOUT(!client->record.named("toolBar.refresh").isEmpty(), 15000);
    if (toast.isEmpty()) {
        QVERIFY2(clock.elapsed() >= 1000, "the reload after a move waits a moment");
        QVERIFY(client->record.named("showToast").isEmpty());
    } else {
        QCOMPARE(client->record.named("showToast"), QStringList{toast});
    }
    // A later copy's verdict comes after anything the move could still send.
    client->model->copyResource({{"folderId", "f-sport"}, {"saveStyle", 1},
                                 {"resourceList", QJsonArray{QJsonObject{{"id", "r-0002"}}}}});
    QTRY_VERIFY_WITH_TIMEOUT(client->record.named("showToast").contains("复制资源成功"), 15000);
    QCOMPARE(client->record.named("toolBar.refresh").size(), 1);
    // The copy adds its own success notice in each row: a quiet move leaves one in all, a failed
    // move two. The refresh count stays at one because a copy does not refresh the list.
    QCOMPARE(client->record.named("showToast").size(), toast.isEmpty() ? 1 : 2);
}

// The steps build on one another: both resources are linked, a repeated link is refused, then each
// link is removed in turn, so that the last removal finds nothing. An empty list of ids is
// answered with false and no request.
void TstResEdit::favouriteLinks()
{
    const QString links = kApi + "/user/folder/resourceLink";
    QVERIFY(!client->model->resourceLink("fav-1", ""));
    QVERIFY(server.requests(links).isEmpty());

    // The ids come as one comma-separated text and are sent as one object each.
    QVERIFY(client->model->resourceLink("fav-1", "r-0001,r-0002"));
    QCOMPARE(lastBody(server, links).value("resourceLinkList").toArray(),
             (QJsonArray{QJsonObject{{"resourceId", "r-0001"}}, QJsonObject{{"resourceId", "r-0002"}}}));
    QCOMPARE(lastBody(server, links).value("type").toInt(), 1);
    // The same link again is refused by the server.
    QVERIFY(!client->model->resourceLink("fav-1", "r-0001"));

    const QString unlink = links + "/deleteResourceLinkByPost";
    QVERIFY(!client->model->deleteResLink(QJsonArray(), true));
    QVERIFY(server.requests(unlink).isEmpty());
    // The flag decides the member in which the ids travel: false sends them as resourceIds, true
    // as id. The other member must be missing altogether, which the checks after each call
    // confirm.
    QVERIFY(client->model->deleteResLink(QJsonArray{"r-0001"}, false));
    QCOMPARE(lastBody(server, unlink).value("resourceIds").toArray(), QJsonArray{"r-0001"});
    QVERIFY(!lastBody(server, unlink).contains("id"));
    QVERIFY(client->model->deleteResLink(QJsonArray{"r-0002"}, true));
    QCOMPARE(lastBody(server, unlink).value("id").toArray(), QJsonArray{"r-0002"});
    QVERIFY(!lastBody(server, unlink).contains("resourceIds"));
    // Nothing left to remove.
    QVERIFY(!client->model->deleteResLink(QJsonArray{"r-0002"}, true));
}

void TstResEdit::shareLinks_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expire");
    // The empty entry marks a row without a link. The request is sent in that case too, and it is
    // the server that refuses the unknown resource.
    QTest::addColumn<QString>("sentName"); // empty: no link
    QTest::newRow("forever, blanks simplified") << "r-0001" << "a  b" << 0 << "a b";
    QTest::newRow("30 days") << "r-0002" << "片子" << 30 << "片子";
    QTest::newRow("unknown resource") << "r-none" << "x" << 7 << "";
}

void TstResEdit::shareLinks()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(int, expire);
    QFETCH(QString, sentName);
    const QString url = client->model->createShareResLink(id, name, 1, expire);
    const QJsonObject sent = lastBody(server, kApi + "/resource/shareFile/addShareFile/demo-tenant/u-1001/" + id);
    // Runs of blanks are reduced before sending, so "a  b" with two blanks goes out as "a b". The
    // row without a link is held to the same rule through simplified().
    QCOMPARE(sent.value("resourceName").toString(), sentName.isEmpty() ? name.simplified() : sentName);
    QCOMPARE(sent.value("userName").toString(), QString("u-1001"));
    QCOMPARE(sent.value("expireValue").toInt(), expire);
    QCOMPARE(sent.value("fileType").toInt(), 1);
    QCOMPARE(sent.value("requestUrl").toString(), server.baseUrl());
    if (sentName.isEmpty()) {
        // A null string is asked for, which is stricter than an empty one.
        QVERIFY(url.isNull());
        return;
    }
    QVERIFY2(url.startsWith(server.baseUrl() + "/share/"), qPrintable(url));
    client->model->saveShareResLink(url);
    QCOMPARE(QGuiApplication::clipboard()->text(), url);
}

void TstResEdit::aclEntries()
{
    // Entries are separated by ";" and each has the form id:name,number,role. The second name
    // itself contains a comma and a blank, so splitting an entry at its first comma would cut the
    // name. The stored text ends in ";", which the reading drops.
    QVERIFY(server.setState({{"acl", QJsonObject{{"r-0001", "u-1:张三,10,Editor;r-2:编辑, 主任,11,Viewer;"}}}}));
    // A resource without entries gives an empty text just as a failed read does, so aclReadFailed
    // has to be asked right after each read.
    QCOMPARE(client->model->getAclContentList("r-0002", false), QString());
    QVERIFY(!client->model->aclReadFailed());
    QCOMPARE(client->model->getAclContentList("r-0001", true), QString("u-1:张三,10,Editor;r-2:编辑, 主任,11,Viewer"));
    QVERIFY(!client->model->aclReadFailed());
    QCOMPARE(server.requests(kApi + "/resource/getAclContent").last().toObject().value("rawQuery").toString(),
             QString("tenantId=demo-tenant&resourceId=r-0001"));

    // A failed read is told apart from a resource without entries.
    for (const QJsonObject &fault : {QJsonObject{{"status", 500}, {"body", "{\"success\":false}"}},
                                     QJsonObject{{"hang", true}}}) {
        // Removes the previous round's fault, so that the second round meets only the request
        // without an answer and not the 500 again.
        QVERIFY(server.clearFaults());
        QJsonObject f = fault;
        f.insert("path", kApi + "/resource/getAclContent");
        QVERIFY(server.addFault(f));
        NetworkHelper::setTimeoutCapForTests(kHungRequestCapMs);
        QCOMPARE(client->model->getAclContentList("r-0001", false), QString());
        QVERIFY(client->model->aclReadFailed());
    }
}

void TstResEdit::aclUpdate_data()
{
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<bool>("inherit");
    // The mark follows from the kind of object, 0 for a folder and 2 for a file. The inheritance
    // choice travels separately as 1 or 0 in the resource entry.
    QTest::addColumn<int>("objectMark");
    QTest::newRow("folder, inherited") << true << true << 0;
    QTest::newRow("file, not inherited") << false << false << 2;
}

void TstResEdit::aclUpdate()
{
    QFETCH(bool, isFolder);
    QFETCH(bool, inherit);
    QFETCH(int, objectMark);
    // Registers the user on the server, because the entry sent below holds only the id. The later
    // read gets the name from here: "u-7,10,Editor;" comes back as "u-7:王, 五,10,Editor".
    QVERIFY(server.setState({{"authUsers", QJsonArray{QJsonObject{{"id", "u-7"}, {"name", "王, 五"}}}}}));
    QVERIFY(client->model->updateAclContent("f-news", isFolder, "u-7,10,Editor;", "王, 五[u-7]-编辑,", inherit));
    const QJsonObject sent = lastBody(server, "/resourcemanagerservice/api/resource/updateAclContent");
    QCOMPARE(sent.value("objectMark"), QJsonValue(objectMark));
    QCOMPARE(sent.value("wholeAcl").toString(), QString("王, 五[u-7]-编辑,"));
    const QJsonObject entry = sent.value("resourceList").toArray().at(0).toObject();
    QCOMPARE(entry.value("inheritAclFlag"), QJsonValue(inherit ? 1 : 0));
    QCOMPARE(entry.value("aclContent").toString(), QString("u-7,10,Editor;"));
    // The next read shows what was stored.
    QCOMPARE(client->model->getAclContentList("f-news", false), QString("u-7:王, 五,10,Editor"));

    // The answer is well-formed but lists no result at all. Without one that reports success the
    // update counts as failed.
    QVERIFY(server.addFault({{"path", "/resourcemanagerservice/api/resource/updateAclContent"},
                             {"body", "{\"results\":[]}"}}));
    QVERIFY(!client->model->updateAclContent("f-news", isFolder, "", "", inherit));
}

void TstResEdit::principalLists()
{
    QJsonArray users;
    // With ten users to a page and pages counted from 0, 23 users fill pages 0 and 1. Page 2 holds
    // the remaining three, beginning with u-20.
    for (int i = 0; i < 23; ++i)
        users.append(QJsonObject{{"id", QString("u-%1").arg(i)}, {"name", QString("用户%1").arg(i)}});
    QVERIFY(server.setState({{"authUsers", users},
                             {"roles", QJsonArray{QJsonObject{{"roleid", "r-1"}, {"name", "编辑"}}}},
                             {"groups", QJsonArray{QJsonObject{{"id", "g-1"}, {"name", "选举"}}}},
                             {"application", QJsonObject{{"appKey", "K1"}, {"appSecret", "S1"}}}}));
    // Fetches the application's key and secret, which the signed list calls below need, so it has
    // to come before the first of them.
    QVERIFY(launcher::webNet->ReadApplicaton());

    const QJsonObject page = client->model->getUserList("", 2);
    QCOMPARE(page.value("totalNumber").toInt(), 23);
    QCOMPARE(page.value("list").toArray().size(), 3);
    QCOMPARE(page.value("list").toArray().at(0).toObject().value("id").toString(), QString("u-20"));
    const QJsonObject q = server.requests("/authorizeservice/api/userList").last().toObject().value("query").toObject();
    QCOMPARE(q.value("pageSize").toString(), QString("10"));
    QCOMPARE(q.value("currentPage").toString(), QString("2"));

    // The text selects by part of a name, here the first character of the role's. The empty text
    // in the next call filters nothing out.
    QCOMPARE(client->model->getRoleList("编", 0).value("list").toArray().size(), 1);
    QCOMPARE(client->model->getGroupList("", 0).value("list").toArray().size(), 1);

    // A wrong signature is refused by the server: an empty page.
    launcher::appSecret = QStringLiteral("wrong");
    QVERIFY(client->model->getRoleList("", 0).isEmpty());
}

void TstResEdit::organisationTreeReachesTheShell()
{
    // Three levels deep and stored under the session's tenant, so the check covers nested children
    // and the choice of the right tree.
    const QJsonObject tree{{"children", QJsonArray{folder("o-1", "总台", {folder("o-2", "新闻中心", {folder("o-3", "采访部")})})}}};
    QVERIFY(server.setState({{"organizationTree", QJsonObject{{"demo-tenant", tree}}}}));
    client->model->tryGetOrganizationTree();
    QTRY_COMPARE_WITH_TIMEOUT(client->record.named("setOrganizationTree").size(), 1, 15000);
    // The shell receives the whole tree as one compact JSON text, including the outer object
    // around the children.
    QCOMPARE(client->record.named("setOrganizationTree").at(0), libraryfixture::compactJson(tree));
}

// The clipboard used in shareLinks belongs to QGuiApplication, so the main function without a GUI
// would not do here.
QTEST_MAIN(TstResEdit)
#include "tst_resedit.moc"
