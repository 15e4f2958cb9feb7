// The on-screen-text panel in the real player window with a real ResModel
// under the offscreen platform, against the fake resource server over HTTP
// (tests/fixtures/player/speechtext.json): the video and picture layouts,
// the LOGO page and its loads, row heights, corrections and removals in
// edit mode, the reload after the commit, a second start, and the export
// to the desktop of the suite's home.
#include "panelsteps.h"

#include <QGuiApplication>
#include <QtTest>

using namespace PlayerTest;

namespace {

const QString kVideo = QStringLiteral("r-text-video");
const QString kMetadata = QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/");
const QString kRemove = QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/remove");
const QString kChange = QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/updateIntelMetadataBatch");

} // namespace

class TestPlayerOcr : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void videoLayout();
    void rowHeights_data();
    void rowHeights();
    void pictureLayout();
    void logoPage();
    void emptyLogoPage();
    void corrections();
    void removals();
    void removedDetailComesBackOnReload();
    void secondStartDropsLogos();

private:
    QQuickItem *list(bool logo) const { return s.find(logo ? QStringLiteral("ocrLogoListId") : QStringLiteral("ocrTitleListId")); }
    QQuickItem *item(const QString &id, bool logo = false) const { return s.find(QStringLiteral("ocrItem:") + id, list(logo)); }
    QQuickItem *detail(const QString &id, int index, bool logo = false) const
    {
        QQuickItem *it = item(id, logo);
        return it ? s.find(QStringLiteral("ocrDetailRow:%1").arg(index), it) : nullptr;
    }
    QString detailText(const QString &id, int index, bool logo = false) const
    {
        QQuickItem *row = detail(id, index, logo);
        QQuickItem *text = row ? s.find(QStringLiteral("ocrContentId"), row) : nullptr;
        return text ? text->property("text").toString() : QStringLiteral("<no detail %1/%2>").arg(id).arg(index);
    }
    // The ids of the items the page shows, and the indexes of their details.
    QStringList shown(bool logo = false) const;
    QVariantList windowList(bool logo = false) const
    {
        return listOf(w->window()->property(logo ? "ocrLogoInfoModelList" : "ocrInfoModelList"));
    }
    int loads(const QString &resource, const QString &types) const;
    // "导出", and the notice it shows, which is then closed.
    QStringList exportShown()
    {
        s.click(s.find(QStringLiteral("ocrExportBtnId")));
        const QStringList notices = s.takeNotices();
        s.dismissNotice();
        return notices;
    }

    PanelSteps s;
    PlayerWindow *w = nullptr;
    FakeServerProcess *server = nullptr;
};

void TestPlayerOcr::initTestCase()
{
    s.setUp(880);
    w = s.w;
    server = s.server;
}

void TestPlayerOcr::init()
{
    s.reset();
    // Each test starts on the titles-and-content page.
    s.find(QStringLiteral("ocrTitleRadioId"))->setProperty("checked", true);
}

void TestPlayerOcr::cleanup()
{
    QCOMPARE(takeWarnings(), QStringList());
}

void TestPlayerOcr::cleanupTestCase()
{
    s.tearDown();
}

QStringList TestPlayerOcr::shown(bool logo) const
{
    QStringList out;
    const int count = list(logo)->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(list(logo), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, i));
        if (!row) {
            out << QStringLiteral("<not made>");
            continue;
        }
        QString entry = mapOf(row->property("itemData")).value("id").toString() + QLatin1Char(':');
        for (const QVariant &d : listOf(row->property("ocrDetails")))
            entry += mapOf(d).value("index").toString();
        out << entry;
    }
    return out;
}

// Metadata loads of the resource whose "type" list is types (none: no
// "type" at all).
int TestPlayerOcr::loads(const QString &resource, const QString &types) const
{
    int n = 0;
    for (const QJsonValue &request : server->requests(kMetadata + resource + "/u1")) {
        const QJsonObject query = request.toObject().value("query").toObject();
        if (types.isEmpty() ? !query.contains("type") : query.value("type").toString() == types)
            ++n;
    }
    return n;
}

// --- layout ---------------------------------------------------------------------

