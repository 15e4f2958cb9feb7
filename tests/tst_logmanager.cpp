// LogManager: line format, forwarding, the size and day rolls, concurrent
// writers, secret masking and the fatal path.
//
// The message handler is process-wide. Every test installs a capturing
// handler first (so LogManager's "previous handler" is ours and QTest's output
// stays quiet) and cleanup() gives everything back: freeManager, the real
// clock, the default size limit, QTest's own handler.

#include "logmanager.h"
#include "masksweep.h"
#include "webNet/networkhelper.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVector>

#include <sys/resource.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kDefaultLimit = 62914560;

// What the handler installed before LogManager received.
struct Captured
{
    int type;
    QString text;
};

QMutex captureMutex;
QList<Captured> captured;
QAtomicInt capturedCount;
bool keepCaptured = true;

void captureHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    capturedCount.fetchAndAddRelaxed(1);
    QMutexLocker locker(&captureMutex);
    if (keepCaptured)
        captured.append({type, msg});
}

// The test clock, read by LogManager under its own mutex.
std::atomic<qint64> clockMs{0};

void useTestClock(const QDateTime &start)
{
    clockMs = start.toMSecsSinceEpoch();
    LogManager::setClockForTest([] { return QDateTime::fromMSecsSinceEpoch(clockMs.load()); });
}

void setClock(const QDateTime &t)
{
    clockMs = t.toMSecsSinceEpoch();
}

QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

QString threadIdText()
{
    return QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
}

QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

const QRegularExpression &linePattern()
{
    static const QRegularExpression re(QStringLiteral(
        R"(^\[(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})\]\[(Debug|Info|Warning|Critical|Fatal|Unknown)\])"
        R"(\[0x([0-9a-f]+)\]\[([^\]]*):(\d+)\](.*)$)"));
    return re;
}

const QString kEsc = QString(QChar(27));

} // namespace

class TestLogManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lineFormat_data();
    void lineFormat();
    void richText_data();
    void richText();

    void directoryCreatedByFirstMessage();
    void unwritableDirectoryStillForwards();
    void secondInitDoesNotChainToItself();

    void sizeAtFirstOpen_data();
    void sizeAtFirstOpen();
    void sizeRollWhileRunning();
    void dayRollAfter24Hours();

    void concurrentWritersKeepLinesWhole();

    void maskSecrets_data();
    void maskSecrets();
    void noMaskedValueEscapes();
    void everyClaimedFormIsMasked();
    void secretsMaskedEndToEnd();

    void fatalIsOnDiskBeforeAbort();

private:
    LogManager *log() const { return LogManager::getInstance(); }
    QString dayFile(const QString &date) const { return dir->path() + QStringLiteral("/log_%1.txt").arg(date); }

    std::unique_ptr<QTemporaryDir> dir;
    QtMessageHandler qtestHandler = nullptr;
};

void TestLogManager::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    {
        QMutexLocker locker(&captureMutex);
        captured.clear();
        keepCaptured = true;
    }
    capturedCount = 0;
    qtestHandler = qInstallMessageHandler(captureHandler);
}

void TestLogManager::cleanup()
{
    log()->freeManager();
    LogManager::setClockForTest(nullptr);
    log()->setFileSizeLimit(kDefaultLimit);
    qInstallMessageHandler(qtestHandler);
    dir.reset();
}

void TestLogManager::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("colour");

    QTest::newRow("debug") << int(QtDebugMsg) << "[Debug]" << "[32m";
    QTest::newRow("info") << int(QtInfoMsg) << "[Info]" << "[34m";
    QTest::newRow("warning") << int(QtWarningMsg) << "[Warning]" << "[33m";
    QTest::newRow("critical") << int(QtCriticalMsg) << "[Critical]" << "[31m";
    // Fatal and unknown types go straight to outputLog: qFatal would abort.
    QTest::newRow("fatal") << int(QtFatalMsg) << "[Fatal]" << "[0;31;40m";
    QTest::newRow("unknown") << 7 << "[Unknown]" << "[0m";
}

void TestLogManager::lineFormat()
{
    QFETCH(int, type);
    QFETCH(QString, tag);
    QFETCH(QString, colour);

    useTestClock(local(2024, 3, 5, 6, 7, 8));
    log()->initManager(dir->path());
    QSignalSpy spy(log(), &LogManager::newLog);

    // Non-ASCII text checks that the file is UTF-8 whatever the locale.
    const QString msg = QStringLiteral("数据库连接失败！ 100% done");
    QString file = QString::fromUtf8(__FILE__);
    int line = 0;
    switch (type) {
    case QtDebugMsg:
        line = __LINE__; qDebug().noquote() << msg;
        break;
    case QtInfoMsg:
        line = __LINE__; qInfo().noquote() << msg;
        break;
    case QtWarningMsg:
        line = __LINE__; qWarning().noquote() << msg;
        break;
    case QtCriticalMsg:
        line = __LINE__; qCritical().noquote() << msg;
        break;
    default:
        file = QStringLiteral("webNet/webnet.cpp");
        line = 4711;
        log()->outputLog(QtMsgType(type), QMessageLogContext("webNet/webnet.cpp", 4711, "f", "default"), msg);
        break;
    }

    const QString expected = QStringLiteral("[2024-03-05 06:07:08]") + tag + QStringLiteral("[0x") + threadIdText()
        + QStringLiteral("][") + file + QLatin1Char(':') + QString::number(line) + QLatin1Char(']') + msg;

    QFile written(dayFile(QStringLiteral("20240305")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), expected.toUtf8() + '\n');

    const QRegularExpressionMatch m = linePattern().match(expected);
    QVERIFY(m.hasMatch());
    QCOMPARE(m.captured(2), tag.mid(1, tag.size() - 2));

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), type);
    QCOMPARE(spy.at(0).at(1).toString(), expected);

    QCOMPARE(captured.size(), 1);
    QCOMPARE(captured.at(0).type, type);
    QCOMPARE(captured.at(0).text, kEsc + colour + expected + kEsc + QStringLiteral("[0m"));
}

