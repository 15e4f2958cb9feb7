// Renders the transfer page in both themes to PNG files, for people to look
// at: the running downloads mid-download from the fake server, the finished
// downloads, the empty state and the confirmation dialog. The page runs in the
// real shell document with the real download manager on a task database made
// from the schema; the session object and the other models are stand-ins.
// Run it through transfer-screens.sh (under Xvfb).
//
//   transfer-screens <output directory>

#include "downloadfixture.h"
#include "qmltypes.h"
#include "screensteps.h"
#include "shellstandins.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <functional>

// Sets up a fake server, a task database and the real download manager, loads the shell window
// over them, then walks the transfer page through a list of timed steps that save pictures. Rows
// go into the database before the manager is initialised, and the manager is exposed to QML before
// the window is made. Each step pairs a change to the page with what to do once it has settled.
// The steps share the window pointers and one result code, which the last callback hands to the
// event loop.
int main(int argc, char **argv)
{
    // Resources linked in from a static library are not registered by themselves, so this has to
    // run before anything loads a qrc address.
    Q_INIT_RESOURCE(qml);
    QGuiApplication app(argc, argv);
    QDir out;
    if (const int code = screenOutputDir(argc, argv, &out))
        return code;
    // Declared before the server, which is given this path, so on leaving main the server goes
    // first and the directory is removed after it.
    QTemporaryDir files;
    if (!files.isValid()) {
        std::fprintf(stderr, "cannot create a temporary directory\n");
        return 1;
    }
    registerLauncherQmlTypes();

    // The world behind the page: the fake server stalling, and the user's
    // downloads in every state.
    FakeServerProcess server(QString(), files.path());
    dl::Rig rig(&server);
    // The second call runs only if the server has started, since the rig works against it.
    if (!server.start() || !rig.start(1, 2)) {
        std::fprintf(stderr, "the fake server or the task database did not start\n");
        return 1;
    }
    const QString range = QStringLiteral("/downloadservice/api/downloadApplication/downloadFileByFullPathName");
    // Each transfer stops sending a third of the way in: the pictures catch
    // it mid-download.
    if (!server.addFault({{"path", range}, {"stallAfterBytes", 20000000}}))
        std::fprintf(stderr, "the fake server refused the stall: %s\n", qPrintable(server.errorString()));
    const QStringList running{QStringLiteral("城市更新 现场采访.mp4"), QStringLiteral("早间新闻 素材.mxf")};
    for (int i = 0; i < running.size(); ++i) {
        const QString id = QStringLiteral("run%1").arg(i);
        // The files are 60,000,000 and 80,000,000 bytes long, so a stop at 20,000,000 is a third
        // of the first and a quarter of the second, and the two rows differ. The size given to the
        // stored file below must stay equal to the pattern's length.
        rig.serve(id + ".bin", dl::patternBytes(60000000 + i * 20000000, i));
        rig.addServerTask(id, {dl::storedFile(id + ".bin", 60000000 + i * 20000000, running.at(i))}, running.at(i));
        // Fixed creation times, 2024-06-01 and 2024-06-02, keep the pictures the same from run to
        // run and make these two newer than the rows added below.
        rig.exec(QStringLiteral("update TSK_DOWNLOAD set CREATED=? where TASKID=?"),
                 {QStringLiteral("2024-06-0%1 09:30:00").arg(i + 1), id});
    }
    rig.addRow({{"ID", "w1"}, {"NAME", "夜间新闻 片尾.mov"}, {"STATUS", 0}, {"FILESIZE", 0},
                {"CREATED", "2024-05-31 18:00:00"}});
    // 251658240 of 734003200 bytes is about 34 percent, so this row shows a partly filled bar
    // without any transfer.
    rig.addRow({{"ID", "p1"}, {"NAME", "体育快讯 集锦.mp4"}, {"STATUS", 2}, {"FILESIZE", 734003200},
                {"PROGRESS", 251658240}, {"CREATED", "2024-05-30 08:12:45"}});
    // The name carries markup on purpose: the picture shows whether the list prints the tags as
    // text or applies them. Progress is exactly a tenth of the size.
    rig.addRow({{"ID", "e1"}, {"NAME", "天气预报 <b>0601</b>.mxf"}, {"STATUS", 4}, {"FILESIZE", 52428800},
                {"PROGRESS", 5242880}, {"ERRORINFO", "源文件不存在"}, {"CREATED", "2024-05-29 07:00:00"}});
    const QStringList done{QStringLiteral("城市更新 现场图片.png"), QStringLiteral("财经访谈 全片.mp4"),
                           QStringLiteral("文化周刊 第12期.mxf"), QStringLiteral("民生热线 录音.m4a")};
    for (int i = 0; i < done.size(); ++i) {
        // Size and progress are equal, as for a complete file. They run from 123456789 for the
        // first row to 493827156 for the fourth, and the LL suffix makes the variants 64 bits
        // wide.
        rig.addRow({{"ID", QStringLiteral("f%1").arg(i)}, {"NAME", done.at(i)}, {"STATUS", 5},
                    {"FILESIZE", (i + 1) * 123456789LL}, {"PROGRESS", (i + 1) * 123456789LL},
                    {"CREATED", QStringLiteral("2024-05-2%1 10:00:00").arg(i)},
                    {"FINISHED", QStringLiteral("2024-05-2%1 10:0%2:30").arg(i).arg(i + 3)}});
    }
    // Comes after all the inserts, so the manager starts with the full set of tasks in the table.
    rig.manager->init();

    SessionStandIn session;
    ModelStandIn res(QStringLiteral("QresModel")), tree(QStringLiteral("QTreeModel")),
        upload(QStringLiteral("QUploadModel"));
    QQmlEngine engine;
    exposeShellStandIns(engine.rootContext(), &session, {&res, &tree, &upload});
    // The rig holds the manager through a smart pointer, so the engine must never delete it as
    // well.
    QQmlEngine::setObjectOwnership(rig.manager.get(), QQmlEngine::CppOwnership);
    engine.rootContext()->setContextProperty(QStringLiteral("DownloadManager"), rig.manager.get());

    QQuickWindow *root = makeShellWindow(engine, 60, 100);
    // Nothing is left to delete on this path; otherwise the window is owned here and freed in the
    // final callback.
    if (!root)
        return 1;
    QObject *header = findIn(root, QStringLiteral("launcherHeaderObjName"));
    QObject *layout = findIn(root, QStringLiteral("launcherLayoutObjName"));
    QObject *page = findIn(root, QStringLiteral("taskPage"));
    QObject *theme = root->property("config").value<QObject *>();
    // These functions are written in QML and have no C++ declaration, so they are called by name
    // with every argument wrapped in a QVariant.
    QMetaObject::invokeMethod(root, "show", Q_ARG(QVariant, QStringLiteral("init")));
    QMetaObject::invokeMethod(header, "showUserName", Q_ARG(QVariant, QStringLiteral("u1")),
                              Q_ARG(QVariant, QStringLiteral("张伟")));
    // Five is the number of unfinished rows: two running, plus w1, p1 and e1. Change it along with
    // the rows.
    QMetaObject::invokeMethod(root, "downCountNotice", Q_ARG(QVariant, 5));
    auto entry = [&](const char *name) { return findIn(page, QString::fromLatin1(name)); };
    // Looks the entry up at the moment of the click. The steps copy this lambda, but it still
    // refers to locals of main, which stay alive because the steps run before main returns.
    auto click = [&](const char *name) { QMetaObject::invokeMethod(entry(name), "clicked"); };

    // One failed picture sets this to 1 and it is never reset, so the later pictures are still
    // attempted but the program ends with an error.
    int rc = 0;
    auto save = [&](const QString &name) {
        if (!saveScreen(root->grabWindow(), out.filePath(name)))
            rc = 1;
    };

    QList<ScreenStep> steps;
    // The downloads get going first.
    steps.append({[=] { QMetaObject::invokeMethod(layout, "tabTo", Q_ARG(QVariant, QStringLiteral("download"))); },
                  [] {}});
    for (int t = 0; t < 2; ++t) {
        const QString suffix = t == 0 ? QStringLiteral("-white.png") : QStringLiteral("-black.png");
        steps.append({[=] {
                          theme->setProperty("currentTheme", t);
                          click("entryDownloadRunning");
                          // Two rows checked, as a user would before a control.
                          QObject *panel = findIn(page, QStringLiteral("transRightDownRunningPanelObjectName"));
                          // The plain click comes first and the Ctrl click second, so that the
                          // second row is added to the first.
                          QMetaObject::invokeMethod(panel, "clickRow", Q_ARG(QVariant, 2), Q_ARG(QVariant, 0));
                          QMetaObject::invokeMethod(panel, "clickRow", Q_ARG(QVariant, 3),
                                                    Q_ARG(QVariant, int(Qt::ControlModifier)));
                      },
                      [=, &save] { save(QStringLiteral("transfer-running") + suffix); }});
        // Relies on the rows checked in the step before; the delete button asks about those.
        steps.append({[=] {
                          QObject *bar = findIn(page, QStringLiteral("transferHeaderBar"));
                          QMetaObject::invokeMethod(bar, "deleteClicked");
                      },
                      [=, &save] {
                          save(QStringLiteral("transfer-confirm") + suffix);
                          QObject *bar = findIn(page, QStringLiteral("transferHeaderBar"));
                          QObject *dialog = bar->property("confirmDialog").value<QObject *>();
                          // Cancelling keeps the tasks in the list and clears the dialog away
                          // before the next picture.
                          QMetaObject::invokeMethod(dialog, "cancel");
                      }});
        steps.append({[=] { click("entryDownloadFinished"); },
                      [=, &save] { save(QStringLiteral("transfer-finished") + suffix); }});
        steps.append({[=] { click("entryUploadRunning"); },
                      [=, &save] { save(QStringLiteral("transfer-empty") + suffix); }});
    }

    // Longer than the theme fade; the downloads move on meanwhile.
    const int status = runScreenSteps(steps, 1500, [&] {
        // The window must go while the engine, the session and the models its bindings use still
        // exist, so it is deleted before the loop ends.
        delete root;
        app.exit(rc);
    });
    rig.stop();
    return status;
}

#include "moc_shellstandins.cpp"
