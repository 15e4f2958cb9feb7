// The library model's search dispatch and result rows against the fake
// server, the key frames of picture and face searches, the import filters,
// the folder space, the shown tabs, the automatic-login switch and the
// permission check.

#include "testports.h"
#include "resmodelfixture.h"
#include "resrowrules.h"
#include "webNet/rclonecontrol.h"

#include <QFile>
#include <QtTest>

using namespace resmodel;

namespace {

// Both paths serve twice: to place faults on a route and to pick its requests out of the server's
// log. A path that differs from the one the model calls would make the request waits time out.
const QString kSearchPath = QStringLiteral("/resourcemanagerservice/api/search");
const QString kFileTypePath = QStringLiteral("/storagemanagerservice/api/storage/fileType");

// The value of the first condition with that id in a search body, or "-".
QString conditionValue(const QJsonObject &body, const QString &id)
{
    // Gives the first match in list order. The dash tells a condition that is absent from one that
    // was sent with an empty value, and going through a variant lets the number 17 and the text
    // "17" compare alike.
    for (const QJsonValue &c : body.value(QLatin1String("conditions")).toArray()) {
        if (c.toObject().value(QLatin1String("id")).toString() == id)
            return c.toObject().value(QLatin1String("value")).toVariant().toString();
    }
    return QStringLiteral("-");
}

QJsonObject file(int fileType, bool isMain, const QString &uncPath, int width = 0, int height = 0)
{
    return {{"fileType", fileType}, {"isMain", isMain}, {"uncPath", uncPath}, {"width", width}, {"height", height},
            {"streamMediaPath", "http://media/" + uncPath.section(QLatin1Char('\\'), -1)}, {"fileName", ""}};
}

// The rows of the last page the production (or asset) file list got.
QJsonArray shownRows(const ShellRecord &record, bool asset = false)
{
    // The two lists are recorded under separate names, so a page that went to the wrong list shows
    // up here as no rows at all.
    const QStringList pages = record.named(asset ? "assetFileList.refreshResourceFileList" : "fileList.refreshResourceFileList");
    if (pages.isEmpty())
        return QJsonArray();
    // An entry is a flag, a bar and the page's JSON. Taking everything from the first bar on keeps
    // bars that occur inside the JSON.
    const QString text = pages.last().section(QLatin1Char('|'), 1);
    return QJsonDocument::fromJson(text.toUtf8()).object().value(QLatin1String("resourceList")).toArray();
}

// Creates an empty file, or empties an existing one; the destructor closes it. The parent folder
// has to exist already, or the open fails and false comes back.
bool touch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

} // namespace

// One fake server process serves the whole run, while the client and the launcher globals are set
// up anew for each test and each data row. Qt Test runs the private slots in declaration order and
// pairs a slot with its _data slot by name.
class TstResModelRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void searchBodies_data();
    void searchBodies();
    void overtakenSearchLeavesNoRows();
    void failedListingReachesItsList();

    void resultRows_data();
    void resultRows();
    void pageTextIsQtCompactJson();
    void keyFramesAndScores();
    void downloadMarks();
    void rowRules_data();
    void rowRules();

    void importFilters_data();
    void importFilters();
    void extensionTravelsAsOneValue();
    void droppedItems();
    void folderSpace_data();
    void folderSpace();
    void tabsAndAutoLogin();
    void userCanOperate_data();
    void userCanOperate();

private:
    // Declared before the client, so that on destruction the client goes first and never outlives
    // the server it talks to.
    FakeServerProcess server{FakeServerProcess::libraryFixturePath()};
    std::unique_ptr<Client> client;
};

void TstResModelRows::initTestCase()
{
    // A failure here ends the run before the first test, with the process's own error text as the
    // reason.
    QVERIFY2(libraryfixture::startLibraryServer(server), qPrintable(server.errorString()));
}

void TstResModelRows::init()
{
    // Runs before each data row too, so requests, faults and server state of one row cannot leak
    // into the next. The globals are set again because some tests change them: tabsAndAutoLogin
    // leaves systemtype at 2, and keyFramesAndScores may stop at a failed check while knndebug is
    // 1.
    QVERIFY(server.reset());
    launcher::knndebug = 0;
    launcher::systemtype = 1;
    RcloneControl::setPortForTests(TestSupport::freeTcpPort());
    // Comes last, so the client starts against a reset server, with the globals and the control
    // port already in place.
    client = std::make_unique<Client>();
    QVERIFY(client->start());
}

void TstResModelRows::cleanup()
{
    // The client goes first, so no model is left that could still use the rows when the shared
    // list is freed after it.
    client.reset();
    deleteResRows(*launcher::resList);
    // Takes back the cap importFilters sets. It is done here because a failed check leaves the
    // test function at once, and cleanup still runs.
    NetworkHelper::setTimeoutCapForTests(0);
    TestPorts::restore();
}

// --- search dispatch -----------------------------------------------------------------------------

void TstResModelRows::searchBodies_data()
{
    // args: domainType, parent folder, resType (or "six": the six-argument
    // form), text, order, page, asset. Expected: the TYPE condition, the
    // FOLDERID condition, start, limit, order.
    QTest::addColumn<int>("domainType");
    // The rows show a split: a search for all types sends FOLDERID and no TYPE, a search for one
    // type sends TYPE and no FOLDERID. The values -1, 2, 5 and 16 count as all; 0, 17 and 100
    // count as single types.
    QTest::addColumn<QString>("parent");
    QTest::addColumn<int>("resType");
    QTest::addColumn<bool>("sixArguments");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("folderCondition");
    QTest::addColumn<int>("start");

    // The -1 is not passed on in this form; the expected order and start are what the model fills
    // in by itself.
    QTest::newRow("six arguments") << 0 << "f-news" << -1 << true << 0 << "created desc" << "-" << "f-news" << 0;
    // Start is the page times the page size of 42, with pages counted from zero: page 2 starts at
    // 84, and page 1 in the book row at 42.
    QTest::newRow("all (-1)") << 0 << "f-news" << -1 << false << 2 << "name asc" << "-" << "f-news" << 84;
    QTest::newRow("video") << 0 << "f-news" << 0 << false << 0 << "created desc" << "0" << "-" << 0;
    QTest::newRow("2 is all") << 0 << "f-news" << 2 << false << 0 << "created desc" << "-" << "f-news" << 0;
    QTest::newRow("5 is all") << 0 << "f-news" << 5 << false << 0 << "created desc" << "-" << "f-news" << 0;
    QTest::newRow("16 is all") << 0 << "f-news" << 16 << false << 0 << "created desc" << "-" << "f-news" << 0;
    QTest::newRow("book") << 0 << "f-news" << 17 << false << 1 << "created asc" << "17" << "-" << 42;
    QTest::newRow("other") << 0 << "f-news" << 100 << false << 0 << "created desc" << "100" << "-" << 0;
    QTest::newRow("inside a folder shared to me") << 15 << "f-my-footage" << -1 << false << 0 << "created desc" << "-"
                                                  << "f-my-footage" << 0;
    QTest::newRow("inside my share") << 14 << "f-my-drafts" << -1 << false << 0 << "created desc" << "-"
                                     << "f-my-drafts" << 0;
}