void TestLogManager::richText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");

    QTest::newRow("debug") << 0 << "a" << "<span style='color:green;'>a</span>";
    QTest::newRow("warning") << 1 << "a" << "<span style='color:gold;'>a</span>";
    QTest::newRow("critical") << 2 << "a" << "<span style='color:red;'>a</span>";
    QTest::newRow("fatal") << 3 << "a" << "<span style='color:red;'>a</span>";
    QTest::newRow("info") << 4 << "a" << "<span style='color:blue;'>a</span>";
    QTest::newRow("unknown") << 9 << "a" << "<span style='color:red;'>a</span>";
    QTest::newRow("markup shown as text")
        << 0 << "<title>Error report</title> & more"
        << "<span style='color:green;'>&lt;title&gt;Error report&lt;/title&gt; &amp; more</span>";
}

void TestLogManager::richText()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, html);
    QCOMPARE(log()->richText(type, text), html);
}

void TestLogManager::directoryCreatedByFirstMessage()
{
    useTestClock(local(2024, 3, 5, 6, 7, 8));
    const QString logDir = dir->path() + QStringLiteral("/a/b/log");
    log()->initManager(logDir);
    QVERIFY(!QFileInfo::exists(logDir));

    qDebug("first");
    const QStringList lines = readLines(logDir + QStringLiteral("/log_20240305.txt"));
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.at(0).endsWith(QLatin1String("]first")));
}

void TestLogManager::unwritableDirectoryStillForwards()
{
    // The parent of the log directory is a regular file: neither mkpath nor
    // open can succeed, whoever runs the test.
    const QString plain = dir->path() + QStringLiteral("/plain");
    {
        QFile f(plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString logDir = plain + QStringLiteral("/logs");
    useTestClock(local(2024, 3, 5, 6, 7, 8));
    log()->initManager(logDir);
    QSignalSpy spy(log(), &LogManager::newLog);

    qWarning("still delivered");

    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), int(QtWarningMsg));
    const QString failure = spy.at(0).at(1).toString();
    QVERIFY2(failure.startsWith(QLatin1String("Open log file error:")), qPrintable(failure));
    QVERIFY2(failure.endsWith(logDir + QStringLiteral("/log_20240305.txt")), qPrintable(failure));
    QCOMPARE(spy.at(1).at(0).toInt(), int(QtWarningMsg));
    QVERIFY(spy.at(1).at(1).toString().endsWith(QLatin1String("]still delivered")));

    // The previous handler got the line but never the open-failure text.
    QCOMPARE(captured.size(), 1);
    QVERIFY(captured.at(0).text.contains(QLatin1String("]still delivered")));

    // The next message tries again.
    qDebug("again");
    QCOMPARE(spy.count(), 4);
    QVERIFY(spy.at(2).at(1).toString().startsWith(QLatin1String("Open log file error:")));
    QCOMPARE(captured.size(), 2);
    QVERIFY(!QFileInfo::exists(logDir));
}

void TestLogManager::secondInitDoesNotChainToItself()
{
    useTestClock(local(2024, 3, 5, 6, 7, 8));
    log()->initManager(dir->path() + QStringLiteral("/one"));
    qDebug("to one");
    log()->initManager(dir->path() + QStringLiteral("/two"));
    qDebug("to two");

    QCOMPARE(captured.size(), 2);
    QCOMPARE(readLines(dir->path() + QStringLiteral("/one/log_20240305.txt")).size(), 1);
    QCOMPARE(readLines(dir->path() + QStringLiteral("/two/log_20240305.txt")).size(), 1);

    // freeManager gives back exactly the handler that was there before.
    log()->freeManager();
    QVERIFY(qInstallMessageHandler(captureHandler) == &captureHandler);
    qDebug("after free");
    QCOMPARE(captured.size(), 3);
    QCOMPARE(captured.at(2).text, QStringLiteral("after free"));
}

void TestLogManager::sizeAtFirstOpen_data()
{
    QTest::addColumn<qint64>("existing");
    QTest::addColumn<bool>("stamped");

    QTest::newRow("below the limit: appended") << qint64(999) << false;
    QTest::newRow("at the limit: new file") << qint64(1000) << true;
    QTest::newRow("over the limit: new file") << qint64(1500) << true;
}

void TestLogManager::sizeAtFirstOpen()
{
    QFETCH(qint64, existing);
    QFETCH(bool, stamped);

    const QString day = dayFile(QStringLiteral("20240305"));
    {
        QFile f(day);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(QByteArray(existing - 1, 'x') + '\n') == existing);
    }
    useTestClock(local(2024, 3, 5, 14, 15, 16));
    log()->setFileSizeLimit(1000);
    log()->initManager(dir->path());

    qDebug("fresh line");

    const QString stampedName = dayFile(QStringLiteral("20240305_141516"));
    if (stamped) {
        QCOMPARE(QFileInfo(day).size(), existing);
        const QStringList lines = readLines(stampedName);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.at(0).endsWith(QLatin1String("]fresh line")));
    } else {
        QVERIFY(!QFileInfo::exists(stampedName));
        const QStringList lines = readLines(day);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), QString(int(existing - 1), QLatin1Char('x')));
        QVERIFY(lines.at(1).endsWith(QLatin1String("]fresh line")));
    }
}

