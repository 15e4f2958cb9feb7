// Parsing a listing reply of 10,000 resource rows into RESOURCE_INFO rows,
// beside QJsonDocument::fromJson alone and a RapidJSON DOM parse of the same
// bytes. The whole parse is what the client does with a reply: fromJson, the
// rows, and freeing the rows when the next listing replaces them. Target: the
// whole parse within 2x fromJson alone.
//
// The figure is the median of five process runs (each a fresh process, so
// that one run's heap does not favour the next); within a run each side is
// measured five times in turn and its best time taken (a busy machine only
// ever adds time). A folder reply of
// 20,000 folders is parsed too, beside its fromJson.

#include "peakrss.h"
#include "webNet/webnet.h"

#include <rapidjson/document.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A reply as the search service writes it: every member the parser reads,
// with realistic lengths, two or three files per row.
QByteArray makeReply(int rows)
{
    QJsonArray items;
    for (int i = 0; i < rows; ++i) {
        // The row number fills six decimal digits and its multiple of 7919 twelve hexadecimal
        // ones, so no two rows share an id. Row 1 becomes c0a8000001e7f-4b1d-9e2a-000000001eef.
        const QString id = QStringLiteral("c0a8%1e7f-4b1d-9e2a-%2").arg(i, 6, 10, QLatin1Char('0')).arg(i * 7919, 12, 16, QLatin1Char('0'));
        QJsonArray files;
        // Even rows get two files and odd rows three, so 10,000 rows carry 25,000 file objects.
        // The first file of a row is the one marked isMain, with fileType 1.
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
        // The values repeat with different periods, so rows share creators and folders but keep
        // their own id and name. Row 61, for example, gets the day 1 + 61 % 28 = 6 and the minute
        // 61 % 60 = 1, hence 2024-06-06 10:01:00. The day stays within 1 to 28 and the score
        // within 0.50 to 0.99.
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
    // Compact output keeps indentation out of the bytes, so both JSON parsers are timed on content
    // and not on white space.
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// A folder-tree reply: one container whose children are the folders.
QByteArray makeFolderReply(int folders)
{
    // The list is flat: every third folder says hasChildren, yet none carries a children array, so
    // the expected node count is exactly the number of folders.
    QJsonArray children;
    for (int i = 0; i < folders; ++i) {
        children.append(QJsonObject{{"id", QStringLiteral("folder-%1").arg(i)},
                                    {"domainId", "_PUBLIC_DOMAIN_"},
                                    {"name", QStringLiteral("专题 %1").arg(i)},
                                    {"domainType", 0},
                                    {"groupType", 0},
                                    {"created", "2024-06-01 10:00:00"},
                                    {"hasChildren", i % 3 == 0},
                                    {"userCanOperate", true}});
    }
    // The nesting here, an array holding one object whose children are the folders, is what the
    // folder timing in oneRun unpacks. Change both together.
    return QJsonDocument(QJsonArray{QJsonObject{{"id", "root"}, {"children", children}}}).toJson(QJsonDocument::Compact);
}

// Takes its own copy, so sorting leaves the caller's order of runs alone. The list must not be
// empty: with n = 0 the index n / 2 - 1 would wrap round.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Times one call of f in milliseconds. Whatever f declares locally is destroyed before the clock
// is read, so freeing a parsed document counts towards its figure.
template <typename F>
double ms(F f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

constexpr int kRows = 10000;
constexpr int kFolders = 20000;
constexpr int kRuns = 5;
constexpr int kTurns = 5;
constexpr double kTarget = 2.0;

// One process run: prints "RUN fromJson whole rapid folderFromJson folders rows rssKb".
int oneRun()
{
    // Both replies are built before any timer starts. Building them still counts in the peak RSS,
    // which covers the whole process.
    const QByteArray bytes = makeReply(kRows);
    const QByteArray folderBytes = makeFolderReply(kFolders);
    WebNet net;
    SResInfoAry list;
    int parsedRows = 0;
    std::vector<double> fromJson, whole, rapid, folderFromJson, folders;
    for (int turn = 0; turn < kTurns; ++turn) {
        // The check uses the parsed document and stops the process on a bad parse. An abort comes
        // before the RUN line is printed, so the parent finds no valid result and gives up.
        fromJson.push_back(ms([&] {
            const QJsonDocument doc = QJsonDocument::fromJson(bytes);
            if (!doc.isObject())
                std::abort();
        }));
        // Parses the text again instead of sharing the document above, so this figure contains the
        // whole cost of fromJson. If fromJson takes 100 ms and this 160 ms, the rows cost about 60
        // ms and the ratio is 1.6.
        whole.push_back(ms([&] {
            const QJsonDocument doc = QJsonDocument::fromJson(bytes);
            net.ParseResInfoList(doc.object().value(QLatin1String("itemList")).toArray(), &list, QString(), -1, false);
            // The count has to be read before the rows are freed on the next line.
            parsedRows = list.size();
            deleteResRows(list);
        }));
        // RapidJSON is only a reference figure: it is printed, but takes no part in the ratio or
        // the target.
        rapid.push_back(ms([&] {
            rapidjson::Document d;
            d.Parse(bytes.constData(), size_t(bytes.size()));
            if (d.HasParseError() || !d.IsObject())
                std::abort();
        }));
        folderFromJson.push_back(ms([&] {
            if (!QJsonDocument::fromJson(folderBytes).isArray())
                std::abort();
        }));
        // Like the whole listing parse, this covers fromJson, building the nodes and freeing them;
        // the count is checked while the nodes still exist.
        folders.push_back(ms([&] {
            const QJsonDocument doc = QJsonDocument::fromJson(folderBytes);
            SResFolderListAry nodes;
            net.ParseFolderList(doc.array().at(0).toObject().value(QLatin1String("children")).toArray(), "root", "",
                                nodes);
            if (nodes.size() != kFolders)
                std::abort();
            deleteFolderNodes(nodes);
        }));
    }
    // Needs at least one value, which holds as long as kTurns is above zero.
    const auto best = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); };
    // The parent splits this line at single spaces and expects nine fields: RUN, five times, the
    // row count, the peak RSS and the reply size in KiB. A field added or moved here must be
    // followed in main.
    std::printf("RUN %.3f %.3f %.3f %.3f %.3f %d %ld %d\n", best(fromJson), best(whole), best(rapid),
                best(folderFromJson), best(folders), parsedRows, peakRssKb(), int(bytes.size() / 1024));
    // A wrong row count from the last turn becomes exit code 1, which is how the parent learns of
    // it; it does not read the count itself.
    return parsedRows == kRows ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The parent starts this same program with --one-run. The test must come before the loop
    // below, or each child would start children of its own.
    if (argc > 1 && qstrcmp(argv[1], "--one-run") == 0)
        return oneRun();

    std::vector<double> fromJson, whole, rapid, folderFromJson, folders, ratios;
    long rss = 0;
    int kib = 0;
    for (int run = 0; run < kRuns; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one-run")});
        // A run may take five minutes. One that is slower, or ends with a non-zero code, ends the
        // whole benchmark without a summary.
        if (!child.waitForFinished(300000) || child.exitCode() != 0) {
            std::fprintf(stderr, "bench_parse: a run failed: %s\n", child.readAllStandardError().constData());
            return 1;
        }
        // Trimming removes the line feed, which would otherwise stick to the last number.
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
        if (f.size() != 9 || f.at(0) != "RUN") {
            std::fprintf(stderr, "bench_parse: unexpected output of a run\n");
            return 1;
        }
        fromJson.push_back(f.at(1).toDouble());
        whole.push_back(f.at(2).toDouble());
        rapid.push_back(f.at(3).toDouble());
        folderFromJson.push_back(f.at(4).toDouble());
        folders.push_back(f.at(5).toDouble());
        // The highest peak of the runs is kept, while the reply size is simply overwritten, since
        // each run builds the same bytes.
        rss = std::max(rss, f.at(7).toLong());
        kib = f.at(8).toInt();
        // Both times come from the same process, so a run on a slow machine state affects them
        // together.
        ratios.push_back(whole.back() / fromJson.back());
    }
    QString all;
    for (double r : ratios)
        all += QString::number(r, 'f', 2) + QLatin1Char(' ');
    // This is the median of the ratios, not the ratio of the medians printed below, so the two can
    // differ slightly. Ratios of 1.4, 1.5, 1.6, 1.7 and 3.0 give 1.6; the outlier does not shift
    // it.
    const double ratio = median(ratios);
    std::printf("bench_parse: listing reply of %d rows, %d KiB; median of %d process runs, best of %d turns in each\n",
                kRows, kib, kRuns, kTurns);
    std::printf("  QJsonDocument::fromJson alone              %8.1f ms\n", median(fromJson));
    std::printf("  fromJson + ParseResInfoList + freeing rows %8.1f ms\n", median(whole));
    std::printf("  RapidJSON DOM parse                        %8.1f ms\n", median(rapid));
    std::printf("  ratio whole / fromJson per run: %s\n", qPrintable(all.trimmed()));
    std::printf("  folder reply of %d folders: fromJson %.1f ms, fromJson + ParseFolderList + freeing %.1f ms\n",
                kFolders, median(folderFromJson), median(folders));
    std::printf("  peak RSS of a run %ld KiB\n", rss);
    // The comparison is strict, so a ratio of exactly 2 counts as missed. A missed target still
    // exits with 0; only a failed run gives 1.
    std::printf("SUMMARY bench_parse: fromJson + rows + freeing / fromJson alone: %.2fx (target < %.2fx) %s\n", ratio,
                kTarget, ratio < kTarget ? "MET" : "MISSED");
    return 0;
}
