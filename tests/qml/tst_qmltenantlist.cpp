// The shell's user-centre tenant list (login mode 1): Util.laodTenantList
// signs its GET with the configured secret and application key, and appends
// the tenants of each answer to Util.tenantModelList. Runs against the fake
// resource server over real HTTP.

#include "fakeserverprocess.h"
#include "qmltypes.h"
#include "qmlwarnings.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QtTest>

// Each test drives a small QML host object from C++: it configures credentials, starts a load,
// waits for the result and then checks the list or the requests the server recorded. The server
// process is shared by the whole run, while the QML engine is replaced for each test and for each
// data row.
class TstQmlTenantList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void signedRequestListsTenants();
    void everyAnswerAppends();
    void rejectedRequestLeavesListAlone_data();
    void rejectedRequestLeavesListAlone();

private:
    QObject *load();
    int tenantCount(QObject *obj);

    // Members are destroyed in reverse order, so the engine goes first, then the server, and the
    // directory holding the fixture goes last.
    QTemporaryDir dir;
    QString fixture;
    QScopedPointer<FakeServerProcess> server;
    QScopedPointer<QQmlEngine> engine;
};

// C++ cannot call functions of an imported script directly, so this object wraps them as methods
// that QMetaObject can invoke. The list is handed over as a JSON string, which spares the C++ side
// from unpacking JavaScript values.
static const char scriptHost[] = R"(
import QtQml 2.15
import "qrc:/qml/js/global.js" as G
import "qrc:/qml/js/util.js" as Util

QtObject {
    function configure(secret, key) { G.setRequestCredentials(secret, key, "", ""); }
    function load(url, orgCode) { Util.laodTenantList(url, orgCode); }
    function count() { return Util.tenantModelList.length; }
    function tenants() { return JSON.stringify(Util.tenantModelList); }
}
)";

void TstQmlTenantList::initTestCase()
{
    QmlWarnings::install();
    QVERIFY(dir.isValid());
    fixture = dir.filePath(QStringLiteral("fixture.json"));
    // The secret and key here must match the ones the tests configure. Two of the three tenants
    // belong to ORG and one to ELSE, so a load for ORG is expected to add 2 entries, not 3.
    const QJsonObject data{
        {QStringLiteral("userCenter"), QJsonObject{{QStringLiteral("signSecret"), QStringLiteral("4821937")},
                                                   {QStringLiteral("appKey"), QStringLiteral("7")}}},
        {QStringLiteral("tenants"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("t-1")},
                                {QStringLiteral("name"), QStringLiteral("新闻中心")},
                                {QStringLiteral("orgCode"), QStringLiteral("ORG")}},
                    QJsonObject{{QStringLiteral("id"), QStringLiteral("t-2")},
                                {QStringLiteral("name"), QStringLiteral("Sports")},
                                {QStringLiteral("orgCode"), QStringLiteral("ORG")}},
                    QJsonObject{{QStringLiteral("id"), QStringLiteral("t-3")},
                                {QStringLiteral("name"), QStringLiteral("Other")},
                                {QStringLiteral("orgCode"), QStringLiteral("ELSE")}}}},
    };
    QFile f(fixture);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(data).toJson());
    // Closing flushes the fixture to disk before the server is started with its path.
    f.close();
    server.reset(new FakeServerProcess(fixture));
    QVERIFY2(server->start(), qPrintable(server->errorString()));
}

void TstQmlTenantList::init()
{
    // The tests expect exactly one recorded request, so requests from an earlier test must not
    // linger.
    QVERIFY(server->reset());
    // A fresh engine gives fresh shared scripts, so each test starts with an empty list.
    engine.reset(new QQmlEngine);
}

