/*
 * Checks the launcher's helper functions: sizing and pacing numbers, time codes, signatures, name
 * and path cleaning, UUIDs, state snapshots and the loading of Qt's translations. The table-driven
 * checks follow one path: a slot ending in _data fills named rows, then the slot it is named after
 * runs once per row and compares the helper's result with the expected column. Most rows sit on a
 * boundary, so a shifted limit or a changed rounding rule shows up under the row's name. Some
 * checks change process-wide state (the configured chunk size, the login data, the installed
 * translators), which later slots share because they run in the same process.
 */
#include "launcherglobal.h"
#include "qttranslations.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>

#include <limits>
#include <QTest>

// QTest finds the private slots through the meta-object and runs them in declared order. A _data
// slot is not run as a test itself; it supplies rows to the slot whose name it extends, so the two
// must be renamed together.
class TestUtilities : public QObject
{
    Q_OBJECT
private slots:
    void chunkSize_data();
    void chunkSize();
    void yieldTime_data();
    void yieldTime();
    void timeCode_data();
    void timeCode();
    void unitFormat_data();
    void unitFormat();
    void signature_data();
    void signature();
    void nameFilters_data();
    void nameFilters();
    void safeJoin_data();
    void safeJoin();
    void uuid();
    void mainFile_data();
    void mainFile();
    void snapshotsFollowWrites();
    void qtTranslations_data();
    void qtTranslations();
};

void TestUtilities::chunkSize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("configured");
    QTest::addColumn<qint64>("expected");
    // Below 104857600 bytes the chunk is 5242880, whatever is configured; an empty file falls in
    // this tier too.
    QTest::newRow("empty file") << qint64(0) << qint64(10485760) << qint64(5242880);
    QTest::newRow("just below 100 MiB") << qint64(104857599) << qint64(10485760) << qint64(5242880);
    // Configured and expected sizes are equal here, so this row fixes only the boundary. The next
    // one, with 52428800 configured and 10485760 expected, shows that the middle tier ignores the
    // setting.
    QTest::newRow("100 MiB") << qint64(104857600) << qint64(10485760) << qint64(10485760);
    QTest::newRow("just below 10 GiB") << qint64(10737418239) << qint64(52428800) << qint64(10485760);
    QTest::newRow("10 GiB takes the configured size") << qint64(10737418240) << qint64(52428800) << qint64(52428800);
}

void TestUtilities::chunkSize()
{
    QFETCH(qint64, size);
    QFETCH(qint64, configured);
    QFETCH(qint64, expected);
    // The configured size is a process global read inside computeChunkSize, so the row swaps it in
    // and puts the old value back after the comparison.
    const qint64 saved = launcher::uploadChunkSize;
    launcher::uploadChunkSize = configured;
    QCOMPARE(launcher::computeChunkSize(size), expected);
    launcher::uploadChunkSize = saved;
}

void TestUtilities::yieldTime_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<int>("expected");
    // Results are whole multiples of 1024: 30719 is 29 x 1024 + 1023, which gives 29 x 1024 =
    // 29696.
    QTest::newRow("rounds down") << qint64(30719) << 29696;
    // 30720 is exactly 30 x 1024, the first multiple above the cap, so the result is the cap of
    // 30000, itself not a multiple of 1024.
    QTest::newRow("capped") << qint64(30720) << 30000;
    QTest::newRow("minus one") << qint64(-1) << 0;
    QTest::newRow("negative rounds toward zero") << qint64(-1025) << -1024;
    QTest::newRow("exact multiple") << qint64(2048) << 2048;
    // The 64-bit argument is cut to a signed 32-bit value before rounding: 2^32 + 1024 becomes
    // 1024.
    QTest::newRow("only the low 32 bits count") << ((qint64(1) << 32) + 1024) << 1024;
    // 0xFFFFFBFF read as a signed 32-bit number is -1025, which rounds toward zero to -1024, the
    // same result as the plain -1025 row.
    QTest::newRow("low 32 bits negative") << qint64(0xFFFFFBFFLL) << -1024;
}

void TestUtilities::yieldTime()
{
    QFETCH(qint64, n);
    QFETCH(int, expected);
    QCOMPARE(launcher::yieldTime(n), expected);
}

