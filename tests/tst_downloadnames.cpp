// The download engine's pure parts: the quelm:// link, the unique target
// names of a task's files, local paths of shares and targets, direct
// addresses, folder names and the speed text. No network, no database.

#include "download/downloadnames.h"
#include "download/quelmlink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// Feeds fixed inputs to the link parser and the naming helpers and compares each result with a
// literal value. Most checks come in pairs: the slot ending in _data fills a table, and Qt Test
// runs the slot of the same name once per row, which reads its row with QFETCH. Two slots have no
// table, because one parses twice into the same struct and the other passes a callback. The slots
// share no state, so a row or a slot can be added or run alone.
class TestDownloadNames : public QObject
{
    Q_OBJECT
private slots:
    void link_data();
    void link();
    void linkStartsEmpty();
    void uniqueNames_data();
    void uniqueNames();
    void uniqueNamesAwayFromOtherTasks();
    void sharePaths_data();
    void sharePaths();
    void directAddresses_data();
    void directAddresses();
    void folderNames_data();
    void folderNames();
    void speed_data();
    void speed();
};

void TestDownloadNames::link_data()
{
    QTest::addColumn<QString>("text");
    // The order here must match the list built in link(), which compares by position; the order of
    // keys in the link text does not matter.
    QTest::addColumn<QStringList>("fields"); // tenantId, userId, userName, guid, appId, taskId, containFolderRes
    // The comma list in taskId stays one string, and the percent-encoded bytes of userName are
    // decoded as UTF-8.
    QTest::newRow("every key") << "quelm://downloadTask/mox?guid=g&appId=a&taskId=t1,t2&containFolderRes=1&userId=u"
                                  "&tenantId=te&userName=%E5%BC%A0%E4%BC%9F"
                               << QStringList{"te", "u", QStringLiteral("张伟"), "g", "a", "t1,t2", "1"};
    // A link handed over as a URL: lower-case host, values percent-encoded.
    QTest::newRow("as a URL") << "quelm://downloadtask/mox?appId=app%261&userId=u%201&tenantId=t"
                              << QStringList{"t", "u 1", "", "", "app&1", "", ""};
    // An empty item between two ampersands is skipped, foo is ignored, and a key with nothing
    // after its equals sign gives an empty field.
    QTest::newRow("empty items and unknown keys") << "quelm://downloadTask/mox?&&foo=1&taskId=&userId=u"
                                                  << QStringList{"", "u", "", "", "", "", ""};
    // Only a leading prefix is the scheme: removing it elsewhere would join
    // the text around it into a key.
    QTest::newRow("prefix not at the start") << "guiquelm://downloadTask/mox?d=x"
                                             << QStringList{"", "", "", "", "", "", ""};
    // Cutting the inner prefix out would leave appId=a. The expected appId is empty instead, while
    // taskId after it is still read.
    QTest::newRow("prefix inside a value") << "quelm://downloadTask/mox?appId=aquelm://downloadTask/mox?&taskId=t"
                                           << QStringList{"", "", "", "", "", "t", ""};
}

void TestDownloadNames::link()
{
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    QUELM_PROTOCOL_PARAM p;
    parseQuelmLink(text, &p);
    // The same constant is expected for every row, even for the lower-case link and the text that
    // does not start with the scheme, so this field is no copy of the input.
    QCOMPARE(p.protocol, QStringLiteral("quelm://downloadTask/mox"));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. A null and an empty QString compare equal, so an absent key may leave either.
    QCOMPARE((QStringList{p.tenantId, p.userId, p.userName, p.guid, p.appId, p.taskId, p.containFolderRes}), fields);
}

void TestDownloadNames::linkStartsEmpty()
{
    // A link names its own user and application only: nothing carries over
    // from the link before it.
    QUELM_PROTOCOL_PARAM p;
    parseQuelmLink("quelm://downloadTask/mox?appId=a1&userId=u&tenantId=t&userName=n&guid=g&containFolderRes=1", &p);
    // The same struct is passed again on purpose: a parser that assigned only the keys it finds
    // would leave a1, u, t, n, g and 1 in place.
    parseQuelmLink("quelm://downloadTask/mox?taskId=x", &p);
    QCOMPARE((QStringList{p.tenantId, p.userId, p.userName, p.guid, p.appId, p.taskId, p.containFolderRes}),
             (QStringList{"", "", "", "", "", "x", ""}));
    QCOMPARE(p.protocol, QStringLiteral("quelm://downloadTask/mox"));
}