void TstResModelRows::searchBodies()
{
    QFETCH(int, domainType);
    QFETCH(QString, parent);
    QFETCH(int, resType);
    QFETCH(bool, sixArguments);
    QFETCH(int, page);
    QFETCH(QString, order);
    QFETCH(QString, type);
    QFETCH(QString, folderCondition);
    QFETCH(int, start);

    QresModel &model = *client->model;
    // invokeMethod looks the slot up at run time by its name and the six argument types, and
    // returns false when no such signature exists, which the check catches. The direct call passes
    // all ten arguments.
    if (sixArguments)
        QVERIFY(QMetaObject::invokeMethod(&model, "onResSearch", Q_ARG(int, domainType), Q_ARG(QString, QString()),
                                          Q_ARG(bool, true), Q_ARG(QString, QString()), Q_ARG(QString, QString()),
                                          Q_ARG(QString, parent)));
    else
        model.onResSearch(domainType, QString(), true, QString(), QString(), parent, resType, QString(), order, page);
    // The search returns before its request is out, so the test waits. Once exactly one request is
    // logged, first() below has something to take.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(kSearchPath).size(), 1, 15000);
    const QJsonObject body = libraryfixture::bodyObject(server.requests(kSearchPath).first().toObject());
    QCOMPARE(conditionValue(body, "TYPE"), type);
    QCOMPARE(conditionValue(body, "FOLDERID"), folderCondition);
    QCOMPARE(body.value("start").toInt(), start);
    // The page size is the same for each row, and the start values of the data table are built on
    // it.
    QCOMPARE(body.value("limit").toInt(), 42);
    QCOMPARE(body.value("orderBy").toString(), order);
    // The page reaches the production list.
    QTRY_COMPARE_WITH_TIMEOUT(client->record.named("fileList.refreshResourceFileList").size(), 1, 15000);
}

void TstResModelRows::overtakenSearchLeavesNoRows()
{
    // The first listing is held back until the second has been answered.
    QVERIFY(server.addFault({{"path", kSearchPath}, {"count", 1}, {"delayMs", 1500}}));
    // Catches the log from here on; the line about the dropped answer is the sign that the late
    // first answer has really come in.
    LogCapture log;
    QresModel &model = *client->model;
    model.onResSearch(0, QString(), true, QString(), QString(), "f-news-city");
    // The second search may only start once the first has reached the server. The fault applies to
    // a single request, so otherwise the delay could hit the wrong one.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests(kSearchPath).size(), 1, 15000);
    model.onResSearch(0, QString(), true, QString(), QString(), "f-news-intl");
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("an answer overtaken by a newer listing is dropped"), 15000);
    // Runs calls that are still queued, so a page wrongly made from the stale answer would be
    // recorded before the count below.
    QCoreApplication::processEvents();
    const QStringList pages = client->record.named("fileList.refreshResourceFileList");
    QCOMPARE(pages.size(), 1);
    const QJsonArray rows = shownRows(client->record);
    QVERIFY(!rows.isEmpty());
    // The page count alone would not tell which answer won; the folder of each row does.
    for (const QJsonValue &r : rows)
        QCOMPARE(r.toObject().value("folderId").toString(), QStringLiteral("f-news-intl"));
    // The shared list has to hold the rows of the shown page and nothing from the overtaken
    // answer.
    QCOMPARE(launcher::resList->size(), rows.size());
    // A third search frees the shown rows before it asks (LeakSanitizer
    // watches the rest).
    model.onResSearch(0, QString(), true, QString(), QString(), "f-empty");
    // Checked before the event loop runs again, so the rows must be freed inside the call itself
    // and not when the answer arrives.
    QVERIFY(launcher::resList->isEmpty());
    // An empty folder still sends a page, the second one in all, so the list can clear what it
    // shows.
    QTRY_COMPARE_WITH_TIMEOUT(client->record.named("fileList.refreshResourceFileList").size(), 2, 15000);
}

void TstResModelRows::failedListingReachesItsList()
{
    QVERIFY(server.addFault({{"path", kSearchPath}, {"status", 500}, {"body", "<html><title>Error report</title></html>"}}));
    // The last argument, true, makes this an asset search, so its failure belongs to assetFileList
    // and must not touch the production list.
    client->model->onResSearch(4, QString(), true, QString(), QString(), "LIBRARY_PUBLIC_DOMAIN_", -1, QString(),
                               "created desc", 0, true);
    QTRY_COMPARE_WITH_TIMEOUT(client->record.named("assetFileList.resourceFileListFailed").size(), 1, 15000);
    // One failed request gives one toast, not one for each list.
    QCOMPARE(client->record.named("showToast").size(), 1);
    QVERIFY(client->record.named("fileList.resourceFileListFailed").isEmpty());
    QVERIFY(client->record.named("assetFileList.refreshResourceFileList").isEmpty());
}

// --- rows ------------------------------------------------------------------------------------------

