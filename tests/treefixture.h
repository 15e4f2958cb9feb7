#pragma once

// Shared by the folder-tree suites: the fake server over the libraries
// fixture (libraryfixture.h), a session object whose calls into the shell
// reach recording objects in its page pointers and main window, the proxy
// through which QAbstractItemModelTester watches a model, the server's folder
// tree changed between two loads, a wait for every reply to be handled, and
// a production tree with all of these.

#include "baseslotsclass.h"
#include "libraryfixture.h"
#include "localprobes.h"
#include "treeView/qtreeitem.h"
#include "treeView/qtreemodel.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QIdentityProxyModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace treefixture {

using libraryfixture::compactJson;

// The shell's main window: toasts recorded.
class RecordingWindow : public QWindow
{
    Q_OBJECT
public:
    QStringList calls;
    Q_INVOKABLE QVariant showToast(const QVariant &text)
    {
        calls << QStringLiteral("showToast:") + text.toString();
        return QVariant();
    }
};

// A path bar or file list of a library page: every call recorded as one
// line; the review rules handed to the file list kept in its property.
class RecordingPage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant censorRules MEMBER censorRules)
public:
    QStringList calls;
    QVariant censorRules;
    Q_INVOKABLE void refreshFolderPath(const QVariant &path) { calls << QStringLiteral("path:") + compactJson(path.toJsonArray()); }
    Q_INVOKABLE void appendFolderPath(const QVariant &entry)
    {
        calls << QStringLiteral("append:") + compactJson(entry.toJsonObject());
    }
    Q_INVOKABLE void refreshResourceFileList(const QVariant &, const QVariant &json)
    {
        calls << QStringLiteral("list:") + json.toString();
    }
    QStringList callsStartingWith(const QString &prefix) const
    {
        QStringList out;
        for (const QString &c : calls) {
            if (c.startsWith(prefix))
                out << c.mid(prefix.size());
        }
        return out;
    }
};

// The session object with the shell's parts replaced by recorders.
class TreeSession : public BaseSlotsClass
{
public:
    TreeSession()
        : BaseSlotsClass(nullptr, nullptr)
    {
    }
    void attach(QWindow *root, QObject *pathBar, QObject *assetPathBar, QObject *fileList)
    {
        mainWindow = root;
        pathNav = pathBar;
        assetPathNav = assetPathBar;
        resourceFileList = fileList;
    }
};

// The models answer hasChildren false for their root, which would hide the
// whole tree from the tester: the proxy answers it by the row count.
class RootChildrenProxy : public QIdentityProxyModel
{
public:
    bool hasChildren(const QModelIndex &parent) const override
    {
        return parent.isValid() ? QIdentityProxyModel::hasChildren(parent) : rowCount(parent) > 0;
    }
};

// A QAbstractItemModelTester on a model for as long as it lives.
class ModelWatch
{
public:
    explicit ModelWatch(QAbstractItemModel *model)
    {
        proxy.setSourceModel(model);
        tester = std::make_unique<QAbstractItemModelTester>(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

private:
    RootChildrenProxy proxy;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Every request sent so far has been answered (or has timed out) and its
// reply handled.
inline bool waitIdle()
{
    return QTest::qWaitFor([] { return NetworkHelper::pendingCount() == 0; }, 15000);
}

// One folder of the server's state.
inline QJsonObject folder(const QString &id, const QString &name, const QString &parent, int domainType = 0,
                          const QString &domainId = QStringLiteral("_PUBLIC_DOMAIN_"))
{
    return QJsonObject{{"id", id}, {"name", name}, {"parentId", parent}, {"domainType", domainType},
                       {"domainId", domainId}, {"created", "2024-06-01 09:00:00"}};
}

// The folders of the libraries fixture, read from its file once.
inline const QJsonArray &fixtureFolders()
{
    static const QJsonArray folders = [] {
        QFile f(FakeServerProcess::libraryFixturePath());
        if (!f.open(QIODevice::ReadOnly))
            return QJsonArray();
        return QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String("folders")).toArray();
    }();
    return folders;
}

// The server's folders as a list that a test changes between two loads;
// it starts as the fixture's (the server was reset).
class ServerFolders
{
public:
    explicit ServerFolders(FakeServerProcess &server)
        : server(server)
        , list(fixtureFolders())
    {
    }
    void replace(const QJsonArray &folders) { list = folders; }
    void add(const QJsonObject &f, int at = -1)
    {
        if (at < 0)
            list.append(f);
        else
            list.insert(at, f);
    }
    void remove(const QString &id)
    {
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i).toObject().value(QLatin1String("id")).toString() == id) {
                list.removeAt(i);
                return;
            }
        }
    }
    void set(const QString &id, const char *member, const QJsonValue &value)
    {
        for (int i = 0; i < list.size(); ++i) {
            QJsonObject f = list.at(i).toObject();
            if (f.value(QLatin1String("id")).toString() == id) {
                f.insert(QLatin1String(member), value);
                list.replace(i, f);
                return;
            }
        }
    }
    bool push() { return server.setState({{"folders", list}}); }

