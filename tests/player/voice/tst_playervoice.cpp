// The voice panel in the real player window with a real ResModel under the
// offscreen platform, against the fake resource server over HTTP
// (tests/fixtures/player/speechtext.json): the keyword search and its
// steps, markup in the texts, the two views, corrections and deletions in
// edit mode, the exports to the desktop of the suite's home, and the seek
// from a time code.
#include "panelsteps.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

using namespace PlayerTest;

namespace {

const QString kVideo = QStringLiteral("r-text-video");
// Tests count the requests under this path: one after a correction was typed, none when editors
// were opened and closed without typing.
const QString kChange = QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/updateIntelMetadataBatch");

// The mark expected around a match that is not the current one. Rows are compared character by
// character, so the quotes and the colour's upper case must stay as they are.
QString y(const QString &k)
{
    return QStringLiteral("<font color='#A4A406'>%1</font>").arg(k);
}

// The mark expected around the current match. With the counter at 2/3, the second match carries it
// and the other two carry y().
QString r(const QString &k)
{
    return QStringLiteral("<font color='red'>%1</font>").arg(k);
}

} // namespace

// One window serves all tests: initTestCase sets it up, init puts it back before each test or data
// row, and each test then starts its own resource and opens tab 1 before it looks at the panel.
class TestPlayerVoice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void languageAndLook_data();
    void languageAndLook();
    void searchAndStep();
    void searches_data();
    void searches();
    void markupStaysText();
    void keywordLength();
    void deletionDuringSearch();
    void changedBackSendsFirstText();
    void savedTextIsExported();
    void exportRefused_data();
    void exportRefused();
    void editModeClosesEditors();
    void viewSwitchKeepsSearch();
    void timeCodeSeeks();

private:
    // Looks the row up anew by its index at each call, so after a deletion row(9) is the item that
    // now stands at index 9.
    QQuickItem *row(int index) const
    {
        return s.find(QStringLiteral("voiceItem:%1").arg(index), s.find(QStringLiteral("voiceListId")));
    }
    // Gives the row's text with its marks as a string, not as it is rendered. A missing row gives
    // a placeholder naming the index, so the comparison fails with a readable message.
    QString shown(int index) const
    {
        QQuickItem *item = row(index);
        return item ? item->property("shownText").toString() : QStringLiteral("<no row %1>").arg(index);
    }
    void search(const QString &keyword);
    void stepDown() { s.click(s.find(QStringLiteral("searchVoiceToDownId"))); }
    void stepUp() { s.click(s.find(QStringLiteral("searchVoiceToUpId"))); }
    // Joins the two labels as current/total, such as "2/3" for the second of three matches.
    QString counter() const
    {
        return s.find(QStringLiteral("curCountTextId"))->property("text").toString() + QLatin1Char('/')
            + s.find(QStringLiteral("matchedCountTextId"))->property("text").toString();
    }
    // Whether the row stands in the middle of the list's view.
    bool centred(int index) const;
    // Reads the window's own list, which tests compare with the rows and the exported files.
    QVariantList windowList() const { return listOf(w->window()->property("voiceInfoModelList")); }
    // An export entry, and the notice it shows, which is then closed.
    QStringList exportEntry(int entry)
    {
        // The notices are read before the open one is closed, so each call returns what its own
        // entry caused and the next entry starts without a notice.
        s.choose(s.find(QStringLiteral("voiceExportBoxId")), entry);
        const QStringList notices = s.takeNotices();
        s.dismissNotice();
        return notices;
    }

    PanelSteps s;
    // This pointer and the next are copies taken from s after setUp; nothing in this class deletes
    // them.
    PlayerWindow *w = nullptr;
    FakeServerProcess *server = nullptr;
};

void TestPlayerVoice::initTestCase()
{
    s.setUp(730);
    w = s.w;
    server = s.server;
}