void TstResModelRows::resultRows_data()
{
    // The expected object names just the members a row is about; resultRows compares those and
    // adds a few checks that hold for each row.
    QTest::addColumn<QList<QJsonObject>>("files");
    QTest::addColumn<bool>("bVA");
    QTest::addColumn<QJsonObject>("expected");

    // With no file flagged as main, the one file there is still counts as the high-rate one. It is
    // wider than high, 1920 to 1080, so horizontally is true.
    QTest::newRow("single file not flagged main")
        << QList<QJsonObject>{file(0, false, "\\\\h\\s\\d\\a.mp4", 1920, 1080)} << false
        << QJsonObject{{"horizontally", true}, {"fileType", 0}, {"filePath", "\\\\h\\s\\d\\a.mp4"},
                       {"hiFileName", "a.mp4"}, {"extName", "mp4"}, {"lowFilePath", ""}, {"lowFileName", ""}};
    // The row is put together from three files: the path comes from the picture file, the type 1
    // is the one the sound file carries, and the low path and stream address come from the file of
    // type 2. 720 to 1280 is upright, so horizontally is false.
    QTest::newRow("picture and sound apart")
        << QList<QJsonObject>{file(0, true, "\\\\h\\s\\v.mxf", 720, 1280), file(1, true, "\\\\h\\s\\a.wav"),
                              file(2, false, "\\\\h\\s\\low.mp4")}
        << true
        << QJsonObject{{"horizontally", false}, {"fileType", 1}, {"filePath", "\\\\h\\s\\v.mxf"},
                       {"lowFilePath", "\\\\h\\s\\low.mp4"}, {"lowFileName", "low.mp4"}, {"bVA", true},
                       {"streamMediaPath", "http://media/low.mp4"}};
    // The suffix is lower-cased for extName, while the file name keeps its own case.
    QTest::newRow("upper-case suffix") << QList<QJsonObject>{file(0, true, "\\\\h\\s\\CLIP.MP4")} << false
                                       << QJsonObject{{"extName", "mp4"}, {"hiFileName", "CLIP.MP4"}};
    QTest::newRow("no dot") << QList<QJsonObject>{file(0, true, "\\\\h\\s\\README")} << false
                            << QJsonObject{{"extName", ""}, {"hiFileName", "README"}};
    // The suffix is looked for in the last path part only: the dot of my.clips must not yield
    // "clips\README".
    QTest::newRow("dot in a folder only") << QList<QJsonObject>{file(0, true, "\\\\h\\my.clips\\README")} << false
                                          << QJsonObject{{"extName", ""}, {"hiFileName", "README"}};
    // A separator at the very start does not count as one that parts folder and name, so the file
    // name stays empty although the suffix is found.
    QTest::newRow("leading backslash only") << QList<QJsonObject>{file(0, true, "\\clip.mp4")} << false
                                            << QJsonObject{{"hiFileName", ""}, {"extName", "mp4"}};
    // Slashes part the name as backslashes do, so a stored web address works like a network path.
    QTest::newRow("web address") << QList<QJsonObject>{file(0, true, "http://h/store/x/clip.mov")} << false
                                 << QJsonObject{{"hiFileName", "clip.mov"}, {"extName", "mov"}};
    // Without files the path and suffix are present but empty, whereas fileType is left out, as
    // resultRows checks for each row.
    QTest::newRow("no files") << QList<QJsonObject>{} << false
                              << QJsonObject{{"horizontally", false}, {"filePath", ""}, {"extName", ""}};
}

void TstResModelRows::resultRows()
{
    QFETCH(QList<QJsonObject>, files);
    QFETCH(bool, bVA);
    QFETCH(QJsonObject, expected);
    // The list below holds just the address of this local, so the row has to live until
    // LoadResFinished has read it.
    RESOURCE_INFO row;
    row.id = QStringLiteral("r-1");
    row.name = QStringLiteral("clip");
    // created is left unset on purpose of the check further down: the page is to show addTime in
    // its place.
    row.addTime = QStringLiteral("2026-01-02");
    row.bVA = bVA;
    row.files = files;
    // A status other than 0 here; downloadMarks shows that 0 can start the repeated refresh, which
    // must stay off in this test.
    row.status = 1;
    SResInfoAry rows{&row};
    client->model->LoadResFinished(false, false, false, &rows, 3, 7, 250);
    QTRY_COMPARE_WITH_TIMEOUT(client->record.named("fileList.refreshResourceFileList").size(), 1, 15000);
    const QString text = client->record.named("fileList.refreshResourceFileList").first();
    // The first field is the flag in front of the page, which is false for this call.
    QCOMPARE(text.section(QLatin1Char('|'), 0, 0), QStringLiteral("false"));
    const QJsonObject page = QJsonDocument::fromJson(text.section(QLatin1Char('|'), 1).toUtf8()).object();
    QCOMPARE(page.value("currentPage").toInt(), 3);
    QCOMPARE(page.value("totalPage").toInt(), 7);
    QCOMPARE(page.value("totalCount").toInt(), 250);
    const QJsonObject shown = page.value("resourceList").toArray().first().toObject();
    // Only the listed members are compared. A member missing from the page reads as undefined,
    // equals no expected value and so fails, and the message prints the whole row.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(shown.value(it.key()) == it.value(), qPrintable(it.key() + ": " + libraryfixture::compactJson(shown)));
    QCOMPARE(shown.value("created").toString(), QStringLiteral("2026-01-02"));
    // The default of true makes a missing itemChecked fail, where a plain toBool() would let it
    // pass as false.
    QCOMPARE(shown.value("itemChecked").toBool(true), false);
    // Presence counts as well as value: streamMediaPath may appear just in the row that expects
    // it, the one with a low-rate file of type 2.
    QCOMPARE(shown.contains("streamMediaPath"), expected.contains("streamMediaPath"));
    QCOMPARE(shown.contains("fileType"), !files.isEmpty());
    QVERIFY(!client->model->loopRefreshActive());
}

