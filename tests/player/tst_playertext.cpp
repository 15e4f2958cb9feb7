// Keyword marking and the export files, without a window: the marked texts
// and match numbers, and each export's bytes against a small expected file
// (tests/fixtures/player/export), written into the suite's own home.
#include "keywordmarks.h"
#include "metadataexport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Text that does not parse gives a null document, and so an empty array rather than an error. A
// slip in a JSON literal therefore shows up as missing items in the comparison.
QJsonArray array(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// The mark expected around a match that is not the current one. The caller passes the keyword
// already escaped, so the rows spell out "&amp;" themselves.
QString y(const QString &k)
{
    return QStringLiteral("<font color='#A4A406'>%1</font>").arg(k);
}

// The mark expected around the current match. It differs from y() in colour alone, so a highlight
// row fails if the wrong one of several equal matches is picked.
QString r(const QString &k)
{
    return QStringLiteral("<font color='red'>%1</font>").arg(k);
}

// A speech item as the load hands it over.
QJsonObject voice(const QString &content)
{
    // Both texts start equal and the match numbers start at 0. An item without a match must come
    // out exactly so, which is why the rows use voice() on the expected side as well.
    return { { "id", "v" }, { "content", content }, { "rawcontent", content }, { "matchCount", 0 },
             { "startMatchIndex", 0 }, { "endMatchIndex", 0 } };
}

// Builds the expected item after marking: rawcontent keeps the text as loaded and content holds
// the marked one. Match numbers count from 1 and the end is inclusive, so 3 matches starting at 3
// end at 5.
QJsonObject marked(const QString &raw, const QString &content, int count, int start)
{
    QJsonObject o = voice(raw);
    o.insert("content", content);
    o.insert("matchCount", count);
    o.insert("startMatchIndex", start);
    o.insert("endMatchIndex", start + count - 1);
    return o;
}

// The fallback text differs from the one in readFile(), so a lost fixture and an export that was
// not written can't compare as equal.
QByteArray expectedFile(const QString &name)
{
    QFile f(QStringLiteral(VISTREL_FIXTURE_DIR "/export/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing fixture>");
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file under a directory, relative to it.
QStringList filesUnder(const QString &dir)
{
    // Hidden files and, through the System flag, links without a target are listed too, so a
    // leftover of either kind fails the comparisons. Directories are not listed, and a missing
    // directory gives an empty list.
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    // The iterator promises no order, so the list is sorted to be comparable with a literal one.
    out.sort();
    return out;
}

// Input for the three speech exports: a time with a fraction, an entry that is no object, a text
// with a tag and a line break, and an end just past one hour. The literal is raw, so the JSON
// parser, not the compiler, turns \n into the line break.
const char *const kSpeech = R"([
  {"id": "s1", "inPoint": 1500.7, "outPoint": 3000, "content": "各位观众", "rawcontent": "各位观众",
   "timeCodeRange": "00:00:01:13-00:00:03:00"},
  42,
  {"id": "s2", "inPoint": 61000, "outPoint": 3600001, "content": "第二句<b>\n两行", "rawcontent": "第二句<b>\n两行",
   "timeCodeRange": "00:01:01:00-01:00:00:01"}
])";

// Items with two details, with one and with no ocrDetails member at all. Their times are not in
// ascending order, and the first has a fraction.
const char *const kOcr = R"([
  {"id": "o1", "inPoint": 1000.9, "outPoint": 3040, "ocrDetails": [
     {"index": 0, "type": "introduce", "content": "李明 记者"}, {"index": 1, "type": "titles", "content": "第二行"}]},
  {"id": "o2", "inPoint": 0, "outPoint": 40, "ocrDetails": [{"index": 0, "type": "weather", "content": "晴"}]},
  {"id": "o3", "inPoint": 80, "outPoint": 120}
])";

} // namespace

// QtTest runs init() before each test function and again before each row of its data, so no test
// sees files that another one exported.
class TestPlayerText : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void marking_data();
    void marking();
    void matchLookup_data();
    void matchLookup();
    void highlight_data();
    void highlight();

    void exportFiles_data();
    void exportFiles();
    void srtReadByFfmpeg();
    void secondExportTakesFreeName();
    void existingFileNeverTruncated();
    void missingDesktop();
    void desktopOfUserDirs();
    void writeErrorLeavesNoFile();
    void fileNameStaysOnDesktop();

private:
    // homePath() reads HOME at each call, so this points into the temporary home only once init()
    // has set the variable.
    QString desktop() const { return QDir::homePath() + QStringLiteral("/Desktop"); }
    QScopedPointer<QTemporaryDir> home;
};

