// The start parameter and everything start-up derives before the window:
// parsing into the settings, the parameter text, the built-in parameter,
// the installation paths and the log switches.
#include "platform/playerpaths.h"
#include "playersettings.h"
#include "startup.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A plain copy of the launcher settings that can serve as a test column. Its defaults must equal
// what launcher::resetSettings() leaves behind, because a row sets only the members it expects to
// change: "themes=1" expects a bare Settings(), so width 458 and height 730 are checked there too.
struct Settings
{
    int x = 0, y = 0, width = 458, height = 730;
    QString tenantId, userId, userName, url, resourceId;
    qint64 inpoint = 0, outpoint = 0;
    int isProductLib = 0, theme = 0;
};

// Reads the launcher's globals at the moment of the call, so it has to run after the last
// parseParam(). A setting added to the launcher is compared only once it is in Settings, here and
// in parseParam() below.
Settings current()
{
    Settings s;
    s.x = launcher::initPostionX;
    s.y = launcher::initPostionY;
    s.width = launcher::width;
    s.height = launcher::height;
    s.tenantId = launcher::tenantId;
    s.userId = launcher::userId;
    s.userName = launcher::userName;
    s.url = launcher::hostAddres;
    s.resourceId = launcher::resourceId;
    s.inpoint = launcher::inpoint;
    s.outpoint = launcher::outpoint;
    s.isProductLib = launcher::isProductLib;
    s.theme = launcher::theme;
    return s;
}

// Creates the parent directory first, since the tests write into a conf directory that does not
// exist yet. A failing QVERIFY leaves this helper alone: the failure is recorded, but the calling
// test runs on. The file is closed when f goes out of scope, so the caller can read it back at
// once.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

} // namespace

// Lets addColumn and QFETCH carry Settings in a QVariant. The macro must stand at global scope,
// hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(Settings)

class TestPlayerParam : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every data row. The settings are globals of the process, so without the reset a
    // row would start from what the row before it parsed.
    void init() { launcher::resetSettings(); }

    void parseParam_data();
    void parseParam();
    void processArguments_data();
    void processArguments();
    void parameterProper_data();
    void parameterProper();
    void builtInParameter();
    void installPaths();
    void logSwitches_data();
    void logSwitches();
    void logHandlerWritesTextOnly();
};

