/*
 * Calls from QML land on plain C++ objects: a test sets their public fields beforehand to choose
 * the answers, and afterwards reads what was asked of them from one process-wide list of strings.
 * exposeShellStandIns puts the objects into a context, which belongs before the document is
 * created, since its bindings look the names up then. findIn afterwards reaches into the loaded
 * tree by objectName. Session and models write to the same list, so entries keep their order
 * across objects; those of a model start with its name. Plain getters leave no entry.
 */
#pragma once

// Stand-ins for the session object and the four model objects that the shell
// document main.qml talks to, for the shell's tests and the screenshot tool.
// They answer from public fields and record each call in callLog().
//
// The classes carry Q_OBJECT: every source that includes this header ends
// with #include "moc_shellstandins.cpp".

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QModelIndex>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <initializer_list>

// The function-local static of an inline function is one list for the whole program, whichever
// source includes the header. Callers get a reference, so a test can also clear it. Nothing locks
// it, so calls belong on one thread.
inline QStringList &callLog()
{
    static QStringList log;
    return log;
}

// Stand-in for the session object ("BaseSlotsClass").
class SessionStandIn : public QObject
{
    Q_OBJECT
public:
    // An empty JSON object rather than an empty string, so that a reader that parses the text gets
    // an object without keys instead of a parse error.
    QString settings = QStringLiteral("{}");
    bool startOnPower = false;
    bool canMount = false;
    bool mounted = false;
    bool mountSucceeds = true;
    bool writable = true;
    QString downloadPath = QStringLiteral("/home/u/Desktop/DownloadPath");

    // Brings back the initial answers between tests. downloadPath, classTagCategories and the
    // entries in callLog() stay as they are.
    void reset()
    {
        settings = QStringLiteral("{}");
        startOnPower = canMount = mounted = false;
        mountSucceeds = writable = true;
    }

    Q_INVOKABLE int getTheme() { return 0; }
    Q_INVOKABLE void updateTheme(int t) { callLog() << QStringLiteral("updateTheme(%1)").arg(t); }
    Q_INVOKABLE QString getMySetting() { return settings; }
    Q_INVOKABLE void saveOrUpdateMySetting(const QString &text)
    {
        settings = text;
        callLog() << QStringLiteral("saveOrUpdateMySetting");
    }
    Q_INVOKABLE bool isStartOnPower() { return startOnPower; }
    Q_INVOKABLE void enableStartOnPower(bool on)
    {
        startOnPower = on;
        // The bool is formatted as a number: the entry reads "enableStartOnPower(1)" or
        // "enableStartOnPower(0)". loadScpInList logs its flag the same way.
        callLog() << QStringLiteral("enableStartOnPower(%1)").arg(on);
    }
    Q_INVOKABLE bool canMountRclone() { return canMount; }
    Q_INVOKABLE bool rcloneMounted() { return mounted; }
    Q_INVOKABLE bool mountRclone()
    {
        callLog() << QStringLiteral("mountRclone");
        // One field decides both the answer and the later state: with mountSucceeds false the call
        // returns false and rcloneMounted() is false too, even if it was true before.
        mounted = mountSucceeds;
        return mountSucceeds;
    }
    Q_INVOKABLE void unMountRclone()
    {
        callLog() << QStringLiteral("unMountRclone");
        mounted = false;
    }
    Q_INVOKABLE QString getDownloadPath() { return downloadPath; }
    Q_INVOKABLE bool isDirectoryWritable(const QString &) { return writable; }
    Q_INVOKABLE void updateCurrentTab(int tab) { callLog() << QStringLiteral("updateCurrentTab(%1)").arg(tab); }
    Q_INVOKABLE void loadScpInList(bool asset) { callLog() << QStringLiteral("loadScpInList(%1)").arg(asset); }
    // Tag templates per catalogue class, as the server gives them.
    QJsonObject classTagCategories;
    Q_INVOKABLE QJsonArray loadClassTagCategory(const QString &ccid)
    {
        callLog() << QStringLiteral("loadClassTagCategory(%1)").arg(ccid);
        // An id without an entry gives an undefined value, which toArray() turns into an empty
        // array.
        return classTagCategories.value(ccid).toArray();
    }
    Q_INVOKABLE QString getWidgetLogoUrl() { return QString(); }
    Q_INVOKABLE QVariantMap userCenterCredentials()
    {
        return {{QStringLiteral("signSecret"), QStringLiteral("sign-s3")}, {QStringLiteral("appKey"), QStringLiteral("key-k1")},
                {QStringLiteral("basicUser"), QStringLiteral("bu")}, {QStringLiteral("basicPassword"), QStringLiteral("bp")}};
    }
};