void TstResModelRows::pageTextIsQtCompactJson()
{
    // Every field of a row set, with text that needs escaping, numbers of
    // each form, and a second row without files: the page text QML gets is
    // QJsonDocument's compact text of the page to the letter (members by key,
    // Qt's escapes and number forms), and carries each value.
    RESOURCE_INFO full;
    full.id = QStringLiteral("r-\"1\"");
    full.rootId = QStringLiteral("root\\1");
    full.status = 3;
    full.fullPathId = QStringLiteral("f-a/f-b");
    full.hasResourceLink = true;
    full.linkResId = QStringLiteral("link-1");
    // JSON has to escape the quotes, the tab, the newline and U+0001, while U+007F may stand as it
    // is. The emoji lies outside the basic plane and is two UTF-16 units in a QString, which must
    // not be split.
    full.name = QStringLiteral("城市 \"采访\"\t第1条 🎬\n") + QChar(0x01) + QChar(0x7f);
    full.fullPathName = QStringLiteral("新闻/基准\\子");
    full.ccid = QStringLiteral("片段");
    full.created = QStringLiteral("2026-01-02 03:04:05");
    full.ccType = QStringLiteral("CC_VIDEO");
    full.creatorId = QStringLiteral("u-1001");
    full.creatorName = QStringLiteral("编辑 <b>A</b>");
    full.source = QStringLiteral("upload");
    full.iconUrl = QStringLiteral("http://icon/a?x=1&y=2");
    full.scoreIconUrl = QStringLiteral("http://icon/score");
    // 0.8125 is 13/16 and so exact in binary, which lets it come back from the text unchanged and
    // be compared for equality.
    full.score = 0.8125;
    full.fileStatus = 4;
    full.inpoint = 1234.5;
    full.outpoint = 90000;
    full.standardRate = 30000;
    full.standardScale = 1001;
    // 12884901888 is 12 times 2^30, more than a 32-bit integer holds, and 1e17 below is past 2^53.
    // A writer that goes through int or prints too few digits would change them.
    full.fileSize = 12884901888.0;
    full.resLength = 1e17;
    full.isFavoritesRes = true;
    full.realDomainType = -1;
    full.domainType = 2;
    full.type = 0;
    full.folderId = QStringLiteral("f-b");
    full.domainId = QStringLiteral("d-1");
    full.bVA = false;
    // Two files of type 2: the later one wins, so the expected low path, name and stream address
    // are those of low2.mp4.
    full.files = {file(0, true, "\\\\nas\\vol\\clip \"hi\".MXF", 1920, 1080), file(2, false, "\\\\nas\\vol\\low.mp4"),
                  file(2, false, "\\\\nas\\vol\\low2.mp4")};
    RESOURCE_INFO bare;
    bare.addTime = QStringLiteral("2025-12-31");
    // The null entry must be passed over without leaving an empty row: three entries go in and two
    // rows come out.
    SResInfoAry rows{&full, nullptr, &bare};
    client->model->LoadResFinished(false, false, false, &rows, 0, 1, 2);
    QTRY_COMPARE_WITH_TIMEOUT(client->record.named("fileList.refreshResourceFileList").size(), 1, 15000);
    const QString text = client->record.named("fileList.refreshResourceFileList").first().section(QLatin1Char('|'), 1);
    QJsonParseError error;
    const QJsonDocument page = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Has to come before the text comparison, since a document that failed to parse would have
    // nothing meaningful to compare with.
    QCOMPARE(error.error, QJsonParseError::NoError);
    // Parsing sorts members by key and keeps one of any duplicates, so writing the page out again
    // gives the same text only if the model already used that order, those escapes and those
    // number forms.
    QCOMPARE(text, QString::fromUtf8(page.toJson(QJsonDocument::Compact)));

    const QJsonArray shown = page.object().value("resourceList").toArray();
    QCOMPARE(shown.size(), 2);
    const QJsonObject row = shown.at(0).toObject();
    // The whole object is compared, so a member added to the page rows must be added here too, or
    // the test fails.
    const QJsonObject expected{{"id", full.id}, {"rootId", full.rootId}, {"status", 3}, {"fullPathId", full.fullPathId},
                               {"hasResourceLink", true}, {"linkResId", "link-1"}, {"name", full.name},
                               {"fullPathName", full.fullPathName}, {"ccid", full.ccid}, {"created", full.created},
                               {"ccType", full.ccType}, {"creatorId", full.creatorId},
                               {"creatorName", full.creatorName}, {"source", full.source},
                               {"iconUrl", full.iconUrl}, {"scoreIconUrl", full.scoreIconUrl}, {"score", 0.8125},
                               {"fileStatus", 4}, {"inpoint", 1234.5}, {"outpoint", 90000}, {"standardRate", 30000},
                               {"standardScale", 1001}, {"fileSize", 12884901888.0}, {"resLength", 1e17},
                               {"isFavoritesRes", true}, {"realDomainType", -1}, {"domainType", 2}, {"type", 0},
                               {"folderId", "f-b"}, {"domainId", "d-1"}, {"bVA", false}, {"itemChecked", false},
                               {"isQueryVectorTextSearch", false}, {"horizontally", true}, {"fileType", 0},
                               {"filePath", "\\\\nas\\vol\\clip \"hi\".MXF"}, {"extName", "mxf"},
                               {"hiFileName", "clip \"hi\".MXF"}, {"lowFilePath", "\\\\nas\\vol\\low2.mp4"},
                               {"lowFileName", "low2.mp4"}, {"streamMediaPath", "http://media/low2.mp4"},
                               {"downStatus", 0}};
    QCOMPARE(row, expected);
    // The third entry of the input is the second row of the page, because the null one before it
    // is gone.
    const QJsonObject second = shown.at(1).toObject();
    QCOMPARE(second.value("created").toString(), QStringLiteral("2025-12-31"));
    QVERIFY(!second.contains("fileType"));
    QVERIFY(!second.contains("streamMediaPath"));
    // The two missing members are fileType and streamMediaPath; all others are written even for a
    // resource without files.
    QCOMPARE(second.size(), row.size() - 2);
}

void TstResModelRows::keyFramesAndScores()
{
    QresModel &model = *client->model;
    // The first row has an icon but no score of its own, the second has both, so each check can
    // tell a search's value from the row's own.
    RESOURCE_INFO a, b;
    a.id = "r-a";
    a.iconUrl = "http://icon/a";
    b.id = "r-b";
    b.iconUrl = "http://icon/b";
    b.score = 0.75;
    SResInfoAry rows{&a, &b};
    // Lists the same two rows again and hands back the page this call caused, told apart by the
    // count before it. It uses qWaitFor because the QTRY macros leave with a bare return, which a
    // lambda that returns an array cannot do.
    auto show = [&](bool semantic) {
        const int before = client->record.named("fileList.refreshResourceFileList").size();
        model.LoadResFinished(semantic, false, false, &rows, 0, 1, 2);
        // The page goes to the list by a queued call.
        if (!QTest::qWaitFor([&] { return client->record.named("fileList.refreshResourceFileList").size() == before + 1; },
                             15000))
            return QJsonArray();
        return shownRows(client->record);
    };

    // Semantic search: scores hidden unless knndebug is 1.
    QCOMPARE(show(true).at(1).toObject().value("score").toDouble(), 0.0);
    launcher::knndebug = 1;
    // The score was only hidden in the page, not wiped from the row, so the same row shows it
    // again.
    QCOMPARE(show(true).at(1).toObject().value("score").toDouble(), 0.75);
    launcher::knndebug = 0;

    // A picture search: icons and per-cent scores of its hits.
    model.imageResourceKeyFrameSlot(
        QJsonArray{QJsonObject{{"rootId", "r-a"}, {"iconUrl", "http://kf/a"}}, QJsonObject{{"rootId", "r-b"}, {"iconUrl", ""}}},
        QJsonObject{{"resIdList", "r-a,r-b,r-c"}, {"isAssetLib", false},
                    {"imgSearchRetObj", QJsonObject{{"r-a", QJsonObject{{"score", "87.5%"}}},
                                                    {"r-b", QJsonObject{{"score", "0.9"}}}}}});
    // The id list goes on as it came, r-c included, although no key frame or score came with that
    // id. isAssetLib false picks the production search box.
    QTRY_COMPARE_WITH_TIMEOUT(client->record.named("searchBox.imageResourceSearchResult"), QStringList{"r-a,r-b,r-c"}, 15000);
    QJsonArray shown = show(false);
    // r-a takes the icon of the hit, and its "87.5%" becomes 0.875. For r-b the icon is empty and
    // "0.9" has no per-cent sign, so neither replaces the row's own value.
    QCOMPARE(shown.at(0).toObject().value("iconUrl").toString(), QStringLiteral("http://kf/a"));
    QCOMPARE(shown.at(0).toObject().value("score").toDouble(), 0.875);
    QCOMPARE(shown.at(1).toObject().value("iconUrl").toString(), QStringLiteral("http://icon/b"));
    QCOMPARE(shown.at(1).toObject().value("score").toDouble(), 0.75); // its own score stays

    // A face search: its icons on every later listing, the picture scores kept.
    model.faceResourceKeyFrameSlot(QJsonArray{QJsonObject{{"rootId", "r-b"}, {"iconUrl", "http://face/b1"}},
                                              QJsonObject{{"rootId", "r-b"}, {"iconUrl", "http://face/b2"}}},
                                   QJsonObject{{"resIdList", "r-b"}, {"isAssetLib", true}});
    // isAssetLib true picks the other search box, yet the icons also show up in the production
    // listing that follows.
    QTRY_COMPARE_WITH_TIMEOUT(client->record.named("assetSearchBox.imageResourceSearchResult"), QStringList{"r-b"}, 15000);
    shown = show(false);
    // The picture search's icon for r-a is gone and the row's own is back, while the score of that
    // search still applies.
    QCOMPARE(shown.at(0).toObject().value("iconUrl").toString(), QStringLiteral("http://icon/a"));
    QCOMPARE(shown.at(0).toObject().value("score").toDouble(), 0.875);
    // r-b was sent with two icons; the later one wins.
    QCOMPARE(shown.at(1).toObject().value("iconUrl").toString(), QStringLiteral("http://face/b2"));
    // Listing once more shows that the face icons are not used up by the first listing.
    shown = show(false);
    QCOMPARE(shown.at(1).toObject().value("iconUrl").toString(), QStringLiteral("http://face/b2"));

    // Drops icons and scores alike: r-b shows its own icon again, and r-a falls back to 0 because
    // it has no score of its own.
    model.clearSearchKeyFrameIconUrl();
    shown = show(false);
    QCOMPARE(shown.at(1).toObject().value("iconUrl").toString(), QStringLiteral("http://icon/b"));
    QCOMPARE(shown.at(0).toObject().value("score").toDouble(), 0.0);
}