private:
    FakeServerProcess &server;
    QJsonArray list;
};

// The requests recorded after the first `since` whose path starts with
// prefix: a folder load as "load:<parentId>", a favourite-folder load as
// "favourites:<parentId>", any other as its path.
inline QStringList recorded(FakeServerProcess &server, const QString &prefix, int since = 0)
{
    QStringList out;
    const QJsonArray all = server.requests();
    for (int i = since; i < all.size(); ++i) {
        const QJsonObject r = all.at(i).toObject();
        const QString path = r.value(QLatin1String("path")).toString();
        if (!path.startsWith(prefix))
            continue;
        if (path.endsWith(QLatin1String("/resource/container/get")))
            out << QStringLiteral("load:") + libraryfixture::bodyObject(r).value(QLatin1String("parentId")).toString();
        else if (path == QLatin1String("/mox/api/user/folder"))
            out << QStringLiteral("favourites:")
                       + r.value(QLatin1String("query")).toObject().value(QLatin1String("parentId")).toString();
        else
            out << path;
    }
    return out;
}

// The folder id of an index (role "nodeSelectState": id, ";", name).
inline QString idOf(const QModelIndex &index)
{
    return index.data(257).toString().section(QLatin1Char(';'), 0, 0);
}

// The ids of the children of parent, in row order.
inline QStringList childIds(const QAbstractItemModel &model, const QModelIndex &parent)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(parent); ++r)
        out << idOf(model.index(r, 0, parent));
    return out;
}

// Path-bar entries reduced to what a table says: "originName|domainType|
// canUpload" for a tree click (7 keys, id = folderId, originName =
// folderName), "originName|linkResId|canUpload" for a list click (6 keys).
inline QString reducedEntry(const QJsonObject &e)
{
    const bool treeShape = e.contains(QLatin1String("folderId"));
    const QStringList keys = e.keys();
    const QStringList expected = treeShape
        ? QStringList{"canUpload", "domainId", "domainType", "folderId", "folderName", "id", "originName"}
        : QStringList{"canUpload", "domainId", "folderName", "id", "linkResId", "originName"};
    if (keys != expected || e.value("originName") != e.value("folderName")
        || (treeShape && e.value("id") != e.value("folderId")))
        return QStringLiteral("malformed entry ") + compactJson(e);
    const QString middle = treeShape ? QString::number(e.value("domainType").toInt()) : e.value("linkResId").toString();
    return e.value("originName").toString() + QLatin1Char('|') + middle + QLatin1Char('|')
           + (e.value("canUpload").toBool() ? QStringLiteral("true") : QStringLiteral("false"));
}

inline QStringList reducedPath(const QString &recordedJson)
{
    QStringList out;
    for (const QJsonValue &v : QJsonDocument::fromJson(recordedJson.toUtf8()).array())
        out << reducedEntry(v.toObject());
    return out;
}

// The production model with its folder client reachable, so that a test can
// send a folder load that the model did not ask for.
class TestTreeModel : public QTreeModel
{
public:
    explicit TestTreeModel(BaseSlotsClass *session)
        : QTreeModel(session, nullptr)
    {
    }
    WebNet &folderClient() { return folderNet; }
};

// One production tree with its session and the shell's recorders, watched by
// the model tester for its whole life.
struct Production
{
    Production() { session.attach(&root, &pathBar, nullptr, &fileList); }
    bool login()
    {
        emit session.loginFinish();
        return waitIdle();
    }
    bool load(const QString &id, bool open = true)
    {
        model.refreshTreeByParentFolderId(id, QString(), open);
        return waitIdle();
    }
    QModelIndex at(const QString &id) { return model.folderIdToModelIndex(id); }
    QStringList children(const QString &id) { return childIds(model, id.isEmpty() ? QModelIndex() : at(id)); }
    QTreeItem *node(const QString &id) { return static_cast<QTreeItem *>(at(id).internalPointer()); }

    TreeSession session;
    RecordingWindow root;
    RecordingPage pathBar;
    RecordingPage fileList;
    TestTreeModel model{&session};
    ModelWatch watch{&model};
};

// initTestCase of a tree suite: the server up, the client pointed at it,
// the session objects' datagram ports apart from other suites'.
inline bool startTreeSuite(FakeServerProcess &server)
{
    if (!libraryfixture::startLibraryServer(server))
        return false;
    BaseSlotsClass::setPlayerLinkPortsForTests(TestSupport::freeUdpPort(), TestSupport::freeUdpPort());
    return true;
}

// cleanup of a tree test: every reply handled, the listed rows freed, the
// production time-outs back. False when a request is still in flight.
inline bool finishTreeTest()
{
    const bool idle = waitIdle();
    NetworkHelper::setTimeoutCapForTests(0);
    deleteResRows(*launcher::resList);
    return idle;
}

} // namespace treefixture
