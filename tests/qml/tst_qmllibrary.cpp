// Qt Quick Test runner for the library pages: the real pages with the real
// library model, tree model, session object and download manager, talking
// to the fake server's libraries over HTTP, on a stand-in root
// (tests/librarypage/; built again as tst_qmllibrarylistings for the
// listings and selection, tests/librarylistings/) and, built as
// tst_qmllibraryshell, inside the real shell document (tests/libraryshell/).
// The session object drives the pages it is bound to, as it drives the shell's.
// The tests reach the server and the manager through the context object
// "Fixture". Any warning of a QML document while the tests run fails the run.
//
// Built once more with LIBRARY_WEB_VIEW for the search box's picture
// roads (tests/picturesearch/): the real cropper page in the real web view
// under Xvfb, and the camera popup with a stand-in camera.

#include "../libraryfixture.h"
#include "../sessionfixture.h"
#include "baseslotsclass.h"
#include "download/downloadmanager.h"
#include "qmltypes.h"
#include "fixturequicktest.h"
#include "platform/dragrunner.h"
#include "qresmodel.h"
#include "treeView/assettreemodel.h"
#include "treeView/qtreemodel.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJSValue>
#include <QJsonDocument>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <memory>
#ifdef LIBRARY_WEB_VIEW
#include <QtWebView>
#endif

// The session object with the pages of the test bound as the shell's.
class PageSession : public BaseSlotsClass
{
    Q_OBJECT
public:
    PageSession()
        : BaseSlotsClass(nullptr, nullptr)
    {
    }
    Q_INVOKABLE void bindPages(QObject *list, QObject *toolBar, QObject *nav, QObject *box, bool asset)
    {
        (asset ? assetFileList : resourceFileList) = list;
        (asset ? assetPanToolsBar : panToolsBar) = toolBar;
        (asset ? assetPathNav : pathNav) = nav;
        (asset ? assetSearchBox : searchBox) = box;
        currentTab = asset ? 1 : 0;
    }
    QString recordedNavPath() const { return navPath; }
};

// Records the drags the client runs instead of the desktop's: what each
// carries, and which rows the watched list shows ticked while it runs (the
// desktop's drag holds the page as it is until the drop).
class RecordingDrag : public DragRunner
{
public:
    Qt::DropAction run(QObject *, QMimeData *mime, const QPixmap &, const QPoint &, Qt::DropActions,
                       Qt::DropAction) override
    {
        QVariantMap drag{{"text", mime->text()}, {"urls", mime->urls().size()}};
        delete mime;
        QStringList ticked;
        QVariant rows;
        if (list && QMetaObject::invokeMethod(list, "getCheckedResObjList", Q_RETURN_ARG(QVariant, rows))) {
            if (rows.userType() == qMetaTypeId<QJSValue>())
                rows = rows.value<QJSValue>().toVariant();
            for (const QVariant &row : rows.toList())
                ticked << row.toMap().value(QStringLiteral("id")).toString();
            drag.insert(QStringLiteral("ticked"), ticked);
        } else {
            qWarning("RecordingDrag: the watched list did not give its ticked rows");
        }
        drags << drag;
        return Qt::CopyAction;
    }
    QPointer<QObject> list;
    QVariantList drags;
};

class Fixture : public QObject
{
    Q_OBJECT
public:
    Fixture()
        : server(FakeServerProcess::libraryFixturePath())
    {
    }