void TestDownloadNames::uniqueNames_data()
{
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<bool>("library");
    QTest::addColumn<QString>("taskName");
    QTest::addColumn<QStringList>("expected");
    // Positions count from 1 and the number goes before the last dot: the second a.b.c is fourth
    // in the list and becomes a.b(4).c. Without a dot it goes at the end, as in noext(6).
    QTest::newRow("clash numbered by position")
        << QStringList{"clip.mp4", "clip.mp4", "a.b.c", "a.b.c", "noext", "noext"} << false << "T"
        << QStringList{"clip.mp4", "clip(2).mp4", "a.b.c", "a.b(4).c", "noext", "noext(6)"};
    // The ASCII colon becomes a full-width one, which the third name already has, so the clash
    // test has to compare cleaned names.
    QTest::newRow("names that clean alike never share a target")
        << QStringList{"a:b.mp4", "a:b.mp4", QStringLiteral("a：b.mp4")} << false << "T"
        << QStringList{QStringLiteral("a：b.mp4"), QStringLiteral("a：b(2).mp4"), QStringLiteral("a：b(3).mp4")};
    QTest::newRow("library download takes the task name") << QStringList{"x.mp4", "y.mp4"} << true << "news.mxf"
                                                          << QStringList{"news.mxf", "news(2).mxf"};
    // Slashes and the question mark are dropped from the task name too: t/../x? becomes t..x.
    QTest::newRow("empty name takes the task name") << QStringList{"", "b"} << false << "t/../x?"
                                                    << QStringList{"t..x", "b"};
    // The dots may stay, since without separators the result is a single name and cannot climb out
    // of a folder.
    QTest::newRow("separators removed") << QStringList{"../../etc/passwd", "\\\\host\\x"} << false << "T"
                                        << QStringList{"....etcpasswd", "hostx"};
    // The number given to a clash is tested again.
    QTest::newRow("a numbered name meets an own name") << QStringList{"x(3)", "x", "x"} << false << "T"
                                                       << QStringList{"x(3)", "x", "x(2)"};
    // The third name, x(2), was already given to the second file, so its position is appended:
    // x(2)(3). The fourth becomes x(2)(4) in the same way.
    QTest::newRow("own names after numbered ones") << QStringList{"x", "x", "x(2)", "x(2)"} << false << "T"
                                                   << QStringList{"x", "x(2)", "x(2)(3)", "x(2)(4)"};
    // Empty names fall back to the file's name before the clash test.
    QTest::newRow("fallback to the file name meets a numbered name")
        << QStringList{"", "", ""} << false << "" << QStringList{"(2)", "(3)", "(4)"};
    // The explicit length of 9 is needed because fromUtf8 would otherwise stop at the NUL and make
    // both inputs n.
    QTest::newRow("a NUL does not cut the name") << QStringList{QString::fromUtf8("n\0one.bin", 9),
                                                                QString::fromUtf8("n\0two.bin", 9)}
                                                 << false << "T" << QStringList{"none.bin", "ntwo.bin"};
    // Clashes ignore case, yet each name keeps its own spelling.
    QTest::newRow("names differing in case only") << QStringList{"Clip.mp4", "clip.mp4"} << false << "T"
                                                  << QStringList{"Clip.mp4", "clip(2).mp4"};
}

void TestDownloadNames::uniqueNames()
{
    QFETCH(QStringList, targets);
    QFETCH(bool, library);
    QFETCH(QString, taskName);
    QFETCH(QStringList, expected);
    // In the fallback row the first file becomes (2) once its slash is removed. The second has no
    // name at all, so its number alone would be (2), which is taken, and it gets (3); the third
    // gets (4).
    QJsonArray files;
    // The file names of the fallback row: "(2)/" for the first, none for the others.
    for (int i = 0; i < targets.size(); ++i)
        files.append(QJsonObject{{"targetFileName", targets.at(i)},
                                 {"fileName", i == 0 ? QStringLiteral("(2)/") : QString()},
                                 {"fileSize", 1}});
    const QJsonArray out = downloadnames::uniqueTargetFileNames(
        QString::fromUtf8(QJsonDocument(files).toJson()), library, taskName);
    QStringList names;
    for (const QJsonValue &v : out) {
        names << v.toObject().value("targetFileName").toString();
        // Keys other than the target name must come through unchanged.
        QCOMPARE(v.toObject().value("fileSize").toInt(), 1);
    }
    QCOMPARE(names, expected);
}

