// Parsing a listing reply of 10,000 resource rows into RESOURCE_INFO rows,
// beside QJsonDocument::fromJson alone and a RapidJSON DOM parse of the same
// bytes. Target: the whole parse (fromJson + rows) within 2x fromJson alone.

#include "peakrss.h"
#include "webNet/webnet.h"

#include <rapidjson/document.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

// A reply as the search service writes it: every member the parser reads,
// with realistic lengths, two or three files per row.
QByteArray makeReply(int rows)
{
    QJsonArray items;
    for (int i = 0; i < rows; ++i) {
        const QString id = QStringLiteral("c0a8%1e7f-4b1d-9e2a-%2").arg(i, 6, 10, QLatin1Char('0')).arg(i * 7919, 12, 16, QLatin1Char('0'));
        QJsonArray files;
        const int fileCount = 2 + i % 2;
        for (int f = 0; f < fileCount; ++f) {
            files.append(QJsonObject{
                {"fileName", QStringLiteral("/2024/06/%1/%2_%3.mp4").arg(i % 28).arg(id).arg(f)},
                {"fileType", f == 0 ? 1 : 2},
                {"uncPath", QStringLiteral("\\\\nas01.media.local\\production\\vol%1").arg(i % 4)},
                {"streamMediaPath", QStringLiteral("http://stream.media.local:8080/production/vol%1").arg(i % 4)},
                {"isMain", f == 0 ? 1 : 0},
                {"width", 1920},
                {"height", 1080},
                {"fileSize", 734003200.0 + f},
                {"md5", QStringLiteral("9e107d9d372bb6826bd81d3542a419d6")}});
        }
        items.append(QJsonObject{
            {"id", id},
            {"rootId", id},
            {"resourceId", id},
            {"created", QStringLiteral("2024-06-%1 10:%2:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))},
            {"postfix", "mp4"},
            {"ccid", "CC_VIDEO_NEWS"},
            {"ccType", "video"},
            {"creatorName", QStringLiteral("编辑%1").arg(i % 50)},
            {"creatorId", QStringLiteral("user%1").arg(i % 50)},
            {"source", "Launcher"},
            {"standardRate", 25},
            {"standardScale", 1},
            {"fullPathId", QStringLiteral("/_PUBLIC_DOMAIN_/f%1/f%2").arg(i % 10).arg(i % 100)},
            {"fullPathName", QStringLiteral("/公共空间/新闻素材/专题%1").arg(i % 100)},
            {"hasResourceLink", i % 5 == 0},
            {"folderId", QStringLiteral("folder-%1").arg(i % 100)},
            {"domainId", "_PUBLIC_DOMAIN_"},
            {"name", QStringLiteral("新闻素材 第%1条 采访片段").arg(i)},
            {"status", 1},
            {"fileStatus", 2},
            {"inpoint", 0},
            {"outpoint", 15000 + i},
            {"iconUrl", QStringLiteral("http://stream.media.local:8080/icon/%1.jpg").arg(id)},
            {"vectorResource", QJsonArray{QJsonObject{{"ICONURL", QStringLiteral("http://icon/%1.jpg").arg(i)},
                                                      {"score", 0.5 + (i % 50) / 100.0}}}},
            {"domainType", 0},
            {"type", i % 5},
            {"usedSpace", 1468006400.0 + i},
            {"files", files}});
    }
    QJsonObject reply{{"commonResponse", QJsonObject{{"success", true}}},
                      {"itemList", items},
                      {"currentPage", 0},
                      {"totalPage", 1},
                      {"totalCount", rows}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

template <typename F>
double bestOf(int runs, F f)
{
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = 10000;
    const int runs = 5;
    const QByteArray bytes = makeReply(rows);
    const long rssBefore = peakRssKb();

    const double fromJsonMs = bestOf(runs, [&] {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        if (!doc.isObject())
            std::abort();
    });

    WebNet net;
    SResInfoAry list;
    int parsedRows = 0;
    // Freeing the rows of one run is no part of the parse: it happens before
    // the next run's clock starts.
    double wholeMs = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        net.ParseResInfoList(doc.object().value(QLatin1String("itemList")).toArray(), &list, QString(), -1, false);
        wholeMs = std::min(wholeMs, t.nsecsElapsed() / 1e6);
        parsedRows = list.size();
        deleteResRows(list);
    }
    const long rssAfterParse = peakRssKb();

    const double rowsOnlyMs = wholeMs - fromJsonMs;

    const double rapidMs = bestOf(runs, [&] {
        rapidjson::Document d;
        d.Parse(bytes.constData(), size_t(bytes.size()));
        if (d.HasParseError() || !d.IsObject())
            std::abort();
    });

    QTextStream out(stdout);
    out << "bench_parse: listing reply of " << rows << " rows, " << bytes.size() / 1024 << " KiB, best of " << runs
        << " runs\n";
    out << "  QJsonDocument::fromJson alone        " << QString::number(fromJsonMs, 'f', 1) << " ms\n";
    out << "  fromJson + ParseResInfoList (whole)  " << QString::number(wholeMs, 'f', 1) << " ms  ("
        << parsedRows << " rows, rows part " << QString::number(rowsOnlyMs, 'f', 1) << " ms)\n";
    out << "  RapidJSON DOM parse                  " << QString::number(rapidMs, 'f', 1) << " ms\n";
    out << "  ratio whole / fromJson               " << QString::number(wholeMs / fromJsonMs, 'f', 2)
        << "  (target <= 2.00)\n";
    out << "  peak RSS before parsing " << rssBefore << " KiB, after " << rssAfterParse << " KiB\n";
    return parsedRows == rows ? 0 : 1;
}