void TestPlayerOcr::videoLayout()
{
    s.start(kVideo);
    s.tab(3);
    for (const char *name : { "ocrAreaLabelId", "ocrTitleRadioId", "ocrLogoRadioId", "ocrExportBtnId" })
        QVERIFY2(s.find(QLatin1String(name))->isVisible(), name);
    // The server keeps the titles-and-content types.
    QCOMPARE(shown(), (QStringList{ "o1:0", "o2:01", "o3:0", "o4:0" }));
    QQuickItem *o2 = item("o2");
    QCOMPARE(s.find(QStringLiteral("ocrTimeCodeId"), o2)->property("text").toString(), QStringLiteral("00:00:03:00-00:00:06:00"));
    QCOMPARE(s.find(QStringLiteral("ocrTimeCodeId"), o2)->x(), 4.0);
    QCOMPARE(s.find(QStringLiteral("ocrTypeId"), o2)->property("text").toString(), QStringLiteral("人物介绍"));
    QCOMPARE(s.find(QStringLiteral("ocrTypeId"), item("o4"))->property("text").toString(), QStringLiteral("条幅"));
    // A production-library resource: 6 px between the fields.
    QQuickItem *time = s.find(QStringLiteral("ocrTimeCodeId"), o2);
    QQuickItem *type = s.find(QStringLiteral("ocrTypeId"), o2);
    QCOMPARE(type->x() - (time->x() + time->width()), 6.0);
    QCOMPARE(detailText("o2", 1), QStringLiteral("第二行内容"));
    // Edit controls only in edit mode.
    QVERIFY(!s.find(QStringLiteral("ocrDeleteBtnId"), detail("o1", 0))->isVisible());

    QCOMPARE(exportShown(), QStringList{ "导出到了您的桌面上" });
    QCOMPARE(PanelSteps::desktopText("OCRContent.txt"),
             QStringLiteral("时码：00:00:00:00-00:00:03:00\n类型：标题\n内容：早间新闻标题十一个字。\n"
                            "时码：00:00:03:00-00:00:06:00\n类型：人物介绍\n内容：李明，本台记者，长期跟踪报道城市建设新话题。\n\t  第二行内容\n"
                            "时码：00:00:06:00-00:00:08:00\n类型：内容\n内容：十二个字的字幕内容在这里\n"
                            "时码：00:00:08:00-00:00:09:00\n类型：条幅\n内容：热烈庆祝\n"));
}

void TestPlayerOcr::rowHeights_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<double>("row");
    QTest::addColumn<double>("itemHeight");
    QTest::newRow("11 characters") << "o1" << 30.0 << 40.0;
    QTest::newRow("22 characters, and a second detail") << "o2" << 60.0 << 100.0;
    QTest::newRow("12 characters") << "o3" << 30.0 * 12 / 11 << 10 + 30.0 * 12 / 11;
}

void TestPlayerOcr::rowHeights()
{
    QFETCH(QString, id);
    QFETCH(double, row);
    QFETCH(double, itemHeight);
    s.start(kVideo);
    s.tab(3);
    QVERIFY(qFuzzyCompare(detail(id, 0)->height(), row));
    QVERIFY(qFuzzyCompare(item(id)->height(), itemHeight));
}

void TestPlayerOcr::pictureLayout()
{
    s.start(QStringLiteral("r-text-picture"));
    s.tab(3);
    for (const char *name : { "ocrAreaLabelId", "ocrTitleRadioId", "ocrLogoRadioId" })
        QVERIFY2(!s.find(QLatin1String(name))->isVisible(), name);
    // Every type, the unknown one too, on the one page.
    QCOMPARE(shown(), (QStringList{ "p1:01", "p2:0" }));
    QVERIFY(!s.find(QStringLiteral("ocrTimeCodeId"), item("p1"))->isVisible());
    QVERIFY(!s.find(QStringLiteral("ocrTypeId"), item("p1"))->isVisible());
    QCOMPARE(s.find(QStringLiteral("ocrDetailColumnId"), item("p1"))->x(), 30.0);
    QCOMPARE(loads("r-text-picture", QString()), 1);

    QCOMPARE(exportShown(), QStringList{ "导出到了您的桌面上" });
    QCOMPARE(PanelSteps::desktopText("OCRContent.txt"), QStringLiteral("城市更新\n晴\n角标文字\n"));
}

// --- the LOGO page ----------------------------------------------------------------------

