// The library tool bar's "导入文件夹" with Qt's real folder dialog under X:
// the dialog is opened through the tool bar, driven with mouse events on its
// own widgets, and the folder the tool bar hands to the import dialog is the
// one the user selected, not the one the dialog happened to show.

#include "qmlwarnings.h"
#include "qmltypes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QPushButton>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QtTest>

// The tool bar in a window that stands in for the shell, with an import
// dialog that records what it is asked to import.
static const char harnessSource[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/qml/config"
import "qrc:/qml/resourceLib"
import "qrc:/qml/js/global.js" as G

Window {
    id: root
    width: 1000
    height: 600
    visible: true
    property bool movable: true
    property bool inloading: false
    property alias config: theme
    // The test's handles, on a child: the root offers only what the main
    // window offers.
    QtObject {
        objectName: "record"
        property alias toolBar: bar
    }
    function showToast(text) {}
    function showLoading() {}
    function hideLoading() {}
    Config { id: theme }
    QtObject {
        id: importRecorder
        objectName: "importRecorder"
        property var folders: []
        function importFolderInAllFilesTo(folder, xDelta, isAssetLib) {
            folders = folders.concat([String(folder)]);
        }
    }
    Component.onCompleted: {
        G.initMain(root);
        G.importFileDialog = importRecorder;
        // A personal folder: the tool bar asks the server nothing before importing.
        G.selectedTreeModelJsonData = {"folderId": "f-mine", "domainType": 2, "canUpload": true};
        G.currentFolderPathJson = [{"id": "f-mine", "folderName": "我的", "canUpload": true}];
    }
    PanToolsBar { id: bar; width: parent.width }
}
)";

class TstFolderChooser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void importsTheSelectedFolder_data();
    void importsTheSelectedFolder();

private:
    QFileDialog *openDialog();
    QQmlEngine *engine = nullptr;
    QQuickWindow *window = nullptr;
    QObject *recorder = nullptr;
    QTemporaryDir dir;
};

void TstFolderChooser::initTestCase()
{
    QmlWarnings::install();
    QVERIFY(dir.isValid());
    engine = new QQmlEngine(this);
    QQmlComponent harness(engine);
    harness.setData(harnessSource, QUrl(QStringLiteral("qrc:/qml/tst_folderchooser_harness.qml")));
    QObject *obj = harness.create();
    QVERIFY2(obj, qPrintable(harness.errorString()));
    window = qobject_cast<QQuickWindow *>(obj);
    QVERIFY(window);
    recorder = window->findChild<QObject *>(QStringLiteral("importRecorder"));
    QVERIFY(recorder);
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TstFolderChooser::cleanupTestCase()
{
    delete window;
    window = nullptr;
    const QStringList warnings = QmlWarnings::take();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// Opens the chooser through the tool bar's own function and returns Qt's dialog.
QFileDialog *TstFolderChooser::openDialog()
{
    QObject *bar = window->findChild<QObject *>(QStringLiteral("record"))->property("toolBar").value<QObject *>();
    if (!bar || !QMetaObject::invokeMethod(bar, "importFolder"))
        return nullptr;
    QPointer<QFileDialog> found;
    const auto visibleDialog = [&found]() {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QFileDialog *>(w);
            if (d && d->isVisible())
                found = d;
        }
        return !found.isNull();
    };
    if (!QTest::qWaitFor(visibleDialog, 15000))
        return nullptr;
    return found;
}

void TstFolderChooser::importsTheSelectedFolder_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("enter");
    // The names hold what a URL must carry through: a blank, "%", "#", CJK.
    QTest::newRow("sub-folder selected in the list") << QStringLiteral("素材 50%#1") << false;
    QTest::newRow("sub-folder entered, nothing selected") << QStringLiteral("采访") << true;
}

void TstFolderChooser::importsTheSelectedFolder()
{
    QFETCH(QString, target);
    QFETCH(bool, enter);
    const QString shown = dir.path() + (enter ? QStringLiteral("/entered") : QStringLiteral("/selected"));
    const QString wanted = shown + QLatin1Char('/') + target;
    QVERIFY(QDir().mkpath(wanted));
    QVERIFY(QDir().mkpath(shown + QStringLiteral("/其他")));
    recorder->setProperty("folders", QVariantList());

    QFileDialog *dialog = openDialog();
    QVERIFY2(dialog, "the tool bar opened no folder dialog");
    QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
    dialog->setDirectory(shown);

    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    auto *model = dialog->findChild<QFileSystemModel *>();
    QVERIFY(list && model);
    // The file system model fills in on its own thread.
    QModelIndex index;
    QTRY_VERIFY_WITH_TIMEOUT((index = model->index(wanted)).isValid() && list->visualRect(index).isValid(), 15000);
    const QPoint at = list->visualRect(index).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTRY_VERIFY_WITH_TIMEOUT(list->selectionModel()->isSelected(index), 15000);
    if (enter) {
        // Return on the highlighted folder opens it (it is empty inside).
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(dialog->directory()).absolutePath(), QDir(wanted).absolutePath(), 15000);
    }

    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QAbstractButton *choose = buttons->button(QDialogButtonBox::Open);
    QVERIFY(choose && choose->isEnabled());
    QTest::mouseClick(choose, Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(recorder->property("folders").toList().size(), 1, 15000);
    const QUrl got(recorder->property("folders").toList().constFirst().toString());
    QCOMPARE(got.toLocalFile(), wanted);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 15000);
}

int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(qml);
    // Qt's widget folder dialog needs the widget application, as the client has.
    QApplication app(argc, argv);
    registerLauncherQmlTypes();
    TstFolderChooser test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_folderchooser.moc"
