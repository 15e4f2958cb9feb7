// Time codes, subtitle times, on-screen-text type words and export file names.
#include "exportnames.h"
#include "timecode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Drives the launcher helpers for time codes, subtitle times, type words and export names. Qt Test
// runs each private slot as a test, and a slot whose name ends in _data is no test itself: it
// fills the table for the slot of the same name without the ending, which then runs once per row.
// The two openUniqueFile tests have no table and build their own files. Renaming one slot of a
// pair without the other leaves the test without its rows.
class TestTimeCode : public QObject
{
    Q_OBJECT
private slots:
    void frameToMs_data();
    void frameToMs();
    void frames2TimeCodeString_data();
    void frames2TimeCodeString();
    void msToTimeCode_data();
    void msToTimeCode();
    void unitFormat_data();
    void unitFormat();
    void msToSrtTime_data();
    void msToSrtTime();
    void formateOcrType_data();
    void formateOcrType();
    void getUniqueFileName_data();
    void getUniqueFileName();
    void openUniqueFileNeverOverwrites();
    void openUniqueFileInMissingDirectory();
};

// Expected values follow frames * 1000 * scale / rate, rounded up. A rate or scale of zero, or a
// negative rate, is replaced by 25 or 1 before the division, so 50 frames at rate -5 give 50 * 40
// = 2000.
void TestTimeCode::frameToMs_data()
{
    // Column names and types must match the QFETCH calls of the test. The qint64() around plain
    // numbers in the rows is needed, since Qt Test checks the type of each value against its
    // column and an int would not fit.
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("scale");
    QTest::addColumn<qint64>("ms");
    QTest::newRow("1 at 25") << qint64(1) << 25 << 1 << qint64(40);
    QTest::newRow("25 at 25") << qint64(25) << 25 << 1 << qint64(1000);
    // 1000 / 3 is 333.33, so a result that truncates or rounds to nearest gives 333 and fails
    // here.
    QTest::newRow("rounds up: 1 at 3") << qint64(1) << 3 << 1 << qint64(334);
    // The exact quotient 30 * 1000 * 1001 / 30000 is 1001, yet 1002 is expected: replacing the
    // calculation by an exact integer ceiling would change this result.
    QTest::newRow("30 at 29.97") << qint64(30) << 30000 << 1001 << qint64(1002);
    QTest::newRow("0") << qint64(0) << 25 << 1 << qint64(0);
    // Negative counts keep their sign here, whereas the time code functions below turn them into
    // zero.
    QTest::newRow("negative") << qint64(-25) << 25 << 1 << qint64(-1000);
    QTest::newRow("rate 0 counts as 25") << qint64(25) << 0 << 1 << qint64(1000);
    QTest::newRow("negative rate counts as 25") << qint64(50) << -5 << 1 << qint64(2000);
    QTest::newRow("scale 0 counts as 1") << qint64(25) << 25 << 0 << qint64(1000);
    QTest::newRow("rate and scale 0") << qint64(1) << 0 << 0 << qint64(40);
    // The product would be a million times the largest qint64, so the result must stop at the
    // maximum instead of wrapping round.
    QTest::newRow("huge count saturates") << std::numeric_limits<qint64>::max() << 1 << 1000
                                          << std::numeric_limits<qint64>::max();
}

void TestTimeCode::frameToMs()
{
    QFETCH(qint64, frames);
    QFETCH(int, rate);
    QFETCH(int, scale);
    QFETCH(qint64, ms);
    QCOMPARE(launcher::frameToMs(frames, rate, scale), ms);
}

