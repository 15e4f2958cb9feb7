// The real player window with a real ResModel under the offscreen platform,
// started as the program starts it (the same start-up load), against the
// fake resource server over HTTP, on details the server may send: face
// appearances whose frames are not numbers, and basic values wider than
// their fields, must show without a script error or a silent cut.
#include "startsuite.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QtTest>

#include <functional>

using namespace PlayerTest;

class TestPlayerValues : public QObject, public StartSuite
{
    Q_OBJECT
private slots:
    void initTestCase() { startSuite(); }
    void init() { initCase(); }
    void cleanup() { cleanupCase(); }

    void faceFramesNotNumbers_data();
    void faceFramesNotNumbers();
    void wideValuesElided_data();
    void wideValuesElided();
};

// --- face frames that are not numbers ---------------------------------------

void TestPlayerValues::faceFramesNotNumbers_data()
{
    QTest::addColumn<QJsonObject>("appearance");
    QTest::addColumn<QString>("shown");
    QTest::newRow("texts") << QJsonObject{ { "startFrame", "a" }, { "endFrame", "b" } } << "00:00:00:00-00:00:00:00";
    QTest::newRow("nulls") << QJsonObject{ { "startFrame", QJsonValue() }, { "endFrame", QJsonValue() } }
                           << "00:00:00:00-00:00:00:00";
    QTest::newRow("missing, and a number") << QJsonObject{ { "endFrame", 50 } } << "00:00:00:00-00:00:02:00";
    QTest::newRow("an object and a fraction") << QJsonObject{ { "startFrame", QJsonObject() }, { "endFrame", 25.9 } }
                                              << "00:00:00:00-00:00:01:00";
}

void TestPlayerValues::faceFramesNotNumbers()
{
    QFETCH(QJsonObject, appearance);
    QFETCH(QString, shown);
    QJsonObject catalog = server->state().value("intelCatalog").toObject();
    QJsonObject video = catalog.value("r-edit-video").toObject();
    QJsonArray faces = video.value("faceInfo").toArray();
    QJsonObject first = faces.first().toObject();
    first.insert("faceDetails", QJsonArray{ appearance });
    faces.replace(0, first);
    video.insert("faceInfo", faces);
    catalog.insert("r-edit-video", video);
    QVERIFY(server->setState({ { "intelCatalog", catalog } }));

    startPlayer(QStringLiteral("r-edit-video"));
    click(find("tabBtnFaceId"));
    QQuickItem *face = nullptr;
    QTRY_VERIFY((face = find("faceItem:f1")));
    QQuickItem *appearances = find("faceAppearancesId", face);
    QVERIFY(appearances);
    QList<QQuickItem *> rows;
    for (QQuickItem *child : appearances->childItems()) {
        if (child->objectName().startsWith(QLatin1String("faceAppearance")))
            rows << child;
    }
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->childItems().first()->property("text").toString(), shown);
    // A click seeks to the appearance's start, read the same way.
    click(rows.first());
    QCOMPARE(warningsBesidesMissingPictures(), QStringList());
}

// --- values wider than their fields -----------------------------------------

void TestPlayerValues::wideValuesElided_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("wideField"); // a field whose value is too wide
    QTest::newRow("video") << "r-edit-video" << "basicInfoId" << "basicValue:创建时间:";
    QTest::newRow("audio") << "r-edit-audio" << "basicAudioInfoId" << "basicValue:资源类型:";
    QTest::newRow("picture") << "r-edit-picture" << "basicInfoImageId" << "basicValue:内容来源:";
}

void TestPlayerValues::wideValuesElided()
{
    QFETCH(QString, resource);
    QFETCH(QString, panel);
    QFETCH(QString, wideField);
    QJsonObject details = server->state().value("resourceDetails").toObject();
    QJsonObject tenant = details.value("t1").toObject();
    QJsonObject detail = tenant.value(resource).toObject();
    detail.insert("created", "2024-03-06 09:30:00");
    detail.insert("ccid", "新闻资讯类节目素材（国际新闻版）");
    detail.insert("sourceName", "新华通讯社国际部亚太总分社");
    tenant.insert(resource, detail);
    details.insert("t1", tenant);
    QVERIFY(server->setState({ { "resourceDetails", details } }));

    startPlayer(resource);
    QQuickItem *shownPanel = find(panel);
    QVERIFY(shownPanel && shownPanel->isVisible());
    int checked = 0;
    bool wideSeen = false;
    QList<QQuickItem *> fields;
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->objectName().startsWith(QLatin1String("basicValue:")) && item->isVisible())
            fields << item;
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(shownPanel);
    QVERIFY(fields.size() >= 5);
    for (QQuickItem *field : fields) {
        const QString value = field->property("text").toString();
        const qreal room = field->property("room").toReal();
        const bool wide = QFontMetricsF(field->property("font").value<QFont>()).horizontalAdvance(value) > room;
        QQuickItem *elided = find("elidedValue", field);
        QVERIFY2(elided, qPrintable(field->objectName()));
        // Either the value fits whole, or it shows elided and says so.
        QCOMPARE(elided->isVisible(), wide);
        if (wide) {
            QVERIFY(elided->property("truncated").toBool());
            QCOMPARE(elided->property("text").toString(), value);
            QCOMPARE(elided->property("elide").toInt(), int(Qt::ElideRight));
        }
        if (field->objectName() == wideField) {
            wideSeen = wide;
            QVERIFY2(wide, qPrintable(value));
            // Its whole text in a tooltip while the pointer is over it.
            QTest::mouseMove(w->window(), field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint());
            QObject *tip = field->findChild<QObject *>(QStringLiteral("valueTip"));
            QVERIFY(tip);
            QTRY_VERIFY(tip->property("visible").toBool());
            QCOMPARE(tip->property("text").toString(), value);
        }
        ++checked;
    }
    QVERIFY(wideSeen);
    QVERIFY(checked > 0);
}

QTEST_MAIN(TestPlayerValues)
#include "tst_playervalues.moc"
