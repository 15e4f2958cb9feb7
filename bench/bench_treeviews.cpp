// The production library's tree on screen, under Xvfb: a project of 2,000
// folders opened by the model's openFolder, timed to the first frame that
// shows its first folder, beside a plain Qt Quick Controls 1.4 TreeView over
// a QStandardItemModel of the same shape expanding the same node, in the
// same run. Target: within 1.5x of the plain view. Medians of several runs,
// the two views taking turns; collapsing between runs is not timed.
//
// Without a display of its own the benchmark starts itself again under
// xvfb-run: the offscreen platform draws nothing.

#include "firstframe.h"
#include "qmltypes.h"
#include "launcherglobal.h"
#include "treeView/qtreemodel.h"
#include "webNet/networkhelper.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFolders = 2000;
constexpr int kRuns = 9;
const char *kProject = "p-bench";

QString childName(int i)
{
    return QStringLiteral("素材目录 %1").arg(i, 4, 10, QLatin1Char('0'));
}

const char viewSource[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import "qrc:/qml/config"
import "qrc:/qml/treeView"
import "qrc:/qml/js/global.js" as G
Window {
    id: root
    width: 520
    height: 720
    property alias config: theme
    readonly property var tree: trees.item ? trees.item.tree.control : null
    readonly property var plain: plainTree
    signal tabToResLib()
    signal tabToAssetLib()
    function showToast(text) {}
    Config { id: theme }
    Loader {
        id: trees
        width: 250
        height: parent.height
        active: false
        sourceComponent: Item {
            property alias tree: myTree
            MyTreeView { id: myTree; anchors.fill: parent }
        }
    }
    TreeView {
        id: plainTree
        x: 260
        width: 250
        height: parent.height
        model: plainModel
        TableViewColumn { role: "display"; width: 240 }
    }
    Component.onCompleted: {
        G.initMain(root);
        trees.active = true;
    }
}
)";

// The visible text item showing text below from; null when none does.
QQuickItem *findText(QQuickItem *from, const QString &text)
{
    QList<QQuickItem *> items{from};
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->inherits("QQuickText") && item->property("text").toString().endsWith(text))
            return item;
        items += item->childItems();
    }
    return nullptr;
}