// Every test gets a new home with a desktop and no user directories file.
void TestPlayerText::init()
{
    // The previous home is deleted here together with its exports; the last one goes with the test
    // object.
    home.reset(new QTemporaryDir);
    QVERIFY(home->isValid());
    qputenv("HOME", home->path().toLocal8Bit());
    // This directory is not created, so no user directories file is found in it. Without the
    // override, the configuration of whoever runs the tests could send the exports to another
    // desktop.
    qputenv("XDG_CONFIG_HOME", (home->path() + QStringLiteral("/config")).toLocal8Bit());
    QVERIFY(QDir().mkpath(desktop()));
    // Checks that the code under test resolves the same desktop before anything is written. If
    // this fails, QtTest skips the test function, so no export lands on a real desktop.
    QCOMPARE(launcher::desktopDirectory(), desktop());
}

// --- marking ------------------------------------------------------------------

void TestPlayerText::marking_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QJsonArray>("items");
    QTest::addColumn<bool>("ocr");
    QTest::addColumn<int>("matchedCount");
    QTest::addColumn<QJsonArray>("expected");

    // A braced list can't be an operand of <<, and the column needs exactly a QJsonArray, so the
    // rows build their arrays through this helper.
    const auto list = [](std::initializer_list<QJsonValue> values) { return QJsonArray(values); };

    QTest::newRow("two in one text") << "ab" << list({ voice("ab xab") }) << false << 2
                                     << list({ marked("ab xab", y("ab") + " x" + y("ab"), 2, 1) });
    QTest::newRow("case-sensitive") << "A" << list({ voice("a") }) << false << 0 << list({ voice("a") });
    // The search goes on after the end of a match: "aa" is found at 0, and the single "a" left
    // over can't hold another.
    QTest::newRow("no overlap") << "aa" << list({ voice("aaa") }) << false << 1
                                << list({ marked("aaa", y("aa") + "a", 1, 1) });
    // Numbers run on through the whole list: the first item holds 1 to 2, the second none and
    // keeps its zeros, the third 3 to 5.
    QTest::newRow("2, 0 and 3 matches") << "k" << list({ voice("k-k"), voice("none"), voice("kkk") }) << false << 5
                                        << list({ marked("k-k", y("k") + "-" + y("k"), 2, 1), voice("none"),
                                                  marked("kkk", y("k") + y("k") + y("k"), 3, 3) });
    // The opening mark itself contains "on", in "font". Searching a text that already carries
    // marks would find it there and break the tag.
    QTest::newRow("keyword inside the marks' own words") << "on" << list({ voice("one") }) << false << 1
                                                         << list({ marked("one", y("on") + "e", 1, 1) });
    QTest::newRow("a tag name matches only the text") << "font" << list({ voice("font size") }) << false << 1
                                                      << list({ marked("font size", y("font") + " size", 1, 1) });
    QTest::newRow("empty list") << "ab" << QJsonArray() << false << 0 << QJsonArray();
    // An empty string is found at every position of a text, so it has to count as no search:
    // nothing is marked and the list comes back unchanged.
    QTest::newRow("empty keyword") << "" << list({ voice("ab"), 7 }) << false << 0 << list({ voice("ab"), 7 });
    QTest::newRow("non-object kept in its place") << "ab" << list({ 7, voice("ab") }) << false << 1
                                                  << list({ 7, marked("ab", y("ab"), 1, 1) });

    // Markup in the text is shown as it stands, and the keyword is matched
    // as typed; the marks stay the only markup.
    QTest::newRow("tag in the text") << "x" << list({ voice("<b>x") }) << false << 1
                                     << list({ marked("<b>x", "&lt;b&gt;" + y("x"), 1, 1) });
    // An entity in the source is plain text, not decoded: its ampersand is escaped once more, so
    // the user sees "&amp;" as it was loaded.
    QTest::newRow("entity in the text") << "x" << list({ voice("&amp;x") }) << false << 1
                                        << list({ marked("&amp;x", "&amp;amp;" + y("x"), 1, 1) });
    // The keyword is looked up in the raw text and escaped afterwards. Escaping first would turn
    // "&" into "&amp;" and let a keyword such as "amp" match.
    QTest::newRow("ampersand found") << "&" << list({ voice("a & b") }) << false << 1
                                     << list({ marked("a & b", "a " + y("&amp;") + " b", 1, 1) });
    // Quotes are escaped as well as the angle brackets, so nothing of the picture tag is left for
    // a rich text view to act on.
    QTest::newRow("picture tag") << "新闻" << list({ voice("<img src=\"http://127.0.0.1:9/x.png\">新闻") }) << false << 1
                                 << list({ marked("<img src=\"http://127.0.0.1:9/x.png\">新闻",
                                                  "&lt;img src=&quot;http://127.0.0.1:9/x.png&quot;&gt;" + y("新闻"), 1, 1) });
    // The second item holds only part of the keyword. Having no match, it keeps its content as
    // loaded, without escaping.
    QTest::newRow("keyword that is a tag") << "<b>" << list({ voice("a<b>b"), voice("<b") }) << false << 1
                                           << list({ marked("a<b>b", "a" + y("&lt;b&gt;") + "b", 1, 1), voice("<b") });

    // On-screen text: the details are the entries; the item keeps its
    // other members and all its details in order.
    const QJsonObject d0{ { "index", 0 }, { "type", "titles" }, { "content", "早间" } };
    const QJsonObject d1{ { "index", 1 }, { "type", "logos" }, { "content", "新闻频道" } };
    // A detail is loaded without rawcontent or match numbers, so marking adds them. The detail
    // without a match gains none of these members.
    QJsonObject d1Marked = d1;
    d1Marked.insert("content", y("新闻") + "频道");
    d1Marked.insert("rawcontent", "新闻频道");
    d1Marked.insert("matchCount", 1);
    d1Marked.insert("startMatchIndex", 1);
    d1Marked.insert("endMatchIndex", 1);
    QTest::newRow("on-screen text: the second detail alone")
        << "新闻" << list({ QJsonObject{ { "id", "o1" }, { "inPoint", 5 }, { "ocrDetails", list({ d0, d1 }) } } }) << true
        << 1 << list({ QJsonObject{ { "id", "o1" }, { "inPoint", 5 }, { "ocrDetails", list({ d0, d1Marked }) } } });
}