// The rows agree with this arithmetic: frames * scale divided by rate gives whole seconds, and the
// remainder divided by scale gives the frame field, rounded down. Hours and frames are padded to
// two digits but may grow wider.
void TestTimeCode::frames2TimeCodeString_data()
{
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("code");
    QTest::newRow("0") << qint64(0) << 25 << 1 << "00:00:00:00";
    QTest::newRow("negative") << qint64(-7) << 25 << 1 << "00:00:00:00";
    QTest::newRow("7 frames") << qint64(7) << 25 << 1 << "00:00:00:07";
    QTest::newRow("one less than a second") << qint64(24) << 25 << 1 << "00:00:00:24";
    QTest::newRow("one second") << qint64(25) << 25 << 1 << "00:00:01:00";
    QTest::newRow("1h 2s 11f") << qint64(3600 * 25 + 2 * 25 + 11) << 25 << 1 << "01:00:02:11";
    QTest::newRow("minutes") << qint64((59 * 60 + 59) * 25 + 24) << 25 << 1 << "00:59:59:24";
    QTest::newRow("100 hours") << qint64(9000000) << 25 << 1 << "100:00:00:00";
    QTest::newRow("more than 99 frames a second") << qint64(1999) << 1000 << 1 << "00:00:01:999";
    QTest::newRow("29.97: 29") << qint64(29) << 30000 << 1001 << "00:00:00:29";
    QTest::newRow("29.97: 30") << qint64(30) << 30000 << 1001 << "00:00:01:00";
    // Seconds are elapsed time, not groups of 30 frames: 1799 * 1001 = 1800799, which is 60 whole
    // seconds of 30000 with 799 left, and 799 / 1001 gives frame 0. Counting 30 frames to a second
    // would give 00:00:59:29.
    QTest::newRow("29.97: 1799") << qint64(1799) << 30000 << 1001 << "00:01:00:00";
    QTest::newRow("29.97: 107892") << qint64(107892) << 30000 << 1001 << "00:59:59:29";
    QTest::newRow("rate 0 counts as 25") << qint64(26) << 0 << 1 << "00:00:01:01";
    QTest::newRow("scale 0 counts as 1") << qint64(26) << 25 << 0 << "00:00:01:01";
    QTest::newRow("negative scale counts as 1") << qint64(26) << 25 << -1 << "00:00:01:01";
    // The expected code is what results when frames * scale is held at the qint64 maximum: divided
    // by 30000 that leaves 25807, and 25807 / 1001 gives frame 25.
    QTest::newRow("count beyond 64 bits times scale")
        << std::numeric_limits<qint64>::max() << 30000 << 1001 << "85401592933:50:25:25";
}

void TestTimeCode::frames2TimeCodeString()
{
    QFETCH(qint64, frames);
    QFETCH(int, rate);
    QFETCH(int, scale);
    QFETCH(QString, code);
    QCOMPARE(launcher::frames2TimeCodeString(frames, rate, scale), code);
}

// Milliseconds become a frame count rounded up, then a code. At 25 frames a second a frame lasts
// 40 ms, so 1 and 40 ms both give frame 1 and 41 ms gives frame 2. Rounding down would turn 1 ms
// into frame 0.
void TestTimeCode::msToTimeCode_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("code");
    QTest::newRow("0") << qint64(0) << 25 << 1 << "00:00:00:00";
    QTest::newRow("1 ms") << qint64(1) << 25 << 1 << "00:00:00:01";
    QTest::newRow("40 ms") << qint64(40) << 25 << 1 << "00:00:00:01";
    QTest::newRow("41 ms") << qint64(41) << 25 << 1 << "00:00:00:02";
    QTest::newRow("1000 ms") << qint64(1000) << 25 << 1 << "00:00:01:00";
    QTest::newRow("negative") << qint64(-1000) << 25 << 1 << "00:00:00:00";
    QTest::newRow("rate 0 counts as 25") << qint64(1000) << 0 << 1 << "00:00:01:00";
    QTest::newRow("scale 0 counts as 1") << qint64(1000) << 25 << 0 << "00:00:01:00";
    QTest::newRow("360000000 ms: 100 hours") << qint64(360000000) << 25 << 1 << "100:00:00:00";
}

void TestTimeCode::msToTimeCode()
{
    QFETCH(qint64, ms);
    QFETCH(int, rate);
    QFETCH(int, scale);
    QFETCH(QString, code);
    QCOMPARE(launcher::msToTimeCode(ms, rate, scale), code);
}

void TestTimeCode::unitFormat_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "00";
    QTest::newRow("9") << 9 << "09";
    QTest::newRow("10") << 10 << "10";
    QTest::newRow("123") << 123 << "123";
    // Padding is to two characters and the sign counts as one, so -3 gets no zero.
    QTest::newRow("-3") << -3 << "-3";
}

void TestTimeCode::unitFormat()
{
    QFETCH(int, n);
    QFETCH(QString, text);
    QCOMPARE(launcher::unitFormat(n), text);
}

void TestTimeCode::msToSrtTime_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "00:00:00,000";
    QTest::newRow("59999") << 59999 << "00:00:59,999";
    // 3723004 = 3600000 + 2 * 60000 + 3 * 1000 + 4. The milliseconds field has three digits and
    // follows a comma, as SubRip files require.
    QTest::newRow("1h 2m 3s 4ms") << 3723004 << "01:02:03,004";
    QTest::newRow("past 99 hours") << 360000000 << "100:00:00,000";
    QTest::newRow("negative reads 0") << -1 << "00:00:00,000";
}

void TestTimeCode::msToSrtTime()
{
    QFETCH(int, ms);
    QFETCH(QString, text);
    QCOMPARE(launcher::msToSrtTime(ms), text);
}