// Stand-in for a model object, named as its context property ("QresModel",
// "QTreeModel", "AssetTreeModel", "QUploadModel", "DownloadManager"); model()
// gives itself as the shell expects. As a tree model it holds no rows: the
// folder-tree views' calls are recorded, look-ups find nothing.
class ModelStandIn : public QObject
{
    Q_OBJECT
public:
    // The name serves twice, as prefix of the log entries and as context property, so it has to be
    // final before exposeShellStandIns runs.
    explicit ModelStandIn(const QString &n) : name(n) {}
    QString name;
    bool showProductLib = true;
    bool showAssertLib = true;
    int running = 0;
    bool uploadRunning = false;

    Q_INVOKABLE QObject *model() { return this; }
    Q_INVOKABLE QVariantMap getSystemTabShowInfo()
    {
        return {{QStringLiteral("showProductLib"), showProductLib}, {QStringLiteral("showAssertLib"), showAssertLib}};
    }
    Q_INVOKABLE int getRunningTaskCount() { return running; }
    Q_INVOKABLE void logout() { callLog() << name + QStringLiteral(".logout"); }
    Q_INVOKABLE void hasTabToTask() { callLog() << name + QStringLiteral(".hasTabToTask"); }
    Q_INVOKABLE void taskInUploadRunning(bool on)
    {
        // The log entry leaves the flag out; a test that cares about its value reads
        // uploadRunning, which holds the last one.
        uploadRunning = on;
        callLog() << name + QStringLiteral(".taskInUploadRunning");
    }
    // The upload lists: empty.
    Q_INVOKABLE QJsonObject loadUploadingList(const QString &)
    {
        // The counts are strings, not numbers, so a strict comparison with 0 in QML would be
        // false.
        return {{QStringLiteral("list"), QJsonArray()}, {QStringLiteral("runningCount"), QStringLiteral("0")},
                {QStringLiteral("finishedCount"), QStringLiteral("0")}};
    }
    Q_INVOKABLE QJsonArray loadUploadFinishedList(const QString &) { return {}; }
    Q_INVOKABLE void clearDownloadTask() { callLog() << name + QStringLiteral(".clearDownloadTask"); }
    Q_INVOKABLE void taskInDownloadRunning(bool) { callLog() << name + QStringLiteral(".taskInDownloadRunning"); }
    Q_INVOKABLE void tryToGetUserPrivilege(int domainType, const QString &groupId, bool refresh)
    {
        // On "QTreeModel" with 1, "g7" and true this logs
        // "QTreeModel.tryToGetUserPrivilege(1,g7,true)". The last two texts go in with one arg()
        // call, so a percent sign in groupId is not taken for a placeholder.
        callLog() << name
                         + QStringLiteral(".tryToGetUserPrivilege(%1,%2,%3)")
                               .arg(domainType)
                               .arg(groupId, refresh ? QStringLiteral("true") : QStringLiteral("false"));
    }
    Q_INVOKABLE void onTreeViewItemClick(const QString &folderId)
    {
        callLog() << name + QStringLiteral(".onTreeViewItemClick(%1)").arg(folderId);
    }
    Q_INVOKABLE QModelIndex folderIdToModelIndex(const QString &) { return QModelIndex(); }
    Q_INVOKABLE QJsonObject transeQModelIndexToJson(const QModelIndex &) { return QJsonObject(); }
    Q_INVOKABLE void setCurrentIndex(const QModelIndex &) { callLog() << name + QStringLiteral(".setCurrentIndex"); }
    Q_INVOKABLE void expandItem(const QModelIndex &) { callLog() << name + QStringLiteral(".expandItem"); }
    // The download lists of the transfer page, empty.
    Q_INVOKABLE QVariantMap getDownloadingList()
    {
        return {{QStringLiteral("list"), QVariantList()}, {QStringLiteral("runningCount"), QStringLiteral("0")},
                {QStringLiteral("finishedCount"), QStringLiteral("0")}};
    }
    Q_INVOKABLE QVariantList getDownloadedList() { return {}; }

