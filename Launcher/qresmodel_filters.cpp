// The local file filters of the import, the folder space of an import
// target, the shown library tabs, the automatic login switch, and the
// permission question for one or more resources.

#include "qresmodel.h"

#include "database/database.h"
#include "launcherglobal.h"
#include "webNet/webnet.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>

namespace {

// The extension of a local path: taken from its file name, from the last "."
// on (the dot included); a name without "." is its own extension.
QString extensionOf(const QString &path)
{
    // "/d/a.tar.gz" gives ".gz" and "/d/README" gives "README". Cutting off the folders first
    // keeps a dot in a folder name out of it: "/d.x/file" gives "file". Only "/" is taken as a
    // separator.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.mid(dot) : name;
}

bool inLocalLists(const QString &ext)
{
    // Built once, on the first call, so the four lists must be filled by then; later changes to
    // them are not seen. The lookup is exact: a token needs its leading dot, and ".MP4" does not
    // match ".mp4".
    static const QSet<QString> known = [] {
        QSet<QString> s;
        for (const QString *list : {&launcher::VIDEO_POSTFIX, &launcher::AUDIO_POSTFIX, &launcher::PICTURE_POSTFIX,
                                    &launcher::DOC_POSTFIX}) {
            const QStringList tokens = list->split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString &t : tokens)
                s.insert(t);
        }
        return s;
    }();
    return known.contains(ext);
}

// The refusals of one filter call, in the order met.
struct FilterOutcome
{
    // Serves both the message and as memory: an extension listed here is not asked about again.
    // Accepted extensions are not remembered and are asked about for each file.
    QStringList refused;
    bool refusedForName = false;
    QJsonArray accepted;

    // Takes the file, or refuses its extension (once: a refused extension is
    // not asked about again).
    template <typename Ask>
    void decide(const QString &path, const QString &ext, Ask canUpload)
    {
        if (refused.contains(ext))
            return;
        if (canUpload(ext))
            accepted.append(path);
        else
            refused.append(ext);
    }

    QJsonObject result(const QString &unsupportedText, const QString &nameText) const
    {
        QJsonObject o;
        // Speaks of extensions only: a call that refused files just for their names still reports
        // allSupport true. With ".abc" and ".xyz" refused, the message is filled with ".abc .xyz".
        // Both texts are present only when there is something to tell.
        o.insert(QStringLiteral("allSupport"), refused.isEmpty());
        if (!refused.isEmpty())
            o.insert(QStringLiteral("noSupportMsg"), unsupportedText.arg(refused.join(QLatin1Char(' '))));
        o.insert(QStringLiteral("hasFilterSomeCharacter"), refusedForName);
        if (refusedForName)
            o.insert(QStringLiteral("hasFilterSomeNotice"), nameText);
        o.insert(QStringLiteral("localFileJsonArray"), accepted);
        return o;
    }
};

} // namespace

bool QresModel::extensionCanUpload(const QString &ext)
{
    // The local lists are asked first, so the server is needed only for an extension they do not
    // hold; without a client such an extension is refused.
    if (inLocalLists(ext))
        return true;
    if (!launcher::webNet) {
        qWarning() << "extensionCanUpload: no server client; refused" << ext;
        return false;
    }
    return launcher::webNet->checkFileTypeCanSupport(ext);
}

QJsonObject QresModel::filesExtensionFilter(QJsonArray files)
{
    const auto ask = [this](const QString &ext) { return extensionCanUpload(ext); };
    FilterOutcome out;
    for (const QJsonValue &v : files) {
        const QString path = v.toString();
        const QString ext = extensionOf(path);
        // A file of a refused extension is passed over before its name is seen.
        if (out.refused.contains(ext))
            continue;
        // Tested on the whole path, so a "--" in a folder name refuses the file as well.
        if (path.contains(QLatin1String("--"))) {
            out.refusedForName = true;
            continue;
        }
        out.decide(path, ext, ask);
    }
    return out.result(QStringLiteral("不支持后缀为%1的文件上传"), QStringLiteral("带特殊字符--的文件无法导入"));
}

QJsonObject QresModel::urlListToLocalFileJsonListWithExtensionFilter(QList<QUrl> list)
{
    qDebug() << "urlListToLocalFileJsonListWithExtensionFilter " << list;
    const auto ask = [this](const QString &ext) { return extensionCanUpload(ext); };
    FilterOutcome out;
    for (const QUrl &url : list) {
        // Non-local URLs and folders are skipped without a trace in the result; neither flag
        // changes for them.
        if (!url.isLocalFile()) {
            qDebug() << "ignore a non-local url:" << url;
            continue;
        }
        const QString path = url.toLocalFile();
        qDebug().noquote() << "localFile:" << path;
        if (QFileInfo(path).isDir()) {
            qDebug() << "ignore folder";
            continue;
        }
        // The name is tested before the extension here, the other way round than in
        // filesExtensionFilter. With ".xyz" already refused, a later "a--b.xyz" still sets the
        // name flag here, while there it is passed over.
        if (path.contains(QLatin1String("--"))) {
            out.refusedForName = true;
            continue;
        }
        out.decide(path, extensionOf(path), ask);
    }
    return out.result(QStringLiteral("不支持后缀为%1的文件上传！"), QStringLiteral("带特殊字符--的文件无法导入！"));
}

