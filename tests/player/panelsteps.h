#pragma once

// Steps of the panel suites in the real window: a resource loaded as a
// second start loads it, clicks and typing as a user makes them, the
// window's notices, the confirmation, drop-down entries and the files on
// the desktop of the suite's home.

#include "fakeserverprocess.h"
#include "localprobes.h"
#include "playersettings.h"
#include "playerwindow.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QJSValue>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace PlayerTest {

class PanelSteps
{
public:
    PlayerWindow *w = nullptr;
    FakeServerProcess *server = nullptr;

    // The fake server on the panels' fixture, and the window of the given
    // height with its model, for the whole suite.
    void setUp(int height)
    {
        QString error;
        QVERIFY2(startSuiteServer(ownServer, QStringLiteral(VISTREL_FIXTURE_DIR "/speechtext.json"), &error),
                 qPrintable(error));
        server = ownServer.data();
        ownWindow.reset(new PlayerWindow);
        w = ownWindow.data();
        QVERIFY2(w->open(QPoint(900, 0), height), qPrintable(w->error()));
    }

    // Before each test: out of edit mode with nothing pending (without
    // sending or reloading), no pop-up open, the server's state, the
    // settings and the desktop as at the start, the log empty.
    void reset()
    {
        w->leaveEditing({ "alertId", "myMessageDialog" });
        QVERIFY(server->clearFaults());
        QVERIFY(server->reset());
        QVERIFY(resetDesktop());
        launcher::resetSettings();
        launcher::theme = 0;
        clearLog();
        noticeMark = 0;
        takeWarnings();
    }

    // The window goes before the application object.
    void tearDown()
    {
        w = nullptr;
        ownWindow.reset();
    }

    // The real load sequence for one resource, as a second start runs it.
    void start(const QString &resource, const QString &extra = QString())
    {
        const QString base = QString::fromLatin1(QUrl::toPercentEncoding(server->baseUrl()));
        w->model()->messageReceived(QStringLiteral("url=%1&tenantId=t1&userId=u1&userName=zhangwei&resourceId=%2"
                                                   "&isProductLib=1&theme=%3%4")
                                        .arg(base, resource, QString::number(launcher::theme), extra));
        QCOMPARE(mapOf(w->window()->property("mResInfo")).value("id").toString(), resource);
    }

    QQuickItem *find(const QString &name, QQuickItem *under = nullptr) const { return w->visualItem(name, under); }

    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QVERIFY2(item->isVisible(), qPrintable(item->objectName()));
        // The click goes where the item is laid out: on a loaded machine a
        // layout change (a panel just shown, a list just loaded) may not be
        // polished yet, and the click would land where the item used to be.
        QVERIFY(QQuickTest::qWaitForPolish(w->window()));
        QTest::mouseClick(w->window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    void tab(int index)
    {
        static const char *const tabs[] = { "tabBtnInfoId", "tabBtnVoiceId", "tabBtnFaceId", "tabBtnOcrId" };
        QQuickItem *button = find(QLatin1String(tabs[index]));
        QVERIFY(button);
        // The tabs a resource offers are switched on when its information
        // arrives; a click before that lands on a disabled button.
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 15000);
        click(button);
        QCOMPARE(find(QStringLiteral("tabBarId"))->property("currentIndex").toInt(), index);
    }

    void toggleEditMode() { click(find(QStringLiteral("editBtnId"))); }
    bool inEditMode() const { return w->window()->property("inEditMode").toBool(); }

    // Types into the item that has the focus, one key per character.
    void typeText(const QString &typed)
    {
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, w->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // The notices shown since the last call, in order.
    QStringList takeNotices()
    {
        const QStringList lines = log();
        QStringList notices;
        for (qsizetype i = noticeMark; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(QLatin1String("alert: ")))
                notices << lines.at(i).mid(7);
        }
        noticeMark = lines.size();
        return notices;
    }

    void dismissNotice()
    {
        QObject *alert = w->object(QStringLiteral("alertId"));
        QMetaObject::invokeMethod(alert, "dissmiss");
        QTRY_VERIFY(!alert->property("visible").toBool());
    }

    // "确定" of the confirmation a panel opened.
    void confirm(bool yes = true)
    {
        QObject *dialog = w->object(QStringLiteral("myMessageDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        if (yes)
            click(w->item(QStringLiteral("confirmBtnId")));
        else
            QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }

    // Opens a drop-down box and picks an entry.
    void choose(QQuickItem *box, int entry)
    {
        click(box);
        QObject *menu = box ? box->findChild<QObject *>(QStringLiteral("comboPopMenuId")) : nullptr;
        QTRY_VERIFY(menu && menu->property("opened").toBool());
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, entry));
        click(item);
        QTRY_VERIFY(!menu->property("visible").toBool());
    }

    // The desktop of the suite's home, made empty (or left out).
    static QString desktop() { return QDir::homePath() + QStringLiteral("/Desktop"); }
    static bool resetDesktop(bool present = true)
    {
        QDir(desktop()).removeRecursively();
        return !present || QDir().mkpath(desktop());
    }
    static QStringList desktopFiles()
    {
        QStringList out = QDir(desktop()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        out.sort();
        return out;
    }
    static QString desktopText(const QString &name)
    {
        QFile f(desktop() + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("<missing %1>").arg(name);
        const QByteArray bytes = f.readAll();
        if (!bytes.startsWith("\xEF\xBB\xBF"))
            return QStringLiteral("<no byte-order mark in %1>").arg(name);
        return QString::fromUtf8(bytes.mid(3));
    }

private:
    QScopedPointer<FakeServerProcess> ownServer;
    QScopedPointer<PlayerWindow> ownWindow;
    qsizetype noticeMark = 0;
};

} // namespace PlayerTest