// Milliseconds from start() to the first frame after which the rows of the
// control show text; -1 when none does within the bound.
double timeToFrame(QQuickWindow *window, QQuickItem *control, const QString &text, const std::function<void()> &start)
{
    auto *rows = control->property("__listView").value<QQuickItem *>();
    QEventLoop loop;
    QElapsedTimer timer;
    double ms = -1;
    const auto conn = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (findText(rows, text)) {
            ms = timer.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    timer.start();
    start();
    window->update();
    loop.exec();
    QObject::disconnect(conn);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return restartUnderXvfb(argv, "1280x800x24");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Q_INIT_RESOURCE(qml);
    QGuiApplication app(argc, argv);
    registerLauncherQmlTypes();
    QTextStream out(stdout);

    // The fixed spaces come with a login. Its folder requests go to a port
    // where nothing listens and end at once: the project is given below.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    launcher::hostAddres = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
    qInstallMessageHandler(dropMessages);
    QTreeModel model(nullptr, nullptr);
    model.loginFinish();
    QElapsedTimer bound;
    bound.start();
    while (NetworkHelper::pendingCount() > 0 && bound.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    qInstallMessageHandler(nullptr);

    // The project with its folders under the project space.
    SResFolderListAry projects;
    auto *project = new SResFolderList;
    project->id = QString::fromLatin1(kProject);
    project->name = QStringLiteral("基准项目");
    project->domainType = 1;
    project->domainId = QStringLiteral("group-bench");
    project->hasChildren = true;
    for (int i = 1; i <= kFolders; ++i) {
        auto *f = new SResFolderList;
        f->id = QStringLiteral("f-bench-%1").arg(i);
        f->name = childName(i);
        f->domainType = 1;
        f->domainId = project->domainId;
        project->children.append(f);
    }
    projects.append(project);
    // The model takes the records.
    model.LoadChildFolderFinished(projects, QStringLiteral("_GROUP_DOMAIN_"), false);

    // The same shape as plain items: the four spaces, the project under the
    // project space, its folders under it.
    QStandardItemModel plainModel;
    QStandardItem *plainProject = nullptr;
    for (const char *space : {"全部空间", "个人空间", "公共空间", "项目空间"}) {
        auto *item = new QStandardItem(QString::fromUtf8(space));
        plainModel.appendRow(item);
        if (QLatin1String(space) == QLatin1String("项目空间")) {
            plainProject = new QStandardItem(QStringLiteral("基准项目"));
            item->appendRow(plainProject);
        }
    }
    for (int i = 1; i <= kFolders; ++i)
        plainProject->appendRow(new QStandardItem(childName(i)));

    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("QTreeModel"), &model);
    engine.rootContext()->setContextProperty(QStringLiteral("plainModel"), &plainModel);
    QQmlComponent component(&engine);
    component.setData(viewSource, QUrl(QStringLiteral("qrc:/qml/bench_treeviews.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        QTextStream(stderr) << component.errorString() << '\n';
        return 1;
    }
    window->show();
    auto *tree = window->property("tree").value<QQuickItem *>();
    auto *plain = window->property("plain").value<QQuickItem *>();
    if (!tree || !plain) {
        QTextStream(stderr) << "bench_treeviews: the views are missing\n";
        return 1;
    }
    // The models' log lines are not what is measured.
    qInstallMessageHandler(dropMessages);
    emit model.initTree();
    emit model.openFolder(model.folderIdToModelIndex(QStringLiteral("_GROUP_DOMAIN_")));
    const QModelIndex plainGroup = plainModel.index(3, 0);
    QMetaObject::invokeMethod(plain, "expand", Q_ARG(QVariant, QVariant::fromValue(plainGroup)));
    settle(window.get());

    const QModelIndex projectIndex = model.folderIdToModelIndex(QString::fromLatin1(kProject));

    const QModelIndex plainProjectIndex = plainProject->index();
    const QString first = childName(1);
    std::vector<double> mine, bare;
    for (int run = 0; run < kRuns; ++run) {
        mine.push_back(timeToFrame(window.get(), tree, first, [&] { emit model.openFolder(projectIndex); }));
        QMetaObject::invokeMethod(tree, "collapse", Q_ARG(QVariant, QVariant::fromValue(projectIndex)));
        settle(window.get());
        bare.push_back(timeToFrame(window.get(), plain, first, [&] {
            QMetaObject::invokeMethod(plain, "expand", Q_ARG(QVariant, QVariant::fromValue(plainProjectIndex)));
        }));
        QMetaObject::invokeMethod(plain, "collapse", Q_ARG(QVariant, QVariant::fromValue(plainProjectIndex)));
        settle(window.get());
    }
    qInstallMessageHandler(nullptr);
    if (*std::min_element(mine.begin(), mine.end()) < 0 || *std::min_element(bare.begin(), bare.end()) < 0) {
        QTextStream(stderr) << "bench_treeviews: a view never showed the project's folders\n";
        return 1;
    }
    const double m = median(mine), b = median(bare);
    out << QStringLiteral("open a project of %1 folders to its first frame: %2 ms (plain TreeView over "
                          "QStandardItemModel: %3 ms), median of %4\n")
               .arg(kFolders)
               .arg(m, 0, 'f', 1)
               .arg(b, 0, 'f', 1)
               .arg(kRuns);
    out << QStringLiteral("SUMMARY bench_treeviews: %1x the plain TreeView (target within 1.5x)\n").arg(m / b, 0, 'f', 2);
    window.reset();
    return 0;
}
