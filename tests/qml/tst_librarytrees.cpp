// The two library trees on screen: MyTreeView and AssetTreeView over the real
// tree models, which load their folders from the fake server, driven by mouse
// and key events at the rows' computed positions. The library model is a
// recording stand-in (its privileges call), and so are the library pages'
// tool bars (their filter reset).

#include "qmltypes.h"
#include "imageprobe.h"
#include "qmlwarnings.h"
#include "shellstandins.h"
#include "treeharness.h"
#include "treeView/assettreemodel.h"
#include "treefixture.h"

#include <functional>
#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopedPointer>
#include <QSignalSpy>

using namespace libraryfixture;
using namespace treefixture;

namespace {

using namespace treeharness;

// The models with the row the view last made current readable.
class ViewedTreeModel : public QTreeModel
{
public:
    using QTreeModel::QTreeModel;
    QModelIndex current() const { return currentIndex; }
};

class ViewedAssetModel : public AssetTreeModel
{
public:
    using AssetTreeModel::AssetTreeModel;
    QModelIndex current() const { return currentIndex; }
};

const char *kPublicFolder = "新闻素材"; // f-news, with two subfolders

} // namespace

class TstLibraryTrees : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void modelBoundAtInitAndSpacesOpen();
    void specialRowsSelectNothing_data();
    void specialRowsSelectNothing();
    void folderClick_data();
    void folderClick();
    void indicatorLoadsThenCollapses_data();
    void indicatorLoadsThenCollapses();
    void keysExpandThroughModel();
    void doubleClickOpensOrCollapses();
    void indicatorHitTest_data();
    void indicatorHitTest();
    void libraryTabShown_data();
    void libraryTabShown();
    void spaceLine();
    void icons();
    void rowColours_data();
    void rowColours();
    void markupInNamesIsText();
    void deepLabelsEndInTheRow();
    void hoverAndCursor();

private:
    // The view of a library: "production" or "asset".
    QQuickItem *view(const QString &library) const;
    QQuickItem *control(QQuickItem *view) const { return view->property("control").value<QQuickItem *>(); }
    QQuickItem *listView(QQuickItem *view) const
    {
        return control(view)->property("__listView").value<QQuickItem *>();
    }
    // The title of the visible row showing name; null when there is none.
    QQuickItem *rowTitle(QQuickItem *view, const QString &name) const;
    // A point of the row showing name: x in the rows' coordinates, y its middle.
    QPointF rowPoint(QQuickItem *view, const QString &name, qreal x) const;
    QPoint scenePoint(QQuickItem *view, const QPointF &rowsPoint) const;
    void click(QQuickItem *view, const QString &name, qreal x);
    bool login();
    int requestCount() { return server.requests().size(); }
    QStringList loadsSince(int since) { return recorded(server, QStringLiteral("/resourcemanagerservice/api/resource/container"), since); }
    QVariant callView(QQuickItem *view, const char *name, const QVariant &a, const QVariant &b = QVariant());

    FakeServerProcess server{FakeServerProcess::libraryFixturePath()};
    TreeSession session;
    RecordingWindow shellWindow;
    RecordingPage pathBar, assetPathBar, fileList;
    ModelStandIn resModel{QStringLiteral("QresModel")};
    ToolBarRecorder toolBar{QStringLiteral("panToolsBarCombId")};
    ToolBarRecorder assetToolBar{QStringLiteral("panToolsBarCombIdForAssetLib")};
    ViewedTreeModel *model = nullptr;
    ViewedAssetModel *assetModel = nullptr;
    QQmlEngine *engine = nullptr;
    QQuickWindow *window = nullptr;
};

void TstLibraryTrees::initTestCase()
{
    QmlWarnings::install();
    QVERIFY2(startTreeSuite(server), qPrintable(server.errorString()));
    session.attach(&shellWindow, &pathBar, &assetPathBar, &fileList);
}