void TestLogManager::sizeRollWhileRunning()
{
    const qint64 limit = 300;
    QDateTime t = local(2024, 3, 5, 10, 0, 0);
    useTestClock(t);
    log()->setFileSizeLimit(limit);
    log()->initManager(dir->path());

    const int count = 12;
    for (int i = 0; i < count; ++i) {
        qDebug("message %02d padded to a realistic length for a log line", i);
        t = t.addSecs(1);
        setClock(t);
    }

    QDir logDir(dir->path());
    const QStringList names = logDir.entryList({QStringLiteral("log_*.txt")}, QDir::Files, QDir::Name);
    QVERIFY2(names.size() >= 3, qPrintable(names.join(QLatin1Char(' '))));
    QCOMPARE(names.first(), QStringLiteral("log_20240305.txt"));

    QStringList all;
    for (int n = 0; n < names.size(); ++n) {
        const QString path = logDir.filePath(names.at(n));
        const QStringList lines = readLines(path);
        QVERIFY(!lines.isEmpty());
        if (n > 0) {
            // A new file is named by the time of the message that opened it.
            const QRegularExpressionMatch first = linePattern().match(lines.first());
            QVERIFY(first.hasMatch());
            const QString hhmmss = QDateTime::fromString(first.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                       .toString(QStringLiteral("hhmmss"));
            QCOMPARE(names.at(n), QStringLiteral("log_20240305_%1.txt").arg(hhmmss));
        }
        if (n + 1 < names.size()) {
            // Left once it reached the limit, overshooting by at most its last line.
            const qint64 size = QFileInfo(path).size();
            QVERIFY2(size >= limit, qPrintable(path));
            QVERIFY2(size - (lines.last().toUtf8().size() + 1) < limit, qPrintable(path));
        }
        all += lines;
    }

    QCOMPARE(all.size(), count);
    for (int i = 0; i < count; ++i)
        QVERIFY(all.at(i).contains(QStringLiteral("]message %1 ").arg(i, 2, 10, QLatin1Char('0'))));
}

void TestLogManager::dayRollAfter24Hours()
{
    const QDateTime start = local(2024, 3, 5, 10, 0, 0);
    useTestClock(start);
    log()->initManager(dir->path());

    qDebug("a");
    // Past midnight but before 24 hours: still the file opened yesterday.
    setClock(start.addSecs(23 * 3600 + 59 * 60));
    qDebug("b");
    QVERIFY(!QFileInfo::exists(dayFile(QStringLiteral("20240306"))));

    setClock(start.addSecs(24 * 3600));
    qDebug("c");
    setClock(start.addSecs(25 * 3600));
    qDebug("d");
    // The next roll is 24 hours after the message that caused this one.
    setClock(start.addSecs(48 * 3600 - 1));
    qDebug("e");
    setClock(start.addSecs(48 * 3600));
    qDebug("f");

    auto messages = [](const QStringList &lines) {
        QStringList texts;
        for (const QString &line : lines)
            texts << line.section(QLatin1Char(']'), -1);
        return texts;
    };
    QCOMPARE(messages(readLines(dayFile(QStringLiteral("20240305")))), QStringList({"a", "b"}));
    QCOMPARE(messages(readLines(dayFile(QStringLiteral("20240306")))), QStringList({"c", "d", "e"}));
    QCOMPARE(messages(readLines(dayFile(QStringLiteral("20240307")))), QStringList({"f"}));
    QVERIFY(readLines(dayFile(QStringLiteral("20240306"))).first().startsWith(QLatin1String("[2024-03-06 10:00:00]")));
}

void TestLogManager::concurrentWritersKeepLinesWhole()
{
    useTestClock(local(2024, 3, 5, 6, 7, 8));
    log()->initManager(dir->path());
    {
        QMutexLocker locker(&captureMutex);
        keepCaptured = false;
    }

    constexpr int threads = 8;
    constexpr int perThread = 2000;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(QThread::create([t] {
            for (int i = 0; i < perThread; ++i)
                qDebug("worker %d line %d with some text to widen the window", t, i);
        }));
    }
    for (auto &w : workers)
        w->start();
    for (auto &w : workers)
        QVERIFY(w->wait(120000));

    QCOMPARE(capturedCount.loadRelaxed(), threads * perThread);

    const QStringList lines = readLines(dayFile(QStringLiteral("20240305")));
    QCOMPARE(lines.size(), threads * perThread);

    static const QRegularExpression text(QStringLiteral(R"(^worker (\d+) line (\d+) with some text to widen the window$)"));
    QVector<int> next(threads, 0);
    QHash<int, QString> threadIds;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = linePattern().match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        const QRegularExpressionMatch t = text.match(m.captured(6));
        QVERIFY2(t.hasMatch(), qPrintable(line));
        const int worker = t.captured(1).toInt();
        QVERIFY(worker >= 0 && worker < threads);
        // Each worker's lines are all there, once, in the order it wrote them.
        QCOMPARE(t.captured(2).toInt(), next[worker]);
        ++next[worker];
        if (threadIds.contains(worker))
            QCOMPARE(m.captured(3), threadIds.value(worker));
        else
            threadIds.insert(worker, m.captured(3));
    }
    for (int t = 0; t < threads; ++t)
        QCOMPARE(next[t], perThread);
    QCOMPARE(QSet<QString>(threadIds.cbegin(), threadIds.cend()).size(), threads);
}

