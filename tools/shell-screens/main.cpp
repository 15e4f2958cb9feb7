// Renders the client's shell in both themes to PNG files, for people to look
// at: the main window on each tab (both libraries in both views), the
// settings dialog's four pages, a toast queue, the desktop widget, the
// library's edit dialogs, the search box's picture popup, the cropper page in
// the real web view, the camera popup without a camera, both menus of the
// list and the download-folder dialog. Run it through shell-screens.sh (under Xvfb).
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
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>
#include <QtWebView>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The library model as the edit dialogs ask it while their pictures are
// taken: a few folders, favourites, access entries and principals.
class EditModelStandIn : public ModelStandIn
{
    Q_OBJECT
public:
    using ModelStandIn::ModelStandIn;
    // Builds one tree node in the form the folder lists use. It is public and static because main
    // also calls it for the folders of the move and copy dialogs.
    static QVariantMap folder(const QString &id, const QString &name, bool hasChildren)
    {
        return {{"id", id}, {"name", name}, {"hasChildren", hasChildren}, {"domainType", 0}};
    }
    Q_INVOKABLE QString getUserId() { return QStringLiteral("demo"); }
    // Gives one folder with a nested child and one without, so both kinds of node appear. The
    // child list goes under "children" of the node whose hasChildren is true.
    Q_INVOKABLE QVariantList loadUserFolderList()
    {
        QVariantMap used = folder("fav-1", "常用素材", true);
        used.insert("children", QVariantList{folder("fav-1-a", "片头", false)});
        return {used, folder("fav-2", "选题参考", false)};
    }
    Q_INVOKABLE QVariantList findNodeWithPathByName(const QVariantList &, const QString &) { return {}; }
    Q_INVOKABLE QVariantList loadResTreeByParentId(int, const QString &) { return {}; }
    // Entries are separated by semicolons. Each has an id, a colon and a name, then a number and a
    // role after commas. needParent selects a different single entry instead of adding to the two
    // others.
    Q_INVOKABLE QString getAclContentList(const QString &, bool needParent)
    {
        return needParent ? QStringLiteral("o-1:总台,12,Viewer")
                          : QStringLiteral("u-7:王五,10,Editor;r-1:编辑部,11,Viewer");
    }
    Q_INVOKABLE bool aclReadFailed() { return false; }
    Q_INVOKABLE void tryGetOrganizationTree() {}
    // The search text and page number are ignored here and in the two lists below: each query gets
    // the same ten rows.
    Q_INVOKABLE QVariantMap getRoleList(const QString &, int) { return page("roleid", "description", "编辑"); }
    Q_INVOKABLE QVariantMap getUserList(const QString &, int) { return page("id", "workNo", "用户"); }
    Q_INVOKABLE QVariantMap getGroupList(const QString &, int) { return page("id", "code", "项目"); }

private:
    // The caller passes the id key and the extra key because the three lists name these fields
    // differently. For getUserList, row 0 is id "p-0", workNo "说明 0" and name "用户0". The total of
    // 37 is a fixed figure above the ten rows supplied.
    static QVariantMap page(const char *key, const char *extra, const QString &name)
    {
        QVariantList list;
        for (int i = 0; i < 10; ++i)
            list << QVariantMap{{key, QStringLiteral("p-%1").arg(i)}, {"name", name + QString::number(i)},
                                {extra, QStringLiteral("说明 %1").arg(i)}};
        return {{"list", list}, {"currentPage", 0}, {"totalNumber", 37}};
    }
};

// The session stand-in with the cropper pages of the source tree.
class ScreenSession : public SessionStandIn
{
    Q_OBJECT
public:
    // Theme 0 gets cropper.html and any other value cropper-back.html. CROPPER_HTML_DIR has to
    // expand to a string literal, since QStringLiteral takes nothing else.
    Q_INVOKABLE QUrl getHtmlUrl(int currentTheme)
    {
        return QUrl::fromLocalFile(QStringLiteral(CROPPER_HTML_DIR)
                                   + (currentTheme != 0 ? QStringLiteral("/cropper-back.html")
                                                        : QStringLiteral("/cropper.html")));
    }
    // Answers true at once, without opening a dialog.
    Q_INVOKABLE bool showDownPathDialog() { return true; }
};

