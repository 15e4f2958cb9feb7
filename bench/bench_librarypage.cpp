// The production library's result page on screen, under Xvfb: a search
// answer of 42 rows, as the search service sends it, through the client's
// own road (the resource parser, the library model's page text, the session
// object's call into the page's file list) to the first frame in which the
// thumbnail view shows every cell in view with its picture; beside a bare
// Qt Quick window whose GridView of 42 cells shows the same answer over the
// same pictures, with the same scene graph backend, in the same run.
// Target: within 2x of the bare window. Median of several runs, the two
// windows taking turns; every run has pictures of its own (no pixmap cache
// hit), and the empty page between runs is not timed.
//
// Without a display of its own the benchmark starts itself again under
// xvfb-run: the offscreen platform draws nothing.

#include "baseslotsclass.h"
#include "benchsupport.h"
#include "download/downloadmanager.h"
#include "launcherglobal.h"
#include "firstframe.h"
#include "qmltypes.h"
#include "qresmodel.h"
#include "treeView/qtreemodel.h"
#include "webNet/webnet.h"

#include <QApplication>
#include <QAtomicInt>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRows = 42;
constexpr int kWarmUps = 3;
constexpr int kRuns = 31;

// The session object with the page's parts bound as the shell binds them.
class BenchSession : public BaseSlotsClass
{
public:
    BenchSession()
        : BaseSlotsClass(nullptr, nullptr)
    {
    }
    void bind(QObject *list, QObject *toolBar, QObject *nav, QObject *box)
    {
        resourceFileList = list;
        panToolsBar = toolBar;
        pathNav = nav;
        searchBox = box;
        currentTab = 0;
    }
};

const char pageSource[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/qml/config"
import "qrc:/qml/resourceLib"
import "qrc:/qml/js/global.js" as G
Window {
    id: root
    width: 1280
    height: 760
    property bool movable: true
    property bool inloading: false
    property alias config: theme
    signal privilegeUpdateNotify()
    signal updateEnvSig(var env)
    signal dragForPicSearch(var fileUris)
    signal headerPressed()
    function showToast(text) {}
    function showLoading() {}
    function hideLoading() {}
    function downCountNotice(count) {}
    Config { id: theme }
    // The page is made after the root is registered, as the shell does.
    Loader { id: pageLoader; anchors.fill: parent; active: false; sourceComponent: Component { Pan {} } }
    readonly property var page: pageLoader.item
    Component.onCompleted: { G.initMain(root); G.currentTab = 0; pageLoader.active = true; }
}
)";

// What a Qt Quick developer writes for a grid of thumbnails: the card, its
// picture, the name and the date.
const char bareSource[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
Window {
    id: bare
    property alias grid: grid
    function show(text) { grid.model = JSON.parse(text).itemList; }
    function clear() { grid.model = []; }
    GridView {
        id: grid
        objectName: "bareGrid"
        anchors.fill: parent
        cellWidth: 180
        cellHeight: 150
        delegate: Item {
            objectName: "bareCell"
            width: 180
            height: 150
            Rectangle {
                anchors.centerIn: parent
                width: 158
                height: 135
                radius: 6
                border.color: "#D9D9D9"
                Image {
                    objectName: "barePicture"
                    width: parent.width
                    height: 89
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    source: modelData.iconUrl
                }
                Text { x: 8; y: 97; width: parent.width - 16; elide: Text.ElideRight; text: modelData.name }
                Text { x: 8; y: 117; font.pixelSize: 11; text: modelData.created }
            }
        }
    }
}
)";

// One distinct thumbnail per row, as the stream server would serve it.
QByteArray thumbnail(int i)
{
    QImage image(320, 180, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 320, 180);
    g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 200));
    g.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 200, 90));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("镜头 %1").arg(i));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// Are the cells in the grid's view all made and showing their pictures?
// cellName and pictureName are the object names of a cell and its picture.
bool cellsShown(QQuickItem *grid, const char *cellName, const char *pictureName)
{
    if (grid->property("count").toInt() != kRows)
        return false;
    auto *content = grid->property("contentItem").value<QQuickItem *>();
    const qreal top = grid->property("contentY").toReal();
    const qreal bottom = top + grid->height();
    int shown = 0;
    for (QQuickItem *cell : content->childItems()) {
        if (cell->objectName() != QLatin1String(cellName) || !cell->isVisible())
            continue;
        if (cell->y() + cell->height() <= top || cell->y() >= bottom)
            continue;
        auto *picture = cell->findChild<QQuickItem *>(QString::fromLatin1(pictureName));
        if (!picture || picture->property("status").toInt() != 1
            || !picture->property("source").toUrl().path().endsWith(QLatin1String(".jpg")))
            return false;
        ++shown;
    }
    return shown > 0;
}

