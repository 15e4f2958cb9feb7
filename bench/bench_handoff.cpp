// One folder entry handed from the library model to the download manager:
// the existence test of its target file, the query for an unfinished task of
// the same file, the insert of the new task and the manager's read of it,
// against a task table of 100,000 rows. Beside it, the floor: the sqlite3
// program running the same SELECT and INSERT for the same number of entries
// on a copy of the same database (its start-up cost, measured with an empty
// script, taken off), in the same run. Figures are per entry, the median of
// five rounds of 200 entries each; the target is within 2x of the floor.
//
// The manager admits no work here (its workers are stopped), so no download
// starts: the figure is the hand-off's own cost.

#include "baseslotsclass.h"
#include "database/database.h"
#include "download/downloadmanager.h"
#include "launcherglobal.h"
#include "qresmodel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#ifndef QUELME_SCHEMA_FILE
#error "QUELME_SCHEMA_FILE must name the task database schema"
#endif

namespace {

constexpr int kRows = 100000;
constexpr int kEntries = 200;
constexpr int kRounds = 5;
const char *const kTenant = "demo-tenant";
const char *const kUser = "u-1001";

void silentHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

bool sqlite3(const QString &db, const QByteArray &script, double *ms = nullptr)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sqlite3"), {db});
    if (!p.waitForStarted(30000))
        return false;
    p.write(script);
    p.closeWriteChannel();
    const bool ok = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ms)
        *ms = t.nsecsElapsed() / 1e6;
    if (!ok)
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
    return ok;
}

// 100,000 tasks, nine in ten of the measured user, mostly finished.
QByteArray fillScript()
{
    return QByteArrayLiteral(".read " QUELME_SCHEMA_FILE "\n"
                             "begin;\n"
                             "with recursive n(i) as (select 0 union all select i+1 from n where i<")
           + QByteArray::number(kRows - 1)
           + ") insert into TSK_DOWNLOAD(ID,TENANTID,USERID,TASKID,STATUS,RESOURCEID,FAVID,CREATED,NAME,"
             "DOWNLOADPATH,HI_PATH,LOW_PATH,FOLDERPATH,FOLDERRESID,TOTALCOUNT) select 'old-'||i,'"
           + kTenant + "',case when i%10=9 then 'other' else '" + kUser
           + "' end,'old-'||i,case when i%4=0 then 0 else 5 end,'res-'||i,'','2024-01-01 00:00:00','素材 '||i||'_'||"
             "i||'.mxf','/d','\\\\nas\\m\\'||i||'.mxf','','/专题','f-old',1000 from n;\ncommit;\n";
}

