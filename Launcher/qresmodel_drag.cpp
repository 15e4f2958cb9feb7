// Dragging resources out of the library into other programs: every row is
// offered as a local file (the mounted storage, the share mount or a copy in
// the download folder), beside a text with the resource ids for the client's
// own drop areas; the same data goes to the clipboard.

#include "qresmodel.h"

#include "baseslotsclass.h"
#include "download/downloadmanager.h"
#include "download/downloadnames.h"
#include "launcherglobal.h"
#include "platform/dragrunner.h"
#include "platform/shareroot.h"
#include "resrowrules.h"

#include <QClipboard>
#include <QCursor>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QMimeData>
#include <QPixmap>
#include <QWindow>

namespace {

// A path on the storage mounted by the rclone daemon from the main file's
// server path: a web address keeps its path after the authority, a share
// path its part after the host. Empty when nothing is left, or the path
// names ".." (it would leave the mount).
QString mountedPath(const QString &filePath, const QString &mountPoint)
{
    // Both branches leave a rest that begins with "/". A web address splits at "/" into scheme,
    // "", host, "a", "b.mp4"; the first three joined again make the base, and cutting its length
    // off leaves "/a/b.mp4".
    QString rest;
    if (filePath.startsWith(QLatin1String("http"))) {
        const QStringList parts = filePath.split(QLatin1Char('/'));
        // scheme, "" and authority form the base; without them there is no
        // path to look for.
        if (parts.size() < 3)
            return QString();
        const QString base = parts.mid(0, 3).join(QLatin1Char('/'));
        rest = filePath.mid(base.size());
    } else {
        // Drops the two leading backslashes, so \\host\vol\a.mp4 becomes "host/vol/a.mp4" and then
        // "/vol/a.mp4". A path with nothing after the host gives an empty rest.
        rest = filePath.mid(2);
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const int slash = rest.indexOf(QLatin1Char('/'));
        rest = slash >= 0 ? rest.mid(slash) : QString();
    }
    // Without a mount point the result is empty, which dragUrlOfRow treats like a file that does
    // not exist.
    if (mountPoint.isEmpty())
        return QString();
    return downloadnames::joinUnder(mountPoint, rest);
}

QMimeData *dragData(const QString &text, const QList<QUrl> &urls)
{
    // onDrapOut calls this twice, because the clipboard takes ownership of the object it is given
    // and the drag needs one of its own.
    auto *mime = new QMimeData;
    mime->setText(text);
    mime->setUrls(urls);
    return mime;
}

} // namespace

bool QresModel::useHightCodeFileDrag()
{
    return launcher::preferencesSnapshot().dragUseHightCodeFile;
}

QString QresModel::getDragIconSavePath()
{
    // Only builds the path and does not check the file; onDrapOut loads it when the dragged object
    // brings no image.
    qDebug().noquote() << "---QresModel getDragIconSavePath mTempDirPath:" << mTempDirPath;
    const QString path = mTempDirPath + QStringLiteral("/dragIcon.png");
    qDebug().noquote() << "---QresModel getDragIconSavePath dragIconTempPath:" << path;
    return path;
}

bool QresModel::canDragResFile(int currentDomainType)
{
    // Domain type 2 is allowed before any user right is looked at; other types need an
    // administrator or the global drag permission.
    if (currentDomainType == 2)
        return true;
    if (isAdministrator(launcher::loginSnapshot().userId) || launcher::globalDragResPower)
        return true;
    qDebug().noquote() << launcher::projectId + QStringLiteral(" can not drag File");
    return false;
}