void TstLibraryTrees::init()
{
    QVERIFY(server.reset());
    resetClientState();
    callLog().clear();
    model = new ViewedTreeModel(&session, nullptr);
    assetModel = new ViewedAssetModel(&session, nullptr);
    engine = new QQmlEngine;
    QQmlContext *context = engine->rootContext();
    // The models keep to their creator by themselves (the views read them
    // through model()); they are deleted after the engine.
    for (QObject *o : std::initializer_list<QObject *>{&resModel, &toolBar, &assetToolBar})
        QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);
    context->setContextProperty(QStringLiteral("QTreeModel"), model);
    context->setContextProperty(QStringLiteral("AssetTreeModel"), assetModel);
    context->setContextProperty(QStringLiteral("QresModel"), &resModel);
    QQmlComponent component(engine);
    component.setData(harnessSource, QUrl(QStringLiteral("qrc:/qml/tst_librarytrees_harness.qml")));
    window = qobject_cast<QQuickWindow *>(component.create());
    QVERIFY2(window, qPrintable(component.errorString()));
    QMetaObject::invokeMethod(harnessOf(window), "setShared", Q_ARG(QVariant, QStringLiteral("panToolsBarCombId")),
                              Q_ARG(QVariant, QVariant::fromValue<QObject *>(&toolBar)));
    QMetaObject::invokeMethod(harnessOf(window), "setShared", Q_ARG(QVariant, QStringLiteral("panToolsBarCombIdForAssetLib")),
                              Q_ARG(QVariant, QVariant::fromValue<QObject *>(&assetToolBar)));
    QMetaObject::invokeMethod(harnessOf(window), "setShared", Q_ARG(QVariant, QStringLiteral("userId")),
                              Q_ARG(QVariant, QString::fromLatin1(kUser)));
    window->show();
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

void TstLibraryTrees::cleanup()
{
    delete window;
    window = nullptr;
    delete engine;
    engine = nullptr;
    QVERIFY(finishTreeTest());
    delete model;
    model = nullptr;
    delete assetModel;
    assetModel = nullptr;
    const QStringList warnings = QmlWarnings::take();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QQuickItem *TstLibraryTrees::view(const QString &library) const
{
    return harnessOf(window)->property(library.toLatin1().constData()).value<QQuickItem *>();
}

QQuickItem *TstLibraryTrees::rowTitle(QQuickItem *view, const QString &name) const
{
    return findText(listView(view), name);
}

QPointF TstLibraryTrees::rowPoint(QQuickItem *view, const QString &name, qreal x) const
{
    QQuickItem *title = rowTitle(view, name);
    if (!title)
        return QPointF(-1, -1);
    return QPointF(x, title->mapToItem(listView(view), QPointF(0, title->height() / 2)).y());
}

QPoint TstLibraryTrees::scenePoint(QQuickItem *view, const QPointF &rowsPoint) const
{
    return listView(view)->mapToScene(rowsPoint).toPoint();
}

void TstLibraryTrees::click(QQuickItem *view, const QString &name, qreal x)
{
    QTRY_VERIFY_WITH_TIMEOUT(rowTitle(view, name), 10000);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, scenePoint(view, rowPoint(view, name, x)));
}

bool TstLibraryTrees::login()
{
    emit session.loginFinish();
    return waitIdle();
}

QVariant TstLibraryTrees::callView(QQuickItem *view, const char *name, const QVariant &a, const QVariant &b)
{
    QVariant ret;
    const bool ok = b.isValid()
        ? QMetaObject::invokeMethod(view, name, Q_RETURN_ARG(QVariant, ret), Q_ARG(QVariant, a), Q_ARG(QVariant, b))
        : QMetaObject::invokeMethod(view, name, Q_RETURN_ARG(QVariant, ret), Q_ARG(QVariant, a));
    if (!ok)
        qWarning("cannot call %s", name);
    return ret;
}

// Nothing before the login; the login binds the models and the folder
// answers open the spaces.
void TstLibraryTrees::modelBoundAtInitAndSpacesOpen()
{
    QQuickItem *production = view("production");
    QQuickItem *asset = view("asset");
    QVERIFY(control(production)->property("model").value<QObject *>() == nullptr);
    QVERIFY(control(asset)->property("model").value<QObject *>() == nullptr);
    QCOMPARE(control(production)->property("__currentRow").toInt(), 0);

    QVERIFY(login());
    QCOMPARE(control(production)->property("model").value<QObject *>(), static_cast<QObject *>(model));
    QCOMPARE(control(asset)->property("model").value<QObject *>(), static_cast<QObject *>(assetModel));
    for (const char *name : {"全部空间", "个人空间", "公共空间", "项目空间", kPublicFolder, "体育素材", "选举报道"})
        QTRY_VERIFY2_WITH_TIMEOUT(rowTitle(production, QString::fromUtf8(name)), name, 10000);
    for (const char *name : {"公共空间", "历史资料", "图片库"})
        QTRY_VERIFY2_WITH_TIMEOUT(rowTitle(asset, QString::fromUtf8(name)), name, 10000);
    // The personal space is still closed; the folders under the spaces are too.
    QVERIFY(!rowTitle(production, QStringLiteral("目录树")));
    QVERIFY(!rowTitle(production, QStringLiteral("城市新闻")));
    QVERIFY(control(production)->property("model").value<QObject *>() == model);
}