// "previous" is parsed before "param" when it is not empty, which stands for a running player that
// receives a second parameter. "expected" describes the settings after both.
void TestPlayerParam::parseParam_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("param");
    QTest::addColumn<Settings>("expected");

    const QString client = QStringLiteral(
        "pos=1800|120&width=1462&height=900&tenantId=t&userId=u&userName=n"
        "&url=http://10.0.0.5:8080&resourceId=r&isProductLib=1&theme=1");
    Settings full;
    full.x = 1800; full.y = 120; full.width = 1462; full.height = 900;
    full.tenantId = "t"; full.userId = "u"; full.userName = "n";
    full.url = "http://10.0.0.5:8080"; full.resourceId = "r";
    full.isProductLib = 1; full.theme = 1;
    QTest::newRow("client parameter, every key") << QString() << client << full;

    QTest::newRow("any order gives the same")
        << QString()
        << QStringLiteral("theme=1&isProductLib=1&resourceId=r&url=http://10.0.0.5:8080&userName=n"
                          "&userId=u&tenantId=t&height=900&width=1462&pos=1800|120")
        << full;

    Settings points;
    points.inpoint = 250; points.outpoint = 500;
    QTest::newRow("in and out points") << QString() << "inpoint=250&outpoint=500" << points;

    // 9000000000 does not fit in 32 bits, so it would come back changed if a point passed through
    // an int. The -1 shows that negative points are taken as given.
    Settings big;
    big.inpoint = Q_INT64_C(9000000000); big.outpoint = Q_INT64_C(-1);
    QTest::newRow("points are 64-bit") << QString() << "inpoint=9000000000&outpoint=-1" << big;

    Settings notWhole;
    QTest::newRow("1e+06 and 12.5 are not whole numbers")
        << QString() << "inpoint=1e+06&outpoint=12.5" << notWhole;

    // 2147483648 is one above the largest int and -2147483649 one below the smallest. Neither
    // wraps nor is clamped: height and width become 0 instead of staying at 730 and 458.
    Settings outOfRange;
    outOfRange.height = 0;
    outOfRange.width = 0;
    QTest::newRow("out of 32-bit range reads 0")
        << QString() << "height=2147483648&width=-2147483649&theme=99999999999" << outOfRange;

    // A key that is present replaces the setting even when its text is no number, so the height is
    // 0 and not the default 730.
    Settings bad;
    bad.height = 0;
    QTest::newRow("height=abc gives 0") << QString() << "height=abc" << bad;

    // Only resourceId is given the second time, so the other values of the client parameter
    // remain. The points are the exception: 10 and 20 go back to 0, as they belong to the resource
    // that was open before.
    Settings keep = full;
    keep.tenantId = "t"; keep.resourceId = "r2"; keep.inpoint = 0; keep.outpoint = 0;
    QTest::newRow("forwarded: missing keys keep, points reset")
        << client + "&inpoint=10&outpoint=20" << "resourceId=r2" << keep;

    Settings last;
    last.userId = "second"; last.theme = 0;
    QTest::newRow("doubled key: the last wins") << QString() << "userId=first&theme=1&userId=second&theme=0" << last;

    Settings pos3; pos3.x = 1; pos3.y = 2;
    QTest::newRow("pos with three parts") << QString() << "pos=1|2|3" << pos3;
    // The two parts are read separately: "a" gives 0 for x, and y still becomes 7.
    Settings posA; posA.y = 7;
    QTest::newRow("pos with non-number x") << QString() << "pos=a|7" << posA;
    // The earlier y of 9 does not survive, because a pos item sets both coordinates and a missing
    // part counts as 0.
    Settings posOne; posOne.x = 5; posOne.y = 0;
    QTest::newRow("pos without y: y is 0") << "pos=9|9" << "pos=5" << posOne;

    Settings themeOnly; themeOnly.theme = 1;
    QTest::newRow("theme=1") << QString() << "theme=1" << themeOnly;
    QTest::newRow("themes=1 is no key") << QString() << "themes=1" << Settings();
    // An item without "=" is dropped whole, so the 1 parsed before stays. Were it read as an empty
    // value, the setting would fall to 0.
    QTest::newRow("isProductLib without = is skipped")
        << "isProductLib=1" << "isProductLib" << [] { Settings s; s.isProductLib = 1; return s; }();

    // Unlike an item without "=", a key with nothing after its "=" is applied: the height goes
    // from 900 to 0, neither kept nor returned to 730.
    Settings empties;
    empties.tenantId = ""; empties.height = 0;
    QTest::newRow("missing values") << "tenantId=t&height=900" << "tenantId=&height=" << empties;

    QTest::newRow("empty parameter changes nothing but the points")
        << client + "&inpoint=1&outpoint=2" << QString() << full;
    QTest::newRow("empty items and unknown keys are skipped")
        << QString() << "&&foo=bar&=x&" << Settings();

    // Values with the separators in them: a value holding another key's text
    // is that value, never a second setting.
    Settings hostile;
    // An item is split at its first "=" only, so the rest, "pos=1|2", is the user name and x and y
    // stay 0.
    hostile.userName = "pos=1|2";
    hostile.url = "http://good";
    QTest::newRow("user name holding pos=") << QString() << "url=http://good&userName=pos=1|2" << hostile;

    // Keys match only at the start of an item. A search for "url=" anywhere in the text would find
    // the one inside the user name and replace the server address.
    Settings hijack;
    hijack.userName = "evilurl=http://bad";
    hijack.url = "http://good";
    QTest::newRow("user name holding url= leaves the server alone")
        << QString() << "url=http://good&userName=evilurl=http://bad" << hijack;

    Settings encoded;
    encoded.userName = "a&url=http://bad?x=1";
    encoded.resourceId = "id with space/%";
    encoded.url = "http://good";
    QTest::newRow("percent-encoded & ? = %")
        << QString()
        << "url=http://good&userName=a%26url%3Dhttp%3A%2F%2Fbad%3Fx%3D1&resourceId=id%20with%20space%2F%25"
        << encoded;

    Settings unicode;
    unicode.userName = QStringLiteral("张三");
    QTest::newRow("UTF-8 encoded name") << QString() << "userName=%E5%BC%A0%E4%B8%89" << unicode;

    Settings keyCase;
    QTest::newRow("keys are case-sensitive") << QString() << "Theme=1&TENANTID=t" << keyCase;
}