void TestPlayerVoice::init()
{
    // w is not read again here, so the window from initTestCase stays in use, and the view and the
    // search text a test left must be put back.
    s.reset();
    // Each test starts from the time-coded view with an empty search field.
    s.find(QStringLiteral("radioBtn1Id"))->setProperty("checked", true);
    s.find(QStringLiteral("searchInputId"))->setProperty("text", QString());
}

void TestPlayerVoice::cleanup()
{
    // A test that expects warnings has to take them itself, as exportRefused does; whatever is
    // left fails the test, with the first difference printed.
    QCOMPARE(takeWarnings(), QStringList());
}

void TestPlayerVoice::cleanupTestCase()
{
    s.tearDown();
}

// Searches as a user does, by keyboard and Return. The log line shows that the keyword reached the
// search box. A failed check here only leaves this helper; the calling test goes on but is still
// marked as failed.
void TestPlayerVoice::search(const QString &keyword)
{
    QQuickItem *field = s.find(QStringLiteral("searchInputId"));
    field->forceActiveFocus();
    // The old text is deleted, not just selected: for an empty keyword nothing is typed
    // afterwards, and a selection alone would leave the old keyword in the field.
    QTest::keyClick(w->window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w->window(), Qt::Key_Delete);
    s.typeText(keyword);
    QTest::keyClick(w->window(), Qt::Key_Return);
    QVERIFY(PlayerTest::logContains(QStringLiteral("SearchBox searchInputId: ") + keyword));
}

// Compares the middle of the row with the middle of the list. In a list 400 high, a row whose
// middle is at 201 counts as centred and one at 202 does not. A missing list or row gives false,
// so QTRY_VERIFY keeps trying.
bool TestPlayerVoice::centred(int index) const
{
    QQuickItem *list = s.find(QStringLiteral("voiceListId"));
    QQuickItem *item = row(index);
    if (!list || !item)
        return false;
    // Mapped to the list itself, so the result changes as the list scrolls.
    const qreal middle = item->mapToItem(list, QPointF(0, item->height() / 2)).y();
    return qAbs(middle - list->height() / 2) < 1.5;
}

// --- the language label and the rows' look -----------------------------------

void TestPlayerVoice::languageAndLook_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("theme");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("icon");
    QTest::newRow("cn") << "r-text-cn" << 0 << "普通话" << "qrc:/images/timeaxis-normal.svg";
    QTest::newRow("en") << "r-text-en" << 1 << "英语" << "qrc:/images/timeaxis-back.svg";
    QTest::newRow("cn-en") << "r-text-cnen" << 0 << "中、英双语" << "qrc:/images/timeaxis-normal.svg";
    QTest::newRow("hk") << "r-text-hk" << 0 << "粤语" << "qrc:/images/timeaxis-normal.svg";
    // A language without a label of its own is expected to show the same label as "cn".
    QTest::newRow("another code") << "r-text-jp" << 1 << "普通话" << "qrc:/images/timeaxis-back.svg";
}

void TestPlayerVoice::languageAndLook()
{
    QFETCH(QString, resource);
    QFETCH(int, theme);
    QFETCH(QString, label);
    QFETCH(QString, icon);

    // Set before the resource starts, so that the rows are filled under the theme being tested.
    launcher::theme = theme;
    s.start(resource);
    s.tab(1);
    QCOMPARE(s.find(QStringLiteral("textLanguageId"))->property("text").toString(), label);
    // Searched inside row 0, since other rows can hold an item of the same name.
    QQuickItem *axis = s.find(QStringLiteral("imgTimeAxis"), row(0));
    QVERIFY(axis);
    QCOMPARE(axis->property("source").toUrl().toString(), icon);
    // The right address alone would not reveal a picture that cannot be loaded; the status reaches
    // Ready only once it has been.
    QTRY_COMPARE(axis->property("status").toInt(), 1 /* Image.Ready */);
    // The radio indicator follows the theme.
    QQuickItem *indicator = s.find(QStringLiteral("radioIndicator"), s.find(QStringLiteral("radioBtn1Id")));
    QCOMPARE(indicator->property("color").value<QColor>(), QColor(theme ? "#3C3F42" : "#E6E8F2"));
}