void TstResModelRows::downloadMarks()
{
    QresModel &model = *client->model;
    // A favourite clip of 25 fps from frame 50 to 100, a favourite folder, a
    // plain resource, and the same clip in the whole-space type 13.
    RESOURCE_INFO clip;
    clip.id = "fav-1";
    clip.linkResId = "r-clip";
    clip.name = "Goal";
    clip.isFavoritesRes = true;
    clip.ccid = QStringLiteral("片段");
    // The fraction is cut off: frame 50 at 25 fps is 2 s, or 00:00:02:00, and frame 100 is 4 s.
    // The row sets no frame rate, so 25 is what applies without one.
    clip.inpoint = 50.7;
    clip.outpoint = 100;
    // This type together with status 0 is what arms the refresh checked below; the other two rows
    // have the same status but type 13.
    clip.domainType = 2;
    clip.status = 0;
    // The suffix on disk is expected in the case of the stored name, .MXF, even though extName
    // would be lower-case.
    clip.files = {file(0, true, "\\\\h\\s\\goal.MXF"), file(2, false, "\\\\h\\s\\goal_low.mp4")};
    RESOURCE_INFO folder;
    folder.id = "fav-2";
    folder.linkResId = "f-news";
    folder.name = "News";
    // A folder is looked for as a directory named after the linked id and the name, f-news_News,
    // and not by a file name.
    folder.type = 7;
    folder.isFavoritesRes = true;
    folder.domainType = 13;
    folder.status = 0;
    RESOURCE_INFO plain;
    plain.id = "r-plain";
    plain.name = "Plain";
    plain.domainType = 13;
    plain.status = 0;
    plain.files = {file(0, true, "\\\\h\\s\\plain.mov")};

    QVERIFY(touch(client->downloadRoot() + "/Goal-00：00：02：00-00：00：04：00.MXF"));
    // File and folder must be there before the rows are loaded, since the marks are set while the
    // page is made. The file name uses full-width colons, as plain ones are not allowed in Windows
    // file names.
    QVERIFY(QDir().mkpath(client->downloadRoot() + "/f-news_News"));
    SResInfoAry rows{&clip, &folder, &plain};
    model.LoadResFinished(false, false, false, &rows, 0, 1, 3);
    QTRY_COMPARE_WITH_TIMEOUT(client->record.named("fileList.refreshResourceFileList").size(), 1, 15000);
    const QJsonArray shown = shownRows(client->record);
    // 2 marks a row whose file or folder was found in the download folder, 0 one that was not:
    // nothing was created for plain.mov.
    QCOMPARE(shown.at(0).toObject().value("downStatus").toInt(), 2);
    QCOMPARE(shown.at(1).toObject().value("downStatus").toInt(), 2);
    QCOMPARE(shown.at(2).toObject().value("downStatus").toInt(), 0);
    // The clip in the personal folders is still being processed: the list
    // refreshes every 10 s; rows of type 13 alone would not arm it.
    QVERIFY(model.loopRefreshActive());
    QCOMPARE(model.loopRefreshIntervalMs(), 10000);

    // Stopped by hand, so the last check depends on what the second listing does and not on a
    // timer left from the first.
    model.stopLoopRefreshCurrentResLib();
    SResInfoAry later{&folder, &plain};
    model.LoadResFinished(false, false, false, &later, 0, 1, 2);
    QVERIFY(!model.loopRefreshActive());
}

