// The library model's two heavy paths, each beside its floor measured in the
// same run:
//  - a result page: LoadResFinished on 42 realistic rows, with a download
//    directory of 10,000 files and the file log on, beside
//    QJsonDocument::toJson of the same page plus as many QFileInfo::exists
//    calls (target: within 2x);
//  - the pending downloads: a queue of 50,000 entries written at logout and
//    read back at the next login, beside a bare QJsonDocument write and read
//    of the same array (target: within 1.3x).
// Each figure is the median of several runs.

#include "baseslotsclass.h"
#include "benchsupport.h"
#include "download/downloadmanager.h"
#include "launcherglobal.h"
#include "qresmodel.h"
#include "webNet/webnet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRows = 42;
constexpr int kDownloadFiles = 10000;
constexpr int kPagesPerRun = 200;
constexpr int kPendingEntries = 50000;
constexpr int kRuns = 7;

// The download root is a member of the manager; the benchmark names its own.
class BenchManager : public DownloadManager
{
public:
    using DownloadManager::DownloadManager;
    void setDownloadRoot(const QString &path) { mDownloadPath = path; }
};

// Builds one queue entry whose id, name, file names and length follow from i, while the folder
// repeats after 50. Entry 57 has the outpoint 15057 and the same folder as entry 7.
QJsonObject pendingEntry(int i)
{
    const QString n = QString::number(i);
    return {{"id", "5f0c" + n + "-7a2b-4c1d-9e3f"},
            {"name", QStringLiteral("城市更新 现场采访 第%1条").arg(i)},
            {"type", 0},
            {"inpoint", 0},
            {"outpoint", 15000 + i},
            {"isFavoritesRes", false},
            {"resLength", 15000 + i},
            {"ccid", "CC_VIDEO_NEWS"},
            {"fileStatus", 2},
            {"bVA", false},
            {"linkResId", ""},
            {"filePath", "\\\\nas01.media.local\\production\\vol1\\2024\\06\\12\\5f0c" + n + "_0.mp4"},
            {"lowFilePath", "\\\\nas01.media.local\\production\\vol1\\2024\\06\\12\\5f0c" + n + "_1.mp4"},
            {"hiFileName", "5f0c" + n + "_0.mp4"},
            {"lowFileName", "5f0c" + n + "_1.mp4"},
            {"standardRate", 25},
            {"standardScale", 1},
            {"extName", "mp4"},
            {"folderPath", "/基准文件夹/子文件夹" + QString::number(i % 50)},
            {"fullPathId", "f-news/f-bench/f-sub" + QString::number(i % 50)},
            {"fullPathName", "新闻素材/基准文件夹/子文件夹" + QString::number(i % 50)},
            {"totalCount", kPendingEntries},
            {"isAssetLib", false},
            {"submitFolderId", "f-bench"},
            {"downTargetPath", "/Users/editor/Downloads/素材  下载"}};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    const QString root = tmp.filePath("root");
    const QString downloads = tmp.filePath("downloads");
    QDir().mkpath(root);
    QDir().mkpath(downloads);

    // 10,000 downloaded files; every other row of the page is among them.
    for (int i = 0; i < kDownloadFiles; ++i) {
        // Rows 0, 2 and so on up to 40 get a file named after the row, 21 in all. For row 2 the
        // name before filtering ends in 第02条_5f0c02_0.mp4. It goes through filterTargetName and
        // must match the name the model looks for, or the row is not marked as downloaded. The
        // other 9,979 files are called download-N.mp4.
        const QString name = i < kRows && i % 2 == 0
                                 ? launcher::filterTargetName(QStringLiteral("城市更新 现场采访 第%1条_5f0c%1_0.mp4")
                                                                  .arg(i, 2, 10, QLatin1Char('0')))
                                 : QStringLiteral("download-%1.mp4").arg(i);
        // The files are empty, because the benchmark depends on their names and not on their
        // content.
        if (!benchsupport::writeFile(downloads + QLatin1Char('/') + name, QByteArray()))
            return 1;
    }

    // Session and manager are declared before the model that holds pointers to them, so they are
    // destroyed after it.
    BaseSlotsClass session(nullptr, nullptr);
    BenchManager manager(&session);
    // The root is set before the model receives the manager, so the model never meets it with
    // another download directory.
    manager.setDownloadRoot(downloads);
    QresModel model(&session, nullptr, nullptr, root, &manager);

    WebNet parser;
    SResInfoAry rows;
    // Page 0 of 10 with 420 rows in total, as 10 times 42 is 420. The LoadResFinished calls below
    // pass the same numbers.
    const QJsonArray items = QJsonDocument::fromJson(benchsupport::searchAnswer(kRows, 2, 0, 10, 420))
                                 .object()
                                 .value(QLatin1String("itemList"))
                                 .toArray();
    parser.ParseResInfoList(items, &rows, QStringLiteral("f-bench"), 0, false);

    // The floor's page is the model's own page, taken from its log line.
    static QString pageText;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        const QString prefix = QStringLiteral("LoadResFinished refreshResourceFileList: ");
        if (m.startsWith(prefix))
            pageText = m.mid(prefix.size());
    });
    // One untimed call, made only for its log line. If the text of that line changes in the model,
    // pageText stays empty and the check below stops the run.
    model.LoadResFinished(false, false, false, &rows, 0, 10, 420);
    // Goes back to Qt's default handler before the client's logging is started, so that this reset
    // cannot undo it.
    qInstallMessageHandler(nullptr);
    const QJsonObject page = QJsonDocument::fromJson(pageText.toUtf8()).object();
    const QJsonArray shown = page.value(QLatin1String("resourceList")).toArray();
    int marked = 0;
    for (const QJsonValue &r : shown)
        marked += r.toObject().value(QLatin1String("downStatus")).toInt() == 2 ? 1 : 0;
    // Requires all 42 rows, with 21 of them showing downStatus 2, to match the files made above.
    // Without this, a model that found no files could be timed against a floor that does find
    // them.
    if (shown.size() != kRows || marked != kRows / 2) {
        std::printf("the page is not the expected one: %d rows, %d downloaded\n", int(shown.size()), marked);
        return 1;
    }

    benchsupport::startClient(QStringLiteral("http://127.0.0.1:9"), tmp.filePath("log"));
    // Kept so that the pointer can be put back before the logging is stopped.
    WebNet *shared = launcher::webNet;
    // The page and the queue are measured alone: no start-up requests.
    launcher::webNet = nullptr;

    // One path per row, spread over the directory in steps of 200 up to download-8200.mp4. Number
    // 0 was given to a page row, so that one path is missing and the other 41 exist.
    QStringList probePaths;
    for (int i = 0; i < rows.size(); ++i)
        probePaths << downloads + QStringLiteral("/download-%1.mp4").arg(i * 200);

    std::vector<double> pageRatios;
    double pageModelMs = 0, pageFloorMs = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kPagesPerRun; ++i)
            model.LoadResFinished(false, false, false, &rows, 0, 10, 420);
        const double modelMs = t.nsecsElapsed() / 1e6;
        t.restart();
        // Adds up the results so that the floor's work is used; the test after the timer reads the
        // sum.
        qint64 sink = 0;
        for (int i = 0; i < kPagesPerRun; ++i) {
            sink += QJsonDocument(page).toJson(QJsonDocument::Compact).size();
            for (const QString &p : qAsConst(probePaths))
                sink += QFileInfo::exists(p) ? 1 : 0;
        }
        const double floorMs = t.nsecsElapsed() / 1e6;
        if (sink == 0)
            std::printf("(empty floor)\n");
        // Model and floor of the same run are divided, so a change in machine load between runs
        // matters less. The two times kept below are those of the last run, so they need not
        // divide to the median ratio printed at the end.
        pageRatios.push_back(modelMs / floorMs);
        pageModelMs = modelMs;
        pageFloorMs = floorMs;
        // Events queued by the page calls are handled here, outside both timers, and do not pile
        // up over the runs.
        QCoreApplication::processEvents();
    }

    // The pending downloads.
    QList<QJsonObject> queue;
    QJsonArray array;
    for (int i = 0; i < kPendingEntries; ++i) {
        // The model's queue and the floor's array get the same objects, so both sides write the
        // same entries.
        queue.append(pendingEntry(i));
        array.append(queue.last());
    }
    std::vector<double> pendingRatios;
    double pendingModelMs = 0, pendingFloorMs = 0;
    const QString bare = tmp.filePath("bare.json");
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        // QList shares its data until one side changes, so this assignment is cheap, and clearing
        // the model's list later leaves queue whole for the next run.
        model.pendingDownloads() = queue;
        model.logout();
        // Empties the list between writing and reading. The count checked below can then only come
        // from what init read back, not from entries left in memory.
        model.pendingDownloads().clear();
        model.init();
        const double modelMs = t.nsecsElapsed() / 1e6;
        if (model.pendingDownloads().size() != kPendingEntries) {
            std::printf("the pending downloads did not come back: %d\n", int(model.pendingDownloads().size()));
            return 1;
        }
        // Done before the timer restarts, so that dropping 50,000 entries is not charged to the
        // floor.
        model.pendingDownloads().clear();

        t.restart();
        {
            // The inner block closes the file, which flushes it, before the next block opens it
            // for reading.
            QFile f(bare);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 1;
            f.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
        }
        // The floor also turns the array back into a list of objects, the form in which the model
        // holds its queue. This list lives until the end of the round, so freeing it is not timed.
        QList<QJsonObject> back;
        {
            QFile f(bare);
            if (!f.open(QIODevice::ReadOnly))
                return 1;
            const QJsonArray read = QJsonDocument::fromJson(f.readAll()).array();
            for (const QJsonValue &v : read)
                back.append(v.toObject());
        }
        const double floorMs = t.nsecsElapsed() / 1e6;
        pendingRatios.push_back(modelMs / floorMs);
        pendingModelMs = modelMs;
        pendingFloorMs = floorMs;
    }

    // Undoes the null pointer set before the measurements, so the clean-up runs with the client's
    // object in place.
    launcher::webNet = shared;
    benchsupport::stopClientLogging();
    // The same rows were handed to every LoadResFinished call, so they can be freed only after the
    // last one.
    deleteResRows(rows);

    const double pageRatio = benchsupport::median(pageRatios);
    const double pendingRatio = benchsupport::median(pendingRatios);
    std::printf("result page: %d pages of %d rows in %.1f ms (floor %.1f ms), median ratio %.2f\n", kPagesPerRun,
                kRows, pageModelMs, pageFloorMs, pageRatio);
    std::printf("pending downloads: %d entries written and read in %.1f ms (floor %.1f ms), median ratio %.2f\n",
                kPendingEntries, pendingModelMs, pendingFloorMs, pendingRatio);
    // Both limits must hold, and strictly: a page ratio of 1.90 with a pending ratio of 1.35 is
    // above target. The exit code stays 0 either way, so a script has to read the summary line.
    const bool ok = pageRatio < 2.0 && pendingRatio < 1.3;
    std::printf("SUMMARY bench_resmodel: page / toJson + exists: %.2fx (target < 2.00x); "
                "pending file / bare QJsonDocument: %.2fx (target < 1.30x) %s\n",
                pageRatio, pendingRatio, ok ? "OK" : "ABOVE TARGET");
    return 0;
}