// --- search ---------------------------------------------------------------------

// "新闻" twice in segment 8 and once in segment 9.
void TestPlayerVoice::searchAndStep()
{
    s.start(kVideo);
    s.tab(1);
    search(QStringLiteral("新闻"));
    // Matches are counted, not rows: two in segment 8 and one in segment 9 make three.
    QCOMPARE(counter(), QStringLiteral("1/3"));
    QCOMPARE(shown(8), "早间" + r("新闻") + "之后是午间" + y("新闻"));
    QCOMPARE(shown(9), y("新闻") + "发布会在上午召开");
    // Waits, because the list may need time to scroll to the row.
    QTRY_VERIFY(centred(8));

    stepDown();
    QCOMPARE(counter(), QStringLiteral("2/3"));
    QCOMPARE(shown(8), "早间" + y("新闻") + "之后是午间" + r("新闻"));
    // Checked without waiting: the step from the first to the second match stays in segment 8, so
    // the row must already stand in the middle.
    QVERIFY(centred(8));

    stepDown();
    QCOMPARE(counter(), QStringLiteral("3/3"));
    // The current match has moved on to the next row, so both matches here now carry the ordinary
    // mark.
    QCOMPARE(shown(8), "早间" + y("新闻") + "之后是午间" + y("新闻"));
    QCOMPARE(shown(9), r("新闻") + "发布会在上午召开");
    QTRY_VERIFY(centred(9));

    // No wrap-around at either end.
    clearLog();
    // The log was cleared just before, so the count at the end covers only the four clicks from
    // here on.
    stepDown();
    QCOMPARE(counter(), QStringLiteral("3/3"));
    QCOMPARE(shown(9), r("新闻") + "发布会在上午召开");
    stepUp();
    stepUp();
    QCOMPARE(counter(), QStringLiteral("1/3"));
    stepUp();
    QCOMPARE(counter(), QStringLiteral("1/3"));
    QCOMPARE(shown(8), "早间" + r("新闻") + "之后是午间" + y("新闻"));
    // Of the four clicks, only 3 to 2 and 2 to 1 move the current match. The step down at 3/3 and
    // the step up at 1/3 must log nothing.
    QCOMPARE(log().filter(QStringLiteral("updateMatchedCurNum curIndex:")).size(), 2);
}

void TestPlayerVoice::searches_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("resource");
    QTest::newRow("a second search without a match") << "不存在" << kVideo;
    QTest::newRow("Enter on an empty field") << "" << kVideo;
    // The texts contain "font" in lower case, so this row holds only while the search tells upper
    // from lower case.
    QTest::newRow("upper case against lower case") << "FONT" << kVideo;
    // Here the first search finds nothing either, so the counter must show 0/0 without earlier
    // marks to clear.
    QTest::newRow("a resource without speech") << "新闻" << "r-text-empty";
}

// After a search with matches, a second search: the counter shows 0/0,
// no row is marked, a step does nothing.
void TestPlayerVoice::searches()
{
    QFETCH(QString, second);
    QFETCH(QString, resource);

    s.start(resource);
    s.tab(1);
    search(QStringLiteral("新闻"));
    search(second);
    QCOMPARE(counter(), QStringLiteral("0/0"));
    stepDown();
    QCOMPARE(counter(), QStringLiteral("0/0"));
    const QVariantList list = windowList();
    for (int i = 0; i < list.size(); ++i) {
        QQuickItem *text = s.find(QStringLiteral("conetenId"), row(i));
        QVERIFY2(text, qPrintable(QString::number(i)));
        // A row without marks goes back to plain text; together with the next check this shows
        // that no mark of the first search remains.
        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(shown(i), mapOf(list.at(i)).value("rawcontent").toString());
    }
}