void TstResModelRows::rowRules_data()
{
    // target is the file name to save under, effectiveId the id of the resource itself, and
    // favouriteId the row's own id when it is a link, otherwise empty.
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<bool>("isAssetLib");
    QTest::addColumn<bool>("preferHigh");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("effectiveId");
    QTest::addColumn<QString>("favouriteId");
    QTest::addColumn<bool>("clip");
    QTest::addColumn<bool>("high");

    const QJsonObject base{{"id", "r-1"}, {"name", "Name"}, {"hiFileName", "hi.mxf"}, {"lowFileName", "low.mp4"},
                           {"extName", "mxf"}, {"standardRate", 25}, {"standardScale", 1}};
    // Copies the base row and overwrites or adds the given members, so each data row spells out
    // only what makes its case.
    auto with = [&](QJsonObject o) {
        QJsonObject r = base;
        for (auto it = o.begin(); it != o.end(); ++it)
            r.insert(it.key(), it.value());
        return r;
    };
    // A normal target is the row's name, an underscore and the stored file name: Name and hi.mxf
    // give Name_hi.mxf.
    QTest::newRow("plain, high") << base << false << true << "Name_hi.mxf" << "r-1" << "" << false << true;
    QTest::newRow("plain, low preferred") << base << false << false << "Name_low.mp4" << "r-1" << "" << false << false;
    // bVA overrides the wish for the high rate, since the picture and the sound then lie in
    // separate main files.
    QTest::newRow("several main files always low") << with({{"bVA", true}}) << false << true << "Name_low.mp4" << "r-1"
                                                   << "" << false << false;
    // The row's own id r-1 moves to favouriteId, and the linked r-9 becomes the id to work with.
    QTest::newRow("link row") << with({{"linkResId", "r-9"}}) << false << true << "Name_hi.mxf" << "r-9" << "r-1"
                              << false << true;
    // With fileStatus 3 in the asset library the stored name is used bare, without the "Name_" in
    // front; the next row shows that the same status changes nothing in the production library.
    QTest::newRow("asset, partly stored") << with({{"fileStatus", 3}}) << true << true << "hi.mxf" << "r-1" << ""
                                          << false << true;
    QTest::newRow("production library ignores fileStatus") << with({{"fileStatus", 3}}) << false << true
                                                           << "Name_hi.mxf" << "r-1" << "" << false << true;
    // A favourite with a length counts as a clip even without a class. At 25 fps frame 25 is 1 s
    // and frame 75 is 3 s, and these codes replace the stored file name in the target.
    QTest::newRow("clip by length") << with({{"isFavoritesRes", true}, {"resLength", 500}, {"inpoint", 25}, {"outpoint", 75}})
                                    << false << true << "Name-00：00：01：00-00：00：03：00.mxf" << "r-1" << "" << true << true;
    // The codes at the end of the name are taken off before new ones are added; otherwise they
    // would stand there twice.
    QTest::newRow("clip by class, name ends with codes")
        << with({{"isFavoritesRes", true}, {"ccid", "镜头"}, {"inpoint", 25}, {"outpoint", 75},
                 {"name", "Name-00:00:01:00-00:00:03:00"}})
        << false << true << "Name-00：00：01：00-00：00：03：00.mxf" << "r-1" << "" << true << true;
    // ".hidden" is not taken as a name with a suffix, so extName supplies mxf. The missing inpoint
    // counts as frame 0, and frame 25 is 1 s.
    QTest::newRow("clip without suffix takes the row's")
        << with({{"isFavoritesRes", true}, {"ccid", "场景"}, {"hiFileName", ".hidden"}, {"outpoint", 25}})
        << false << true << "Name-00：00：00：00-00：00：01：00.mxf" << "r-1" << "" << true << true;
    // Length and class alone are not enough: without isFavoritesRes the row keeps its ordinary
    // file name.
    QTest::newRow("not a favourite is no clip") << with({{"resLength", 500}, {"ccid", "片段"}}) << false << true
                                                << "Name_hi.mxf" << "r-1" << "" << false << true;
}

void TstResModelRows::rowRules()
{
    QFETCH(QJsonObject, row);
    QFETCH(bool, isAssetLib);
    QFETCH(bool, preferHigh);
    QFETCH(QString, target);
    QFETCH(QString, effectiveId);
    QFETCH(QString, favouriteId);
    QFETCH(bool, clip);
    QFETCH(bool, high);
    // Works on the JSON row alone, with the member names the list page uses, so nothing is asked
    // of the server here.
    const ResRowRules r = resRowRules(row, isAssetLib, preferHigh);
    QCOMPARE(r.targetName, target);
    QCOMPARE(r.effectiveId, effectiveId);
    QCOMPARE(r.favouriteId, favouriteId);
    QCOMPARE(r.clip, clip);
    QCOMPARE(r.highRate, high);
}

// --- import filters ------------------------------------------------------------------------------

void TstResModelRows::importFilters_data()
{
    // server: "nothing" (supports no extension), "hang", "500"; files:
    // the paths in order; expected accepted paths, refused extensions,
    // name flag; asked: the extensions the server was asked about.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("accepted");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<bool>("nameFlag");
    QTest::addColumn<QStringList>("asked");

    // .mp4 and .png are accepted without a question. .MP4 is asked about because the local
    // comparison minds case. A name without a dot counts as its own extension, and the two README
    // files give one entry and one question.
    const QStringList mixed{"/in/a.mp4", "/in/b.MP4", "/in/c.xyz", "/in/d.mp", "/in/e.", "/in/README",
                            "/in/my.clips/README", "/in/f.png"};
    const QStringList accepted{"/in/a.mp4", "/in/f.png"};
    const QStringList refused{".MP4", ".xyz", ".mp", ".", "README"};
    QTest::newRow("server supports nothing") << "nothing" << mixed << accepted << refused << false << refused;
    // An answer that never comes counts as a refusal. Both .xyz files share one question, so the
    // wait happens once and not for each file.
    QTest::newRow("server hangs") << "hang" << QStringList{"/in/a.mp4", "/in/c.xyz", "/in/c2.xyz"}
                                  << QStringList{"/in/a.mp4"} << QStringList{".xyz"} << false << QStringList{".xyz"};
    // An error answer refuses the type too, but leaves alone the files whose type is known
    // locally.
    QTest::newRow("server answers 500") << "500" << QStringList{"/in/b.MP4", "/in/a.mp4"} << QStringList{"/in/a.mp4"}
                                        << QStringList{".MP4"} << false << QStringList{".MP4"};
    // The server's list holds "mp4" and "xyz", lower-case and without a dot, and still covers
    // .MP4.
    QTest::newRow("server knows the type") << "known" << QStringList{"/in/b.MP4", "/in/x.xyz"}
                                           << QStringList{"/in/b.MP4", "/in/x.xyz"} << QStringList{} << false
                                           << QStringList{".MP4", ".xyz"};
    // The file is dropped for its name, not for its type, so nothing counts as refused and the
    // server is not asked.
    QTest::newRow("two hyphens with a supported type") << "nothing" << QStringList{"/in/a--b.mp4", "/in/c.mp4"}
                                                       << QStringList{"/in/c.mp4"} << QStringList{} << true
                                                       << QStringList{};
    // Once .xyz is refused, later files of that type are passed over before their names are
    // tested, so the flag stays off. In the next row the same two files come the other way round,
    // and the flag is set.
    QTest::newRow("two hyphens after a refused type")
        << "nothing" << QStringList{"/in/c.xyz", "/in/c--d.xyz"} << QStringList{} << QStringList{".xyz"} << false
        << QStringList{".xyz"};
    QTest::newRow("two hyphens before a refused type")
        << "nothing" << QStringList{"/in/c--d.xyz", "/in/c.xyz"} << QStringList{} << QStringList{".xyz"} << true
        << QStringList{".xyz"};
}

