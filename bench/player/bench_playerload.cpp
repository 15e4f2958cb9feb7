// Loading the intelligent metadata of one long video into the player's window:
// 10,000 speech segments of Chinese text, 300 faces of 20 appearances and
// 10,000 on-screen-text items, served by the fake resource server as one raw
// reply (the same server cost for every client). In one run it measures
//   (a) curl fetching the metadata address,
//   (b) QJsonDocument::fromJson on the reply's bytes,
//   (c) ResModel::loadIntelCatalogdata(false) from call to return, into
//       player/qml/VideoPlayer.qml, file logging off,
//   (d) the same with file logging on,
// each the median of several runs, and the peak memory.
// Target: (c) within 3x of (a) + (b).
#include "newstext.h"
#include "peakrss.h"
#include "fakeserverprocess.h"
#include "localprobes.h"
#include "playersettings.h"
#include "resmodel.h"
#include "startup.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Odd, so the median is a real middle sample: of 7 sorted times, index 7 / 2 = 3. The request
// count checked after the load runs follows from it too.
const int kRuns = 7;
const QString kResource = QStringLiteral("c0a8e7f4-4b1d-9e2a-video-0001");
const QString kUser = QStringLiteral("u-1001");

using PlayerBench::speechText;

// Builds the reply body once as compact JSON. The same bytes are served over HTTP, parsed in (b)
// and converted in the script engine comparison, so all measurements work on identical data.
QByteArray makeReply()
{
    QJsonArray voices;
    for (int i = 0; i < 10000; ++i) {
        // Segments never overlap: number 1 runs from 3200.4 to 6300 and number 2 starts at 6400.4.
        // Confidence cycles from 0.87 to 0.96.
        voices.append(QJsonObject{ { "id", QStringLiteral("voice-%1").arg(i, 6, 10, QLatin1Char('0')) },
                                   { "inPoint", i * 3200.0 + 0.4 },
                                   { "outPoint", i * 3200.0 + 3100 },
                                   { "content", speechText(i) },
                                   { "language", "cn" },
                                   { "confidence", 0.87 + (i % 10) / 100.0 },
                                   { "resourceId", kResource } });
    }
    QJsonArray faces;
    for (int f = 0; f < 300; ++f) {
        QJsonArray details;
        for (int a = 0; a < 20; ++a) {
            // One face's appearances start 1500 frames apart and last 250, so they don't overlap
            // each other; those of different faces may.
            const int start = f * 997 + a * 1500;
            // Timestamps are the frame numbers at 25 frames a second, 1500 a minute. Face 2,
            // appearance 3 starts at frame 1994 + 4500 = 6494: 6494 / 1500 = 4 minutes and 6494 /
            // 25 % 60 = 19 seconds, giving "00:04:19".
            details.append(QJsonObject{ { "startFrame", start },
                                        { "endFrame", start + 250 },
                                        { "startTimestamp", QStringLiteral("00:%1:%2").arg(start / 1500 % 60, 2, 10, QLatin1Char('0')).arg(start / 25 % 60, 2, 10, QLatin1Char('0')) },
                                        { "endTimestamp", QStringLiteral("00:%1:%2").arg((start + 250) / 1500 % 60, 2, 10, QLatin1Char('0')).arg((start + 250) / 25 % 60, 2, 10, QLatin1Char('0')) } });
        }
        // Covers the variants a face can have: every seventh has an empty name, groupType runs
        // from -1 to 2, and the 300 faces share 120 person ids, so faces 0, 120 and 240 are all
        // person-0.
        faces.append(QJsonObject{ { "id", QStringLiteral("face-%1").arg(f) },
                                  { "faceId", QStringLiteral("person-%1").arg(f % 120) },
                                  { "faceName", f % 7 == 0 ? QString() : QStringLiteral("人物%1").arg(f % 120) },
                                  { "groupType", f % 4 - 1 },
                                  { "imageUrl", QStringLiteral("http://img.media.local/faces/%1.jpg").arg(f) },
                                  { "imageLocation", "120,80,64,64" },
                                  { "imageTimestamp", "00:01:02" },
                                  { "resourceId", kResource },
                                  { "rootId", kResource },
                                  { "score", 0.9 },
                                  { "sumDuration", 5000 },
                                  { "version", 0 },
                                  { "faceDetails", details } });
    }
    static const char *types[] = { "titles", "subtitles", "introduce", "banner" };
    QJsonArray ocr;
    for (int i = 0; i < 10000; ++i) {
        QJsonArray details{ QJsonObject{ { "index", 0 }, { "type", types[i % 4] }, { "content", speechText(i + 5).left(18) } } };
        // Items 0, 3, 6 and so on carry a second detail, so the 10,000 items hold 13,334 details.
        if (i % 3 == 0)
            details.append(QJsonObject{ { "index", 1 }, { "type", "subtitles" }, { "content", speechText(i + 11).left(24) } });
        ocr.append(QJsonObject{ { "id", QStringLiteral("ocr-%1").arg(i) },
                                { "inPoint", i * 3000 },
                                { "outPoint", i * 3000 + 2800 },
                                { "ocrDetails", details } });
    }
    return QJsonDocument(QJsonObject{ { "voiceInfo", voices }, { "faceInfo", faces }, { "ocrInfo", ocr } })
        .toJson(QJsonDocument::Compact);
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values, an empty list 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Median of kRuns timings of f, in milliseconds; f returns false on failure.
double medianMs(const std::function<bool()> &f, bool &ok)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        // f() stands first so that it runs even after an earlier failure; with the operands
        // swapped, the remaining runs would time nothing. ok is only ever cleared here, so one
        // flag can gather several measurements.
        ok = f() && ok;
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

QString ms(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral(" ms");
}

} // namespace