void TstLibraryTrees::specialRowsSelectNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("opened"); // rows to open first, by their indicators
    QTest::addColumn<qreal>("indicatorX");
    QTest::addColumn<QString>("child");      // a row that shows once it is open
    QTest::newRow("personal space") << "个人空间" << QStringList() << qreal(150) << "目录树";
    QTest::newRow("shares") << "共享" << QStringList{"个人空间"} << qreal(30) << "共享给我";
}

// A press or a click on the personal space or the shares node selects
// nothing and lists nothing; its indicator still opens it.
void TstLibraryTrees::specialRowsSelectNothing()
{
    QFETCH(QString, name);
    QFETCH(QStringList, opened);
    QFETCH(qreal, indicatorX);
    QFETCH(QString, child);
    QQuickItem *production = view("production");
    QVERIFY(login());
    for (const QString &row : opened)
        click(production, row, 150);
    QTRY_VERIFY_WITH_TIMEOUT(rowTitle(production, name), 10000);

    QSignalSpy itemClick(production, SIGNAL(itemClick()));
    QSignalSpy clicked(control(production), SIGNAL(clicked(QVariant)));
    QSignalSpy domain(model, &QTreeModel::clickTreeDomainTypeSig);
    const int row = control(production)->property("__currentRow").toInt();
    const int requests = requestCount();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, scenePoint(production, rowPoint(production, name, 80)));
    QCOMPARE(control(production)->property("__currentRow").toInt(), row);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, scenePoint(production, rowPoint(production, name, 80)));
    QVERIFY(waitIdle());
    QCOMPARE(control(production)->property("__currentRow").toInt(), row);
    QCOMPARE(itemClick.count(), 0);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(domain.count(), 0);
    QCOMPARE(requestCount(), requests);
    QVERIFY(!model->current().isValid());
    QCOMPARE(callLog(), QStringList());

    QVERIFY(!rowTitle(production, child));
    click(production, name, indicatorX);
    QTRY_VERIFY_WITH_TIMEOUT(rowTitle(production, child), 10000);
    QCOMPARE(itemClick.count(), 0);
    QCOMPARE(control(production)->property("__currentRow").toInt(), row);
}

void TstLibraryTrees::folderClick_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folderId");
    QTest::addColumn<QString>("toolBar");
    QTest::newRow("production folder") << "production" << kPublicFolder << "f-news" << "panToolsBarCombId";
    QTest::newRow("production project") << "production" << "选举报道" << "p-election" << "panToolsBarCombId";
    QTest::newRow("asset folder") << "asset" << "历史资料" << "a-archive" << "panToolsBarCombIdForAssetLib";
}

// A click on a folder row: itemClick, the row becomes the model's current
// index, the library's tool bar resets its filters and the model lists the
// folder.
void TstLibraryTrees::folderClick()
{
    QFETCH(QString, library);
    QFETCH(QString, name);
    QFETCH(QString, folderId);
    QFETCH(QString, toolBar);
    QQuickItem *v = view(library);
    const bool production = library == QLatin1String("production");
    QAbstractItemModel *m = production ? static_cast<QAbstractItemModel *>(model) : assetModel;
    QVERIFY(login());
    QSignalSpy itemClick(v, SIGNAL(itemClick()));
    QSignalSpy domain(m, SIGNAL(clickTreeDomainTypeSig(int, QString, QString)));
    const int since = requestCount();

    click(v, name, 120);
    QCOMPARE(itemClick.count(), 1);
    QCOMPARE(callLog(), QStringList{toolBar + QStringLiteral(".resetSearchFilterStatus")});
    QCOMPARE(domain.count(), 1);
    QCOMPARE(domain.at(0).at(1).toString(), folderId);
    const QModelIndex current = production ? model->current() : assetModel->current();
    QCOMPARE(idOf(current), folderId);
    QCOMPARE(v->property("currentIndexFolderId").toString(), folderId);
    if (production)
        QCOMPARE(v->property("isRootDomain").toBool(), folderId == QLatin1String("p-election"));
    // The row is the control's current row.
    QCOMPARE(control(v)->property("currentIndex").value<QModelIndex>(), current);
    QVERIFY(waitIdle());
    bool listed = false;
    const QJsonArray all = server.requests();
    for (int i = since; i < all.size(); ++i) {
        const QJsonObject r = all.at(i).toObject();
        if (r.value("path").toString() == QLatin1String("/resourcemanagerservice/api/search")
            && r.value("body").toString().contains(QLatin1Char('"') + folderId + QLatin1Char('"')))
            listed = true;
    }
    QVERIFY2(listed, "no listing of the clicked folder");
}