void TstResModelRows::importFilters()
{
    // The column's name hides the member of the same name, which is why the process is reached
    // through this->server in this function.
    QFETCH(QString, server);
    QFETCH(QStringList, files);
    QFETCH(QStringList, accepted);
    QFETCH(QStringList, refused);
    QFETCH(bool, nameFlag);
    QFETCH(QStringList, asked);

    if (server == QLatin1String("nothing"))
        QVERIFY(this->server.setState({{"fileTypes", QJsonArray()}}));
    else if (server == QLatin1String("known"))
        QVERIFY(this->server.setState({{"fileTypes", QJsonArray{"mp4", "xyz"}}}));
    else if (server == QLatin1String("hang"))
        QVERIFY(this->server.addFault({{"path", kFileTypePath}, {"hang", true}}));
    else
        QVERIFY(this->server.addFault({{"path", kFileTypePath}, {"status", 500}, {"body", "not json"}}));
    // Must be set before the filter runs: the call returns its result directly, so the hanging row
    // would otherwise block for the full network timeout.
    NetworkHelper::setTimeoutCapForTests(1000);

    QJsonArray paths;
    for (const QString &f : files)
        paths.append(f);
    const QJsonObject r = client->model->filesExtensionFilter(paths);
    QCOMPARE(r.value("localFileJsonArray").toArray(), QJsonArray::fromStringList(accepted));
    // Speaks of extensions only: with a--b.mp4 it stays true although that file was dropped.
    QCOMPARE(r.value("allSupport").toBool(), refused.isEmpty());
    QCOMPARE(r.contains("noSupportMsg"), !refused.isEmpty());
    // The refused extensions are joined by spaces in the order they were first met.
    if (!refused.isEmpty())
        QCOMPARE(r.value("noSupportMsg").toString(), QStringLiteral("不支持后缀为%1的文件上传").arg(refused.join(' ')));
    QCOMPARE(r.value("hasFilterSomeCharacter").toBool(), nameFlag);
    QCOMPARE(r.value("hasFilterSomeNotice").toString(), nameFlag ? QStringLiteral("带特殊字符--的文件无法导入") : QString());

    QStringList seen;
    for (const QJsonValue &v : this->server.requests(kFileTypePath))
        seen << v.toObject().value("query").toObject().value("extension").toString();
    // Order and number both count, so asking twice about one extension fails as well.
    QCOMPARE(seen, asked);
}

void TstResModelRows::extensionTravelsAsOneValue()
{
    QVERIFY(server.setState({{"fileTypes", QJsonArray()}}));
    // The extension contains & and =, which must be escaped in the query; left as they are, they
    // would turn into a second parameter named userId.
    const QJsonObject r = client->model->filesExtensionFilter(QJsonArray{"/in/x.a&userId=evil"});
    QCOMPARE(r.value("allSupport").toBool(), false);
    const QJsonArray seen = server.requests(kFileTypePath);
    QCOMPARE(seen.size(), 1);
    const QJsonArray items = seen.first().toObject().value("queryItems").toArray();
    // The list of pairs is compared rather than a single value, so an extra parameter would show.
    QCOMPARE(items, (QJsonArray{QJsonArray{"extension", ".a&userId=evil"}}));
}

void TstResModelRows::droppedItems()
{
    QVERIFY(server.setState({{"fileTypes", QJsonArray()}}));
    const QString dir = client->downloadRoot();
    QVERIFY(QDir().mkpath(dir + "/drop"));
    // Of the five entries the folder and the web address are left out without a message, .xyz is
    // refused for its type and c--d.xyz is reported for its name. Only the folder is created by
    // this test, so the filter has to judge the files by their paths.
    const QList<QUrl> urls{QUrl::fromLocalFile(dir + "/drop"), QUrl::fromLocalFile(dir + "/a.mp4"),
                           QUrl("http://example/x.mp4"), QUrl::fromLocalFile(dir + "/c.xyz"),
                           QUrl::fromLocalFile(dir + "/c--d.xyz")};
    const QJsonObject r = client->model->urlListToLocalFileJsonListWithExtensionFilter(urls);
    QCOMPARE(r.value("localFileJsonArray").toArray(), QJsonArray{dir + "/a.mp4"});
    // This text ends in a full-width exclamation mark, which the one from filesExtensionFilter
    // does not have.
    QCOMPARE(r.value("noSupportMsg").toString(), QStringLiteral("不支持后缀为.xyz的文件上传！"));
    // Here the name test comes first: the refused type does not hide it.
    QCOMPARE(r.value("hasFilterSomeCharacter").toBool(), true);
    QCOMPARE(r.value("hasFilterSomeNotice").toString(), QStringLiteral("带特殊字符--的文件无法导入！"));

    QresModel &model = *client->model;
    // True needs exactly one entry that is an existing local folder. The checks below break one
    // condition each: two entries, a missing path, a web address and an empty list.
    QVERIFY(model.isSingleDir({QUrl::fromLocalFile(dir + "/drop")}));
    QVERIFY(!model.isSingleDir({QUrl::fromLocalFile(dir + "/drop"), QUrl::fromLocalFile(dir + "/a.mp4")}));
    QVERIFY(!model.isSingleDir({QUrl::fromLocalFile(dir + "/missing")}));
    QVERIFY(!model.isSingleDir({QUrl("http://example/dir")}));
    QVERIFY(!model.isSingleDir({}));
}

void TstResModelRows::folderSpace_data()
{
    QTest::addColumn<int>("domainType");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("emitted"); // "none", or "used,total"
    QTest::addColumn<QString>("asked");
    // Public folders and projects are asked for on different routes, public and group, both ending
    // in the tenant. The values here are 256 GiB used of 1 TiB.
    QTest::newRow("public") << 0 << "f-news" << "274877906944,1099511627776" << "/storagemanagerservice/api/storage/space/public/f-news/demo-tenant";
    QTest::newRow("project") << 1 << "p-election" << "549755813888,2199023255552" << "/storagemanagerservice/api/storage/space/group/p-election/demo-tenant";
    // The signal with -1 for both values is sent without a request, so the display can drop the
    // figures of the folder shown before. The project root is treated the same way.
    QTest::newRow("personal") << 2 << "f-my-drafts" << "-1,-1" << "";
    QTest::newRow("project root") << 1 << "_GROUP_DOMAIN_" << "-1,-1" << "";
    QTest::newRow("asset library") << 4 << "LIBRARY_PUBLIC_DOMAIN_" << "none" << "";
}