// Resolves one row; false ends the whole drag (a downloaded copy that gives
// no valid URL).
bool QresModel::dragUrlOfRow(const QJsonObject &row, bool isAssetLib, QList<QUrl> &urls)
{
    // One snapshot serves the whole row, so the rules and the work mode come from the same state
    // of the preferences.
    const UserPreferences prefs = launcher::preferencesSnapshot();
    const ResRowRules rules = resRowRules(row, isAssetLib, prefs.dragUseHightCodeFile);
    const QString name = row.value(QLatin1String("name")).toString();

    // First route: whole files on the mounted storage. Once taken it is final: a file missing on
    // the mount shows a toast and does not fall back to the share or the download folder.
    if (!rules.clip && launcher::rCloneMount && !rules.assetPartial) {
        const QString local = mountedPath(row.value(QLatin1String("filePath")).toString(), launcher::mountPoint);
        qDebug().noquote() << "fileLocalPath:" << local;
        if (local.isEmpty() || !QFileInfo::exists(local)) {
            qWarning().noquote() << local << "  mount fail";
            showToast(QStringLiteral("文件挂载失败"));
            // True although no URL was added: the row's id stays in the text and the remaining
            // rows are still resolved.
            return true;
        }
        urls << QUrl::fromLocalFile(local);
        return true;
    }

    // Second route, for work mode 0 without the mount: a downloaded copy is preferred, and the
    // share path is used only when that copy does not exist.
    if (prefs.workMode == 0 && !rules.clip && !rules.assetPartial) {
        // The rate rule picks the file name, and below also the path. A row "A" with hiFileName
        // "b.mxf" is looked up as "A_b.mxf", after filterTargetName has passed over it.
        const QString chosen =
            row.value(rules.highRate ? QLatin1String("hiFileName") : QLatin1String("lowFileName")).toString();
        const QString copy = mDownloadManager ? mDownloadManager->getDownloadFilePath(
                                 launcher::filterTargetName(name + QLatin1Char('_') + chosen))
                                              : QString();
        QString local;
        if (!copy.isEmpty() && QFileInfo::exists(copy)) {
            local = copy;
        } else {
            local = downloadnames::shareSourcePath(
                row.value(rules.highRate ? QLatin1String("filePath") : QLatin1String("lowFilePath")).toString(),
                launcher::shareMountRoot());
        }
        qDebug().noquote() << "QresMode onDragOut final filePath:" << local
                           << " bVA:" << row.value(QLatin1String("bVA")).toBool();
        if (local.isEmpty() || !QFileInfo::exists(local)) {
            showToast(QStringLiteral("拖拽%1不存在,或者没有挂盘!")
                          .arg(rules.highRate ? QStringLiteral("高码文件") : QStringLiteral("低码文件")));
            return true;
        }
        urls << QUrl::fromLocalFile(local);
        return true;
    }

    qDebug().noquote() << "===========bVA==============" << row.value(QLatin1String("bVA")).toBool()
                       << " hiFile:" << rules.highRate << " taskName:" << rules.targetName;
    // Last route: clips, partial assets and whole files in other work modes. Only a copy that
    // already exists under the rules' target name counts; no download is started, and a missing
    // copy adds no URL and shows no message.
    const QString local = mDownloadManager ? mDownloadManager->getDownloadFilePath(rules.targetName) : QString();
    if (local.isEmpty() || !QFileInfo::exists(local))
        return true;
    const QUrl url = QUrl::fromLocalFile(local);
    if (!url.isValid()) {
        // The message shows the part after the last "/": "a/b/clip" gives "clip". Without a slash
        // lastIndexOf returns -1, so the cut starts at 0 and keeps the whole name.
        showToast(QStringLiteral("拖拽文件%1不存在,将被忽略").arg(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1)));
        return false;
    }
    urls << url;
    return true;
}

bool QresModel::onDrapOut(QJsonArray dragResList, QObject *dragObj, bool isAssetLib)
{
    qDebug().noquote() << "---START DropOut dragResList:"
                       << QString::fromUtf8(QJsonDocument(dragResList).toJson(QJsonDocument::Compact))
                       << "  icon:" << dragObj << " isAssetLib:" << isAssetLib;
    if (dragResList.isEmpty())
        return false;

    QStringList ids;
    QList<QUrl> urls;
    for (const QJsonValue &value : dragResList) {
        const QJsonObject row = value.toObject();
        const QString linkResId = row.value(QLatin1String("linkResId")).toString();
        // The linked resource's id goes before the row's own. Every row adds an id before its file
        // is resolved, so there can be more ids than URLs.
        ids << (linkResId.isEmpty() ? row.value(QLatin1String("id")).toString() : linkResId);
        if (!dragUrlOfRow(row, isAssetLib, urls))
            return false;
    }
    // Rows 7 and 9 give "MOXResourceId=7,9". When no row had a file the text becomes
    // "notDown&MOXResourceId=7,9", and the drag still runs with the ids alone.
    QString text = QStringLiteral("MOXResourceId=") + ids.join(QLatin1Char(','));
    if (urls.isEmpty()) {
        qDebug() << "QresMode onDragOut copyfile isEmpty";
        text.prepend(QStringLiteral("notDown&"));
    }

    // Reached only after all rows are resolved, so a drag that ends early leaves the clipboard as
    // it was.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(dragData(text, urls), QClipboard::Clipboard);
    else
        qWarning() << "onDrapOut: no clipboard; the drag goes on without it";

    QPixmap pixmap;
    // The object's "image" property comes first, then the saved icon file. With neither, the
    // pixmap stays null and the drag starts all the same.
    const QImage grabbed = dragObj ? dragObj->property("image").value<QImage>() : QImage();
    if (!grabbed.isNull())
        pixmap = QPixmap::fromImage(grabbed);
    else if (!pixmap.load(getDragIconSavePath()))
        qWarning().noquote() << "onDrapOut: no drag image at" << getDragIconSavePath();
    DragRunner::current()->run(this, dragData(text, urls), pixmap, QPoint(16, 16), Qt::CopyAction | Qt::LinkAction,
                               Qt::CopyAction);

    // shellRoot may be something other than a window; the cast then gives null and the cursor goes
    // to the fixed point. A window at (100, 50) puts it at (400, 250).
    const QWindow *window = mBaseSlotsClass ? qobject_cast<QWindow *>(mBaseSlotsClass->shellRoot()) : nullptr;
    QCursor::setPos(window ? QPoint(window->x() + 300, window->y() + 200) : QPoint(400, 300));
    qDebug() << "---END DropOut---拖拽完成";
    // True means that the drag was run, not that a target took the data: the result of run is not
    // looked at.
    return true;
}