void TestDownloadNames::uniqueNamesAwayFromOtherTasks()
{
    // Names another task holds are numbered from 2; a clash inside the task
    // keeps its position number while that is free.
    const QStringList elsewhere{"same.bin", "same(2).bin", "clip(2).mp4"};
    QJsonArray files;
    for (const QString &t : QStringList{"same.bin", "clip.mp4", "clip.mp4", "other.bin"})
        files.append(QJsonObject{{"targetFileName", t}});
    // The callback answers whether another task holds a name; it is asked about numbered
    // candidates as well as the original names.
    const QJsonArray out = downloadnames::uniqueTargetFileNames(
        QString::fromUtf8(QJsonDocument(files).toJson()), false, "T",
        [&](const QString &name) { return elsewhere.contains(name); });
    QStringList names;
    for (const QJsonValue &v : out)
        names << v.toObject().value("targetFileName").toString();
    // same.bin and same(2).bin are held elsewhere, so the first file gets same(3).bin. The second
    // clip.mp4 is third in the list and takes clip(3).mp4.
    QCOMPARE(names, (QStringList{"same(3).bin", "clip.mp4", "clip(3).mp4", "other.bin"}));
}

void TestDownloadNames::sharePaths_data()
{
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("local"); // below /mnt/share; "!" refused
    QTest::newRow("host dropped") << "\\\\host\\share\\dir\\file.mxf" << "share/dir/file.mxf";
    QTest::newRow("relative part") << "\\\\nas01\\prod\\vol1\\a\\b\\c.mxf" << "prod/vol1/a/b/c.mxf";
    QTest::newRow("no separator at all") << "file.mxf" << "file.mxf";
    // A path with .. is refused outright, not resolved to something shorter.
    QTest::newRow("climbing refused") << "\\\\host\\share\\..\\..\\etc\\passwd" << "!";
    // With nothing after the host there is no share part to keep, so the host itself becomes the
    // path.
    QTest::newRow("a host alone") << "\\\\host" << "host";
    QTest::newRow("only dots left") << "\\\\host\\." << "!";
}

void TestDownloadNames::sharePaths()
{
    QFETCH(QString, network);
    QFETCH(QString, local);
    const QString path = downloadnames::shareSourcePath(network, QStringLiteral("/mnt/share"));
    // A refusal is an empty string, so callers have to test for it before opening the path.
    QCOMPARE(path, local == QLatin1String("!") ? QString() : QStringLiteral("/mnt/share/") + local);
}

void TestDownloadNames::directAddresses_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected"); // "" invalid
    // A slash in the relative part still separates segments, but # and ? in the file name must be
    // encoded, or they would start a fragment or a query.
    QTest::newRow("segments encoded") << "http://s3.local:9000/bucket" << "a b/c" << "新 #1?.mp4"
                                      << "http://s3.local:9000/bucket/a%20b/c/%E6%96%B0%20%231%3F.mp4";
    // The base ends with a slash, the relative part is empty and the name starts with a slash, yet
    // just one slash joins them.
    QTest::newRow("file name with its own path") << "https://s3.local/b/" << "" << "/2024/06/x.mp4"
                                                 << "https://s3.local/b/2024/06/x.mp4";
    QTest::newRow("file address refused") << "file:///etc" << "" << "passwd" << "";
    QTest::newRow("no host refused") << "http:///x" << "" << "y" << "";
    QTest::newRow("other scheme refused") << "ftp://h/x" << "" << "y" << "";
}

void TestDownloadNames::directAddresses()
{
    QFETCH(QString, base);
    QFETCH(QString, relative);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    // The encoded form is compared below because a display string could show some escapes decoded.
    const QUrl url = downloadnames::directFileUrl(base, relative, fileName);
    if (expected.isEmpty())
        QVERIFY(!url.isValid());
    else
        QCOMPARE(QString::fromUtf8(url.toEncoded()), expected);
}

void TestDownloadNames::folderNames_data()
{
    QTest::addColumn<QString>("folderPath");
    QTest::addColumn<QString>("name");
    QTest::newRow("backslashes") << "\\News\\2024" << "News";
    QTest::newRow("slashes") << "/News/sub" << "News";
    // Without a second separator the name runs to the end of the path.
    QTest::newRow("no separator") << "/News" << "News";
    QTest::newRow("one character") << "/" << "";
}

void TestDownloadNames::folderNames()
{
    QFETCH(QString, folderPath);
    QFETCH(QString, name);
    QCOMPARE(downloadnames::folderNameOfPath(folderPath), name);
}

void TestDownloadNames::speed_data()
{
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << 512.0 << "512.0bytes/s";
    // Units step by 1024: 1536 / 1024 gives 1.5, printed with one decimal.
    QTest::newRow("kilobytes") << 1536.0 << "1.5KB/s";
    QTest::newRow("megabytes") << 3.0 * 1048576 << "3.0MB/s";
    // A negative rate is shown as zero.
    QTest::newRow("never negative") << -5.0 << "0.0bytes/s";
}

void TestDownloadNames::speed()
{
    QFETCH(double, bytes);
    QFETCH(QString, text);
    QCOMPARE(downloadnames::speedText(bytes), text);
}

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDownloadNames)
#include "tst_downloadnames.moc"
