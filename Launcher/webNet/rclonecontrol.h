#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

// What the client needs to talk to its local rclone daemon: the address of
// its remote-control interface, the remote-control user and password, and the
// rule that tells a successful answer.
//
// The daemon runs with remote-control authentication. The user and password
// are made once per installation and kept in a file that only the user can
// read, so that a later client run can reach a daemon left running by an
// earlier one. They reach the daemon through its environment, never through
// its command line, and are sent on every call.
namespace RcloneControl {

// The daemon's remote-control port on 127.0.0.1.
constexpr quint16 kDefaultPort = 5572;

quint16 port();
// Test seam: the tests run their own daemon on a free port. 0 restores the
// default.
void setPortForTests(quint16 port);

// How long an unmount call waits for the daemon's answer (100 ms).
constexpr int kUnmountWaitMs = 100;
int unmountWaitMs();
// Test seam: a FUSE unmount on a heavily loaded test machine can take longer
// than the production wait; the suites that unmount a real share give it
// more time here. 0 restores the production wait.
void setUnmountWaitForTests(int ms);

void setCredentials(const QString &user, const QString &password);
QString user();
QString password();
// The "Authorization" header value of a call, empty without credentials.
QByteArray authorizationHeader();

// Reads the credentials from filePath, or makes new random ones and writes
// them there (mode 0600) when the file is missing or unusable. Returns false
// when no credentials could be kept; *user and *password are still set.
bool loadOrCreateCredentials(const QString &filePath, QString *user, QString *password);

// The daemon's environment: base with the remote-control credentials added
// and AWS_CA_BUNDLE removed (a set bundle breaks rclone's s3 backend).
QProcessEnvironment daemonEnvironment(const QProcessEnvironment &base, const QString &user,
                                      const QString &password);

// The daemon answers a successful call with a JSON object ("{}" and a line
// break for the calls without output) and a failed one with an object that
// carries "error".
bool isSuccessAnswer(const QByteArray &answer);

} // namespace RcloneControl