void TestLogManager::maskSecrets_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");

    // Ordinary lines stay exactly as they are.
    QTest::newRow("plain") << "download finished: 3 files, 50% of quota" << "download finished: 3 files, 50% of quota";
    QTest::newRow("url with port") << "GET http://127.0.0.1:8080/api/res?folderId=12&page=1"
                                   << "GET http://127.0.0.1:8080/api/res?folderId=12&page=1";
    QTest::newRow("names without a value") << "wrong password, token expired, cookie jar empty"
                                           << "wrong password, token expired, cookie jar empty";
    QTest::newRow("longer word") << "tokens=5 passwordless=yes tokenId:7" << "tokens=5 passwordless=yes tokenId:7";
    QTest::newRow("empty") << "" << "";

    QTest::newRow("query token") << "url http://h/api?token=abc123&x=1" << "url http://h/api?token=***&x=1";
    QTest::newRow("name=value") << "password=hunter2" << "password=***";
    QTest::newRow("name: value, any case") << "PassWord: hunter2 next" << "PassWord: ***";
    QTest::newRow("name:value") << "appSecret:s3cr3t," << "appSecret:***";
    QTest::newRow("passwd pwd") << "passwd=a pwd=b oldPwd=c" << "passwd=***";
    QTest::newRow("longer names") << "newPassword=abc&refresh_token=def X-Auth-Token: ghi"
                                  << "newPassword=***";
    QTest::newRow("json") << R"({"userName":"bob","password":"hunter 2","remember":true})"
                          << R"({"userName":"bob","password":"***","remember":true})";
    QTest::newRow("json spaced") << R"({"token" : "a.b.c"})" << R"({"token" : "***"})";
    QTest::newRow("json escaped quote in value") << R"({"pwd":"a\"b c","x":1})" << R"({"pwd":"***","x":1})";
    QTest::newRow("json as QDebug quotes it") << R"("{\"password\":\"hunter 2\",\"user\":\"bob\"}")"
                                              << R"("{\"password\":\"***\",\"user\":\"bob\"}")";
    QTest::newRow("single quotes") << "password='a b c' ok" << "password='***";
    QTest::newRow("bearer") << "Authorization: Bearer eyJhbGciOi.payload.sig" << "Authorization: ***";
    QTest::newRow("basic") << "authorization=Basic dXNlcjpwYXNz" << "authorization=***";
    QTest::newRow("cookie header") << "Cookie: lang=zh; SESSION=abc123" << "Cookie: ***";
    QTest::newRow("set-cookie in quotes") << R"("Set-Cookie":"SESSION=abc; Path=/")" << R"("Set-Cookie":"***")";
    QTest::newRow("storage keys")
        << R"({"type":"s3","parameters":{"access_key_id":"AKIA1","secret_access_key":"x/y+z","region":"cn"}})"
        << R"({"type":"s3","parameters":{"access_key_id":"***","secret_access_key":"***","region":"cn"}})";
    QTest::newRow("access key id alone") << "ACCESS_KEY_ID=AKIA1 region=cn" << "ACCESS_KEY_ID=***";
    QTest::newRow("secret") << "secret = abc def" << "secret = ***";
    QTest::newRow("several on one line") << "user=bob password=p1 token=t1 mode=2" << "user=bob password=***";
    QTest::newRow("non-ascii around") << "登录 password=密码123 成功" << "登录 password=***";

    // The login window's addresses: every credential of a query or fragment.
    QTest::newRow("login-complete address")
        << "newUrl: QUrl(\"https://login.example/dist/index.html?ticket=T1&code=C1&sessionid=S1&lang=zh\")"
        << "newUrl: QUrl(\"https://login.example/dist/index.html?ticket=***&code=***&sessionid=***&lang=zh\")";
    QTest::newRow("fragment") << "https://login.example/dist/#access_token=A1&state=s1&sid=S2"
                              << "https://login.example/dist/#access_token=***&state=s1&sid=***";
    QTest::newRow("query names, any case") << "/cb?SID=a&Auth=b&api_key=c&x-auth=d&Key=e&keyword=news&Code=f"
                                           << "/cb?SID=***&Auth=***&api_key=***&x-auth=***&Key=***&keyword=news&Code=***";
    QTest::newRow("value ends where the fragment begins") << "/cb?code=C1#state=s" << "/cb?code=***";
    QTest::newRow("the query words elsewhere are ordinary")
        << "errorCode=5 sortKey: k {\"code\":0,\"key\":\"IMAGESEARCH\",\"sid\":1}"
        << "errorCode=5 sortKey: k {\"code\":0,\"key\":\"IMAGESEARCH\",\"sid\":1}";
    QTest::newRow("signature and appZub") << "signature=s1 appZub=z1" << "signature=***";
    QTest::newRow("access_key") << "access_key=AK1&region=cn" << "access_key=***";
    QTest::newRow("session cookie name") << "SESSION=S1; JSESSIONID=S2; PHPSESSID=S3" << "SESSION=***";

    // A value whose end is not certain hides the rest of its line: a bare
    // value, a header, a quoted value after an unquoted name, a cookie list,
    // two QDebug strings. Found by fuzzing earlier rule sets, which guessed
    // where such values end and left part of them in the clear.
    QTest::newRow("empty value before another secret") << "token:  password: S1" << "token:  ***";
    QTest::newRow("empty value before a quoted secret name") << "token: \"password\": \"S1\"" << "token: \"***";
    QTest::newRow("empty value, then the next line") << "token:\r\nAuthorization: Bearer S1" << "token:\r\n***";
    QTest::newRow("token scheme") << "Authorization: Token S1" << "Authorization: ***";
    QTest::newRow("quoted cookie value earlier") << "Cookie: theme=\"dark\"; SESSION=S1" << "Cookie: ***";
    QTest::newRow("cookie header, then token=") << "Cookie: a=1 token=\"S1\"" << "Cookie: ***";
    QTest::newRow("object value") << "{\"password\":{\"value\":\"S1\"},\"user\":\"bob\"}" << "{\"password\":\"***\",\"user\":\"bob\"}";
    QTest::newRow("array value") << "{\"cookies\":[\"SESSION=S1\"],\"n\":2}" << "{\"cookies\":\"***\",\"n\":2}";
    QTest::newRow("number value keeps the text JSON") << "{\"pwd\": 1234, \"x\": true}" << "{\"pwd\": \"***\", \"x\": true}";
    QTest::newRow("quoted query value") << "http://h/p?password=\"S1\"&x=1" << "http://h/p?password=\"***";
    QTest::newRow("escaped quote inside a QDebug-quoted value")
        << "\"{\\\"password\\\":\\\"a\\\\\\\"S1\\\"}\"" << "\"{\\\"password\\\":\\\"***\\\"}\"";
    QTest::newRow("object inside a QDebug-quoted text")
        << "\"{\\\"password\\\":{\\\"v\\\":\\\"S1\\\"},\\\"u\\\":1}\"" << "\"{\\\"password\\\":\\\"***\\\",\\\"u\\\":1}\"";
    QTest::newRow("quoted value that never closes") << "password: \"S1 and the rest" << "password: \"***";
    QTest::newRow("JSON value on the next line") << "\"password\":\n  \"S1\"" << "\"password\":\n  \"***\"";
    QTest::newRow("value in brackets") << "password=(S1) ok" << "password=***";
    QTest::newRow("quoted cookie value holding &")
        << "X-AuTH-COOKie=\"&0NS30kGGA09lybhfdmWtLHBQY\"" << "X-AuTH-COOKie=\"***";
    QTest::newRow("quoted text ending in a name, then a secret after the odd quote")
        << "\"mySQL_pAssWORd: \" access_key=\"2RgLzD4Hh30MJSaUeN\"" << "\"mySQL_pAssWORd: \"***";
    QTest::newRow("quoted value ending in a name, then its secret")
        << "pwd: \"S1 token=\"S2\" ok" << "pwd: \"***";
    QTest::newRow("JSON string ending in a name, then its secret")
        << "{\"pwd\":\"a access_key=\"S1\"" << "{\"pwd\":\"***";
    QTest::newRow("QDebug-quoted value ended by the outer quote, then a secret")
        << "pwd\": \\\"  access_key=\"S1\"" << "pwd\": \\\"***";
    QTest::newRow("value ending like a name and separator, then no value") << "pwd: \"xyzPwd=\" next, {\"pwd\":\"a token=\",\"x\":1}"
                                                                  << "pwd: \"***";
    QTest::newRow("unclosed object ended by the outer quote, then a secret")
        << "pwd\":{x:\\\" access_key=\"S1\"" << "pwd\":***";

    QTest::newRow("cookie= value ends at a blank")
        << "?cookie=abc content: {\"password\":\"p&ssw0rd\"}" << "?cookie=***";
    QTest::newRow("cookie= list goes on after \"; \"") << "cookie=a=1; b=S1&x=1 y" << "cookie=***";
    QTest::newRow("cookie= list with a quoted value holding &")
        << "cookie=theme=\"a&b\"; uid=S1 next" << "cookie=***";
    QTest::newRow("cookie= list, then an authorization header")
        << "cookie=a; Authorization: Bearer S1" << "cookie=***";
    QTest::newRow("cookie= list, then name: value") << "cookie=a; token: S1" << "cookie=***";
    QTest::newRow("cookie= list, then name = value") << "cookie=a;token = S1" << "cookie=***";
    QTest::newRow("empty cookie= value, then name: value") << "cookie= password: S1" << "cookie= ***";
    QTest::newRow("cookie= list in an address, then name: value")
        << "url?cookie=a; pwd: S1&x=1" << "url?cookie=***";
    QTest::newRow("cookie= list, then name: value after a comma") << "cookie=a,token: S2" << "cookie=***";
    QTest::newRow("cookie= list, then name= and a blank") << "cookie=a; token= S1" << "cookie=***";
    QTest::newRow("cookie= list, then name=scheme credential")
        << "cookie=a; token=Bearer S1" << "cookie=***";
    QTest::newRow("cookie= list, then name=object")
        << "cookie=a; password={\"v\":\"S1\"} x" << "cookie=***";
    QTest::newRow("cookie= list keeps its plain credential pairs")
        << "cookie=a; SESSION=S1; theme=S2 x" << "cookie=***";
    QTest::newRow("two strings: name= then the value") << "\"login with password=\" \"hunter2\""
                                                         << "\"login with password=\"***";
    QTest::newRow("two strings: name: then the value") << "\"enter password:\" \"hunter2\""
                                                         << "\"enter password:\"***";
    QTest::newRow("two strings: quoted name then the value") << "\"\\\"token\\\":\" \"S1\""
                                                               << "\"\\\"token\\\":\"***";
    QTest::newRow("a value of one blank is one string")
        << "{\"password\": \" \", \"x\": \"y\"}" << "{\"password\": \"***\", \"x\": \"y\"}";
    QTest::newRow("two strings: the first ends a cookie list with a name=")
        << "\"cookie=a; password=\" \"S1\"" << "\"cookie=***";
    QTest::newRow("quoted text ending in a name, value starting with a blank")
        << "\"my password: \";token=\" SECRET\"" << "\"my password: \"***";
    QTest::newRow("quoted text ending in a name, value starting with &")
        << "\"pwd: \" token=\"&S1\" ok" << "\"pwd: \"***";
    QTest::newRow("quoted text ending in a name, value starting with , or ;")
        << "{\"pwd\":\"a token=\",S1\",\"x\":\"b secret=\";S2\"}" << "{\"pwd\":\"***";
    QTest::newRow("array value with text stuck to it") << "password=[a]x y" << "password=***";
    QTest::newRow("object value with text stuck to it") << "{\"pwd\":{\"a\":1}x,\"u\":2}" << "{\"pwd\":***";
    QTest::newRow("camelCase key and token names")
        << "accessKeyId=AK1 refreshTokenValue=R1 {\"secretAccessKey\":\"S1\",\"accessTokenValue\":\"S2\"}"
        << "accessKeyId=***";
    QTest::newRow("every name, in one query")
        << "/p?passwd=a&pwd=b&oldPwd=c&newPassword=d&refresh_token=e&X-Auth-Token=f&signature=g&appZub=h"
           "&JSESSIONID=i&PHPSESSID=j&refreshTokenValue=k&secretAccessKey=l&ACCESS_KEY_ID=m&ticket=n&session_id=o"
        << "/p?passwd=***&pwd=***&oldPwd=***&newPassword=***&refresh_token=***&X-Auth-Token=***&signature=***"
           "&appZub=***&JSESSIONID=***&PHPSESSID=***&refreshTokenValue=***&secretAccessKey=***&ACCESS_KEY_ID=***"
           "&ticket=***&session_id=***";
    QTest::newRow("an address value with a blank") << "GET /cb?code=C1 x&state=s HTTP/1.1" << "GET /cb?code=***";

    // Lines whose secret an earlier rule set left in the clear: a rule that
    // decided where a value ends (a cookie list, a scheme word, a name at the
    // end of a quoted value) stopped inside it.
    QTest::newRow("cookie list, then a name: inside a pair") << "cookie=a; b=token: S" << "cookie=***";
    QTest::newRow("cookie list, then a session pair") << "cookie=a; session=token: S" << "cookie=***";
    QTest::newRow("cookie list, then a header inside a pair")
        << "cookie=a; x_token=Authorization: Bearer S" << "cookie=***";
    QTest::newRow("cookie list, then an object") << "cookie=a; b={\"x\":\"S\"}" << "cookie=***";
    QTest::newRow("three QDebug strings, each ending in a name")
        << "\"X-Auth-Password: \" \"login with cookie:\" \"S\"" << "\"X-Auth-Password: \"***";
    QTest::newRow("three QDebug strings, password then token")
        << "\"password: \" \"token:\" \"S\"" << "\"password: \"***";
    QTest::newRow("JSON string holding a single-quoted word")
        << "{\"password\": \" 'a' S3CR3T\", \"user\": \"u\"}" << "{\"password\": \"***\", \"user\": \"u\"}";
    QTest::newRow("JSON string holding escaped quotes") << "{\"token\":\" \\\"x\\\" S3CR3T\"}" << "{\"token\":\"***\"}";
    QTest::newRow("quoted value holding \"; \"") << "password=\"; S3CR3T\"x" << "password=\"***";
    QTest::newRow("quoted value after name:, holding \"; \"") << "pwd:\"; S3CR3T\":" << "pwd:\"***";
    QTest::newRow("quoted value holding \", \"") << "password=\", S3CR3T\"abc" << "password=\"***";
    QTest::newRow("scheme word, then a quoted name=") << "pwd: Basic  cookies=\"S\"" << "pwd: ***";
    QTest::newRow("scheme word, then name=") << "token: Bearer password=\"S\"" << "token: ***";

    // A JSON member's value is certain only where JSON lets a member end;
    // anything else means a quote in it was not escaped.
    QTest::newRow("JSON object, then text") << "{\"token\":\"a\"} took 5 ms" << "{\"token\":\"***";
    QTest::newRow("JSON object ending a QDebug string, then text")
        << "\"{\\\"token\\\":\\\"a\\\"}\" took 5 ms" << "\"{\\\"token\\\":\\\"***\\\"}\" took 5 ms";
    QTest::newRow("JSON string closing the object early")
        << "{\"token\":\"a\"}, \"S1\"x\", \"user\": \"u\"}" << "{\"token\":\"***";
    QTest::newRow("address value holding a raw &") << "/cb?code=a&S1'&x=1" << "/cb?code=***";
    QTest::newRow("JSON members across lines")
        << "{\n  \"password\": \"S1\",\n  \"user\": \"bob\"\n}" << "{\n  \"password\": \"***\",\n  \"user\": \"bob\"\n}";
    QTest::newRow("JSON string, then text") << "{\"token\":\"a\"S1\"}" << "{\"token\":\"***";
    QTest::newRow("JSON string, then a string that is no name")
        << "{\"pwd\":\"a\", \"S1\",\"x\":1}" << "{\"pwd\":\"***";
    QTest::newRow("JSON member closed by ]") << "{\"token\":\"a\"], S1" << "{\"token\":\"***";
    QTest::newRow("JSON object that breaks off on a later line")
        << "{\"password\": {\"a\": 1,\n  \"b\": x S1\n} tail\nnext" << "{\"password\": ***";
    QTest::newRow("JSON member closed by ] and a JSON tail after it")
        << "{\"token\":\"a\"], \"S3CR3T\": 1}" << "{\"token\":\"***";

    // A log message may hold many lines, and an uncertain value may go on
    // across them: it hides the rest of the message, not only of its line.
    const QJsonObject session{{"id", "S3CR3T-ID"}, {"expires", 5}};
    QTest::newRow("object after name: across lines")
        << "session: " + QString::fromUtf8(QJsonDocument(session).toJson()) << "session: ***";
    QTest::newRow("object after name= across lines")
        << "token=" + QString::fromUtf8(QJsonDocument(QJsonObject{{"access", "S3CR3T"}, {"n", 1}}).toJson())
        << "token=***";
    QTest::newRow("quoted value across lines") << "password=\"first line\nS3CR3T\" ok" << "password=\"***";
    QTest::newRow("single-quoted value across lines") << "password='first line\r\nS3CR3T' ok" << "password='***";
    QTest::newRow("JSON string across lines") << "{\"password\":\"abc\nS3CR3T\"}" << "{\"password\":\"***";
    QTest::newRow("single-quoted member across lines") << "{'password':'abc\nS3CR3T'}" << "{'password':'***";
    QTest::newRow("quoted name, separator, value on the next line") << "\"token\" =\n\"S3CR3T\"" << "\"token\" =\n\"***";
    QTest::newRow("line end between a JSON name and its colon")
        << "{\"password\"\n: \"S3CR3T\"}" << "{\"password\"\n: \"***\"}";
    QTest::newRow("line end between a name and its =") << "password\r\n= S3CR3T ok" << "password\r\n= ***";
    QTest::newRow("single-quoted name, value on the next line") << "'password':\n'S3CR3T'" << "'password':\n'***";
    QTest::newRow("address value starting with a blank") << "GET /a?token= &x=1S3CR3T" << "GET /a?token= ***";
    QTest::newRow("address value on the next line") << "GET /a?token=\nS3CR3T&x=1" << "GET /a?token=\n***";
    QTest::newRow("address value holding a line end") << "GET /a?session=S1\rS3CR3T ok" << "GET /a?session=***";

    // A later member's text that masks to its end takes away the JSON tail
    // that made an earlier value's end certain: the earlier value hides the
    // rest too, so that masking the result again changes nothing.
    QTest::newRow("credential words in a later member")
        << "{\"token\":\"abc\",\"message\":\"invalid password: try again\"}" << "{\"token\":\"***";
    QTest::newRow("cookie= in a later member, then more members")
        << "{\"accessToken\":\"T1\",\"tip\":\"Set-Cookie=x\",\"n\":1}" << "{\"accessToken\":\"***";
    QTest::newRow("credential words in a later member, QDebug-quoted")
        << "\"{\\\"token\\\":\\\"abc\\\",\\\"m\\\":\\\"bad password: x\\\"}\" took 5 ms" << "\"{\\\"token\\\":\\\"***";
    QTest::newRow("credential words in a later member, two levels")
        << "{\"data\":\"{\\\"pwd\\\":\\\"a\\\",\\\"m\\\":\\\"token: x\\\"}\",\"secret\":\"b\"}"
        << "{\"data\":\"{\\\"pwd\\\":\\\"***";
    // Masking an object that spans lines joins them: the earlier value's
    // JSON, read again across the join, is not JSON (a member in an array).
    QTest::newRow("masked object joins lines under an earlier value")
        << "{\"pwd\":\"a\", \"arr\":[{\"token\":{\n\"x\":1\n}}, \"b\": 1]}" << "{\"pwd\":\"***";
}