void TstLibraryTrees::indicatorLoadsThenCollapses_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folderId");
    QTest::addColumn<qreal>("indicatorX");
    QTest::addColumn<bool>("emptiedOnServer"); // its subfolders gone before the click
    QTest::addColumn<QString>("child");
    QTest::newRow("production folder") << "production" << kPublicFolder << "f-news" << qreal(38) << false << "城市新闻";
    QTest::newRow("project") << "production" << "选举报道" << "p-election" << qreal(38) << false << "原始素材";
    QTest::newRow("asset folder") << "asset" << "历史资料" << "a-archive" << qreal(38) << false << "九十年代";
    QTest::newRow("subfolders gone") << "production" << kPublicFolder << "f-news" << qreal(38) << true << "城市新闻";
}

// A click on the indicator of a collapsed folder asks the model, which loads
// the folder and opens the row when the answer has subfolders; a second
// click collapses it. No click on the row is made of either.
void TstLibraryTrees::indicatorLoadsThenCollapses()
{
    QFETCH(QString, library);
    QFETCH(QString, name);
    QFETCH(QString, folderId);
    QFETCH(qreal, indicatorX);
    QFETCH(bool, emptiedOnServer);
    QFETCH(QString, child);
    QQuickItem *v = view(library);
    QVERIFY(login());
    if (emptiedOnServer) {
        ServerFolders folders(server);
        folders.remove(QStringLiteral("f-news-city"));
        folders.remove(QStringLiteral("f-news-intl"));
        QVERIFY(folders.push());
    }
    QSignalSpy itemClick(v, SIGNAL(itemClick()));
    QTRY_VERIFY_WITH_TIMEOUT(rowTitle(v, name), 10000);
    const int since = requestCount();
    click(v, name, indicatorX);
    QVERIFY(waitIdle());
    QCOMPARE(loadsSince(since), QStringList{QStringLiteral("load:") + folderId});
    QCOMPARE(itemClick.count(), 0);
    if (emptiedOnServer) {
        // Nothing to open: the row stays closed and loses its indicator.
        QVERIFY(!rowTitle(v, child));
        const int after = requestCount();
        click(v, name, indicatorX);
        QVERIFY(waitIdle());
        QCOMPARE(itemClick.count(), 1);
        QVERIFY(loadsSince(after).isEmpty());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(rowTitle(v, child), 10000);
    const int opened = requestCount();
    click(v, name, indicatorX);
    QTRY_VERIFY_WITH_TIMEOUT(!rowTitle(v, child), 10000);
    QVERIFY(waitIdle());
    QCOMPARE(requestCount(), opened);
    QCOMPARE(itemClick.count(), 0);
}

// Right on a collapsed folder whose subfolders are not loaded goes through
// the model, as the indicator does; Left collapses; Right on a row without
// subfolders asks for nothing.
void TstLibraryTrees::keysExpandThroughModel()
{
    QQuickItem *production = view("production");
    QVERIFY(login());
    click(production, QString::fromUtf8(kPublicFolder), 120);
    QVERIFY(waitIdle());
    int since = requestCount();
    QTest::keyClick(window, Qt::Key_Right);
    QVERIFY(waitIdle());
    QCOMPARE(loadsSince(since), QStringList{"load:f-news"});
    QTRY_VERIFY_WITH_TIMEOUT(rowTitle(production, QStringLiteral("城市新闻")), 10000);
    QTest::keyClick(window, Qt::Key_Left);
    QTRY_VERIFY_WITH_TIMEOUT(!rowTitle(production, QStringLiteral("城市新闻")), 10000);

    click(production, QStringLiteral("空文件夹"), 120);
    QVERIFY(waitIdle());
    since = requestCount();
    QTest::keyClick(window, Qt::Key_Right);
    QVERIFY(waitIdle());
    QCOMPARE(loadsSince(since), QStringList());
    // Down moves the current row, as the framework's view does.
    const int row = control(production)->property("__currentRow").toInt();
    QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE(control(production)->property("__currentRow").toInt(), row + 1);
}

// A double-click on a collapsed row opens it through the model; on an open
// row it collapses it.
void TstLibraryTrees::doubleClickOpensOrCollapses()
{
    QQuickItem *production = view("production");
    QVERIFY(login());
    QTRY_VERIFY_WITH_TIMEOUT(rowTitle(production, QString::fromUtf8(kPublicFolder)), 10000);
    const QPoint at = scenePoint(production, rowPoint(production, QString::fromUtf8(kPublicFolder), 120));
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(waitIdle());
    QTRY_VERIFY_WITH_TIMEOUT(rowTitle(production, QStringLiteral("城市新闻")), 10000);
    const int opened = requestCount();
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
    QTRY_VERIFY_WITH_TIMEOUT(!rowTitle(production, QStringLiteral("城市新闻")), 10000);
    QVERIFY(waitIdle());
    QCOMPARE(loadsSince(opened), QStringList());
}

void TstLibraryTrees::indicatorHitTest_data()
{
    QTest::addColumn<bool>("scrolled"); // the window made short and each row brought to the middle
    QTest::newRow("in place") << false;
    QTest::newRow("scrolled") << true;
}

// The control's branch-indicator test at points of the rows, on both sides
// of each bound. One tree serves all points: setting it up is the slow part.
void TstLibraryTrees::indicatorHitTest()
{
    QFETCH(bool, scrolled);
    struct Point
    {
        const char *name;
        qreal x;
        bool hit;
    };
    const Point points[] = {
        // Space rows: 139 < x < 174; never on the whole space.
        {"全部空间", 150, false},
        {"公共空间", 139, false},
        {"公共空间", 140, true},
        {"公共空间", 173, true},
        {"公共空间", 174, false},
        // Depth 1: 15 < x < 45.
        {kPublicFolder, 15, false},
        {kPublicFolder, 16, true},
        {kPublicFolder, 44, true},
        {kPublicFolder, 45, false},
        // Depth 2 starts one indentation (23) further: 38 < x < 68.
        {"我的素材", 38, false},
        {"我的素材", 39, true},
        {"我的素材", 67, true},
        {"我的素材", 68, false},
        // Never on a row without subfolders.
        {"空文件夹", 30, false},
    };
    QQuickItem *production = view("production");
    QVERIFY(login());
    // The personal folders opened: "我的素材" (two levels down) has a subfolder.
    click(production, QStringLiteral("个人空间"), 150);
    click(production, QStringLiteral("目录树"), 30);
    QVERIFY(waitIdle());
    QTRY_VERIFY_WITH_TIMEOUT(rowTitle(production, QStringLiteral("我的素材")), 10000);
    QQuickItem *rows = listView(production);
    QQuickItem *mouseArea = control(production)->property("__mouseArea").value<QQuickItem *>();
    QVERIFY(mouseArea);
    if (scrolled) {
        window->resize(420, 230);
        QTRY_VERIFY_WITH_TIMEOUT(rows->property("contentHeight").toReal() > 2 * rows->height(), 10000);
    }
    // The rows as the control lists them (its tree adaptor, a list model).
    auto *adaptor = qobject_cast<QAbstractItemModel *>(control(production)->property("__model").value<QObject *>());
    QVERIFY(adaptor);
    for (const Point &point : points) {
        const QString name = QString::fromUtf8(point.name);
        const QByteArray what = QStringLiteral("%1 at x %2").arg(name).arg(point.x).toUtf8();
        if (scrolled) {
            int row = -1;
            for (int r = 0; r < adaptor->rowCount() && row < 0; ++r) {
                if (adaptor->index(r, 0).data(258).toString().section(QLatin1Char(';'), 1) == name)
                    row = r;
            }
            QVERIFY2(row >= 0, what.constData());
            QMetaObject::invokeMethod(rows, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1 /* ListView.Center */));
            // The first row cannot be brought down to the middle.
            QVERIFY2(row == 0 || rows->property("contentY").toReal() > 0, what.constData());
            QTRY_VERIFY2_WITH_TIMEOUT(rowTitle(production, name), what.constData(), 10000);
        }
        const QPointF p = rowPoint(production, name, point.x);
        QVERIFY2(p.y() >= 0 && p.y() < rows->height(), what.constData());
        QVariant ret;
        QVERIFY(QMetaObject::invokeMethod(mouseArea, "branchDecorationContains", Q_RETURN_ARG(QVariant, ret),
                                          Q_ARG(QVariant, p.x()), Q_ARG(QVariant, p.y())));
        QVERIFY2(ret.toBool() == point.hit, what.constData());
    }
}

