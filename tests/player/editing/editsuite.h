#pragma once

// The fixture of the editing suites (tst_playerediting, tst_playerfaces):
// one real player window with a real ResModel under the offscreen platform
// for the whole suite, against the fake resource server over HTTP (its
// request record and the state it keeps: the r-edit-* resources of
// tests/fixtures/player/resources.json), and the steps a user takes in it.

#include "fakeserverprocess.h"
#include "loadrecord.h"
#include "localprobes.h"
#include "playersettings.h"
#include "playerwindow.h"
#include "serverwait.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QtQuickTest/quicktest.h>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

namespace PlayerTest {


inline const QString kChange = QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/updateIntelMetadataBatch");
inline const QString kRemove = QStringLiteral("/resourcemanagerservice/api/resource/intelcatalogdata/remove");
inline const QString kMetadataValue = QStringLiteral("/resourcemanagerservice/api/metadata/value");
inline const QString kVideo = QStringLiteral("r-edit-video");

inline QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

inline QJsonArray one(const QJsonValue &value)
{
    QJsonArray array;
    array.append(value);
    return array;
}

// The bodies the window's step sends, as the server receives them.
inline QJsonObject voiceRemoval(const QJsonArray &ids, const QString &resource = kVideo)
{
    return { { "datalist", one(QJsonObject{ { "type", "ResourceInfoVoice" }, { "datalist", ids } }) },
             { "tenantId", "t1" }, { "rootId", "" }, { "resourceId", resource }, { "operatorId", "u1" },
             { "userName", "zhangwei" } };
}

inline QJsonObject ocrRemoval(const QJsonArray &details)
{
    return { { "datalist", one(QJsonObject{ { "datalist", details }, { "type", "ResourceInfoOcr" } }) },
             { "resourceId", kVideo }, { "operatorId", "u1" } };
}

inline QJsonObject correction(const QString &type, const QJsonArray &entries, const QString &resource = kVideo)
{
    return { { "datalist", one(QJsonObject{ { "type", type }, { "datalist", entries } }) }, { "resourceId", resource },
             { "operatorId", "u1" } };
}

inline QJsonObject withPath(QJsonObject fault, const QString &path)
{
    fault.insert("path", path);
    return fault;
}

inline QJsonObject requestOf(const QString &method, const QString &path, const QJsonObject &body)
{
    return { { "method", method }, { "path", path }, { "body", compact(body) } };
}


class EditSuite
{
public:
    // One window for the whole suite, as the player keeps one for every
    // resource it is given: each test begins with a new load, after the
    // window has been brought out of edit mode with nothing pending and no
    // pop-up open.
    void startSuite();
    void initCase();
    void cleanupCase();
    void endSuite();