void TestUtilities::timeCode_data()
{
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << qint64(0) << 25 << 1 << "00:00:00:00";
    QTest::newRow("negative") << qint64(-5) << 25 << 1 << "00:00:00:00";
    QTest::newRow("seven frames") << qint64(7) << 25 << 1 << "00:00:00:07";
    QTest::newRow("one second") << qint64(25) << 25 << 1 << "00:00:01:00";
    // 90000 + 50 + 11 = 90061 frames: 3600 seconds, 2 seconds and 11 frames left over at 25 per
    // second.
    QTest::newRow("1h 2s 11f") << qint64(25 * 3600 + 2 * 25 + 11) << 25 << 1 << "01:00:02:11";
    QTest::newRow("rate 0 is 25") << qint64(25 * 3600 + 2 * 25 + 11) << 0 << 1 << "01:00:02:11";
    QTest::newRow("scale 0 is 1") << qint64(26) << 25 << 0 << "00:00:01:01";
    QTest::newRow("ntsc five frames") << qint64(5) << 30000 << 1001 << "00:00:00:05";
    // 1800 x 1001 / 30000 is 60 seconds with 1800 left over, and 1800 / 1001 cut to a whole number
    // is frame 1. The count is real elapsed time, so a minute does not start at frame 00 here.
    QTest::newRow("ntsc one minute") << qint64(1800) << 30000 << 1001 << "00:01:00:01";
    // The hours field has at least two digits but no upper limit; it neither wraps at 24 nor gets
    // cut at 100.
    QTest::newRow("hundred hours") << qint64(100LL * 3600 * 25) << 25 << 1 << "100:00:00:00";
    QTest::newRow("below rate, two digits") << qint64(24) << 25 << 1 << "00:00:00:24";
    // Hostile rates and counts from a server reply: no negative field, no
    // overflow of frames x scale.
    QTest::newRow("negative rate is 25") << qint64(26) << -7 << 1 << "00:00:01:01";
    QTest::newRow("negative scale is 1") << qint64(26) << 25 << -1001 << "00:00:01:01";
    // The expected text is what results when frames x scale is held at the largest qint64:
    // 9223372036854775807 / 30000 is 307445734561825 seconds with 25807 left over, and 25807 /
    // 1001 gives frame 25.
    QTest::newRow("largest count at 29.97") << std::numeric_limits<qint64>::max() << 30000 << 1001
                                            << "85401592933:50:25:25";
    // With scale 1 nothing needs holding back: the count divided by 25 leaves 7 frames, and the
    // hours need more than 32 bits.
    QTest::newRow("largest count at 25") << std::numeric_limits<qint64>::max() << 25 << 1
                                         << "102481911520608:37:12:07";
}

void TestUtilities::timeCode()
{
    QFETCH(qint64, frames);
    QFETCH(int, rate);
    QFETCH(int, scale);
    QFETCH(QString, expected);
    QCOMPARE(launcher::frames2TimeCodeString(frames, rate, scale), expected);
}

void TestUtilities::unitFormat_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 0 << "00";
    QTest::newRow("9") << 9 << "09";
    QTest::newRow("10") << 10 << "10";
    // Padding is to a width of two characters, and the minus sign counts as one, so -3 gets no
    // zero. Longer numbers such as 123 are not cut.
    QTest::newRow("-3") << -3 << "-3";
    QTest::newRow("123") << 123 << "123";
}

void TestUtilities::unitFormat()
{
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(launcher::unitFormat(n), expected);
}

void TestUtilities::signature_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("c");
    QTest::addColumn<QString>("expected");
    // md5("") and md5("abc") split over the three parts.
    QTest::newRow("empty") << "" << "" << "" << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("abc") << "a" << "b" << "c" << "900150983cd24fb0d6963f7d28e17f72";
    // The digest covers the UTF-8 bytes of the joined parts; hashing QString's own UTF-16 storage
    // would give another value.
    QTest::newRow("utf-8 bytes") << QString::fromUtf8("中") << "" << "" << "aed1dfbc31703955e64806b799b67645";
}

void TestUtilities::signature()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, c);
    QFETCH(QString, expected);
    QCOMPARE(launcher::getSignature(a, b, c), expected);
}

void TestUtilities::nameFilters_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path");
    // The two filters differ: the target name gets a full-width colon and loses the slash, while
    // the path loses the colon and keeps the slash as a separator.
    QTest::newRow("colon, slash, question") << "a:b/c?" << QString::fromUtf8("a：bc") << "ab/c";
    QTest::newRow("every forbidden character") << "x\"*<>?\\|y" << "xy" << "xy";
    QTest::newRow("plain name untouched") << QString::fromUtf8("新闻 素材.mp4") << QString::fromUtf8("新闻 素材.mp4")
                                          << QString::fromUtf8("新闻 素材.mp4");
    // Neither filter removes dots, so parent steps survive in a path. Dropping them is left to
    // safeJoinUnder, checked below.
    QTest::newRow("traversal keeps its dots") << "../../etc/passwd" << "....etcpasswd" << "../../etc/passwd";
    // A NUL would cut the name where the system reads it. The length comes
    // from the literal itself (less its terminating NUL), so the name is read
    // whole and never past its end.
    static const char withControls[] = "n\0one\t\x7f.bin";
    // Of the 11 characters three go, the NUL, the tab and 0x7f, which leaves the 8 of none.bin
    // from both filters.
    QTest::newRow("control characters removed, the name not cut")
        << QString::fromUtf8(withControls, int(sizeof withControls) - 1) << "none.bin" << "none.bin";
}

void TestUtilities::nameFilters()
{
    QFETCH(QString, input);
    QFETCH(QString, target);
    QFETCH(QString, path);
    QCOMPARE(launcher::filterTargetName(input), target);
    QCOMPARE(launcher::filterPathName(input), path);
}