    // --- the library model's members of an import ---------------------------------
    // Local files: a URL that is no local file or names a folder is passed
    // over, a name with "--" or an extension in refusedExtensions refused, as
    // the library model's filters do.
    QString userId = QStringLiteral("u1");
    // Entries must be lower case and without the dot, because the suffix is lowered before it is
    // looked up.
    QStringList refusedExtensions;
    QJsonObject folderTrees;        // parent id -> folder nodes
    QJsonObject groupDomainIds;     // project folder id -> domain id
    QString sameName;               // answer of addSameResourceToNewName
    double spaceUsed = 1024.0 * 1024 * 1024;
    // Kept as double because four GiB in bytes no longer fits a 32-bit int.
    double spaceTotal = 4.0 * 1024 * 1024 * 1024;
    bool canOperate = true;

    // Sorts each path into one outcome, the "--" test first. With "exe" refused, the paths a.png,
    // b.EXE and c--d.exe keep only a.png, list "exe" once because of b.EXE, and set the name flag
    // because of c--d.exe, whose extension is not looked at any more.
    QJsonObject filterResult(const QStringList &paths, bool skipFolders)
    {
        QJsonArray kept;
        QStringList refused;
        bool refusedForName = false;
        for (const QString &path : paths) {
            // isDir() asks the real file system, so a test needs an existing folder here; a path
            // that does not exist is treated as a file.
            if (skipFolders && QFileInfo(path).isDir())
                continue;
            const QString ext = QFileInfo(path).suffix().toLower();
            if (path.contains(QLatin1String("--")))
                refusedForName = true;
            else if (refusedExtensions.contains(ext))
                refused << ext;
            else
                kept.append(path);
        }
        // Several files with the same extension name it once in the message.
        refused.removeDuplicates();
        QJsonObject o{{"allSupport", refused.isEmpty()}, {"hasFilterSomeCharacter", refusedForName},
                      {"localFileJsonArray", kept}};
        // Both notice texts are present only when there is something to tell; otherwise QML reads
        // undefined for them.
        if (!refused.isEmpty())
            o.insert("noSupportMsg", QStringLiteral("不支持后缀为%1的文件上传").arg(refused.join(QLatin1Char(' '))));
        if (refusedForName)
            o.insert("hasFilterSomeNotice", QStringLiteral("带特殊字符--的文件无法导入"));
        return o;
    }
    Q_INVOKABLE QJsonObject urlListToLocalFileJsonListWithExtensionFilter(const QList<QUrl> &list)
    {
        QStringList paths;
        for (const QUrl &url : list) {
            if (url.isLocalFile())
                paths << url.toLocalFile();
        }
        // Counts the URLs as passed in, before the non-local ones drop out: two files and one web
        // address log 3.
        callLog() << name + QStringLiteral(".urlListToLocalFileJsonListWithExtensionFilter(%1)").arg(list.size());
        return filterResult(paths, true);
    }
    Q_INVOKABLE QJsonObject filesExtensionFilter(const QJsonArray &files)
    {
        QStringList paths;
        for (const QJsonValue &v : files)
            paths << v.toString();
        callLog() << name + QStringLiteral(".filesExtensionFilter(%1)").arg(paths.size());
        // Folders are not skipped on this way; they go through the same name and extension tests
        // as files.
        return filterResult(paths, false);
    }
    Q_INVOKABLE bool isSingleDir(const QList<QUrl> &list)
    {
        // The size test comes first because first() must not be called on an empty list.
        return list.size() == 1 && list.first().isLocalFile() && QFileInfo(list.first().toLocalFile()).isDir();
    }
    Q_INVOKABLE QJsonObject userCanOpearte(const QString &operation, const QString &id)
    {
        callLog() << name + QStringLiteral(".userCanOpearte(%1,%2)").arg(operation, id);
        return {{"id", id}, {"canOperate", canOperate}};
    }
    Q_INVOKABLE void showInformationNotice(const QString &text)
    {
        callLog() << name + QStringLiteral(".showInformationNotice(%1)").arg(text);
    }
    Q_INVOKABLE QString getUserId() { return userId; }
    Q_INVOKABLE void getFolderSpace(int domainType, const QString &folderId)
    {
        callLog() << name + QStringLiteral(".getFolderSpace(%1,%2)").arg(domainType).arg(folderId);
        // The signal goes out before this call returns, so a directly connected handler has
        // already run by then, and one connected afterwards misses it. Domain type 2 reports -1
        // for both numbers, whatever the fields hold.
        emit folderSpaceSig(domainType == 2 ? -1 : spaceUsed, domainType == 2 ? -1 : spaceTotal);
    }
    Q_INVOKABLE QJsonArray loadResTreeByParentId(int domainType, const QString &parentId)
    {
        callLog() << name + QStringLiteral(".loadResTreeByParentId(%1,%2)").arg(domainType).arg(parentId);
        return folderTrees.value(parentId).toArray();
    }
    Q_INVOKABLE QString addSameResourceToNewName(const QString &folder, const QString &targetFolderId)
    {
        callLog() << name + QStringLiteral(".addSameResourceToNewName(%1,%2)").arg(folder, targetFolderId);
        return sameName;
    }
    Q_INVOKABLE void onPlayRes(int type, const QString &path)
    {
        callLog() << name + QStringLiteral(".onPlayRes(%1,%2)").arg(type).arg(path);
    }
    Q_INVOKABLE QString getGroupDomainId(const QString &folderId)
    {
        callLog() << name + QStringLiteral(".getGroupDomainId(%1)").arg(folderId);
        return groupDomainIds.value(folderId).toString();
    }

signals:
    void folderSpaceSig(double used, double total);
    // No method of this class emits it; a test emits it on the object to play the answer to a
    // folder creation.
    void createFolderRetSig(QJsonObject jsonRet);
};