void TstLibraryTrees::libraryTabShown_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("tabSignal");
    QTest::addColumn<QString>("home");
    QTest::addColumn<int>("domainType");
    QTest::newRow("production") << "production" << "tabToResLib" << "_GLOBAL_DOMAIN_" << 3;
    QTest::newRow("asset") << "asset" << "tabToAssetLib" << "LIBRARY_PUBLIC_DOMAIN_" << 0;
}

// The first showing of a library tab lists its first row and asks for its
// privileges once; later showings do nothing; with the shell's reset flag
// every showing clicks the first row.
void TstLibraryTrees::libraryTabShown()
{
    QFETCH(QString, library);
    QFETCH(QString, tabSignal);
    QFETCH(QString, home);
    QFETCH(int, domainType);
    QQuickItem *v = view(library);
    QAbstractItemModel *m = library == QLatin1String("production") ? static_cast<QAbstractItemModel *>(model) : assetModel;
    const QByteArray signal = tabSignal.toLatin1();
    QVERIFY(login());
    QSignalSpy domain(m, SIGNAL(clickTreeDomainTypeSig(int, QString, QString)));
    QSignalSpy itemClick(v, SIGNAL(itemClick()));
    // The other library's tab leaves this tree alone.
    QMetaObject::invokeMethod(window, library == QLatin1String("production") ? "tabToAssetLib" : "tabToResLib");
    domain.clear();
    callLog().clear();

    QMetaObject::invokeMethod(window, signal.constData());
    QCOMPARE(domain.count(), 1);
    QCOMPARE(domain.at(0).at(1).toString(), home);
    const QString privileges = QStringLiteral("QresModel.tryToGetUserPrivilege(%1,%2,true)").arg(domainType).arg(home);
    QCOMPARE(callLog(), QStringList{privileges});
    QCOMPARE(itemClick.count(), 0);
    QMetaObject::invokeMethod(window, signal.constData());
    QCOMPARE(domain.count(), 1);
    QCOMPARE(callLog(), QStringList{privileges});

    // With the reset flag every showing returns to the first row.
    QMetaObject::invokeMethod(harnessOf(window), "setShared", Q_ARG(QVariant, QStringLiteral("needResetToResLibHome")),
                              Q_ARG(QVariant, true));
    const QString toolBarReset = (library == QLatin1String("production") ? QStringLiteral("panToolsBarCombId")
                                                                         : QStringLiteral("panToolsBarCombIdForAssetLib"))
                                 + QStringLiteral(".resetSearchFilterStatus");
    for (int round = 1; round <= 2; ++round) {
        control(v)->setProperty("__currentRow", 2);
        callLog().clear();
        QMetaObject::invokeMethod(window, signal.constData());
        QCOMPARE(control(v)->property("__currentRow").toInt(), 0);
        QCOMPARE(itemClick.count(), round);
        QCOMPARE(domain.count(), 1 + round);
        QCOMPARE(domain.last().at(1).toString(), home);
        QCOMPARE(callLog(), QStringList{toolBarReset});
        QVERIFY(listView(v)->hasActiveFocus());
    }
    QVERIFY(waitIdle());
}

