// The voice panel's keyword search over a long programme: 2,000 and 10,000
// speech segments of Chinese news text, the keyword in about one segment in
// ten, served by the fake resource server from a fixture generated here and
// loaded into the real window. For each size, in one run:
//   (a) ResModel::markVoiceContentByKeyword alone, on the window's list;
//   (b) the panel's search, from search(keyword) until match 1 is centred;
//   (c) one step down, until the red mark has moved;
//   and beside them grep -o -F on the same texts, one segment per line
//   (process start included), each the median of several runs.
// Targets: (a) within 5x of grep; (c) under one 60 Hz frame (16.7 ms) at
// 2,000 segments.
#include "fakeserverprocess.h"
#include "localprobes.h"
#include "newstext.h"
#include "peakrss.h"
#include "playersettings.h"
#include "resmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// An odd count, so that median() lands on a true middle value: index 4 of 9 sorted runs. Part (c)
// also takes this many steps, which sets how many matches the holder list must cover.
const int kRuns = 9;
// None of the shared news phrases contains this word, so it occurs just where speechText below
// inserts it.
const QString kKeyword = QStringLiteral("台风");

// The benchmarks' news text; about one segment in ten names the typhoon,
// some twice.
QString speechText(int i)
{
    // The result depends on i alone, which lets run() call this again later to work out where the
    // matches are. Segments 3, 23, 43 get the keyword twice and 13, 33, 53 once, so 2,000 segments
    // hold 100 * 2 + 100 * 1 = 300 matches.
    QString text = PlayerBench::speechText(i);
    if (i % 10 == 3)
        text.insert(text.size() / 2, i % 20 == 3 ? QStringLiteral("今年第五号台风和台风外围") : QStringLiteral("台风"));
    return text;
}