// Sets up server, client globals, window and model in that order, then measures and reports. A
// setup or curl failure returns 1 at once; a failure inside a timed run only clears ok, so the
// report is still printed.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const QByteArray reply = makeReply();

    FakeServerProcess server;
    if (!server.start()) {
        out << "bench_playerload: the fake server does not start: " << server.errorString() << "\n";
        return 1;
    }
    // Kept without the query because it serves three uses: registering the reply, building curl's
    // address and counting requests.
    const QString metadataPath = QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/%1/%2").arg(kResource, kUser);
    const QJsonObject detail{ { "id", kResource }, { "type", 0 }, { "standardRate", 25 }, { "standardScale", 1 },
                              { "duration", 800000 } };
    // The details are keyed by tenant, then resource id; "t-bench" has to match launcher::tenantId
    // set below.
    if (!server.addFault({ { "path", metadataPath }, { "body", QString::fromUtf8(reply) } })
        || !server.setState({ { "resourceDetails", QJsonObject{ { "t-bench", QJsonObject{ { kResource, detail } } } } } })) {
        out << "bench_playerload: the fake server refuses the reply\n";
        return 1;
    }

    // The address is known only once the server has started, and these globals are filled before
    // the window and the model exist.
    launcher::hostAddres = server.baseUrl();
    launcher::tenantId = QStringLiteral("t-bench");
    launcher::userId = kUser;
    launcher::resourceId = kResource;
    qputenv("VISTREL_TEST_PLAYER_UDP_PORT", QByteArray::number(TestSupport::freeUdpPort()));
    qputenv("VISTREL_TEST_LAUNCHER_UDP_PORT", QByteArray::number(TestSupport::freeUdpPort()));

    // Declaration order matters: destruction runs backwards, so the model goes before the window
    // it points to, and the engine goes last.
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(VISTREL_PLAYER_QML_DIR "/VideoPlayer.qml")));
    QScopedPointer<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        out << "bench_playerload: the window does not load: " << component.errorString() << "\n";
        return 1;
    }
    ResModel model(window.data());
    // The window reaches the model by name, as in the player (runStartUpLoad).
    engine.rootContext()->setContextProperty(QStringLiteral("ResModel"), &model);
    // A video: the address asks for titles and content, as the player's does.
    model.loadResourceDetail();
    const QString url = server.baseUrl() + metadataPath
        + QStringLiteral("?loadType=faceInfo,voiceInfo,ocrInfo&inPoint=&outPoint=&startFrame=&endFrame=&pageIndex=1"
                         "&pageSize=0&type=subtitles,titles,introduce,banner");
    // The peak never falls, so this reading already includes building the reply and the window.
    // The later one adds whatever the parsing and load runs push it up by.
    const long rssBefore = peakRssKb();
    bool ok = true;

    // (a) curl's own transfer time, without its process start.
    std::vector<double> curlTimes;
    for (int i = 0; i < kRuns; ++i) {
        QProcess curl;
        // The body goes to /dev/null, leaving only time_total on standard output. It is in
        // seconds: 0.0123 becomes 12.3 ms.
        curl.start(QStringLiteral("curl"), { "-s", "-o", "/dev/null", "-H", "ZUBINGORE: ZUB", "-w", "%{time_total}", url });
        if (!curl.waitForFinished(60000) || curl.exitCode() != 0) {
            out << "bench_playerload: curl failed: " << curl.errorString() << "\n";
            return 1;
        }
        curlTimes.push_back(curl.readAllStandardOutput().trimmed().toDouble() * 1000);
    }
    const double curlMs = median(curlTimes);

    // (b)
    const double fromJsonMs = medianMs([&] { return QJsonDocument::fromJson(reply).isObject(); }, ok);

    // (c) and (d)
    const int before = int(server.requests(metadataPath).size());
    // The lambda reports success whatever the load does; the request count after (d) is what
    // catches loads that never reached the server.
    const double loadMs = medianMs([&] { model.loadIntelCatalogdata(false); return true; }, ok);
    QTemporaryDir logDir;
    launcher::logRecordFilePath = logDir.filePath(QStringLiteral("bench_video_log.txt"));
    // The handler is process-wide. The log path is set before it goes in, and it is removed right
    // after (d) so that later messages stay out of the file.
    qInstallMessageHandler(launcher::myMessageHandle);
    const double loggedMs = medianMs([&] { model.loadIntelCatalogdata(false); return true; }, ok);
    qInstallMessageHandler(nullptr);
    // Each load must cause exactly one request: 7 without logging and 7 with it, 14 in all. A load
    // answered without the server, or one that asks twice, fails the run.
    ok = ok && server.requests(metadataPath).size() == before + 2 * kRuns;
    const long rssAfter = peakRssKb();

    // For comparison: the script engine converting the three lists of the
    // reply itself, the way the lists used to reach the window.
    const QJsonObject parsed = QJsonDocument::fromJson(reply).object();
    const double scriptMs = medianMs([&] {
        for (const char *member : { "voiceInfo", "faceInfo", "ocrInfo" })
            engine.toScriptValue(parsed.value(QLatin1String(member)).toArray());
        return true;
    }, ok);

    // With curl at 20 ms and parsing at 30 ms the floor is 50 ms, so a load of 120 ms gives a
    // ratio of 2.40.
    const double floorMs = curlMs + fromJsonMs;
    out << "bench_playerload: metadata reply of " << reply.size() / 1024 << " KiB (10000 speech segments, 300 faces x 20, "
        << "10000 on-screen-text items), median of " << kRuns << " runs\n";
    out << "  (a) curl fetching the metadata address        " << ms(curlMs) << "\n";
    out << "  (b) QJsonDocument::fromJson on the reply       " << ms(fromJsonMs) << "\n";
    out << "  (c) loadIntelCatalogdata(false), log off       " << ms(loadMs) << "\n";
    out << "  (d) loadIntelCatalogdata(false), file log on   " << ms(loggedMs) << "\n";
    out << "      for comparison, the engine converting the lists itself ~" << ms(scriptMs)
        << " (QJSEngine::toScriptValue of the three arrays)\n";
    out << "  ratio (c) / ((a) + (b))                        " << QString::number(loadMs / floorMs, 'f', 2)
        << "  (target <= 3.00)\n";
    out << "  peak RSS before loading " << rssBefore << " KiB, after " << rssAfter << " KiB\n";
    // The verdict uses the unrounded ratio: 3.004 prints as 3.00 and still counts as "NOT met".
    const double ratio = loadMs / floorMs;
    out << "SUMMARY bench_playerload: load / (curl + fromJson): " << QString::number(ratio, 'f', 2)
        << "x (target <= 3.00x) " << (ratio <= 3.0 ? "met" : "NOT met") << "\n";
    // The exit code tells whether the measurements worked; a missed target shows only in the
    // summary line.
    return ok ? 0 : 1;
}