// Tags, entities and a picture in the server's texts are shown as the
// characters they are, marked or not, and the picture is never fetched.
void TestPlayerVoice::markupStaysText()
{
    s.start(kVideo);
    s.tab(1);
    // Returns the characters as displayed. For rich text the text property would hold markup,
    // while getText gives the plain characters, so marked and unmarked rows can be compared with
    // the same string.
    const auto rendered = [this](int index) {
        QQuickItem *text = s.find(QStringLiteral("conetenId"), row(index));
        QString plain;
        const int length = text->property("length").toInt();
        QMetaObject::invokeMethod(text, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0), Q_ARG(int, length));
        return plain;
    };
    const QString markup = QStringLiteral("<b>加粗</b> & font 标签 &amp;");
    const QString picture = QStringLiteral("<img src=\"%1/files/remote.png\">图片说明").arg(server->baseUrl());
    QCOMPARE(rendered(10), markup);
    QCOMPARE(rendered(11), picture);

    // The keywords lie where marking could damage the text: between tags, in an entity, and in
    // "font", which is also the name of the tag used for the marks.
    for (const QString &keyword : { QStringLiteral("加粗"), QStringLiteral("&"), QStringLiteral("font"), QStringLiteral("图片") }) {
        search(keyword);
        // Only the current number is checked, as the total differs from keyword to keyword.
        QVERIFY2(counter().startsWith(QLatin1String("1/")), qPrintable(keyword + " " + counter()));
        QCOMPARE(rendered(10), markup);
        QCOMPARE(rendered(11), picture);
    }
    // The last keyword of the loop has a match in row 11, so this row is still marked and
    // therefore rich text.
    QCOMPARE(s.find(QStringLiteral("conetenId"), row(11))->property("textFormat").toInt(), int(Qt::RichText));
    // The server's own brackets and quotes are escaped, while the mark around the match stays real
    // markup.
    QCOMPARE(shown(11), "&lt;img src=&quot;" + server->baseUrl() + "/files/remote.png&quot;&gt;" + r("图片") + "说明");
    // The list keeps the raw texts.
    QCOMPARE(mapOf(windowList().at(10)).value("content").toString(), markup);
    // A picture the rows asked for would be requested as they were laid out;
    // a second gives a loaded machine time to let such a request through.
    QVERIFY(!server->waitForRequests(QStringLiteral("/files/remote.png"), 1, 1000));
}

void TestPlayerVoice::keywordLength()
{
    s.start(kVideo);
    s.tab(1);
    s.find(QStringLiteral("searchInputId"))->forceActiveFocus();
    // 23 characters are typed and the first 22 are expected to stay; the last one is dropped.
    const QString typed = QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三");
    s.typeText(typed);
    QCOMPARE(s.find(QStringLiteral("searchInputId"))->property("text").toString(), typed.left(22));
}

// --- edit mode ----------------------------------------------------------------------