void TestLogManager::maskSecrets()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(LogManager::maskSecrets(in), out);
    // One rule set: the server client masks alike, and the log's pass over
    // what the server client masked changes nothing.
    QCOMPARE(NetworkHelper::maskSecrets(in), out);
    QCOMPARE(LogManager::maskSecrets(NetworkHelper::maskSecrets(in)), out);
}

// Values made at random (a fixed seed) in every form the client logs
// (tests/masksweep.h), each line as written and QDebug-quoted once and twice:
// no part of a value shows, the server client masks alike, and masking again
// changes nothing. Four threads, since every thread that logs masks.
void TestLogManager::noMaskedValueEscapes()
{
    constexpr int threads = 4;
    constexpr int valuesPerThread = 1500;
    struct Share
    {
        int checked = 0;
        QStringList failures;
    };
    QVector<Share> shares(threads);
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(QThread::create([&shares, t] {
            Share &share = shares[t];
            masksweep::LineMaker maker(20261216u + quint32(t));
            for (int v = 0; v < valuesPerThread; ++v) {
                const QString value = maker.value();
                for (QString line : maker.lines(value)) {
                    for (int level = 0; level < 3; ++level, line = masksweep::debugQuoted(line)) {
                        ++share.checked;
                        const QString masked = LogManager::maskSecrets(line);
                        if (!masked.contains(masksweep::marker()) && LogManager::maskSecrets(masked) == masked
                            && NetworkHelper::maskSecrets(line) == masked)
                            continue;
                        if (share.failures.size() < 5)
                            share.failures << line + QStringLiteral("  =>  ") + masked;
                        else
                            share.failures.last() = QStringLiteral("... and more");
                    }
                }
            }
        }));
        workers.back()->start();
    }
    int checked = 0;
    QStringList failures;
    for (int t = 0; t < threads; ++t) {
        workers.at(t)->wait();
        checked += shares.at(t).checked;
        failures += shares.at(t).failures;
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QCOMPARE(checked, threads * valuesPerThread * 5 * 3);
}

