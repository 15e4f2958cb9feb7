// The import dialog's list: 10,000 paths, 1,000 of them separated videos each
// with two audio tracks and a text file, added to the import list and shown
// in the dialog's file list to its first frame; beside the same engine
// building 10,000 plain items for a bare ListView with a delegate of the same
// size. Median of 7 runs of each figure.

#include "benchsupport.h"
#include "firstframe.h"
#include "qmltypes.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using benchsupport::median;

constexpr int kRuns = 7;
constexpr int kPaths = 10000;
// Each group makes four paths (one video, two audio tracks, one text file), so 1,000 groups take
// 4,000 of the 10,000 paths and makePaths fills the other 6,000 with single pictures. kGroups must
// stay at or below kPaths / 4, or the list grows longer than kPaths and the count check in main
// fails.
constexpr int kGroups = 1000;

// One window holds both lists, and mode decides which is visible: 0 the import dialog's panel, 1
// the bare ListView. The Loader starts inactive so that G.initMain(root) runs before the panel is
// created. clear() empties both lists whatever the mode, while addAndShow() and plainItems() each
// set the mode and fill their own list from the same paths.
const char harness[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/qml/config"
import "qrc:/qml/transfer/import-dialog"
import "qrc:/qml/js/global.js" as G
import "qrc:/qml/js/util.js" as Util
Window {
    id: root
    width: 650; height: 500; visible: true
    property alias config: theme
    property int mode: 0
    property var paths: []
    Config { id: theme }
    Component.onCompleted: { G.initMain(root); loader.active = true; }
    Loader {
        id: loader
        width: 280; height: 400
        active: false
        visible: root.mode === 0
        sourceComponent: LeftImportFileListPanel {}
    }
    ListView {
        id: bare
        width: 280; height: 400
        visible: root.mode === 1
        delegate: Rectangle {
            width: bare.width; height: 28
            Text { x: 32; y: 6; text: modelData.fileName }
        }
    }
    function makePaths(total, groups) {
        var out = [];
        for (var g = 0; g < groups; ++g) {
            var name = "/media/card/clip" + g;
            out.push(name + "V0.mp4", name + "A1.wav", name + "A2.wav", name + ".txt");
        }
        for (var i = out.length; i < total; ++i)
            out.push("/media/card/photo" + i + ".jpg");
        return out;
    }
    function clear() { Util.clearUploadImportFileList(); loader.item.reload(); bare.model = []; }
    function addAndShow() {
        mode = 0;
        Util.addUploadImportFileArray(paths, "");
        loader.item.reload();
    }
    function plainItems() {
        mode = 1;
        var items = [];
        for (var i = 0; i < paths.length; ++i)
            items.push({"fileName": paths[i].substring(paths[i].lastIndexOf("/") + 1), "checked": false});
        bare.model = items;
    }
    function shown() { return loader.item.listView.count; }
    function children() {
        var n = 0;
        var list = Util.getUploadImportFileList();
        for (var i = 0; i < list.length; ++i)
            n += list[i].children ? list[i].children.length : 0;
        return n;
    }
}
)";

} // namespace

int main(int argc, char **argv)
{
    // Qt Quick reads this variable when it sets up its scene graph, so it has to be set before any
    // window exists.
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    registerLauncherQmlTypes();
    Q_INIT_RESOURCE(qml);
    // Debug and info output is dropped; warnings and errors, QML ones included, still reach
    // stderr.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(harness, QUrl(QStringLiteral("qrc:/qml/bench_importlist.qml")));
    auto *window = qobject_cast<QQuickWindow *>(component.create());
    // Null when the QML fails to compile or its root is not a window; errorString() then holds the
    // compile errors.
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    // Functions declared in QML without types take and return QVariant, so the arguments and the
    // result must be passed as QVariant for invokeMethod to find them.
    QVariant paths;
    QMetaObject::invokeMethod(window, "makePaths", Q_RETURN_ARG(QVariant, paths), Q_ARG(QVariant, kPaths),
                              Q_ARG(QVariant, kGroups));
    // The paths are built once, outside the timing, and shared by both figures.
    window->setProperty("paths", paths);
    // An untimed frame first, so that the window's own first showing is not charged to run one.
    toFirstFrame(window, [] {});
    std::vector<double> ours, floor;
    // Each timed fill follows a clear whose time is discarded, so both sides start from empty
    // lists. The two figures alternate within a run, which spreads slow changes in machine load
    // over both.
    for (int run = 0; run < kRuns; ++run) {
        toFirstFrame(window, [&] { QMetaObject::invokeMethod(window, "clear"); });
        ours.push_back(toFirstFrame(window, [&] { QMetaObject::invokeMethod(window, "addAndShow"); }));
        toFirstFrame(window, [&] { QMetaObject::invokeMethod(window, "clear"); });
        floor.push_back(toFirstFrame(window, [&] { QMetaObject::invokeMethod(window, "plainItems"); }));
    }
    // The last run cleared the import list before plainItems, so this single add starts from
    // empty. The expected counts are 10,000 - 3 * 1,000 = 7,000 rows, since tracks and text files
    // get no row of their own, and 2 * 1,000 = 2,000 children.
    QVariant shown, children;
    QMetaObject::invokeMethod(window, "addAndShow");
    QMetaObject::invokeMethod(window, "shown", Q_RETURN_ARG(QVariant, shown));
    QMetaObject::invokeMethod(window, "children", Q_RETURN_ARG(QVariant, children));
    // create() handed ownership to the caller, and the window must go before the engine, which is
    // destroyed when main returns.
    delete window;
    // 6,000 pictures and 1,000 videos shown, each video with its two tracks.
    if (shown.toInt() != kPaths - 3 * kGroups || children.toInt() != 2 * kGroups) {
        std::fprintf(stderr, "bench_importlist: the list is not what was added: %d shown, %d tracks\n",
                     shown.toInt(), children.toInt());
        return 1;
    }
    // This is the ratio of the two medians, not the median of per-run ratios.
    const double ratio = median(ours) / median(floor);
    std::printf("bench_importlist: median of %d runs (ms)\n", kRuns);
    std::printf("%-58s %9s %9s %7s\n", "figure", "ours", "floor", "ratio");
    std::printf("%-58s %9.1f %9.1f %6.2fx\n", "10,000 paths, 1,000 groups, listed to first frame (bare ListView)",
                median(ours), median(floor), ratio);
    std::printf("SUMMARY bench_importlist: import list of 10,000 paths to first frame %.2fx of plain items in a bare "
                "ListView (target <= 4x) %s\n",
                ratio, ratio <= 4.0 ? "MET" : "MISSED");
    // A missed target shows only in the summary text; the exit code is non-zero only when the
    // window cannot be made or the list is wrong.
    return 0;
}