QString sqlText(const QString &s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QJsonObject entry(int round, int i, const QString &target)
{
    const QString id = QStringLiteral("new-%1-%2").arg(round).arg(i);
    return {{"id", id},
            {"type", 0},
            {"name", QStringLiteral("新 %1").arg(i)},
            {"filePath", "\\\\nas\\m\\" + id + ".mxf"},
            {"lowFilePath", "\\\\nas\\l\\" + id + ".mp4"},
            {"hiFileName", id + ".mxf"},
            {"lowFileName", id + ".mp4"},
            {"folderPath", "/专题"},
            {"totalCount", kEntries},
            {"submitFolderId", "f-new"},
            {"downTargetPath", target}};
}

// The floor's script for one round: the same query and insert per entry.
QByteArray floorScript(int round)
{
    QString s;
    for (int i = 0; i < kEntries; ++i) {
        const QString id = QStringLiteral("ref-%1-%2").arg(round).arg(i);
        const QString name = QStringLiteral("新 %1_%2.mxf").arg(i).arg(id);
        s += QStringLiteral("select TASKID from TSK_DOWNLOAD where ID=TASKID and STATUS!=5 and RESOURCEID=%1 and "
                            "NAME=%2 and HI_PATH!='' and TENANTID='%3' and USERID='%4' order by CREATED desc;\n")
                 .arg(sqlText(id), sqlText(name), QLatin1String(kTenant), QLatin1String(kUser));
        s += QStringLiteral("insert into TSK_DOWNLOAD(ID,TENANTID,USERID,TASKID,STATUS,DOWNLOADSTATUS,FILESIZE,PROGRESS,"
                            "RESOURCEID,FAVID,CREATED,FINISHED,ERRORINFO,REQUESTID,TASKFILEINFO,NAME,FOLDERRESID,"
                            "DOWNPART,DOWNLOADPATH,LOW_PATH,HI_PATH,FOLDERPATH,TOTALCOUNT) values(%1,'%2','%3',%1,0,0,"
                            "0,0,%4,'','2024-06-01 00:00:00','','','','',%5,'f-new',0,'/d','',%6,'/专题',%7);\n")
                 .arg(sqlText(id), QLatin1String(kTenant), QLatin1String(kUser), sqlText(id), sqlText(name),
                      sqlText("\\\\nas\\m\\" + id + ".mxf"))
                 .arg(kEntries);
    }
    return s.toUtf8();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir work;
    const QString ours = work.filePath(QStringLiteral("quelme.sqlitedb"));
    const QString floorDb = work.filePath(QStringLiteral("floor.sqlitedb"));
    const QString downloads = work.filePath(QStringLiteral("downloads"));
    QDir().mkpath(downloads);
    if (!sqlite3(ours, fillScript()) || !QFile::copy(ours, floorDb)) {
        std::printf("SUMMARY bench_handoff: FAILED (no task database; needs the sqlite3 program)\n");
        return 1;
    }

    launcher::sLoginInfo->userId = QString::fromLatin1(kUser);
    launcher::sLoginInfo->tenantId = QString::fromLatin1(kTenant);
    qInstallMessageHandler(silentHandler);
    if (!launcher::DB->open(ours)) {
        qInstallMessageHandler(nullptr);
        std::printf("SUMMARY bench_handoff: FAILED (the client cannot open its database)\n");
        return 1;
    }
    std::vector<double> client, floor;
    int added = 0;
    {
        BaseSlotsClass session(nullptr, nullptr);
        QJsonObject settings = QJsonDocument::fromJson(BaseSlotsClass::defaultSettingText().toUtf8()).object();
        settings.insert(QStringLiteral("downloadPath"), downloads);
        session.saveOrUpdateMySetting(QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
        DownloadManager manager(&session);
        manager.receiveUpdateMaxDownloadCountNotify();
        manager.stopAndJoinWorkers(0);
        QresModel model(&session, nullptr, nullptr, work.path(), &manager);

        double empty = 0;
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < kEntries; ++i) {
                if (model.toDownload(entry(round, i, downloads), downloads, false, QStringLiteral("f-new"), false)
                    == QresModel::HandOffAdded)
                    ++added;
            }
            client.push_back(t.nsecsElapsed() / 1e6 / kEntries);

            double ms = 0;
            if (!sqlite3(floorDb, QByteArray(), &empty) || !sqlite3(floorDb, floorScript(round), &ms)) {
                qInstallMessageHandler(nullptr);
                std::printf("SUMMARY bench_handoff: FAILED (the sqlite3 floor did not run)\n");
                return 1;
            }
            floor.push_back(std::max(ms - empty, 0.001) / kEntries);
        }
    }
    launcher::DB->close();
    qInstallMessageHandler(nullptr);
    if (added != kRounds * kEntries) {
        std::printf("SUMMARY bench_handoff: FAILED (%d of %d entries became tasks)\n", added, kRounds * kEntries);
        return 1;
    }
    const double c = median(client);
    const double f = median(floor);
    const double ratio = c / f;
    for (int r = 0; r < kRounds; ++r)
        std::printf("round %d: client %.3f ms/entry, sqlite3 %.3f ms/entry\n", r + 1, client[r], floor[r]);
    std::printf("SUMMARY bench_handoff: folder entry hand-off on %d tasks / sqlite3 same SELECT+INSERT: %.3f / %.3f "
                "ms per entry = %.2fx (target <= 2.00x) %s\n",
                kRows, c, f, ratio, ratio <= 2.0 ? "OK" : "ABOVE TARGET");
    return 0;
}
