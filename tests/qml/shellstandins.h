#pragma once

// Stand-ins for the session object and the four model objects that the shell
// document main.qml talks to, for the shell's tests and the screenshot tool.
// They answer from public fields and record each call in callLog().
//
// The classes carry Q_OBJECT: every source that includes this header ends
// with #include "moc_shellstandins.cpp".

#include <QJsonArray>
#include <QJsonObject>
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
    QString settings = QStringLiteral("{}");
    bool startOnPower = false;
    bool canMount = false;
    bool mounted = false;
    bool mountSucceeds = true;
    bool writable = true;
    QString downloadPath = QStringLiteral("/home/u/Desktop/DownloadPath");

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
        callLog() << QStringLiteral("enableStartOnPower(%1)").arg(on);
    }
    Q_INVOKABLE bool canMountRclone() { return canMount; }
    Q_INVOKABLE bool rcloneMounted() { return mounted; }
    Q_INVOKABLE bool mountRclone()
    {
        callLog() << QStringLiteral("mountRclone");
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
        uploadRunning = on;
        callLog() << name + QStringLiteral(".taskInUploadRunning");
    }
    // The upload lists: empty.
    Q_INVOKABLE QJsonObject loadUploadingList(const QString &)
    {
        return {{QStringLiteral("list"), QJsonArray()}, {QStringLiteral("runningCount"), QStringLiteral("0")},
                {QStringLiteral("finishedCount"), QStringLiteral("0")}};
    }
    Q_INVOKABLE QJsonArray loadUploadFinishedList(const QString &) { return {}; }
    Q_INVOKABLE void clearDownloadTask() { callLog() << name + QStringLiteral(".clearDownloadTask"); }
    Q_INVOKABLE void taskInDownloadRunning(bool) { callLog() << name + QStringLiteral(".taskInDownloadRunning"); }
    Q_INVOKABLE void tryToGetUserPrivilege(int domainType, const QString &groupId, bool refresh)
    {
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
};

// Sets the stand-ins as the context properties main.qml reads, each model
// under its name. model() hands the objects to QML: they stay ours.
inline void exposeShellStandIns(QQmlContext *context, SessionStandIn *session,
                                std::initializer_list<ModelStandIn *> models)
{
    QQmlEngine::setObjectOwnership(session, QQmlEngine::CppOwnership);
    context->setContextProperty(QStringLiteral("BaseSlotsClass"), session);
    for (ModelStandIn *model : models) {
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
        context->setContextProperty(model->name, model);
    }
}

// By objectName through object children and, for items that a Repeater or a
// Loader made, through visual children too.
inline QObject *findIn(QObject *from, const QString &name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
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
            if (child->parent() != from) {
                if (QObject *hit = findIn(child, name))
                    return hit;
            }
        }
    }
    return nullptr;
}
