// Opening a resource: the player Vistrel, started detached beside the main
// window with one start parameter, or the desktop's default application for
// other media, local previews and web addresses.

#include "qresmodel.h"

#include "baseslotsclass.h"
#include "detachedstart.h"
#include "download/downloadnames.h"
#include "launcherglobal.h"
#include "platform/desktopopen.h"
#include "platform/shareroot.h"
#include "resrowrules.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>
#include <QWindow>

namespace {

// Values may hold "&", "=", "?" or "|": each is percent-encoded so that it
// can never be read as another key; the player decodes every value.
QString piece(const char *key, const QString &value)
{
    // Everything but letters, digits and "-._~" is encoded, so the result is pure ASCII and
    // fromLatin1 loses nothing. The key is written as it stands, with its leading "?" or "&":
    // piece("&userName=", "a&b") gives "&userName=a%26b".
    return QLatin1String(key) + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString frames(double value)
{
    // The cast drops the fraction, 12.9 giving "12". It also avoids QString::number(double), whose
    // default six digits would turn 1234567 into "1.23457e+06".
    return QString::number(qint64(value));
}

// A share path in UNC form (\\host\share\dir\file) as a path under the share
// root (<root>/share/dir/file); empty when it names ".." or nothing.
QString localShareFile(const QString &uncPath)
{
    return downloadnames::shareSourcePath(uncPath, launcher::shareMountRoot());
}

bool isWebAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

// "?pos=" has to stay the first piece, since each later key brings its own "&". An invalid
// geometry is how the caller says that no window could be measured.
QString QresModel::playerStartParameter(const QJsonObject &resObj, bool isAssetLib, const QRect &geometry)
{
    const QString ccid = resObj.value(QLatin1String("ccid")).toString();
    const double inpoint = resObj.value(QLatin1String("inpoint")).toDouble();
    const double outpoint = resObj.value(QLatin1String("outpoint")).toDouble();
    const bool clipClass = isClipClass(ccid);
    // A favourite counts as a clip when it covers less than the whole resource, or when its class
    // says so. With resLength 500, the range 100 to 300 qualifies (500 > 200), while 0 to 500 does
    // not (500 > 500 is false) unless clipClass is set.
    const bool clipFavourite = resObj.value(QLatin1String("isFavoritesRes")).toBool()
                               && (resObj.value(QLatin1String("resLength")).toDouble() > outpoint - inpoint || clipClass);
    const QString linkResId = resObj.value(QLatin1String("linkResId")).toString();
    // The first match wins: a clip class plays its rootId, a link the resource it points to, and
    // anything else its own id.
    const QString resourceId = clipClass ? resObj.value(QLatin1String("rootId")).toString()
                               : !linkResId.isEmpty() ? linkResId
                                                      : resObj.value(QLatin1String("id")).toString();
    const bool inOut = clipFavourite || (isAssetLib && resObj.value(QLatin1String("fileStatus")).toInt() > 1);
    const LoginInfo login = launcher::loginSnapshot();

    QString param;
    if (geometry.isValid()) {
        // The position is the window's top right corner: x 200, width 1280 and y 50 give
        // "1480|50", sent as "1480%7C50". QRect::right() would be one less, as it is x + width -
        // 1.
        param = piece("?pos=", QStringLiteral("%1|%2").arg(geometry.x() + geometry.width()).arg(geometry.y()))
                + piece("&width=", QString::number(geometry.width()))
                + piece("&height=", QString::number(geometry.height()));
    } else {
        // No main window: its edges are taken as 100; no size is known, so
        // none is sent and the player keeps its own.
        param = piece("?pos=", QStringLiteral("100|100"));
    }
    param += piece("&tenantId=", login.tenantId) + piece("&userId=", login.userId)
             + piece("&userName=", login.userName) + piece("&url=", launcher::hostAddres)
             + piece("&resourceId=", resourceId) + piece("&isProductLib=", isAssetLib ? "0" : "1");
    if (inOut)
        param += piece("&inpoint=", frames(inpoint)) + piece("&outpoint=", frames(outpoint));
    param += piece("&theme=", QString::number(launcher::preferencesSnapshot().currentTheme));
    return param;
}

// Only types 0, 1 and 3 reach the player; other types go to the desktop before the player's path
// is looked at, so they open without a player installed.
void QresModel::onPlayResObj(QJsonObject resObj, bool isAssetLib)
{
    qDebug().noquote() << "onPlayResObj isAssetLib:" << isAssetLib
                       << QString::fromUtf8(QJsonDocument(resObj).toJson(QJsonDocument::Compact));
    const QString streamMediaPath = resObj.value(QLatin1String("streamMediaPath")).toString();
    if (streamMediaPath.isEmpty()) {
        showToast(QStringLiteral("获取低码文件失败"));
        return;
    }
    const int type = resObj.value(QLatin1String("type")).toInt();
    if (type != 0 && type != 1 && type != 3) {
        const bool web = streamMediaPath.startsWith(QLatin1String("http"));
        openWithDesktop(streamMediaPath, web, QStringLiteral("该资源地址无效不能预览播放"));
        return;
    }
    const QString player = launcher::playerExePath;
    if (player.isEmpty() || !QFileInfo(player).isFile()) {
        showToast(QStringLiteral("请安装Vistrel播放器"));
        return;
    }
    // The path decides what the program is handed: one containing "/Vistrel" gets the composed
    // start parameter, another program just the bare stream path.
    const bool ownPlayer = player.contains(QLatin1String("/Vistrel"));
    QString argument = streamMediaPath;
    if (ownPlayer) {
        QRect geometry;
        // Without a session object, or when the shell root is no QWindow, geometry stays
        // default-constructed and therefore invalid, which selects the fallback position in
        // playerStartParameter. The geometry is read after resetWidth(), so it is not the one from
        // before that call.
        if (const QWindow *window = mBaseSlotsClass ? qobject_cast<QWindow *>(mBaseSlotsClass->shellRoot()) : nullptr) {
            mBaseSlotsClass->resetWidth();
            geometry = window->geometry();
        }
        argument = playerStartParameter(resObj, isAssetLib, geometry);
        qDebug().noquote() << "onPlayRes arguments:" << argument;
    }
    // The argument is one list element, so a stream path with spaces is not split here.
    if (!launcher::startDetachedProcess(player, QStringList{argument})) {
        qWarning().noquote() << "onPlayResObj: the player could not be started:" << player;
        return;
    }
    if (ownPlayer) {
        // Set only after a successful start, and only for the program that received the window
        // position.
        launcher::playerDetailInWindow = true;
        qDebug().noquote() << "startSuccess to Player:" << player;
    }
}

// The form of the path alone picks the route; type is merely logged. A share path is mapped to the
// mount, a web address has its slashes repaired, and other text is taken as a local path.
void QresModel::onPlayRes(int type, QString filePath)
{
    qDebug().noquote() << "onPlayRes filePath:" << filePath << " type:" << type;
    if (filePath.isEmpty()) {
        showToast(launcher::preferencesSnapshot().dragUseHightCodeFile
                      ? QStringLiteral("获取高码文件失败,请查看该资源文件是否存在")
                      : QStringLiteral("获取低码文件失败,请查看该文件是否转低码成功"));
        return;
    }
    if (filePath.startsWith(QLatin1String("\\\\"))) {
        const QString local = localShareFile(filePath);
        qDebug().noquote() << "QresMode onPlayRes final parh:" << local;
        if (local.isEmpty()) {
            qWarning().noquote() << "warn onPlayRes url is inValid" << filePath;
            showToast(QStringLiteral("播放文件地址无效或不存在"));
            return;
        }
        filePath = local;
    } else if (filePath.startsWith(QLatin1String("http"))) {
        filePath.replace(QLatin1String("/\\"), QLatin1String("/"));
        filePath.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The player takes its start parameter, not a bare address: every
        // web address goes to the desktop, whatever its type.
        openWithDesktop(filePath, true, QStringLiteral("播放文件地址无效或不存在"));
        return;
    }
    openWithDesktop(filePath, false, QStringLiteral("播放文件地址无效或不存在"));
}

// Returns true only when the desktop accepted the URL; before each false a toast has been shown,
// so callers need not report again. invalidToast is used for a bad address or a missing file, the
// fixed text for a refused or unopenable one.
bool QresModel::openWithDesktop(const QString &localPathOrUrl, bool webAddress, const QString &invalidToast)
{
    QUrl url;
    if (webAddress) {
        if (!isWebAddress(localPathOrUrl)) {
            qWarning().noquote() << "warn onPlayRes url is inValid" << localPathOrUrl;
            showToast(invalidToast);
            return false;
        }
        url = QUrl(localPathOrUrl, QUrl::StrictMode);
    } else {
        const QFileInfo info(localPathOrUrl);
        if (localPathOrUrl.isEmpty() || !info.exists()) {
            qWarning().noquote() << "warn onPlayRes url is inValid" << localPathOrUrl;
            showToast(invalidToast);
            return false;
        }
        // The desktop would run a program or a desktop entry: only plain
        // documents are opened.
        if (!info.isFile() || info.isExecutable()
            || info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0) {
            // Folders end here as well, and so does an ordinary document whose execute permission
            // is set.
            qWarning().noquote() << "warn onPlayRes openUrl refused, not a plain document:" << localPathOrUrl;
            showToast(QStringLiteral("该文件格式不支持预览"));
            return false;
        }
        // fromLocalFile keeps characters such as "#" or "?" part of the file name; parsing the
        // path as URL text would cut it there.
        url = QUrl::fromLocalFile(info.absoluteFilePath());
    }
    qDebug().noquote() << "onPlayRes url:" << url.toString();
    if (!launcher::openWithDefaultApplication(url)) {
        qWarning() << "warn onPlayRes openUrl fail";
        showToast(QStringLiteral("该文件格式不支持预览"));
        return false;
    }
    return true;
}