// A picture to crop: an evening sky over two hills.
QString writeCropperPicture(const QString &dir)
{
    QImage image(900, 560, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs in image coordinates from top to bottom. Its last stop lies at 0.7 of 560,
    // about pixel 392, and the colour stays constant below that.
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor("#1E3C72"));
    sky.setColorAt(0.7, QColor("#F3A76B"));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#FFE9A8"));
    p.drawEllipse(QPointF(560, 300), 70, 70);
    // Both hills are ellipses centred below the bottom edge at 560, so only their tops show: this
    // one rises to 620 - 230 = 390, the next to 660 - 240 = 420.
    p.setBrush(QColor("#2F4B3A"));
    p.drawEllipse(QPointF(220, 620), 420, 230);
    p.setBrush(QColor("#233A2C"));
    p.drawEllipse(QPointF(760, 660), 380, 240);
    p.end();
    // The name holds a space, a # and non-ASCII characters. Put into a URL as plain text, the #
    // would start a fragment, so users of this path must convert it with QUrl::fromLocalFile.
    const QString path = dir + QStringLiteral("/晚霞 #1.png");
    // An empty string reports a failed save; main checks for it before any step is built.
    return image.save(path) ? path : QString();
}

// Finds a visible top-level window by its exact title. The result is null when no window matches,
// and also when the first match is not a QQuickWindow, because the search ends there.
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
    // The cropper page runs in a web view, set up before the application.
    QtWebView::initialize();
    QGuiApplication app(argc, argv);
    QDir out;
    // A nonzero code ends the program here, before any QML object exists.
    if (const int code = screenOutputDir(argc, argv, &out))
        return code;
    registerLauncherQmlTypes();
    // The same id comes from EditModelStandIn::getUserId and is the creatorId of the row used for
    // the row menu, so the three have to change together.
    launcher::sLoginInfo->userId = QStringLiteral("demo");

    // What the session object answers the shell while these pictures are taken.
    ScreenSession session;
    // The two adjacent raw literals join into one JSON object. The comma that ends the first piece
    // is part of the JSON and must stay.
    session.settings = QStringLiteral(
        R"({"isTopMainWindow":false,"workMode":1,"dragUseHightCodeFile":true,)"
        R"("maxUploadTaskCount":5,"maxDownloadTaskCount":5,"downloadPath":"/home/user/DownloadPath"})");
    session.startOnPower = true;
    session.canMount = true;
    session.mountSucceeds = false;
    session.downloadPath = QStringLiteral("/home/user/DownloadPath");
    EditModelStandIn res(QStringLiteral("QresModel"));
    ModelStandIn tree(QStringLiteral("QTreeModel")),
        upload(QStringLiteral("QUploadModel")), download(QStringLiteral("DownloadManager"));
    // Declared after the session and the models, so it is destroyed before them and QML never
    // outlives the objects its context refers to.
    QQmlEngine engine;
    exposeShellStandIns(engine.rootContext(), &session, {&res, &tree, &upload, &download});

    QQuickWindow *root = makeShellWindow(engine, 60, 160);
    if (!root)
        return 1;
    QObject *header = findIn(root, QStringLiteral("launcherHeaderObjName"));
    QObject *layout = findIn(root, QStringLiteral("launcherLayoutObjName"));
    QObject *settings = findIn(root, QStringLiteral("settingLayout"));
    // This object carries the theme for the whole shell: the steps switch themes by writing its
    // currentTheme, 0 for the white pictures and 1 for the black ones.
    QObject *theme = root->property("config").value<QObject *>();
    // The library's edit dialogs, over the header like the pages' own.
    QMap<QString, QObject *> dialogs;
    // The document path is also the key in dialogs, so the last one has to be looked up with its
    // directory, as "share/ShareDialog".
    for (const char *doc : {"NewFolderDialog", "SelectFavoriteFolderDialog", "ShareResLinkDialog",
                            "ShareResLinkSuccessDialog", "share/ShareDialog"}) {
        QQmlComponent c(&engine, QUrl(QStringLiteral("qrc:/qml/resourceLib/%1.qml").arg(QLatin1String(doc))));
        // The parent is passed as an initial property so that it is already set while the dialog's
        // bindings are first evaluated.
        QObject *d = c.createWithInitialProperties({{"parent", QVariant::fromValue(header)}});
        if (!d) {
            std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
            return 1;
        }
        // This sets the QObject owner, which is separate from the visual parent given above. The
        // created object belongs to the caller, so without it nothing would delete the dialog
        // along with the header.
        d->setParent(header);
        dialogs.insert(QString::fromLatin1(doc), d);
    }
    QObject *moveCopy = findIn(root, QStringLiteral("moveCopyToDialog"));
    // Untyped parameters of QML functions are QVariant to C++, and invokeMethod matches the
    // signature exactly. An argument passed as a plain QString or int would not find the function.
    QMetaObject::invokeMethod(root, "show", Q_ARG(QVariant, QStringLiteral("init")));
    QMetaObject::invokeMethod(header, "showUserName", Q_ARG(QVariant, QStringLiteral("u1")),
                              Q_ARG(QVariant, QStringLiteral("张三")));
    QMetaObject::invokeMethod(root, "taskCountNotice", Q_ARG(QVariant, 3));
    QMetaObject::invokeMethod(root, "downCountNotice", Q_ARG(QVariant, 1200));
    // A user with every right, on a server that offers picture and face search.
    QVariantMap rights;
    for (const char *right : {"downloadPower", "resourcesBasicOperation", "resourceAdmin", "resourcesOperater",
                              "resourcesOperaternorPlus", "resourceCopy", "resourceMove"})
        rights.insert(QString::fromLatin1(right), true);
    QMetaObject::invokeMethod(root, "setUserPrivilegeList", Q_ARG(QVariant, rights));
    const QVariantMap pictureSearchEnv{{"searchMode", 3}, {"useVectorSearch", true}};
    QMetaObject::invokeMethod(root, "updateEnvSig", Q_ARG(QVariant, pictureSearchEnv));

    // A result page in both library lists: every type, a banner, a score.
    QJsonArray resultRows;
    // Both arrays are read with the same index as the loop below, so their lengths and the bound
    // of 8 must stay equal.
    const int types[] = {0, 1, 3, 7, 100, 4, 0, 3};
    const int statuses[] = {6, 1, 0, 1, 1, 1, 7, 5};
    for (int i = 0; i < 8; ++i) {
        // For i = 2 the row is "r2", named 示例资源 3, with type 3, status 0, 3145728 bytes and the
        // only nonzero score. For i = 3 the type is 7, which leaves extName empty.
        resultRows.append(QJsonObject{{"id", QStringLiteral("r%1").arg(i)}, {"type", types[i]},
                                {"name", QStringLiteral("示例资源 %1").arg(i + 1)}, {"status", statuses[i]},
                                {"fileSize", 1048576.0 * (i + 1)}, {"created", "2026-12-01 09:30:00"},
                                {"creatorName", "张三"}, {"extName", types[i] == 7 ? "" : "mp4"},
                                {"score", i == 2 ? 0.87 : 0.0}, {"downStatus", i == 1 ? 2 : 0}});
    }
    // The lists take the page as JSON text, not as an object. The totals of 3 pages and 42 items
    // are fixed and do not follow from the eight rows.
    const QString page = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"currentPage", 1}, {"totalPage", 3}, {"totalCount", 42}, {"resourceList", resultRows}})
            .toJson(QJsonDocument::Compact));
    for (const char *name : {"resoureLibFileListObjectName", "assetLibFileListObjectName"}) {
        QObject *list = findIn(root, QString::fromLatin1(name));
        // invokeMethod also returns false when the list has no function with this signature, so a
        // renamed function stops the run here instead of giving empty pictures.
        if (!list || !QMetaObject::invokeMethod(list, "refreshResourceFileList", Q_ARG(QVariant, false),
                                                Q_ARG(QVariant, page))) {
            std::fprintf(stderr, "no file list %s\n", name);
            return 1;
        }
    }
    QObject *productList = findIn(root, QStringLiteral("resoureLibFileListObjectName"));
    QObject *assetList = findIn(root, QStringLiteral("assetLibFileListObjectName"));
    QObject *searchBox = findIn(root, QStringLiteral("searchBoxObjectName"));
    QObject *downFolderDialog = findIn(root, QStringLiteral("selectDownFolderDialog"));
    // The directory is deleted with this object. It therefore lives in main's scope, where the
    // file still exists when the cropper steps load it.
    QTemporaryDir pictures;
    const QString cropperPicture = writeCropperPicture(pictures.path());
    if (!searchBox || !downFolderDialog || cropperPicture.isEmpty()) {
        std::fprintf(stderr, "no search box, download-folder dialog or cropper picture\n");
        return 1;
    }
    // Reads the popup from the search box at each call, so the closures hold only the search box
    // and no popup pointers.
    auto popupOf = [searchBox](const char *name) { return searchBox->property(name).value<QObject *>(); };

    int rc = 0;
    // Steps hold this closure by reference, and it refers to rc and out in turn, so all three must
    // stay alive until the last step has run.
    auto save = [&](const QImage &image, const QString &name) {
        if (!saveScreen(image, out.filePath(name)))
            rc = 1;
    };

    // The search box's popups, both menus of the list and the download-folder
    // dialog, on the production library.
    auto appendSearchSteps = [&](QList<ScreenStep> &steps, const QString &suffix) {
        // Closes all three popups whichever one was shown, so the steps need not track what their
        // setup opened.
        auto closeAll = [=] {
            for (const char *popup : {"cropper", "camera", "picturePopup"})
                QMetaObject::invokeMethod(popupOf(popup), "close");
        };
        steps.append({[=] {
                          // The search and menu steps after this one select no tab themselves and
                          // depend on it running first.
                          layout->setProperty("activeTab", QStringLiteral("生产库"));
                          QMetaObject::invokeMethod(searchBox, "togglePicturePopup", Q_ARG(QVariant, true));
                      },
                      [=, &save] {
                          save(root->grabWindow(), QStringLiteral("search-picture-popup") + suffix);
                          closeAll();
                      }});
        // The web engine takes its time to start and load the page: the
        // picture is taken some ticks later, more for the first start.
        const bool first = suffix.contains(QLatin1String("white"));
        // Hands over the picture as if it had been chosen, after closing the popup that would
        // cover the page. The second closure is empty because the page is not ready to be
        // photographed yet.
        steps.append({[=] {
                          QMetaObject::invokeMethod(searchBox, "togglePicturePopup", Q_ARG(QVariant, false));
                          QMetaObject::invokeMethod(searchBox, "pictureChosen",
                                                    Q_ARG(QVariant, QUrl::fromLocalFile(cropperPicture)));
                      },
                      [] {}});
        // Empty steps serve as waiting time. At 1300 ms each, six add 7.8 seconds in the white
        // pass and two add 2.6 seconds in the black one.
        for (int i = 0; i < (first ? 6 : 2); ++i)
            steps.append({[] {}, [] {}});
        steps.append({[] {},
                      [=, &save] {
                          save(root->grabWindow(), QStringLiteral("search-cropper") + suffix);
                          closeAll();
                      }});
        // The picture popup is opened first and the camera popup on top of it, so closeAll has
        // both to close.
        steps.append({[=] {
                          QMetaObject::invokeMethod(searchBox, "togglePicturePopup", Q_ARG(QVariant, true));
                          QMetaObject::invokeMethod(popupOf("camera"), "openCamera");
                      },
                      [=, &save] {
                          save(root->grabWindow(), QStringLiteral("search-camera") + suffix);
                          closeAll();
                      }});
        // Read once while the list is being built, so the menu object must already exist at this
        // point and remain the same one for the whole run.
        QObject *rowMenu = productList->property("rowMenu").value<QObject *>();
        QVariantMap row = resultRows.at(0).toObject().toVariantMap();
        // The result rows have no creatorId. Adding the signed-in user's id makes this row one of
        // the user's own.
        row.insert(QStringLiteral("creatorId"), QStringLiteral("demo"));
        steps.append({[=] {
                          QMetaObject::invokeMethod(rowMenu, "openPopMenu", Q_ARG(QVariant, 260), Q_ARG(QVariant, 90),
                                                    Q_ARG(QVariant, row));
                      },
                      [=, &save] {
                          save(root->grabWindow(), QStringLiteral("menu-row") + suffix);
                          QMetaObject::invokeMethod(rowMenu, "close");
                      }});
        steps.append({[=] {
                          QMetaObject::invokeMethod(productList, "openListMenu", Q_ARG(QVariant, 520), Q_ARG(QVariant, 300));
                      },
                      [=, &save] {
                          save(root->grabWindow(), QStringLiteral("menu-list") + suffix);
                          // Unlike the row menu, this one is looked up when the step runs, after
                          // openListMenu has been called.
                          QMetaObject::invokeMethod(findIn(productList, QStringLiteral("simpleRightMenu")), "close");
                      }});
        steps.append({[=] {
                          // A default QVariant reaches QML as undefined. Both are still passed,
                          // because the call is matched by its number of arguments.
                          QMetaObject::invokeMethod(downFolderDialog, "openDialog", Q_ARG(QVariant, QVariant()),
                                                    Q_ARG(QVariant, QVariant()));
                      },
                      [=, &save] {
                          save(root->grabWindow(), QStringLiteral("dialog-download-folder") + suffix);
                          QMetaObject::invokeMethod(downFolderDialog, "close");
                      }});
    };

    // Each step sets a scene up; the picture is taken when the next one starts.
    QList<ScreenStep> steps;
    // Queues a full pass for each theme. t, suffix and the other loop locals are gone when the
    // steps run, which is why the closures copy them and take only save by reference.
    for (int t = 0; t < 2; ++t) {
        const QString suffix = t == 0 ? QStringLiteral("-white.png") : QStringLiteral("-black.png");
        const QStringList tabs{QStringLiteral("生产库"), QStringLiteral("资产库"), QStringLiteral("任务")};
        const QStringList tabFiles{QStringLiteral("main-production"), QStringLiteral("main-asset"),
                                   QStringLiteral("main-tasks")};
        for (int i = 0; i < tabs.size(); ++i) {
            // The theme is set in the tab steps only; the list, search, settings, toast and widget
            // steps of the same pass inherit it. The two lists run in parallel: t = 1 and i = 2
            // give main-tasks-black.png.
            steps.append({[=] {
                              theme->setProperty("currentTheme", t);
                              layout->setProperty("activeTab", tabs.at(i));
                          },
                          [=, &save] { save(root->grabWindow(), tabFiles.at(i) + suffix); }});
        }
        // The list view as the tool bar's view buttons switch it.
        for (QObject *list : {productList, assetList}) {
            const bool product = list == productList;
            QObject *bar = findIn(root, product ? QStringLiteral("panToolsBarCombObjectName")
                                                : QStringLiteral("assetPanToolsBarCombObjectName"));
            // Sets the bar's state and the list's view together so the buttons agree with what is
            // shown. Without a bar the list still switches.
            auto showThumbs = [list, bar](bool thumbs) {
                if (bar)
                    bar->setProperty("thumbView", thumbs);
                QMetaObject::invokeMethod(list, "switchShowView", Q_ARG(QVariant, thumbs));
            };
            steps.append({[=] {
                              layout->setProperty("activeTab", product ? QStringLiteral("生产库") : QStringLiteral("资产库"));
                              showThumbs(false);
                          },
                          [=, &save] {
                              save(root->grabWindow(),
                                   (product ? QStringLiteral("main-production-list") : QStringLiteral("main-asset-list")) + suffix);
                              // Going back to thumbnails after the picture matters for the next
                              // pass, whose tab steps expect that view and do not set it.
                              showThumbs(true);
                          }});
        }
        appendSearchSteps(steps, suffix);
        // activeIndex counts from 0 and the file names from 1, so index 0 is saved as
        // settings-page1.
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
        // All three are requested in one step, so the picture shows them queued together.
        steps.append({[=] {
                          for (const char *text : {"开启拖拽模式成功", "关闭了拖拽模式", "下载后才能拖拽出去哟!"})
                              QMetaObject::invokeMethod(root, "showToast", Q_ARG(QVariant, QString::fromUtf8(text)));
                      },
                      [=, &save] {
                          // The toasts are windows of their own above the main
                          // window: put them together with it.
                          const QRect area(root->x(), root->y() - 160, root->width(), root->height() + 160);
                          // The canvas covers the window plus a strip of 160 pixels above it, so
                          // the window itself is drawn at (0, 160). The fill is needed because a
                          // new ARGB32 image is uninitialised and the strip is not covered by the
                          // window.
                          QImage canvas(area.size(), QImage::Format_ARGB32);
                          canvas.fill(QColor("#5A6B7D"));
                          QPainter p(&canvas);
                          p.drawImage(root->position() - area.topLeft(), root->grabWindow());
                          for (QWindow *w : QGuiApplication::topLevelWindows()) {
                              auto *q = qobject_cast<QQuickWindow *>(w);
                              // testFlag asks for every bit of Qt::ToolTip, so a plain popup
                              // window does not match. Windows that are not Qt Quick ones fail the
                              // cast and are skipped.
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
                          // The image of this grab is dropped. It renders the widget once with the
                          // new percentage before the grab that is kept.
                          widget->grabWindow();
                          QImage canvas(120, 120, QImage::Format_ARGB32);
                          // The widget is placed 35 pixels in from the left and top on a backdrop
                          // that suits the theme. Doubling the canvas afterwards makes that margin
                          // 70 pixels.
                          canvas.fill(t == 0 ? QColor("#E8ECF0") : QColor("#202326"));
                          QPainter p(&canvas);
                          p.drawImage(35, 35, widget->grabWindow());
                          p.end();
                          save(canvas.scaled(240, 240), QStringLiteral("desktop-widget") + suffix);
                          QMetaObject::invokeMethod(widget, "statusChanged", Q_ARG(QVariant, 6));
                      }});
    }

    // The edit dialogs in both themes: each scene opens one, the picture is
    // the main window with it, then it closes.
    const QVariantList rows{QVariantMap{{"id", "r-1"}, {"name", "城市更新 采访 005"}}};
    const QVariantList folders{EditModelStandIn::folder("f-news", "新闻素材", true),
                               EditModelStandIn::folder("f-sport", "体育素材", false)};
    // open shows the dialog and returns the object to be closed after the picture. It runs once
    // per theme, so it must work again on a dialog that was closed before.
    struct Scene {
        QString file;
        std::function<QObject *()> open;
    };
    // The closures refer to main's locals, such as dialogs, moveCopy, rows and folders, and
    // copying a Scene into a step copies only those references. The locals must therefore outlive
    // the steps.
    const QList<Scene> scenes{
        {"new-folder", [&] {
             QObject *d = dialogs.value("NewFolderDialog");
             QMetaObject::invokeMethod(d, "openNewFolderDialog", Q_ARG(QVariant, "f-news"));
             return d;
         }},
        {"rename", [&] {
             // The same dialog object as in the scene before, opened in its other mode, so that
             // scene has to close it first.
             QObject *d = dialogs.value("NewFolderDialog");
             QMetaObject::invokeMethod(d, "openRenameResDialog", Q_ARG(QVariant, "f-1"), Q_ARG(QVariant, "城市新闻"),
                                       Q_ARG(QVariant, 7), Q_ARG(QVariant, 0), Q_ARG(QVariant, "_PUBLIC_DOMAIN_"));
             return d;
         }},
        {"move-to", [&] {
             // All four root lists get the same two folders before the dialog opens. The copy-to
             // scene does not set them again and relies on this scene coming earlier.
             for (const char *p : {"nodePersonListInit", "nodeGroupListInit", "nodePubListInit", "nodeAssertListInit"})
                 moveCopy->setProperty(p, folders);
             QMetaObject::invokeMethod(moveCopy, "openDialog", Q_ARG(QVariant, true), Q_ARG(QVariant, true),
                                       Q_ARG(QVariant, rows));
             return moveCopy;
         }},
        {"copy-to", [&] {
             QMetaObject::invokeMethod(moveCopy, "openDialog", Q_ARG(QVariant, false), Q_ARG(QVariant, false),
                                       Q_ARG(QVariant, rows));
             moveCopy->setProperty("currentIndex", 2);
             return moveCopy;
         }},
        {"asset-move", [&] {
             QObject *d = findIn(root, QStringLiteral("assertMoveDialog"));
             d->setProperty("nodeAssertListInit", folders);
             QMetaObject::invokeMethod(d, "openDialog", Q_ARG(QVariant, rows));
             return d;
         }},
        {"favourite-folder", [&] {
             QObject *d = dialogs.value("SelectFavoriteFolderDialog");
             QMetaObject::invokeMethod(d, "openDialog", Q_ARG(QVariant, "r-1"));
             return d;
         }},
        {"share-link", [&] {
             QObject *d = dialogs.value("ShareResLinkDialog");
             QMetaObject::invokeMethod(d, "openDialog", Q_ARG(QVariant, rows.at(0)));
             return d;
         }},
        {"share-link-success", [&] {
             QObject *d = dialogs.value("ShareResLinkSuccessDialog");
             QMetaObject::invokeMethod(d, "openDialog", Q_ARG(QVariant, "http://127.0.0.1/share/abc123"),
                                       Q_ARG(QVariant, "城市更新 采访 005"), Q_ARG(QVariant, "高码"), Q_ARG(QVariant, 30));
             return d;
         }},
        {"access-rights", [&] {
             QObject *d = dialogs.value("share/ShareDialog");
             QMetaObject::invokeMethod(d, "openDialog", Q_ARG(QVariant, "r-1"), Q_ARG(QVariant, "f-news"),
                                       Q_ARG(QVariant, false));
             return d;
         }},
        {"select-users", [&] {
             // Opened from the access dialog, as a user reaches it.
             QObject *share = dialogs.value("share/ShareDialog");
             // The selection dialog is a property of the access dialog, so both are open in the
             // picture. Only the inner one is returned; the access dialog is closed separately
             // after each scene.
             QMetaObject::invokeMethod(share, "openDialog", Q_ARG(QVariant, "r-1"), Q_ARG(QVariant, "f-news"),
                                       Q_ARG(QVariant, false));
             QObject *d = share->property("selectDialog").value<QObject *>();
             QMetaObject::invokeMethod(d, "openDialog");
             d->setProperty("currentIndex", 1);
             return d;
         }},
    };
    for (int t = 0; t < 2; ++t) {
        const QString suffix = t == 0 ? QStringLiteral("-white.png") : QStringLiteral("-black.png");
        for (const Scene &scene : scenes) {
            // The two closures of a step have their own copies of what they capture. The shared
            // pointer lets the second see the dialog the first stored; a plain pointer would still
            // be null there.
            auto opened = std::make_shared<QObject *>(nullptr);
            steps.append({[=] {
                              theme->setProperty("currentTheme", t);
                              *opened = scene.open();
                          },
                          [=, &save] {
                              save(root->grabWindow(), QStringLiteral("dialog-") + scene.file + suffix);
                              if (*opened)
                                  QMetaObject::invokeMethod(*opened, "close");
                              // Needed after select-users, where the object closed above is the
                              // inner dialog and the access dialog would stay open over the next
                              // scene.
                              QMetaObject::invokeMethod(dialogs.value("share/ShareDialog"), "close");
                          }});
        }
    }

    // Longer than the theme fade and the toasts' rise.
    return runScreenSteps(steps, 1300, [&] {
        delete root;
        app.exit(rc);
    });
}

#include "moc_shellstandins.cpp"
#include "main.moc"
