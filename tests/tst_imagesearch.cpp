// The picture and face searches against the fake server's libraries: the
// chain of requests each makes, the hit groups of the key-frame search built
// from the answers as the server wrote them, the one outcome every chain ends
// in on every road, only the newest search of a library shown, and the
// picture kept out of the log.

#include "libraryfixture.h"
#include "logmanager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace libraryfixture;

namespace {

const QString kPictureSearch = QStringLiteral("/apiagentservice/image/searchResource");
const QString kFaceSearch = QStringLiteral("/apiagentservice/image/search");
const QString kFirstPoint = QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/getResourceFaceFirstPoint");
const QString kSearch = QStringLiteral("/resourcemanagerservice/api/search");

// The fixture's sample pictures: its answers are stored under their hashes.
const QByteArray kSamplePicture("quelme sample picture");
const QByteArray kSampleFace("quelme sample face");
const QByteArray kOtherPicture("a picture the fixture has no answer for");
// The sample answers' hits, in the server's order, and the key frames found.
const char *const kSampleIds = "r-0021,r-0007,r-0017";
const char *const kSampleRows = "r-0007-c0 r-0017-c2 r-0021-c1";

QString base64(const QByteArray &picture)
{
    return QString::fromLatin1(picture.toBase64());
}

QString keyOf(const QByteArray &picture)
{
    return QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex());
}

// The hit groups of a key-frame body as "id@time", in the order sent; the
// shape of each group is checked on the way.
QStringList hitGroups(const QJsonObject &body)
{
    QStringList out;
    const QJsonArray sets = body.value("conditionGroups").toArray();
    for (const QJsonValue &g : sets.at(0).toObject().value("conditionGroups").toArray()) {
        const QJsonArray c = g.toObject().value("conditions").toArray();
        const QString id = c.at(0).toObject().value("value").toString();
        const double time = c.at(1).toObject().value("value").toDouble();
        if (c.size() != 3 || c.at(2).toObject().value("value").toDouble() != time)
            out << QStringLiteral("malformed group");
        out << QStringLiteral("%1@%2").arg(id).arg(time);
    }
    return out;
}

// The key-frame body both chains send for the sample hits.
QJsonObject sampleKeyFrameBody()
{
    auto group = [](const char *id, int time) {
        return QJsonObject{{"conditions", QJsonArray{QJsonObject{{"id", "ROOTID"}, {"operator", 5}, {"value", id}},
                                                     QJsonObject{{"id", "INPOINT"}, {"operator", 7}, {"value", time}},
                                                     QJsonObject{{"id", "OUTPOINT"}, {"operator", 6}, {"value", time}}}},
                           {"logic", 1}};
    };
    const QJsonArray groups{group("r-0007", 260), group("r-0017", 760), group("r-0021", 510)};
    return QJsonObject{{"tenantId", "demo-tenant"},
                       {"userId", "u-1001"},
                       {"start", 0},
                       {"limit", 3},
                       {"logRecord", false},
                       {"needAllBasicInfo", false},
                       {"onlySearchPublishObject", false},
                       {"orderBy", "created desc"},
                       {"conditions", QJsonArray{QJsonObject{{"id", "CCTYPE"}, {"operator", 5}, {"value", "镜头,画面"}}}},
                       {"conditionGroups", QJsonArray{QJsonObject{{"conditionGroups", groups}}}}};
}

QString pictureEnd(const QString &rows, const QString &ids, int hits, bool assetLib)
{
    return QStringLiteral(R"(imageResourceKeyFrameSig(%1;{"imgSearchRetObj":"%2 hits","isAssetLib":%3,"resIdList":"%4"}))")
        .arg(rows)
        .arg(hits)
        .arg(assetLib ? "true" : "false", ids);
}

QString faceEnd(const QString &rows, const QString &ids, bool assetLib)
{
    return QStringLiteral(R"(faceResourceKeyFrameSig(%1;{"isAssetLib":%2,"resIdList":"%3"}))")
        .arg(rows, assetLib ? "true" : "false", ids);
}

QString noHits(bool assetLib)
{
    return assetLib ? QStringLiteral("imageSearchFailSig(,true)") : QStringLiteral("imageSearchFailSig(,false)");
}

QString deeplyNested()
{
    const int depth = 200000;
    return QStringLiteral(R"({"r-0007": )") + QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'))
           + QLatin1Char('}');
}

} // namespace

class TstImageSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(startLibraryServer(server), qPrintable(server.errorString()));
    }

    void init()
    {
        QVERIFY(server.reset());
        resetClientState();
    }

    void cleanup()
    {
        NetworkHelper::setTimeoutCapForTests(0);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
    }

    // The picture chain: the search, then the key frames of the hits.
    void pictureChain_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QString>("answer");       // stored for the picture; empty: the fixture's
        QTest::addColumn<bool>("assetLib");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QStringList>("groups");   // of the key-frame search; empty: none sent
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("outcome");

        const QStringList sampleGroups{"r-0007@260", "r-0017@760", "r-0021@510"};
        const QJsonObject none;
        QTest::newRow("hits in the server's order") << kSamplePicture << QString() << false << none << sampleGroups
                                                    << 3 << pictureEnd(kSampleRows, kSampleIds, 3, false);
        QTest::newRow("asset library") << kSamplePicture << QString() << true << none << sampleGroups << 3
                                       << pictureEnd(kSampleRows, kSampleIds, 3, true);
        // -1: no group but counted; 0 and a non-number: a group at 0; an
        // empty array, a key frame named after another hit and no key frame:
        // no group; only the first time counts, written as it came.
        QTest::newRow("unusable key frames")
            << kOtherPicture
            << QStringLiteral(R"({"r-0030": {"keyframe": {"r-0030": [-1]}, "score": 0.9},
                                 "r-0026": {"keyframe": {"r-0026": [0]}, "score": 0.8},
                                 "r-0043": {"keyframe": {"r-0043": []}, "score": 0.7},
                                 "r-0017": {"keyframe": {"r-0007": [760]}, "score": 0.6},
                                 "r-0007": {"score": 0.5},
                                 "r-0001": {"keyframe": {"r-0001": ["abc"]}, "score": 0.4},
                                 "r-0021": {"keyframe": {"r-0021": [512.5, 260]}, "score": 0.3}})")
            << false << none << QStringList{"r-0001@0", "r-0021@512.5", "r-0026@0"} << 7
            << pictureEnd("r-0021-c1", "r-0030,r-0026,r-0043,r-0017,r-0007,r-0001,r-0021", 7, false);
        QTest::newRow("no usable key frame")
            << kOtherPicture << QStringLiteral(R"({"r-0009": {"keyframe": {"r-0009": [-1]}}, "r-0002": {"keyframe": {}}})")
            << false << none << QStringList() << 0 << pictureEnd("", "r-0009,r-0002", 2, false);
        QTest::newRow("no hit") << kOtherPicture << QString() << true << none << QStringList() << 0 << noHits(true);
        // One member of the object, one hit.
        QTest::newRow("a hit written twice") << kOtherPicture << QStringLiteral(R"({"r-0007":{},"r-0007":{}})") << false
                                             << none << QStringList() << 0 << pictureEnd("", "r-0007", 1, false);
        QTest::newRow("empty object") << kOtherPicture << QStringLiteral("{ }") << false << none << QStringList() << 0
                                      << noHits(false);

        // Answers of the search that end the chain before any hit is known.
        const QList<QPair<const char *, QJsonObject>> searchFaults{
            {"a JSON array", {{"body", R"([{"r-0007": {}}])"}}},
            {"not JSON", {{"body", "r-0007,r-0017"}}},
            {"a deeply nested answer", {{"body", deeplyNested()}}},
            {"dropped (empty)", {{"body", ""}}},
            {"time-out", {{"hang", true}}},
            {"network error", {{"status", 500}, {"body", "{\"r-0007\": {}}"}}},
        };
        for (const auto &f : searchFaults) {
            QJsonObject fault = f.second;
            fault.insert("path", kPictureSearch);
            QTest::addRow("search: %s", f.first)
                << kSamplePicture << QString() << true << fault << QStringList() << 0 << noHits(true);
        }
        // Answers of the key-frame search: the hits are shown without key frames.
        const QList<QPair<const char *, QJsonObject>> keyFrameFaults{
            {"no itemList", {{"body", R"({"totalCount": 0})"}}},
            {"a JSON array", {{"body", "[]"}}},
            {"dropped (empty)", {{"body", ""}}},
            {"time-out", {{"hang", true}}},
            {"network error", {{"status", 503}, {"body", "{}"}}},
        };
        for (const auto &f : keyFrameFaults) {
            QJsonObject fault = f.second;
            fault.insert("path", kSearch);
            QTest::addRow("key frames: %s", f.first)
                << kSamplePicture << QString() << false << fault << sampleGroups << 3
                << pictureEnd("", kSampleIds, 3, false);
        }
    }

    void pictureChain()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QString, answer);
        QFETCH(bool, assetLib);
        QFETCH(QJsonObject, fault);
        QFETCH(QStringList, groups);
        QFETCH(int, limit);
        QFETCH(QString, outcome);
        if (!answer.isEmpty())
            QVERIFY(server.setState({{"pictureSearchAnswers", QJsonObject{{keyOf(picture), answer}}}}));
        if (!fault.isEmpty())
            QVERIFY(server.addFault(fault));
        NetworkHelper::setTimeoutCapForTests(1000);
        WebNet net;
        SignalLog log(&net);
        net.imageSearchResource(base64(picture), assetLib);
        QTRY_COMPARE_WITH_TIMEOUT(log.lines.size(), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
        QCOMPARE(log.lines, QStringList{outcome});

        searchedAsExpected(kPictureSearch, picture, groups, limit);
    }

    // The picture chain's context reaches the listener whole: the answer as
    // it came, the ids in its order, the library.
    void pictureContextGoesOutWhole()
    {
        WebNet net;
        QSignalSpy done(&net, &WebNet::imageResourceKeyFrameSig);
        net.imageSearchResource(base64(kSamplePicture), true);
        QVERIFY(done.wait(15000));
        const QJsonObject data = done.first().at(1).toJsonObject();
        const QJsonObject stored = QJsonDocument::fromJson(
                                       server.state().value("pictureSearchAnswers").toObject().value(keyOf(kSamplePicture))
                                           .toString().toUtf8())
                                       .object();
        QCOMPARE(data, (QJsonObject{{"isAssetLib", true}, {"resIdList", kSampleIds}, {"imgSearchRetObj", stored}}));
        const QJsonArray rows = done.first().at(0).toJsonArray();
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows.first().toObject().value("iconUrl").toString().startsWith("http://stream.media.local/keyframe/"));
    }

    // The face chain: the search, the first moments of the face, then the
    // key frames at those moments.
    void faceChain_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QString>("answer");       // stored for the picture; empty: the fixture's
        QTest::addColumn<bool>("assetLib");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<bool>("firstPointAsked");
        QTest::addColumn<QStringList>("groups");   // of the key-frame search; empty: none sent
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("outcome");

        const QStringList sampleGroups{"r-0007@260", "r-0017@760", "r-0021@510"};
        const QJsonObject none;
        QTest::newRow("hits in the server's order") << kSampleFace << QString() << false << none << true
                                                    << sampleGroups << 3 << faceEnd(kSampleRows, kSampleIds, false);
        // The fixture's first moments: r-0043 "unknown", r-0030 -25, r-0026 -1.
        QTest::newRow("a non-number and a negative time")
            << kOtherPicture << QStringLiteral(R"({"r-0043": {"score": 0.9}, "r-0030": {}, "r-0021": {}})") << true
            << none << true << QStringList{"r-0021@510", "r-0043@0"} << 3
            << faceEnd("r-0021-c1", "r-0043,r-0030,r-0021", true);
        QTest::newRow("every time negative") << kOtherPicture << QStringLiteral(R"({"r-0030": {}, "r-0026": {}})")
                                             << false << none << true << QStringList() << 0
                                             << faceEnd("", "r-0030,r-0026", false);
        QTest::newRow("no first moment") << kOtherPicture << QStringLiteral(R"({"r-0009": {}, "r-0002": {}})") << false
                                         << none << true << QStringList() << 0 << faceEnd("", "r-0009,r-0002", false);
        QTest::newRow("no hit") << kOtherPicture << QString() << false << none << false << QStringList() << 0
                                << noHits(false);
        // A hit written twice is one hit, where its last value stands.
        QTest::newRow("a hit written twice")
            << kOtherPicture << QStringLiteral(R"({"r-0021": {}, "r-0043": {}, "r-0021": {}})") << false << none << true
            << QStringList{"r-0021@510", "r-0043@0"} << 2 << faceEnd("r-0021-c1", "r-0043,r-0021", false);
        QTest::newRow("search: a JSON array") << kSampleFace << QString() << true
                                              << QJsonObject{{"path", kFaceSearch}, {"body", "[]"}} << false
                                              << QStringList() << 0 << noHits(true);
        QTest::newRow("search: time-out") << kSampleFace << QString() << false
                                          << QJsonObject{{"path", kFaceSearch}, {"hang", true}} << false
                                          << QStringList() << 0 << noHits(false);
        QTest::newRow("first moments: time-out, asset library")
            << kSampleFace << QString() << true << QJsonObject{{"path", kFirstPoint}, {"hang", true}} << true
            << QStringList() << 0 << noHits(true);
        QTest::newRow("first moments: network error")
            << kSampleFace << QString() << false << QJsonObject{{"path", kFirstPoint}, {"status", 500}, {"body", "{}"}}
            << true << QStringList() << 0 << noHits(false);
        QTest::newRow("first moments: a JSON array")
            << kSampleFace << QString() << false << QJsonObject{{"path", kFirstPoint}, {"body", "[260]"}} << true
            << QStringList() << 0 << noHits(false);
        QTest::newRow("key frames: time-out") << kSampleFace << QString() << true
                                              << QJsonObject{{"path", kSearch}, {"hang", true}} << true << sampleGroups
                                              << 3 << faceEnd("", kSampleIds, true);
        QTest::newRow("key frames: dropped (empty)")
            << kSampleFace << QString() << false << QJsonObject{{"path", kSearch}, {"body", ""}} << true << sampleGroups
            << 3 << faceEnd("", kSampleIds, false);
    }

    void faceChain()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QString, answer);
        QFETCH(bool, assetLib);
        QFETCH(QJsonObject, fault);
        QFETCH(bool, firstPointAsked);
        QFETCH(QStringList, groups);
        QFETCH(int, limit);
        QFETCH(QString, outcome);
        if (!answer.isEmpty())
            QVERIFY(server.setState({{"faceSearchAnswers", QJsonObject{{keyOf(picture), answer}}}}));
        if (!fault.isEmpty())
            QVERIFY(server.addFault(fault));
        NetworkHelper::setTimeoutCapForTests(1000);
        WebNet net;
        SignalLog log(&net);
        net.faceSearchResource(base64(picture), assetLib);
        QTRY_COMPARE_WITH_TIMEOUT(log.lines.size(), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
        QCOMPARE(log.lines, QStringList{outcome});

        const QJsonArray firstPoints = server.requests(kFirstPoint);
        QCOMPARE(!firstPoints.isEmpty(), firstPointAsked);
        if (firstPointAsked) {
            // The face answer itself, its members now in ascending order.
            const QString text = firstPoints.first().toObject().value("body").toString();
            const QString stored = answer.isEmpty()
                                       ? server.state().value("faceSearchAnswers").toObject().value(keyOf(picture)).toString()
                                       : answer;
            QCOMPARE(QJsonDocument::fromJson(text.toUtf8()).object(),
                     QJsonDocument::fromJson(stored.toUtf8()).object());
            const QRegularExpression member(QStringLiteral("^    \"([^\"]+)\": "), QRegularExpression::MultilineOption);
            QStringList names;
            for (auto it = member.globalMatch(text); it.hasNext();)
                names << it.next().captured(1);
            QStringList sorted = names;
            sorted.sort();
            QCOMPARE(names, sorted);
            QCOMPARE(names.size(), QJsonDocument::fromJson(text.toUtf8()).object().size());
        }
        searchedAsExpected(kFaceSearch, picture, groups, limit);
    }

    // Both chains build their key-frame search with one builder: for the
    // same hits at the same moments they send the same body.
    void bothChainsSendOneKeyFrameBody()
    {
        WebNet net;
        SignalLog log(&net);
        net.imageSearchResource(base64(kSamplePicture), false);
        net.faceSearchResource(base64(kSampleFace), true);
        QTRY_COMPARE_WITH_TIMEOUT(log.lines.size(), 2, 15000);
        const QJsonArray keyFrames = server.requests(kSearch);
        QCOMPARE(keyFrames.size(), 2);
        for (const QJsonValue &r : keyFrames) {
            QCOMPARE(bodyObject(r.toObject()), sampleKeyFrameBody());
            QVERIFY(r.toObject().value("body").toString().contains("\n    \"conditionGroups\": ["));
        }
    }

    // Searches are numbered per library, picture and face searches alike:
    // only the newest search of a library ends in a signal, whichever answer
    // comes last and however the older one ends; the other library's search
    // is not overtaken.
    void newestSearchOfALibraryWins_data()
    {
        QTest::addColumn<QJsonObject>("fault"); // on every picture search
        QTest::newRow("the older answers") << QJsonObject();
        QTest::newRow("the older answers last") << QJsonObject{{"path", kPictureSearch}, {"delayMs", 800}};
        QTest::newRow("the older times out") << QJsonObject{{"path", kPictureSearch}, {"hang", true}};
        QTest::newRow("the older is dropped") << QJsonObject{{"path", kPictureSearch}, {"body", ""}};
    }

    void newestSearchOfALibraryWins()
    {
        QFETCH(QJsonObject, fault);
        if (!fault.isEmpty())
            QVERIFY(server.addFault(fault));
        NetworkHelper::setTimeoutCapForTests(1000);
        WebNet net;
        SignalLog log(&net);
        net.imageSearchResource(base64(kSamplePicture), false);
        net.faceSearchResource(base64(kSampleFace), false);
        net.faceSearchResource(base64(kSampleFace), true);
        QTRY_COMPARE_WITH_TIMEOUT(log.lines.size(), 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(NetworkHelper::pendingCount(), 0, 15000);
        QStringList lines = log.lines;
        lines.sort();
        QCOMPARE(lines, (QStringList{faceEnd(kSampleRows, kSampleIds, false), faceEnd(kSampleRows, kSampleIds, true)}));
        // The overtaken search went no further than its first step.
        QCOMPARE(server.requests(kSearch).size(), 2);
    }

    // A picture of 5 MB leaves no trace of itself in the log file: the
    // search lines and the transport's line carry its length only.
    void pictureIsNotLogged()
    {
        QTemporaryDir dir;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        LogManager::getInstance()->initManager(dir.path());
        QByteArray picture(3750000, '\0');
        for (int i = 0; i < picture.size(); ++i)
            picture[i] = char((quint32(i) * 7919u) >> 3);
        const QString encoded = base64(picture); // 5,000,000 characters
        WebNet net;
        SignalLog log(&net);
        net.imageSearchResource(encoded, false);
        net.faceSearchResource(encoded, true);
        const bool ended = QTest::qWaitFor([&] { return log.lines.size() == 2; }, 15000);
        LogManager::getInstance()->freeManager();
        qInstallMessageHandler(previous);
        QVERIFY(ended);
        QCOMPARE(bodyObject(server.requests(kPictureSearch).first().toObject()).value("imageData").toString().size(),
                 encoded.size());

        QString text;
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files)) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            text += QString::fromUtf8(f.readAll());
        }
        for (int at : {0, encoded.size() / 2, encoded.size() - 200})
            QVERIFY2(!text.contains(encoded.mid(at, 200)), "picture text in the log");
        // Each search's own line and the transport's.
        QCOMPARE(text.count(QRegularExpression(QStringLiteral("\"imageData\": ?\"<5000000 characters>\""))), 4);
        QVERIFY(text.contains("searchResource param:"));
        QVERIFY(text.contains("faceSearchResource param:"));
        QCOMPARE(text.count("excutePostJson()"), 2);
    }

private:
    // The first step carried the picture and the user; the key-frame search
    // (none when groups is empty) held these hit groups and limit.
    void searchedAsExpected(const QString &searchPath, const QByteArray &picture, const QStringList &groups, int limit)
    {
        QCOMPARE(bodyObject(server.requests(searchPath).first().toObject()),
                 (QJsonObject{{"tenantId", "demo-tenant"}, {"userId", "u-1001"}, {"imageData", base64(picture)}}));
        const QJsonArray keyFrames = server.requests(kSearch);
        QCOMPARE(keyFrames.size(), groups.isEmpty() ? 0 : 1);
        if (groups.isEmpty())
            return;
        const QJsonObject body = bodyObject(keyFrames.first().toObject());
        QCOMPARE(hitGroups(body), groups);
        QCOMPARE(body.value("limit").toInt(), limit);
    }

    FakeServerProcess server{FakeServerProcess::libraryFixturePath()};
};

QTEST_GUILESS_MAIN(TstImageSearch)
#include "tst_imagesearch.moc"