void TstResModelRows::folderSpace()
{
    QFETCH(int, domainType);
    QFETCH(QString, folder);
    QFETCH(QString, emitted);
    QFETCH(QString, asked);
    // Set up before the call, because the -1 answers may be sent while getFolderSpace is still
    // running.
    QSignalSpy spy(client->model.get(), &QresModel::folderSpaceSig);
    client->model->getFolderSpace(domainType, folder);
    // Silence cannot be waited for, so a second request that does answer marks the end: a single
    // signal with the public total of 1 TiB shows that the asset call sent none.
    if (emitted == QLatin1String("none")) {
        // Nothing asked, nothing said; a later public request answers first.
        client->model->getFolderSpace(0, "f-news");
        QVERIFY(spy.wait(15000));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().at(1).toDouble(), 1099511627776.0);
        return;
    }
    // wait() looks only for a further signal, so it would time out if the one expected had already
    // come.
    if (spy.isEmpty())
        QVERIFY(spy.wait(15000));
    QCOMPARE(spy.size(), 1);
    // Printed in full digits, since the default format would shorten 1099511627776 to 1.09951e+12.
    QCOMPARE(QString::number(spy.first().at(0).toDouble(), 'f', 0) + ',' + QString::number(spy.first().at(1).toDouble(), 'f', 0),
             emitted);
    QStringList paths;
    for (const QJsonValue &v : server.requests())
        paths << v.toObject().value("path").toString();
    // All paths the server saw are compared, so a row with an empty path also proves that no
    // request was made.
    QCOMPARE(paths, asked.isEmpty() ? QStringList() : QStringList{asked});
}

void TstResModelRows::tabsAndAutoLogin()
{
    QresModel &model = *client->model;
    launcher::systemtype = 1;
    QCOMPARE(model.getSystemTabShowInfo(), (QJsonObject{{"showProductLib", true}, {"showAssertLib", false}}));
    // The model is the same one as before the change, so the setting has to be read on each call
    // and not kept from the start.
    launcher::systemtype = 2;
    QCOMPARE(model.getSystemTabShowInfo(), (QJsonObject{{"showProductLib", true}, {"showAssertLib", true}}));

    QVERIFY(client->db->addLoginRow(libraryfixture::kTenant, libraryfixture::kUser, "me", "1", "1"));
    QVERIFY(client->db->addLoginRow(libraryfixture::kTenant, "u-2002", "other", "1", "1"));
    // Clears the mark just for the user who is logged in; the other user of the same tenant keeps
    // 1.
    model.resetAutoLogin();
    // Sorted, because without it the database may return the rows in any order and the index
    // checks below rely on one.
    const QList<QVariantList> rows = client->db->rows("select USERID, AUTOLOGIN from CAM_LOGIN order by USERID");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0), (QVariantList{libraryfixture::kUser, "0"}));
    QCOMPARE(rows.at(1), (QVariantList{"u-2002", "1"}));
    QCOMPARE(model.getUserId(), QString::fromLatin1(libraryfixture::kUser));
    // An empty user ends the login, and the model has to follow at once instead of keeping the
    // earlier id.
    Client::login(QString());
    QCOMPARE(model.getUserId(), QString());
}

void TstResModelRows::userCanOperate_data()
{
    // denied sets what the fake server refuses. A non-empty cannedBody replaces its answer, for
    // replies it would not give by itself.
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QJsonArray>("denied");
    QTest::addColumn<QString>("cannedBody");
    QTest::addColumn<QJsonArray>("sent");
    QTest::addColumn<QJsonObject>("answer");
    QTest::newRow("one id allowed") << "r-1" << QJsonArray() << "" << QJsonArray{"r-1"}
                                    << QJsonObject{{"id", "r-1"}, {"canOperate", true}, {"success", true}};
    QTest::newRow("one id refused") << "r-1" << QJsonArray{"r-1"} << "" << QJsonArray{"r-1"}
                                    << QJsonObject{{"id", "r-1"}, {"canOperate", false}, {"success", true}};
    // The text is split at the commas and empty parts are kept, so "a,b," sends a third, empty id.
    QTest::newRow("trailing comma: three ids") << "a,b," << QJsonArray() << "" << QJsonArray{"a", "b", ""}
                                               << QJsonObject{{"id", "a"}, {"canOperate", true}, {"success", true}};
    // Several ids get one answer: it carries the first id, and a single refusal makes canOperate
    // false for all of them.
    QTest::newRow("one refusal of three") << "a,b,c" << QJsonArray{"c"} << "" << QJsonArray{"a", "b", "c"}
                                          << QJsonObject{{"id", "a"}, {"canOperate", false}, {"success", true}};
    // An id that is missing from the results counts as refused, and success is left out of the
    // answer.
    QTest::newRow("an id without an answer")
        << "a,b" << QJsonArray() << R"({"results":[{"id":"a","canOperate":true}]})" << QJsonArray{"a", "b"}
        << QJsonObject{{"id", "a"}, {"canOperate", false}};
    // With no usable result the answer is an empty object, so a caller that reads canOperate from
    // it gets false.
    QTest::newRow("empty results") << "a" << QJsonArray() << R"({"results":[]})" << QJsonArray{"a"} << QJsonObject();
    QTest::newRow("not JSON") << "a" << QJsonArray() << "<html></html>" << QJsonArray{"a"} << QJsonObject();
}

void TstResModelRows::userCanOperate()
{
    QFETCH(QString, ids);
    QFETCH(QJsonArray, denied);
    QFETCH(QString, cannedBody);
    QFETCH(QJsonArray, sent);
    QFETCH(QJsonObject, answer);
    // The route is spelled as the model sends it; a corrected spelling would match no request.
    const QString path = QStringLiteral("/resourcemanagerservice/api/resource/userCanOpearte");
    QVERIFY(server.setState({{"operationDenied", QJsonObject{{"delete", denied}}}}));
    if (!cannedBody.isEmpty())
        QVERIFY(server.addFault({{"path", path}, {"body", cannedBody}}));
    // The answer is the return value, so the request is already logged when the next line takes
    // the first one.
    QCOMPARE(client->model->userCanOpearte("delete", ids), answer);
    const QJsonObject body = libraryfixture::bodyObject(server.requests(path).first().toObject());
    QCOMPARE(body.value("resourceIds").toArray(), sent);
    QCOMPARE(body.value("operation").toString(), QStringLiteral("delete"));
    // The user comes from the current login, as the call passes only the operation and the ids.
    QCOMPARE(body.value("userId").toString(), QString::fromLatin1(libraryfixture::kUser));
}

// Supplies main() with an application object, which the queued calls and network answers need for
// their event loop. The include after it brings in the meta-object code, needed here because the
// Q_OBJECT class is declared in a source file.
QTEST_MAIN(TstResModelRows)
#include "tst_resmodelrows.moc"
