// Carries one upload task of a task database through one upload worker, as
// the upload manager will: the task row is read, a running row counts as
// waiting again (what the manager does after a restart), the worker's reports
// are written back to the row, and the process ends when the worker is done
// with the task. The crash suite kills it at random and starts it again.
//
//   upload-driver --db FILE --task ID --tenant T --user U --server URL
//                 --token TOKEN --mode 0|1 [--share-root DIR] [--copy-pace-ms N]
//
// Standard output, one line each, flushed at once:
//   "D <status> <uploadedSize>"  the worker's report was written to the row
//   "P <0|1> <uploadedSize>"     a progress report (1: chunk or copy boundary),
//                                with the size at the moment of the report
//   "F <status> <errorDesc>"     the worker is done with the task
// Exit code 0 when the worker ended, 2-4 when the arguments, the database or
// the row are unusable.

#include "database/database.h"
#include "database/uploadtask.h"
#include "launcherglobal.h"
#include "platform/shareroot.h"
#include "upload/uploadthread.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <memory>

namespace {

QMutex g_outputMutex;

void say(const QString &line)
{
    QMutexLocker locker(&g_outputMutex);
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type >= QtWarningMsg) {
        QMutexLocker locker(&g_outputMutex);
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);
    QCommandLineParser parser;
    for (const char *name : {"db", "task", "tenant", "user", "server", "token", "mode", "share-root", "copy-pace-ms"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    parser.process(app);
    const QString taskId = parser.value("task");
    const QString tenant = parser.value("tenant");
    const QString user = parser.value("user");
    if (taskId.isEmpty() || tenant.isEmpty() || user.isEmpty())
        return 2;

    launcher::hostAddres = parser.value("server");
    launcher::source = QStringLiteral("Launcher");
    {
        launcher::LoginWriteLocker lock;
        launcher::workMode = parser.value("mode").toInt();
        launcher::mUploadToken = parser.value("token");
        launcher::sLoginInfo->tenantId = tenant;
        launcher::sLoginInfo->userId = user;
        launcher::sLoginInfo->userName = user;
    }
    if (parser.isSet("share-root"))
        launcher::setShareMountRootForTests(parser.value("share-root"));
    UploadThread::setCopyPaceForTests(parser.value("copy-pace-ms").toInt());
    if (!launcher::DB->open(parser.value("db")))
        return 3;
    std::unique_ptr<UPLOAD_TASK> task(launcher::DB->createUploadTaskById(tenant, user, taskId));
    if (!task)
        return 4;
    const int stored = task->status.loadAcquire();
    if (stored == UPLOAD_STATUS_RUNNING || stored == UPLOAD_STATUS_IMPORTING)
        task->status.storeRelease(UPLOAD_STATUS_STOP);

    const QMap<QString, QString> row = {{"ID", taskId}, {"TENANTID", tenant}, {"CREATEUSERID", user}};
    auto *worker = new UploadThread;
    UPLOAD_TASK *t = task.get();
    QObject::connect(worker, &UploadThread::uploadTaskToDbSig, &app,
                     [&row](const QString &, qlonglong size, int status, const QString &realId, const QString &name) {
                         launcher::DB->update(QStringLiteral("TSK_UPLOAD"), row,
                                              {{"UPLOADEDSIZE", QString::number(size)},
                                               {"STATUS", QString::number(status)},
                                               {"REALID", realId},
                                               {"SOURCENAME", name}});
                         say(QStringLiteral("D %1 %2").arg(status).arg(size));
                     });
    // On the worker's thread, so the size is the one of the moment.
    QObject::connect(worker, &UploadThread::percentSign, worker,
                     [t](const QString &id, bool done) {
                         if (id == t->id)
                             say(QStringLiteral("P %1 %2").arg(done ? 1 : 0).arg(t->uploadedSize.loadAcquire()));
                     },
                     Qt::DirectConnection);
    QObject::connect(worker, &UploadThread::uploadFinishedSlot, &app, [&row, t, worker](const QString &) {
        const int status = t->status.loadAcquire();
        launcher::DB->update(QStringLiteral("TSK_UPLOAD"), row,
                             {{"STATUS", QString::number(status)},
                              {"UPLOADEDSIZE", QString::number(t->uploadedSize.loadAcquire())},
                              {"ERRORDESC", t->errorDesc.load()}});
        say(QStringLiteral("F %1 %2").arg(status).arg(t->errorDesc.load()));
        worker->stop();
    });
    QObject::connect(worker, &QThread::finished, &app, &QCoreApplication::quit);
    {
        QMutexLocker locker(&launcher::uploadTaskQueueMutex);
        launcher::uploadTaskWorkQueue.append(t);
    }
    worker->start();
    const int code = app.exec();
    worker->wait();
    delete worker;
    launcher::DB->close();
    return code;
}