// Sets the stand-ins as the context properties main.qml reads, each model
// under its name. model() hands the objects to QML: they stay ours.
inline void exposeShellStandIns(QQmlContext *context, SessionStandIn *session,
                                std::initializer_list<ModelStandIn *> models)
{
    // A QObject without a parent that an invokable returns to QML would otherwise pass to the
    // JavaScript engine, whose garbage collector may delete it. The caller therefore keeps the
    // objects alive as long as the context uses them.
    QQmlEngine::setObjectOwnership(session, QQmlEngine::CppOwnership);
    context->setContextProperty(QStringLiteral("BaseSlotsClass"), session);
    for (ModelStandIn *model : models) {
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
        // Two models of the same name would share one property, and the later one in the list
        // would win.
        context->setContextProperty(model->name, model);
    }
}

// By objectName through object children and, for items that a Repeater or a
// Loader made, through visual children too.
inline QObject *findIn(QObject *from, const QString &name)
{
    if (!from)
        return nullptr;
    // The start object itself counts, and the search goes depth first: of several objects with the
    // same name the first one reached is returned.
    if (from->objectName() == name)
        return from;
    // The items of a window hang below its contentItem, so that tree is searched before the
    // window's object children.
    if (auto *window = qobject_cast<QQuickWindow *>(from)) {
        if (QObject *hit = findIn(window->contentItem(), name))
            return hit;
    }
    for (QObject *child : from->children()) {
        if (QObject *hit = findIn(child, name))
            return hit;
    }
    if (auto *item = qobject_cast<QQuickItem *>(from)) {
        for (QQuickItem *child : item->childItems()) {
            // Visual children that are also object children were searched in the loop above; only
            // those with another QObject parent are still to be visited.
            if (child->parent() != from) {
                if (QObject *hit = findIn(child, name))
                    return hit;
            }
        }
    }
    return nullptr;
}
