// Renders the transfer page's upload lists in both themes to PNG files, for
// people to look at: the running uploads mid-transfer to the fake server
// (which takes their chunks slowly), one the service refused, the finished
// list, and the ingest tool's exchange lists. The page runs in the real shell
// document with the real upload manager on a task database made from the
// schema; the session object and the other models are stand-ins. Run it
// through upload-screens.sh (under Xvfb).
//
//   upload-screens <output directory>

#include "qmltypes.h"
#include "screensteps.h"
#include "shellstandins.h"
#include "uploadmanagerfixture.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <cstdio>

using namespace UploadManagerFixture;

// Fills a task database with uploads in several states, starts the real upload manager against a
// slow fake server, and photographs four lists of the transfer page in each theme. The task ids
// tie the parts together: the server's pacing and refusal settings use the ids of the rows
// inserted later. Limits and rows must be in place before the manager is initialised. The pictures
// are taken by timed steps, and the workers are stopped only after the event loop has ended.
int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(qml);
    QGuiApplication app(argc, argv);
    QDir out;
    if (const int code = screenOutputDir(argc, argv, &out))
        return code;
    QTemporaryDir files;
    FakeServerProcess server;
    SessionDb db;
    // The checks run in this order and stop at the first failure, so no server is started without
    // a directory for the files.
    if (!files.isValid() || !startSessionServer(server) || !db.isValid()) {
        std::fprintf(stderr, "the fake server or the task database did not start\n");
        return 1;
    }
    registerLauncherQmlTypes();
    setSession(1);
    // Without retries, the refused upload can reach its failed state before the first picture.
    launcher::retryUploadMaxCount = 0;
    // The keys under pacing and refusals must match ids in the task table below; a renamed task
    // would lose its slow transfer or its refusal. The escaped path reads \\nas01\production once
    // compiled.
    server.setState({{"appointment", QJsonObject{{"isOss", false}, {"path", "/production/upload"},
                                                  {"relativePath", "upload/2024"}, {"storageType", 1},
                                                  {"uncPath", "\\\\nas01\\production"}}},
                     {"pluploadPacing", QJsonObject{{"up-run0", 1500}, {"up-run1", 1500}, {"imp-run0", 1500}}},
                     {"pluploadRefusals", QJsonObject{{"up-refused", "存储空间不足,上传被拒绝"}}}});

    // The user's uploads in every state.
    struct Task { const char *id; const char *name; int status; const char *source; qint64 size; };
    // Status 2 marks the tasks to be transferred, 3 the paused one and 6 the finished ones. The
    // source, Launcher or Import, separates the ordinary uploads from the exchange lists.
    const Task tasks[] = {
        {"up-run0", "城市更新 现场采访", 2, "Launcher", 60 * MiB}, {"up-run1", "早间新闻 素材", 2, "Launcher", 80 * MiB},
        {"up-refused", "天气预报 <b>0601</b>", 2, "Launcher", 3 * MiB}, {"up-paused", "体育快讯 集锦", 3, "Launcher", 40 * MiB},
        {"up-wait", "夜间新闻 片尾", 2, "Launcher", 90 * MiB},
        {"up-done0", "财经访谈 全片", 6, "Launcher", 123456789}, {"up-done1", "文化周刊 第12期", 6, "Launcher", 23456789},
        {"imp-run0", "收录:现场信号", 2, "Import", 70 * MiB}, {"imp-done0", "收录:电话连线", 6, "Import", 3456789}};
    for (const Task &t : tasks) {
        const QString path = files.path() + QLatin1Char('/') + t.id + QStringLiteral(".mxf");
        // Each task gets a file of its stated size, as the manager reads the data from disk.
        writeFile(path, t.size, 1, true);
        Row r;
        r.id = QString::fromLatin1(t.id);
        r.status = t.status;
        r.source = QString::fromLatin1(t.source);
        r.filePath = path;
        r.dest.clear();
        insertRow(db, r);
        // A second statement sets the columns the row was not given. The paused task gets a third
        // of its size, 13981013 of 41943040 bytes, finished ones their full size and the rest 0.
        // Only finished tasks get a time; for the others the null string is stored as NULL.
        db.exec(QStringLiteral("update TSK_UPLOAD set RESOURCENAME=?,UPLOADEDSIZE=?,FINISHED=? where ID=?"),
                {QString::fromUtf8(t.name), t.status == 3 ? t.size / 3 : (t.status == 6 ? t.size : 0),
                 t.status == 6 ? QStringLiteral("2026-01-02 10:00:00") : QString(), r.id});
    }
    // Five rows have status 2, one more than this limit, so they cannot all start at once. It is
    // set before the manager exists.
    launcher::maxUploadTaskCount = 4;
    TestUploadManager manager(nullptr);
    manager.init();

    SessionStandIn session;
    ModelStandIn res(QStringLiteral("QresModel")), tree(QStringLiteral("QTreeModel"));
    QQmlEngine engine;
    exposeShellStandIns(engine.rootContext(), &session, {&res, &tree});
    // The manager is a local variable, so the engine must not try to delete it.
    QQmlEngine::setObjectOwnership(&manager, QQmlEngine::CppOwnership);
    engine.rootContext()->setContextProperty(QStringLiteral("QUploadModel"), &manager);

    QQuickWindow *root = makeShellWindow(engine, 60, 100);
    if (!root)
        return 1;
    QObject *header = findIn(root, QStringLiteral("launcherHeaderObjName"));
    QObject *layout = findIn(root, QStringLiteral("launcherLayoutObjName"));
    QObject *page = findIn(root, QStringLiteral("taskPage"));
    QObject *theme = root->property("config").value<QObject *>();
    QMetaObject::invokeMethod(root, "show", Q_ARG(QVariant, QStringLiteral("init")));
    QMetaObject::invokeMethod(header, "showUserName", Q_ARG(QVariant, QStringLiteral("u1")),
                              Q_ARG(QVariant, QStringLiteral("张伟")));
    // Six rows are unfinished: the five with status 2 and the paused one.
    QMetaObject::invokeMethod(root, "taskCountNotice", Q_ARG(QVariant, 6));
    auto click = [&](const char *name) { QMetaObject::invokeMethod(findIn(page, QString::fromLatin1(name)), "clicked"); };

    int rc = 0;
    // Keeps going after a failed picture and remembers the failure in rc for the exit code.
    auto save = [&](const QString &name) {
        if (!saveScreen(root->grabWindow(), out.filePath(name)))
            rc = 1;
    };

    QList<ScreenStep> steps;
    steps.append({[=] { QMetaObject::invokeMethod(layout, "tabTo", Q_ARG(QVariant, QStringLiteral("transfer"))); },
                  [] {}});
    // The uploads get going; the refused one fails.
    steps.append({[] {}, [] {}});
    for (int t = 0; t < 2; ++t) {
        const QString suffix = t == 0 ? QStringLiteral("-white.png") : QStringLiteral("-black.png");
        steps.append({[=] {
                          theme->setProperty("currentTheme", t);
                          click("entryUploadRunning");
                          QObject *panel = findIn(page, QStringLiteral("transRightRunningPanelObjectName"));
                          // A modifier of 0 is a plain click, so just this one row is selected.
                          QMetaObject::invokeMethod(panel, "clickRow", Q_ARG(QVariant, 3), Q_ARG(QVariant, 0));
                      },
                      [=, &save] { save(QStringLiteral("uploads-running") + suffix); }});
        steps.append({[=] { click("entryUploadFinished"); },
                      [=, &save] { save(QStringLiteral("uploads-finished") + suffix); }});
        steps.append({[=] { click("entryExchangeRunning"); },
                      [=, &save] { save(QStringLiteral("uploads-exchange-running") + suffix); }});
        steps.append({[=] { click("entryExchangeFinished"); },
                      [=, &save] { save(QStringLiteral("uploads-exchange-finished") + suffix); }});
    }

    // Two opening steps and four for each theme make ten, of which eight save a picture.
    const int status = runScreenSteps(steps, 2000, [&] {
        // Deleted inside the callback, while the engine and the manager its bindings refer to are
        // still there.
        delete root;
        app.exit(rc);
    });
    // The workers use the manager, the database, the files and the server, so they are joined
    // before main returns and destroys those.
    manager.stopAndJoinWorkers(10000);
    return status;
}

#include "moc_shellstandins.cpp"