void TestPlayerOcr::logoPage()
{
    s.start(kVideo);
    s.tab(3);
    QCOMPARE(loads(kVideo, "tv_logos,logos"), 0);
    s.click(s.find(QStringLiteral("ocrLogoRadioId")));
    QTRY_COMPARE(loads(kVideo, "tv_logos,logos"), 1);
    QVERIFY(s.find(QStringLiteral("ocrLogoPageId"))->isVisible());
    QVERIFY(!s.find(QStringLiteral("ocrTitlePageId"))->isVisible());
    QTRY_COMPARE(shown(true), (QStringList{ "o6:01", "o7:0" }));
    QCOMPARE(s.find(QStringLiteral("ocrTypeId"), item("o6", true))->property("text").toString(), QStringLiteral("频道"));
    // Every click on "LOGO" loads, also when it is chosen already.
    s.click(s.find(QStringLiteral("ocrLogoRadioId")));
    QTRY_COMPARE(loads(kVideo, "tv_logos,logos"), 2);

    QCOMPARE(exportShown(), QStringList{ "导出到了您的桌面上" });
    QCOMPARE(PanelSteps::desktopText("OCRContent.txt"),
             QStringLiteral("时码：00:00:00:00-00:00:10:00\n类型：频道\n内容：新闻频道\n\t  直播\n"
                            "时码：00:00:02:00-00:00:04:00\n类型：角标\n内容：独家\n"));
    // The titles page loads nothing when chosen.
    const int before = int(server->requests(kMetadata + kVideo + "/u1").size());
    s.click(s.find(QStringLiteral("ocrTitleRadioId")));
    QVERIFY(s.find(QStringLiteral("ocrTitlePageId"))->isVisible());
    QCOMPARE(int(server->requests(kMetadata + kVideo + "/u1").size()), before);
}

void TestPlayerOcr::emptyLogoPage()
{
    s.start(QStringLiteral("r-text-cn"));
    s.tab(3);
    s.click(s.find(QStringLiteral("ocrLogoRadioId")));
    QTRY_COMPARE(loads("r-text-cn", "tv_logos,logos"), 1);
    QCOMPARE(shown(true), QStringList());
    QCOMPARE(exportShown(), QStringList{ "没数据,不能导出" });
    QCOMPARE(PanelSteps::desktopFiles(), QStringList());
}

// --- edit mode ----------------------------------------------------------------------------

void TestPlayerOcr::corrections()
{
    s.start(kVideo);
    s.tab(3);
    s.toggleEditMode();
    QVERIFY(s.inEditMode());
    QQuickItem *row = detail("o2", 1);
    QQuickItem *edit = s.find(QStringLiteral("ocrModifyBtnId"), row);
    QQuickItem *field = s.find(QStringLiteral("ocrEditFieldId"), row);
    const auto pending = [this] { return listOf(w->window()->property("shouldEditOcrList")); };

    // Confirmed without a change: nothing queued.
    s.click(edit);
    QVERIFY(field->isVisible());
    QCOMPARE(edit->property("iconType").toString(), QStringLiteral("edit_confirm"));
    s.click(edit);
    QVERIFY(!field->isVisible());
    QCOMPARE(pending().size(), 0);

    for (const QString &text : { QStringLiteral("更正一"), QStringLiteral("更正二") }) {
        s.click(edit);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(w->window(), Qt::Key_A, Qt::ControlModifier);
        s.typeText(text);
        s.click(edit);
        QCOMPARE(detailText("o2", 1), text);
    }
    QCOMPARE(pending().size(), 1);
    QCOMPARE(mapOf(pending().first()), (QVariantMap{ { "id", "o2" }, { "inPointChange", 3000 }, { "outPointChange", 6000 },
                                                     { "index", 1 }, { "contentChange", "更正二" } }));

    // An editor left open when edit mode ends queues nothing more.
    s.click(s.find(QStringLiteral("ocrModifyBtnId"), detail("o1", 0)));
    s.typeText(QStringLiteral("未确认"));
    s.toggleEditMode();
    QCOMPARE(server->requests(kChange).size(), 1);
    QVERIFY(server->requests(kChange).first().toObject().value("body").toString().contains(QStringLiteral("更正二")));
    QVERIFY(!server->requests(kChange).first().toObject().value("body").toString().contains(QStringLiteral("未确认")));
    QCOMPARE(s.takeNotices(), QStringList{ "保存成功" });
    // The reload shows the server's text.
    QTRY_COMPARE(detailText("o2", 1), QStringLiteral("更正二"));
}

