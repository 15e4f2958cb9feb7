#pragma once

// Runs the fake resource server (tests/fakeserver/fakeserver.py) as a child
// process for one test and talks to its control routes.
//
// Builds against Qt 5 and Qt 6 from this one source: the client's and the
// player's suites both use it. The script path comes from the compile
// definition QUELME_FAKESERVER.
//
//   FakeServerProcess server(fixturePath);
//   QVERIFY2(server.start(), qPrintable(server.errorString()));
//   QVERIFY(server.addFault({{"path", "/svc/api/x"}, {"status", 500}}));
//   ... client requests against server.baseUrl() ...
//   const QJsonArray seen = server.requests("/svc/api/x");
//
// Every call waits with a bound (start: 60 s, control calls: 30 s); nothing
// sleeps. A control call waits in a nested event loop: once the application
// has been asked to quit, such a loop returns at once, so the first control
// call that finds this says so (errorString, one warning) and every later one
// fails at once. The destructor stops the process.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

// The request time-out a case sets (NetworkHelper::setTimeoutCapForTests) when
// a hung request must time out while other requests of the same case must
// still be answered: a real answer of the fake server stays well under it
// on a loaded machine, so only the hung request reaches it.
constexpr int kHungRequestCapMs = 3000;

class FakeServerProcess
{
public:
    // An empty fixture path means the demo fixture beside the script.
    explicit FakeServerProcess(const QString &fixturePath = QString(),
                               const QString &filesDir = QString());
    ~FakeServerProcess();

    FakeServerProcess(const FakeServerProcess &) = delete;
    FakeServerProcess &operator=(const FakeServerProcess &) = delete;

    static QString scriptPath();
    static QString demoFixturePath();
    // The libraries: folders, a few hundred resources, shares, favourites.
    static QString libraryFixturePath();
    // A folder of a few thousand resources in nested sub-folders ("f-big").
    static QString bigFolderFixturePath();

    // Starts the server and waits for its "PORT n" line. False (see
    // errorString) when it does not come within the bound.
    bool start();
    // Terminates the server and waits for it; kills it when it does not end in
    // time. True when it ended by itself with exit code 0 after the terminate.
    bool stop();
    bool isRunning() const;
    QString errorString() const;

    // The directory served under /files/ (empty when none was given).
    QString filesDir() const { return m_filesDir; }
    quint16 port() const;
    QString baseUrl() const;              // "http://127.0.0.1:<port>"
    QUrl url(const QString &pathAndQuery) const;

    // The request record (control routes excluded); with a filter only the
    // requests whose decoded path equals it. Empty on failure.
    QJsonArray requests(const QString &pathFilter = QString());
    // Waits, handling events, until the record holds at least atLeast
    // requests for path; false when waitMs passes first. One deadline bounds
    // all the round trips together: a QTRY over requests() counts only its
    // pauses, so a slow server would stretch it far past its bound.
    bool waitForRequests(const QString &path, int atLeast, int waitMs);
    // Clears the record and the faults and reloads the fixture.
    bool reset();
    // One fault script (see tests/fakeserver/README.md); false when refused.
    bool addFault(const QJsonObject &fault);
    bool clearFaults();
    // Lets go every request that a fault with "hold" keeps waiting now (each
    // is then answered as its fault says).
    bool releaseHeld();
    // Replaces the given top-level members of the server's state.
    bool setState(const QJsonObject &parts);
    QJsonObject state();

private:
    struct Reply
    {
        bool ok = false;
        int status = 0;
        QByteArray body;
    };
    Reply control(const QByteArray &verb, const QString &pathAndQuery,
                  const QByteArray &body = QByteArray());

    QString m_fixturePath;
    QString m_filesDir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    // A control call's event loop returned without the answer or the time-out.
    bool m_loopsRefused = false;
};