void TestUtilities::safeJoin_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected"); // relative to the root; "!" for refused
    QTest::newRow("plain") << "a/b.mp4" << "a/b.mp4";
    QTest::newRow("dot components dropped") << "./a/./b" << "a/b";
    // Parent components are dropped, not resolved against the root, so the rest of the path still
    // lands below it.
    QTest::newRow("parent components dropped") << "../../etc/passwd" << "etc/passwd";
    QTest::newRow("absolute made relative") << "/etc/passwd" << "etc/passwd";
    QTest::newRow("backslashes split too") << "..\\..\\x" << "x";
    QTest::newRow("double slashes") << "a//b" << "a/b";
    // When no component is left the result is an empty string, not the root itself, so a caller
    // must test for empty before using it.
    QTest::newRow("nothing left") << "../.." << "!";
    QTest::newRow("empty") << "" << "!";
    // Only the exact components "." and ".." are special; three dots are an ordinary name.
    QTest::newRow("only dots") << "..." << "...";
}

void TestUtilities::safeJoin()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    const QString root = QStringLiteral("/srv/downloads");
    const QString joined = launcher::safeJoinUnder(root, relative);
    if (expected == QLatin1String("!"))
        QVERIFY2(joined.isEmpty(), qPrintable(joined));
    else
        QCOMPARE(joined, root + QLatin1Char('/') + expected);
}

void TestUtilities::uuid()
{
    // The anchors reject braces around the value, and the character classes reject upper-case
    // digits.
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    const QString a = launcher::createUuid();
    const QString b = launcher::createUuid();
    QVERIFY2(form.match(a).hasMatch(), qPrintable(a));
    QVERIFY(a != b);
}

void TestUtilities::mainFile_data()
{
    QTest::addColumn<int>("isMain");
    QTest::addColumn<int>("fileType");
    QTest::addColumn<bool>("expected");
    QTest::newRow("main flag") << 1 << 1 << true;
    QTest::newRow("type 1 not main") << 0 << 1 << false;
    QTest::newRow("type 2 not main") << 0 << 2 << false;
    // With the flag at 0 the file type decides: 1 and 2 are not main files, while 0 is.
    QTest::newRow("other type") << 0 << 0 << true;
}

void TestUtilities::mainFile()
{
    QFETCH(int, isMain);
    QFETCH(int, fileType);
    QFETCH(bool, expected);
    QCOMPARE(launcher::isMainFile(isMain, fileType), expected);
}

void TestUtilities::snapshotsFollowWrites()
{
    {
        // The inner block destroys the locker before the snapshots are read, so those calls do not
        // run while this thread still holds it.
        launcher::LoginWriteLocker lock;
        launcher::sLoginInfo->userId = QStringLiteral("u1");
        launcher::workMode = 1;
    }
    QCOMPARE(launcher::loginSnapshot().userId, QStringLiteral("u1"));
    QCOMPARE(launcher::preferencesSnapshot().workMode, 1);
    LoginInfo *saved = launcher::sLoginInfo;
    // With no login object the snapshot must come back empty, not dereference the pointer. The
    // object is kept in saved and put back afterwards.
    launcher::sLoginInfo = nullptr; // as after the exit command
    QVERIFY(launcher::loginSnapshot().userId.isEmpty());
    launcher::sLoginInfo = saved;
}

// Qt's file dialog reads its labels through the installed catalogue: with the
// system's Chinese catalogue "Look in:" is no longer English; without a
// catalogue for the locale nothing is installed and the text stays.
void TestUtilities::qtTranslations_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("systemDirectory");
    QTest::addColumn<bool>("installed");
    QTest::newRow("Chinese, system catalogues") << QStringLiteral("zh_CN") << true << true;
    QTest::newRow("Chinese, no catalogues there") << QStringLiteral("zh_CN") << false << false;
    QTest::newRow("a locale nobody translates") << QStringLiteral("tlh") << true << false;
}

void TestUtilities::qtTranslations()
{
    QFETCH(QString, locale);
    QFETCH(bool, systemDirectory);
    QFETCH(bool, installed);
    // An empty directory plays the part of a system without catalogues, so that row does not
    // depend on what the machine has installed.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const QString dir = systemDirectory ? launcher::qtTranslationsDirectory() : empty.path();
    const QString english = QStringLiteral("Look in:");

    // The application is passed as the parent, which is how findChildren below gets hold of the
    // translators that were installed.
    QCOMPARE(launcher::installQtTranslations(QCoreApplication::instance(), QLocale(locale), dir), installed);
    // The text must be read before the translators are removed. translate returns the source text
    // when no catalogue has an entry, hence the comparison with the English label.
    const QString shown = QCoreApplication::translate("QFileDialog", "Look in:");
    const QList<QTranslator *> translators = QCoreApplication::instance()->findChildren<QTranslator *>();
    for (QTranslator *t : translators) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    // The list still holds its pointers after the deletes; only its size is used here.
    QCOMPARE(translators.size(), installed ? 1 : 0);
    if (installed)
        QVERIFY2(shown != english && !shown.isEmpty(), qPrintable(shown));
    else
        QCOMPARE(shown, english);
}

// Creates a QCoreApplication without a GUI, the instance the translation test installs into.
QTEST_GUILESS_MAIN(TestUtilities)
#include "tst_utilities.moc"