void TstQmlTenantList::cleanup()
{
    // The engine is destroyed before the warnings are collected, so anything logged during
    // teardown still counts against the test that caused it.
    engine.reset();
    const QStringList warnings = QmlWarnings::take();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// Returns null after logging the component's errors if creation fails, so callers check the result
// first. On success the engine becomes the parent and deletes the object in cleanup().
QObject *TstQmlTenantList::load()
{
    QQmlComponent component(engine.data());
    component.setData(scriptHost, QUrl(QStringLiteral("qrc:/qml/tst_tenant_host.qml")));
    QObject *obj = component.create();
    if (!obj)
        qWarning("%s", qPrintable(component.errorString()));
    else
        obj->setParent(engine.data());
    return obj;
}

// Untyped QML functions take and return QVariant, hence the argument types in these calls. If the
// call fails, v stays invalid and the result is 0.
int TstQmlTenantList::tenantCount(QObject *obj)
{
    QVariant v;
    QMetaObject::invokeMethod(obj, "count", Q_RETURN_ARG(QVariant, v));
    return v.toInt();
}

void TstQmlTenantList::signedRequestListsTenants()
{
    QObject *host = load();
    QVERIFY(host);
    QMetaObject::invokeMethod(host, "configure", Q_ARG(QVariant, QStringLiteral("4821937")),
                              Q_ARG(QVariant, QStringLiteral("7")));
    QMetaObject::invokeMethod(host, "load", Q_ARG(QVariant, server->baseUrl()), Q_ARG(QVariant, QStringLiteral("ORG")));
    // The answer arrives asynchronously; this macro keeps the event loop running and polls until
    // the count matches or 10 seconds pass.
    QTRY_COMPARE_WITH_TIMEOUT(tenantCount(host), 2, 10000);

    QVariant json;
    QMetaObject::invokeMethod(host, "tenants", Q_RETURN_ARG(QVariant, json));
    const QJsonArray list = QJsonDocument::fromJson(json.toString().toUtf8()).array();
    // A list entry carries the tenant's name as key and its id as value, and the exact object
    // comparison also rules out extra fields such as orgCode.
    QCOMPARE(list.at(0).toObject(), (QJsonObject{{QStringLiteral("key"), QStringLiteral("新闻中心")},
                                                 {QStringLiteral("value"), QStringLiteral("t-1")}}));
    QCOMPARE(list.at(1).toObject().value(QStringLiteral("value")).toString(), QStringLiteral("t-2"));

    const QJsonArray seen = server->requests(QStringLiteral("/usermanager/api/v1/tenants"));
    QCOMPARE(seen.size(), 1);
    const QJsonObject req = seen.at(0).toObject();
    QCOMPARE(req.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    // Comparing the raw query pins parameter order as well as values.
    QCOMPARE(req.value(QStringLiteral("rawQuery")).toString(), QStringLiteral("orgCode=ORG&pageSize=500"));
    const QJsonObject headers = req.value(QStringLiteral("headers")).toObject();
    const QString timestamp = headers.value(QStringLiteral("timestamp")).toString();
    QCOMPARE(timestamp.size(), 13);
    // The expected signature is the lowercase hex MD5 of the secret followed directly by the
    // timestamp. It is computed from the timestamp the request carried, so the check does not
    // depend on the clock.
    const QByteArray expected = QCryptographicHash::hash(QByteArray("4821937") + timestamp.toLatin1(),
                                                         QCryptographicHash::Md5).toHex();
    QCOMPARE(headers.value(QStringLiteral("signature")).toString(), QString::fromLatin1(expected));
    QCOMPARE(headers.value(QStringLiteral("appkey")).toString(), QStringLiteral("7"));
}

void TstQmlTenantList::everyAnswerAppends()
{
    QObject *host = load();
    QVERIFY(host);
    QMetaObject::invokeMethod(host, "configure", Q_ARG(QVariant, QStringLiteral("4821937")),
                              Q_ARG(QVariant, QStringLiteral("7")));
    QMetaObject::invokeMethod(host, "load", Q_ARG(QVariant, server->baseUrl()), Q_ARG(QVariant, QStringLiteral("ORG")));
    QTRY_COMPARE_WITH_TIMEOUT(tenantCount(host), 2, 10000);
    QMetaObject::invokeMethod(host, "load", Q_ARG(QVariant, server->baseUrl()), Q_ARG(QVariant, QStringLiteral("ORG")));
    // The same two tenants are added again without removing duplicates, so 2 entries become 4.
    QTRY_COMPARE_WITH_TIMEOUT(tenantCount(host), 4, 10000);
}

// Each of the first two rows spoils one credential and keeps the other valid, so either mismatch
// alone has to leave the list empty.
void TstQmlTenantList::rejectedRequestLeavesListAlone_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("appKey");
    QTest::newRow("wrong secret") << QStringLiteral("1111111") << QStringLiteral("7");
    QTest::newRow("wrong appkey") << QStringLiteral("4821937") << QStringLiteral("8");
    QTest::newRow("nothing configured") << QString() << QString();
}

void TstQmlTenantList::rejectedRequestLeavesListAlone()
{
    QFETCH(QString, secret);
    QFETCH(QString, appKey);
    QObject *host = load();
    QVERIFY(host);
    QMetaObject::invokeMethod(host, "configure", Q_ARG(QVariant, secret), Q_ARG(QVariant, appKey));
    QMetaObject::invokeMethod(host, "load", Q_ARG(QVariant, server->baseUrl()), Q_ARG(QVariant, QStringLiteral("ORG")));
    // The request was answered (and refused) before we look at the list.
    QTRY_COMPARE_WITH_TIMEOUT(server->requests(QStringLiteral("/usermanager/api/v1/tenants")).size(), 1, 10000);
    // Events already queued are delivered here, so a pending reply handler runs before the count
    // is read.
    QCoreApplication::processEvents();
    QCOMPARE(tenantCount(host), 0);
}

// A hand-written main is needed because the qrc resources and the QML types must be registered
// before a test loads the host script.
int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(qml);
    QGuiApplication app(argc, argv);
    registerLauncherQmlTypes();
    TstQmlTenantList test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qmltenantlist.moc"