void TestPlayerText::marking()
{
    QFETCH(QString, keyword);
    QFETCH(QJsonArray, items);
    QFETCH(bool, ocr);
    QFETCH(int, matchedCount);
    QFETCH(QJsonArray, expected);

    // The default of -1 below keeps a result without matchedCount from passing the rows that
    // expect 0.
    const QJsonObject result = launcher::markKeyword(keyword, items, ocr);
    QCOMPARE(result.value("matchedCount").toInt(-1), matchedCount);
    QCOMPARE(result.value("items").toArray(), expected);
}

void TestPlayerText::matchLookup_data()
{
    QTest::addColumn<int>("curNum");
    QTest::addColumn<int>("index");
    // The items hold matches 1 to 2, none, and 3 to 5, so number 4 lies in the third, at index 2.
    QTest::newRow("4 is in the third item") << 4 << 2;
    QTest::newRow("1 is in the first") << 1 << 0;
    // A number that no item holds gives 0, the same answer as for a match in the first item.
    QTest::newRow("9 is nowhere") << 9 << 0;
    QTest::newRow("5, the last") << 5 << 2;
    QTest::newRow("2, end of the first") << 2 << 0;
}

void TestPlayerText::matchLookup()
{
    QFETCH(int, curNum);
    QFETCH(int, index);
    const QJsonArray items = launcher::markKeyword("k", { voice("k-k"), voice("none"), voice("kkk") }, false)
                                 .value("items").toArray();
    QCOMPARE(launcher::entryHoldingMatch(curNum, items), index);
}

void TestPlayerText::highlight_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("curNum");
    QTest::addColumn<QString>("expected");

    // The third item of three with 2, 0 and 3 matches: matches 3 to 5.
    const QString kkk = "kkk";
    // The mark to turn red is the number less the item's startMatchIndex: 4 - 3 = 1, the second of
    // the three counted from 0.
    QTest::newRow("match 4: the second mark") << "k" << kkk << 4 << y("k") + r("k") + y("k");
    QTest::newRow("match 3: the first mark") << "k" << kkk << 3 << r("k") + y("k") + y("k");
    QTest::newRow("match 2: before the item") << "k" << kkk << 2 << y("k") + y("k") + y("k");
    QTest::newRow("match 6: after the item") << "k" << kkk << 6 << y("k") + y("k") + y("k");
    // The text has matches 3 and 4, so the last one is red. The keyword is given raw although the
    // marked content holds it escaped.
    QTest::newRow("escaped keyword") << "&" << "a&b&" << 4 << "a" + y("&amp;") + "b" + r("&amp;");
    QTest::newRow("tag in the text stays text") << "x" << "<b>x" << 3 << "&lt;b&gt;" + r("x");
}