// The line under the production tree: the used and total size of a clicked
// space, the used size of a clicked folder, nothing for a node without a
// space to show.
void TstLibraryTrees::spaceLine()
{
    QQuickItem *production = view("production");
    QVERIFY(server.setState({{"folderSpace",
                              QJsonObject{{"public/_PUBLIC_DOMAIN_", QJsonArray{QJsonObject{{"totalSpace", 2199023255552.0},
                                                                                         {"usedSpace", 1610612736.0}}}},
                                          {"public/f-news", QJsonArray{QJsonObject{{"totalSpace", 1099511627776.0},
                                                                                {"usedSpace", 274877906944.0}}}}}}}));
    QVERIFY(login());
    click(production, QStringLiteral("公共空间"), 80);
    QTRY_COMPARE_WITH_TIMEOUT(production->property("spaceText").toString(), QStringLiteral("空间使用占比1.50G/2.00T"),
                              10000);
    click(production, QString::fromUtf8(kPublicFolder), 120);
    QTRY_COMPARE_WITH_TIMEOUT(production->property("spaceText").toString(), QStringLiteral("目录已使用空间256.00G"), 10000);
    click(production, QStringLiteral("项目空间"), 80);
    QTRY_COMPARE_WITH_TIMEOUT(production->property("spaceText").toString(), QString(), 10000);
    QVERIFY(waitIdle());
    emit model->folderSpaceSig(5 * 1024, 10 * 1024);
    QCOMPARE(production->property("spaceText").toString(), QStringLiteral("目录已使用空间5.00K"));
    emit model->folderSpaceSig(-1, -1);
    QCOMPARE(production->property("spaceText").toString(), QString());
}

