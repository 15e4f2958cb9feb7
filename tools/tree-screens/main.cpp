// Renders the folder trees in both themes to PNG files, for people to look
// at: both library trees over the real models against the fake resource
// server (loaded, a folder selected, the space line under the production
// tree) and a TreeWidget with icons and check boxes. Run it through
// tree-screens.sh (under Xvfb).
//
//   tree-screens <output directory>

#include "qmltypes.h"
#include "treeView/assettreemodel.h"
#include "treefixture.h"
#include "screensteps.h"
#include "treeharness.h"

#include <QApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>
#include <memory>

using namespace libraryfixture;
using namespace treefixture;
using namespace treeharness;

namespace {

// A small window with a three-level tree: an expanded root item, an expanded and selected
// department with one checked and one unchecked person, and an item marked as having children
// although none are created. The raw string ends at the first closing bracket followed directly by
// a double quote, so the QML must not contain that pair. The window is transparent because run()
// gives it the theme's dialog colour before each picture.
const char widgetSource[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/qml/treeView"
Window {
    width: 300
    height: 260
    color: "transparent"
    TreeWidget {
        id: tree
        anchors.fill: parent
        showCheckBox: true
        showDisplayIcon: true
        font.pointSize: 11
        Component.onCompleted: {
            var org = createItemWithIdAndChecked("org", false, "新闻中心", rootItem);
            var desk = createItemWithIdAndChecked("desk", true, "编辑部", org);
            createItemWithIdAndChecked("u1", true, "张三", desk);
            createItemWithIdAndChecked("u2", false, "李四", desk);
            createItemWithIdAndCheckedAndHasChild("studio", false, "演播室", true, org);
            createItemWithIdAndChecked("tech", false, "技术部", rootItem);
            org.setExpanded(true);
            desk.setExpanded(true);
            desk.setSelectionFlag(selectionCurrent);
        }
    }
}
)";

// Returns false so that a caller can report and give up in one statement. The text is used only
// during the call, so a pointer into a temporary string is fine.
bool fail(const char *what)
{
    std::fprintf(stderr, "tree-screens: %s\n", what);
    return false;
}

// The middle of the visible row showing name, at x of the rows.
bool clickRow(QQuickWindow *window, QQuickItem *view, const QString &name, qreal x)
{
    // The list is reached through two properties of the tree view. If either is missing, rows is
    // null and the click fails with the same message as a row that never appears.
    auto *control = view->property("control").value<QQuickItem *>();
    auto *rows = control ? control->property("__listView").value<QQuickItem *>() : nullptr;
    QQuickItem *title = nullptr;
    // Rows arrive with server replies, so the title is polled for up to ten seconds while events
    // keep being handled.
    if (!rows || !QTest::qWaitFor([&] { return (title = findText(rows, name)) != nullptr; }, 10000))
        return fail(qPrintable(QStringLiteral("no row shows ") + name));
    // Only the height comes from the title; x is counted from the left edge of the list, so a
    // caller can aim at the indicator or at the name of the same row.
    const QPointF at(x, title->mapToItem(rows, QPointF(0, title->height() / 2)).y());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, rows->mapToScene(at).toPoint());
    // Waits for the requests the click set off, so the next click meets a tree that has finished
    // loading.
    return waitIdle();
}