    // The real load sequence for one resource, as a second start runs it.
    void start(const QString &resource, bool productLib = true, const QString &user = QStringLiteral("u1"));
    QQuickItem *find(const QString &name) const { return w->visualItem(name); }
    QQuickItem *inItem(QQuickItem *root, const QString &name) const { return root ? w->visualItem(name, root) : nullptr; }
    QQuickItem *face(const QString &id) const { return find(QStringLiteral("faceItem:") + id); }
    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton);
    void clickAt(QQuickItem *item, QPointF local);
    void tab(int index);
    void toggleEditMode() { click(find(QStringLiteral("editBtnId"))); }
    // Types into the item that has the focus, one key per character.
    void typeText(const QString &typed)
    {
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, w->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    bool inEditMode() const { return w->window()->property("inEditMode").toBool(); }
    QVariant invoke(const char *function, const QVariantList &args);
    // Opens the confirmation as a panel does and presses "确定".
    void confirmDeletion(const QString &id, const QJsonObject &data);
    QObject *menuOf(QQuickItem *box) const;
    QQuickItem *menuEntry(QObject *menu, int index) const;
    void chooseGroup(const QString &faceId, int entry);
    void chooseKnown(int entry);
    // The notices shown since the last call, in order.
    QStringList takeNotices();
    void dismissNotice();
    // The change requests of the record, in order: method, path, body.
    QJsonArray changes();
    QStringList shownFaces() const;
    QString text(QQuickItem *item) const { return item ? item->property("text").toString() : QStringLiteral("<none>"); }
    // Warnings, less the lines of face pictures that are not there (the
    // fixture's f4 has none, on purpose).
    QStringList warningsBesidesMissingPictures();

    QScopedPointer<FakeServerProcess> server;
    QScopedPointer<PlayerWindow> w;
    quint16 playerPort = 0;
    int noticeMark = 0;
};


inline void EditSuite::startSuite()
{
    QString error;
    QVERIFY2(startSuiteServer(server, QStringLiteral(VISTREL_FIXTURE_DIR "/resources.json"), &error), qPrintable(error));
    // The suite's player port, moved before the first test.
    playerPort = quint16(qEnvironmentVariableIntValue("VISTREL_TEST_PLAYER_UDP_PORT"));
    QVERIFY(playerPort);

    w.reset(new PlayerWindow);
    // Tall enough for the whole face list of the fixture.
    QVERIFY2(w->open(QPoint(900, 0), 880), qPrintable(w->error()));
    // Until the first resource the edit button hides.
    QVERIFY(!find(QStringLiteral("editBtnId"))->isVisible());
}

inline void EditSuite::initCase()
{
    QVERIFY(server->clearFaults());
    w->leaveEditing({ "alertId", "myMessageDialog", "faceKnownMenuId" });

    launcher::resetSettings();
    launcher::theme = QByteArray(QTest::currentTestFunction()) == "editButtonTheme" ? 1 : 0;
    QVERIFY(server->reset());
    clearLog();
    takeWarnings();
    noticeMark = 0;
}

inline void EditSuite::cleanupCase()
{
    QCOMPARE(warningsBesidesMissingPictures(), QStringList());
}

inline void EditSuite::endSuite()
{
    w.reset();
}

inline QStringList EditSuite::warningsBesidesMissingPictures()
{
    QStringList kept;
    for (const QString &warning : takeWarnings()) {
        if (!warning.contains(QLatin1String("no-such-face.jpg")))
            kept << warning;
    }
    return kept;
}

inline void EditSuite::start(const QString &resource, bool productLib, const QString &user)
{
    const QString base = QString::fromLatin1(QUrl::toPercentEncoding(server->baseUrl()));
    w->model()->messageReceived(QStringLiteral("url=%1&tenantId=t1&userId=%2&userName=zhangwei&resourceId=%3"
                                               "&isProductLib=%4&theme=%5")
                                    .arg(base, user, resource, productLib ? QStringLiteral("1") : QStringLiteral("0"),
                                         QString::number(launcher::theme)));
    const QVariantMap info = mapOf(w->window()->property("mResInfo"));
    QCOMPARE(info.value("id").toString(), resource);
}

inline void EditSuite::click(QQuickItem *item, Qt::MouseButton button)
{
    QVERIFY(item);
    QVERIFY2(item->isVisible(), qPrintable(item->objectName()));
    // Clicked where it is laid out: a new resource's detail changes the
    // tabs' widths, and on a loaded machine that layout may not be polished
    // yet, so the click would land where the item used to be.
    QVERIFY(QQuickTest::qWaitForPolish(w->window()));
    QTest::mouseClick(w->window(), button, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

inline void EditSuite::clickAt(QQuickItem *item, QPointF local)
{
    QVERIFY(item);
    QVERIFY(QQuickTest::qWaitForPolish(w->window()));
    QTest::mouseClick(w->window(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
}

inline void EditSuite::tab(int index)
{
    static const char *const tabs[] = { "tabBtnInfoId", "tabBtnVoiceId", "tabBtnFaceId", "tabBtnOcrId" };
    click(find(QLatin1String(tabs[index])));
    QCOMPARE(find(QStringLiteral("tabBarId"))->property("currentIndex").toInt(), index);
}

inline QVariant EditSuite::invoke(const char *function, const QVariantList &args)
{
    QVariant result;
    QVariantList a = args;
    while (a.size() < 5)
        a << QVariant();
    QGenericArgument g[5];
    for (int i = 0; i < 5; ++i)
        g[i] = i < args.size() ? Q_ARG(QVariant, a[i]) : QGenericArgument();
    if (!QMetaObject::invokeMethod(w->window(), function, Q_RETURN_ARG(QVariant, result), g[0], g[1], g[2], g[3], g[4]))
        qWarning() << "window function not called:" << function;
    return result;
}

inline void EditSuite::confirmDeletion(const QString &id, const QJsonObject &data)
{
    invoke(id.startsWith(QLatin1String("删除语音")) || id.startsWith(QLatin1String("删除OCR")) ? "confirmDeletVoice"
                                                                                             : "confirmDelTimeCode",
           { id, QVariant(data), QStringLiteral("确认删除"), QStringLiteral("确定删除?") });
    QObject *dialog = w->object(QStringLiteral("myMessageDialog"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    click(w->item(QStringLiteral("confirmBtnId")));
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

inline QObject *EditSuite::menuOf(QQuickItem *box) const
{
    return box ? box->findChild<QObject *>(QStringLiteral("comboPopMenuId")) : nullptr;
}

inline QQuickItem *EditSuite::menuEntry(QObject *menu, int index) const
{
    QQuickItem *entry = nullptr;
    if (menu)
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, index));
    return entry;
}

inline void EditSuite::chooseGroup(const QString &faceId, int entry)
{
    QQuickItem *box = inItem(face(faceId), QStringLiteral("faceGroupBoxId"));
    click(box);
    QObject *menu = menuOf(box);
    QTRY_VERIFY(menu && menu->property("opened").toBool());
    click(menuEntry(menu, entry));
    QTRY_VERIFY(!menu->property("visible").toBool());
}

inline void EditSuite::chooseKnown(int entry)
{
    // The arrow zone of the "已知" button opens the menu.
    clickAt(find(QStringLiteral("faceKnownBtnId")), QPointF(90, 13));
    QObject *menu = w->object(QStringLiteral("faceKnownMenuId"));
    QTRY_VERIFY(menu->property("opened").toBool());
    click(menuEntry(menu, entry));
    QTRY_VERIFY(!menu->property("visible").toBool());
}

inline QStringList EditSuite::takeNotices()
{
    const QStringList lines = log();
    QStringList notices;
    for (int i = noticeMark; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(QLatin1String("alert: ")))
            notices << lines.at(i).mid(7);
    }
    noticeMark = int(lines.size());
    return notices;
}

inline void EditSuite::dismissNotice()
{
    QObject *alert = w->object(QStringLiteral("alertId"));
    QMetaObject::invokeMethod(alert, "dissmiss");
    QTRY_VERIFY(!alert->property("visible").toBool());
}

inline QJsonArray EditSuite::changes()
{
    QJsonArray out;
    for (const QJsonValue &r : server->requests()) {
        const QJsonObject request = r.toObject();
        const QString path = request.value("path").toString();
        if (path != kChange && path != kRemove && path != kMetadataValue)
            continue;
        const QJsonObject body = QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object();
        out.append(requestOf(request.value("method").toString(), path, body));
    }
    return out;
}

inline QStringList EditSuite::shownFaces() const
{
    QStringList ids;
    for (const QVariant &record : listOf(find(QStringLiteral("faceInfoId"))->property("faceInfoList")))
        ids << mapOf(record).value("id").toString();
    return ids;
}

} // namespace PlayerTest