// The icon rules of both views as one table of folder ids (one view set
// serves every case: making it is the slow part).
void TstLibraryTrees::icons()
{
    struct Case
    {
        QString folderId;
        bool expanded;
        const char *production;
        const char *asset;
    };
    const char *close = "file/folder-close.png";
    const char *open = "file/folder-open.png";
    const QString user = QString::fromLatin1(kUser);
    const Case cases[] = {
        {"", true, close, close},
        {"undefined", true, close, close},
        // "共享" is the shares node; "共享给我" and "我的共享" are folders.
        {user + "_MY_SHARE", false, "file/share_icon.png", close},
        {user + "_share2Me", false, close, close},
        {user + "_share", true, open, open},
        {"SHARE_DOCS", false, close, close},
        {"_GLOBAL_DOMAIN_", false, "tree_all.png", close},
        {"_PERSON_DOMAIN_", false, "tree_person.png", close},
        {"_PUBLIC_DOMAIN_", true, "tree_public.png", open},
        {"_GROUP_DOMAIN_", false, "tree_group.png", close},
        {"LIBRARY_PUBLIC_DOMAIN_", false, close, "tree_public.png"},
        {user, false, "tree_userid.png", close},
        {user + "_MY_FAVORITE", false, "tree_favorite.png", close},
        {"f-news", true, open, open},
        {"f-news", false, close, close},
    };
    const QString prefix = QStringLiteral("../assets/images/icons/");
    for (const Case &c : cases) {
        const QByteArray what = (c.folderId + (c.expanded ? " expanded" : " collapsed")).toUtf8();
        QVERIFY2(callView(view("production"), "iconSource", c.folderId, c.expanded).toString()
                     == prefix + QLatin1String(c.production),
                 what.constData());
        QVERIFY2(callView(view("asset"), "iconSource", c.folderId, c.expanded).toString() == prefix + QLatin1String(c.asset),
                 what.constData());
    }
}

void TstLibraryTrees::rowColours_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("theme");
    QTest::addColumn<QString>("space");
    QTest::addColumn<QString>("folder");
    // Title colours: space row, folder row, selected folder row; row
    // backgrounds: unselected, selected.
    QTest::addColumn<QStringList>("colours");
    const QStringList white{"#000000", "#666666", "#2D7FF0", "#F7F7F7", "#E3EDF9"};
    const QStringList black{"#D4D4D4", "#D4D4D4", "#E3E8ED", "#27292B", "#393B40"};
    QTest::newRow("production, white") << "production" << 0 << "公共空间" << kPublicFolder << white;
    QTest::newRow("production, black") << "production" << 1 << "公共空间" << kPublicFolder << black;
    QTest::newRow("asset, white") << "asset" << 0 << "公共空间" << "历史资料" << white;
    QTest::newRow("asset, black") << "asset" << 1 << "公共空间" << "历史资料" << black;
}

void TstLibraryTrees::rowColours()
{
    QFETCH(QString, library);
    QFETCH(int, theme);
    QFETCH(QString, space);
    QFETCH(QString, folder);
    QFETCH(QStringList, colours);
    QQuickItem *v = view(library);
    window->property("config").value<QObject *>()->setProperty("currentTheme", theme);
    QVERIFY(login());
    QTRY_VERIFY_WITH_TIMEOUT(rowTitle(v, folder), 10000);
    auto colour = [](QQuickItem *item) { return item->property("color").value<QColor>().name(QColor::HexRgb).toUpper(); };
    // The row's background is its band, drawn under the whole row (the
    // nearest one above the title in the view's item tree).
    std::function<QQuickItem *(QQuickItem *)> bandIn = [&](QQuickItem *item) -> QQuickItem * {
        if (item->objectName() == QLatin1String("treeRowBand"))
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *band = bandIn(child))
                return band;
        }
        return nullptr;
    };
    auto background = [&](const QString &name) -> QString {
        for (QQuickItem *up = rowTitle(v, name); up; up = up->parentItem()) {
            if (QQuickItem *band = bandIn(up))
                return colour(band);
        }
        return QStringLiteral("no band");
    };
    QCOMPARE(colour(rowTitle(v, space)), colours.at(0));
    QCOMPARE(colour(rowTitle(v, folder)), colours.at(1));
    QCOMPARE(background(folder), colours.at(3));
    click(v, folder, 120);
    QTRY_COMPARE_WITH_TIMEOUT(colour(rowTitle(v, folder)), colours.at(2), 10000);
    QCOMPARE(background(folder), colours.at(4));
    QCOMPARE(background(space), colours.at(3));
    QVERIFY(waitIdle());
}

