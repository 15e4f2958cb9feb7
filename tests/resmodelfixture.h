#pragma once

// Shared by the library model's suites: the fake server over the libraries
// fixture, a task database from the shipped schema, the fixture's user logged
// in with a temporary download root, stand-ins for the shell objects the
// model drives (main window, file lists, tool bars, search boxes) that record
// every call, a download manager, and the model itself over a temporary
// installation root.

#include "baseslotsclass.h"
#include "download/downloadmanager.h"
#include "libraryfixture.h"
#include "localprobes.h"
#include "qresmodel.h"
#include "sessionfixture.h"
#include "webNet/networkhelper.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>

namespace resmodel {

// Every call into the shell, as "function:argument" lines.
class ShellRecord
{
public:
    QStringList calls;
    QStringList named(const QString &function) const
    {
        QStringList out;
        const QString prefix = function + QLatin1Char(':');
        for (const QString &c : calls) {
            if (c.startsWith(prefix))
                out << c.mid(prefix.size());
        }
        return out;
    }
};

// Objects, arrays and maps need their own branches because QVariant::toString() has no text for
// them.
inline QString variantText(const QVariant &v)
{
    if (v.canConvert<QJsonObject>() && v.userType() == qMetaTypeId<QJsonObject>())
        return libraryfixture::compactJson(v.toJsonObject());
    if (v.userType() == qMetaTypeId<QJsonArray>())
        return libraryfixture::compactJson(v.toJsonArray());
    if (v.userType() == QMetaType::QVariantMap)
        return libraryfixture::compactJson(QJsonObject::fromVariantMap(v.toMap()));
    return v.toString();
}

// The methods take QVariant because that is how QML functions are called by name.
class RootStandIn : public QWindow
{
    Q_OBJECT
public:
    explicit RootStandIn(ShellRecord *r)
        : record(r)
    {
    }
    // A call by name that asks for a QVariant result needs this return type; the value itself is
    // invalid.
    Q_INVOKABLE QVariant showToast(const QVariant &text)
    {
        record->calls << QStringLiteral("showToast:") + text.toString();
        return QVariant();
    }
    Q_INVOKABLE void setUserPrivilegeList(const QVariant &o) { add("setUserPrivilegeList", o); }
    Q_INVOKABLE void updateEnv(const QVariant &o) { add("updateEnv", o); }
    Q_INVOKABLE void loadOperationGroup(const QVariant &o) { add("loadOperationGroup", o); }
    Q_INVOKABLE void loadResourceClassify(const QVariant &o) { add("loadResourceClassify", o); }
    Q_INVOKABLE void setOrganizationTree(const QVariant &o) { add("setOrganizationTree", o); }

private:
    void add(const char *f, const QVariant &v) { record->calls << QLatin1String(f) + QLatin1Char(':') + variantText(v); }
    // Not owned; the record must outlive the window.
    ShellRecord *record;
};

// A file list, tool bar or search box of one library.
class PageStandIn : public QObject
{
    Q_OBJECT
public:
    PageStandIn(ShellRecord *r, const QString &n)
        : record(r)
        , name(n)
    {
    }
    Q_INVOKABLE void refreshResourceFileList(const QVariant &isPic, const QVariant &json)
    {
        // The two arguments are split by a bar, since JSON text may itself hold commas: true and
        // {} on fileList give "fileList.refreshResourceFileList:true|{}".
        record->calls << name + QStringLiteral(".refreshResourceFileList:") + isPic.toString() + QLatin1Char('|')
                             + json.toString();
    }
    // The colon stays although there is no argument, so named() finds the call and returns one
    // empty string for it.
    Q_INVOKABLE void resourceFileListFailed() { record->calls << name + QStringLiteral(".resourceFileListFailed:"); }
    Q_INVOKABLE void refresh(const QVariant &a, const QVariant &showLoading)
    {
        record->calls << name + QStringLiteral(".refresh:") + a.toString() + QLatin1Char(',') + showLoading.toString();
    }
    Q_INVOKABLE void imageResourceSearchResult(const QVariant &ids)
    {
        record->calls << name + QStringLiteral(".imageResourceSearchResult:") + ids.toString();
    }

private:
    ShellRecord *record;
    QString name;
};

class Session : public BaseSlotsClass
{
public:
    explicit Session(ShellRecord *r)
        : BaseSlotsClass(nullptr, nullptr)
        , root(r)
        , fileList(r, QStringLiteral("fileList"))
        , assetFileList_(r, QStringLiteral("assetFileList"))
        , toolBar(r, QStringLiteral("toolBar"))
        , assetToolBar(r, QStringLiteral("assetToolBar"))
        , box(r, QStringLiteral("searchBox"))
        , assetBox(r, QStringLiteral("assetSearchBox"))
    {
        mainWindow = &root;
        resourceFileList = &fileList;
        assetFileList = &assetFileList_;
        panToolsBar = &toolBar;
        assetPanToolsBar = &assetToolBar;
        searchBox = &box;
        assetSearchBox = &assetBox;
        currentTab = 0;
    }
    void showTab(int tab) { currentTab = tab; }

private:
    RootStandIn root;
    PageStandIn fileList, assetFileList_, toolBar, assetToolBar, box, assetBox;
};

// The whole client side of one test.
struct Client
{
    ShellRecord record;
    QTemporaryDir dir;
    std::unique_ptr<SessionDb> db;
    std::unique_ptr<Session> session;
    std::unique_ptr<DownloadManager> manager;
    std::unique_ptr<QresModel> model;

    QString installRoot() const { return dir.path() + QStringLiteral("/root"); }
    QString downloadRoot() const { return dir.path() + QStringLiteral("/downloads"); }
    // start() itself creates only the other two directories.
    QString tempDir() const { return installRoot() + QStringLiteral("/temp"); }

    // user: the logged-in user (empty: nobody).
    bool start(const QString &user = QString::fromLatin1(libraryfixture::kUser))
    {
        if (!dir.isValid() || !QDir().mkpath(installRoot()) || !QDir().mkpath(downloadRoot()))
            return false;
        db = std::make_unique<SessionDb>();
        if (!db->isValid())
            return false;
        // Runs before login(), so the reset cannot touch the user written next.
        libraryfixture::resetClientState();
        login(user);
        session = std::make_unique<Session>(&record);
        manager = std::make_unique<DownloadManager>(session.get());
        if (!user.isEmpty()) {
            // Starts from the default settings and replaces the download path alone. Without a
            // user nothing is saved and the manager is not notified.
            QJsonObject settings = QJsonDocument::fromJson(BaseSlotsClass::defaultSettingText().toUtf8()).object();
            settings.insert(QStringLiteral("downloadPath"), downloadRoot());
            if (!session->saveOrUpdateMySetting(
                    QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact))))
                return false;
            // The manager was built before the settings were saved, so it has to be told about
            // them.
            manager->receiveUpdateMaxDownloadCountNotify();
        }
        model = std::make_unique<QresModel>(session.get(), nullptr, nullptr, installRoot(), manager.get());
        return true;
    }

    // Writes the login record under its write lock and nothing else: a test that switches users
    // here does not inform the session or the manager. An empty user still sets the tenant.
    static void login(const QString &user)
    {
        launcher::LoginWriteLocker lock;
        launcher::sLoginInfo->userId = user;
        launcher::sLoginInfo->tenantId = QString::fromLatin1(libraryfixture::kTenant);
    }

    // Users go before what they use: the model was given the manager and the session, and the
    // manager the session. The database closes last.
    ~Client()
    {
        model.reset();
        manager.reset();
        session.reset();
        db.reset();
    }
};

} // namespace resmodel