void TestPlayerText::highlight()
{
    QFETCH(QString, keyword);
    QFETCH(QString, text);
    QFETCH(int, curNum);
    QFETCH(QString, expected);

    // Two matches come before the item.
    const QJsonArray items = launcher::markKeyword(keyword, { voice(keyword + keyword), voice(text) }, false)
                                 .value("items").toArray();
    // The rows' numbers rest on this: the keyword written twice gives two matches for every
    // keyword used, so the second item starts at 3.
    QCOMPARE(items.at(1).toObject().value("startMatchIndex").toInt(), 3);
    QCOMPARE(launcher::highlightMatch(curNum, keyword, items.at(1).toObject()), expected);

    // An unmarked item comes back as it is.
    QCOMPARE(launcher::highlightMatch(1, keyword, voice("plain <i>")), QStringLiteral("plain <i>"));
}

// --- exports ------------------------------------------------------------------

void TestPlayerText::exportFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("expected");
    QTest::newRow("on-screen text of a video") << "ocr-video" << "OCRContent.txt" << "ocr-video.txt";
    QTest::newRow("on-screen text of a picture") << "ocr-picture" << "OCRContent.txt" << "ocr-picture.txt";
    QTest::newRow("subtitles") << "srt" << "voiceContent.srt" << "voice.srt";
    QTest::newRow("text with time codes") << "timecode" << "voiceContent.txt" << "voice-timecode.txt";
    QTest::newRow("plain text") << "plain" << "voiceContent.txt" << "voice-plain.txt";
}

void TestPlayerText::exportFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, written);
    QFETCH(QString, expected);

    // The two on-screen rows use the same items and differ only in the second argument, 0 for the
    // video and 3 for the picture. The plain row has its own input, where content differs from
    // rawcontent or is absent.
    QString text;
    if (kind == "ocr-video")
        text = launcher::ocrExportText(array(kOcr), 0, 25, 1);
    else if (kind == "ocr-picture")
        text = launcher::ocrExportText(array(kOcr), 3, 25, 1);
    else if (kind == "srt")
        text = launcher::srtExportText(array(kSpeech));
    else if (kind == "timecode")
        text = launcher::timeCodeExportText(array(kSpeech));
    else
        text = launcher::plainExportText(array(R"([{"rawcontent": "a", "content": "x"}, {"rawcontent": "b"}])"));
    QVERIFY(launcher::writeExportFile(written, text));
    // The whole desktop is compared, so a second or temporary file beside the export fails the
    // test too.
    QCOMPARE(filesUnder(desktop()), QStringList{ written });
    const QByteArray bytes = readFile(desktop() + "/" + written);
    // The byte order mark is checked on its own, so a fixture saved without one can't hide its
    // loss.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(bytes, expectedFile(expected));
}

void TestPlayerText::srtReadByFfmpeg()
{
    QVERIFY(launcher::writeExportFile("voiceContent.srt", launcher::srtExportText(array(kSpeech))));
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", { "-v", "error", "-i", desktop() + "/voiceContent.srt", "-f", "srt", "-" });
    // This is also false when ffmpeg can't be started, so the test fails rather than being skipped
    // on a machine without it.
    QVERIFY(ffmpeg.waitForFinished(30000));
    QCOMPARE(ffmpeg.exitCode(), 0);
    const QStringList cues = QString::fromUtf8(ffmpeg.readAllStandardOutput()).split("\n\n", Qt::SkipEmptyParts);
    // Three entries give two cues: the bare number is left out and does not use up a cue number.
    QCOMPARE(cues.size(), 2);
    // The start of 1500.7 ms comes out as 1,500: the fraction is dropped, not rounded up.
    QCOMPARE(cues.at(0), QStringLiteral("1\n00:00:01,500 --> 00:00:03,000\n各位观众"));
    // Only the beginning is compared, because the rest of this text has a tag and a line break,
    // which ffmpeg may write in its own way.
    QVERIFY2(cues.at(1).startsWith("2\n00:01:01,000 --> 01:00:00,001\n第二句"), qPrintable(cues.at(1)));
}