// Folder names come from the server and from other users: markup in them
// is shown as it stands and fetches nothing, in the trees and in a
// TreeWidget's titles.
void TstLibraryTrees::markupInNamesIsText()
{
    const QString markup = QStringLiteral("<b>x</b><img src=\"%1\">").arg(imageprobe::probeUrl(server));
    ServerFolders folders(server);
    folders.add(folder(QStringLiteral("f-markup"), markup, QStringLiteral("_PUBLIC_DOMAIN_")));
    QVERIFY(folders.push());
    QVERIFY(login());
    QTRY_VERIFY_WITH_TIMEOUT(rowTitle(view("production"), markup), 10000);
    QVERIFY(rowTitle(view("production"), markup)->property("implicitWidth").toReal() > 0);

    QQmlComponent widgetComponent(engine);
    widgetComponent.setData(R"(
        import QtQuick 2.15
        import "qrc:/qml/treeView"
        TreeWidget {
            width: 300
            function fill(text) { addTopLevelItem(createItemWithId("x1", text)); }
        })",
                            QUrl(QStringLiteral("qrc:/qml/tst_librarytrees_widget.qml")));
    QScopedPointer<QObject> widget(widgetComponent.create());
    QVERIFY2(widget, qPrintable(widgetComponent.errorString()));
    auto *widgetItem = qobject_cast<QQuickItem *>(widget.data());
    widgetItem->setParentItem(window->contentItem());
    widgetItem->setHeight(200);
    QMetaObject::invokeMethod(widgetItem, "fill", Q_ARG(QVariant, markup));
    QTRY_VERIFY_WITH_TIMEOUT(findText(widgetItem, markup), 10000);
    QVERIFY(findText(widgetItem, markup)->property("implicitWidth").toReal() > 0);
    window->grabWindow();

    widget.reset();
    imageprobe::verifyProbeNotFetched(engine, server);
}

// A long name at every level of a deep branch: where the row leaves less
// than the title's 100 pixels after its indent, the title takes what is left
// and elides the rest instead of being cut at the view's edge.
void TstLibraryTrees::deepLabelsEndInTheRow()
{
    QQuickItem *production = view("production");
    ServerFolders folders(server);
    QStringList ids;
    QString parent = QStringLiteral("_PUBLIC_DOMAIN_");
    for (int level = 1; level <= 6; ++level) {
        const QString id = QStringLiteral("f-deep%1").arg(level);
        folders.add(folder(id, QStringLiteral("港口纪实2025年第%1层").arg(level), parent));
        ids << id;
        parent = id;
    }
    QVERIFY(folders.push());
    QVERIFY(login());
    QQuickItem *viewport = control(production)->property("viewport").value<QQuickItem *>();
    QVERIFY(viewport);
    for (const QString &id : ids) {
        QTRY_VERIFY_WITH_TIMEOUT(model->folderIdToModelIndex(id).isValid(), 10000);
        model->expandItem(model->folderIdToModelIndex(id));
        QVERIFY(waitIdle());
    }
    for (int level = 1; level <= 6; ++level) {
        const QString name = QStringLiteral("港口纪实2025年第%1层").arg(level);
        QQuickItem *title = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((title = rowTitle(production, name)) != nullptr, 10000);
        const qreal right = title->mapToItem(viewport, QPointF(title->width(), 0)).x();
        QVERIFY2(right <= viewport->width() + 0.5,
                 qPrintable(QStringLiteral("level %1 ends at %2 of %3").arg(level).arg(right).arg(viewport->width())));
        QVERIFY2(title->property("truncated").toBool(), qPrintable(name));
        QVERIFY(title->width() <= 100);
    }
    // Where the row has room, the title keeps its 100 pixels.
    QCOMPARE(rowTitle(production, QStringLiteral("港口纪实2025年第1层"))->width(), 100.0);
}

// Entering the rows shows the pointing hand and reports entered(); leaving
// them reports exited().
void TstLibraryTrees::hoverAndCursor()
{
    QQuickItem *production = view("production");
    QVERIFY(login());
    QTRY_VERIFY_WITH_TIMEOUT(rowTitle(production, QStringLiteral("公共空间")), 10000);
    QTest::mouseMove(window, QPoint(300, 700));
    QVERIFY(!production->property("hovered").toBool());
    QTest::mouseMove(window, scenePoint(production, rowPoint(production, QStringLiteral("公共空间"), 80)));
    QTRY_VERIFY_WITH_TIMEOUT(production->property("hovered").toBool(), 10000);
    QCOMPARE(window->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(window, QPoint(300, 700));
    QTRY_VERIFY_WITH_TIMEOUT(!production->property("hovered").toBool(), 10000);
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
}

int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(qml);
    QApplication app(argc, argv);
    registerLauncherQmlTypes();
    TstLibraryTrees test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_librarytrees.moc"
#include "moc_shellstandins.cpp"