// Compares field by field so that a failure names the setting that differs.
void TestPlayerParam::parseParam()
{
    QFETCH(QString, previous);
    QFETCH(QString, param);
    QFETCH(Settings, expected);

    if (!previous.isEmpty())
        launcher::parseParam(previous);
    launcher::parseParam(param);
    const Settings got = current();

    QCOMPARE(got.x, expected.x);
    QCOMPARE(got.y, expected.y);
    QCOMPARE(got.width, expected.width);
    QCOMPARE(got.height, expected.height);
    QCOMPARE(got.tenantId, expected.tenantId);
    QCOMPARE(got.userId, expected.userId);
    QCOMPARE(got.userName, expected.userName);
    QCOMPARE(got.url, expected.url);
    QCOMPARE(got.resourceId, expected.resourceId);
    QCOMPARE(got.inpoint, expected.inpoint);
    QCOMPARE(got.outpoint, expected.outpoint);
    QCOMPARE(got.isProductLib, expected.isProductLib);
    QCOMPARE(got.theme, expected.theme);
}

// The first argument is the program's name and is dropped; the others are joined with nothing
// between them, so a, b, c give "abc".
void TestPlayerParam::processArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList{ "Vistrel" } << QString();
    QTest::newRow("empty list") << QStringList{} << QString();
    QTest::newRow("one") << QStringList{ "Vistrel", "?pos=1|2" } << "?pos=1|2";
    QTest::newRow("a b c") << QStringList{ "Vistrel", "a", "b", "c" } << "abc";
}

void TestPlayerParam::processArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QCOMPARE(launcher::processArguments(arguments), expected);
}

// The text after the last "?" is taken, or the whole text if there is none. An encoded %3F does
// not count as "?", because values are decoded only later, in parseParam().
void TestPlayerParam::parameterProper_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("client form") << "?pos=1|2&theme=1" << "pos=1|2&theme=1";
    QTest::newRow("last ? decides") << "x?y?pos=1|2" << "pos=1|2";
    QTest::newRow("no ?") << "pos=1|2" << "pos=1|2";
    QTest::newRow("bare address has no items") << "http://host/a.mp4" << "http://host/a.mp4";
    QTest::newRow("encoded ? stays in the value") << "?userName=a%3Fb&theme=1" << "userName=a%3Fb&theme=1";
}

void TestPlayerParam::parameterProper()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(launcher::parameterProper(text), expected);
}

// Follows the start without arguments: builtInParameter() makes the text from the ini file,
// parameterProper() cuts it, and resourceIdOf() and parseParam() read the result.
void TestPlayerParam::builtInParameter()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // No configuration: no identity at all, and nothing to load.
    const QString missing = dir.filePath("conf/none.ini");
    launcher::parseParam(launcher::parameterProper(launcher::builtInParameter(missing)));
    QCOMPARE(launcher::resourceIdOf(launcher::parameterProper(launcher::builtInParameter(missing))), QString());
    QCOMPARE(launcher::hostAddres, QString());
    QCOMPARE(launcher::tenantId, QString());
    QCOMPARE(launcher::userId, QString());
    QCOMPARE(launcher::resourceId, QString());

    // Configured values arrive intact, separators included.
    const QString ini = dir.filePath("conf/Launcher.ini");
    // The address contains "?" and the user name "&", the very characters the later steps cut at.
    // They survive only if builtInParameter() encodes them: with a bare "?", parameterProper()
    // would keep just what follows it, starting at "a=1".
    writeFile(ini, "[General]\nplayerUrl=http://srv:8080/base?a=1\nplayerTenantId=ten\nplayerUserId=usr\n"
                   "playerUserName=\"a&b\"\nplayerResourceId=res9\nplayerIsProductLib=1\n");
    const QString param = launcher::parameterProper(launcher::builtInParameter(ini));
    QCOMPARE(launcher::resourceIdOf(param), QStringLiteral("res9"));
    launcher::parseParam(param);
    QCOMPARE(launcher::hostAddres, QStringLiteral("http://srv:8080/base?a=1"));
    QCOMPARE(launcher::tenantId, QStringLiteral("ten"));
    QCOMPARE(launcher::userId, QStringLiteral("usr"));
    QCOMPARE(launcher::userName, QStringLiteral("a&b"));
    QCOMPARE(launcher::resourceId, QStringLiteral("res9"));
    QCOMPARE(launcher::isProductLib, 1);
}

