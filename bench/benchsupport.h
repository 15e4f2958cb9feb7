#pragma once

// Shared by the benchmarks that measure the client against nginx and curl:
// nginx on a free loopback port serving fixed answers under a temporary
// prefix (configuration from a template beside the benchmarks), curl run
// from a configuration file, a realistic resource row as the search service
// writes it, and medians.

#include "launcherglobal.h"
#include "logmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <vector>

namespace benchsupport {

inline const char *const kNginx = "/usr/sbin/nginx";

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

inline quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

inline bool waitForPort(quint16 port, int boundMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < boundMs) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(200))
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
}

// A program's run to its end, milliseconds (-1 when it failed or took over a
// minute); its standard output in *out.
inline double timedRun(const QString &program, const QStringList &args, QByteArray *out)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    const double ms = t.nsecsElapsed() / 1e6;
    *out = p.readAllStandardOutput();
    return ms;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One resource as the search service writes it, with every member the
// resource parser and the library's download hand-off read; index makes the
// ids, names and file names its own.
inline QString resourceRow(const QString &index)
{
    return QStringLiteral(
               R"({"id":"5f0c%1-7a2b-4c1d-9e3f-%1%1","rootId":"5f0c%1-7a2b-4c1d-9e3f-%1%1","resourceId":"5f0c%1-7a2b-4c1d-9e3f-%1%1",)"
               R"("name":"城市更新 现场采访 第%1条","folderId":"f-bench","domainId":"_PUBLIC_DOMAIN_","domainType":0,)"
               R"("fullPathId":"f-news/f-bench","fullPathName":"新闻素材/基准文件夹","type":0,"postfix":"mp4","status":1,)"
               R"("fileStatus":2,"ccid":"CC_VIDEO_NEWS","ccType":"","creatorId":"u-10%1","creatorName":"编辑%1","source":"Launcher",)"
               R"("created":"2024-06-12 10:%1:00","standardRate":25,"standardScale":1,"inpoint":0,"outpoint":1500%1,)"
               R"("usedSpace":1468006400,"hasResourceLink":false,"iconUrl":"http://stream.media.local/icon/%1.jpg",)"
               R"("vectorResource":[{"ICONURL":"http://stream.media.local/kf/%1.jpg","score":0.8%1}],"files":[)"
               R"({"fileName":"/2024/06/12/5f0c%1_0.mp4","fileType":1,"uncPath":"\\\\nas01.media.local\\production\\vol1",)"
               R"("streamMediaPath":"http://stream.media.local:8080/production/vol1","isMain":1,"width":1920,"height":1080,)"
               R"("fileSize":734003200,"md5":"9e107d9d372bb6826bd81d3542a419d6"},)"
               R"({"fileName":"/2024/06/12/5f0c%1_1.mp4","fileType":2,"uncPath":"\\\\nas01.media.local\\production\\vol1",)"
               R"("streamMediaPath":"http://stream.media.local:8080/production/vol1","isMain":0,"width":640,"height":360,)"
               R"("fileSize":73400320,"md5":"e4d909c290d0fb1ca068ffaddf22cbd0"}]})")
        .arg(index);
}

// A search answer of `rows` such rows (indexes zero-padded to indexWidth)
// with the given page numbers.
inline QByteArray searchAnswer(int rows, int indexWidth, int currentPage, int totalPage, int totalCount)
{
    QStringList items;
    for (int i = 0; i < rows; ++i)
        items << resourceRow(QStringLiteral("%1").arg(i, indexWidth, 10, QLatin1Char('0')));
    return (QStringLiteral(R"({"commonResponse":{"success":true},"itemList":[)") + items.join(QLatin1Char(','))
            + QStringLiteral(R"(],"currentPage":%1,"totalPage":%2,"totalCount":%3})")
                  .arg(currentPage)
                  .arg(totalPage)
                  .arg(totalCount))
        .toUtf8();
}

inline void silentHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

// The client as in production against the server at baseUrl: the demo
// user logged in, every message into a log file under logDir (and nowhere
// else).
inline void startClient(const QString &baseUrl, const QString &logDir)
{
    launcher::hostAddres = baseUrl;
    launcher::source = QStringLiteral("Launcher");
    launcher::sLoginInfo->userId = QStringLiteral("u-1001");
    launcher::sLoginInfo->tenantId = QStringLiteral("demo-tenant");
    qInstallMessageHandler(silentHandler);
    LogManager::getInstance()->initManager(logDir);
}

inline void stopClientLogging()
{
    LogManager::getInstance()->freeManager();
    qInstallMessageHandler(nullptr);
}

// nginx in the foreground on a free loopback port, everything under prefix:
// the configuration template (@PREFIX@, @PORT@) and the files it serves
// (path below the document root -> content). Stopped when destroyed.
class Nginx
{
public:
    ~Nginx()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // False with a line in *error when nginx, the template or the port is
    // missing, or nginx does not listen within 5 s.
    bool start(const QString &templatePath, const QString &prefix, const QList<QPair<QString, QByteArray>> &files,
               QString *error)
    {
        if (!QFileInfo::exists(QString::fromLatin1(kNginx))) {
            *error = QStringLiteral("needs %1 (tools/setup installs nginx-light)").arg(QString::fromLatin1(kNginx));
            return false;
        }
        for (const char *sub : {"conf", "logs", "temp"})
            QDir(prefix).mkpath(QString::fromLatin1(sub));
        port = freePort();
        QFile tmpl(templatePath);
        if (port == 0 || !tmpl.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("no free port or no nginx configuration template");
            return false;
        }
        QString conf = QString::fromUtf8(tmpl.readAll());
        conf.replace(QStringLiteral("@PREFIX@"), prefix).replace(QStringLiteral("@PORT@"), QString::number(port));
        const QString confPath = prefix + QStringLiteral("/conf/nginx.conf");
        bool written = writeFile(confPath, conf.toUtf8());
        for (const auto &file : files)
            written = written && writeFile(prefix + QStringLiteral("/html/") + file.first, file.second);
        if (!written) {
            *error = QStringLiteral("cannot write the nginx files");
            return false;
        }
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QString::fromLatin1(kNginx), {QStringLiteral("-p"), prefix + QLatin1Char('/'), QStringLiteral("-c"),
                                                    confPath, QStringLiteral("-e"), prefix + QStringLiteral("/logs/error.log")});
        if (!process.waitForStarted(5000) || !waitForPort(port, 5000)) {
            *error = QStringLiteral("nginx did not start on 127.0.0.1:%1").arg(port);
            return false;
        }
        return true;
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

private:
    QProcess process;
    quint16 port = 0;
};

// Runs curl with a configuration file whose transfers each write
// "%{time_total}\n"; their times in milliseconds go to *ms. False unless
// curl ends well with `expected` times.
inline bool curlTimes(const QString &curl, const QString &config, int expected, std::vector<double> *ms)
{
    QProcess p;
    p.start(curl, {QStringLiteral("-s"), QStringLiteral("-K"), config});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return false;
    const size_t before = ms->size();
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const double seconds = line.trimmed().toDouble(&ok);
        if (ok)
            ms->push_back(seconds * 1000.0);
    }
    return ms->size() - before == size_t(expected);
}

} // namespace benchsupport
