#pragma once

// The real player window (qrc:/qml/VideoPlayer.qml, packed into the suite by
// vistrel_add_interface) with a real ResModel, as the program builds them:
// the window first, the model object as context property "ResModel" after
// it. Suites, the screenshot tool and the benchmark drive it through the
// functions ResModel calls by name, with resource details built here, and
// look at its items by their object names.
//
// Also collects the process's messages: every warning (so a suite can fail on
// a QML warning, with the platform's sound-card lines let through) and every
// line (so a suite can wait for a log line).

#include "fakeserverprocess.h"
#include "resmodel.h"

#include <QJsonArray>
#include <QPoint>
#include <QJSValue>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopedPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <initializer_list>

namespace PlayerTest {

// A value read from QML as a plain list or map (QML hands arrays and objects
// over as QJSValue).
inline QVariantList listOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant().toList();
    return value.toList();
}

inline QVariantMap mapOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant().toMap();
    return value.toMap();
}

// ---- Messages ---------------------------------------------------------------

void installMessageLog();
// Warnings since the last call, emptied; the platform's audio-device lines
// (no sound card here) are not counted.
QStringList takeWarnings();
// Every message since the last clearLog().
QStringList log();
void clearLog();
bool logContains(const QString &text);

// ---- The suite's fixture -----------------------------------------------------

// What every window suite's initTestCase does first: the message log
// installed, the application kept when the window closes, and the fake
// resource server started on `fixture` (its library data; empty for none)
// serving the test media under /files/. A server request of the player gives
// up after 15 s instead of 30 s, so that a server that never answers fails a
// step inside the suite's time. False with the reason in *error.
bool startSuiteServer(QScopedPointer<FakeServerProcess> &server, const QString &fixture, QString *error);

// ---- Resource details -------------------------------------------------------

struct Detail
{
    int type = 0;                 // 0 video, 1 audio, 3 picture
    QString id = QStringLiteral("res-1");
    QString streamUrl;            // full address of the low-resolution stream, or empty
    QString iconUrl;              // full address of the "ICON" file, or empty
    QVariant width;               // null: no width in the detail
    QVariant height;
    qint64 inpoint = 0;           // frames
    qint64 outpoint = 0;
    bool markPoint = false;
    int standardRate = 25;
    int standardScale = 1;
    double duration = 750;        // frames
};

// The detail object as the resource-detail load hands it to the window.
QJsonObject detail(const Detail &d);

// ---- The window -------------------------------------------------------------

class PlayerWindow
{
public:
    PlayerWindow();
    ~PlayerWindow();

    // Creates the window without the model object. False with the
    // component's errors in error().
    bool create();
    // Creates the window, places it as start-up does (at `position`, of
    // `height`), waits until it is shown and, unless told not to, attaches
    // the model object. False with the reason in error().
    bool open(QPoint position, int height, bool withModel = true);
    // Creates the ResModel, records the window's position as the initial one
    // and makes it the context property "ResModel", as start-up does.
    void attachModel();
    // What the program does with a window it has just created (not yet
    // drawn): reads the start parameter into the settings, places the window
    // there, makes the model object and runs the start-up load.
    void startUp(const QString &param);
    QString error() const { return m_error; }

    QQuickWindow *window() const { return m_window.data(); }
    ResModel *model() const { return m_model.data(); }
    QQmlEngine &engine() { return m_engine; }

    // An object of the window by object name (items, popups, the player).
    QObject *object(const QString &name) const;
    QQuickItem *item(const QString &name) const;
    // An item of the visual tree by object name, under `under` (the whole
    // window, pop-ups included, when none): also the items that views and
    // repeaters create, which the object tree does not hold.
    QQuickItem *visualItem(const QString &name, QQuickItem *under = nullptr) const;
    QObject *player() const { return object(QStringLiteral("player")); }
    QObject *audio() const { return object(QStringLiteral("audio")); }
    QObject *config() const;

    // A window function called by name, as ResModel calls them.
    QVariant call(const char *function, const QVariant &a = QVariant(), const QVariant &b = QVariant());
    QVariant call0(const char *function);
    void setResource(const QJsonObject &detail);
    // Out of edit mode with no edit pending, as when the window moves on to
    // another resource (without sending or reloading), and the named pop-ups
    // closed: the state a case of an editing suite starts from.
    void leaveEditing(std::initializer_list<const char *> popups);

    qint64 position() const;
    int playbackState() const;   // QMediaPlayer::PlaybackState
    // Seeks the player and waits until it reports the new position.
    bool seekAndWait(qint64 ms, int timeoutMs = 10000);
    // Waits until the player has loaded its media: its duration is known and
    // it can seek. The duration comes first, while the stream still loads; a
    // seek on the player before it can seek is dropped without a word.
    bool waitLoaded(int timeoutMs = 15000);

private:
    QQmlEngine m_engine;
    QScopedPointer<QQuickWindow> m_window;
    QScopedPointer<ResModel> m_model;
    QString m_error;
};

} // namespace PlayerTest