// The root lies four levels above the executable's directory: MacOS, Contents, Vistrel.app and bin
// are removed, which leaves /opt/q.
void TestPlayerParam::installPaths()
{
    const PlayerPaths p = PlayerPaths::fromExecutableDir("/opt/q/bin/Vistrel.app/Contents/MacOS");
    QCOMPARE(p.installRoot, QStringLiteral("/opt/q"));
    QCOMPARE(p.iniFilePath, QStringLiteral("/opt/q/conf/Launcher.ini"));
    QCOMPARE(p.fallbackLogDir, QStringLiteral("/opt/q/temp"));

    // A trailing slash must not count as a level, or the root would come out as /opt/q/bin.
    const PlayerPaths slash = PlayerPaths::fromExecutableDir("/opt/q/bin/Vistrel.app/Contents/MacOS/");
    QCOMPARE(slash.iniFilePath, QStringLiteral("/opt/q/conf/Launcher.ini"));
}

// %DIR% stands for a directory inside the temporary root, whose path is known only when the test
// runs; logSwitches() fills it in.
void TestPlayerParam::logSwitches_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("configuredDirExists");
    QTest::addColumn<QString>("expectedDir"); // "configured", "fallback" or empty: no file log

    QTest::newRow("on, configured directory") << QByteArray("logRecordToFile=1\nlogRecordFilePath=%DIR%\n") << true << "configured";
    QTest::newRow("on, no directory") << QByteArray("logRecordToFile=1\n") << true << "fallback";
    QTest::newRow("on, directory missing") << QByteArray("logRecordToFile=1\nlogRecordFilePath=%DIR%\n") << false << "fallback";
    QTest::newRow("2 is off") << QByteArray("logRecordToFile=2\nlogRecordFilePath=%DIR%\n") << true << QString();
    QTest::newRow("missing key is off") << QByteArray("logRecordFilePath=%DIR%\n") << true << QString();
    QTest::newRow("no file") << QByteArray() << true << QString();
}

void TestPlayerParam::logSwitches()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, configuredDirExists);
    QFETCH(QString, expectedDir);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const PlayerPaths paths = PlayerPaths::fromExecutableDir(root.filePath("bin/Vistrel.app/Contents/MacOS"));
    const QString logDir = root.filePath("mylogs");
    // When the directory is not created, the ini still names it, which is the case that must end
    // in the fallback.
    if (configuredDirExists)
        QVERIFY(QDir().mkpath(logDir));
    if (!ini.isEmpty()) {
        ini.replace("%DIR%", logDir.toUtf8());
        writeFile(paths.iniFilePath, "[General]\n" + ini);
    }

    // The date is passed in, so the file name does not depend on the day of the run. Month and day
    // are padded to two digits: 3 and 5 give 03-05.
    const QString file = launcher::logFileFor(paths, QDate(2026, 3, 5));
    if (expectedDir.isEmpty())
        QCOMPARE(file, QString());
    else if (expectedDir == "configured")
        QCOMPARE(file, logDir + "/2026-03-05_video_log.txt");
    else
        QCOMPARE(file, root.path() + "/temp/2026-03-05_video_log.txt");
}

// Calls the handler directly, without installing it, so the test's own messages stay out of the
// file. The expected content shows that the second call appends, and that neither severity nor
// source position is written.
void TestPlayerParam::logHandlerWritesTextOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    launcher::logRecordFilePath = dir.filePath("x_video_log.txt");
    const QMessageLogContext context("file.cpp", 12, "f", "default");
    launcher::myMessageHandle(QtWarningMsg, context, QStringLiteral("first line 中文"));
    launcher::myMessageHandle(QtDebugMsg, context, QStringLiteral("second"));

    QFile f(launcher::logRecordFilePath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("first line 中文\nsecond\n"));

    // A file that cannot be opened drops the message quietly.
    launcher::logRecordFilePath = dir.filePath("missing/dir/log.txt");
    launcher::myMessageHandle(QtDebugMsg, context, QStringLiteral("lost"));
    QVERIFY(!QFile::exists(launcher::logRecordFilePath));
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestPlayerParam)
#include "tst_playerparam.moc"