// Takes a copy, so the caller's order of runs survives the sort. An even count yields the upper of
// the two middle values, and an empty list yields 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Wall time of one call. Whatever f waits for is included, such as the event processing in
// settle() or the start of the grep process.
double elapsedMs(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

// Processes events until the condition holds (at most 60 s).
bool settle(const std::function<bool()> &condition)
{
    // The condition is tested before any event is processed, so one that already holds returns at
    // once. Callers that time a change must therefore make sure it does not hold beforehand. Each
    // pass handles events for about 5 ms at most, then tests again.
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Searches depth first through the visual children, not the QObject children, and returns the
// first item with the name. A null root or a missing name gives nullptr, which the waiting
// conditions read as "not there yet".
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

struct Figures
{
    int segments = 0;
    int matches = 0;
    double markMs = 0;
    double grepMs = 0;
    double searchMs = 0;
    double stepMs = 0;
};

// Keeps nothing between sizes but the output stream: each run() builds its own fixture, server,
// engine, window and model, so the larger size does not start with the smaller one's rows.
class Bench
{
public:
    QTextStream out{ stdout };

    // Fills f step by step and returns true only at the end; a failed check leaves through fail().
    // The order matters: the marking sets f.matches, which the grep check needs, and the last
    // search leaves match 1 current, which is where the steps begin.
    bool run(int segments, Figures &f)
    {
        f.segments = segments;
        const QString resource = QStringLiteral("bench-voice-%1").arg(segments);
        QTemporaryDir dir;
        QJsonArray voices;
        QByteArray lines;
        // Each segment takes 3200 ms, of which the last 100 are silent. That agrees with the
        // duration of 80 frames per segment in the fixture: 80 / 25 = 3.2 s. The same text goes to
        // the voice list and, with a newline, to grep's file.
        for (int i = 0; i < segments; ++i) {
            const QString text = speechText(i);
            voices.append(QJsonObject{ { "id", QStringLiteral("v-%1").arg(i) }, { "inPoint", i * 3200.0 },
                                       { "outPoint", i * 3200.0 + 3100 }, { "content", text }, { "language", "cn" } });
            lines += text.toUtf8() + '\n';
        }
        // The generated fixture: one video with its speech.
        const QJsonObject fixture{
            { "operateRights", QJsonObject{ { "t1", QJsonObject{ { "u1", QJsonObject{ { resource, QJsonArray{ "edit" } } } } } } } },
            { "resourceDetails", QJsonObject{ { "t1", QJsonObject{ { resource, QJsonObject{ { "id", resource }, { "type", 0 },
                                                                                             { "standardRate", 25 }, { "standardScale", 1 },
                                                                                             { "duration", segments * 80 } } } } } } },
            { "intelCatalog", QJsonObject{ { resource, QJsonObject{ { "voiceInfo", voices }, { "faceInfo", QJsonArray() },
                                                                    { "ocrInfo", QJsonArray() } } } } } };
        QFile fixtureFile(dir.filePath("fixture.json"));
        QFile textFile(dir.filePath("speech.txt"));
        if (!fixtureFile.open(QIODevice::WriteOnly) || !textFile.open(QIODevice::WriteOnly))
            return fail("cannot write the fixture");
        fixtureFile.write(QJsonDocument(fixture).toJson(QJsonDocument::Compact));
        // Closing writes out the buffered data, so the server started below reads a complete file.
        fixtureFile.close();
        textFile.write(lines);
        textFile.close();

        // Declared after the directory and before the engine and window. Locals are destroyed in
        // reverse, so the server outlives the window it serves, and the fixture outlives the
        // server.
        FakeServerProcess server(fixtureFile.fileName());
        if (!server.start())
            return fail("the fake server does not start: " + server.errorString());

        QQmlEngine engine;
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/VideoPlayer.qml")));
        QScopedPointer<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        if (!window)
            return fail("the window does not load: " + component.errorString());
        window->setHeight(730);
        ResModel model(window.data());
        engine.rootContext()->setContextProperty(QStringLiteral("ResModel"), &model);
        // The tenant, user and resource must be the keys used in the fixture. The server's address
        // is percent-encoded so that no character in it can be taken for the & or = that separates
        // the fields.
        model.messageReceived(QStringLiteral("url=%1&tenantId=t1&userId=u1&userName=bench&resourceId=%2&isProductLib=1&theme=0")
                                  .arg(QString::fromLatin1(QUrl::toPercentEncoding(server.baseUrl())), resource));
        // Read straight after the message, with no wait in between; the size check below stops the
        // run if the window does not hold the whole list by then. Converting to JSON here also
        // keeps that cost out of the marking times.
        const QJsonArray list = QJsonArray::fromVariantList(
            window->property("voiceInfoModelList").value<QJSValue>().toVariant().toList());
        if (list.size() != segments)
            return fail(QStringLiteral("the window holds %1 segments").arg(list.size()));

        QQuickItem *root = window->contentItem();
        QQuickItem *tab = findItem(root, "tabBtnVoiceId");
        // A QML function parameter without a type appears as QVariant in the meta-object, so the
        // number is passed wrapped in one.
        QMetaObject::invokeMethod(window.data(), "showTab", Q_ARG(QVariant, 1));
        Q_UNUSED(tab);
        QQuickItem *panel = findItem(root, "voiceInfoId");
        QQuickItem *box = findItem(root, "searchContentId");
        QQuickItem *view = findItem(root, "voiceListId");
        if (!panel || !box || !view)
            return fail("the voice panel is missing");
        // The rows of the window's list are made before anything is timed.
        settle([&] { return findItem(view, "voiceItem:0") != nullptr; });

        // (a)
        std::vector<double> marks;
        // Every run marks the same unchanged list, so the match count kept from the last run
        // stands for all of them.
        for (int i = 0; i < kRuns; ++i) {
            QJsonObject result;
            marks.push_back(elapsedMs([&] { result = model.markVoiceContentByKeyword(kKeyword, list); }));
            f.matches = result.value("matchedCount").toInt();
        }
        f.markMs = median(marks);

        // grep, on the same texts
        std::vector<double> greps;
        for (int i = 0; i < kRuns; ++i) {
            QProcess grep;
            QByteArray found;
            greps.push_back(elapsedMs([&] {
                grep.start(QStringLiteral("grep"), { "-o", "-F", kKeyword, textFile.fileName() });
                grep.waitForFinished(60000);
                found = grep.readAllStandardOutput();
            }));
            // With -o, grep prints one line per match, so segment 3 gives two lines. Equal counts
            // show that both sides found the same number of matches; a grep that fails to start
            // prints nothing and ends the benchmark here.
            if (found.count('\n') != f.matches)
                return fail(QStringLiteral("grep found %1 matches, the marking %2").arg(found.count('\n')).arg(f.matches));
        }
        f.grepMs = median(greps);

        // Compares the row's middle, in the view's coordinates, with the view's own middle. In a
        // view 600 high the row's middle must lie between 298.5 and 301.5, which leaves room for
        // fractional positions.
        const auto centred = [&](int index) {
            QQuickItem *row = findItem(view, QStringLiteral("voiceItem:%1").arg(index));
            return row && qAbs(row->mapToItem(view, QPointF(0, row->height() / 2)).y() - view->height() / 2) < 1.5;
        };
        const auto redIn = [&](int index) {
            QQuickItem *row = findItem(view, QStringLiteral("voiceItem:%1").arg(index));
            return row && row->property("shownText").toString().contains(QLatin1String("<font color='red'>"));
        };
        // The segments holding the first matches, in order of match number.
        std::vector<int> holder;
        // Index m holds the segment of match m + 1. The list begins 3, 3, 13, 23, 23, 33, 43, 43,
        // 53, 63, 63, enough for the highest index used below, holder[9].
        for (int i = 0; i < segments && int(holder.size()) < kRuns + 2; ++i) {
            const int n = int(speechText(i).count(kKeyword));
            for (int k = 0; k < n; ++k)
                holder.push_back(i);
        }

        // (b): an empty search in between brings the window's list back.
        std::vector<double> searches;
        for (int i = 0; i < kRuns; ++i) {
            QMetaObject::invokeMethod(box, "search", Q_ARG(QString, QString()));
            // Waits until the red has gone from the first match. Otherwise the condition timed
            // next could already hold from the previous search, and the run would measure nothing.
            settle([&] { return findItem(view, "voiceItem:0") != nullptr && !redIn(holder[0]); });
            searches.push_back(elapsedMs([&] {
                QMetaObject::invokeMethod(box, "search", Q_ARG(QString, kKeyword));
                settle([&] { return centred(holder[0]) && redIn(holder[0]); });
            }));
        }
        f.searchMs = median(searches);

        // (c): steps down from match 1, each until the red has moved.
        std::vector<double> steps;
        for (int m = 1; m <= kRuns; ++m) {
            const int next = holder[m];
            // Taken before the step and outside the timing. Matches 1 and 2 both lie in segment 3,
            // so that row is already red when the first step starts; only a change in its text
            // shows that the mark has moved.
            const QString before = findItem(view, QStringLiteral("voiceItem:%1").arg(next))->property("shownText").toString();
            steps.push_back(elapsedMs([&] {
                QMetaObject::invokeMethod(box, "markVoiceToDown");
                settle([&] {
                    QQuickItem *row = findItem(view, QStringLiteral("voiceItem:%1").arg(next));
                    return row && redIn(next) && row->property("shownText").toString() != before;
                });
            }));
        }
        f.stepMs = median(steps);
        return true;
    }

    // Always returns false, so that a failing check can report and leave run() in one statement.
    bool fail(const QString &why)
    {
        out << "bench_voicesearch: " << why << "\n";
        out.flush();
        return false;
    }
};

QString ms(double value)
{
    return QString::number(value, 'f', 2) + QStringLiteral(" ms");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Each run() destroys its window on return, and losing the last window would otherwise ask the
    // application to quit before the next size.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Set before the first window and model exist, so that code reading the variables while they
    // are built finds them.
    qputenv("VISTREL_TEST_PLAYER_UDP_PORT", QByteArray::number(TestSupport::freeUdpPort()));
    qputenv("VISTREL_TEST_LAUNCHER_UDP_PORT", QByteArray::number(TestSupport::freeUdpPort()));
    // The panel's log lines are not what is measured.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    Bench bench;
    std::vector<Figures> all;
    // The summary takes the first entry as the small size and the second as the large, so this
    // order must stay. A size that fails ends the program without a summary.
    for (const int size : { 2000, 10000 }) {
        Figures f;
        if (!bench.run(size, f))
            return 1;
        all.push_back(f);
        bench.out << "bench_voicesearch: " << size << " segments, " << f.matches << " matches of \"" << kKeyword
                  << "\", median of " << kRuns << " runs\n"
                  << "  (a) markVoiceContentByKeyword alone          " << ms(f.markMs) << "\n"
                  << "      grep -o -F on the same texts             " << ms(f.grepMs) << "  (ratio "
                  << QString::number(f.markMs / f.grepMs, 'f', 2) << ", target <= 5.00)\n"
                  << "  (b) search(keyword) until match 1 centred    " << ms(f.searchMs) << "\n"
                  << "  (c) one step down until the red mark moved   " << ms(f.stepMs)
                  << (size == 2000 ? "  (target < 16.67)" : "") << "\n";
        bench.out.flush();
    }
    bench.out << "  peak RSS " << peakRssKb() << " KiB\n";
    const Figures &small = all.at(0);
    const Figures &large = all.at(1);
    // Marking must meet its target at both sizes, the step only at 2,000. If grep takes 2 ms,
    // marking may take up to 10 ms.
    const bool met = large.markMs <= 5 * large.grepMs && small.markMs <= 5 * small.grepMs && small.stepMs < 1000.0 / 60;
    bench.out << "SUMMARY bench_voicesearch: marking / grep -o -F floor: " << QString::number(small.markMs / small.grepMs, 'f', 2)
              << "x at 2000, " << QString::number(large.markMs / large.grepMs, 'f', 2)
              << "x at 10000 (target <= 5x); step " << ms(small.stepMs) << " at 2000 (target < 16.67 ms), "
              << ms(large.stepMs) << " at 10000; search " << ms(small.searchMs) << " / " << ms(large.searchMs)
              << (met ? " met" : " NOT MET") << "\n";
    // A missed target still exits with 0 and shows only in the summary line; 1 means that a size
    // could not be measured.
    return 0;
}