// Every credential name, in every form the masking claims (separators,
// quoting, values of each kind, QDebug quoting once and twice), after and
// before other text: the value never shows, and masking again changes nothing.
void TestLogManager::everyClaimedFormIsMasked()
{
    const QString secret = QStringLiteral("S3CR3T");
    const QStringList names = {"password", "newPwd", "X-Auth-Token", "secret_access_key", "appZub", "signature",
                               "ticket", "JSESSIONID", "Cookie", "Authorization", "accessKeyId", "refreshTokenValue"};
    const QStringList values = {secret, "\"" + secret + "\"", "\"a\\\"" + secret + " b\"", "'" + secret + " x'",
                                "{\"v\":\"" + secret + "\",\"c\":\"}\"}", "[\"" + secret + "\"]",
                                "Bearer " + secret, "Basic " + secret, "(" + secret + ")", secret + "==",
                                "\"" + secret + "\\nmore", "[a]" + secret, "\"p&" + secret + "\"", "\" " + secret + "\"",
                                "\";" + secret + "\""};
    const QStringList separators = {"=", ":", " = ", ": ", ":\t"};
    const QStringList before = {"", "x ", "token:  ", "password=\r\n", "Cookie: a=\"b\"; ", "{\"a\":1,",
                                "https://h/p?", "&", "\"token\":\"\",", "Authorization:\n", "?cookie=abc ",
                                "\"my password: \";", "cookie=a; ", "?cookie=a,", "cookie="};
    const QStringList after = {"", " next", "&x=1", ", \"u\":1}", "\r\nHost: h"};
    // Quoted as QDebug quotes a string: backslashes and quotes escaped.
    const auto quoted = [](QString text) {
        const QChar backslash(0x5c);
        const QChar quote(0x22);
        text.replace(backslash, QString(2, backslash));
        text.replace(quote, QString(backslash) + quote);
        return quote + text + quote;
    };
    // Each name's forms are checked on a thread of their own (masking is
    // called from every thread that logs): some hundred thousand lines, one
    // core's work for half a minute under the sanitizers.
    struct Share
    {
        int checked = 0;
        QStringList failures;
    };
    QVector<Share> shares(names.size());
    std::vector<std::unique_ptr<QThread>> workers;
    for (int n = 0; n < names.size(); ++n) {
        workers.emplace_back(QThread::create([&, n] {
            const QString &name = names.at(n);
            Share &share = shares[n];
            const auto check = [&](QString line) {
                for (int level = 0; level < 3; ++level, line = quoted(line)) {
                    ++share.checked;
                    const QString masked = LogManager::maskSecrets(line);
                    if (masked.contains(secret) || LogManager::maskSecrets(masked) != masked) {
                        if (share.failures.size() < 5)
                            share.failures << line + QStringLiteral("  =>  ") + masked;
                        else
                            share.failures.last() = QStringLiteral("... and more");
                    }
                }
            };
            const QStringList nameForms = {name, "\"" + name + "\"", "\\\"" + name + "\\\"", "'" + name + "'"};
            for (const QString &nameForm : nameForms) {
                for (const QString &separator : separators) {
                    for (const QString &value : values) {
                        // Each text before with one text after (all of both, not every pair).
                        for (int c = 0; c < before.size(); ++c)
                            check(before.at(c) + nameForm + separator + value + after.at(c % after.size()));
                    }
                }
            }
            // The name and separator end one string, the value is the next, as
            // QDebug writes two strings of a message.
            for (const QString &nameForm : {name, "\\\"" + name + "\\\""}) {
                for (const char *separator : {"=", ":", ": "}) {
                    for (int v = 0; v < values.size(); ++v)
                        check("\"login " + nameForm + separator + "\" " + values.at(v) + after.at(v % after.size()));
                }
            }
        }));
        workers.back()->start();
    }
    int checked = 0;
    QStringList failures;
    for (int n = 0; n < names.size(); ++n) {
        // A hang is ended by the test function's watchdog, which shows where.
        workers.at(n)->wait();
        checked += shares.at(n).checked;
        failures += shares.at(n).failures;
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QVERIFY(checked > 50000);
}

void TestLogManager::secretsMaskedEndToEnd()
{
    useTestClock(local(2024, 3, 5, 6, 7, 8));
    log()->initManager(dir->path());
    QSignalSpy spy(log(), &LogManager::newLog);

    qWarning() << "login body" << QStringLiteral("{\"userName\":\"bob\",\"password\":\"hunter2\"}") << "token=abc123";

    const QStringList lines = readLines(dayFile(QStringLiteral("20240305")));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(linePattern().match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(0).endsWith(QLatin1String("]login body \"{\\\"userName\\\":\\\"bob\\\",\\\"password\\\":\\\"***\\\"}\" token=***")),
             qPrintable(lines.at(0)));

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toString(), lines.at(0));
    QCOMPARE(captured.size(), 1);
    for (const QString &seen : {lines.at(0), spy.at(0).at(1).toString(), captured.at(0).text}) {
        QVERIFY(!seen.contains(QLatin1String("hunter2")));
        QVERIFY(!seen.contains(QLatin1String("abc123")));
    }
}

void TestLogManager::fatalIsOnDiskBeforeAbort()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fatal-child"), dir->path()});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QDir logDir(dir->path());
    const QStringList names = logDir.entryList({QStringLiteral("log_*.txt")}, QDir::Files);
    QCOMPARE(names.size(), 1);
    const QStringList lines = readLines(logDir.filePath(names.first()));
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).endsWith(QLatin1String("]before the end")));
    QVERIFY2(linePattern().match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
    QVERIFY(lines.at(1).contains(QLatin1String("[Fatal]")));
    QVERIFY(lines.at(1).endsWith(QLatin1String("]cannot go on: 42")));
}

// Run by fatalIsOnDiskBeforeAbort in a child process: logs, then qFatal.
static int fatalChild(const char *logDir)
{
    // The abort is expected: no core file.
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // Keep the child's expected fatal text off the test's output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    LogManager::getInstance()->initManager(QString::fromLocal8Bit(logDir));
    qDebug("before the end");
    qFatal("cannot go on: %d", 42);
    return 0;
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--fatal-child") == 0)
        return fatalChild(argv[2]);

    QCoreApplication app(argc, argv);
    TestLogManager tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_logmanager.moc"
