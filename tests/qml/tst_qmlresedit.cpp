// Qt Quick Test runner for the library's edit dialogs (tests/resedit/): the
// dialogs over the real library model, talking to the fake server over HTTP,
// with the real clipboard. The tests reach the server and the model's shell
// calls through the context object "Fixture". Any warning of a QML document
// while the tests run fails the run.

#include "../resmodelfixture.h"
#include "framelesswindow.h"
#include "qmltypes.h"
#include "fixturequicktest.h"
#include "standincheck.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

class Fixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *model READ model CONSTANT)
public:
    bool start()
    {
        if (!libraryfixture::startLibraryServer(server))
            return false;
        client = std::make_unique<resmodel::Client>();
        if (!client->start())
            return false;
        QQmlEngine::setObjectOwnership(client->model.get(), QQmlEngine::CppOwnership);
        return true;
    }
    void stop() { client.reset(); }
    QObject *model() const { return client->model.get(); }

    // A fresh start for a test: the fixture's state, no record, no fault, the
    // production time-outs.
    Q_INVOKABLE bool reset()
    {
        NetworkHelper::setTimeoutCapForTests(0);
        resmodel::Client::login(QString::fromLatin1(libraryfixture::kUser));
        client->record.calls.clear();
        return server.reset();
    }
    Q_INVOKABLE bool addFault(const QVariantMap &fault) { return server.addFault(QJsonObject::fromVariantMap(fault)); }
    Q_INVOKABLE bool setState(const QVariantMap &parts) { return server.setState(QJsonObject::fromVariantMap(parts)); }
    Q_INVOKABLE QVariantMap state() { return server.state().toVariantMap(); }
    // The request bodies sent to path, oldest first.
    Q_INVOKABLE QVariantList bodies(const QString &path)
    {
        QVariantList out;
        for (const QJsonValue &v : server.requests(path))
            out << libraryfixture::bodyObject(v.toObject()).toVariantMap();
        return out;
    }
    Q_INVOKABLE int requestCount(const QString &path) { return server.requests(path).size(); }
    Q_INVOKABLE void setTimeoutCap(int ms) { NetworkHelper::setTimeoutCapForTests(ms); }
    // The model's calls into the shell ("showToast:...", "toolBar.refresh:...").
    Q_INVOKABLE QStringList calls() const { return client->record.calls; }
    Q_INVOKABLE QString clipboardText() const { return QGuiApplication::clipboard()->text(); }
    Q_INVOKABLE void setClipboardText(const QString &text) { QGuiApplication::clipboard()->setText(text); }
    Q_INVOKABLE QString serverBase() const { return server.baseUrl(); }
    // The application's key and secret for the signed list requests.
    Q_INVOKABLE bool loadApplication() { return launcher::webNet && launcher::webNet->ReadApplicaton(); }
    // The organisation tree the model handed to the shell's stand-in last
    // (null before one arrived): the test's window takes it from there.
    Q_INVOKABLE QVariant organizationTree() const
    {
        const QStringList trees = client->record.named(QStringLiteral("setOrganizationTree"));
        if (trees.isEmpty())
            return QVariant();
        return QJsonDocument::fromJson(trees.last().toUtf8()).object().toVariantMap();
    }

    // Every QML stand-in under tests/ against the real component it replaces.
    Q_INVOKABLE QStringList standInMismatches() const
    {
        return standincheck::checkAll(QStringLiteral(QUICK_TEST_SOURCE_DIR "/../.."), &FramelessWindow::staticMetaObject,
                                      {{QStringLiteral("ToolBarStandIn.qml"),
                                        QStringLiteral("Launcher/qml/resourceLib/PanToolsBar.qml")}});
    }

private:
    FakeServerProcess server{FakeServerProcess::libraryFixturePath()};
    std::unique_ptr<resmodel::Client> client;
};

int main(int argc, char **argv)
{
    return runFixtureQuickTest<Fixture>(
        argc, argv, "tst_qmlresedit", QUICK_TEST_SOURCE_DIR, "the edit dialogs' fixture (fake server or library model)",
        nullptr);
}

#include "tst_qmlresedit.moc"