void TestPlayerText::secondExportTakesFreeName()
{
    const QString text = launcher::srtExportText(array(kSpeech));
    for (int i = 0; i < 3; ++i)
        QVERIFY(launcher::writeExportFile("voiceContent.srt", text));
    QVERIFY(launcher::writeExportFile("voiceContent.txt", "a"));
    QVERIFY(launcher::writeExportFile("voiceContent.txt", "b"));
    // Each full name counts for itself: the .srt files reach (2) while the second .txt gets (1).
    // "(" sorts before ".", so the numbered names come first.
    QCOMPARE(filesUnder(desktop()), (QStringList{ "voiceContent(1).srt", "voiceContent(1).txt", "voiceContent(2).srt",
                                                  "voiceContent.srt", "voiceContent.txt" }));
    QCOMPARE(readFile(desktop() + "/voiceContent(2).srt"), expectedFile("voice.srt"));
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xBF escape.
    QCOMPARE(readFile(desktop() + "/voiceContent(1).txt"), QByteArray("\xEF\xBB\xBF" "b"));
}

// A file at the name, or a link there that points elsewhere, is left as it
// is: the export takes the next name.
void TestPlayerText::existingFileNeverTruncated()
{
    QFile kept(desktop() + "/OCRContent.txt");
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("kept");
    kept.close();
    const QString target = home->path() + "/elsewhere.txt";
    // The target does not exist, so a plain existence check calls this name free, and opening it
    // for writing would create the file elsewhere.
    QVERIFY(QFile::link(target, desktop() + "/OCRContent(1).txt"));

    QVERIFY(launcher::writeExportFile("OCRContent.txt", "新"));
    QCOMPARE(readFile(desktop() + "/OCRContent.txt"), QByteArray("kept"));
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(readFile(desktop() + "/OCRContent(2).txt"), QByteArray("\xEF\xBB\xBF") + QStringLiteral("新").toUtf8());
}

void TestPlayerText::missingDesktop()
{
    // The export must report failure and not create the directory again. The last check covers the
    // whole home, so the text was not put in another place there either.
    QVERIFY(QDir(desktop()).removeRecursively());
    QVERIFY(!launcher::writeExportFile("voiceContent.txt", "a"));
    QVERIFY(!launcher::writeExportFile("OCRContent.txt", launcher::ocrExportText(array(kOcr), 0, 25, 1)));
    QVERIFY(!QFileInfo::exists(desktop()));
    QCOMPARE(filesUnder(home->path()), QStringList());
}

// The user's own desktop directory, named in the user directories file,
// wins over the home's "Desktop".
void TestPlayerText::desktopOfUserDirs()
{
    QVERIFY(QDir().mkpath(home->path() + "/config"));
    QVERIFY(QDir().mkpath(home->path() + "/Schreibtisch"));
    QFile dirs(home->path() + "/config/user-dirs.dirs");
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    // "$HOME" has to be expanded by the reader of the file. The home's "Desktop" still exists from
    // init(), so the configured directory wins by precedence and not for lack of the other.
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    dirs.close();
    QVERIFY(launcher::writeExportFile("voiceContent.txt", "a"));
    QVERIFY(QFileInfo::exists(home->path() + "/Schreibtisch/voiceContent.txt"));
    QCOMPARE(filesUnder(desktop()), QStringList());
}

// A write that fails after the file was created (here a file-size limit of
// the process; a full disk alike) is a failure, and no partial file stays.
void TestPlayerText::writeErrorLeavesNoFile()
{
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the export can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // 200 characters and the 3-byte mark are 203 bytes, well past 64. The result is kept and
    // checked later, because a failing check returns at once and would leave the limit in force
    // for the following tests.
    const bool written = launcher::writeExportFile("voiceContent.txt", QString(200, QLatin1Char('x')));
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    QVERIFY(!written);
    QCOMPARE(filesUnder(desktop()), QStringList());
    // Within the limit the same export works.
    QVERIFY(launcher::writeExportFile("voiceContent.txt", QString(200, QLatin1Char('x'))));
}

void TestPlayerText::fileNameStaysOnDesktop()
{
    // A name that climbs out, enters a subdirectory, is absolute or is empty must be refused, not
    // cut down to its last part.
    for (const char *name : { "../voiceContent.txt", "sub/voiceContent.txt", "..", "", "/tmp/voiceContent.txt" })
        QVERIFY2(!launcher::writeExportFile(QString::fromUtf8(name), "a"), name);
    // The home is searched rather than just the desktop, since "../voiceContent.txt" would land
    // one level above it.
    QCOMPARE(filesUnder(home->path()), QStringList());
}

// Runs with a core application only, so the suite needs no display or platform plugin.
QTEST_GUILESS_MAIN(TestPlayerText)
#include "tst_playertext.moc"
