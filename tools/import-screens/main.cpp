// Renders the import dialog in both themes to PNG files, for people to look
// at: the dialog with a separated video grouped with its audio tracks and
// tags on the catalogue side, and the folder chooser. Run it through
// import-screens.sh (under Xvfb).
//
//   import-screens <output directory>

#include "launcherglobal.h"
#include "qmltypes.h"
#include "screensteps.h"
#include "shellstandins.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>
#include <cstdio>

int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(qml);
    QGuiApplication app(argc, argv);
    QDir out;
    if (const int code = screenOutputDir(argc, argv, &out))
        return code;
    registerLauncherQmlTypes();
    launcher::sLoginInfo->userId = QStringLiteral("demo");

    // A card's folder: one video stored with its tracks and notes, and more.
    QTemporaryDir media;
    QVariantList urls;
    for (const char *name : {"interviewV0.mp4", "interviewA1.wav", "interviewA2.wav", "interview.txt", "street.mov",
                             "skyline.jpg", "script.docx"}) {
        const QString path = media.filePath(QString::fromUtf8(name));
        QFile f(path);
        // An unusable temporary folder ends here too, since its filePath() is then empty and the
        // open fails.
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        // One byte makes the file exist. The content is the same for all seven, so only the names
        // tell a video from a document.
        f.write("x");
        urls << QUrl::fromLocalFile(path);
    }

    SessionStandIn session;
    const QJsonArray tagGroups{
        QJsonObject{{"category", "tagPerson"}, {"key", "tagPerson"}, {"name", "人物"}, {"tags", QJsonArray{"张三", "李四"}}},
        QJsonObject{{"category", "tagLocation"}, {"key", "tagLocation"}, {"name", "地点"}, {"tags", QJsonArray{"北京"}}},
        QJsonObject{{"category", "tagOther"}, {"key", "tagOther"}, {"name", "内容"}, {"tags", QJsonArray{"采访"}}}};
    for (const char *cls : {"视音频", "图片", "文档", "音频", "其他"})
        session.classTagCategories.insert(QString::fromUtf8(cls), tagGroups);
    ModelStandIn res(QStringLiteral("QresModel")), tree(QStringLiteral("QTreeModel")),
        upload(QStringLiteral("QUploadModel")), download(QStringLiteral("DownloadManager"));
    // Each key is a parent id and its array holds that parent's children. For example, "f-news" is
    // listed under "_PUBLIC_DOMAIN_" with hasChildren set, and its own key then supplies "f-am".
    res.folderTrees = QJsonObject{
        {"u1", QJsonArray{QJsonObject{{"id", "p-1"}, {"name", "我的素材"}, {"domainType", 2}}}},
        {"_PUBLIC_DOMAIN_", QJsonArray{QJsonObject{{"id", "f-news"}, {"name", "新闻"}, {"domainType", 0}, {"hasChildren", true}},
                                       QJsonObject{{"id", "f-topic"}, {"name", "专题"}, {"domainType", 0}}}},
        {"f-news", QJsonArray{QJsonObject{{"id", "f-am"}, {"name", "早间新闻"}, {"domainType", 0}}}},
        {"_GROUP_DOMAIN_", QJsonArray{QJsonObject{{"id", "g-1"}, {"name", "两会报道"}, {"domainType", 1}}}}};
    QQmlEngine engine;
    exposeShellStandIns(engine.rootContext(), &session, {&res, &tree, &upload, &download});

    QQuickWindow *root = makeShellWindow(engine, 60, 60);
    if (!root)
        return 1;
    QObject *theme = root->property("config").value<QObject *>();
    QObject *dialog = findIn(root, QStringLiteral("importFileDialog"));
    if (!dialog) {
        std::fprintf(stderr, "no import dialog\n");
        return 1;
    }
    QMetaObject::invokeMethod(root, "show", Q_ARG(QVariant, QStringLiteral("init")));
    const QVariantList scpIn{QVariantMap{{"id", "scp-1"}, {"name", "新闻快速入库"}, {"fileNameRule", 1}}};
    QMetaObject::invokeMethod(root, "loadScpInList", Q_ARG(QVariant, scpIn));
    QVariantList classes;
    for (const auto &c : {std::make_pair("视音频", 0), std::make_pair("图片", 3), std::make_pair("文档", 4)})
        classes << QVariantMap{{"name", QString::fromUtf8(c.first)}, {"resourceType", c.second}};
    QMetaObject::invokeMethod(root, "loadResourceClassify", Q_ARG(QVariant, classes));

    // The saving steps set this by reference. One failed picture does not stop the remaining ones.
    int rc = 0;
    QList<ScreenStep> steps;
    for (int t = 0; t < 2; ++t) {
        const QString suffix = t == 0 ? QStringLiteral("-white.png") : QStringLiteral("-black.png");
        // The copies taken by [=] matter: t and suffix are gone by the time the steps run, after
        // this loop. Pass 0 writes import-dialog-white.png, pass 1 import-dialog-black.png.
        steps.append({[=] {
                          theme->setProperty("currentTheme", t);
                          QMetaObject::invokeMethod(dialog, "openImportFileDialog", Q_ARG(QVariant, urls),
                                                    Q_ARG(QVariant, -5), Q_ARG(QVariant, false));
                      },
                      [=, &rc] {
                          if (!saveScreen(root->grabWindow(), out.filePath(QStringLiteral("import-dialog") + suffix)))
                              rc = 1;
                      }});
        // Needs the dialog that the previous step opened.
        steps.append({[=] {
                          QObject *line = dialog->property("folderLine").value<QObject *>();
                          QMetaObject::invokeMethod(line, "openFolderChooser");
                      },
                      [=, &rc] {
                          if (!saveScreen(root->grabWindow(), out.filePath(QStringLiteral("folder-chooser") + suffix)))
                              rc = 1;
                          QObject *chooser = dialog->property("selectFolderDialog").value<QObject *>();
                          QMetaObject::invokeMethod(chooser, "close");
                          // Leaves the dialog closed, so the second theme starts by opening it
                          // afresh.
                          QMetaObject::invokeMethod(dialog, "cancel");
                      }});
    }
    const int loop = runScreenSteps(steps, 1300, [&] {
        delete root;
        QCoreApplication::quit();
    });
    // A failed save takes precedence over the loop's own code.
    return rc ? rc : loop;
}

#include "moc_shellstandins.cpp"
