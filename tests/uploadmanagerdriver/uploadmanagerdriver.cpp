// Runs the upload manager as the client does after a login: the stored rows
// are resumed, and with --files an import of the files in that folder is
// submitted in pages of --per-page (the first at once, the rest through the
// submit loop). The process ends when every stored row of the user is done
// and no page waits. The manager's crash suite kills it at random and starts
// it again.
//
//   uploadmanager-driver --db FILE --server URL --tenant T --user U
//                        --token TOKEN [--files DIR --per-page N]
//                        [--mode 0|1 --share-root DIR --copy-pace-ms N]
//                        [--wait-go]
//
// --mode 0 copies into the share below --share-root (the default is 1,
// chunked uploads); --copy-pace-ms makes each block of a copy wait.
// --wait-go waits for a line on standard input before anything touches the
// database or the files, so that a test can load the next start while the
// current one runs.
//
// Standard output, one line each, flushed at once:
//   "S <rows>"   rows stored so far (after each page)
//   "E"          every stored row is done; the process ends with code 0
// Exit code 2 when the arguments or the database are unusable, or when the
// input ends before the line --wait-go waits for.

#include "database/database.h"
#include "launcherglobal.h"
#include "platform/shareroot.h"
#include "upload/uploadmanager.h"
#include "upload/uploadthread.h"
#include "webNet/networkhelper.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type >= QtWarningMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

class DriverManager : public UploadManager
{
public:
    using UploadManager::UploadManager;
    using UploadManager::mWaitSubmitList;
};

// Ids follow the file names, so a test can match rows, files and
// registrations.
QJsonObject page(const QStringList &paths, int total)
{
    QJsonArray items;
    for (const QString &path : paths) {
        const QFileInfo file(path);
        const QString id = QStringLiteral("t-") + file.completeBaseName();
        items.append(QJsonObject{{"id", id},
                                 {"parentid", ""},
                                 {"isVASeparate", false},
                                 {"resourceId", QStringLiteral("res-") + id},
                                 {"resourceName", file.completeBaseName()},
                                 {"type", 2},
                                 {"ccid", "news"},
                                 {"fileName", file.fileName()},
                                 {"filePath", path},
                                 {"batchid", "crash"},
                                 {"metadata", QJsonObject{{"title", file.completeBaseName()}}},
                                 {"tags", QJsonArray()}});
    }
    return QJsonObject{{"path", "\\公共空间\\news"}, {"scpInId", "scp-1"},      {"fileNameRule", 1},
                       {"targetFolderId", "f-news"}, {"targetDomainType", 0},   {"targetDomainId", ""},
                       {"uploadTaskList", items},    {"importFolderDir", ""},   {"newRootFolderName", ""},
                       {"totalSubmitCount", total}};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);
    QCommandLineParser parser;
    for (const char *name : {"db", "server", "tenant", "user", "token", "files", "per-page", "mode", "share-root",
                             "copy-pace-ms"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    parser.addOption(QCommandLineOption(QStringLiteral("wait-go")));
    parser.process(app);
    const QString tenant = parser.value("tenant");
    const QString user = parser.value("user");
    if (tenant.isEmpty() || user.isEmpty())
        return 2;
    if (parser.isSet("wait-go")) {
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 2;
    }
    launcher::hostAddres = parser.value("server");
    launcher::source = QStringLiteral("Launcher");
    {
        launcher::LoginWriteLocker lock;
        launcher::workMode = parser.isSet("mode") ? parser.value("mode").toInt() : 1;
        launcher::mUploadToken = parser.value("token");
        launcher::sLoginInfo->tenantId = tenant;
        launcher::sLoginInfo->userId = user;
        launcher::sLoginInfo->userName = user;
    }
    launcher::maxUploadTaskCount = 2;
    launcher::configLoopWaitUploadTaskTimeInSec = 1;
    launcher::loopWaitUploadTaskTimeInSec = 1;
    UploadThread::setIdlePollIntervalForTests(20);
    if (parser.isSet("share-root"))
        launcher::setShareMountRootForTests(parser.value("share-root"));
    UploadThread::setCopyPaceForTests(parser.value("copy-pace-ms").toInt());
    if (!launcher::DB->open(parser.value("db")))
        return 2;

    auto stored = [&] {
        return launcher::DB->loadUploadTaskTotalCountByStatus(tenant, user, QStringLiteral("0,1,2,3,4,5,6"));
    };
    int code = 0;
    {
        DriverManager manager(nullptr);
        manager.init();
        if (parser.isSet("files")) {
            const QDir dir(parser.value("files"));
            QStringList paths;
            for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
                paths << dir.filePath(name);
            const int perPage = qMax(1, parser.value("per-page").toInt());
            for (int i = 0; i < paths.size(); i += perPage) {
                const QJsonObject p = page(paths.mid(i, perPage), paths.size());
                if (i == 0)
                    manager.submitUploadTask(p);
                else
                    manager.submitUploadTaskToWait(p);
            }
            say(QStringLiteral("S %1").arg(stored()));
        }
        qint64 lastStored = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&] {
            const qint64 rows = stored();
            if (rows != lastStored) {
                lastStored = rows;
                say(QStringLiteral("S %1").arg(rows));
            }
            const qint64 open = launcher::DB->loadUploadTaskTotalCountByStatus(tenant, user, QStringLiteral("2,4,5"));
            if (open == 0 && manager.mWaitSubmitList.isEmpty() && NetworkHelper::pendingCount() == 0)
                app.quit();
        });
        poll.start(100);
        app.exec();
        if (!manager.stopAndJoinWorkers(10000))
            code = 1;
    }
    launcher::DB->close();
    say(QStringLiteral("E"));
    return code;
}