// Milliseconds from start() to the end of the first frame whose scene shows
// the cells (checked while the scene is synchronised, the GUI thread
// waiting); -1 when none does within the bound.
double timeToShown(QQuickWindow *window, const std::function<bool()> &shown, const std::function<void()> &start)
{
    QEventLoop loop;
    QElapsedTimer timer;
    QAtomicInt synced(0);
    QAtomicInt done(0);
    double ms = -1;
    const auto c1 = QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window, [&] { synced.storeRelease(shown() ? 1 : 0); },
        Qt::DirectConnection);
    const auto c2 = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (synced.loadAcquire() == 1 && done.testAndSetOrdered(0, 1)) {
                ms = timer.nsecsElapsed() / 1e6;
                QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    timer.start();
    start();
    window->update();
    loop.exec();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    return done.loadAcquire() ? ms : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return restartUnderXvfb(argv, "1600x900x24");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Q_INIT_RESOURCE(qml);
    QApplication app(argc, argv);
    registerLauncherQmlTypes();
    QTextStream out(stdout);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;

    // The user of a session whose requests end at once: a port where
    // nothing listens. The page's own start-up requests fail quietly.
    launcher::hostAddres = QStringLiteral("http://127.0.0.1:%1").arg(benchsupport::freePort());
    launcher::source = QStringLiteral("Launcher");
    {
        launcher::LoginWriteLocker lock;
        launcher::sLoginInfo->userId = QStringLiteral("u-1001");
        launcher::sLoginInfo->tenantId = QStringLiteral("demo-tenant");
    }
    qInstallMessageHandler(benchsupport::silentHandler);

    const QString root = tmp.filePath(QStringLiteral("root"));
    QDir().mkpath(root);
    BenchSession session;
    DownloadManager manager(&session);
    QTreeModel tree(&session, nullptr);
    QresModel model(&session, &tree, nullptr, root, &manager);

    // Every run and window has its own copy of the pictures.
    QList<QByteArray> pictures;
    for (int i = 0; i < kRows; ++i)
        pictures << thumbnail(i);
    const QString answer = QString::fromUtf8(benchsupport::searchAnswer(kRows, 2, 1, 10, 420));
    auto answerFor = [&](const QString &name) -> QString {
        const QString dir = tmp.filePath(QStringLiteral("pictures/") + name);
        for (int i = 0; i < kRows; ++i) {
            if (!benchsupport::writeFile(dir + QStringLiteral("/%1.jpg").arg(i, 2, 10, QLatin1Char('0')), pictures.at(i)))
                return QString();
        }
        const QString base = QUrl::fromLocalFile(dir).toString() + QLatin1Char('/');
        return QString(answer)
            .replace(QStringLiteral("http://stream.media.local/icon/"), base)
            .replace(QStringLiteral("http://stream.media.local/kf/"), base);
    };

    QQmlEngine engine;
    for (QObject *o : {static_cast<QObject *>(&session), static_cast<QObject *>(&model),
                       static_cast<QObject *>(&tree), static_cast<QObject *>(&manager)})
        QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);
    engine.rootContext()->setContextProperty(QStringLiteral("BaseSlotsClass"), &session);
    engine.rootContext()->setContextProperty(QStringLiteral("QresModel"), &model);
    engine.rootContext()->setContextProperty(QStringLiteral("QTreeModel"), &tree);
    engine.rootContext()->setContextProperty(QStringLiteral("DownloadManager"), &manager);

    QQmlComponent pageComponent(&engine);
    pageComponent.setData(pageSource, QUrl(QStringLiteral("qrc:/qml/bench_librarypage.qml")));
    std::unique_ptr<QQuickWindow> pageWindow(qobject_cast<QQuickWindow *>(pageComponent.create()));
    QQmlComponent bareComponent(&engine);
    bareComponent.setData(bareSource, QUrl(QStringLiteral("qrc:/qml/bench_librarypage_bare.qml")));
    std::unique_ptr<QQuickWindow> bareWindow(qobject_cast<QQuickWindow *>(bareComponent.create()));
    if (!pageWindow || !bareWindow) {
        qInstallMessageHandler(nullptr);
        QTextStream(stderr) << pageComponent.errorString() << bareComponent.errorString() << '\n';
        return 1;
    }
    auto *page = pageWindow->property("page").value<QQuickItem *>();
    QObject *list = page ? page->property("fileList").value<QObject *>() : nullptr;
    auto *grid = list ? list->findChild<QQuickItem *>(QStringLiteral("thumbView")) : nullptr;
    auto *bareGrid = bareWindow->property("grid").value<QQuickItem *>();
    if (!grid || !bareGrid) {
        qInstallMessageHandler(nullptr);
        QTextStream(stderr) << "bench_librarypage: the thumbnail views are missing\n";
        return 1;
    }
    session.bind(list, page->property("toolBar").value<QObject *>(), page->property("pathNav").value<QObject *>(),
                 page->property("searchBox").value<QObject *>());
    pageWindow->show();
    settle(pageWindow.get());
    // The bare grid as large as the page's: as many cells in view.
    bareWindow->resize(int(grid->width()), int(grid->height()));
    bareWindow->setPosition(0, 0);
    bareWindow->show();
    settle(bareWindow.get());

    const QString emptyPage = QStringLiteral(R"({"currentPage":0,"totalPage":0,"totalCount":0,"resourceList":[]})");
    WebNet parser;
    // The client's road: the answer parsed into rows, the model's page text,
    // the session object's queued call into the file list.
    auto showOurs = [&](const QString &text, SResInfoAry *rows) {
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        parser.ParseResInfoList(o.value(QLatin1String("itemList")).toArray(), rows, QStringLiteral("f-bench"), 0, false);
        model.LoadResFinished(false, false, false, rows, o.value(QLatin1String("currentPage")).toInt(),
                              o.value(QLatin1String("totalPage")).toInt(), o.value(QLatin1String("totalCount")).toInt());
    };
    auto oursShown = [&] { return cellsShown(grid, "thumbNode", "thumbPicture"); };
    auto bareShown = [&] { return cellsShown(bareGrid, "bareCell", "barePicture"); };

    std::vector<double> mine, bare, ratios;
    // Three runs of each first, not counted: fonts, shaders, the delegates'
    // documents.
    for (int run = -kWarmUps; run < kRuns; ++run) {
        const QString oursText = answerFor(QStringLiteral("ours%1").arg(run + kWarmUps));
        const QString bareText = answerFor(QStringLiteral("bare%1").arg(run + kWarmUps));
        if (oursText.isEmpty() || bareText.isEmpty()) {
            qInstallMessageHandler(nullptr);
            QTextStream(stderr) << "bench_librarypage: cannot write the pictures\n";
            return 1;
        }
        SResInfoAry rows;
        const double m = timeToShown(pageWindow.get(), oursShown, [&] { showOurs(oursText, &rows); });
        deleteResRows(rows);
        QMetaObject::invokeMethod(list, "refreshResourceFileList", Q_ARG(QVariant, false), Q_ARG(QVariant, emptyPage));
        settle(pageWindow.get());
        const double b = timeToShown(bareWindow.get(), bareShown, [&] {
            QMetaObject::invokeMethod(bareWindow.get(), "show", Q_ARG(QVariant, bareText));
        });
        QMetaObject::invokeMethod(bareWindow.get(), "clear");
        settle(bareWindow.get());
        if (m < 0 || b < 0) {
            qInstallMessageHandler(nullptr);
            QTextStream(stderr) << "bench_librarypage: a window never showed the page (" << m << ", " << b << ")\n";
            return 1;
        }
        if (run >= 0) {
            mine.push_back(m);
            bare.push_back(b);
            ratios.push_back(m / b);
        }
    }
    qInstallMessageHandler(nullptr);

    // The two windows of a run are timed back to back: the ratio of each run
    // is the figure (the machine's load drifts between runs).
    const double m = benchsupport::median(mine), b = benchsupport::median(bare);
    const double ratio = benchsupport::median(ratios);
    const bool met = ratio <= 2.0;
    out << QStringLiteral("a %1-row result page from the search answer to the first frame of its thumbnails: %2 ms "
                          "(bare GridView of the same cells and pictures: %3 ms), medians of %4 runs; median ratio of a run %5x\n")
               .arg(kRows)
               .arg(m, 0, 'f', 1)
               .arg(b, 0, 'f', 1)
               .arg(kRuns)
               .arg(ratio, 0, 'f', 2);
    out << QStringLiteral("SUMMARY bench_librarypage: %1x the bare GridView (target within 2x) %2\n")
               .arg(ratio, 0, 'f', 2)
               .arg(met ? QStringLiteral("MET") : QStringLiteral("MISSED"));
    pageWindow.reset();
    bareWindow.reset();
    return 0;
}