bool QresModel::isSingleDir(QList<QUrl> list)
{
    qDebug() << "isSingleDir() list:" << list;
    // The size test comes first, so first() is never called on an empty list. A path that does not
    // exist is no directory and gives false.
    return list.size() == 1 && list.first().isLocalFile() && QFileInfo(list.first().toLocalFile()).isDir();
}

void QresModel::getFolderSpace(int domainType, QString folderId)
{
    // The pair -1, -1 is the signal's value for "no space to show". Domain type 2 and the group
    // root get it at once, without a request.
    if (domainType == 2 || folderId == QLatin1String("_GROUP_DOMAIN_")) {
        emit folderSpaceSig(-1, -1);
        return;
    }
    // Other types emit nothing at all. Of the two left, 0 is asked for as "public" and 1 as
    // "group"; after an accepted request nothing is emitted from here.
    if (domainType != 0 && domainType != 1)
        return;
    const QString kind = domainType == 0 ? QStringLiteral("public") : QStringLiteral("group");
    if (!launcher::webNet || !launcher::webNet->GetFolderSpace(folderId, kind, launcher::loginSnapshot().tenantId)) {
        // Nothing was asked: the picker shows that there is no space to show.
        qWarning().noquote() << "getFolderSpace: no request for" << folderId;
        emit folderSpaceSig(-1, -1);
    }
}

QJsonObject QresModel::getSystemTabShowInfo()
{
    QJsonObject o;
    o.insert(QStringLiteral("showProductLib"), true);
    // The product library is shown in every case, the second tab only when the system type is 2.
    o.insert(QStringLiteral("showAssertLib"), launcher::systemtype == 2);
    return o;
}

void QresModel::resetAutoLogin()
{
    const QString userId = launcher::loginSnapshot().userId;
    int ret = -1;
    // The user id selects the row to change, so this has to run while the login is still held;
    // with an empty id nothing is written and the log shows -1.
    if (launcher::DB && !userId.isEmpty())
        ret = launcher::DB->update(QStringLiteral("CAM_LOGIN"), {{QStringLiteral("USERID"), userId}},
                                   {{QStringLiteral("AUTOLOGIN"), QStringLiteral("0")}});
    qDebug() << "resetAutoLogin db ret " << ret;
}

QJsonObject QresModel::userCanOpearte(QString operation, QString resourceId)
{
    const QStringList ids = resourceId.split(QLatin1Char(','));
    QJsonArray resourceIds;
    for (const QString &id : ids)
        resourceIds.append(id);
    const LoginInfo login = launcher::loginSnapshot();
    QJsonObject body;
    body.insert(QStringLiteral("tenantId"), login.tenantId);
    body.insert(QStringLiteral("userId"), login.userId);
    body.insert(QStringLiteral("operation"), operation);
    body.insert(QStringLiteral("resourceIds"), resourceIds);
    const QString text = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Indented));
    qDebug().noquote() << "QresModel userCanOpearte requestParamStr:" << text;
    if (!launcher::webNet)
        return QJsonObject();
    const QJsonDocument reply = QJsonDocument::fromJson(launcher::webNet->userCanOpearte(text).toUtf8());
    const QJsonArray results = reply.object().value(QLatin1String("results")).toArray();
    // The empty object returned here has no "canOperate", which a reader using toBool sees as not
    // allowed.
    if (!reply.isObject() || results.isEmpty()) {
        qWarning().noquote() << "userCanOpearte: no answer for" << operation << resourceId;
        return QJsonObject();
    }
    // For a single id the server's first entry is returned as it came. For several it serves as
    // the frame: its other fields stay those of the first entry, and only canOperate is replaced.
    QJsonObject answer = results.first().toObject();
    if (ids.size() > 1) {
        // Several resources: allowed only when every one of them is.
        bool all = true;
        // Looks each id up by value, so the order of the results does not matter. For "3,5" with
        // an entry allowing only 3, the id 5 finds no match and the answer is false. The ids in
        // the results must be strings to match.
        for (const QString &id : ids) {
            bool allowed = false;
            for (const QJsonValue &r : results) {
                const QJsonObject o = r.toObject();
                if (o.value(QLatin1String("id")).toString() == id && o.value(QLatin1String("canOperate")).toBool())
                    allowed = true;
            }
            all = all && allowed;
        }
        answer.insert(QStringLiteral("canOperate"), all);
    }
    return answer;
}