// Grabs the window and writes it under the output directory, printing the path on success. An
// empty grab and a failed write give the same error.
bool save(QQuickWindow *window, const QDir &out, const QString &name)
{
    const QImage image = window->grabWindow();
    const QString path = out.filePath(name);
    if (image.isNull() || !image.save(path))
        return fail(qPrintable(QStringLiteral("cannot write ") + path));
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Drives the whole session: server and folder space first, then models and engine, the library
// window, login and clicks, and last the widget window and the pictures. Each stage waits for its
// result with a time limit, and the first failure prints a message and returns false. Locals are
// destroyed in reverse order, so on an early return the windows still go before the engine, and
// the engine before the models.
bool run(const QDir &out)
{
    FakeServerProcess server{FakeServerProcess::libraryFixturePath()};
    if (!startTreeSuite(server))
        return fail(qPrintable(server.errorString()));
    resetClientState();
    // The public space's and a public folder's used space, for the line.
    if (!server.setState({{"folderSpace",
                           QJsonObject{{"public/_PUBLIC_DOMAIN_", QJsonArray{QJsonObject{{"totalSpace", 2199023255552.0},
                                                                                      {"usedSpace", 1610612736.0}}}},
                                       {"public/f-news", QJsonArray{QJsonObject{{"totalSpace", 1099511627776.0},
                                                                             {"usedSpace", 274877906944.0}}}}}}}))
        return fail("the fake server refused the folder space");

    TreeSession session;
    RecordingWindow shellWindow;
    RecordingPage pathBar, assetPathBar, fileList;
    // The session keeps working with these recorders, so they are declared before the models and
    // the engine and outlive both.
    session.attach(&shellWindow, &pathBar, &assetPathBar, &fileList);
    QTreeModel model(&session, nullptr);
    AssetTreeModel assetModel(&session, nullptr);
    ModelStandIn resModel(QStringLiteral("QresModel"));
    ToolBarRecorder toolBar(QStringLiteral("panToolsBarCombId"));
    ToolBarRecorder assetToolBar(QStringLiteral("panToolsBarCombIdForAssetLib"));

    QQmlEngine engine;
    // All five live on the stack; if the engine took ownership, its garbage collector could delete
    // them.
    for (QObject *o : std::initializer_list<QObject *>{&model, &assetModel, &resModel, &toolBar, &assetToolBar})
        QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);
    engine.rootContext()->setContextProperty(QStringLiteral("QTreeModel"), &model);
    engine.rootContext()->setContextProperty(QStringLiteral("AssetTreeModel"), &assetModel);
    engine.rootContext()->setContextProperty(QStringLiteral("QresModel"), &resModel);
    QQmlComponent component(&engine);
    // The address names no existing file; it is the base against which relative imports in the
    // source are resolved.
    component.setData(harnessSource, QUrl(QStringLiteral("qrc:/qml/tree-screens.qml")));
    // The cast gives null both when creation fails and when the root object is not a window.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window)
        return fail(qPrintable(component.errorString()));
    // Passes a value into the harness by name. Objects are wrapped as plain QObject pointers
    // below, so that QML receives them as objects.
    auto share = [&](const char *name, const QVariant &value) {
        QMetaObject::invokeMethod(harnessOf(window.get()), "setShared", Q_ARG(QVariant, QString::fromLatin1(name)),
                                  Q_ARG(QVariant, value));
    };
    share("panToolsBarCombId", QVariant::fromValue<QObject *>(&toolBar));
    share("panToolsBarCombIdForAssetLib", QVariant::fromValue<QObject *>(&assetToolBar));
    share("userId", QString::fromLatin1(kUser));
    window->resize(420, 560);
    window->show();
    // Mouse clicks and grabs need a window that is really on screen.
    if (!QTest::qWaitForWindowExposed(window.get()))
        return fail("the window does not show");

    // The login loads the spaces; a project opened by its indicator, the
    // personal folders opened, a public folder clicked.
    emit session.loginFinish();
    if (!waitIdle())
        return fail("the login's folder requests did not finish");
    auto *production = window->property("production").value<QQuickItem *>();
    auto *asset = window->property("asset").value<QQuickItem *>();
    // The chain stops at the first row that fails, which has already printed its message. An x of
    // 38 lands near the left edge, on the indicator; 120 and 150 land on the names.
    if (!clickRow(window.get(), production, QStringLiteral("选举报道"), 38)
        || !clickRow(window.get(), production, QStringLiteral("个人空间"), 150)
        || !clickRow(window.get(), production, QStringLiteral("新闻素材"), 120)
        || !clickRow(window.get(), asset, QStringLiteral("历史资料"), 120))
        return false;
    // The space figure comes in a reply of its own, so an idle tree is not enough; the text itself
    // is awaited.
    if (!QTest::qWaitFor([&] { return !production->property("spaceText").toString().isEmpty(); }, 10000))
        return fail("the space line stays empty");

    QQmlComponent widgetComponent(&engine);
    widgetComponent.setData(widgetSource, QUrl(QStringLiteral("qrc:/qml/tree-screens-widget.qml")));
    std::unique_ptr<QQuickWindow> widget(qobject_cast<QQuickWindow *>(widgetComponent.create()));
    if (!widget)
        return fail(qPrintable(widgetComponent.errorString()));
    // The library window is 420 wide, so with that one at the left edge of the screen, 500 leaves
    // the two side by side.
    widget->setPosition(500, 0);
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget.get()))
        return fail("the tree widget does not show");

    // The theme object belongs to the library window, so that window has to live as long as
    // pictures are taken.
    QObject *theme = window->property("config").value<QObject *>();
    for (int t = 0; t < 2; ++t) {
        const QString suffix = t == 0 ? QStringLiteral("-white.png") : QStringLiteral("-black.png");
        theme->setProperty("currentTheme", t);
        // The background fades into the theme's colour.
        const QColor background(theme->property("themes").toList().at(t).toMap().value("backgroundColor").toString());
        if (!QTest::qWaitFor([&] { return theme->property("backgroundColor").value<QColor>() == background; }, 5000))
            return fail("the theme's background does not settle");
        // The widget's dialog colour fills its window.
        widget->setColor(theme->property("dialogThemeColor").value<QColor>());
        if (!save(window.get(), out, QStringLiteral("library-trees") + suffix)
            || !save(widget.get(), out, QStringLiteral("tree-widget") + suffix))
            return false;
    }
    // Both windows are closed before the final check, so nothing in them can use the models or
    // send a request after it.
    widget.reset();
    window.reset();
    return finishTreeTest() || fail("a request was still in flight at the end");
}

} // namespace

// Prepares resources, output directory and QML types, then turns the result of run() into the exit
// code. Everything run() creates is gone before the application object is destroyed.
int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(qml);
    QApplication app(argc, argv);
    QDir out;
    if (const int code = screenOutputDir(argc, argv, &out))
        return code;
    registerLauncherQmlTypes();
    return run(out) ? 0 : 1;
}

#include "moc_shellstandins.cpp"
