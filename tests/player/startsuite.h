#pragma once

// The fixture of the suites that start the real window as the program
// starts it (tst_playersecondstart, tst_playervalues): the real window with
// a real ResModel under the offscreen platform, made for each case, and the
// program's own start-up load against the fake resource server over HTTP
// (tests/fixtures/player/resources.json).

#include "fakeserverprocess.h"
#include "playersettings.h"
#include "playerwindow.h"
#include "startupload.h"

#include <QQmlContext>
#include <QtTest>

namespace PlayerTest {

class StartSuite
{
public:
    void startSuite()
    {
        QString error;
        QVERIFY2(startSuiteServer(server, QStringLiteral(VISTREL_FIXTURE_DIR "/resources.json"), &error),
                 qPrintable(error));
    }

    void initCase()
    {
        QVERIFY(server->reset());
        clearLog();
        takeWarnings();
    }

    void cleanupCase()
    {
        w.reset();
        model.reset();
        QCOMPARE(warningsBesidesMissingPictures(), QStringList());
    }

    // A start parameter of user u1 as the client writes it, without the "?".
    QString param(const QString &resource, const QString &more = QString()) const
    {
        return QStringLiteral("pos=900|0&height=880&tenantId=t1&userId=u1&userName=zhangwei&url=%1&resourceId=%2"
                              "&isProductLib=1%3&theme=0")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(server->baseUrl())), resource, more);
    }

    // Parses the first start's parameter and makes the window and the model
    // object as the program does, without loading anything yet.
    void makePlayer(const QString &firstParam)
    {
        launcher::resetSettings();
        launcher::parseParam(firstParam);
        w.reset(new PlayerWindow);
        QVERIFY2(w->open(QPoint(launcher::initPostionX, launcher::initPostionY), launcher::height, false),
                 qPrintable(w->error()));
        model.reset(new ResModel(w->window()));
    }

    // The program's start-up load.
    void startUpLoad() { launcher::runStartUpLoad(*model, *w->window(), *w->engine().rootContext()); }

    void startPlayer(const QString &resource)
    {
        makePlayer(param(resource));
        startUpLoad();
    }

    QQuickItem *find(const QString &name, QQuickItem *under = nullptr) const { return w->visualItem(name, under); }

    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QVERIFY2(item->isVisible(), qPrintable(item->objectName()));
        QTest::mouseClick(w->window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // Warnings, less the lines of face pictures that are not there (the
    // fixture's f4 has none, on purpose).
    QStringList warningsBesidesMissingPictures()
    {
        QStringList kept;
        for (const QString &warning : takeWarnings()) {
            if (!warning.contains(QLatin1String("no-such-face.jpg")))
                kept << warning;
        }
        return kept;
    }

    QScopedPointer<FakeServerProcess> server;
    // The window goes before the model object, whose context property its
    // bindings read.
    QScopedPointer<ResModel> model;
    QScopedPointer<PlayerWindow> w;
};

} // namespace PlayerTest
