// Renders the client's shell in both themes to PNG files, for people to look
// at: the main window on each tab, the settings dialog's four pages, a toast
// queue and the desktop widget. Run it through shell-screens.sh (under Xvfb).
//
//   shell-screens <output directory>

#include "launcherglobal.h"
#include "qmltypes.h"
#include "screensteps.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include "shellstandins.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QVariant>
#include <cstdio>
#include <functional>

namespace {

QQuickWindow *windowTitled(const QString &title)
{
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->title() == title && w->isVisible())
            return qobject_cast<QQuickWindow *>(w);
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(qml);
    QGuiApplication app(argc, argv);
    QDir out;
    if (const int code = screenOutputDir(argc, argv, &out))
        return code;
    registerLauncherQmlTypes();
    launcher::sLoginInfo->userId = QStringLiteral("demo");

    // What the session object answers the shell while these pictures are taken.
    SessionStandIn session;
    session.settings = QStringLiteral(
        R"({"isTopMainWindow":false,"workMode":1,"dragUseHightCodeFile":true,)"
        R"("maxUploadTaskCount":5,"maxDownloadTaskCount":5,"downloadPath":"/home/user/DownloadPath"})");
    session.startOnPower = true;
    session.canMount = true;
    session.mountSucceeds = false;
    session.downloadPath = QStringLiteral("/home/user/DownloadPath");
    ModelStandIn res(QStringLiteral("QresModel")), tree(QStringLiteral("QTreeModel")),
        upload(QStringLiteral("QUploadModel")), download(QStringLiteral("DownloadManager"));
    QQmlEngine engine;
    exposeShellStandIns(engine.rootContext(), &session, {&res, &tree, &upload, &download});

    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/main.qml")));
    auto *root = qobject_cast<QQuickWindow *>(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setPosition(60, 160);
    QObject *header = findIn(root, QStringLiteral("launcherHeaderObjName"));
    QObject *layout = findIn(root, QStringLiteral("launcherLayoutObjName"));
    QObject *settings = findIn(root, QStringLiteral("settingLayout"));
    QObject *theme = root->property("config").value<QObject *>();
    QMetaObject::invokeMethod(root, "show", Q_ARG(QVariant, QStringLiteral("init")));
    QMetaObject::invokeMethod(header, "showUserName", Q_ARG(QVariant, QStringLiteral("u1")),
                              Q_ARG(QVariant, QStringLiteral("张三")));
    QMetaObject::invokeMethod(root, "taskCountNotice", Q_ARG(QVariant, 3));
    QMetaObject::invokeMethod(root, "downCountNotice", Q_ARG(QVariant, 1200));

    // A result page in both library lists: every type, a banner, a score.
    QJsonArray rows;
    const int types[] = {0, 1, 3, 7, 100, 4, 0, 3};
    const int statuses[] = {6, 1, 0, 1, 1, 1, 7, 5};
    for (int i = 0; i < 8; ++i) {
        rows.append(QJsonObject{{"id", QStringLiteral("r%1").arg(i)}, {"type", types[i]},
                                {"name", QStringLiteral("示例资源 %1").arg(i + 1)}, {"status", statuses[i]},
                                {"fileSize", 1048576.0 * (i + 1)}, {"created", "2026-12-01 09:30:00"},
                                {"creatorName", "张三"}, {"extName", types[i] == 7 ? "" : "mp4"},
                                {"score", i == 2 ? 0.87 : 0.0}, {"downStatus", i == 1 ? 2 : 0}});
    }
    const QString page = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"currentPage", 1}, {"totalPage", 3}, {"totalCount", 42}, {"resourceList", rows}})
            .toJson(QJsonDocument::Compact));
    for (const char *name : {"resoureLibFileListObjectName", "assetLibFileListObjectName"}) {
        QObject *list = findIn(root, QString::fromLatin1(name));
        if (!list || !QMetaObject::invokeMethod(list, "refreshResourceFileList", Q_ARG(QVariant, false),
                                                Q_ARG(QVariant, page))) {
            std::fprintf(stderr, "no file list %s\n", name);
            return 1;
        }
    }
    QObject *productList = findIn(root, QStringLiteral("resoureLibFileListObjectName"));

    int rc = 0;
    auto save = [&](const QImage &image, const QString &name) {
        if (!saveScreen(image, out.filePath(name)))
            rc = 1;
    };

    // Each step sets a scene up; the picture is taken when the next one starts.
    QList<ScreenStep> steps;
    for (int t = 0; t < 2; ++t) {
        const QString suffix = t == 0 ? QStringLiteral("-white.png") : QStringLiteral("-black.png");
        const QStringList tabs{QStringLiteral("生产库"), QStringLiteral("资产库"), QStringLiteral("任务")};
        const QStringList tabFiles{QStringLiteral("main-production"), QStringLiteral("main-asset"),
                                   QStringLiteral("main-tasks")};
        for (int i = 0; i < tabs.size(); ++i) {
            steps.append({[=] {
                              theme->setProperty("currentTheme", t);
                              layout->setProperty("activeTab", tabs.at(i));
                          },
                          [=, &save] { save(root->grabWindow(), tabFiles.at(i) + suffix); }});
        }
        steps.append({[=] {
                          layout->setProperty("activeTab", QStringLiteral("生产库"));
                          QMetaObject::invokeMethod(productList, "switchShowView", Q_ARG(QVariant, false));
                      },
                      [=, &save] {
                          save(root->grabWindow(), QStringLiteral("main-production-list") + suffix);
                          QMetaObject::invokeMethod(productList, "switchShowView", Q_ARG(QVariant, true));
                      }});
        for (int page = 0; page < 4; ++page) {
            steps.append({[=] {
                              QMetaObject::invokeMethod(header, "openSettingLayout");
                              settings->setProperty("activeIndex", page);
                          },
                          [=, &save] {
                              save(root->grabWindow(), QStringLiteral("settings-page%1").arg(page + 1) + suffix);
                              QMetaObject::invokeMethod(settings, "closeDialog");
                          }});
        }
        steps.append({[=] {
                          for (const char *text : {"开启拖拽模式成功", "关闭了拖拽模式", "下载后才能拖拽出去哟!"})
                              QMetaObject::invokeMethod(root, "showToast", Q_ARG(QVariant, QString::fromUtf8(text)));
                      },
                      [=, &save] {
                          // The toasts are windows of their own above the main
                          // window: put them together with it.
                          const QRect area(root->x(), root->y() - 160, root->width(), root->height() + 160);
                          QImage canvas(area.size(), QImage::Format_ARGB32);
                          canvas.fill(QColor("#5A6B7D"));
                          QPainter p(&canvas);
                          p.drawImage(root->position() - area.topLeft(), root->grabWindow());
                          for (QWindow *w : QGuiApplication::topLevelWindows()) {
                              auto *q = qobject_cast<QQuickWindow *>(w);
                              if (q && q != root && q->isVisible() && q->flags().testFlag(Qt::ToolTip))
                                  p.drawImage(q->position() - area.topLeft(), q->grabWindow());
                          }
                          p.end();
                          save(canvas, QStringLiteral("toasts") + suffix);
                      }});
        steps.append({[] {},
                      [=, &save] {
                          QQuickWindow *widget = windowTitled(QStringLiteral("Launcher float"));
                          if (!widget) {
                              std::fprintf(stderr, "no desktop widget\n");
                              return;
                          }
                          QMetaObject::invokeMethod(widget, "showPercent", Q_ARG(QVariant, 37.5));
                          widget->grabWindow();
                          QImage canvas(120, 120, QImage::Format_ARGB32);
                          canvas.fill(t == 0 ? QColor("#E8ECF0") : QColor("#202326"));
                          QPainter p(&canvas);
                          p.drawImage(35, 35, widget->grabWindow());
                          p.end();
                          save(canvas.scaled(240, 240), QStringLiteral("desktop-widget") + suffix);
                          QMetaObject::invokeMethod(widget, "statusChanged", Q_ARG(QVariant, 6));
                      }});
    }

    // Longer than the theme fade and the toasts' rise.
    return runScreenSteps(steps, 1300, [&] {
        delete root;
        app.exit(rc);
    });
}

#include "moc_shellstandins.cpp"