    bool start()
    {
        // temp: where the camera's snapshot is saved, as in an installation.
        if (!dir.isValid() || !QDir().mkpath(installRoot() + QStringLiteral("/temp")) || !QDir().mkpath(downloadRoot()))
            return false;
        if (!libraryfixture::startLibraryServer(server))
            return false;
        db = std::make_unique<SessionDb>();
        if (!db->isValid())
            return false;
        libraryfixture::resetClientState();
        session = std::make_unique<PageSession>();
        manager = std::make_unique<DownloadManager>(session.get());
        QJsonObject settings = QJsonDocument::fromJson(BaseSlotsClass::defaultSettingText().toUtf8()).object();
        settings.insert(QStringLiteral("downloadPath"), downloadRoot());
        if (!session->saveOrUpdateMySetting(QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact))))
            return false;
        manager->receiveUpdateMaxDownloadCountNotify();
        tree = std::make_unique<QTreeModel>(session.get(), nullptr);
        assetTree = std::make_unique<AssetTreeModel>(session.get(), nullptr);
        model = std::make_unique<QresModel>(session.get(), tree.get(), assetTree.get(), installRoot(), manager.get());
        return true;
    }
    void expose(QQmlContext *context)
    {
        for (QObject *o : {static_cast<QObject *>(session.get()), static_cast<QObject *>(model.get()),
                           static_cast<QObject *>(tree.get()), static_cast<QObject *>(assetTree.get()),
                           static_cast<QObject *>(manager.get()), static_cast<QObject *>(this)})
            QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);
        context->setContextProperty(QStringLiteral("BaseSlotsClass"), session.get());
        context->setContextProperty(QStringLiteral("QresModel"), model.get());
        context->setContextProperty(QStringLiteral("QTreeModel"), tree.get());
        context->setContextProperty(QStringLiteral("AssetTreeModel"), assetTree.get());
        context->setContextProperty(QStringLiteral("DownloadManager"), manager.get());
        context->setContextProperty(QStringLiteral("Fixture"), this);
    }
    void stop()
    {
        stopRecordingDrags();
        model.reset();
        assetTree.reset();
        tree.reset();
        manager.reset();
        session.reset();
        db.reset();
    }

    QString installRoot() const { return dir.path() + QStringLiteral("/root"); }
    QString downloadRoot() const { return dir.path() + QStringLiteral("/downloads"); }

    // A fresh server: fixture state, no fault, no record. A request that
    // the previous case sent last (a search on leaving a type filter) may
    // not have reached the server yet; it is let through first, so that
    // it is not counted in the next case's record.
    Q_INVOKABLE bool reset()
    {
        if (!QTest::qWaitFor([] { return NetworkHelper::pendingCount() == 0; }, 15000)) {
            qWarning("Fixture.reset: %d requests of the previous case still in flight", NetworkHelper::pendingCount());
            return false;
        }
        stopRecordingDrags();
        libraryfixture::resetClientState();
        // The user's domains are not known until the model asks for them.
        launcher::domainIds.clear();
        // The server's reset drops the faults with the record.
        return server.reset();
    }
    Q_INVOKABLE QJsonArray requests(const QString &path) { return server.requests(path); }
    // From now until the next reset the client's drags are recorded, not
    // run: drags() lists them, each {text, urls (a count), ticked (ids of
    // the rows list showed ticked while it ran)}.
    Q_INVOKABLE void recordDrags(QObject *list)
    {
        recorder.list = list;
        recorder.drags.clear();
        DragRunner::setForTests(&recorder);
    }
    Q_INVOKABLE QVariantList drags() const { return recorder.drags; }
    void stopRecordingDrags()
    {
        DragRunner::setForTests(nullptr);
        recorder.list = nullptr;
        recorder.drags.clear();
    }
    Q_INVOKABLE QJsonObject body(const QJsonObject &request) { return libraryfixture::bodyObject(request); }
    Q_INVOKABLE bool addFault(const QJsonObject &fault) { return server.addFault(fault); }
    Q_INVOKABLE QString navPath() const { return session->recordedNavPath(); }
    // The download targets of the two libraries, as the login loads them.
    Q_INVOKABLE void setDownloadTargets(const QString &production, const QString &asset)
    {
        launcher::downloadTargetId = production;
        launcher::downloadAssetLibTargetId = asset;
    }
    Q_INVOKABLE QString downloadPath() const { return downloadRoot(); }
    // A folder made under the test's directory, its name as given.
    Q_INVOKABLE QString makeFolder(const QString &name)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        return QDir().mkpath(path) ? path : QString();
    }
    Q_INVOKABLE QUrl fileUrl(const QString &path) const { return QUrl::fromLocalFile(path); }
    Q_INVOKABLE QJsonObject serverState() { return server.state(); }
    Q_INVOKABLE bool setServerState(const QJsonObject &parts) { return server.setState(parts); }
    Q_INVOKABLE bool fileExists(const QString &path) const { return QFileInfo::exists(path); }
    // The key under which the fake server files a picture's search answer.
    Q_INVOKABLE QString pictureKey(const QString &base64) const
    {
        return QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::fromBase64(base64.toLatin1()), QCryptographicHash::Sha256).toHex());
    }
    // A picture of width x height: a red frame around a green middle square
    // (height x height, centred), so a crop of the middle is all green.
    Q_INVOKABLE bool writePicture(const QString &path, int width, int height) const
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::red);
        QPainter p(&image);
        p.fillRect((width - height) / 2, 0, height, height, Qt::green);
        p.end();
        return image.save(path);
    }
    Q_INVOKABLE bool writeText(const QString &path, const QString &text) const
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
    }
    // What a data URL or plain Base64 text holds: its declared type, the
    // decoded format ("png", "jpeg"), the size, and the colours ("#aarrggbb")
    // at the given points, each [x, y] as fractions of the size.
    Q_INVOKABLE QVariantMap pictureInfo(const QString &text, const QVariantList &points) const
    {
        QString mime;
        QString base64 = text;
        if (text.startsWith(QLatin1String("data:"))) {
            const int comma = text.indexOf(QLatin1Char(','));
            mime = text.mid(5, text.indexOf(QLatin1Char(';')) - 5);
            base64 = text.mid(comma + 1);
        }
        QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        const QByteArray format = reader.format();
        const QImage image = reader.read();
        QVariantList colours;
        for (const QVariant &v : points) {
            const QVariantList xy = v.toList();
            if (image.isNull() || xy.size() != 2) {
                colours << QString();
                continue;
            }
            const int x = qBound(0, int(xy.at(0).toDouble() * image.width()), image.width() - 1);
            const int y = qBound(0, int(xy.at(1).toDouble() * image.height()), image.height() - 1);
            colours << image.pixelColor(x, y).name(QColor::HexArgb);
        }
        return {{"mime", mime}, {"format", QString::fromLatin1(format)}, {"width", image.width()},
                {"height", image.height()}, {"colours", colours}};
    }
    // The download manager's reports, as a worker's would raise them.
    Q_INVOKABLE void emitDownloadStarted(const QString &resId, const QString &favId)
    {
        emit manager->startDownDragResSign(resId, favId, QStringLiteral("name"), false);
    }
    Q_INVOKABLE void emitDownloadFinished(const QString &resId, const QString &favId, bool success)
    {
        emit manager->downloadFinished(QStringLiteral("task"), resId, favId, QStringLiteral("name"), success);
    }

private:
    QTemporaryDir dir;
    RecordingDrag recorder;
    FakeServerProcess server;
    std::unique_ptr<SessionDb> db;
    std::unique_ptr<PageSession> session;
    std::unique_ptr<DownloadManager> manager;
    std::unique_ptr<QTreeModel> tree;
    std::unique_ptr<AssetTreeModel> assetTree;
    std::unique_ptr<QresModel> model;
};

// The fixture's thumbnails point at a host that does not resolve here: the
// rows fall back to their type icons, and the image loader says so.
int main(int argc, char **argv)
{
#ifdef LIBRARY_WEB_VIEW
    // Before the application object exists, as the client's main does.
    QtWebView::initialize();
#endif
    return runFixtureQuickTest<Fixture>(
        argc, argv, QUICK_TEST_NAME, QUICK_TEST_SOURCE_DIR, "the library pages' fixture (fake server, database or models)",
        [](QQmlContext *context, Fixture &fixture) {
            fixture.expose(context);
        },
        {QStringLiteral("Host stream.media.local not found")});
}

#include "tst_qmllibrary.moc"