void TestPlayerOcr::removals()
{
    s.start(kVideo);
    s.tab(3);
    s.toggleEditMode();
    const double o2Height = item("o2")->height();

    // Cancelled: nothing changes.
    s.click(s.find(QStringLiteral("ocrDeleteBtnId"), detail("o1", 0)));
    s.confirm(false);
    QCOMPARE(shown(), (QStringList{ "o1:0", "o2:01", "o3:0", "o4:0" }));

    // One of two details: the item stays, smaller.
    s.click(s.find(QStringLiteral("ocrDeleteBtnId"), detail("o2", 1)));
    s.confirm();
    QCOMPARE(shown(), (QStringList{ "o1:0", "o2:0", "o3:0", "o4:0" }));
    QCOMPARE(item("o2")->height(), o2Height - 30);
    // The only detail of another item: it leaves the list, which is made
    // again; the first removal stays hidden.
    s.click(s.find(QStringLiteral("ocrDeleteBtnId"), detail("o3", 0)));
    s.confirm();
    QCOMPARE(shown(), (QStringList{ "o1:0", "o2:0", "o4:0" }));
    QCOMPARE(windowList().size(), 3);
    QCOMPARE(listOf(w->window()->property("shouldRemovedOcrIdList")),
             (QVariantList{ QVariantMap{ { "itemIndex", 1 }, { "id", "o2" }, { "index", 1 } },
                            QVariantMap{ { "itemIndex", 2 }, { "id", "o3" }, { "index", 0 } } }));

    // Exported as shown.
    QCOMPARE(exportShown(), QStringList{ "导出到了您的桌面上" });
    QVERIFY(!PanelSteps::desktopText("OCRContent.txt").contains(QStringLiteral("第二行内容")));

    // The commit reloads the titles page alone.
    const int titles = loads(kVideo, "subtitles,titles,introduce,banner");
    s.toggleEditMode();
    QCOMPARE(server->requests(kRemove).size(), 1);
    QCOMPARE(loads(kVideo, "subtitles,titles,introduce,banner"), titles + 1);
    QCOMPARE(loads(kVideo, "tv_logos,logos"), 0);
    QTRY_COMPARE(shown(), (QStringList{ "o1:0", "o2:0", "o4:0" }));
}

// Until edit mode is left the server keeps a removed detail: a reload shows
// it again, and the removal is still sent.
void TestPlayerOcr::removedDetailComesBackOnReload()
{
    s.start(kVideo);
    s.tab(3);
    s.click(s.find(QStringLiteral("ocrLogoRadioId")));
    QTRY_COMPARE(shown(true), (QStringList{ "o6:01", "o7:0" }));
    s.toggleEditMode();
    s.click(s.find(QStringLiteral("ocrDeleteBtnId"), detail("o6", 1, true)));
    s.confirm();
    QCOMPARE(shown(true), (QStringList{ "o6:0", "o7:0" }));
    s.click(s.find(QStringLiteral("ocrLogoRadioId")));
    QTRY_COMPARE(shown(true), (QStringList{ "o6:01", "o7:0" }));

    const int logos = loads(kVideo, "tv_logos,logos");
    s.toggleEditMode();
    QCOMPARE(server->requests(kRemove).size(), 1);
    QVERIFY(server->requests(kRemove).first().toObject().value("body").toString().contains(QStringLiteral("\"id\":\"o6\"")));
    // The commit reloads the logo page, now without the detail.
    QCOMPARE(loads(kVideo, "tv_logos,logos"), logos + 1);
    QTRY_COMPARE(shown(true), (QStringList{ "o6:0", "o7:0" }));
}

// Another resource empties the logo page; it loads again for the new
// resource once it is on view.
void TestPlayerOcr::secondStartDropsLogos()
{
    s.start(kVideo);
    s.tab(3);
    s.click(s.find(QStringLiteral("ocrLogoRadioId")));
    QTRY_COMPARE(shown(true), (QStringList{ "o6:01", "o7:0" }));

    s.start(QStringLiteral("r-text-second"));
    QCOMPARE(windowList(true), QVariantList());
    QCOMPARE(loads("r-text-second", "tv_logos,logos"), 0);
    s.tab(3);
    QVERIFY(s.find(QStringLiteral("ocrLogoPageId"))->isVisible());
    QTRY_COMPARE(loads("r-text-second", "tv_logos,logos"), 1);
    QTRY_COMPARE(shown(true), QStringList{ "q1:1" });
    QCOMPARE(exportShown(), QStringList{ "导出到了您的桌面上" });
    QCOMPARE(PanelSteps::desktopText("OCRContent.txt"), QStringLiteral("时码：00:00:00:00-00:00:01:00\n类型：角标\n内容：另一台\n"));
}

QTEST_MAIN(TestPlayerOcr)
#include "tst_playerocr.moc"