// Matching is exact, and a word without a translation comes back unchanged, so callers can show
// the result without checking for failure.
void TestTimeCode::formateOcrType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("word");
    QTest::newRow("titles") << "titles" << QStringLiteral("标题");
    QTest::newRow("subtitles") << "subtitles" << QStringLiteral("内容");
    QTest::newRow("tv_logos") << "tv_logos" << QStringLiteral("频道");
    QTest::newRow("logos") << "logos" << QStringLiteral("角标");
    QTest::newRow("introduce") << "introduce" << QStringLiteral("人物介绍");
    QTest::newRow("banner") << "banner" << QStringLiteral("条幅");
    QTest::newRow("case-sensitive") << "Titles" << "Titles";
    QTest::newRow("unknown") << "faces" << "faces";
    QTest::newRow("empty") << "" << "";
}

void TestTimeCode::formateOcrType()
{
    QFETCH(QString, type);
    QFETCH(QString, word);
    QCOMPARE(launcher::formateOcrType(type), word);
}

// The counter goes before the last dot, or at the end when there is none. A number already in
// brackets there is raised instead of a second one being added.
void TestTimeCode::getUniqueFileName_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free name unchanged") << QStringList() << "a.txt" << "a.txt";
    QTest::newRow("taken") << QStringList{ "a.txt" } << "a.txt" << "a(1).txt";
    QTest::newRow("(1) taken too") << QStringList{ "a.txt", "a(1).txt" } << "a.txt" << "a(2).txt";
    QTest::newRow("counter continues") << QStringList{ "a(3).txt" } << "a(3).txt" << "a(4).txt";
    QTest::newRow("(0) continues with (1)") << QStringList{ "a(0).txt" } << "a(0).txt" << "a(1).txt";
    QTest::newRow("last dot only") << QStringList{ "report.tar.gz" } << "report.tar.gz" << "report.tar(1).gz";
    QTest::newRow("no suffix") << QStringList{ "notes" } << "notes" << "notes(1)";
    // 99999999999 does not fit in 32 bits; the counter is then replaced by 1, not appended to.
    QTest::newRow("counter too big restarts at 1")
        << QStringList{ "a(99999999999).txt" } << "a(99999999999).txt" << "a(1).txt";
    // The slash at the end is a mark for the test below, which makes a directory instead of a
    // file.
    QTest::newRow("directory counts as taken") << QStringList{ "dir/" } << "dir" << "dir(1)";
}

void TestTimeCode::getUniqueFileName()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, asked);
    QFETCH(QString, expected);

    // A new directory for each row, so the names taken are exactly those listed and no row sees
    // files of another.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &name : existing) {
        if (name.endsWith('/')) {
            QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
            continue;
        }
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(launcher::getUniqueFileName(dir.filePath(asked)), dir.filePath(expected));
    // Asking does not create anything.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), existing.size());
}

void TestTimeCode::openUniqueFileNeverOverwrites()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("voiceContent.txt");
    {
        // The inner scope closes the file, so its text is on disk before anything else looks at
        // it.
        QFile first(path);
        QVERIFY(first.open(QIODevice::WriteOnly));
        first.write("keep me");
    }

    // A name handed out but taken by someone else before the open: the
    // writer must move on, not overwrite.
    const QString suggested = launcher::getUniqueFileName(path);
    QCOMPARE(suggested, dir.filePath("voiceContent(1).txt"));
    {
        QFile other(suggested);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("other writer");
    }

    QFile mine;
    // The original path is passed, not the suggestion: with the plain name and (1) both taken, the
    // search has to arrive at (2).
    QVERIFY(launcher::openUniqueFile(path, mine));
    QCOMPARE(mine.fileName(), dir.filePath("voiceContent(2).txt"));
    mine.write("mine");
    mine.close();

    // Opening for writing alone empties a file, so comparing contents also catches an overwrite
    // that wrote nothing.
    QFile check(path);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), QByteArray("keep me"));
    QFile checkOther(suggested);
    QVERIFY(checkOther.open(QIODevice::ReadOnly));
    QCOMPARE(checkOther.readAll(), QByteArray("other writer"));

    // A dangling link is something that exists at the name: not followed.
    const QString link = dir.filePath("link.txt");
    // QFile::exists() follows links and reports false for this one, so a check by that call alone
    // would take the name as free.
    QVERIFY(QFile::link(dir.filePath("nowhere/target.txt"), link));
    QFile viaLink;
    QVERIFY(launcher::openUniqueFile(link, viaLink));
    QCOMPARE(viaLink.fileName(), dir.filePath("link(1).txt"));
}

// No other number helps when the directory is missing, so the call has to give up and report false
// instead of trying names for ever, and it must leave the caller's file closed.
void TestTimeCode::openUniqueFileInMissingDirectory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file;
    QVERIFY(!launcher::openUniqueFile(dir.filePath("missing/a.txt"), file));
    QVERIFY(!file.isOpen());
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestTimeCode)
#include "tst_timecode.moc"
