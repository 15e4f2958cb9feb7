// Every QML document and script packed under qrc:/qml loads and instantiates
// without a single warning, inside a stand-in main window that offers what the
// shell's documents reach through G.root (theme object, movable, inloading).

#include "qmlwarnings.h"
#include "qmltypes.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopedPointer>
#include <QtTest>

// The rows share one engine and one window, so script state that a document changes would outlive
// its row. Each row therefore ends by calling resetShared on the harness, which puts the window
// back as the shared root.
class TstQmlLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loadsWithoutWarnings_data();
    void loadsWithoutWarnings();

private:
    QQmlEngine *engine = nullptr;
    QQuickWindow *window = nullptr;
};

// G.initMain runs once the window is complete, so documents created later find a root that already
// has its theme and flags.
static const char harnessSource[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/qml/config"
import "qrc:/qml/js/global.js" as G

Window {
    id: root
    width: 1100
    height: 730
    property bool movable: true
    property bool inloading: false
    property alias config: theme
    signal exit()
    function toLogoutAndReboot() {}
    function showToast(text) {}
    // A document that sets the shared root (the shell) hands it back here;
    // on a child, as the root offers only what the main window offers.
    QtObject {
        objectName: "harness"
        function resetShared() { G.initMain(root) }
    }
    Config { id: theme }
    Component.onCompleted: G.initMain(root)
}
)";

void TstQmlLoad::initTestCase()
{
    // Installed before the engine exists, so that warnings raised while the harness itself loads
    // are caught as well.
    QmlWarnings::install();
    engine = new QQmlEngine(this);
    QQmlComponent harness(engine);
    harness.setData(harnessSource, QUrl(QStringLiteral("qrc:/qml/tst_qmlload_harness.qml")));
    QObject *obj = harness.create();
    QVERIFY2(obj, qPrintable(harness.errorString()));
    window = qobject_cast<QQuickWindow *>(obj);
    QVERIFY(window);
    QCoreApplication::processEvents();
    const QStringList warnings = QmlWarnings::take();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void TstQmlLoad::cleanupTestCase()
{
    // The engine is a child of the test object and goes with it later, so the window is destroyed
    // while its engine still lives.
    delete window;
    window = nullptr;
}

void TstQmlLoad::loadsWithoutWarnings_data()
{
    QTest::addColumn<QString>("path");
    QStringList paths;
    QDirIterator it(QStringLiteral(":/qml"), QStringList{QStringLiteral("*.qml"), QStringLiteral("*.js")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    // QDirIterator promises no order; sorting keeps the row order the same from run to run.
    paths.sort();
    // The resources are linked in at all: the theme and the shared state are always there.
    QVERIFY(paths.contains(QStringLiteral(":/qml/config/Config.qml")));
    QVERIFY(paths.contains(QStringLiteral(":/qml/js/global.js")));
    for (const QString &p : qAsConst(paths))
        QTest::newRow(qPrintable(p)) << p;
}

void TstQmlLoad::loadsWithoutWarnings()
{
    QFETCH(QString, path);
    // The iterator gives ":/qml/x.qml", and the prefix turns it into the URL "qrc:/qml/x.qml".
    const QUrl url(QStringLiteral("qrc") + path);

    QScopedPointer<QQmlComponent> component(new QQmlComponent(engine));
    if (path.endsWith(QLatin1String(".js"))) {
        // A script cannot be instantiated by itself, so a tiny document imports it and the engine
        // has to parse and run it.
        const QByteArray source = "import QtQml 2.15\nimport \"" + url.toString().toUtf8()
                                  + "\" as Script\nQtObject {}\n";
        component->setData(source, QUrl(QStringLiteral("qrc:/qml/tst_qmlload_script.qml")));
    } else {
        component->loadUrl(url);
    }
    QVERIFY2(component->isReady(), qPrintable(component->errorString()));

    // Creation is split in two so that an item has its parent before its bindings settle and
    // Component.onCompleted runs.
    QObject *obj = component->beginCreate(engine->rootContext());
    QVERIFY2(obj, qPrintable(component->errorString()));
    if (auto *item = qobject_cast<QQuickItem *>(obj))
        item->setParentItem(window->contentItem());
    component->completeCreate();
    QCoreApplication::processEvents();
    // Deleted before the warnings are taken, so that bindings which complain during destruction
    // count against this row and not the next.
    delete obj;
    QCoreApplication::processEvents();
    QMetaObject::invokeMethod(window->findChild<QObject *>(QStringLiteral("harness")), "resetShared");

    const QStringList warnings = QmlWarnings::take();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(qml);
    QGuiApplication app(argc, argv);
    registerLauncherQmlTypes();
    TstQmlLoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qmlload.moc"
