// A logout while a real Qt Quick Controls 1.4 TreeView shows the production
// library's tree: the view lets go of the nodes the logout destroys before
// it makes rows again (AddressSanitizer watches), and the nodes are freed
// (LeakSanitizer).

#include "treefixture.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

using namespace libraryfixture;
using namespace treefixture;

class TstTreeView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(startTreeSuite(server), qPrintable(server.errorString()));
        resetClientState();
    }

    // The QML tree view indexes nodes that the logout destroys; the model's
    // reset makes it let go before it builds rows again. A short window shows
    // a few rows; made tall after the logout, the view makes the rows below.
    void logoutUnderTreeView()
    {
        ServerFolders folders(server);
        for (int i = 0; i < 20; ++i)
            folders.add(folder(QStringLiteral("z-%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("叶%1").arg(i),
                               "_PUBLIC_DOMAIN_"));
        QVERIFY(folders.push());
        Production t;
        QVERIFY(t.login());
        for (const char *id : {"f-news", "p-election"})
            QVERIFY(t.load(QString::fromLatin1(id)));
        QQmlEngine engine;
        engine.rootContext()->setContextProperty("treeModel", &t.model);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick 2.15
            import QtQuick.Window 2.15
            import QtQuick.Controls 1.4
            Window {
                width: 320; height: 40; visible: true
                property alias view: tree
                TreeView {
                    id: tree
                    anchors.fill: parent
                    model: treeModel
                    TableViewColumn { role: "nodeName"; title: "name"; width: 300 }
                }
            })",
                          QUrl());
        std::unique_ptr<QObject> created(component.create());
        QVERIFY2(created, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(created.get());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QObject *view = window->property("view").value<QObject *>();
        for (const char *id : {"_GROUP_DOMAIN_", "p-election", "_PUBLIC_DOMAIN_", "f-news"})
            QVERIFY(QMetaObject::invokeMethod(view, "expand", Q_ARG(QVariant, QVariant::fromValue(t.at(id)))));
        // Each grab renders a frame.
        window->grabWindow();
        t.model.logout();
        window->resize(320, 3000);
        window->grabWindow();
        QVERIFY(t.load("_PUBLIC_DOMAIN_"));
        window->grabWindow();
    }

private:
    FakeServerProcess server{FakeServerProcess::libraryFixturePath()};
};

QTEST_MAIN(TstTreeView)
#include "tst_treeview.moc"