void TestPlayerVoice::deletionDuringSearch()
{
    s.start(kVideo);
    s.tab(1);
    s.toggleEditMode();
    QVERIFY(s.inEditMode());
    search(QStringLiteral("新闻"));
    QCOMPARE(counter(), QStringLiteral("1/3"));
    const int before = int(windowList().size());

    // Row 9 holds the third match, so the deletion takes away a text that the running search has
    // counted.
    s.click(s.find(QStringLiteral("deleteBtnId"), row(9)));
    s.confirm();
    const QVariantList list = windowList();
    QCOMPARE(list.size(), before - 1);
    // The ids count from s00, so s10 at index 9 shows that the segment before it is gone and the
    // later ones have moved up.
    QCOMPARE(mapOf(list.at(9)).value("id").toString(), QStringLiteral("s10"));
    // Until edit mode is left, the deletion is noted in the window's list of removed ids.
    QCOMPARE(listOf(w->window()->property("shouldRemovedVoiceIdList")).size(), 1);
    // The window's list, unmarked; the keyword stays typed, the counter
    // returns to 0/0 and a step does nothing.
    QCOMPARE(counter(), QStringLiteral("0/0"));
    QTRY_COMPARE(shown(8), QStringLiteral("早间新闻之后是午间新闻"));
    QCOMPARE(shown(9), mapOf(list.at(9)).value("rawcontent").toString());
    QCOMPARE(s.find(QStringLiteral("searchInputId"))->property("text").toString(), QStringLiteral("新闻"));
    stepDown();
    QCOMPARE(counter(), QStringLiteral("0/0"));
    QCOMPARE(shown(8), QStringLiteral("早间新闻之后是午间新闻"));

    // Sent when edit mode is left.
    s.toggleEditMode();
    QCOMPARE(server->requests(QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/remove")).size(), 1);
}

void TestPlayerVoice::changedBackSendsFirstText()
{
    s.start(kVideo);
    s.tab(1);
    s.toggleEditMode();
    s.click(s.find(QStringLiteral("modifyBtnId"), row(0)));
    QQuickItem *editor = s.find(QStringLiteral("contentEditTextId"), row(0));
    QVERIFY(editor);
    // Keys go to the item with the focus, so typing has to wait for the editor to get it.
    QTRY_VERIFY(editor->hasActiveFocus());
    QCOMPARE(editor->property("text").toString(), QStringLiteral("城市道路改造工程顺利完工"));
    // Puts the cursor behind the last character, so the next one is appended and a single
    // Backspace takes it away again.
    QTest::keyClick(w->window(), Qt::Key_End);
    s.typeText(QStringLiteral("了"));
    // The change is recorded while typing, before the editor is closed or edit mode is left.
    QCOMPARE(mapOf(listOf(w->window()->property("shouldEditVoiceList")).value(0)).value("contentChange").toString(),
             QStringLiteral("城市道路改造工程顺利完工了"));
    QTest::keyClick(w->window(), Qt::Key_Backspace);
    // Closing the editor saves nothing by itself.
    s.click(s.find(QStringLiteral("modifyBtnId"), row(0)));
    QVERIFY(!s.find(QStringLiteral("contentEditTextId"), row(0)));

    s.toggleEditMode();
    const QJsonArray sent = server->requests(kChange);
    // The text equals the first one again, yet the entry recorded while typing remains and is sent
    // once.
    QCOMPARE(sent.size(), 1);
    // The recorded body is a string holding JSON, so it is parsed again; the changed segments lie
    // in a datalist inside another datalist.
    const QJsonObject body = QJsonDocument::fromJson(sent.first().toObject().value("body").toString().toUtf8()).object();
    const QJsonObject entry = body.value("datalist").toArray().first().toObject().value("datalist").toArray().first().toObject();
    QCOMPARE(entry.value("id").toString(), QStringLiteral("s00"));
    QCOMPARE(entry.value("contentChange").toString(), QStringLiteral("城市道路改造工程顺利完工"));
    QCOMPARE(s.takeNotices(), QStringList{ "保存成功" });
}

// A corrected and saved text reaches every export, a search shown or not;
// the files carry no marks. The same entry twice leaves two files.
void TestPlayerVoice::savedTextIsExported()
{
    s.start(kVideo);
    s.tab(1);
    s.toggleEditMode();
    s.click(s.find(QStringLiteral("modifyBtnId"), row(0)));
    QTRY_VERIFY(s.find(QStringLiteral("contentEditTextId"), row(0))->hasActiveFocus());
    QTest::keyClick(w->window(), Qt::Key_A, Qt::ControlModifier);
    s.typeText(QStringLiteral("更正后的文本"));
    // Edit mode is left with the editor still open, and the typed text must be saved all the same.
    s.toggleEditMode();
    QCOMPARE(s.takeNotices(), QStringList{ "保存成功" });
    // Closed here so that the first export returns only its own notice.
    s.dismissNotice();
    QCOMPARE(shown(0), QStringLiteral("更正后的文本"));
    QCOMPARE(s.find(QStringLiteral("conetenId"), row(0))->property("textFormat").toInt(), int(Qt::PlainText));

    const QStringList written{ "导出到了您的桌面上" };
    QCOMPARE(exportEntry(1), written);
    // From here on row 0 is shown with a mark, so the next three exports would reveal marks that
    // slipped into a file.
    search(QStringLiteral("文本"));
    QCOMPARE(counter(), QStringLiteral("1/1"));
    QCOMPARE(exportEntry(2), written);
    QCOMPARE(exportEntry(3), written);
    QCOMPARE(exportEntry(1), written);
    QCOMPARE(s.find(QStringLiteral("voiceExportBoxId"))->property("currentIndex").toInt(), 0);
    // Entries 1, 2, 3 and 1 were chosen. The first takes voiceContent.txt, entry 2 gets (1)
    // because that name is taken, and the last gets (2). The subtitles have their own ending and
    // need no number.
    QCOMPARE(PanelSteps::desktopFiles(),
             (QStringList{ "voiceContent(1).txt", "voiceContent(2).txt", "voiceContent.srt", "voiceContent.txt" }));

    QString plain, timed, srt;
    int cue = 1;
    for (const QVariant &v : windowList()) {
        const QVariantMap item = mapOf(v);
        plain += item.value("rawcontent").toString();
        timed += item.value("timeCodeRange").toString() + "\n" + item.value("rawcontent").toString() + "\n";
        srt += QString::number(cue++) + "\n";
    }
    // The files are compared with the window's list, so the list itself must first be shown to
    // hold the corrected text, with the second segment following directly.
    QVERIFY(plain.startsWith(QStringLiteral("更正后的文本市民们")));
    QCOMPARE(PanelSteps::desktopText("voiceContent.txt"), plain);
    QCOMPARE(PanelSteps::desktopText("voiceContent(2).txt"), plain);
    QCOMPARE(PanelSteps::desktopText("voiceContent(1).txt"), timed);
    const QString subtitles = PanelSteps::desktopText("voiceContent.srt");
    QVERIFY2(subtitles.startsWith(QStringLiteral("1\n00:00:00,000 --> 00:00:02,000\n更正后的文本\n\n2\n")), qPrintable(subtitles));
    QVERIFY(!subtitles.contains(QLatin1String("<font")));
    // Each segment gives exactly one line with times.
    QCOMPARE(subtitles.count(QLatin1String(" --> ")), windowList().size());
}

void TestPlayerVoice::exportRefused_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<QString>("notice");
    QTest::newRow("no segments") << "r-text-empty" << true << "没数据,不能导出";
    QTest::newRow("no desktop") << kVideo << false << "导出失败";
}

void TestPlayerVoice::exportRefused()
{
    QFETCH(QString, resource);
    QFETCH(bool, desktop);
    QFETCH(QString, notice);

    s.start(resource);
    s.tab(1);
    QVERIFY(PanelSteps::resetDesktop(desktop));
    for (int entry = 1; entry <= 3; ++entry) {
        QCOMPARE(exportEntry(entry), QStringList{ notice });
        // The box must return to index 0 after a refusal as well as after a successful export.
        QCOMPARE(s.find(QStringLiteral("voiceExportBoxId"))->property("currentIndex").toInt(), 0);
    }
    // Without a desktop folder, the export must not fall back to writing into the home folder.
    QCOMPARE(QDir::home().entryList(QDir::Files), QStringList());
    QCOMPARE(PanelSteps::desktopFiles(), QStringList());
    QVERIFY(!desktop || QFileInfo::exists(PanelSteps::desktop()));
    // Left in place, these warnings would fail the check in cleanup. With a desktop folder none
    // are expected, so none are taken.
    if (!desktop)
        takeWarnings(); // the refused file is logged
}

void TestPlayerVoice::editModeClosesEditors()
{
    s.start(kVideo);
    s.tab(1);
    QVERIFY(!s.find(QStringLiteral("modifyBtnId"), row(0))->isVisible());
    s.toggleEditMode();
    s.click(s.find(QStringLiteral("modifyBtnId"), row(0)));
    s.click(s.find(QStringLiteral("modifyBtnId"), row(1)));
    // Opening the second editor must not close the first.
    QVERIFY(s.find(QStringLiteral("contentEditTextId"), row(0)));
    QVERIFY(s.find(QStringLiteral("contentEditTextId"), row(1)));
    QCOMPARE(s.find(QStringLiteral("modifyBtnId"), row(0))->property("iconType").toString(), QStringLiteral("edit_confirm"));

    s.toggleEditMode();
    QVERIFY(!s.find(QStringLiteral("contentEditTextId"), row(0)));
    QVERIFY(!s.find(QStringLiteral("contentEditTextId"), row(1)));
    QVERIFY(!s.find(QStringLiteral("modifyBtnId"), row(0))->isVisible());
    // Entering edit mode again shows that the editors were really closed and not just hidden while
    // it was off.
    s.toggleEditMode();
    QVERIFY(!s.find(QStringLiteral("contentEditTextId"), row(0)));
    QCOMPARE(s.find(QStringLiteral("modifyBtnId"), row(0))->property("iconType").toString(), QStringLiteral("icon_edit_btn"));
    QVERIFY(PlayerTest::logContains(QStringLiteral("VoiceInfo onInEditModeChanged:true")));
    // Both editors were opened but nothing was typed, so no change may be sent.
    QCOMPARE(server->requests(kChange).size(), 0);
}

void TestPlayerVoice::viewSwitchKeepsSearch()
{
    s.start(kVideo);
    s.tab(1);
    search(QStringLiteral("新闻"));
    // Steps off the first match, so that a search run anew on the way back would show as 1/3
    // instead of 2/3.
    stepDown();
    QCOMPARE(counter(), QStringLiteral("2/3"));

    s.click(s.find(QStringLiteral("radioBtn2Id")));
    QVERIFY(!s.find(QStringLiteral("rectVoice1PanleId"))->isVisible());
    QVERIFY(s.find(QStringLiteral("rectVoice2PanleId"))->isVisible());
    QVERIFY(!s.find(QStringLiteral("radioBtn1Id"))->property("checked").toBool());
    QQuickItem *plain = s.find(QStringLiteral("voicePlainText"), s.find(QStringLiteral("voicePlainListId")));
    QVERIFY(plain);
    QCOMPARE(plain->property("text").toString(), QStringLiteral("城市道路改造工程顺利完工"));

    s.click(s.find(QStringLiteral("radioBtn1Id")));
    QVERIFY(s.find(QStringLiteral("rectVoice1PanleId"))->isVisible());
    QVERIFY(!s.find(QStringLiteral("rectVoice2PanleId"))->isVisible());
    QCOMPARE(counter(), QStringLiteral("2/3"));
    QCOMPARE(shown(8), "早间" + y("新闻") + "之后是午间" + r("新闻"));
    // The step goes on from the second match to the third, so the position in the search is kept
    // and not just the counter's text.
    stepDown();
    QCOMPARE(shown(9), r("新闻") + "发布会在上午召开");
}

// Pressing a time code seeks there; before the in point the window holds
// the player at the in point.
void TestPlayerVoice::timeCodeSeeks()
{
    // In point 50 is a frame number; at 25 frames a second it lies at 2000 ms.
    s.start(kVideo, QStringLiteral("&inpoint=50"));
    QVERIFY(w->waitLoaded());
    // Paused first, so that playback does not move the position away from the place sought.
    QMetaObject::invokeMethod(w->player(), "pause");
    QTRY_COMPARE(w->playbackState(), 2 /* paused */);
    s.tab(1);
    s.click(s.find(QStringLiteral("timeCodeId"), row(3)));
    // Row 3 begins at 6000 ms, behind the in point, so the position is reached unchanged.
    QTRY_COMPARE(w->position(), qint64(6000));
    s.click(s.find(QStringLiteral("timeCodeId"), row(0)));
    // Row 0 begins at 0 ms, before the in point, so the player ends at 2000 ms.
    QTRY_COMPARE(w->position(), qint64(2000));
}

QTEST_MAIN(TestPlayerVoice)
#include "tst_playervoice.moc"
